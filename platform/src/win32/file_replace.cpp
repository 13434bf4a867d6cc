#include "platform/file_replace.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "file_handle.h"
#include "platform/dir_search.h"
#include "platform/paths.h"
#include "wide_text.h"

namespace platform {
namespace {

ReplaceInterruption& Interruption() {
    static ReplaceInterruption interruption;
    return interruption;
}

std::atomic<bool> g_waitForTheDisk{true};

// The process number of a name "<file>.tmp-<pid>-<n>" (both numbers decimal, <file> not
// empty), or 0 when the name is no such thing.
unsigned long TemporaryOwner(const std::string& name) {
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 == name.size()) return 0;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    const size_t marker = name.rfind(".tmp-", dash);
    if (marker == std::string::npos || marker == 0 || marker + 5 >= dash) return 0;
    unsigned long pid = 0;
    for (size_t i = marker + 5; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 0xFFFFFFFFul / 10) return 0;
        pid = pid * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return pid;
}

bool ProcessRuns(unsigned long pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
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
    bool written =
        win32::WriteAll(file, bytes.data(), bytes.size()) && (!g_waitForTheDisk.load() || ::FlushFileBuffers(file));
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

void SetReplaceWaitsForTheDiskForTesting(bool waits) {
    g_waitForTheDisk.store(waits);
}

int RemoveLeftoverTemporaries(const std::string& directory) {
    int removed = 0;
    for (const std::string& name : FindFiles(PathJoin(directory, "*.tmp-*"))) {
        const unsigned long pid = TemporaryOwner(name);
        if (pid == 0 || ProcessRuns(pid)) continue;
        const std::wstring path = win32::Widen(PathJoin(directory, name));
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
            continue;
        if (::DeleteFileW(path.c_str())) ++removed;
    }
    return removed;
}

}  // namespace platform
