#pragma once
#include <cstddef>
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
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    void Close();

  private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The system's text for why the last file operation of the calling thread failed (an open or a
// write of File), to be asked right after the failure.
std::string LastFileErrorText();

// Whole contents of a file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// The first bytes of a file, at most maxBytes of them (fewer when the file is shorter); false
// when it cannot be opened or read.
bool ReadFileStart(const std::string& path, size_t maxBytes, std::string& contents);

// Whether the file can be opened for reading now (it exists and may be read).
bool CanOpenForReading(const std::string& path);

}  // namespace platform
