#pragma once
// The testing fault of file writes, which both systems' File::WriteCounted obeys.
#include <cstddef>

namespace platform {

// How many of length bytes a write may pass on: all of them, unless a test's fault cuts it.
size_t BytesTheFaultTakes(size_t length);

}  // namespace platform
