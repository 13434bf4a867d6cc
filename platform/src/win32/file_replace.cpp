#include "platform/file_replace.h"

#include <windows.h>

#include "../replace_temporaries.h"
#include "file_handle.h"
#include "wide_text.h"

namespace platform {

namespace replace {

bool ProcessRuns(unsigned long pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

bool RemoveIfRegularFile(const std::string& path) {
    const std::wstring widePath = win32::Widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return false;
    return ::DeleteFileW(widePath.c_str()) != 0;
}

}  // namespace replace

namespace {

// A name nobody else uses: CREATE_NEW refuses an existing file (a leftover of a crash, or a link
// planted under the name), and the next number is tried.
HANDLE CreateTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = replace::NextTemporaryName(path, ::GetCurrentProcessId());
        HANDLE file = ::CreateFileW(win32::Widen(temporaryPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    std::string temporaryPath;
    HANDLE file = CreateTemporaryBeside(path, temporaryPath);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The data must be on the disk before the rename is: otherwise a power loss can leave the
    // new name pointing at an empty file.
    bool written = win32::WriteAll(file, bytes.data(), bytes.size()) &&
                   (!replace::WaitsForTheDisk() || ::FlushFileBuffers(file));
    written = ::CloseHandle(file) && written;
    if (written && replace::InterruptedBeforeRename(temporaryPath, path)) return false;
    std::wstring wideTemporary = win32::Widen(temporaryPath);
    if (written && ::MoveFileExW(wideTemporary.c_str(), win32::Widen(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(wideTemporary.c_str());
    return false;
}

}  // namespace platform
