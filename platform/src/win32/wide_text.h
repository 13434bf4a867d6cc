#pragma once
// Texts between the program and the system: the program's texts and file names are UTF-8,
// those of the system's wide entry points UTF-16.
#include <string>
#include <string_view>

namespace platform::win32 {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's message for an error code (as from GetLastError), without its line break; the
// number itself when the system has no text for it.
std::string ErrorText(unsigned long code);

}  // namespace platform::win32
