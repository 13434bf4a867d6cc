/*
 * Builds a log line in a caller's buffer as a fixed-width prefix, the text and a CR LF, then
 * passes the finished bytes on. LogLine copies its text in through FormatLogLine, while
 * LogLineInPlace expects the text to sit behind the prefix room already; both clamp level and
 * source, then end in LogSendLine. The builders work only on their arguments and local buffers, so
 * shared state comes into play only in the sinks. The UTF-8 helpers find cut points that keep
 * characters whole.
 */
#include "log/log_line.h"

#include <cstring>

#include "log/control_chars.h"
#include "log/digit_pairs.h"
#include "log/log_sinks.h"
#include "log/printf_words.h"

namespace {

constexpr const char* kLevelNames[] = {"FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "?????"};
constexpr const char* kSourceNames[] = {"Main ", "Reser", "RTM  ", "HPI  ", "10ms ", "125us", "?????"};
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kFileColumn = 16;

// The lowest `width` decimal digits of value, zero-filled.
char* PutDecimal(char* p, uint32_t value, int width) {
    // Pairs are filled in from the right, and an odd width leaves one digit for the front. With
    // value 1234 and width 3, "34" lands at p + 1, then '2' at p[0]; the leading 1 is dropped, so
    // the column never widens.
    int i = width;
    while (i >= 2) {
        std::memcpy(p + i - 2, kDigitPairs.text + 2 * (value % 100), 2);
        value /= 100;
        i -= 2;
    }
    if (i == 1) p[0] = static_cast<char>('0' + value % 10);
    return p + width;
}

char* Put(char* p, const char* text, size_t n) {
    std::memcpy(p, text, n);
    return p + n;
}

// Five digits of a value below 100000, zero-filled.
void PutFiveDigits(char* p, uint32_t value) {
    uint32_t high = value / 10000;
    uint32_t low = value - high * 10000;
    p[0] = static_cast<char>('0' + high);
    std::memcpy(p + 1, kDigitPairs.text + 2 * (low / 100), 2);
    std::memcpy(p + 3, kDigitPairs.text + 2 * (low % 100), 2);
}

// All ten decimal digits of a 32-bit value, in two independent halves.
char* PutTenDigits(char* p, uint32_t value) {
    // Both halves stay below 100000, as PutFiveDigits requires: 4294967295 splits into 42949 and
    // 67295.
    uint32_t high = value / 100000;
    PutFiveDigits(p, high);
    PutFiveDigits(p + 5, value - high * 100000);
    return p + 10;
}

}  // namespace

const char* LogLevelName(uint32_t level) {
    return kLevelNames[level > 5 ? 5 : level];
}
const char* LogSourceName(uint32_t source) {
    return kSourceNames[source > 6 ? 6 : source];
}

void BlankLineBreaks(char* p, size_t n) {
    size_t i = 0;
    // Whole words are converted in place only while eight bytes remain; the byte loop takes the
    // rest, so nothing past n is touched.
    for (; i + 8 <= n; i += 8) printfwords::CopyWord<uint64_t, true>(p + i, p + i);
    for (; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n') p[i] = ' ';
}

void CopyLogText(char* to, const char* text, size_t length) {
    printfwords::CopyText<true>(to, text, length);
}

size_t Utf8CutLength(const char* text, size_t len, size_t limit) {
    if (len <= limit) return len;
    // text[k] is the first byte left out; a continuation byte there means a split character,
    // whose lead byte lies at most three bytes back. Longer runs are no UTF-8: cut at the limit.
    size_t k = limit;
    while (k > 0 && limit - k < 3 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    // With limit 10 and a three-byte character starting at 9, text[10] is a continuation byte and
    // k steps back to 9, which drops the whole character.
    if ((static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) return limit;
    return k;
}

size_t Utf8CompleteLength(const char* text, size_t len) {
    // Look back over at most three continuation bytes for the lead byte of the last character.
    size_t i = len;
    size_t continuation = 0;
    while (i > 0 && continuation < 4) {
        unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) != 0x80) {
            // The lead byte tells how many bytes the character needs. A text ending in E2 82 needs
            // three but has two, so both are dropped; a complete character keeps len.
            size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return continuation + 1 < need ? i - 1 : len;
        }
        ++continuation;
        --i;
    }
    return len;
}

namespace {

// Writes exactly kLogPrefixLength bytes and no terminator, because LogLineInPlace already has its
// text right behind them. Each column must therefore keep its width whatever the values are.
void FormatLogPrefix(char* out, uint32_t source, const char* file, uint8_t boardByte, uint32_t whole,
                     uint32_t fraction, uint32_t level, uint16_t line) {
    char* p = out;
    p = Put(p, kLevelNames[level > 5 ? 5 : level], 5);
    *p++ = ':';
    if (boardByte == kHostBoardByte) {
        p = Put(p, "PC ", 3);
    } else {
        // The high nibble is the board and the low nibble the core: 0x23 shows as "2,3" and 0x2A
        // as "2,M".
        uint32_t core = boardByte & 0x0F;
        *p++ = kHexDigits[boardByte >> 4];
        *p++ = ',';
        *p++ = core == 10 ? 'M' : static_cast<char>(0x30 + core);
    }
    *p++ = ':';
    p = Put(p, kSourceNames[source > 6 ? 6 : source], 5);
    *p++ = ':';
    p = PutTenDigits(p, whole);
    *p++ = '.';
    p = PutDecimal(p, fraction, 3);
    *p++ = ':';

    const char* name = file ? file : "";
    // Only a backslash separates directories here; a name with '/' stays whole and is cut to its
    // first 16 bytes.
    if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
    size_t nameLen = strnlen(name, kFileColumn + 4);
    if (nameLen > kFileColumn) nameLen = Utf8CutLength(name, nameLen, kFileColumn);
    // A board names the file itself: its controls are blanked before the name is aligned.
    char shown[kFileColumn + 8];
    printfwords::CopyText<false>(shown, name, nameLen);
    nameLen = BlankControls(shown, nameLen);
    // The column is blanked first and the name laid over its right end: an 8-byte name starts at p
    // + 8.
    std::memcpy(p, "                ", kFileColumn);
    printfwords::CopyText<false>(p + kFileColumn - nameLen, shown, nameLen);
    p += kFileColumn;

    *p++ = '(';
    p = PutDecimal(p, line, 4);
    *p++ = ')';
    *p = ':';
}

// Blanks the text's control characters (whoever wrote it) and ends the line.
size_t FinishLogLine(char* out, size_t textLength) {
    // The line end is placed by the length that blanking returns. A full text of 967 bytes plus
    // prefix, CR LF and zero fills the 1024-byte buffer exactly.
    textLength = BlankControls(out + kLogPrefixLength, textLength);
    char* p = out + kLogPrefixLength + textLength;
    *p++ = '\r';
    *p++ = '\n';
    *p = '\0';
    return static_cast<size_t>(p - out);
}

int LogSendLine(uint32_t level, uint8_t boardByte, const char* line, size_t length) {
    // A board line goes to the slot numbered by its high nibble, so 0x2A selects slot 2.
    uint32_t slot = boardByte == kHostBoardByte ? kLogSlotHost : static_cast<uint32_t>(boardByte >> 4);
    LogAppend(slot, line, length);
    LogAppend(kLogSlotAll, line, length);
    LogConsoleLine(level, line, length);
    LogObserveLine(level, line, length);
    return static_cast<int>(length);
}

}  // namespace

size_t FormatLogLine(char* out, uint32_t source, const char* file, uint8_t boardByte, uint32_t whole,
                     uint32_t fraction, uint32_t level, uint16_t line, const char* text) {
    FormatLogPrefix(out, source, file, boardByte, whole, fraction, level, line);
    size_t len = 0;
    if (text) {
        // Looking four bytes past the limit is enough to see that the text is too long, without
        // scanning all of it.
        len = strnlen(text, kLogMaxText + 4);
        len = Utf8CutLength(text, len, kLogMaxText);
        CopyLogText(out + kLogPrefixLength, text, len);
    }
    return FinishLogLine(out, len);
}

int LogLine(uint32_t source, const char* file, uint8_t boardByte, uint32_t whole, uint32_t fraction,
            uint32_t level, uint16_t line, const char* text) {
    // The formatter limits the level itself, but the console colour and the observer receive this
    // value directly.
    if (level > 5) level = 5;
    if (source > 6) source = 6;
    char buffer[kLogLineBufferSize];
    size_t length = FormatLogLine(buffer, source, file, boardByte, whole, fraction, level, line, text);
    return LogSendLine(level, boardByte, buffer, length);
}

int LogLineInPlace(char* buffer, size_t textLength, uint32_t source, const char* file, uint8_t boardByte,
                   uint32_t whole, uint32_t fraction, uint32_t level, uint16_t line) {
    if (level > 5) level = 5;
    if (source > 6) source = 6;
    FormatLogPrefix(buffer, source, file, boardByte, whole, fraction, level, line);
    size_t length = FinishLogLine(buffer, textLength);
    return LogSendLine(level, boardByte, buffer, length);
}
