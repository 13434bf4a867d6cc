// What File is on every system; the system calls are in the file.cpp of each system.
#include <algorithm>
#include <utility>

#include "file_write_fault.h"
#include "platform/file.h"

namespace platform {

namespace {

// A plain global: the writes of a crash handler look at it, and must find it initialized.
FileWriteFault g_writeFault;

}  // namespace

size_t BytesTheFaultTakes(size_t length) {
    return g_writeFault ? std::min(length, g_writeFault(length)) : length;
}

void SetFileWriteFaultForTesting(FileWriteFault fault) {
    g_writeFault = std::move(fault);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool File::Write(const void* bytes, size_t length) {
    return WriteCounted(bytes, length) == length;
}

}  // namespace platform
