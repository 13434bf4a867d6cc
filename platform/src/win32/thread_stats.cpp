#include "platform/thread_stats.h"

namespace platform {

// The breakdown by thread is measured on Linux only.
std::vector<ThreadStats> ProcessThreadStats() {
    return {};
}

}  // namespace platform
