// What the simulated boards say and hear: the debug texts of the boot and the heartbeat,
// other messages, link loss, messages to the boards, and the receive fifo.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "boardsim/sim_codes.h"
#include "common/board_message.h"
#include "firmware/debug_text.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

using namespace boardsim;

// The tests create the bench from a configuration text, bring a board up with BringUpPci and then
// judge it by the events in the recorder and by the board's statistics.
class FirmwareTest : public ::testing::Test {
  protected:
    // The environment belongs to the whole process, so a value left behind would reach the next
    // test.
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }

    // Counts messages of any kind, debug texts and others alike.
    size_t MessagesOf(uint32_t board) {
        return Recorder::Get().EventsOf(board, VEXOIOCTL_MES_FROM_BOARD).size();
    }
    // Searches the whole list of events it is handed, so a text that came before the call counts
    // too. Pass a part that no earlier text contains if the wait is meant for a new one.
    bool WaitForText(uint32_t board, const std::string& part, uint32_t timeoutMs = 2000) {
        return Recorder::Get().WaitFor(
            [&](const std::vector<Event>& events) {
                for (const auto& t : DebugTexts(events, board))
                    if (DebugText(t).find(part) != std::string::npos) return true;
                return false;
            },
            timeoutMs);
    }
    SimBoardStats Stats(uint32_t board) {
        SimBoardStats s{};
        uint32_t real = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns
        // the statistics.
        EXPECT_EQ(sim.Call(board, VEXOSIM_IOCTL_GET_STATS, nullptr, 0, &s, sizeof s, &real), 0u);
        return s;
    }
    // Allocates, fills and sends a message; the return of the send (or of the allocation).
    uint32_t Send(uint32_t board, const std::vector<uint8_t>& message) {
        uint32_t size = static_cast<uint32_t>(message.size());
        void* buffer = nullptr;
        uint32_t real = 0;
        uint32_t r = sim.Call(board, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer, &real);
        // Without a buffer there is nothing to fill or to send, so the caller gets the refusal of
        // the allocation.
        if (r != 0) return r;
        EXPECT_EQ(real, sizeof(void*));
        std::memcpy(buffer, message.data(), message.size());
        // The request's input is the pointer itself, hence the address of the variable. After this
        // call the buffer is no longer the caller's, even if the send is refused.
        return sim.Call(board, VEXOIOCTL_SEND_MES_TO_BOARD, &buffer, sizeof buffer);
    }
    // Builds a 12-byte header followed by text and zeros. The size must be at least 12, since size
    // - 12 is unsigned and would wrap below that. With size 20, "hello" fills 5 of the 8 bytes and
    // the other 3 end the text; with size 12 there is no text.
    static std::vector<uint8_t> Message(uint32_t destination, size_t size, const char* text = "") {
        std::vector<uint8_t> m(size, 0);
        WriteMessageHeader(m.data(), static_cast<uint16_t>(size), 0, 0, destination, 0x0B000000);
        std::memcpy(m.data() + 12, text, std::min(std::strlen(text), size - 12));
        return m;
    }

    Sim sim;
};

