// The host-to-CPU interrupt and the block-test firmware module: the answers it writes into
// the exchange buffer, when it clears the interrupt, the boards' interrupts, and the faults
// of the answers.
#include "block_fixture.h"
#include "firmware/debug_text.h"

namespace simtest {
namespace {

using namespace boardsim;

// A test message of the host: word 0 its size, destination board | 0x0A110000, source
// 0x0B110000, payload bytes 0, 1, 2, ...
std::vector<uint8_t> TestMessage(uint32_t board, uint32_t size) {
    // The size has to be at least 12, because the three header words are written without a check.
    // The payload is the offset minus 12 cut to a byte, so it starts again at 0 after 256 bytes,
    // and a byte that moved or was overwritten shows up in a comparison.
    std::vector<uint8_t> m(size, 0);
    WriteU32(m.data(), size);
    WriteU32(m.data() + 4, BlockTestDestination(board));
    WriteU32(m.data() + 8, kBlockTestSource);
    for (uint32_t k = 12; k < size; ++k) m[k] = static_cast<uint8_t>(k - 12);
    return m;
}

// The buffer as the host writes it: the length word, the messages, filler 0x55 0x55 0xAA 0xAA.
std::vector<uint8_t> Buffer(const std::vector<std::vector<uint8_t>>& messages, uint32_t size) {
    // The size must hold the length word and the padded messages, since the copies below are not
    // bounded by it. The filler is laid down first, so a gap left by padding holds filler too.
    // Read as a 16-bit length at a multiple of 4 it gives 0x5555, or 21845, which the LengthWord
    // case relies on.
    std::vector<uint8_t> b(size);
    for (uint32_t i = 0; i < size; ++i) b[i] = (i & 2) ? 0xAA : 0x55;
    uint32_t at = 4;
    for (const auto& m : messages) {
        std::memcpy(b.data() + at, m.data(), m.size());
        // Each message starts on a multiple of 4: one of 10 bytes would take 12, while one of 248
        // takes just its own size.
        at += static_cast<uint32_t>((m.size() + 3) & ~size_t{3});
    }
    // The length word counts the padded messages but not itself: two messages of 248 bytes end at
    // byte 500 and give 496.
    WriteU32(b.data(), at - 4);
    return b;
}

// The expected answer to a test message: destination and source change places, while the size word
// and the payload stay as they were. It takes a copy, so the caller's message is untouched.
std::vector<uint8_t> Answer(std::vector<uint8_t> m) {
    uint32_t d = ReadU32(m.data() + 4);
    WriteU32(m.data() + 4, ReadU32(m.data() + 8));
    WriteU32(m.data() + 8, d);
    return m;
}

// Eight messages of 248 bytes take 1984 bytes, so with the length word they end at byte 1988.
std::vector<std::vector<uint8_t>> EightMessages() {
    return std::vector<std::vector<uint8_t>>(8, TestMessage(0, 248));
}

// Exchange hands back as many bytes as it wrote, so an offset in the buffer sent means the same
// place in the one returned. Answers are looked for from byte 4 on, behind the length word.
class HostInterruptTest : public BlockFixture {
  protected:
    // Writes the buffer, raises the interrupt and waits until the firmware has cleared it;
    // what the buffer then holds.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& buffer) {
        // The messages have to be in place before the interrupt is raised, because the firmware
        // may read them at once. The buffer is read back only after the interrupt is cleared, when
        // the answers are complete.
        Write(kBuffer, buffer);
        EXPECT_FALSE(sim.Run(0, VEXOIOCTL_SETHOSTTOCPUINT).Failed());
        EXPECT_TRUE(WaitCleared());
        return Read(kBuffer, static_cast<uint32_t>(buffer.size()));
    }
    // The range at to at + n must lie inside the buffer; it is not checked here.
    static std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
        return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    }
    // The text is read up to its terminating zero. An offset past the end gives a readable
    // placeholder, so a failed comparison prints something useful.
    static std::string TextAt(const std::vector<uint8_t>& b, size_t at) {
        if (at + kDebugTextOffset >= b.size()) return "(none)";
        return reinterpret_cast<const char*>(b.data() + at + kDebugTextOffset);
    }
};

