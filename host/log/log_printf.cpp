#include <cstdarg>
#include <cstdio>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"

namespace {
constexpr size_t kFormatBufferSize = 1024;
}

extern "C" int LogString(int level, int line, const char* file, const char* text) {
    uint32_t whole = LogTick() - LogStartTick();
    return LogLine(0, file, kHostBoardByte, whole, 0, static_cast<uint32_t>(level) & 0xFF,
                   static_cast<uint16_t>(line), text);
}

extern "C" int LogPrintf(int level, int line, const char* file, const char* format, ...) {
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int n = format ? std::vsnprintf(text, sizeof text, format, args) : 0;
    va_end(args);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= sizeof text) {
        // Cut: never leave a split UTF-8 character at the end.
        text[Utf8CompleteLength(text, sizeof text - 1)] = '\0';
    } else {
        text[n] = '\0';
    }
    return LogString(level, line, file, text);
}
