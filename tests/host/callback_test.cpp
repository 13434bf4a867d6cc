/*
 * Calls HandleLibraryCallback directly, as the library would, with hand-built records, and checks
 * its return value and what it leaves behind in the host state, the log, the complete event and a
 * recording extension. Codes from 513 up carry results, which end an awaited request; 521 and 522
 * are the two steps of receiving a message, first asking for a buffer and then handing it over.
 * Each test gets a fresh HostState from the fixture, but the extension's record is a global that a
 * test must clear itself.
 */
#include "core/callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "common/board_message.h"
#include "common/ext_ioctl.h"
#include "host_test_support.h"
#include "log/log_sinks.h"

namespace {

using hosttest::HostFixture;

// A result record: VEXOResult words followed by code-specific words.
std::vector<uint8_t> Record(std::vector<uint32_t> words) {
    // Four bytes per word, so the five words of a VEXOResult make 20 bytes and word n starts at
    // offset 4n.
    std::vector<uint8_t> r(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) WriteU32(&r[i * 4], words[i]);
    return r;
}

struct ResultCase {
    const char* name;
    uint32_t code;
    // A result answers the request whose code is 256 lower: 518 ends a wait for 262. 256 itself
    // means that nothing is awaited, and 0 that no request was made yet.
    uint32_t expectedBefore;  // ExpectedCode while the result arrives
    std::vector<uint32_t> words;
    // The five result words ORed together: 1, 0x10 and 0x100 give 0x111.
    uint32_t lastError;
    uint32_t expectedAfter;
    std::vector<std::string> lines;  // texts that must appear (in this order)
    bool silent;                     // no line at all
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

// HostFixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ResultHandling : public HostFixture, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultHandling, RecordsSignalsAndReports) {
    const ResultCase& c = GetParam();
    // Index 1 in slot 0 keeps the two numbers apart: the callback takes the slot, and the log
    // shows both as "board 0 (index=1)".
    AddBoard(1);
    host->boards[0].ExpectedCode = c.expectedBefore;
    auto rec = Record(c.words);
    uint32_t r = HandleLibraryCallback(*host, 0, c.code, rec.data(), static_cast<uint32_t>(rec.size()),
                                       nullptr, 0, nullptr);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(host->boards[0].LastError, c.lastError);
    EXPECT_EQ(host->boards[0].ExpectedCode, c.expectedAfter);
    // Wait(0) only polls, so the event must be set by the time the callback returns. That holds
    // for unsolicited results and for those of another code too.
    EXPECT_EQ(host->boards[0].CompleteEvent.Wait(0), platform::WaitResult::Signalled);
    auto texts = Texts();
    if (c.silent) {
        // The message after << is evaluated only on failure, when texts has a first element.
        EXPECT_TRUE(texts.empty()) << texts.front();
    }
    // The position moves past each match, so two wanted texts cannot be satisfied by one line or
    // in reverse order.
    size_t at = 0;
    for (const auto& want : c.lines) {
        while (at < texts.size() && texts[at].find(want) == std::string::npos) ++at;
        ASSERT_LT(at, texts.size()) << "missing line: " << want;
        ++at;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codes, ResultHandling, ::testing::Values(
    ResultCase{"connectAwaited", 518, 262, {0, 0, 0, 0, 0}, 0, 256, {}, true},
    ResultCase{"connectUnsolicited", 518, 256, {0, 0, 0, 0, 0}, 0, 256,
               {"Success connected to board 0 (index=1)"}, false},
    ResultCase{"disconnectUnsolicited", 519, 0, {0, 0, 0, 0, 0}, 0, 0,
               {"Success disconnected from board 0 (index=1)"}, false},
    ResultCase{"resetAwaited", 520, 264, {0, 0, 0, 0, 0}, 0, 256, {}, true},
    ResultCase{"resetUnsolicited", 520, 256, {0, 0, 0, 0, 0}, 0, 256, {"Success reset board 0 (index=1)"}, false},
    ResultCase{"disconnectWithErrors", 519, 263, {1, 0x10, 0, 0x100, 0}, 0x111, 256,
               {"VEXOIOCTL_DISCONNECT_RESULT ",
                "VEXOResult->   VEXOIOCtlErr=1(0x0001)   VEXOError=0x00000010   VEXODriverError=0(0x00000000)"
                "   WinSockErr=256(0x00000100)   WinAPIErr=0(0x00000000) "}, false},
    ResultCase{"resultForAnotherCodeKeepsExpected", 513, 262, {0, 0, 0, 0, 0}, 0, 262, {}, true},
    ResultCase{"errorFromBoard", 576, 0, {0, 7, 0, 0, 0}, 7, 0, {"VEXOIOCTL_ERROR_FROM_BOARD "}, false},
    ResultCase{"vexotestByDriver", 608, 352, {0, 0, 0, 0, 0}, 0, 256, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(HostFixture, UnknownBoardIsRefusedAndSignalsNothing) {
    // One board is configured, so slot 1 is out of range although its event exists and can be
    // polled below.
    AddBoard(0);
    auto rec = Record({0, 0, 0, 0, 0});
    EXPECT_EQ(HandleLibraryCallback(*host, 1, 513, rec.data(), 20, nullptr, 0, nullptr), 3u);
    EXPECT_TRUE(Logged("IOCtl call from unknown board 1"));
    EXPECT_EQ(host->boards[1].CompleteEvent.Wait(0), platform::WaitResult::TimedOut);
}

TEST_F(HostFixture, ShortResultCompletesWithUnknownResult) {
    AddBoard(0);
    host->boards[0].ExpectedCode = 257;
    // Three words are 12 bytes, less than a VEXOResult. The request must still end (513 answers
    // 257), or its waiter would sit until the time-out; LastError then holds 0x7FFFFFFF in place
    // of real error words.
    auto rec = Record({0, 0, 0});
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 513, rec.data(), 12, nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(Logged("Unknown result"));
    EXPECT_EQ(host->boards[0].LastError, 0x7FFFFFFFu);
    EXPECT_EQ(host->boards[0].ExpectedCode, 256u);
    EXPECT_EQ(host->boards[0].CompleteEvent.Wait(0), platform::WaitResult::Signalled);
}

TEST_F(HostFixture, ResultWordsAreKeptOnlyWhenTheRecordHoldsThem) {
    AddBoard(0);
    // A failed GETBUFFER still carries the buffer.
    auto buf = Record({0, 5, 0, 0, 0, 0x80000000, 0x1000});
    HandleLibraryCallback(*host, 0, 544, buf.data(), 28, nullptr, 0, nullptr);
    EXPECT_EQ(host->boards[0].BufferAddr, 0x80000000u);
    EXPECT_EQ(host->boards[0].BufferSize, 0x1000u);
    EXPECT_EQ(host->boards[0].LastError, 5u);

    // Word 8, at offset 32, is the block result and word 9, at offset 36, the xor, so both need
    // all 40 bytes.
    auto cmp = Record({0, 0, 0, 0, 0, 0, 0, 0, 1234, 0xABCD});
    HandleLibraryCallback(*host, 0, 547, cmp.data(), 40, nullptr, 0, nullptr);
    EXPECT_EQ(host->BlockResultWord, 1234u);
    EXPECT_EQ(host->boards[0].XorResult, 0xABCDu);
    // A read result cut before its PerformCount keeps the old word; a 36-byte xor no xor word.
    auto cut = Record({0, 0, 0, 0, 0, 0, 0, 0});
    HandleLibraryCallback(*host, 0, 545, cut.data(), 32, nullptr, 0, nullptr);
    EXPECT_EQ(host->BlockResultWord, 1234u);
    // 36 bytes end right after word 8: 99 is taken and the xor of the earlier record stays.
    auto xor36 = Record({0, 0, 0, 0, 0, 0, 0, 0, 99});
    HandleLibraryCallback(*host, 0, 549, xor36.data(), 36, nullptr, 0, nullptr);
    EXPECT_EQ(host->BlockResultWord, 99u);
    EXPECT_EQ(host->boards[0].XorResult, 0xABCDu);

    auto num = Record({0, 0, 0, 0, 0, 42});
    HandleLibraryCallback(*host, 0, 550, num.data(), 24, nullptr, 0, nullptr);
    EXPECT_EQ(host->boards[0].ManufacturerNumber, 42u);
    // This code takes its value from word 5, not word 8, yet stores it in the same host-wide
    // BlockResultWord, replacing the 99.
    auto irq = Record({0, 0, 0, 0, 0, 1});
    HandleLibraryCallback(*host, 0, 551, irq.data(), 24, nullptr, 0, nullptr);
    EXPECT_EQ(host->BlockResultWord, 1u);
}

TEST_F(HostFixture, LibraryEventsAndUnknownCodes) {
    const char text[] = "driver lost";
    // Board 16 is not configured, yet the call succeeds: an internal error of the library is not
    // tied to a known board. The size includes the terminating zero, which must not show up before
    // the closing quote in the log.
    EXPECT_EQ(
        HandleLibraryCallback(*host, 16, 577, const_cast<char*>(text), sizeof text, nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(Logged("VEXOIOCTL_ERROR_INTERNAL: 'driver lost'"));
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 600, nullptr, 0, nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(Logged("IOCtl call with unknown IOCtlCode=600 (0x00000258)"));
    // Without this the lines logged above would hide whether 523 logs anything.
    ClearLines();
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 523, nullptr, 0, nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(HostFixture, ConsoleStaysOffUntilTheLastBigFifoIsNormal) {
    // Each 578 sets the board's bit and each 579 clears it, so the mask runs 1, 3, 2, 0 and the
    // console returns only at 0. No board needs to be configured for this.
    HandleLibraryCallback(*host, 0, 578, nullptr, 0, nullptr, 0, nullptr);
    HandleLibraryCallback(*host, 1, 578, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_FALSE(LogConsoleEnabled());
    HandleLibraryCallback(*host, 0, 579, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_FALSE(LogConsoleEnabled());
    HandleLibraryCallback(*host, 1, 579, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(LogConsoleEnabled());
    EXPECT_TRUE(Logged("Very big Rx fifo size for board 1"));
    EXPECT_TRUE(Logged("Rx fifo size normal for board 1"));
    // An index beyond the 32-bit mask is reported and leaves the mask alone.
    HandleLibraryCallback(*host, 40, 578, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(host->RxOverflowMask, 0u);
    LogConsoleOutput(true);
}

// A stand-in extension that records what it is told.
struct Heard {
    uint32_t board, code, inSize;
};
// Global because the extension entry is a plain function pointer and can carry no state of its
// own.
std::vector<Heard> g_heard;
int32_t RecordingExtension(uint32_t board, uint32_t code, void*, uint32_t inSize, void*, uint32_t,
                           uint32_t*) {
    g_heard.push_back({board, code, inSize});
    return 0;
}

TEST_F(HostFixture, ResultsAreNotifiedWithTheirEventCodes) {
    AddBoard(0);
    AddBoard(1);
    g_heard.clear();
    // The slot is filled by hand, so no extension library has to be loaded.
    host->ext.slots[0].entry = &RecordingExtension;
    host->ext.count = 1;
    struct {
        uint32_t result, notification;
    } pairs[] = {{520, 66}, {516, 67}, {517, 67}, {518, 68}, {519, 69},
                 {576, 70}, {609, 71}, {610, 72}, {550, 73}};
    // Six words also cover the number in word 5 that 550 reads. The nonzero error word shows that
    // failed results are notified as well.
    auto rec = Record({0, 1, 0, 0, 0, 0});
    for (auto p : pairs) HandleLibraryCallback(*host, 1, p.result, rec.data(), 24, nullptr, 0, nullptr);
    // Not notified: other results, and a result too short for a VEXOResult.
    HandleLibraryCallback(*host, 1, 513, rec.data(), 24, nullptr, 0, nullptr);
    // 16 bytes are four words, one short of a VEXOResult.
    HandleLibraryCallback(*host, 1, 518, rec.data(), 16, nullptr, 0, nullptr);
    // An exact count proves that the last two calls added nothing, and it guards the indexing of
    // pairs below.
    ASSERT_EQ(g_heard.size(), std::size(pairs));
    for (size_t i = 0; i < g_heard.size(); ++i) {
        EXPECT_EQ(g_heard[i].code, pairs[i].notification);
        EXPECT_EQ(g_heard[i].board, 1u);
        EXPECT_EQ(g_heard[i].inSize, 24u);
    }
}

TEST_F(HostFixture, ReceiveBufferOnlyForMessagesBelow8192Bytes) {
    struct {
        uint32_t size;
        bool granted;
    } cases[] = {{12, true}, {8191, true}, {8192, false}, {70000, false}};
    for (auto c : cases) {
        uint32_t size = c.size;
        // A non-null start value shows that a refusal really writes null. The call returns 0 in
        // both cases, so the caller has to look at the pointer to learn whether it got a buffer.
        void* buffer = reinterpret_cast<void*>(1);
        uint32_t written = 99;
        EXPECT_EQ(HandleLibraryCallback(*host, 0, 521, &size, 4, &buffer, sizeof buffer, &written), 0u);
        EXPECT_EQ(buffer, c.granted ? host->ext.receiveBuffer : nullptr) << c.size;
        EXPECT_EQ(written, sizeof(void*));
    }
    uint32_t size = 100;
    void* buffer = nullptr;
    uint32_t written = 99;
    // Malformed calls give 3: an input shorter than the 4-byte size, no input at all, or no room
    // for a pointer in the output. The count of written bytes is then reset to 0, and it may be
    // null.
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 521, &size, 2, &buffer, sizeof buffer, &written), 3u);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 521, nullptr, 4, &buffer, sizeof buffer, nullptr), 3u);
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 521, &size, 4, &buffer, 2, nullptr), 3u);
}

TEST_F(HostFixture, MessageMustLieInTheReceiveBuffer) {
    uint8_t elsewhere[64] = {};
    // The input is the address of a pointer to the message, not the message itself. A well-formed
    // pointer outside the receive buffer gives 5, while a missing or one byte too short input
    // gives 3.
    void* address = elsewhere;
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 522, &address, sizeof address, nullptr, 0, nullptr), 5u);
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 522, nullptr, sizeof address, nullptr, 0, nullptr), 3u);
    EXPECT_EQ(HandleLibraryCallback(*host, 0, 522, &address, sizeof address - 1, nullptr, 0, nullptr), 3u);
}

}  // namespace
