#include "platform/time_slice.h"

namespace platform {

// Windows has no per-thread slice request; its scheduler boosts a thread that wakes from a wait.
void PreferShortTimeSlices() {}

}  // namespace platform
