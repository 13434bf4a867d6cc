/*
 * Writes files through the File class and reads them whole or in part through free functions. File
 * holds a C library descriptor and fetches the system handle back for each write, while the
 * readers work on plain handles that they close themselves. ReadWholeFile goes through
 * OpenDiskFile, a size check and ReadOpened, which fills the string by way of ReadUpTo. Failures
 * are reported twice, in the optional FileReadError and in the thread's last error, so the last
 * error is saved before a handle is closed and set again afterwards.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "../file_write_fault.h"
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
        // WriteFile takes a 32-bit count, so a longer buffer goes out in pieces of at most 1 GiB.
        DWORD chunk = static_cast<DWORD>(length < (1u << 30) ? length : (1u << 30));
        DWORD written = 0;
        // A success that wrote nothing counts as a failure, since the loop would otherwise never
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
        size_t want = maxBytes - contents.size();
        DWORD chunk = static_cast<DWORD>(want < sizeof buffer ? want : sizeof buffer);
        DWORD got = 0;
        if (!::ReadFile(file, buffer, chunk, &got, nullptr)) {
            contents.clear();
            return false;
        }
        // A successful read of zero bytes is the end of the file, so a file shorter than maxBytes
        // still gives true.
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
    // On success the descriptor owns the handle; on failure nobody else would close it.
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

File File::CreateTruncate(const std::string& path) {
    // While this file is open others may read it but not open it for writing; an existing file is
    // emptied.
    return File(DescriptorOf(::CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// With the right to append only, every write lands at the end, whoever else appends meanwhile.
File File::OpenAppend(const std::string& path) {
    return File(DescriptorOf(::CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// Returns how many bytes were written, which may be fewer than length. When BytesTheFaultTakes
// allows less than length, that part is written and the last error then says the disk is full.
size_t File::WriteCounted(const void* bytes, size_t length) {
    if (fd_ < 0) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const size_t taken = BytesTheFaultTakes(length);
    const HANDLE handle = HandleOf(fd_);
    const char* p = static_cast<const char*>(bytes);
    size_t written = 0;
    while (written < taken) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(taken - written, 1u << 30));
        DWORD done = 0;
        // The count so far is returned, and the last error is left as WriteFile set it.
        if (!::WriteFile(handle, p + written, chunk, &done, nullptr) || done == 0) return written;
        written += done;
    }
    if (taken < length) ::SetLastError(ERROR_DISK_FULL);
    return written;
}

void File::Close() {
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
}

namespace {

// Returns false so that a caller can report and leave in one statement. The error pointer may be
// null; the last error is set in either case.
bool Refuse(FileReadError* error, FileReadError::Kind kind, DWORD code, std::string text) {
    if (error) *error = {kind, static_cast<uint32_t>(code), std::move(text)};
    ::SetLastError(code);
    return false;
}

bool SystemFailure(FileReadError* error, DWORD code) {
    return Refuse(error, FileReadError::Kind::System, code, win32::ErrorText(code));
}

bool TooLarge(FileReadError* error, uint64_t maxBytes) {
    return Refuse(error, FileReadError::Kind::TooLarge, ERROR_FILE_TOO_LARGE,
                  "larger than " + std::to_string(maxBytes) + " bytes");
}

bool NotRegular(FileReadError* error, DWORD code) {
    return Refuse(error, FileReadError::Kind::NotRegularFile, code, "not a regular file");
}

bool IsDirectory(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(win32::Widen(path).c_str());
    // A failed lookup counts as no directory, so OpenDiskFile then reports the error of the open
    // itself.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens a file on a disk: a directory (which the system refuses to open as a file), a device,
// a pipe or a console is refused with the reason.
HANDLE OpenDiskFile(const std::string& path, FileReadError* error) {
    HANDLE file = win32::OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        // Taken before IsDirectory, whose own system call can replace the last error.
        DWORD code = ::GetLastError();
        if (IsDirectory(path)) NotRegular(error, ERROR_DIRECTORY);
        else SystemFailure(error, code);
        return INVALID_HANDLE_VALUE;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        NotRegular(error, ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Reads the file of the given size, and what it grew by meanwhile up to maxBytes.
bool ReadOpened(HANDLE file, uint64_t size, uint64_t maxBytes, std::string& contents, FileReadError* error) {
    try {
        contents.reserve(static_cast<size_t>(size));
        if (!win32::ReadUpTo(file, static_cast<size_t>(size), contents)) return SystemFailure(error, ::GetLastError());
        // The file ended before the size measured earlier, so there is no growth to look for.
        if (contents.size() < size) return true;
        std::string more;
        for (;;) {
            if (!win32::ReadUpTo(file, 4096, more)) return SystemFailure(error, ::GetLastError());
            if (more.empty()) return true;
            // With maxBytes 10000 and a measured size of 8000, a growth of 3000 makes 11000 and is
            // refused, although the size check had passed.
            if (contents.size() + more.size() > maxBytes) return TooLarge(error, maxBytes);
            contents += more;
        }
    } catch (const std::bad_alloc&) {
        return SystemFailure(error, ERROR_NOT_ENOUGH_MEMORY);
    }
}

}  // namespace

bool ReadFileStart(const std::string& path, size_t maxBytes, std::string& contents) {
    contents.clear();
    HANDLE file = OpenDiskFile(path, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = win32::ReadUpTo(file, maxBytes, contents);
    DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) ::SetLastError(error);  // for LastSystemError()
    return ok;
}

// A missing directory on the way counts as not found too; a directory in the file's place does
// not, as its kind is NotRegularFile.
bool IsFileNotFound(const FileReadError& error) {
    return error.kind == FileReadError::Kind::System && (error.systemError == ERROR_FILE_NOT_FOUND || error.systemError == ERROR_PATH_NOT_FOUND);
}

bool CanOpenForReading(const std::string& path) {
    HANDLE file = win32::OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& contents, FileReadError* error) {
    contents.clear();
    HANDLE file = OpenDiskFile(path, error);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok;
    // The limit is checked before any memory is reserved. The SIZE_MAX / 2 check keeps the later
    // casts to size_t whole: in a 32-bit build a 3 GiB file within maxBytes is reported as out of
    // memory.
    if (!::GetFileSizeEx(file, &size)) ok = SystemFailure(error, ::GetLastError());
    else if (static_cast<uint64_t>(size.QuadPart) > maxBytes) ok = TooLarge(error, maxBytes);
    else if (static_cast<uint64_t>(size.QuadPart) > SIZE_MAX / 2) ok = SystemFailure(error, ERROR_NOT_ENOUGH_MEMORY);
    else ok = ReadOpened(file, static_cast<uint64_t>(size.QuadPart), maxBytes, contents, error);
    DWORD code = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) {
        // Swapping with an empty string gives the memory back, which clear() need not do; a failed
        // read thus leaves no partial contents.
        std::string().swap(contents);
        ::SetLastError(code);
    }
    return ok;
}

}  // namespace platform