TEST_F(HostInterruptTest, TheFirmwareAnswersTheTestMessagesAndThenClearsTheInterrupt) {
    // The 150 ms keep the interrupt pending long enough for the query below to see it; with 0 the
    // firmware could clear it first.
    Start("[Board0]\nHostIntServiceMs=150\n");
    std::vector<uint8_t> buffer = Buffer(EightMessages(), 4096);
    Write(kBuffer, buffer);
    EXPECT_FALSE(Pending());
    Event set = sim.Run(0, VEXOIOCTL_SETHOSTTOCPUINT);
    EXPECT_EQ(set.data.size(), sizeof(VEXOResult));
    EXPECT_FALSE(set.Failed());
    Event is = sim.Run(0, VEXOIOCTL_ISHOSTTOCPUINT);
    // The reply is the common result of 20 bytes followed by one word, the pending flag at byte
    // 20.
    EXPECT_EQ(is.data.size(), 24u);
    EXPECT_EQ(is.Word(20), 1u) << "pending while the firmware works";
    ASSERT_TRUE(WaitCleared());

    std::vector<uint8_t> after = Read(kBuffer, 4096);
    EXPECT_EQ(ReadU32(after.data()), 8u * 248);
    std::vector<uint8_t> answer = Answer(TestMessage(0, 248));
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Slice(after, 4 + 248 * i, 248), answer) << i;
    // Byte 1988 is the first one behind the eight answers. Equality up to the end shows that
    // neither a text nor a stray write followed them.
    EXPECT_EQ(Slice(after, 1988, 4096 - 1988), Slice(buffer, 1988, 4096 - 1988)) << "the filler stays";
    SimBoardStats s = Stats();
    EXPECT_EQ(s.hostIntsRaised, 1u);
    EXPECT_EQ(s.hostIntsCleared, 1u);
    EXPECT_EQ(s.hostIntPending, 0u);
}

TEST_F(HostInterruptTest, OnlyTestMessagesAreAnsweredAndTextsComeWithEveryNthAnswer) {
    Start("[Board0]\nHostIntServiceMs=0\nAnswerTextPeriod=2\n");
    std::vector<uint8_t> other(40, 0);
    WriteMessageHeader(other.data(), 40, 0, 0, 0x0B120000, 0x0A120000);
    // The message that is not a test message sits between the two that are, so the test also shows
    // how the answers are packed: the second one lands at byte 252, where the other message was,
    // and 248 + 12 gives 260.
    std::vector<uint8_t> buffer = Buffer({TestMessage(0, 248), other, TestMessage(0, 12)}, 1024);
    for (uint32_t interrupt = 1; interrupt <= 3; ++interrupt) {
        std::vector<uint8_t> after = Exchange(buffer);
        EXPECT_EQ(Slice(after, 4, 248), Answer(TestMessage(0, 248)));
        EXPECT_EQ(Slice(after, 252, 12), Answer(TestMessage(0, 12)));
        uint32_t length = ReadU32(after.data());
        // With a period of 2 the texts come with interrupts 1 and 3, so the count starts with a
        // text and not with a gap.
        if (interrupt == 2) {
            EXPECT_EQ(length, 260u) << "no text with the second answer";
            continue;
        }
        ASSERT_GT(length, 260u);
        const uint8_t* text = after.data() + 264;
        // The text is itself a message directly behind the answers, at byte 4 + 260 = 264. The
        // length word grows by its size rounded up to a multiple of 4.
        EXPECT_EQ(length, 260u + ((MessageLength(text) + 3) & ~3u));
        EXPECT_TRUE(IsDebugTextDestination(MessageDestination(text)));
        EXPECT_EQ(text[kDebugLevelOffset], LEVEL_INFO);
        EXPECT_EQ(TextAt(after, 264), "Block test: 2 test messages answered (interrupt " +
                                          std::to_string(interrupt) + "), 1 other messages left");
    }
}

struct Malformed {
    const char* name;
    std::vector<uint8_t> buffer;
    uint32_t answers;  // test messages answered before the firmware gave up
    const char* text;  // part of its WARN text
};

class MalformedTest : public HostInterruptTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedTest, TheFirmwareStopsReadingAndSaysWhy) {
    const Malformed& c = GetParam();
    Start("[Board0]\nHostIntServiceMs=0\n");
    std::vector<uint8_t> after = Exchange(c.buffer);
    // The answers given before the bad message stay valid and the warning follows them directly.
    // With one answer it begins at byte 252, which is where the bad message was.
    size_t at = 4 + 248 * c.answers;
    for (uint32_t i = 0; i < c.answers; ++i)
        EXPECT_EQ(Slice(after, 4 + 248 * i, 248), Answer(TestMessage(0, 248)));
    // The length word covers the answers and the padded warning, but nothing of the messages that
    // were not read.
    EXPECT_EQ(ReadU32(after.data()), at - 4 + ((MessageLength(after.data() + at) + 3) & ~3u));
    EXPECT_EQ(after[at + kDebugLevelOffset], LEVEL_WARN);
    EXPECT_NE(TextAt(after, at).find(c.text), std::string::npos) << TextAt(after, at);
}