TEST_F(FirmwareTest, BootSequenceHasTheDebugTextLayout) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n[Board2]\nCore=3\n"), 0u);
    // Taken before the board is brought up, so the time measured from here is at least as long as
    // the board has run.
    auto loaded = std::chrono::steady_clock::now();
    sim.BringUpPci(2, 0, 1, DemoOut(1));
    ASSERT_TRUE(WaitForText(2, "Host link up"));
    auto texts = DebugTexts(Recorder::Get().Events(), 2);
    ASSERT_GE(texts.size(), 7u);
    EXPECT_NE(
        DebugText(texts[0]).find("Firmware 'vexodemo' started from out file on TMS6713, entry 0x00000100"),
        std::string::npos)
        << DebugText(texts[0]);
    // With the heartbeat off nothing follows the link message, so "Ready" is the last text but
    // one.
    EXPECT_EQ(DebugText(texts[texts.size() - 2]), "Ready");

    // Gathered over all texts and checked after the loop, since no single text shows more than one
    // level and one context.
    std::set<uint32_t> levels, contexts;
    uint32_t lastTime = 0;
    for (const auto& t : texts) {
        const uint8_t* m = t.data.data();
        ASSERT_EQ(MessageLength(m), t.data.size());
        EXPECT_EQ(MessageFormat(m), 0);
        BoardAddress dst = MessageDestination(m), src = MessageSource(m);
        EXPECT_EQ(dst.High(), 0x0B10u);
        EXPECT_EQ(src.Board(), 2u) << "the library writes the board index";
        EXPECT_EQ(src.Node(), 3u) << "the board's core";
        EXPECT_EQ(src.Module(), 0x10u);
        // The mask covers bits 3 to 15 and bits 22 and 23, which have to be zero. The lowest three
        // bits are the context, a value from 0 to 7.
        EXPECT_EQ(src.word & 0x00C0FFF8u, 0u) << "only the context in the low bits";
        contexts.insert(src.word & 7);
        // The clock counts in steps of 125 us, so 8 steps are one millisecond.
        uint32_t time8 = ReadU32(m + kDebugTimeOffset);
        EXPECT_GE(time8, lastTime) << "the board's clock runs forward: " << DebugText(t);
        lastTime = time8;
        levels.insert(m[kDebugLevelOffset]);
        EXPECT_LE(m[kDebugLevelOffset], 4);
        EXPECT_NE(ReadU16(m + kDebugLineOffset), 0u);
        const char* file = reinterpret_cast<const char*>(m + kDebugFileOffset);
        // strnlen stops at the end of the field, so a name without a terminator gives 17 and fails
        // the next check instead of reading on into the text.
        size_t fileLength = strnlen(file, kDebugFileFieldSize);
        EXPECT_LT(fileLength, kDebugFileFieldSize) << "terminated within its 17 bytes";
        EXPECT_GT(fileLength, 0u);
        EXPECT_EQ(t.data.back(), 0) << "text zero-terminated";
        // The text fills the message up to its one closing zero; an earlier zero would make
        // DebugText shorter than this.
        EXPECT_EQ(DebugText(t).size(), t.data.size() - kDebugTextOffset - 1);
    }
    EXPECT_LE(ReadU32(texts[0].data.data() + kDebugTimeOffset), 1u) << "125 us after boot at the latest";
    auto sinceLoad = std::chrono::steady_clock::now() - loaded;
    // Divided by 8 the board's time is in milliseconds. The cast drops fractions, so 12.9 ms of
    // host time counts as 12; the 1 added makes up for that.
    EXPECT_LE(lastTime / 8, std::chrono::duration_cast<std::chrono::milliseconds>(sinceLoad).count() + 1);
    EXPECT_TRUE(levels.count(LEVEL_INFO) && levels.count(LEVEL_DEBUG) && levels.count(LEVEL_WARN));
    EXPECT_GE(contexts.size(), 5u);
}

// The parameter is the request that ends the board's messages: a disconnect, a clear or a reset.
class StopTest : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(StopTest, HeartbeatStopsWhenTheLinkCloses) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=5\n"), 0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    // The comma keeps the search from matching a later text such as "Heartbeat 30,".
    ASSERT_TRUE(WaitForText(0, "Heartbeat 3,"));
    uint32_t zero = 0;
    // Of the three requests only the reset is given an argument, a 4-byte zero; the other two go
    // without data.
    Event done = sim.Run(0, GetParam(), GetParam() == VEXOIOCTL_RESET ? &zero : nullptr,
                         GetParam() == VEXOIOCTL_RESET ? 4 : 0);
    EXPECT_FALSE(done.Failed());
    size_t after = MessagesOf(0);
    // 40 ms is eight heartbeat periods of 5 ms, long enough for a heartbeat that still runs to
    // show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(MessagesOf(0), after) << "nothing after the result";
    for (const auto& e : Recorder::Get().EventsOf(0, VEXOIOCTL_MES_FROM_BOARD)) EXPECT_LE(e.when, done.when);
    if (GetParam() == VEXOIOCTL_DISCONNECT) {
        EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CONNECT).Failed());
        EXPECT_TRUE(WaitForText(0, "Host link up again"));
        size_t again = MessagesOf(0);
        // Two more messages are asked for after the link text has been seen, so that text alone
        // cannot pass for a heartbeat.
        EXPECT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_MES_FROM_BOARD, again + 2))
            << "heartbeat resumed";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, StopTest,
                         ::testing::Values(VEXOIOCTL_DISCONNECT, VEXOIOCTL_CLEAR, VEXOIOCTL_RESET));

