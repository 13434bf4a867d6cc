#pragma once
// Where log lines go: the console (coloured by severity on a terminal, switched off while
// boards flood the host) and 18 buffered log file slots: 0..15 one per board, 16 "PC.log"
// (host lines), 17 "XXX.XXX.XXX.XXX.log" (every line). Files are written in 128 KiB blocks,
// when a slot's buffer is full or has been idle for more than 3000 ms.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

constexpr uint32_t kLogSlotCount = 18;
constexpr uint32_t kLogSlotHost = 16;
constexpr uint32_t kLogSlotAll = 17;
constexpr size_t kLogSlotBufferSize = 131072;
constexpr uint32_t kLogIdleFlushMs = 3000;

void LogInitConsole();
void LogOpen(uint32_t slot, const char* name);
void LogAppend(uint32_t slot, const void* bytes, size_t length);
void LogFlushIdle();
void LogCloseAll();
void LogConsoleOutput(bool enable);
// A file that cannot be created or written is said so once on the console (an ERROR line that
// names it and the system's reason, shown even while console output is off); nothing else
// changes: the bytes count as written and the slot goes on as before.

// For a process about to die of a fault: writes what every open slot holds to its file with
// async-signal-safe calls only, and keeps the slots taken so that nothing is added after it.
// Nothing may be logged afterwards.
void LogWriteOutAtCrash();

// Console side of a finished line: coloured by level when output is enabled.
void LogConsoleLine(uint32_t level, const char* line, size_t length);
bool LogConsoleEnabled();
// Start tick of the host's time stamps.
uint32_t LogStartTick();

// The clock of the log sinks and time stamps (the platform's coarse tick counter unless a
// test replaces it). Pass nullptr to go back to the platform clock.
using LogTickSource = uint32_t (*)();
void LogSetTickSource(LogTickSource source);
uint32_t LogTick();

// Test seam: every finished line (with its CR LF) is also handed to this observer.
using LogLineObserver = std::function<void(uint32_t level, std::string_view line)>;
void LogSetLineObserver(LogLineObserver observer);
// Test seam: replaces the console's byte writer (standard output) and its terminal flag.
using LogConsoleWriter = void (*)(const void* bytes, size_t length);
void LogSetConsoleWriter(LogConsoleWriter writer, bool terminal);
void LogObserveLine(uint32_t level, const char* line, size_t length);