// With half set only the low 16 bits at the offset change, which is the message's length field;
// otherwise the whole word is replaced. The buffer is passed by value, so kTwo can serve as the
// base of every case.
std::vector<uint8_t> WithWord(std::vector<uint8_t> b, size_t at, uint32_t value, bool half = false) {
    if (half)
        WriteU16(b.data() + at, static_cast<uint16_t>(value));
    else
        WriteU32(b.data() + at, value);
    return b;
}

// The messages lie at bytes 4 and 252 and end at byte 500; the offsets in the cases below depend
// on this layout.
const std::vector<uint8_t> kTwo = Buffer({TestMessage(0, 248), TestMessage(0, 248)}, 4096);

// Each case trips a different check. LengthWord claims 0x10000 bytes, so reading goes on into the
// filler at byte 500, with 32768 - 500 = 32268 bytes left. Big raises the length word to 3000,
// which leaves 2752 bytes behind byte 252, so 2052 would fit and is refused for its size alone.
// Past is 252 bytes where 500 - 252 = 248 are left.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedTest,
    ::testing::Values(Malformed{"LengthWord", WithWord(kTwo, 0, 0x10000), 2,
                                "message of 21845 bytes at byte 500, 32268 bytes left"},
                      Malformed{"Small", WithWord(kTwo, 252, 10, true), 1,
                                "message of 10 bytes at byte 252, 248 bytes left"},
                      Malformed{"Big", WithWord(WithWord(kTwo, 0, 3000), 252, 2052, true), 1,
                                "message of 2052 bytes"},
                      Malformed{"Past", WithWord(kTwo, 252, 252, true), 1,
                                "message of 252 bytes at byte 252, 248 bytes left"}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

struct AnswerFaultCase {
    const char* name;
    const char* fault;
    size_t at;       // offset in the buffer of the value checked
    bool half;       // a 16-bit length field, else a 32-bit word (or a byte for corrupt)
    uint32_t value;  // what it holds
};

class AnswerFaultTest : public HostInterruptTest, public ::testing::WithParamInterface<AnswerFaultCase> {};

TEST_P(AnswerFaultTest, TheAnswersAreMalformedAsTheBenchSays) {
    const AnswerFaultCase& c = GetParam();
    Start(std::string("[Board0]\nHostIntServiceMs=0\nFault.ANSWERS=") + c.fault + " count 1\n");
    std::vector<uint8_t> after = Exchange(kTwo);
    uint32_t value = c.half ? ReadU16(after.data() + c.at) : ReadU32(after.data() + c.at);
    EXPECT_EQ(value, c.value);
    // Exchange writes kTwo afresh, so nothing of the damaged answers remains. The length of 496
    // checked below also means that no text follows the two answers.
    std::vector<uint8_t> clean = Exchange(kTwo);
    EXPECT_EQ(Slice(clean, 4, 248), Answer(TestMessage(0, 248))) << "count 1: the next answers are fine";
    EXPECT_EQ(ReadU32(clean.data()), 496u);
}

// Corrupt hits byte 20 of the buffer, which is byte 16 of the first message and payload byte 4.
// The payload bytes 4 to 7 read as the word 0x07060504, and the fault flips bit 0x10 in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFaultTest,
    ::testing::Values(AnswerFaultCase{"Corrupt", "corrupt 20 0x10", 20, false, 0x07060504 ^ 0x10},
                      AnswerFaultCase{"Length", "length 0x9000", 0, false, 0x9000},
                      AnswerFaultCase{"Small", "small", 4, true, 10},
                      AnswerFaultCase{"Big", "big", 4, true, 2052},
                      AnswerFaultCase{"Past", "past", 252, true, 252}),
    [](const ::testing::TestParamInfo<AnswerFaultCase>& info) { return std::string(info.param.name); });

TEST_F(HostInterruptTest, OnlyTheMessagesInTheFirst32KiBAreAnswered) {
    Start(
        "[Pci0]\nBufferSize=0x20000\n[Board0]\nHostIntServiceMs=0\nAnswerTextPeriod=1\n");  // no room for it
    // After 132 answers byte 4 + 132 * 248 = 32740 is reached. The next message would end at
    // 32988, beyond 32768, and the 28 bytes left are too few for the text that a period of 1 asks
    // for.
    std::vector<uint8_t> after =
        Exchange(Buffer(std::vector<std::vector<uint8_t>>(200, TestMessage(0, 248)), 0x20000));
    EXPECT_EQ(ReadU32(after.data()), 132u * 248) << "the answers and no text: it would not fit";
    EXPECT_EQ(Slice(after, 4 + 131 * 248, 248), Answer(TestMessage(0, 248)));
    EXPECT_EQ(Slice(after, 4 + 132 * 248, 248), TestMessage(0, 248)) << "the messages behind stay";
}