TEST_F(FirmwareTest, OtherMessagesAreNotDebugTexts) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n[Board1]\nOtherMessages=3\n"
                         "OtherMessagePeriodMs=2\nOtherMessageBytes=40\n"),
              0u);
    sim.BringUpPci(1, 0, 1, DemoOut(1));
    // Destination 0x0B12 tells these messages from the debug texts, which go to 0x0B10. The wait
    // asks for exactly the three configured ones, whatever debug texts lie between them.
    ASSERT_TRUE(Recorder::Get().WaitFor([](const std::vector<Event>& events) {
        int n = 0;
        for (const auto& e : events)
            n += e.code == VEXOIOCTL_MES_FROM_BOARD && MessageDestination(e.data.data()).High() == 0x0B12;
        return n == 3;
    }));
    uint32_t number = 0;
    for (const auto& e : Recorder::Get().EventsOf(1, VEXOIOCTL_MES_FROM_BOARD)) {
        if (MessageDestination(e.data.data()).High() != 0x0B12) continue;
        ASSERT_EQ(e.data.size(), 40u);
        EXPECT_EQ(MessageLength(e.data.data()), 40u);
        EXPECT_EQ(MessageSource(e.data.data()).Board(), 1u);
        EXPECT_EQ(MessageSource(e.data.data()).Module(), 0x12u);
        // The messages are numbered from 1 in the order of arrival: the first word after the
        // header is 0x00010001, then 0x00010002, then 0x00010003. A lost or swapped message breaks
        // the run.
        EXPECT_EQ(ReadU32(e.data.data() + 12), 0x00010000u | ++number);
    }
}

TEST_F(FirmwareTest, AMessageTheHostHasNoBufferForIsDroppedAndCounted) {
    ASSERT_EQ(sim.Create(
                  "[Bench]\nLatencyMs=0\nHeartbeatMs=2\n[Board0]\nOtherMessages=1\nOtherMessageBytes=9000\n"),
              0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    ASSERT_TRUE(WaitForText(0, "Heartbeat 2,"));
    SimBoardStats s = Stats(0);
    EXPECT_EQ(s.messagesRefusedByHost, 1u);
    // The library asks the host for a buffer before it hands a message over, and word 0 of that
    // event is the size it wants.
    auto asked = Recorder::Get().EventsOf(0, VEXOIOCTL_ALLOC_MES_FROM_BOARD);
    size_t big = 0;
    for (const auto& e : asked) big += e.Word(0) == 9000;
    // One request for 9000 bytes means that the refused message was dropped and not offered again.
    EXPECT_EQ(big, 1u);
    for (const auto& e : Recorder::Get().EventsOf(0, VEXOIOCTL_MES_FROM_BOARD))
        EXPECT_LT(e.data.size(), 8192u);
}

TEST_F(FirmwareTest, ALostLinkIsReportedAndComesBack) {
    ASSERT_EQ(sim.Create(
                  "[Bench]\nLatencyMs=0\nHeartbeatMs=3\n[Board0]\nLinkLossAfterMs=20\nReconnectAfterMs=20\n"),
              0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    // The first connect result belongs to the bring-up, the second to the reconnect.
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_CONNECT_RESULT, 2));
    auto lost = Recorder::Get().EventsOf(0, VEXOIOCTL_DISCONNECT_RESULT);
    // The test itself sends no disconnect, so this one result is the report of the lost link.
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].Word(0), SIMERR_LINK_LOST);
    EXPECT_EQ(lost[0].Word(8), DRIVER_LINK_DOWN);
    Event back = Recorder::Get().EventsOf(0, VEXOIOCTL_CONNECT_RESULT)[1];
    EXPECT_FALSE(back.Failed());
    for (const auto& e : Recorder::Get().EventsOf(0, VEXOIOCTL_MES_FROM_BOARD))
        EXPECT_TRUE(e.when < lost[0].when || e.when > back.when) << "no message while the link is down";
    ASSERT_TRUE(WaitForText(0, "Host link up again"));
    // How long the link was down, on the board's own clock: from the last text before the loss
    // to the first one after it. The host's receive times cannot tell: a loss reported late (a
    // delivery thread that waits for a CPU) shortens the gap they show.
    uint32_t lastBefore = 0, upAgain = 0;
    // Walks the texts in the order they came and stops at the first one after the reconnect, so
    // that later heartbeats do not move lastBefore.
    for (const auto& t : DebugTexts(Recorder::Get().Events(), 0)) {
        uint32_t time8 = ReadU32(t.data.data() + kDebugTimeOffset);
        if (DebugText(t) == "Host link up again") {
            upAgain = time8;
            break;
        }
        lastBefore = std::max(lastBefore, time8);
    }
    // 20 ms are 160 ticks. The gap may be longer, because the last text can have come up to a
    // heartbeat period before the loss.
    EXPECT_GE(upAgain - lastBefore, 20u * 8) << "down for ReconnectAfterMs, in 125 us ticks";
}

