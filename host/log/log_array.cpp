/*
 * Turns typed arrays and raw board messages into host log lines. Text is built in fixed buffers by
 * a bounded builder, so long input is cut instead of overrunning. A board message is first tried
 * as a debug text, whose header fields supply the line's source, time and level; anything else is
 * copied into words and dumped through the same array path that extensions call. Element type
 * codes select both the element size and the notation, so the two switches must agree.
 */
#include "log/log_array.h"

#include <algorithm>
#include <cstring>

#include "common/board_message.h"
#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Appends to a bounded text; everything past the room is dropped.
class TextBuilder {
  public:
    // One byte is kept back for the terminator: a buffer of 8 takes 7 characters.
    TextBuilder(char* out, size_t size) : out_(out), cap_(size ? size - 1 : 0) {}
    void Put(char c) {
        if (len_ < cap_) out_[len_++] = c;
    }
    void Put(const char* s) {
        while (*s) Put(*s++);
    }
    void Hex(uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) Put(kHex[(v >> (4 * i)) & 0xF]);
    }
    // Fills the digits from the right, padding with zeros and dropping what exceeds the width: 42
    // in 5 digits gives "00042". The local array limits digits to 20.
    void Decimal(uint64_t v, int digits) {
        char d[20];
        for (int i = digits - 1; i >= 0; --i) {
            d[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        for (int i = 0; i < digits; ++i) Put(d[i]);
    }
    bool Full() const { return len_ >= cap_; }
    size_t Finish() {
        if (out_) out_[len_] = '\0';
        return len_;
    }

  private:
    char* out_;
    size_t cap_;
    size_t len_ = 0;
};

uint32_t ReadElement(const uint8_t* p, size_t size) {
    switch (size) {
        case 2:
            return ReadU16(p);
        case 4:
            return ReadU32(p);
        default:
            return *p;
    }
}

void PutElement(TextBuilder& t, uint8_t type, const uint8_t* p) {
    switch (type) {
        case 0x02:
            t.Put(" 0x");
            t.Hex(ReadU16(p), 4);
            return;
        case 0x04:
            t.Put(" 0x");
            t.Hex(ReadU32(p), 8);
            return;
        case 0x11:
        case 0x12:
        case 0x14: {
            size_t size = ArrayElementSize(type);
            t.Put(' ');
            // Widths 3, 5 and 10 fit the largest values 255, 65535 and 4294967295, so columns line
            // up.
            t.Decimal(ReadElement(p, size), size == 1 ? 3 : size == 2 ? 5 : 10);
            return;
        }
        case 0x31:
        case 0x32:
        case 0x34: {
            size_t size = ArrayElementSize(type);
            uint32_t raw = ReadElement(p, size);
            // ReadElement does not extend the sign, so the cast to the element's own width does:
            // the byte 0xFE becomes -2 and prints as "-002". Holding it in 64 bits lets the lowest
            // 32-bit value be negated without overflow.
            int64_t v = size == 1   ? static_cast<int8_t>(raw)
                        : size == 2 ? static_cast<int16_t>(raw)
                                    : static_cast<int32_t>(raw);
            t.Put(' ');
            // Positive values get a blank in the sign column to stay aligned with negative ones.
            t.Put(v < 0 ? '-' : ' ');
            t.Decimal(static_cast<uint64_t>(v < 0 ? -v : v), size == 1 ? 3 : size == 2 ? 5 : 10);
            return;
        }
        default:
            t.Put(" 0x");
            t.Hex(*p, 2);
            return;
    }
}

}  // namespace

// Unlisted codes count as one byte, matching the default case of PutElement; a new wider type
// needs an entry in both.
size_t ArrayElementSize(uint8_t type) {
    switch (type) {
        case 0x02:
        case 0x12:
        case 0x32:
            return 2;
        case 0x04:
        case 0x14:
        case 0x34:
            return 4;
        default:
            return 1;
    }
}

size_t FormatArrayText(char* out, size_t outSize, const char* prefix, const void* array, uint8_t type,
                       uint16_t count) {
    TextBuilder t(out, outSize);
    if (prefix) t.Put(prefix);
    const uint8_t* p = static_cast<const uint8_t*>(array);
    // A null array is shown as an empty one, whatever count says.
    if (!p) count = 0;
    if (type == kArrayChars) {
        t.Put(" '");
        // A zero byte ends the text there.
        for (uint16_t i = 0; i < count; ++i) {
            if (p[i] == 0) return t.Finish();
            t.Put(static_cast<char>(p[i]));
        }
        t.Put('\'');
        return t.Finish();
    }
    size_t step = ArrayElementSize(type);
    t.Put("[ ");
    // Stops once the text is full, since further elements would be formatted only to be dropped.
    for (uint16_t i = 0; i < count && !t.Full(); ++i) PutElement(t, type, p + i * step);
    t.Put(" ]");
    return t.Finish();
}