TEST_F(HostInterruptTest, ALateFirmwareKeepsTheInterruptPending) {
    // Late by far more than a busy machine can delay an answer that is not late.
    Start("[Board0]\nHostIntServiceMs=0\nFault.ANSWERS=late 600 count 1\n");
    Write(kBuffer, kTwo);
    // The clock starts before the interrupt is raised, so the time measured includes the whole
    // delay and the lower bound of 600 ms holds on a slow machine too.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_SETHOSTTOCPUINT).Failed());
    ASSERT_TRUE(WaitCleared());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(Slice(Read(kBuffer, 256), 4, 248), Answer(TestMessage(0, 248))) << "the answers came at once";
    // The buffer is not written again, because the second round checks only how long the interrupt
    // stays pending.
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_SETHOSTTOCPUINT).Failed());
    ASSERT_TRUE(WaitCleared());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600)) << "count 1";
}

TEST_F(HostInterruptTest, ABoardHeldInResetLeavesTheInterruptPending) {
    Start("[Board0]\nHostIntServiceMs=0\n");
    Reset();
    // Raising the interrupt succeeds although no firmware runs to serve it, so it just stays
    // pending.
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_SETHOSTTOCPUINT).Failed());
    EXPECT_TRUE(Pending());
    EXPECT_EQ(Stats().hostIntsCleared, 0u);
    std::string out = DemoOut(1);
    LoadRequest load{{PFILETYPE_NAME, out.c_str(), static_cast<uint32_t>(out.size() + 1)}, 0};
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_LOAD_OUTFILE, &load, sizeof load).Failed());
    // The interrupt is gone although no firmware cleared it before the load; the count of cleared
    // interrupts was still 0.
    EXPECT_FALSE(Pending()) << "the load resets the board";
}

TEST_F(HostInterruptTest, BoardsWithoutAnInterruptFailWithTheirWords) {
    Start();
    EXPECT_EQ(sim.Run(3, VEXOIOCTL_ISHOSTTOCPUINT).Word(0), SIMERR_NOT_SET);
    // The query fails with its full 24 bytes, so a caller can check the size before it looks at
    // the error in word 0.
    EXPECT_EQ(sim.Run(3, VEXOIOCTL_ISHOSTTOCPUINT).data.size(), 24u);
    EXPECT_EQ(sim.Run(3, VEXOIOCTL_SETHOSTTOCPUINT).Word(0), SIMERR_NOT_SET);
}

TEST_F(HostInterruptTest, TheBoardsInterruptsAreStartedAndStoppedOnBoardZero) {
    Start();
    Event start = sim.Run(0, VEXOIOCTL_STARTBOARDSINTS);
    EXPECT_EQ(start.code, VEXOIOCTL_STARTBOARDSINTS_RESULT);
    EXPECT_FALSE(start.Failed());
    // The request went to board 0 only, yet the statistics of board 5 count it.
    EXPECT_EQ(Stats(5).boardIntsStarted, 1u) << "for all boards";
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_STOPBOARDSINTS).Failed());
    EXPECT_EQ(Stats().boardIntsStarted, 0u);
}

TEST_F(HostInterruptTest, ATestMessageSentAsAMessageIsAnsweredAsOne) {
    Start();
    ASSERT_FALSE(sim.Run(0, VEXOIOCTL_CONNECT).Failed());
    std::vector<uint8_t> m = TestMessage(0, 24);
    WriteU16(m.data(), 24);  // a message to a board carries its length in the low half
    uint32_t size = 24;
    void* buffer = nullptr;
    // The call hands out a buffer for the size given. The message is copied into it, and the send
    // below takes the pointer itself as its input, not the message bytes.
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer), 0u);
    std::memcpy(buffer, m.data(), m.size());
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_SEND_MES_TO_BOARD, &buffer, sizeof buffer), 0u);
    // Other messages can arrive from the board as well, so the answer is picked by its size of 24
    // and by the high half of its destination, which is that of the test message's source.
    auto answered = [](const std::vector<Event>& events) {
        for (const auto& e : events)
            if (e.code == VEXOIOCTL_MES_FROM_BOARD && e.data.size() == 24 &&
                MessageDestination(e.data.data()).High() == 0x0B11)
                return true;
        return false;
    };
    ASSERT_TRUE(Recorder::Get().WaitFor(answered));
    for (const auto& e : Recorder::Get().EventsOf(0, VEXOIOCTL_MES_FROM_BOARD)) {
        if (e.data.size() != 24 || MessageDestination(e.data.data()).High() != 0x0B11) continue;
        EXPECT_EQ(ReadU32(e.data.data() + 8), BlockTestDestination(0));
        // The 12 payload bytes behind the 12 header bytes come back unchanged, just as in the
        // exchange buffer.
        EXPECT_EQ(Slice(e.data, 12, 12), Slice(m, 12, 12));
    }
}

}  // namespace
}  // namespace simtest