TEST_F(FirmwareTest, TheFirmwareAnswersMessagesByModule) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n"), 0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    // The module number stands in the upper half of the destination: 0x0A220005 is for module
    // 0x22, and the board names that number and the 16 bytes in its warning.
    ASSERT_EQ(Send(0, Message(0x0A220005, 16)), 0u);
    ASSERT_TRUE(WaitForText(0, "Message to module 0x22 not served (16 bytes)"));
    for (const auto& t : DebugTexts(Recorder::Get().Events(), 0))
        if (DebugText(t).find("module 0x22") != std::string::npos) {
            EXPECT_EQ(t.data[kDebugLevelOffset], LEVEL_WARN);
        }
    ASSERT_EQ(Send(0, Message(0x0A100000, 20, "hello")), 0u);
    EXPECT_TRUE(WaitForText(0, "Host says: hello"));
    std::vector<uint8_t> lying = Message(0x0A100000, 16);
    // Only the length field is changed. Send still allocates and copies 16 bytes, so the firmware
    // has to compare the field with what really arrived.
    WriteU16(lying.data(), 200);
    ASSERT_EQ(Send(0, lying), 0u);
    EXPECT_TRUE(WaitForText(0, "Malformed message: length field 200, 16 bytes received"));
    // A message of 12 bytes is a bare header; the module answers it although it has no content.
    ASSERT_EQ(Send(0, Message(0x0A120000, 12)), 0u);
    EXPECT_TRUE(Recorder::Get().WaitFor([](const std::vector<Event>& events) {
        for (const auto& e : events)
            if (e.code == VEXOIOCTL_MES_FROM_BOARD && MessageDestination(e.data.data()).High() == 0x0B12)
                return true;
        return false;
    })) << "the status module answers";
    // The board counts a message after handling it, so its answer can come first.
    for (int i = 0; i < 200 && Stats(0).txMessagesReceived < 4u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The unserved and the malformed message count as received too: four sends, four messages.
    EXPECT_EQ(Stats(0).txMessagesReceived, 4u);
}

// The statistics carry when the firmware last took a message, in the process's steady clock,
// taken before the firmware could answer it.
TEST_F(FirmwareTest, TheStatisticsTellWhenTheLastMessageWasReceived) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n"), 0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    // Zero stands for no message received so far.
    EXPECT_EQ(Stats(0).lastReceivedNs, 0);
    // Reads the same clock as the statistics, so the two values can be compared directly.
    auto nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (const char* text : {"first", "second"}) {
        // The count is taken before each send, so the second round waits for its own message and
        // not for the first one.
        const uint32_t before = Stats(0).txMessagesReceived;
        const int64_t sentAt = nowNs();
        ASSERT_EQ(Send(0, Message(0x0A100000, 20, text)), 0u);
        ASSERT_TRUE(WaitForText(0, std::string("Host says: ") + text));
        // Read after the answer was seen. Together with sentAt it encloses the moment of
        // reception: sentAt <= lastReceivedNs <= answeredBy.
        const int64_t answeredBy = nowNs();
        // The answer can be seen before the count goes up, so the statistics are compared only
        // after the count has moved.
        for (int i = 0; i < 200 && Stats(0).txMessagesReceived == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const SimBoardStats s = Stats(0);
        ASSERT_EQ(s.txMessagesReceived, before + 1);
        EXPECT_GE(s.lastReceivedNs, sentAt) << text;
        EXPECT_LE(s.lastReceivedNs, answeredBy) << text;
    }
}

