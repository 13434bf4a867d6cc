/*
 * Checks how arrays and board messages turn into log text, at two levels. The rendering tests call
 * FormatArrayText through a small wrapper and compare the string it yields. The LoggedLines tests
 * go through the logging calls instead and catch each finished line in an observer, which stores
 * level, text part and whole line in three vectors that share one index. The console writer does
 * nothing there and no log file is opened, so the observer is where results show up. Debug
 * messages are built field by field, then passed with odd values or a shortened length to reach
 * the edge cases of LogBoardMessage.
 */
#include "log/log_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/board_message.h"
#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "log_test_clock.h"

namespace {

// The buffer has room for the longest text and its terminator. The string is built from the
// returned length, so a wrong length shows up as a mismatch.
std::string Text(const char* prefix, const void* array, uint8_t type, uint16_t count) {
    char buf[kLogMaxText + 1];
    size_t n = FormatArrayText(buf, sizeof buf, prefix, array, type, count);
    return std::string(buf, n);
}

// The bytes are the array as it lies in memory, low byte first, and count is in elements: hex32
// has 8 bytes and count 2. The vector must hold count times the element size, or rendering would
// read past it.
struct ArrayCase {
    const char* name;
    const char* prefix;
    std::vector<uint8_t> bytes;
    uint8_t type;
    uint16_t count;
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArrayCase& c, std::ostream* os) {
    *os << c.name;
}

// In the rows the low digit of the type is the element size in bytes (1, 2 or 4) and the high
// digit the style: 0 hexadecimal, 1 decimal, 2 characters, 3 signed. The unknown type 0x07 falls
// back to hex bytes. Signed values keep a place for the sign, so 0xFB shows as "-005" and 7 as "
// 007". A zero among characters ends the whole text, closing quote included.
class ArrayRendering : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayRendering, ByElementType) {
    const ArrayCase& c = GetParam();
    EXPECT_EQ(Text(c.prefix, c.bytes.data(), c.type, c.count), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Types, ArrayRendering, ::testing::Values(
    ArrayCase{"hex32", "<--", {0xF8, 0, 0, 0, 0, 0, 0x11, 0x0A}, 0x04, 2, "<--[  0x000000F8 0x0A110000 ]"},
    ArrayCase{"hex16", nullptr, {0x34, 0x12, 0xFF, 0xFF}, 0x02, 2, "[  0x1234 0xFFFF ]"},
    ArrayCase{"hex8", nullptr, {0x0A, 0xFF}, 0x01, 2, "[  0x0A 0xFF ]"},
    ArrayCase{"unknownTypeAsHex8", nullptr, {0x0A, 0xFF}, 0x07, 2, "[  0x0A 0xFF ]"},
    ArrayCase{"dec8", nullptr, {5, 255}, 0x11, 2, "[  005 255 ]"},
    ArrayCase{"dec16", nullptr, {0xFF, 0xFF, 7, 0}, 0x12, 2, "[  65535 00007 ]"},
    ArrayCase{"dec32", nullptr, {0xFF, 0xFF, 0xFF, 0xFF}, 0x14, 1, "[  4294967295 ]"},
    ArrayCase{"signed8", nullptr, {0xFB, 7, 0x80, 5}, 0x31, 4, "[  -005  007 -128  005 ]"},
    ArrayCase{"signed16", nullptr, {0x00, 0x80, 0xFF, 0x7F}, 0x32, 2, "[  -32768  32767 ]"},
    ArrayCase{"signed32", nullptr, {0, 0, 0, 0x80, 1, 0, 0, 0}, 0x34, 2, "[  -2147483648  0000000001 ]"},
    ArrayCase{"chars", "Name", {'a', 'b', 'c'}, 0x21, 3, "Name 'abc'"},
    ArrayCase{"charsZeroEndsText", nullptr, {'a', 0, 'c'}, 0x21, 3, " 'a"},
    ArrayCase{"countZero", "P", {1}, 0x04, 0, "P[  ]"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ArrayRenderingLimits, LongDumpIsCutToTheLineText) {
    // Each element takes 11 characters with its blank, so 500 of them come to 5500, more than a
    // line's text may hold.
    std::vector<uint32_t> words(500, 0xDEADBEEF);
    std::string text = Text("<--", words.data(), 0x04, 500);
    EXPECT_EQ(text.size(), kLogMaxText);
    EXPECT_EQ(text.substr(0, 5), "<--[ ");
}

TEST(ArrayRenderingLimits, NullArrayRendersNoElements) {
    // The count of 3 is ignored for a null array; the result looks like that of count zero.
    EXPECT_EQ(Text("p", nullptr, 0x04, 3), "p[  ]");
}

class LoggedLines : public ::testing::Test {
  protected:
    void SetUp() override {
        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        LogSetLineObserver([this](uint32_t level, std::string_view line) {
            levels.push_back(level);
            // A line is the fixed-length prefix, the text and CR LF; the 2 takes off that ending.
            texts.emplace_back(line.substr(kLogPrefixLength, line.size() - kLogPrefixLength - 2));
            // Copied into a string, as the view need not stay valid after the call.
            lines.emplace_back(line);
        });
    }
    void TearDown() override {
        // The observer holds this fixture's address, so it goes first, before closing or
        // destruction could lead to another call.
        LogSetLineObserver(nullptr);
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
    }
    logtest::FakeClock clock{0};
    std::vector<uint32_t> levels;
    std::vector<std::string> texts;
    std::vector<std::string> lines;
};

TEST_F(LoggedLines, ArrayLinesSplitsWithPrefixOnFirstOnly) {
    std::vector<uint16_t> values(20);
    for (uint16_t i = 0; i < 20; ++i) values[i] = i;
    // 20 values at 8 per line make lines of 8, 8 and 4. The signed type 0x32 keeps its sign place,
    // which is why two blanks stand before each non-negative value.
    LogArrayLines(3, 1, "f", "pre", values.data(), 0x32, 20, 8);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "pre[   00000  00001  00002  00003  00004  00005  00006  00007 ]");
    EXPECT_EQ(texts[1], "[   00008  00009  00010  00011  00012  00013  00014  00015 ]");
    EXPECT_EQ(texts[2], "[   00016  00017  00018  00019 ]");
}

TEST_F(LoggedLines, ArrayLinesWithZeroPerLineTakesOneAndTotalFromLow16Bits) {
    uint8_t bytes[3] = {1, 2, 3};
    // The low 16 bits of 0x10003 are 3, and a per-line count of 0 acts as 1, so three lines
    // appear. Taking the full total would read far beyond the three bytes.
    LogArrayLines(3, 1, "f", nullptr, bytes, 0x01, 0x10003, 0);
    EXPECT_EQ(texts.size(), 3u);
}

TEST_F(LoggedLines, ArrayIsAHostLine) {
    uint8_t b = 1;
    LogArray(2, 42, ".\\main", "x", &b, 0x01, 1);
    ASSERT_EQ(lines.size(), 1u);
    // The leading ".\" is dropped and the file name is set right-aligned in 16 columns, with the
    // line number padded to four digits.
    EXPECT_EQ(lines[0], "WARN :PC :Main :0000000000.000:            main(0042):x[  0x01 ]\r\n");
}

// A debug-text message as a board sends it.
std::vector<uint8_t> DebugText(uint32_t source, uint32_t time, uint16_t line, uint8_t level,
                               const std::string& file, const std::string& text) {
    std::vector<uint8_t> m(kDebugTextOffset + text.size() + 1, 0);
    WriteMessageHeader(m.data(), static_cast<uint16_t>(m.size()), 0, 0, 0x0B100000, source);
    WriteU32(&m[kDebugTimeOffset], time);
    WriteU16(&m[kDebugLineOffset], line);
    m[kDebugLevelOffset] = level;
    // The copy stops at the end of the field, so a name that fills it leaves no zero there and the
    // reader has to stop by itself.
    std::memcpy(&m[kDebugFileOffset], file.data(), std::min(file.size(), kDebugFileFieldSize));
    std::memcpy(&m[kDebugTextOffset], text.data(), text.size());
    return m;
}

TEST_F(LoggedLines, DebugTextLevelAndContextOutOfRange) {
    // Source 0x10000007 means board 1, core 0, context 7. Level 9 and context 7 have no name and
    // show as question marks, while time 8 shows as 1.000.
    auto m = DebugText(0x10000007, 8, 1, 9, "f", "t");
    LogBoardMessage(m.data(), m.size());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "?????:1,0:?????:0000000001.000:               f(0001):t\r\n");
}

TEST_F(LoggedLines, DebugTextFileNameFillingTheFieldShowsSixteen) {
    auto m = DebugText(0, 0, 1, 3, std::string(17, 'n'), "t");
    LogBoardMessage(m.data(), m.size());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(":" + std::string(16, 'n') + "(0001):t"), std::string::npos);
}

