#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A file opened for writing. Other processes can read it while it is written.
class File {
  public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Always creates the file anew; an existing file is truncated.
    static File CreateTruncate(const std::string& path);
    // Opens for appending, creating the file when it is missing.
    static File OpenAppend(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    // Writes all bytes (retrying short writes); false on an error.
    bool Write(const void* bytes, size_t length);
    // As Write, and says how many bytes reached the file: all of them, or those before the
    // error, which is left as the last system error (LastSystemError()).
    size_t WriteCounted(const void* bytes, size_t length);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    void Close();

  private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Testing: a disk that takes only part of what is written, as a full one does. Called before
// every write of a File with the number of bytes to write; the result is how many of them the
// disk takes (at least `length`: all). A write of more fails after those bytes with the
// system's "disk full" error. An empty function gives the real disk back. Set it only while no
// File is written by another thread.
using FileWriteFault = std::function<size_t(size_t length)>;
void SetFileWriteFaultForTesting(FileWriteFault fault);

// Why ReadWholeFile gave no contents.
struct FileReadError {
    enum class Kind { None, System, NotRegularFile, TooLarge };
    Kind kind = Kind::None;
    // The system's error number (errno; GetLastError() on Windows), also for the two refusals:
    // EISDIR or EINVAL (ERROR_DIRECTORY or ERROR_BAD_FILE_TYPE) for what is no regular file,
    // EFBIG (ERROR_FILE_TOO_LARGE) for a file above the limit.
    uint32_t systemError = 0;
    // For people: "not a regular file", "larger than N bytes" or the system's text.
    std::string text;
};

// Whether the failure says only that nothing of that name is there (ENOENT; ERROR_FILE_NOT_FOUND
// or ERROR_PATH_NOT_FOUND on Windows), as opposed to a file that is there and cannot be read.
bool IsFileNotFound(const FileReadError& error);

// Settings files (the simulator's bench and ROM files, the image maker's ini, the plug-in's
// settings) are never larger than this.
constexpr uint64_t kMaxSettingsFileBytes = 4u << 20;

// Whole contents of a regular file of at most maxBytes bytes. A directory, device, pipe or
// socket, or a file larger than maxBytes, is refused at once, before anything is allocated or
// read, and so is a file that grows beyond maxBytes while it is read; a pipe is never waited
// for. False on every failure, with contents empty, the reason in *error when given, and the
// system's error number left as the thread's last error (LastSystemError()).
bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& contents,
                   FileReadError* error = nullptr);

// The first bytes of a file, at most maxBytes of them (fewer when the file is shorter); false
// when it cannot be opened or read, or is not a regular file (a pipe is never waited for).
bool ReadFileStart(const std::string& path, size_t maxBytes, std::string& contents);

// Whether the file can be opened for reading now (it exists and may be read).
bool CanOpenForReading(const std::string& path);

}  // namespace platform