extern "C" int LogArray(int level, int line, const char* file, const char* prefix, const void* array,
                        int type, int count) {
    char text[kLogMaxText + 1];
    FormatArrayText(text, sizeof text, prefix, array, static_cast<uint8_t>(type),
                    static_cast<uint16_t>(count));
    // Host lines carry the ticks since the log started, with no finer fraction.
    uint32_t whole = LogTick() - LogStartTick();
    return LogLine(0, file, kHostBoardByte, whole, 0, static_cast<uint32_t>(level) & 0xFF,
                   static_cast<uint16_t>(line), text);
}

extern "C" int LogArrayLines(int level, int line, const char* file, const char* prefix, const void* array,
                             int type, int totalCount, int countPerLine) {
    uint16_t remaining = static_cast<uint16_t>(totalCount);
    uint16_t perLine = static_cast<uint16_t>(countPerLine);
    // With 0 elements per line, remaining would never shrink and the loop would not end.
    if (perLine == 0) perLine = 1;
    size_t step = ArrayElementSize(static_cast<uint8_t>(type));
    const uint8_t* p = static_cast<const uint8_t*>(array);
    int written = 0;
    while (remaining != 0) {
        // The last line takes what is left: 20 elements at 8 per line give 8, 8 and 4. The result
        // adds up the lengths of these lines.
        uint16_t n = std::min(perLine, remaining);
        written += LogArray(level, line, file, prefix, p, type, n);
        remaining = static_cast<uint16_t>(remaining - n);
        if (p) p += n * step;
        prefix = nullptr;
    }
    return written;
}

bool LogBoardDebugText(const uint8_t* message, size_t size) {
    // False means nothing was logged, which LogBoardMessage takes as its cue to dump the bytes.
    if (!message || size < 8 || !IsDebugTextDestination(MessageDestination(message))) return false;
    // Fields that lie past the end of the message read as zero / empty.
    uint8_t fixed[kDebugTextOffset] = {};
    std::memcpy(fixed, message, std::min(size, sizeof fixed));
    uint32_t sourceWord = ReadU32(fixed + 8);
    uint32_t timeWord = ReadU32(fixed + kDebugTimeOffset);
    // The extra zero byte ends the name even when the field is filled completely.
    char file[kDebugFileFieldSize + 1] = {};
    std::memcpy(file, fixed + kDebugFileOffset, kDebugFileFieldSize);
    char text[kLogMaxText + 2] = {};
    if (size > kDebugTextOffset) {
        // Bounded by both the message and the buffer, so a text without a zero byte is neither
        // read past its end nor left unterminated.
        size_t room = std::min(size - kDebugTextOffset, sizeof text - 1);
        const uint8_t* start = message + kDebugTextOffset;
        const void* end = std::memchr(start, 0, room);
        size_t len = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - start) : room;
        std::memcpy(text, start, len);
    }
    // The time word counts eighths of a unit: 8005 splits into 1000 whole and 5 * 125 = 625
    // thousandths.
    LogLine(sourceWord & 7, file, static_cast<uint8_t>(sourceWord >> 24), timeWord >> 3, (timeWord & 7) * 125,
            fixed[kDebugLevelOffset], ReadU16(fixed + kDebugLineOffset), text);
    return true;
}

void LogBoardMessage(const uint8_t* message, size_t size, int dumpLevel, const char* dumpPrefix) {
    if (LogBoardDebugText(message, size)) return;
    // The dump covers the message rounded up to whole words; the padding reads as zero.
    static constexpr size_t kMaxDump = 8192;
    // A null message gets size 0 and so produces no dump line; longer messages are cut to the
    // buffer.
    size = message ? std::min(size, kMaxDump) : 0;
    uint32_t words[kMaxDump / 4] = {};
    // Copying into zeroed words supplies both the padding and the alignment: 10 bytes become 3
    // words, the last one half zero.
    if (size) std::memcpy(words, message, size);
    LogArrayLines(dumpLevel, __LINE__, kHostLogFile, dumpPrefix, words, kArrayHex32,
                  static_cast<int>((size + 3) / 4), 8);
}
