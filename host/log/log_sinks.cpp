#include "log/log_sinks.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "log/log_api.h"
#include "log/log_line.h"
#include "platform/atomic_wait.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/system_error.h"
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

    // Takes the lock if it comes free within `tries` looks; never sleeps (safe in a signal
    // handler). Whoever comes later waits as usual, for as long as it stays taken.
    bool TryLockFor(long tries) {
        for (long i = 0; i < tries; ++i)
            if (TakeIfFree(kTakenWithWaiters)) return true;
        return false;
    }

  private:
    // One look: takes the lock, leaving the state `taken`, if it is free.
    bool TakeIfFree(uint32_t taken) {
        uint32_t expected = kFree;
        return state_.load(std::memory_order_relaxed) == kFree &&
               state_.compare_exchange_weak(expected, taken, std::memory_order_acquire,
                                            std::memory_order_relaxed);
    }

    void LockContended() {
        for (int i = 0; i < kSpins; ++i)
            if (TakeIfFree(kTaken)) return;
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

// A file that could not be created or written is said so once on the console.
enum class SlotFailure : uint8_t { None, Create, Write };

uint32_t HostTime();

// What could not be written to a file since its last successful write.
struct LogGap {
    uint64_t bytes = 0;
    uint64_t lines = 0;  // line ends among those bytes: lines lost whole or in part

    void Add(const char* bytes_, size_t length) {
        bytes += length;
        for (size_t i = 0; i < length; ++i) lines += bytes_[i] == '\n';
    }
    bool Empty() const { return bytes == 0; }
};

struct LogSlot {
    char name[kSlotNameSize] = {};
    platform::File file;
    bool open = false;  // guarded by lock (opened and closed on the main thread only)
    char* bufferStart = nullptr;
    char* writePos = nullptr;
    char* bufferEnd = nullptr;
    uint32_t lastFlushTick = 0;
    SlotLock lock;
    // Guarded by lock: whether this file's failure was noted, and the note still to be shown.
    bool failureNoted = false;
    SlotFailure failure = SlotFailure::None;
    uint32_t failureCode = 0;
    std::atomic<bool> failureDue{false};  // a note waits (looked at without the lock)
    // Guarded by lock: bytes refused since the last write that succeeded, whether the file ends
    // inside a line (a write cut short), and the gap of the last recovery still to be told.
    LogGap gap;
    bool endsInsideLine = false;
    LogGap recoveredGap;
    std::atomic<bool> recoveryDue{false};

    void WritePending() {
        if (writePos > bufferStart) Write(bufferStart, static_cast<size_t>(writePos - bufferStart));
        writePos = bufferStart;
    }
    // Bytes that the file refuses are lost, not written: they are counted, and the file gets a
    // line about them before the first bytes it takes again.
    void Write(const char* bytes, size_t length) {
        if (!gap.Empty() && !WriteGapMark()) {
            gap.Add(bytes, length);
            return;
        }
        size_t written = WriteAndTrack(bytes, length);
        if (written < length) {
            uint32_t code = platform::LastSystemError();
            gap.Add(bytes + written, length - written);
            NoteFailure(SlotFailure::Write, code);
        }
    }
    size_t WriteAndTrack(const char* bytes, size_t length) {
        size_t written = file.WriteCounted(bytes, length);
        if (written > 0) endsInsideLine = bytes[written - 1] != '\n';
        return written;
    }
    bool WriteGapMark() {
        char text[kLogMaxText + 1];
        std::snprintf(text, sizeof text, "Log gap: %llu bytes (%llu lines) could not be written to this file",
                      static_cast<unsigned long long>(gap.bytes), static_cast<unsigned long long>(gap.lines));
        char mark[2 + kLogLineBufferSize];
        size_t length = 0;
        if (endsInsideLine) {
            mark[length++] = '\r';
            mark[length++] = '\n';
        }
        length += FormatLogLine(mark + length, 0, kHostLogFile, kHostBoardByte, HostTime(), 0, LOG_WARN,
                                __LINE__, text);
        if (WriteAndTrack(mark, length) < length) return false;
        recoveredGap = gap;
        gap = {};
        failureNoted = false;  // a later failure is another gap, said again
        recoveryDue.store(true, std::memory_order_release);
        return true;
    }
    // For a process about to die: what the slot holds, with nothing but write() (no mark).
    void WritePendingAtCrash() {
        if (writePos > bufferStart) file.WriteCounted(bufferStart, static_cast<size_t>(writePos - bufferStart));
        writePos = bufferStart;
    }
    void NoteFailure(SlotFailure kind, uint32_t code) {
        if (failureNoted) return;
        failureNoted = true;
        failure = kind;
        failureCode = code;
        failureDue.store(true, std::memory_order_release);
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
    // Standard output went away (its reader closed the pipe, the terminal hung up): nothing is
    // written to it any more, and the files are told once.
    std::atomic<bool> gone{false};
    std::atomic<bool> goneLogged{false};
};

LogSlot g_slots[kLogSlotCount];
ConsoleState g_console;
std::atomic<LogTickSource> g_tickSource{nullptr};
LogLineObserver g_observer;
LogConsoleWriter g_consoleWriter = nullptr;
bool g_consoleWriterTerminal = false;

uint32_t HostTime() {
    return LogTick() - g_console.startTick;
}

void ConsoleWrite(const void* bytes, size_t length) {
    if (g_consoleWriter)
        g_consoleWriter(bytes, length);
    else if (!platform::console::WriteStdout(bytes, length) && platform::console::StdoutGone())
        g_console.gone.store(true);
}

// Tells the files, once and from a thread that holds no lock, that the console went away: a
// reader of the files then knows why the console's record ends where it does.
void LogConsoleGone() {
    if (!g_console.gone.load() || g_console.goneLogged.exchange(true)) return;
    std::string reason = platform::SystemErrorText(platform::console::StdoutGoneError());
    HOST_LOG(LOG_WARN, "Console output ended (%s); the log files go on\n", reason.c_str());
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

// One host line on the console, whether console output is on or not: the operator must learn
// that a file does not record what the console shows, and when it records again. It goes to no
// file.
void ConsoleNote(uint32_t level, const char* text) {
    char line[kLogLineBufferSize];
    size_t length = FormatLogLine(line, 0, kHostLogFile, kHostBoardByte, HostTime(), 0, level, __LINE__, text);
    std::lock_guard<std::mutex> g(g_console.writeLock);
    if (g_console.gone.load()) return;
    if (g_console.hasConsole) ConsoleAttribute(AttributeForLevel(level));
    ConsoleWrite(line, length);
}

// Shows the slot's failure note if one waits; called with no slot lock held.
void ShowDueFailure(LogSlot& s) {
    if (!s.failureDue.load(std::memory_order_acquire)) return;
    char name[kSlotNameSize];
    SlotFailure kind;
    uint32_t code;
    {
        SlotGuard g(s.lock);
        if (!s.failureDue.exchange(false)) return;
        std::memcpy(name, s.name, sizeof name);
        kind = s.failure;
        code = s.failureCode;
    }
    std::string reason = platform::SystemErrorText(code);
    char text[kLogMaxText + 1];
    std::snprintf(text, sizeof text, "Can't %s log file '%s': %s", kind == SlotFailure::Create ? "create" : "write",
                  name, reason.c_str());
    ConsoleNote(LOG_ERROR, text);
}

// Says once that a file is written again after a gap, and how much the gap holds.
void ShowDueRecovery(LogSlot& s) {
    if (!s.recoveryDue.load(std::memory_order_acquire)) return;
    char name[kSlotNameSize];
    LogGap gap;
    {
        SlotGuard g(s.lock);
        if (!s.recoveryDue.exchange(false)) return;
        std::memcpy(name, s.name, sizeof name);
        gap = s.recoveredGap;
    }
    char text[kLogMaxText + 1];
    std::snprintf(text, sizeof text, "Log file '%s' is written again; %llu bytes (%llu lines) were lost", name,
                  static_cast<unsigned long long>(gap.bytes), static_cast<unsigned long long>(gap.lines));
    ConsoleNote(LOG_WARN, text);
}

void ShowDueNotes(LogSlot& s) {
    ShowDueFailure(s);
    ShowDueRecovery(s);
}

void OpenSlotOn(LogSlot& s, platform::File&& file, uint32_t createError) {
    if (!file.IsOpen()) {
        // The slot stays closed; its (kept) buffer is not in use.
        s.writePos = s.bufferStart;
        s.NoteFailure(SlotFailure::Create, createError);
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

void AppendToSlot(LogSlot& s, const void* bytes, size_t length) {
    SlotGuard g(s.lock);
    if (!s.open) return;
    if (!s.bufferStart || length > kLogSlotBufferSize) {
        // No buffer to collect in: the line goes straight to the file.
        s.WritePending();
        s.Write(static_cast<const char*>(bytes), length);
        return;
    }
    if (length > static_cast<size_t>(s.bufferEnd - s.writePos)) {
        s.WritePending();
        s.lastFlushTick = LogTick();
    }
    std::memcpy(s.writePos, bytes, length);
    s.writePos += length;
}

void FlushIfIdle(LogSlot& s, uint32_t now) {
    SlotGuard g(s.lock);
    if (!s.open) return;
    if (static_cast<uint32_t>(now - s.lastFlushTick) > kLogIdleFlushMs) {
        s.WritePending();
        s.lastFlushTick = now;
    }
}

// How long the crash write-out waits for a slot that another thread is appending to: far
// longer than one append takes, short enough when the thread that holds it is the one that
// faulted.
constexpr long kCrashLockTries = 1L << 22;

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
    g_console.gone.store(platform::console::StdoutGone());
    g_console.goneLogged.store(false);
    for (LogSlot& s : g_slots) {
        CloseSlot(s);
        s.FreeBuffer();
        s.name[0] = '\0';
        s.failureNoted = false;
        s.failureDue.store(false);
        s.gap = {};
        s.endsInsideLine = false;
        s.recoveryDue.store(false);
    }
}

void LogOpen(uint32_t slot, const char* name) {
    if (slot >= kLogSlotCount || name == nullptr) return;
    LogSlot& s = g_slots[slot];
    CloseSlot(s);
    ShowDueNotes(s);  // a note about the file it had, under its name
    std::strncpy(s.name, name, kSlotNameSize - 1);
    s.name[kSlotNameSize - 1] = '\0';

    platform::File file = platform::File::CreateTruncate(s.name);
    uint32_t createError = file.IsOpen() ? 0 : platform::LastSystemError();
    {
        SlotGuard g(s.lock);
        s.failureNoted = false;  // a new file: its own failures are noted
        s.gap = {};              // and its own gaps
        s.endsInsideLine = false;
        OpenSlotOn(s, std::move(file), createError);
    }
    ShowDueNotes(s);
}

void LogAppend(uint32_t slot, const void* bytes, size_t length) {
    if (slot >= kLogSlotCount) return;
    LogSlot& s = g_slots[slot];
    AppendToSlot(s, bytes, length);
    ShowDueNotes(s);
}

void LogFlushIdle() {
    LogConsoleGone();
    uint32_t now = LogTick();
    for (LogSlot& s : g_slots) {
        FlushIfIdle(s, now);
        ShowDueNotes(s);
    }
}

void LogCloseAll() {
    LogConsoleGone();
    for (LogSlot& s : g_slots) {
        CloseSlot(s);
        ShowDueNotes(s);
    }
    for (LogSlot& s : g_slots) {
        SlotGuard g(s.lock);
        s.FreeBuffer();
    }
    // Given back last: the notes above are written in their own colour.
    if (g_console.hasConsole) {
        std::lock_guard<std::mutex> g(g_console.writeLock);
        if (g_consoleWriter)
            g_consoleWriter("\x1b[0m", 4);
        else
            platform::console::RestoreAttribute();
    }
}

void LogWriteOutAtCrash() {
    // Each slot is taken and kept: a thread that still logs waits until the process is gone.
    // A slot whose lock does not come free (its holder is the thread that faulted) is written
    // all the same.
    for (LogSlot& s : g_slots) {
        s.lock.TryLockFor(kCrashLockTries);
        if (s.open) s.WritePendingAtCrash();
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
    if (!g_console.outputEnabled.load(std::memory_order_relaxed) || g_console.gone.load(std::memory_order_relaxed))
        return;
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
