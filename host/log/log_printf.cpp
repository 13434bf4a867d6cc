#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "log/printf_format.h"

namespace {

// The formatted text goes straight behind the prefix of the line. Of the formatted output
// (at most 1023 characters, never ending in a split UTF-8 character) the line shows at most
// kLogMaxText bytes, cut at a character boundary, and nothing past a zero byte. Deciding that
// cut needs only the first kLogMaxText + 1 bytes: the 1023-character limit only ever drops
// bytes far behind them.
constexpr size_t kShownRoom = kLogMaxText + 1;
static_assert(kLogPrefixLength + kShownRoom + 1 <= kLogLineBufferSize);

int HostLine(uint32_t level, int line, const char* file, char* buffer, size_t textLength) {
    uint32_t whole = LogTick() - LogStartTick();
    return LogLineInPlace(buffer, textLength, 0, file, kHostBoardByte, whole, 0, level,
                          static_cast<uint16_t>(line));
}

}  // namespace

extern "C" int LogString(int level, int line, const char* file, const char* text) {
    char buffer[kLogLineBufferSize];
    size_t length = 0;
    if (text) {
        length = strnlen(text, kShownRoom);
        if (length > kLogMaxText) length = Utf8CutLength(text, length, kLogMaxText);
        CopyLogText(buffer + kLogPrefixLength, text, length);
    }
    return HostLine(static_cast<uint32_t>(level) & 0xFF, line, file, buffer, length);
}

extern "C" int LogPrintf(int level, int line, const char* file, const char* format, ...) {
    char buffer[kLogLineBufferSize];
    char* text = buffer + kLogPrefixLength;
    size_t length = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        bool unchecked = false;
        int n = FormatLogText(text, kShownRoom + 1, format, args, &unchecked);
        va_end(args);
        if (n > 0) {
            length = std::min(static_cast<size_t>(n), kShownRoom);
            if (unchecked) {
                length = strnlen(text, length);
                BlankLineBreaks(text, length);
            }
            if (length > kLogMaxText) length = Utf8CutLength(text, length, kLogMaxText);
        }
    }
    return HostLine(static_cast<uint32_t>(level) & 0xFF, line, file, buffer, length);
}
