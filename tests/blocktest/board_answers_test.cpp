// The interrupt check before a step and the board's answers read back from its buffer.
#include "blocktest/board_answers.h"

#include "block_test_fixture.h"
#include "common/board_message.h"

namespace bttest {
namespace {

// Each test puts answers into the fake board's memory, lets BoardIntCheck read and judge them, and
// looks at the captured lines. A result of 0 lets the block test go on; 1 ends it.
class Answers : public BlockTestFixture {
  protected:
    static constexpr uint32_t kBufferAddr = 0x80000000;

    void SetUp() override {
        BlockTestFixture::SetUp();
        // The sizes matter: 65536 bytes exceed the 32 KiB that one check reads, and the offset
        // 0x8000 puts TMSAddr at 0x80008000, so a read from the wrong area shows in its address.
        b = AddTestBoard({.mode = 1,
                          .flags = TEST_BYDRIVER | 0x17,
                          .bufSize = 1024,
                          .mesSize = 24,
                          .bufferAddr = kBufferAddr,
                          .bufferSize = 65536,
                          .tmsOffset = 0x8000});
        SetUpTest();
    }

    // The answer the firmware gives to the first test message.
    std::vector<uint8_t> GoodAnswer() {
        // The pattern's first message begins at byte 4, behind one word; 24 is the MesSize given
        // in SetUp.
        const uint8_t* p = Board(b).PatternBuffer.get() + 4;
        std::vector<uint8_t> m(p, p + 24);
        // The board answers with the two address words exchanged: the word at 8 goes to 4 and the
        // one at 4 to 8, which gives 0x0B110000 and 0x0A110000 in the dumps below.
        WriteU32(&m[4], ReadU32(p + 8));
        WriteU32(&m[8], ReadU32(p + 4) & 0x0FFFFFFF);  // the host writes the board bits
        return m;
    }
    std::vector<uint8_t> DebugText(const char* text) {
        // There are 36 bytes before the text and a closing zero after it: "overrun" gives 36 + 7 +
        // 1 = 44. Bytes not set below stay 0.
        std::vector<uint8_t> m(36 + std::strlen(text) + 1, 0);
        WriteU16(&m[0], static_cast<uint16_t>(m.size()));
        WriteU32(&m[4], 0x0B100000);
        WriteU32(&m[8], 0x0A000004);  // core 10, context 4
        WriteU32(&m[12], 9875);
        WriteU16(&m[16], 77);
        m[18] = 1;
        std::memcpy(&m[19], "timer", 5);
        std::memcpy(&m[36], text, std::strlen(text));
        return m;
    }
    // Writes the answer buffer: length word, then the messages at 4-byte boundaries.
    void PutAnswers(const std::vector<std::vector<uint8_t>>& messages, int64_t lengthWord = -1) {
        std::vector<uint8_t>& mem = lib->Memory(b);
        // Old answers are wiped, so that what follows the last message reads as a length of 0.
        std::fill(mem.begin(), mem.end(), 0);
        uint32_t at = 4;
        for (const auto& m : messages) {
            std::memcpy(&mem[at], m.data(), m.size());
            // Messages of 16 and 14 bytes start at 4 and 20, and the next free place is 36, not
            // 34.
            at += (static_cast<uint32_t>(m.size()) + 3) & ~3u;
        }
        // By default the length word includes the padding, 32 for those two messages. A caller's 0
        // is a real length; a negative value asks for the total.
        WriteU32(&mem[0], lengthWord >= 0 ? static_cast<uint32_t>(lengthWord) : at - 4);
    }
    int Check(bool& busy) { return BoardIntCheck(*host, b, busy); }

