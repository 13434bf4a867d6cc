/*
 * Sends bytes and colour sequences to standard output through one loop that runs until the whole
 * buffer is out. A write error other than an interruption is latched for the process: later writes
 * return false without a system call, and the error number stays readable. Colour changes go out
 * only on a terminal.
 */
#include "platform/console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform::console {

namespace {

// Index = attribute 0..15. Bits: 1 blue, 2 green, 4 red, 8 bright; ANSI colours: 1 red, 2 green, 4 blue.
constexpr const char* kSequences[16] = {
    "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m",
    "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m", "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m",
};

std::atomic<bool> g_gone{false};
std::atomic<uint32_t> g_goneError{0};

bool WriteAll(int fd, const void* bytes, size_t length) {
    if (g_gone.load(std::memory_order_relaxed)) return false;
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            // A signal came before any byte was taken, so the same write is repeated.
            if (errno == EINTR) continue;
            // Stored before the flag, so a thread that sees the flag also finds the error number.
            g_goneError.store(static_cast<uint32_t>(errno));
            g_gone.store(true);
            return false;
        }
        // A write may take only part: with 4 of 10 bytes taken, the next round sends the other 6.
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool StdoutIsTerminal() {
    // Standard output does not change its kind while the process runs.
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

const char* AttributeSequence(uint16_t attribute) {
    // The mask keeps the index inside the table: 0x1C gives 12, bright red.
    return kSequences[attribute & 0x0F];
}

void SetTextAttribute(uint16_t attribute) {
    if (!StdoutIsTerminal()) return;
    const char* seq = AttributeSequence(attribute);
    WriteAll(STDOUT_FILENO, seq, std::strlen(seq));
}

void RestoreAttribute() {
    if (!StdoutIsTerminal()) return;
    static const char kReset[] = "\x1b[0m";
    WriteAll(STDOUT_FILENO, kReset, sizeof(kReset) - 1);
}

bool WriteStdout(const void* bytes, size_t length) {
    return WriteAll(STDOUT_FILENO, bytes, length);
}

bool StdoutGone() {
    return g_gone.load();
}

uint32_t StdoutGoneError() {
    return g_goneError.load();
}

}  // namespace platform::console
