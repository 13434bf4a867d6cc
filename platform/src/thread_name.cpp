/*
 * Names the calling thread, cut to 15 bytes and a terminator, since Linux refuses longer names.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void SetCurrentThreadName(const char* name) {
    if (!name) return;
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

}  // namespace platform
