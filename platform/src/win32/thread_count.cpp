/*
 * Counts the threads of the current process by walking a snapshot of the whole system's threads;
 * the result is 0 if there is no snapshot.
 */
#include "platform/thread_count.h"

#include <windows.h>
// windows.h first
#include <tlhelp32.h>

namespace platform {

size_t ProcessThreadCount() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    DWORD process = ::GetCurrentProcessId();
    size_t n = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process) ++n;
    ::CloseHandle(snapshot);
    return n;
}

}  // namespace platform
