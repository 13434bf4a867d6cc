// Test set-up: the pattern, the L2 words, the start lines and which boards take part; the
// keys that select a single operation.

#include "block_test_fixture.h"
#include "blocktest/block_test_file.h"
#include "blocktest/test_pattern.h"
#include "common/board_message.h"

namespace bttest {
namespace {

// Whether text has the layout of a start time: "Www Mmm dd hh:mm:ss yyyy" (A upper-case letter,
// a lower-case letter, D digit, _ digit or space, anything else itself).
bool HasTimeLayout(const std::string& text) {
    // The day of the month takes a space or a digit in its first place, so both "Mar  4" and "Mar
    // 14" match.
    const std::string layout = "Aaa Aaa _D DD:DD:DD DDDD";
    // Equal lengths keep the index into text within range in the loop below.
    if (text.size() != layout.size()) return false;
    for (size_t i = 0; i < layout.size(); ++i) {
        char c = text[i];
        bool ok = layout[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                  : layout[i] == 'a' ? (c >= 'a' && c <= 'z')
                  : layout[i] == 'D' ? (c >= '0' && c <= '9')
                  : layout[i] == '_' ? (c == ' ' || (c >= '0' && c <= '9'))
                                     : c == layout[i];
        if (!ok) return false;
    }
    return true;
}

// text = prefix + a start time + suffix.
::testing::AssertionResult IsTimedText(const std::string& text, const std::string& prefix,
                                       const std::string& suffix) {
    constexpr size_t kTimeLength = 24;
    // The length is compared first because compare and substr throw when their start lies beyond
    // the end of the text. The 24 characters are the start time without its newline.
    if (text.size() != prefix.size() + kTimeLength + suffix.size() || text.rfind(prefix, 0) != 0 ||
        text.compare(prefix.size() + kTimeLength, std::string::npos, suffix) != 0 ||
        !HasTimeLayout(text.substr(prefix.size(), kTimeLength)))
        return ::testing::AssertionFailure() << "text: " << text;
    return ::testing::AssertionSuccess();
}

// The expected count is the number of whole messages that fit behind the 4-byte length word, up to
// a limit: the middle of the buffer from 4096 bytes on, its end below that. For 4096 and 248 this
// is (2048 - 4) / 248 = 8 messages and 8 * 248 = 1984 bytes; for 1024 and 248 it is 1020 / 248 =
// 4.
struct PatternCase {
    const char* name;
    uint32_t bufSize;
    uint32_t mesSize;
    uint32_t messages;   // whole messages written
    uint32_t areaBytes;  // word 0
};

// Lets the test framework print the case name in failure messages instead of the raw bytes of the
// struct.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class Pattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Pattern, MessagesThenFiller) {
    const PatternCase& c = GetParam();
    const uint32_t board = 3;
    std::vector<uint8_t> buf(c.bufSize + 8, 0xEE);  // guard bytes after the buffer
    BuildTestPattern(buf.data(), c.bufSize, c.mesSize, board);

    EXPECT_EQ(ReadU32(buf.data()), c.areaBytes);
    for (uint32_t m = 0; m < c.messages; ++m) {
        const uint8_t* msg = buf.data() + 4 + m * c.mesSize;
        // The length itself is 16 bits wide, so comparing the whole word also requires the two
        // bytes after it to be zero.
        ASSERT_EQ(ReadU32(msg), c.mesSize) << "message " << m;
        EXPECT_EQ(ReadU32(msg + 4), 0x3A110000u);
        EXPECT_EQ(ReadU32(msg + 8), 0x0B110000u);
        // The payload follows the 12-byte header, and its count starts again from 0 in each
        // message. A message of exactly 12 bytes has none.
        for (uint32_t k = 0; k + 12 < c.mesSize; ++k) ASSERT_EQ(msg[12 + k], k % 256) << "payload byte " << k;
    }
    // The filler depends on the offset from the start of the buffer, not from the last message:
    // two bytes of 0x55, then two of 0xAA. It also covers the half behind the limit, up to the
    // last byte of the buffer.
    for (uint32_t i = 4 + c.messages * c.mesSize; i < c.bufSize; ++i)
        ASSERT_EQ(buf[i], (i & 2) ? 0xAA : 0x55) << "filler at " << i;
    for (uint32_t i = c.bufSize; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "written past the end";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, Pattern, ::testing::Values(
    PatternCase{"buf4096mes248_limitIsMiddle", 4096, 248, 8, 1984},
    PatternCase{"buf1024mes248_limitIsEnd", 1024, 248, 4, 992},
    PatternCase{"messageLargerThanRoom", 1024, 2048, 0, 0},
    PatternCase{"messageFillsRoomExactly", 256, 252, 1, 252},
    PatternCase{"headerOnlyMessages", 64, 12, 5, 60},
    PatternCase{"largeBufferHalf", 262144, 2048, 63, 129024}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Pattern, PayloadBytesCountModulo256) {
    std::vector<uint8_t> buf(4096);
    // The length word and one message need 2052 bytes, 4 more than the limit allows, so the area
    // stays empty.
    BuildTestPattern(buf.data(), 4096, 2048, 0);  // limit 2048: one 2048-byte message does not fit
    EXPECT_EQ(ReadU32(buf.data()), 0u);
    // Now the limit is 3000: one message ends at 2052, and a second would end at 4100.
    BuildTestPattern(buf.data(), 3000, 2048, 0);  // limit is the end below 4096
    ASSERT_EQ(ReadU32(buf.data()), 2048u);
    EXPECT_EQ(ReadU32(buf.data() + 4 + 12), 0x03020100u);
    EXPECT_EQ(ReadU32(buf.data() + 4 + 16), 0x07060504u);
    // Payload byte 256 is the first after the wrap and is 0 again; byte 300 holds 44.
    EXPECT_EQ(buf[4 + 12 + 256], 0);
    EXPECT_EQ(buf[4 + 12 + 300], 300 % 256);
}

TEST(Pattern, L2WordsCountFromIterationTimesSize) {
    std::vector<uint8_t> buf(16);
    FillL2Pattern(buf.data(), 16, 0);
    EXPECT_EQ(ReadU32(&buf[0]), 0u);
    EXPECT_EQ(ReadU32(&buf[12]), 3u);
    FillL2Pattern(buf.data(), 16, 5);
    // The first word is the iteration times the size in bytes, 5 * 16 = 80, and from there the
    // count rises by one per word, not per byte.
    EXPECT_EQ(ReadU32(&buf[0]), 80u);
    EXPECT_EQ(ReadU32(&buf[4]), 81u);
    // The product wraps at 32 bits.
    std::vector<uint8_t> big(262144);
    // 16385 * 262144 is 2^32 + 262144, so the first word is 262144 and the last, 65535 words on,
    // is 327679.
    FillL2Pattern(big.data(), 262144, 16385);
    EXPECT_EQ(ReadU32(&big[0]), static_cast<uint32_t>(16385ull * 262144ull));
    EXPECT_EQ(ReadU32(&big[4 * 65535]), static_cast<uint32_t>(16385ull * 262144ull + 65535));
}

TEST(StartTime, AsctimeLayoutWithSpaceFilledDay) {
    // The text for time 0 depends on the local time zone, so only its layout is checked.
    std::string s = FormatStartTime(0);
    ASSERT_EQ(s.size(), 25u);
    EXPECT_TRUE(HasTimeLayout(s.substr(0, 24))) << s;
    EXPECT_EQ(s.back(), '\n');
    std::tm tm{};
    tm.tm_year = 2025 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    // A negative value leaves it to mktime to decide whether daylight saving applies. Since mktime
    // and the formatted text both use local time, the expected string is the same in every zone.
    tm.tm_isdst = -1;
    EXPECT_EQ(FormatStartTime(std::mktime(&tm)), "Tue Mar  4 09:05:07 2025\n");
}

using TestSetup = BlockTestFixture;

TEST_F(TestSetup, StartLineInLogAndFileKeepsItsInnerNewlineInTheFile) {
    AddTestBoard({.mode = 1,
                  .flags = TEST_BYAPPL | 0x17,
                  .bufSize = 4096,
                  .mesSize = 248,
                  .bufferAddr = 0x80000000,
                  .bufferSize = 8192,
                  .tmsOffset = 0x10});
    BlockTestSetup(*host);
    auto lines = TextsWith("BlockTest board 0");
    ASSERT_EQ(lines.size(), 1u);
    // The start time ends in a newline. The log shows it as a blank, which makes two before the
    // bracket, while the file keeps the line break. TMSAddr is the buffer address plus the offset:
    // 0x80000000 + 0x10.
    EXPECT_TRUE(IsTimedText(lines[0],
                            "BlockTest board 0 (Processor running, test buffer) by application started at ",
                            "  (BufSize=4096,MesSize=248,TMSAddr=0x80000010) "));
    EXPECT_EQ(LevelOf("BlockTest board 0"), LOG_INFO);
    EXPECT_TRUE(IsTimedText(BlockTestLog(),
                            "BlockTest board 0 (Processor running, test buffer) by application started at ",
                            "\n (BufSize=4096,MesSize=248,TMSAddr=0x80000010)\n"));
}

struct StartCase {
    uint32_t mode;
    uint32_t flags;
    const char* text;
};

TEST_F(TestSetup, StartLineNamesModeAndExecutor) {
    const StartCase cases[] = {
        {1, TEST_BYDRIVER, "(Processor running, test buffer) by driver started"},
        {2, TEST_BYDLL, "(Processor in reset, test all L2) by DLL started"},
        {1, TEST_BYAPPL, "(Processor running, test buffer) by application started"},
        {2, 0xC0000000, "(Processor in reset, test all L2) by ??? started"},
    };
    // Boards are added in the order of the cases, so the board number is also the index of its
    // case.
    for (const StartCase& c : cases) AddTestBoard({.mode = c.mode, .flags = c.flags});
    BlockTestSetup(*host);
    for (uint32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        // The blank after the number keeps board 1 from matching a two-digit number that starts
        // with 1.
        auto line = TextsWith("BlockTest board " + std::to_string(b) + " ");
        ASSERT_EQ(line.size(), 1u);
        EXPECT_NE(line[0].find(cases[b].text), std::string::npos) << line[0];
    }
}

TEST_F(TestSetup, BoardsTakePartOnlyWithModeAndBuffer) {
    uint32_t l2 = AddTestBoard({.mode = 2, .bufSize = 1024});
    uint32_t none = AddTestBoard({.mode = 0});
    uint32_t noBuffer = AddTestBoard({.mode = 1});
    // The mode alone is not enough: with this state bit cleared the board gets no buffers and no
    // start line.
    host->boards[noBuffer].State &= ~BOARD_BUFFER;
    uint32_t exchange = AddTestBoard({.mode = 1, .bufSize = 4096});
    host->options.global.TestSize = 16384;
    BlockTestSetup(*host);

    EXPECT_EQ(host->blockTest.TestMode, 1u);  // the smallest mode taking part
    EXPECT_TRUE(Board(l2).HasBuffers());
    EXPECT_FALSE(Board(none).HasBuffers());
    EXPECT_FALSE(Board(noBuffer).HasBuffers());
    EXPECT_TRUE(Board(exchange).HasBuffers());
    // Each board splits the common TestSize by its own buffer size: 16384 / 1024 = 16 and 16384 /
    // 4096 = 4.
    EXPECT_EQ(Board(l2).IterationsPerBatch, 16u);
    EXPECT_EQ(Board(exchange).IterationsPerBatch, 4u);
    EXPECT_EQ(CountLines("BlockTest board"), 2u);
    for (const BlockStats& s : Board(exchange).Stats) {
        EXPECT_EQ(s.PerformMin, 0xFFFFFFFFu);
        EXPECT_EQ(s.PerformSum | s.PerformMax | s.TimeSum | s.Errors, 0u);
    }
}

TEST_F(TestSetup, NoBoardTakingPartLeavesTestModeZero) {
    AddTestBoard({.mode = 0});
    BlockTestSetup(*host);
    EXPECT_EQ(host->blockTest.TestMode, 0u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(TestSetup, TooSmallBufferTakesTheBoardOutWithAnError) {
    // A size of 0 has no room even for the length word and could not divide TestSize into
    // iterations. The only board drops out, so TestMode stays 0 as if none had been configured.
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 0, .bufferSize = 0});
    BlockTestSetup(*host);
    EXPECT_FALSE(Board(b).HasBuffers());
    EXPECT_EQ(host->blockTest.TestMode, 0u);
    EXPECT_EQ(LevelOf("BlockTest board 0 skipped: BufSize=0 is too small"), LOG_ERROR);
}

TEST_F(TestSetup, WholeBoardBufferAboveTheRequestLimitIsTestedInItsFirst256KiB) {
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 1 << 20, .bufferSize = 1 << 20});
    BlockTestSetup(*host);
    // The size is lowered in the configuration itself, from 1048576 to 262144, so code that reads
    // it after the set-up sees the reduced value.
    EXPECT_EQ(host->Config(b).BufSize, 262144u);
    EXPECT_TRUE(Logged("BufSize=262144"));
}

TEST_F(TestSetup, BlockTestLogIsAppendedAcrossRuns) {
    testsupport::WriteFile(dir.file("BlockTest.log"), "earlier run\r\n");
    AddTestBoard();
    BlockTestSetup(*host);
    // Searching from position 0 only ties the match to the start of the file, so the earlier text
    // must still come first with the new start line directly behind it.
    EXPECT_EQ(BlockTestLog().rfind("earlier run\r\nBlockTest board 0 ", 0), 0u) << BlockTestLog();
}

TEST_F(TestSetup, FreeBuffersReleasesThemAll) {
    AddTestBoard();
    AddTestBoard();
    BlockTestSetup(*host);
    BlockTestFreeBuffers(*host);
    EXPECT_FALSE(Board(0).ReadBuffer || Board(0).PatternBuffer || Board(1).ReadBuffer ||
                 Board(1).PatternBuffer);
}

// Each operation lists its Latin letter in lower and upper case, then the Cyrillic letter in lower
// and upper case as single-byte codes, the upper 0x20 below the lower. The unsigned type keeps
// codes above 0x7F from turning negative when passed on as a key.
struct KeyCase {
    uint32_t operation;
    const char* banner;
    uint8_t keys[4];
};

using Keys = BlockTestFixture;

TEST_F(Keys, LatinAndCyrillicLettersInEitherCaseSelectTheirOperation) {
    const KeyCase cases[] = {
        {VEXOIOCTL_READBLOCK, "ReadBlock operations...  ", {'r', 'R', 0xEA, 0xCA}},
        {VEXOIOCTL_WRITEBLOCK, "WriteBlock operations...  ", {'w', 'W', 0xF6, 0xD6}},
        {VEXOIOCTL_COMPAREBLOCK, "CompareBlock operations...  ", {'c', 'C', 0xF1, 0xD1}},
        {VEXOIOCTL_SETBLOCK, "SetBlock operations...  ", {'s', 'S', 0xFB, 0xDB}},
        {VEXOIOCTL_XORBLOCK, "XorBlock operations...  ", {'x', 'X', 0xF7, 0xD7}},
    };
    for (const KeyCase& c : cases) {
        for (uint8_t key : c.keys) {
            // Cleared for each key, so that the count of one below proves a single banner per key
            // press.
            ClearLines();
            EXPECT_EQ(BlockTestKey(*host, key), c.operation) << "key 0x" << std::hex << int(key);
            auto texts = Texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.banner);
            EXPECT_EQ(levels[0], static_cast<uint32_t>(LOG_INFO));
        }
    }
}

// The result 0 stands for no selection, which the run loop treats as the full sequence. Escape
// gives 0 here too: ending the test is left to the loop.
TEST_F(Keys, OtherKeysSelectNothingSilently) {
    for (uint32_t key :
         std::initializer_list<uint32_t>{'q', 'Q', 'a', '1', ' ', 0xE9 /* й */, 0x00, 0xFF, 0x1B})
        EXPECT_EQ(BlockTestKey(*host, key), 0u) << key;
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
}  // namespace bttest