TEST_F(FirmwareTest, MessagesToBoardsAreRefusedWithoutLeaks) {
    // Messages of up to 64 bytes and two buffers at a time keep both limits within easy reach of
    // the test.
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\nMaxMessageToBoard=64\nTxQueue=2\nPciBoards=3\n"
                         "[Board3]\nFault.SEND_MES_TO_BOARD=refuse 8 count 1\n"),
              0u);
    uint32_t size = 16;
    // The buffer and the size start with values other than zero, so the checks below prove that a
    // refused call clears both.
    void* buffer = reinterpret_cast<void*>(1);
    uint32_t real = 9;
    // Not connected yet.
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer, &real),
              RET_WRONG_STATE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(real, 0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    sim.BringUpPci(1, 1, 2, DemoOut(2));
    // 0 and 65 lie just outside the accepted sizes of 1 to 64.
    uint32_t zero = 0, big = 65;
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &zero, 4, &buffer, sizeof buffer), RET_BAD_ARGUMENTS);
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &big, 4, &buffer, sizeof buffer), RET_BAD_ARGUMENTS);
    // The output is one byte too small to hold a pointer.
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer - 1),
              RET_BAD_ARGUMENTS);
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, nullptr, 4, &buffer, sizeof buffer),
              RET_BAD_ARGUMENTS);
    // A board number of 16 gets RET_NO_ROOM, the same code as a full queue, and not
    // RET_BAD_ARGUMENTS.
    EXPECT_EQ(sim.Call(16, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer), RET_NO_ROOM);

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &first, sizeof first), 0u);
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &second, sizeof second), 0u);
    // The two buffers above are allocated but not sent, and already use up TxQueue=2.
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer), RET_NO_ROOM)
        << "queue full";
    std::memcpy(first, Message(0x0A100000, 16).data(), 16);
    std::memcpy(second, Message(0x0A100000, 16).data(), 16);
    int local = 0;
    // A valid address, but not one that came from an allocation.
    void* stranger = &local;
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_SEND_MES_TO_BOARD, &stranger, sizeof stranger), RET_BAD_ARGUMENTS);
    EXPECT_EQ(sim.Call(1, VEXOIOCTL_SEND_MES_TO_BOARD, &first, sizeof first), RET_BAD_ARGUMENTS)
        << "not board 1's";
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_SEND_MES_TO_BOARD, &first, sizeof first - 1), RET_BAD_ARGUMENTS);
    // The three refused sends before this one left the first buffer with the caller: it can still
    // be sent by its own board.
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_SEND_MES_TO_BOARD, &first, sizeof first), 0u);
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_SEND_MES_TO_BOARD, &first, sizeof first), RET_BAD_ARGUMENTS)
        << "sent already";
    // The first buffer is gone with its send, and the second is still in the caller's hands.
    EXPECT_EQ(Stats(0).txBuffersOutstanding, 1u);
    // A board whose link closed between allocation and send gets its buffer back.
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_DISCONNECT).Failed());
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_SEND_MES_TO_BOARD, &second, sizeof second), RET_WRONG_STATE);
    EXPECT_EQ(Stats(0).txBuffersOutstanding, 0u);
    // Only the first message reached the firmware; the refused send of the second did not count.
    EXPECT_EQ(Stats(0).txMessagesReceived, 1u);
    // A refused send (bench fault) takes the buffer back as well.
    sim.BringUpPci(3, 2, 1, DemoOut(1));
    // The configured refusal code 8 comes back from the send itself, as the allocation succeeded.
    // With count 1 the same message goes through the second time.
    EXPECT_EQ(Send(3, Message(0x0A100000, 16)), 8u);
    EXPECT_EQ(Stats(3).txBuffersOutstanding, 0u);
    EXPECT_EQ(Send(3, Message(0x0A100000, 16)), 0u);
}