    uint32_t b = 0;
};

TEST_F(Answers, BusyBoardIsPassedOverWithoutReading) {
    lib->intStates = {1};
    bool busy = false;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_TRUE(busy);
    ASSERT_EQ(lib->Calls().size(), 1u);
    EXPECT_EQ(lib->Calls()[0].code, VEXOIOCTL_ISHOSTTOCPUINT);
    EXPECT_EQ(InstantWaits::Asked(), std::vector<uint32_t>{1000});
}

TEST_F(Answers, HandledBoardIsReadAtItsBufferStartUpTo32KiB) {
    PutAnswers({});
    bool busy = true;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_FALSE(busy);
    auto calls = lib->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].code, VEXOIOCTL_READBLOCK);
    EXPECT_EQ(calls[1].boardAddress, kBufferAddr);  // not the test area at TMSAddr
    EXPECT_EQ(calls[1].size, 32768u);
    EXPECT_TRUE(Texts().empty());  // length 0 is silent
}

TEST_F(Answers, SmallBoardBufferIsReadWhole) {
    host->boards[b].BufferSize = 2048;
    PutAnswers({});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_EQ(lib->Calls()[1].size, 2048u);
}

TEST_F(Answers, CorrectAnswersAreSilent) {
    PutAnswers({GoodAnswer(), GoodAnswer(), GoodAnswer()});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

TEST_F(Answers, AnswerWithOneByteChangedIsDumpedAsCorrupted) {
    auto bad = GoodAnswer();
    // Byte 21 lies in the last of the six words: 0x09 becomes 0x49, so 0x0B0A0908 is dumped as
    // 0x0B0A4908. The good answer before it adds no line.
    bad[21] ^= 0x40;
    PutAnswers({GoodAnswer(), bad});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(
        texts[0],
        "Corrupted VEXOTest message[  0x00000018 0x0B110000 0x0A110000 0x03020100 0x07060504 0x0B0A4908 ]");
    EXPECT_EQ(levels[0], static_cast<uint32_t>(LOG_ERROR));
}

TEST_F(Answers, AnswerWithItsOwnSourceIsCorrupted) {
    auto bad = GoodAnswer();
    WriteU32(&bad[8], 0x0B110000);  // source not exchanged with the destination
    PutAnswers({bad});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_EQ(CountLines("Corrupted VEXOTest message"), 1u);
}

TEST_F(Answers, ShortAnswerIsCorruptedAndReadsNothingPastIt) {
    auto bad = GoodAnswer();
    // 12 bytes is the smallest length accepted, so the message gets as far as the comparison and
    // fails there; the dump ends after its three words.
    bad.resize(12);
    WriteU16(&bad[0], 12);
    PutAnswers({bad});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Corrupted VEXOTest message[  0x0000000C 0x0B110000 0x0A110000 ]"});
}

TEST_F(Answers, DebugTextIsRenderedAsABoardLine) {
    PutAnswers({DebugText("overrun")});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    std::lock_guard<std::mutex> g(linesLock);
    ASSERT_EQ(lines.size(), 1u);
    // Board 0 stamped into the source word, core 10 from the board.
    EXPECT_EQ(lines[0], "ERROR:0,M:10ms :0000001234.375:           timer(0077):overrun\r\n");
}

TEST_F(Answers, OtherMessagesAreDumpedAtInfo) {
    // Ten words make two dump rows, eight and two. Byte 36 is the last one within the length of 37
    // and shows as 0x0000005A; the good answer behind it is found at the rounded step and stays
    // silent.
    std::vector<uint8_t> other(40, 0);
    WriteU16(&other[0], 37);  // rounded up to 40 in the dump
    WriteU32(&other[4], 0x0B140000);
    WriteU32(&other[8], 0x07140001);
    other[36] = 0x5A;
    PutAnswers({other, GoodAnswer()});
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "<--[  0x00000025 0x0B140000 0x07140001 0x00000000 0x00000000 0x00000000 0x00000000 "
              "0x00000000 ]");
    EXPECT_EQ(texts[1], "[  0x00000000 0x0000005A ]");
    EXPECT_EQ(levels[0], static_cast<uint32_t>(LOG_INFO));
}

