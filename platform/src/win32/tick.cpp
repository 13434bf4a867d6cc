#include "platform/tick.h"

#include <windows.h>

namespace platform {

uint32_t TickCount() {
    return ::GetTickCount();
}

// The system's tick counter already advances in scheduler steps.
uint32_t CoarseTickCount() {
    return ::GetTickCount();
}

void SleepMs(uint32_t ms) {
    ::Sleep(ms);
}

}  // namespace platform
