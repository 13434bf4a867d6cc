#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "replace_temporaries.h"

namespace platform {

namespace replace {

bool ProcessRuns(unsigned long pid) {
    // A number beyond pid_t is no process (and, cast, would name a process group).
    if (pid > 0x7FFFFFFFul) return false;
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool RemoveIfRegularFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace replace

namespace {

// A name nobody else uses: O_EXCL refuses an existing file (a leftover of a crash, or a link
// planted under the name), and the next number is tried.
int CreateTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = replace::NextTemporaryName(path, static_cast<unsigned long>(::getpid()));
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
    bool written = WriteAll(fd, bytes) && (!replace::WaitsForTheDisk() || ::fsync(fd) == 0);
    written = ::close(fd) == 0 && written;
    if (written && replace::InterruptedBeforeRename(temporaryPath, path)) return false;
    if (written && ::rename(temporaryPath.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporaryPath.c_str());
    return false;
}

}  // namespace platform
