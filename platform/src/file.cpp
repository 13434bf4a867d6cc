#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "file_write_fault.h"
#include "platform/system_error.h"

namespace platform {

File File::CreateTruncate(const std::string& path) {
    return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

File File::OpenAppend(const std::string& path) {
    return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
}

size_t File::WriteCounted(const void* bytes, size_t length) {
    if (fd_ < 0) {
        errno = EBADF;
        return 0;
    }
    const size_t taken = BytesTheFaultTakes(length);
    const char* p = static_cast<const char*>(bytes);
    size_t written = 0;
    while (written < taken) {
        ssize_t n = ::write(fd_, p + written, taken - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return written;
        }
        written += static_cast<size_t>(n);
    }
    if (taken < length) errno = ENOSPC;
    return written;
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

// Opens for reading without waiting: a pipe without a writer must not hold the caller.
int OpenNoWait(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Reads until length bytes are in or the file ends; the count read, or -1 on an error.
ssize_t ReadFully(int fd, char* bytes, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::read(fd, bytes + got, length - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // Zero means the end of the file; the caller sees it as a count below length.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool Refuse(FileReadError* error, FileReadError::Kind kind, int code, std::string text) {
    if (error) *error = {kind, static_cast<uint32_t>(code), std::move(text)};
    // Set last, so that nothing done while filling in the error can change it. The constant false
    // lets callers report and return in one statement.
    errno = code;
    return false;
}

bool SystemFailure(FileReadError* error, int code) {
    return Refuse(error, FileReadError::Kind::System, code, SystemErrorText(static_cast<uint32_t>(code)));
}

bool TooLarge(FileReadError* error, uint64_t maxBytes) {
    return Refuse(error, FileReadError::Kind::TooLarge, EFBIG,
                  "larger than " + std::to_string(maxBytes) + " bytes");
}

// The regular file's size; false (with the reason) for anything else or above maxBytes.
bool CheckedSize(int fd, uint64_t maxBytes, uint64_t& size, FileReadError* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemFailure(error, errno);
    if (!S_ISREG(st.st_mode))
        return Refuse(error, FileReadError::Kind::NotRegularFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                      "not a regular file");
    size = static_cast<uint64_t>(st.st_size);
    if (size > maxBytes) return TooLarge(error, maxBytes);
    // ReadFully returns its count as ssize_t, so a size beyond half the size_t range could not be
    // told from an error.
    if (size > SIZE_MAX / 2) return SystemFailure(error, ENOMEM);
    return true;
}

// Reads the file of the given size, and what it grew by meanwhile up to maxBytes.
bool ReadOpened(int fd, uint64_t size, uint64_t maxBytes, std::string& contents, FileReadError* error) {
    try {
        contents.resize(static_cast<size_t>(size));
        ssize_t got = ReadFully(fd, contents.data(), contents.size());
        if (got < 0) return SystemFailure(error, errno);
        // The file shrank after fstat; what was read counts as the whole content.
        if (static_cast<size_t>(got) < contents.size()) {
            contents.resize(static_cast<size_t>(got));
            return true;
        }
        char more[4096];
        for (;;) {
            ssize_t n = ReadFully(fd, more, sizeof more);
            if (n < 0) return SystemFailure(error, errno);
            if (n == 0) return true;
            // The size check saw only the size at opening, so growth is held to the limit here.
            // With a limit of 100 and 98 bytes in, a further 3 are refused.
            if (contents.size() + static_cast<size_t>(n) > maxBytes) return TooLarge(error, maxBytes);
            contents.append(more, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return SystemFailure(error, ENOMEM);
    }
}

}  // namespace

bool ReadFileStart(const std::string& path, size_t maxBytes, std::string& contents) {
    contents.clear();
    int fd = OpenNoWait(path);
    if (fd < 0) return false;
    uint64_t size = 0;
    // No size limit here, since at most maxBytes are read however large the file is.
    bool ok = CheckedSize(fd, UINT64_MAX, size, nullptr);
    if (ok) {
        contents.assign(static_cast<size_t>(std::min<uint64_t>(maxBytes, size)), '\0');
        ssize_t got = ReadFully(fd, contents.data(), contents.size());
        ok = got >= 0;
        contents.resize(ok ? static_cast<size_t>(got) : 0);
    }
    // close may overwrite errno, which must still tell the caller why the read failed.
    int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

bool IsFileNotFound(const FileReadError& error) {
    return error.kind == FileReadError::Kind::System && (error.systemError == ENOENT);
}

// Tests only the open itself: a directory passes here, though the read functions refuse it.
bool CanOpenForReading(const std::string& path) {
    int fd = OpenNoWait(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& contents, FileReadError* error) {
    contents.clear();
    int fd = OpenNoWait(path);
    if (fd < 0) return SystemFailure(error, errno);
    uint64_t size = 0;
    bool ok = CheckedSize(fd, maxBytes, size, error) && ReadOpened(fd, size, maxBytes, contents, error);
    int e = errno;
    ::close(fd);
    if (!ok) {
        // The swap also frees the memory, which clear() may keep.
        std::string().swap(contents);
        errno = e;
    }
    return ok;
}

}  // namespace platform
