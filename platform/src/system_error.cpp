#include "platform/system_error.h"

#include <string.h>

namespace platform {

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* TextOf(const char* gnuResult, const char*) {
    return gnuResult;
}
[[maybe_unused]] const char* TextOf(int posixResult, const char* buffer) {
    return posixResult == 0 ? buffer : "";
}

}  // namespace

std::string SystemErrorText(uint32_t code) {
    char buffer[256] = {};
    std::string text = TextOf(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace platform
