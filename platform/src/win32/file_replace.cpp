#include "platform/file_replace.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "file_handle.h"
#include "wide_text.h"

namespace platform {
namespace {

ReplaceInterruption& Interruption() {
    static ReplaceInterruption interruption;
    return interruption;
}

// A name nobody else uses: CREATE_NEW refuses an existing file (a leftover of a crash, or a link
// planted under the name), and the next number is tried.
HANDLE CreateTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath =
            path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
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
    bool written = win32::WriteAll(file, bytes.data(), bytes.size()) && ::FlushFileBuffers(file);
    written = ::CloseHandle(file) && written;
    if (written && Interruption() && !Interruption()(temporaryPath, path)) return false;
    std::wstring wideTemporary = win32::Widen(temporaryPath);
    if (written && ::MoveFileExW(wideTemporary.c_str(), win32::Widen(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(wideTemporary.c_str());
    return false;
}

void SetReplaceInterruptionForTesting(ReplaceInterruption interruption) {
    Interruption() = std::move(interruption);
}

}  // namespace platform
