#pragma once
// The number of threads of the calling process: for the tests of threads that must end.
#include <cstddef>

namespace platform {

// 0 when the system does not tell.
size_t ProcessThreadCount();

}  // namespace platform
