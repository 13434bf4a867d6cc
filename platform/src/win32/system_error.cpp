/*
 * Passes a system error code on to ErrorText, which words it in UTF-8.
 */
#include "platform/system_error.h"

#include <windows.h>

#include "wide_text.h"

namespace platform {

std::string SystemErrorText(uint32_t code) {
    return win32::ErrorText(code);
}

}  // namespace platform
