#pragma once
// The system's own words for an error number (errno; GetLastError() on Windows), as returned
// by LastSystemError() (module.h).
#include <cstdint>
#include <string>

namespace platform {

std::string SystemErrorText(uint32_t code);

}  // namespace platform