// One answer buffer with wrong or borderline lengths. The limits are 32764 bytes for the length
// word (32768 read, less the word itself), 12 to 2048 for a message, and what is left of the
// total: in messagePastTheEnd 48 - 16 = 32 bytes for a message of 40.
struct MalformedCase {
    const char* name;
    std::vector<uint16_t> lengths;  // message length fields (the messages follow at 4-byte steps)
    int64_t lengthWord;             // -1: the true total
    std::string line;               // "" for none
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedAnswers : public Answers, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedAnswers, AreReportedAndEndOnlyTheCheck) {
    const MalformedCase& c = GetParam();
    std::vector<std::vector<uint8_t>> messages;
    for (uint16_t len : c.lengths) {
        // The message gets at least 12 bytes even for a smaller length field, so that the header
        // writes fit.
        std::vector<uint8_t> m(std::max<size_t>(len, 12), 0);
        WriteU16(&m[0], len);
        WriteU32(&m[4], 0x0B140000);
        messages.push_back(m);
    }
    PutAnswers(messages, c.lengthWord);
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    auto texts = Texts();
    if (c.line.empty()) {
        EXPECT_EQ(CountLines("size"), 0u);
    } else {
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.line);
        EXPECT_EQ(LevelOf(c.line), LOG_ERROR);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Buffers, MalformedAnswers, ::testing::Values(
    MalformedCase{"lengthZeroIsSilent", {16}, 0, ""},
    MalformedCase{"lengthWordTooBig", {}, 32765,
                  "Invalid buffer size 32765 bytes (must <= 32764 bytes) from board 0  "},
    MalformedCase{"lengthWordFitsExactly", {}, 32764,
                  "Very small message size 0 bytes (must >= 12 bytes) from board 0  "},
    MalformedCase{"messageOf10Bytes", {10}, -1,
                  "Very small message size 10 bytes (must >= 12 bytes) from board 0  "},
    MalformedCase{"messageOver2048", {2052}, -1,
                  "Very big message size 2052 bytes (must <= 2048 bytes) from board 0  "},
    MalformedCase{"messagePastTheEnd", {16, 40}, 48,
                  "Big message size 40 bytes (must <= 32 bytes), oversize buffer from board 0  "},
    MalformedCase{"unalignedTotalEndsWithLastMessage", {16, 14}, 30, ""},
    MalformedCase{"singleByteLeft", {16}, 17,
                  "Very small message size 0 bytes (must >= 12 bytes) from board 0  "}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Answers, CheckOfAnAnswerFillingTheWholeReadStaysInside) {
    // One message that ends at the last byte read, with a length not a multiple of 4.
    host->boards[b].BufferSize = 2048;
    // The length word and the message take 4 + 2044 = 2048 bytes, the whole read. The dump rounds
    // 2043 up to 2044, so its last word ends exactly at the end of the buffer.
    std::vector<uint8_t> m(2044, 0);
    WriteU16(&m[0], 2043);
    WriteU32(&m[4], 0x0B140000);
    PutAnswers({m}, 2043);
    bool busy;
    EXPECT_EQ(Check(busy), 0);
    EXPECT_EQ(CountLines("<--"), 1u);
}

TEST_F(Answers, RequestFailuresEndTheTest) {
    bool busy;
    lib->refuse[VEXOIOCTL_ISHOSTTOCPUINT] = 2;
    EXPECT_EQ(Check(busy), 1);
    EXPECT_EQ(Texts().back(), "Can't get int to board 0 state, returns 2 (0x0002) ");
    lib->refuse.clear();

    // Lost requests are named by their number since the start of the test, refused ones included:
    // 1 was refused above, 2 is the state request here, and the next check makes 3 and 4.
    lib->lost = {2};
    EXPECT_EQ(Check(busy), 1);
    EXPECT_EQ(Texts().back(), "Timeout of get int to board 0 state ");

    lib->lost = {4};  // the read of the answers
    EXPECT_EQ(Check(busy), 1);
    EXPECT_EQ(Texts().back(), "Timeout of block operation on board 0 ");
}

TEST_F(Answers, WithoutAPatternAnswersAreNotCompared) {
    auto bad = GoodAnswer();
    bad[20] ^= 1;
    PutAnswers({bad});
    // GoodAnswer reads the pattern, so the answer is built before this. The call below goes
    // straight to the comparison, without the two requests.
    Board(b).PatternBuffer.reset();
    CheckBoardAnswers(*host, b, lib->Memory(b).data(), 32768);
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
}  // namespace bttest
