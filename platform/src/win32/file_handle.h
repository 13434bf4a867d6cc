#pragma once
// Files through the system's wide entry points, shared by the Win32 twins of file.cpp and
// file_replace.cpp.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// Opens a file for reading; others may read, write, rename or delete it meanwhile.
HANDLE OpenForReading(const std::string& path);
// Writes all bytes; false on an error.
bool WriteAll(HANDLE file, const void* bytes, size_t length);
// Reads up to maxBytes (all of the file when maxBytes is npos); false on an error.
bool ReadUpTo(HANDLE file, size_t maxBytes, std::string& contents);

}  // namespace platform::win32
