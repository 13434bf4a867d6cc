#include "log/log_sinks.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/atomic_wait.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/tick.h"

namespace {

constexpr size_t kSlotNameSize = 512;

// The lock of one slot, held for one append (or one write of its block). Taking and giving
// it back costs one atomic exchange each while nobody waits; a thread that finds it taken
// spins briefly, then sleeps until it is given back.
class SlotLock {
  public:
    void lock() {
        uint32_t expected = kFree;
        if (state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return;
        LockContended();
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kTakenWithWaiters)
            platform::WakeWaiter(state_);
    }

  private:
    void LockContended() {
        for (int i = 0; i < kSpins; ++i) {
            uint32_t expected = kFree;
            if (state_.load(std::memory_order_relaxed) == kFree &&
                state_.compare_exchange_weak(expected, kTaken, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return;
        }
        // From here on the state says that someone may wait, so that the holder wakes one.
        while (state_.exchange(kTakenWithWaiters, std::memory_order_acquire) != kFree)
            platform::WaitWhileEqual(state_, kTakenWithWaiters);
    }

    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kTaken = 1;
    static constexpr uint32_t kTakenWithWaiters = 2;
    static constexpr int kSpins = 200;
    std::atomic<uint32_t> state_{kFree};
};

using SlotGuard = std::lock_guard<SlotLock>;

struct LogSlot {
    char name[kSlotNameSize] = {};
    platform::File file;
    bool open = false;  // guarded by lock (opened and closed on the main thread only)
    char* bufferStart = nullptr;
    char* writePos = nullptr;
    char* bufferEnd = nullptr;
    uint32_t lastFlushTick = 0;
    SlotLock lock;

    void WritePending() {
        if (writePos > bufferStart) file.Write(bufferStart, static_cast<size_t>(writePos - bufferStart));
        writePos = bufferStart;
    }
    void FreeBuffer() {
        delete[] bufferStart;
        bufferStart = writePos = bufferEnd = nullptr;
    }
};

struct ConsoleState {
    uint32_t startTick = 0;
    bool hasConsole = false;  // standard output is a terminal
    std::atomic<bool> outputEnabled{true};
    std::mutex writeLock;  // one line (attribute and text) at a time
};

LogSlot g_slots[kLogSlotCount];
ConsoleState g_console;
std::atomic<LogTickSource> g_tickSource{nullptr};
LogLineObserver g_observer;
LogConsoleWriter g_consoleWriter = nullptr;
bool g_consoleWriterTerminal = false;

void ConsoleWrite(const void* bytes, size_t length) {
    if (g_consoleWriter)
        g_consoleWriter(bytes, length);
    else
        platform::console::WriteStdout(bytes, length);
}

void ConsoleAttribute(uint16_t attribute) {
    if (g_consoleWriter) {
        const char* seq = platform::console::AttributeSequence(attribute);
        g_consoleWriter(seq, std::strlen(seq));
    } else {
        platform::console::SetTextAttribute(attribute);
    }
}

constexpr uint16_t AttributeForLevel(uint32_t level) {
    switch (level) {
        case 0:
        case 1:
            return 12;  // bright red
        case 2:
            return 13;  // bright magenta
        case 3:
            return 10;  // bright green
        case 4:
            return 7;  // grey
        default:
            return 15;  // bright white
    }
}

void CloseSlot(LogSlot& s) {
    SlotGuard g(s.lock);
    if (!s.open) return;
    s.WritePending();
    s.file.Close();
    s.open = false;
}

}  // namespace

uint32_t LogTick() {
    LogTickSource source = g_tickSource.load(std::memory_order_relaxed);
    return source ? source() : platform::CoarseTickCount();
}

void LogSetTickSource(LogTickSource source) {
    g_tickSource.store(source);
}

uint32_t LogStartTick() {
    return g_console.startTick;
}

void LogInitConsole() {
    g_console.startTick = LogTick();
    g_console.hasConsole = g_consoleWriter ? g_consoleWriterTerminal : platform::console::StdoutIsTerminal();
    g_console.startTick = LogTick();
    g_console.outputEnabled.store(true);
    for (LogSlot& s : g_slots) {
        CloseSlot(s);
        s.FreeBuffer();
        s.name[0] = '\0';
    }
}

void LogOpen(uint32_t slot, const char* name) {
    if (slot >= kLogSlotCount || name == nullptr) return;
    LogSlot& s = g_slots[slot];
    std::strncpy(s.name, name, kSlotNameSize - 1);
    s.name[kSlotNameSize - 1] = '\0';
    CloseSlot(s);

    platform::File file = platform::File::CreateTruncate(s.name);
    SlotGuard g(s.lock);
    if (!file.IsOpen()) {
        // The slot stays closed; its (kept) buffer is not in use.
        s.writePos = s.bufferStart;
        return;
    }
    s.file = std::move(file);
    s.lastFlushTick = LogTick();
    if (!s.bufferStart) {
        s.bufferStart = new (std::nothrow) char[kLogSlotBufferSize];
        s.writePos = s.bufferStart;
        s.bufferEnd = s.bufferStart ? s.bufferStart + kLogSlotBufferSize : nullptr;
    }
    s.open = true;
}

void LogAppend(uint32_t slot, const void* bytes, size_t length) {
    if (slot >= kLogSlotCount) return;
    LogSlot& s = g_slots[slot];
    SlotGuard g(s.lock);
    if (!s.open) return;
    if (!s.bufferStart || length > kLogSlotBufferSize) {
        // No buffer to collect in: the line goes straight to the file.
        s.WritePending();
        s.file.Write(bytes, length);
        return;
    }
    if (length > static_cast<size_t>(s.bufferEnd - s.writePos)) {
        s.WritePending();
        s.lastFlushTick = LogTick();
    }
    std::memcpy(s.writePos, bytes, length);
    s.writePos += length;
}

void LogFlushIdle() {
    uint32_t now = LogTick();
    for (LogSlot& s : g_slots) {
        SlotGuard g(s.lock);
        if (!s.open) continue;
        if (static_cast<uint32_t>(now - s.lastFlushTick) > kLogIdleFlushMs) {
            s.WritePending();
            s.lastFlushTick = now;
        }
    }
}

void LogCloseAll() {
    if (g_console.hasConsole) {
        std::lock_guard<std::mutex> g(g_console.writeLock);
        if (g_consoleWriter)
            g_consoleWriter("\x1b[0m", 4);
        else
            platform::console::RestoreAttribute();
    }
    for (LogSlot& s : g_slots) CloseSlot(s);
    for (LogSlot& s : g_slots) {
        SlotGuard g(s.lock);
        s.FreeBuffer();
    }
}

void LogConsoleOutput(bool enable) {
    static const char kOn[] =
        "\r\n\r\nENABLE output debug to console windows, debug data speed normal\r\n\r\n\r\n";
    static const char kOff[] =
        "\r\n\r\nDISABLE output debug to console windows, very fast debug data\r\n\r\n\r\n";
    static_assert(sizeof(kOn) - 1 == 73 && sizeof(kOff) - 1 == 71);
    std::lock_guard<std::mutex> g(g_console.writeLock);
    if (g_console.outputEnabled.load() == enable) return;
    g_console.outputEnabled.store(enable);
    if (g_console.hasConsole) ConsoleAttribute(enable ? 15 : 12);
    if (enable)
        ConsoleWrite(kOn, sizeof(kOn) - 1);
    else
        ConsoleWrite(kOff, sizeof(kOff) - 1);
}

bool LogConsoleEnabled() {
    return g_console.outputEnabled.load(std::memory_order_relaxed);
}

void LogConsoleLine(uint32_t level, const char* line, size_t length) {
    if (!g_console.outputEnabled.load(std::memory_order_relaxed)) return;
    // Text is UTF-8 in the files and on the terminal alike: no code-page conversion.
    std::lock_guard<std::mutex> g(g_console.writeLock);
    // Looked at again under the lock: a line must not follow the banner that switched it off.
    if (!g_console.outputEnabled.load(std::memory_order_relaxed)) return;
    if (g_console.hasConsole) ConsoleAttribute(AttributeForLevel(level));
    ConsoleWrite(line, length);
}

void LogSetConsoleWriter(LogConsoleWriter writer, bool terminal) {
    g_consoleWriter = writer;
    g_consoleWriterTerminal = terminal;
}

void LogSetLineObserver(LogLineObserver observer) {
    g_observer = std::move(observer);
}

void LogObserveLine(uint32_t level, const char* line, size_t length) {
    if (g_observer) g_observer(level, std::string_view(line, length));
}
