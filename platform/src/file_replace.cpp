#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/dir_search.h"
#include "platform/paths.h"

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
    // A number beyond pid_t is no process (and, cast, would name a process group).
    if (pid > 0x7FFFFFFFul) return false;
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A name nobody else uses: O_EXCL refuses an existing file (a leftover of a crash, or a link
// planted under the name), and the next number is tried.
int CreateTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    std::string temporaryPath;
    int fd = CreateTemporaryBeside(path, temporaryPath);
    if (fd < 0) return false;
    // The data must be on the disk before the rename is: otherwise a power loss can leave the
    // new name pointing at an empty file.
    bool written = WriteAll(fd, bytes) && (!g_waitForTheDisk.load() || ::fsync(fd) == 0);
    written = ::close(fd) == 0 && written;
    if (written && Interruption() && !Interruption()(temporaryPath, path)) return false;
    if (written && ::rename(temporaryPath.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporaryPath.c_str());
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
        const std::string path = PathJoin(directory, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace platform
