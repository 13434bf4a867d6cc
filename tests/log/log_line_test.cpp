/*
 * Checks finished log lines down to the byte. Some tests call FormatLogLine directly through
 * Format and compare the result with a literal; others log through the public calls and read the
 * line back from an observer that stores it. A line is a 54-character prefix, the text and \r\n,
 * so the length checks add kLogPrefixLength, the text and 2. The fixture needs its fake clock in
 * place before the log starts, because the time column of a host line counts from that start.
 */
#include "log/log_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/board_message.h"
#include "log/log_api.h"
#include "log/log_array.h"
#include "log/log_sinks.h"
#include "log_test_clock.h"
#include "support/temp_dir.h"

namespace {

// Builds the result from the length FormatLogLine reports, so a zero byte inside the line would
// still show in a comparison. The check on buf[n] holds the builder to two rules: it terminates
// the buffer, and it leaves the terminator out of the count.
std::string Format(uint32_t source, const char* file, uint8_t board, uint32_t whole, uint32_t fraction,
                   uint32_t level, uint16_t line, const char* text) {
    char buf[kLogLineBufferSize];
    size_t n = FormatLogLine(buf, source, file, board, whole, fraction, level, line, text);
    EXPECT_EQ(buf[n], '\0');
    return std::string(buf, n);
}

// Captures every finished line in memory while the console is silenced.
class CapturedLog : public ::testing::Test {
  protected:
    // The silent writer goes in before LogInitConsole, so nothing from the start reaches the real
    // console. The clock member is constructed before SetUp runs, which makes tick 5000 the start
    // of the log's time.
    void SetUp() override {
        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        // Keeps a copy of each line, since the tests look at it after the log call has returned.
        LogSetLineObserver([this](uint32_t, std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override {
        // The observer holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        LogSetLineObserver(nullptr);
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
    }
    logtest::FakeClock clock{5000};
    std::vector<std::string> lines;
};

// The tick goes from 5000 to 6234 and the column shows the 1234 ms between them. The path part of
// .\main is cut off, the name is right-aligned in 16 columns, and the line feed of the format
// becomes the space before \r\n.
TEST_F(CapturedLog, HostLineWorkedExample) {
    clock.Advance(1234);
    int n = LogPrintf(3, 1195, ".\\main", "VEXOIO Version %s\n", "1.0.09.7020");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "INFO :PC :Main :0000001234.000:            main(1195):VEXOIO Version 1.0.09.7020 \r\n");
    // The result counts the whole line, prefix and \r\n included.
    EXPECT_EQ(n, static_cast<int>(lines[0].size()));
}

// The board time counts eighths of a millisecond: 9875 / 8 is 1234 with 3 left over, and 3 * 125
// gives the .375. Board 2 comes from the stamp, and the core letter M from the 0x0A at the top of
// the last header argument.
TEST_F(CapturedLog, BoardDebugTextWorkedExample) {
    uint8_t m[64] = {};
    const char text[] = "overrun";
    // The length covers the 36 bytes ahead of the text and 8 bytes of text with its terminator, 44
    // in all.
    WriteMessageHeader(m, static_cast<uint16_t>(36 + sizeof text), 0, 0, 0x0B100000, 0x0A000004);
    StampSourceBoard(m, 2);
    WriteU32(m + kDebugTimeOffset, 9875);
    WriteU16(m + kDebugLineOffset, 77);
    m[kDebugLevelOffset] = 1;
    // Five letters go in without a terminator; the zeroed message supplies the end of the name.
    std::memcpy(m + kDebugFileOffset, "timer", 5);
    std::memcpy(m + kDebugTextOffset, text, sizeof text);
    LogBoardMessage(m, MessageLength(m));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR:2,M:10ms :0000001234.375:           timer(0077):overrun\r\n");
}

// One row of the column table. The high four bits of board are the board and the low four the
// core: 0x2A prints 2,M and 0x3C prints 3,< because '<' is '0' + 12, while 0x0B is the host and
// prints PC. A null file leaves its column blank, and a null text adds nothing after the prefix.
struct LayoutCase {
    const char* name;
    uint32_t source;
    const char* file;
    uint8_t board;
    uint32_t whole, fraction, level;
    uint16_t line;
    const char* text;
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LineLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LineLayout, RendersColumns) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(Format(c.source, c.file, c.board, c.whole, c.fraction, c.level, c.line, c.text), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Columns, LineLayout, ::testing::Values(
    LayoutCase{"level7", 0, "f", 0x0B, 0, 0, 7, 1, "x",
               "?????:PC :Main :0000000000.000:               f(0001):x\r\n"},
    LayoutCase{"source7", 7, "f", 0x0B, 0, 0, 4, 1, "x",
               "DEBUG:PC :?????:0000000000.000:               f(0001):x\r\n"},
    LayoutCase{"allSources", 5, "f", 0x0B, 0, 0, 2, 1, "",
               "WARN :PC :125us:0000000000.000:               f(0001):\r\n"},
    LayoutCase{"board0core11IsHost", 0, "f", 0x0B, 1, 0, 0, 1, nullptr,
               "FATAL:PC :Main :0000000001.000:               f(0001):\r\n"},
    LayoutCase{"coreM", 1, "f", 0x2A, 0, 0, 3, 1, "",
               "INFO :2,M:Reser:0000000000.000:               f(0001):\r\n"},
    LayoutCase{"core12", 2, "f", 0x3C, 0, 0, 3, 1, "",
               "INFO :3,<:RTM  :0000000000.000:               f(0001):\r\n"},
    LayoutCase{"boardB", 3, "f", 0xB0, 0, 0, 3, 1, "",
               "INFO :B,0:HPI  :0000000000.000:               f(0001):\r\n"},
    LayoutCase{"backslashCut", 0, "C:\\src\\dir\\module", 0x0B, 0, 0, 3, 1, "",
               "INFO :PC :Main :0000000000.000:          module(0001):\r\n"},
    LayoutCase{"forwardSlashNotCut", 0, "a/b/c", 0x0B, 0, 0, 3, 1, "",
               "INFO :PC :Main :0000000000.000:           a/b/c(0001):\r\n"},
    LayoutCase{"longNameFirst16", 0, "abcdefghijklmnopqrst", 0x0B, 0, 0, 3, 1, "",
               "INFO :PC :Main :0000000000.000:abcdefghijklmnop(0001):\r\n"},
    LayoutCase{"emptyName", 0, "", 0x0B, 0, 0, 3, 1, "",
               "INFO :PC :Main :0000000000.000:                (0001):\r\n"},
    LayoutCase{"nullName", 0, nullptr, 0x0B, 0, 0, 3, 1, "",
               "INFO :PC :Main :0000000000.000:                (0001):\r\n"},
    LayoutCase{"line12345", 0, "f", 0x0B, 0, 0, 3, 12345, "",
               "INFO :PC :Main :0000000000.000:               f(2345):\r\n"},
    LayoutCase{"line7", 0, "f", 0x0B, 0, 0, 3, 7, "",
               "INFO :PC :Main :0000000000.000:               f(0007):\r\n"},
    LayoutCase{"wholeAbove2p31", 0, "f", 0x0B, 4294967295u, 999, 3, 1, "",
               "INFO :PC :Main :4294967295.999:               f(0001):\r\n"},
    LayoutCase{"wholeAbove2p31b", 0, "f", 0x0B, 2147483648u, 5, 3, 1, "",
               "INFO :PC :Main :2147483648.005:               f(0001):\r\n"},
    LayoutCase{"fractionLowestDigits", 0, "f", 0x0B, 0, 1375, 3, 1, "",
               "INFO :PC :Main :0000000000.375:               f(0001):\r\n"},
    LayoutCase{"crlfInText", 0, "f", 0x0B, 0, 0, 3, 1, "a\r\nb\n",
               "INFO :PC :Main :0000000000.000:               f(0001):a  b \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LineText, LongTextIsCutToFit) {
    std::string text(2000, 'x');
    std::string line = Format(0, "f", 0x0B, 0, 0, 3, 1, text.c_str());
    // 54 + 967 + 2 gives 1023 characters, with room for the terminator in 1024.
    EXPECT_EQ(line.size(), kLogPrefixLength + kLogMaxText + 2);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(LineText, CutNeverSplitsUtf8Character) {
    // 966 ASCII bytes then a 2-byte character would end at 968 > 967: it is left out whole.
    std::string text(kLogMaxText - 1, 'a');
    text += "\xD0\x96tail";
    std::string line = Format(0, "f", 0x0B, 0, 0, 3, 1, text.c_str());
    EXPECT_EQ(line.size(), kLogPrefixLength + kLogMaxText - 1 + 2);
    // This is the last byte of the text; a 0xD0 here would be half a character.
    EXPECT_EQ(line[line.size() - 3], 'a');
}

TEST(LineText, CutOfStrayContinuationBytesKeepsTheText) {
    // Not UTF-8: a long run of continuation bytes is cut at the limit, not to nothing.
    std::string text(2000, '\x80');
    std::string line = Format(0, "f", 0x0B, 0, 0, 3, 1, text.c_str());
    EXPECT_EQ(line.size(), kLogPrefixLength + kLogMaxText + 2);
    // A real character split at the limit still moves back to its lead byte.
    std::string split(kLogMaxText - 2, 'a');
    split += "\xF0\x9F\x98\x80";  // a 4-byte character over the limit
    // The limit of 967 falls after the second byte of the character, so the cut goes back to 965.
    EXPECT_EQ(Utf8CutLength(split.data(), split.size(), kLogMaxText), kLogMaxText - 2);
}

TEST(LineText, Utf8CompleteLengthDropsOnlyCutCharacter) {
    const char full[] = "ab\xD0\x96";  // complete 2-byte character
    const char cut2[] = "ab\xD0";      // lead byte without its continuation
    // The lead byte 0xE2 announces three bytes and only two are there, so both are dropped and 2
    // remains.
    const char cut3[] = "ab\xE2\x82";  // 3-byte character missing its last byte
    EXPECT_EQ(Utf8CompleteLength(full, 4), 4u);
    EXPECT_EQ(Utf8CompleteLength(cut2, 3), 2u);
    EXPECT_EQ(Utf8CompleteLength(cut3, 4), 2u);
    EXPECT_EQ(Utf8CompleteLength("abc", 3), 3u);
}

TEST_F(CapturedLog, LongFormattedOutputIsCutAtCharacterBoundary) {
    std::string big;
    while (big.size() < 1500) big += "\xD0\x96";  // Cyrillic letter, 2 bytes each
    LogPrintf(3, 1, "f", "x%s", big.c_str());     // 1 + 1500 bytes: cut by the format buffer
    ASSERT_EQ(lines.size(), 1u);
    std::string text = lines[0].substr(kLogPrefixLength, lines[0].size() - kLogPrefixLength - 2);
    EXPECT_EQ(text.size() % 2, 1u);  // "x" plus whole 2-byte characters
    // 1 + 2 * 483 is 967: the x moves the letters to odd offsets, so the last whole letter ends
    // exactly on the limit.
    EXPECT_EQ(text.size(), 1 + 2 * ((kLogMaxText - 1) / 2));
}

TEST_F(CapturedLog, NullTextAndEmptyFormat) {
    LogString(3, 10, "f", nullptr);
    LogPrintf(3, 11, "f", "%s", "");
    ASSERT_EQ(lines.size(), 2u);
    // Without text, the end of the prefix is followed directly by \r\n.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "):\r\n");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "):\r\n");
}

// 0x103 keeps its low byte, 3, which prints INFO, and 0x10007 keeps its low 16 bits, which are 7.
TEST_F(CapturedLog, LevelAndLineUseLowBitsOnly) {
    LogString(0x103, 0x10007, "f", "t");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 5), "INFO ");
    EXPECT_NE(lines[0].find("f(0007)"), std::string::npos);
}

}  // namespace