TEST_F(FirmwareTest, ASlowHostMakesTheFifoReportBigThenNormal) {
    HostBehaviour slow;
    // The host takes at least 1 ms for a message while the board sends 60 in one burst, so the
    // fifo has to grow.
    slow.slowMessageMs = 1;
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\nRxFifoHigh=1500\nRxFifoLow=300\n"
                         "[Board1]\nFloodCount=60\nFloodBurst=60\nFloodTextBytes=40\n",
                         nullptr, slow),
              0u);
    sim.BringUpPci(1, 0, 1, DemoOut(1));
    // NORMAL comes when the fifo has drained to its low mark, so the BIG event and the growth
    // before it are already in the recorder.
    ASSERT_TRUE(Recorder::Get().WaitForCount(1, VEXOIOCTL_RX_FIFO_NORMAL, 1));
    auto events = Recorder::Get().Events();
    // -1 means not seen yet. The positions in the recorder's list give the order of the events,
    // with no need to compare times.
    int bigAt = -1, normalAt = -1, floodBefore = 0, floodTotal = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.board != 1) continue;
        if (e.code == VEXOIOCTL_RX_FIFO_BIG) bigAt = static_cast<int>(i);
        if (e.code == VEXOIOCTL_RX_FIFO_NORMAL) normalAt = static_cast<int>(i);
        // rfind from position 0 matches only at the start, so this tests for the prefix "Flood".
        if (e.code == VEXOIOCTL_MES_FROM_BOARD && DebugText(e).rfind("Flood", 0) == 0) {
            ++floodTotal;
            // Counts the flood texts the host had taken before the fifo was reported as big.
            if (bigAt < 0) ++floodBefore;
        }
    }
    ASSERT_GE(bigAt, 0);
    EXPECT_GT(normalAt, bigAt);
    // One burst gives one report: the fifo does not repeat it while it stays above the low mark.
    EXPECT_EQ(Recorder::Get().EventsOf(1, VEXOIOCTL_RX_FIFO_BIG).size(), 1u);
    EXPECT_EQ(Recorder::Get().EventsOf(1, VEXOIOCTL_RX_FIFO_BIG)[0].data.size(), 0u);
    EXPECT_LT(floodBefore, 20) << "the fifo filled up faster than the host took the messages";
    ASSERT_TRUE(WaitForText(1, "Flood 60 of 60"));
    SimBoardStats s = Stats(1);
    // No RxFifoSize is configured here, and the default holds the whole burst, so the high mark is
    // passed without a loss.
    EXPECT_EQ(s.messagesFifoOverflow, 0u);
    EXPECT_GT(s.fifoBytesPeak, 1500u);
}

TEST_F(FirmwareTest, AFullFifoDropsAndCounts) {
    HostBehaviour slow;
    slow.slowMessageMs = 1;
    // 40 texts of 40 bytes are 1600 bytes even without their headers, more than the 1000 the fifo
    // holds, and the slow host cannot empty it in time.
    ASSERT_EQ(
        sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\nRxFifoHigh=800\nRxFifoLow=100\nRxFifoSize=1000\n"
                   "[Board0]\nFloodCount=40\nFloodBurst=40\nFloodTextBytes=40\n",
                   nullptr, slow),
        0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_RX_FIFO_NORMAL, 1));
    SimBoardStats s;
    // NORMAL comes at the low mark, with up to 100 bytes still waiting. The loop fetches new
    // statistics in its condition until the rest is delivered, for about 200 ms at most.
    for (int i = 0; i < 200 && (s = Stats(0)).messagesDelivered != s.messagesQueued; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(s.messagesFifoOverflow, 0u);
    // A message that would take the fifo past its size is dropped whole, so even the peak stays
    // within 1000 bytes.
    EXPECT_LE(s.fifoBytesPeak, 1000u);
    EXPECT_EQ(s.messagesDelivered, s.messagesQueued) << "every message the fifo took reached the host";
    // Compares the board's own count with what the host recorded; the boot texts are part of both.
    EXPECT_EQ(s.messagesDelivered, MessagesOf(0));
}

}  // namespace
}  // namespace simtest
