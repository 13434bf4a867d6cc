#include "platform/file_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

ReplaceInterruption& Interruption() {
    static ReplaceInterruption interruption;
    return interruption;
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
    bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && Interruption() && !Interruption()(temporaryPath, path)) return false;
    if (written && ::rename(temporaryPath.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporaryPath.c_str());
    return false;
}

void SetReplaceInterruptionForTesting(ReplaceInterruption interruption) {
    Interruption() = std::move(interruption);
}

}  // namespace platform
