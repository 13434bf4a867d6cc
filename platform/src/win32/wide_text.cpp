/*
 * Converts text between UTF-8 and UTF-16 and words system error codes. Each conversion asks the
 * system for the length first and fills a string of that size in a second call. ErrorText passes
 * the trimmed system message through Narrow.
 */
#include "wide_text.h"

#include <windows.h>

namespace platform::win32 {

std::wstring Widen(std::string_view utf8) {
    // The system call rejects a length of 0, so empty text returns here.
    if (utf8.empty()) return {};
    int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                       nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), length,
                          nullptr, nullptr);
    return narrow;
}

std::string ErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer and stores its address through the cast argument, so it is
    // released with LocalFree below.
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        std::wstring_view message(buffer, length);
        while (!message.empty() &&
               (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
            message.remove_suffix(1);
        text = Narrow(message);
    }
    if (buffer) ::LocalFree(buffer);
    // This also covers a message that held nothing but blanks and line breaks.
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace platform::win32
