/*
 * Reads and writes files through Windows handles. Writing goes through File, which owns a C
 * library descriptor and turns it back into its handle for each write; the reading functions open,
 * use and close a bare handle within one call. LastFileErrorText() describes the thread's last
 * error, so call it straight after a failure, before another system call replaces the code.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "file_handle.h"
#include "wide_text.h"

namespace platform {

namespace win32 {

HANDLE OpenForReading(const std::string& path) {
    return ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        // WriteFile takes a 32-bit count, so long data goes in pieces of at most 1 GiB: 2.5 GiB
        // needs at least three calls.
        DWORD chunk = static_cast<DWORD>(length < (1u << 30) ? length : (1u << 30));
        DWORD written = 0;
        // A call that succeeds but writes nothing counts as a failure, or the loop might never
        // end.
        if (!::WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        length -= written;
    }
    return true;
}

bool ReadUpTo(HANDLE file, size_t maxBytes, std::string& contents) {
    contents.clear();
    char buffer[65536];
    while (contents.size() < maxBytes) {
        // With maxBytes at npos this limit is out of reach, and the end of the file stops the
        // loop.
        size_t want = maxBytes - contents.size();
        DWORD chunk = static_cast<DWORD>(want < sizeof buffer ? want : sizeof buffer);
        DWORD got = 0;
        if (!::ReadFile(file, buffer, chunk, &got, nullptr)) {
            contents.clear();
            return false;
        }
        // Success with zero bytes is the end of the file, so a file shorter than maxBytes is no
        // error.
        if (got == 0) break;
        contents.append(buffer, got);
    }
    return true;
}

}  // namespace win32

namespace {

// The file is kept as a C library descriptor over the system's handle, the form the class
// holds on every system; closing the descriptor closes the handle.
int DescriptorOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    // The descriptor did not take the handle over, so it is closed here or it would leak.
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Closes the file held so far before its descriptor is overwritten; other then gets -1, so
        // that one object alone closes the file.
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File File::CreateTruncate(const std::string& path) {
    return File(DescriptorOf(::CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// With the right to append only, every write lands at the end, whoever else appends meanwhile.
File File::OpenAppend(const std::string& path) {
    // OPEN_ALWAYS creates a missing file and keeps the contents of an existing one.
    return File(DescriptorOf(::CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)));
}

bool File::Write(const void* bytes, size_t length) {
    if (fd_ < 0) return false;
    return win32::WriteAll(HandleOf(fd_), bytes, length);
}

void File::Close() {
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
}

std::string LastFileErrorText() {
    return win32::ErrorText(::GetLastError());
}

// If the file does not open, contents keeps its old value; if a read fails, it is left empty.
bool ReadFileStart(const std::string& path, size_t maxBytes, std::string& contents) {
    HANDLE file = win32::OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = win32::ReadUpTo(file, maxBytes, contents);
    // Taken before CloseHandle, which may replace the code of a failed read.
    DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) ::SetLastError(error);  // for LastSystemError()
    return ok;
}

bool CanOpenForReading(const std::string& path) {
    HANDLE file = win32::OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    return ReadFileStart(path, std::string::npos, contents);
}

}  // namespace platform