TEST_F(LoggedLines, TruncatedDebugTextRendersOnlyWhatLiesInside) {
    auto m = DebugText(0x20000000, 16, 5, 3, "file", "a long text that is cut");
    // The message ends after 6 characters of the text: no terminator inside it.
    m[40 + 2] = 'X';
    // The length passed in bounds the reading, although the size in the header still names the
    // whole message.
    LogBoardMessage(m.data(), kDebugTextOffset + 6);
    // Only the fixed fields: the text is empty.
    LogBoardMessage(m.data(), kDebugTextOffset);
    // Ends inside the fixed fields: the line and level read as zero.
    LogBoardMessage(m.data(), 17);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "a long");
    EXPECT_EQ(texts[1], "");
    // The level lies beyond the 17 bytes given, so it reads as zero, and zero prints as FATAL.
    EXPECT_EQ(lines[2].substr(0, 5), "FATAL");
    EXPECT_NE(lines[2].find("(0005)"), std::string::npos);  // bytes 16 is inside, 17 is not
}

TEST_F(LoggedLines, OtherMessagesAreDumpedAsWordsRoundedUp) {
    // 22 bytes are five and a half words: the dump shows six, the last with its missing upper half
    // as zeros, 0x0000ABAB.
    std::vector<uint8_t> m(22, 0xAB);
    WriteMessageHeader(m.data(), 22, 0, 0, 0x0B110000, 0x10000000);
    LogBoardMessage(m.data(), m.size());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(levels[0], 3u);
    EXPECT_EQ(texts[0], "<--[  0x00000016 0x0B110000 0x10000000 0xABABABAB 0xABABABAB 0x0000ABAB ]");
}

TEST_F(LoggedLines, DumpOfNineWordsTakesTwoLines) {
    std::vector<uint8_t> m(36, 0);
    WriteMessageHeader(m.data(), 36, 0, 0, 0x00140000, 0x00140000);
    LogBoardMessage(m.data(), m.size());
    ASSERT_EQ(texts.size(), 2u);
    // Eight words fit on a line, so the ninth goes alone to a second one, without the "<--"
    // prefix.
    EXPECT_EQ(texts[1], "[  0x00000000 ]");
}

}  // namespace
