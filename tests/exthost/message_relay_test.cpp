// Board messages offered to the extensions, board events, and extension messages relayed to
// the boards: the real program against the simulated boards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_run.h"

namespace exthost {
namespace {

// The board number is the top four bits: 0x10100004 gives 1. A record without a source gives 15,
// which is no board in these tests.
uint32_t SourceBoard(const Record& r) {
    return r.HexNumber("src") >> 28;
}

// Lines a board's firmware sent (board column "b,c"), as opposed to host lines ("PC ").
int BoardLines(const std::vector<LogLine>& lines) {
    // Lines too short for the columns have an empty board and are left out, since nothing shows
    // who wrote them.
    int n = 0;
    for (const LogLine& l : lines)
        if (l.board != "PC " && !l.board.empty()) ++n;
    return n;
}

class MessageRelay : public ::testing::Test {
  protected:
    // A failed ASSERT returns from this function but not from the test, so the checks after the
    // call still run.
    void Finish() {
        platform::ProcessOutcome r = run.Finish();
        ASSERT_TRUE(r.exited) << "signal " << r.termSignal << (r.timedOut ? " (timed out)" : "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(SanitizerReport(r.err), "");
    }
    // Offers recorded by the extension so far.
    size_t Offers(const std::string& name) { return WithCode(run.Records(name), 2).size(); }

    HostRun run;
};

// The claimer sorts first and so is offered each message before the recorder. Whatever it claims
// must then be missing from the recorder's offers and from both logs.
TEST_F(MessageRelay, ClaimStopsTheOffersAndTheLog) {
    run.AddExtension("probe_claimer", "a.dll");
    run.AddExtension("probe_recorder", "b.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(1)));
    // The boot sequence is eight texts.
    ASSERT_TRUE(run.WaitUntil([&] { return Offers("a.dll") >= 8; }));
    // The program may offer more messages before it ends, so the checks below accept eight or
    // more.
    Finish();

    std::vector<Record> offers = WithCode(run.Records("a.dll"), 2);
    ASSERT_GE(offers.size(), 8u);
    for (const Record& r : offers) {
        EXPECT_EQ(r.Number("flag"), 0u) << "the claimed flag is cleared before the offers: " << r.line;
        // Four bytes is the size of the claimed flag that the extension can set.
        EXPECT_EQ(r.Number("out"), 4u);
    }
    EXPECT_TRUE(WithCode(run.Records("b.dll"), 2).empty())
        << "the second extension was offered a claimed message";
    EXPECT_FALSE(WithCode(run.Records("b.dll"), 68).empty()) << "but it hears the board events";
    EXPECT_EQ(BoardLines(run.Log("Board0.log")), 0) << "a claimed message is not logged";
    EXPECT_EQ(BoardLines(run.Log("PC.log")), 0);
    EXPECT_EQ(FindLine(run.Log("PC.log"), "VEXOEXTDLLIOCTL_ONMESSAGE"), -1);
}

// With a recorder that claims nothing, messages of two boards must end up in separate logs, with
// the board and core that sent them in the board column.
TEST_F(MessageRelay, UnclaimedTextsAreLoggedWithTheirBoard) {
    run.AddExtension("probe_recorder", "a.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(2)));
    ASSERT_TRUE(run.WaitUntil([&] {
        size_t board1 = 0;
        // Adds 1 for each offer from board 1 and 0 for the rest. The record file is read again on
        // each try, so the count starts from zero each time.
        for (const Record& r : WithCode(run.Records("a.dll"), 2)) board1 += SourceBoard(r) == 1;
        return board1 >= 8;
    }));
    Finish();

    std::vector<LogLine> board1 = run.Log("Board1.log");
    int first = FindLine(board1, "Firmware 'vexodemo' started from out file on TMS6713");
    ASSERT_GE(first, 0);
    EXPECT_EQ(board1[first].board, "1,0");
    EXPECT_EQ(board1[first].level, "INFO ");
    EXPECT_EQ(board1[first].file, "boot.c");
    int ready = FindLine(board1, "Ready");
    ASSERT_GE(ready, 0);
    EXPECT_EQ(board1[ready].board, "1,0");
    EXPECT_GE(FindLine(run.Log("Board0.log"), "Firmware"), 0);
    for (const LogLine& l : run.Log("Board0.log")) {
        // A board's log also holds lines of the host itself, which carry no board number.
        if (l.board == "PC ") continue;
        EXPECT_EQ(l.board, "0,0") << l.text;
    }

    // The extension saw each message with the receiving board in the source word.
    for (const Record& r : WithCode(run.Records("a.dll"), 2)) {
        EXPECT_LE(SourceBoard(r), 1u) << r.line;
        EXPECT_EQ(r.Number("board"), 0u) << "offers carry board argument 0: " << r.line;
        if (r.Value("dst") == "0B140000") continue;  // the boards' resource maps
        // Compares the upper half of the destination word, so the lower 16 bits may differ from
        // message to message.
        EXPECT_EQ(r.Value("dst").substr(0, 4), "0B10") << r.line;
    }
}

// Compares the events as strings of code/board/input size, which checks order, board and size in
// one step and prints readably on failure.
TEST_F(MessageRelay, BoardEventsReachEveryExtensionWithTheirBoards) {
    run.SetBench(
        "[Bench]\nPciBoards=2\n[Pci1]\nCpu=1\n"
        "[Board1]\nLinkLossAfterMs=30\nReconnectAfterMs=10\n");
    run.AddExtension("probe_recorder", "a.dll");
    run.AddExtension("probe_recorder", "b.dll");
    std::vector<std::string> args = HostRun::PciBoards(2);
    // The network board follows the two PCI boards and so gets number 2.
    args.push_back("ip=10.0.0.100");
    ASSERT_TRUE(run.Start(args));
    // Board 1 loses its link once and comes back.
    ASSERT_TRUE(run.WaitUntil([&] { return WithCode(run.Records("b.dll"), 68).size() >= 4; }));
    Finish();

    for (const char* name : {"a.dll", "b.dll"}) {
        SCOPED_TRACE(name);
        std::vector<Record> records = run.Records(name);
        std::vector<std::string> events;
        for (const Record& r : records) {
            // A record without a code gives 0xFFFFFFFF, which falls outside the range below and is
            // skipped.
            uint32_t code = r.Number("code");
            if (code == 11 || (code >= 64 && code <= 73))
                events.push_back(std::to_string(code) + "/" + std::to_string(r.Number("board")) + "/" +
                                 std::to_string(r.Number("in")));
        }
        // PCI list; then per board attach and load; then the network board; then the connects
        // (their order among boards depends on the library threads).
        ASSERT_GE(events.size(), 7u);
        EXPECT_EQ(
            std::vector<std::string>(events.begin(), events.begin() + 6),
            (std::vector<std::string>{"11/0/580", "64/0/8", "67/0/20", "64/1/8", "67/1/20", "65/2/11"}));
        std::vector<Record> net = WithCode(records, 65);
        ASSERT_EQ(net.size(), 1u);
        EXPECT_EQ(net[0].Value("text"), "10.0.0.100");
        // Connects for all three boards, and board 1's lost link and its return.
        int connects[3] = {0, 0, 0};
        // The test for board < 3 guards the array: a record without a board would give a huge
        // index.
        for (const Record& r : WithCode(records, 68))
            if (r.Number("board") < 3) ++connects[r.Number("board")];
        EXPECT_EQ(connects[0], 1);
        EXPECT_EQ(connects[1], 2);
        EXPECT_EQ(connects[2], 1);
        std::vector<Record> lost = WithCode(records, 69);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].Number("board"), 1u);
        EXPECT_EQ(lost[0].Number("in"), 20u);
        for (const Record& r : records) {
            // Leaves out loading, messages and destruction, some of which do have an output size.
            if (r.Number("code") < 64 || r.Number("code") > 73) continue;
            EXPECT_EQ(r.Number("out"), 0u) << r.line;
        }
    }
}

// Two copies of one sender differ only in load order, so their different results come from what
// the host has set up by the time of each CREATE.
TEST_F(MessageRelay, SendDuringCreateIsRefusedOnlyForTheFirstExtension) {
    run.AddExtension("probe_sender", "a.dll");
    run.AddExtension("probe_sender", "b.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(1)));
    // The echo comes from the firmware, so it shows that the message queued during CREATE went all
    // the way to the board.
    ASSERT_TRUE(run.WaitForOutput("Host says: hello from b.dll"));
    Finish();

    auto sendResult = [&](const std::string& name) {
        for (const Record& r : run.Records(name))
            if (r.line.rfind("send when=create", 0) == 0) return r.Number("result");
        // Differs from the 0xFFFFFFFF that Number returns, so a failure shows whether the send
        // record was missing or just lacked a result.
        return 0xFFFFFFFEu;
    };
    EXPECT_EQ(sendResult("a.dll"), 5u) << "the queue is made after the first CREATE returns";
    EXPECT_EQ(sendResult("b.dll"), 0u);
    std::vector<LogLine> board0 = run.Log("Board0.log");
    int echo = FindLine(board0, "Host says: hello from b.dll");
    ASSERT_GE(echo, 0);
    EXPECT_EQ(board0[echo].board, "0,0");
    // A refused message is gone: it isn't kept and delivered once the queue exists.
    EXPECT_EQ(FindLine(board0, "hello from a.dll"), -1);
}

// One message to route. In each case the board argument differs from the board in the top bits of
// the destination, so a host that followed the argument would deliver to the wrong board.
struct RouteCase {
    const char* name;
    uint32_t destination;
    uint32_t boardArgument;
    uint32_t size;
    uint32_t expectedBoard;
    const char* answer;  // the firmware's answer in that board's log
};
// gtest finds this by name and uses it in failure output. Without it the case would be printed as
// raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageRouting : public MessageRelay, public ::testing::WithParamInterface<RouteCase> {};

// Sends one message through a plan and then searches the logs of all four boards for the answer,
// so a wrong delivery and an additional one both show up.
TEST_P(MessageRouting, DestinationBoardBitsChooseTheBoard) {
    const RouteCase& c = GetParam();
    run.SetBench("[Bench]\nPciBoards=4\n[Pci1]\nCpu=1\n[Pci3]\nCpu=1\n");
    run.AddExtension("probe_recorder", "a.dll");
    // Sent from the library thread when the last board connects; relayed by the run loop.
    run.SetPlan("a.dll", "connect 3 " + std::to_string(c.destination) + " " +
                             std::to_string(c.boardArgument) + " " + std::to_string(c.size) + " routed");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(4)));
    ASSERT_TRUE(run.WaitForOutput(c.answer));
    Finish();

    for (uint32_t b = 0; b < 4; ++b) {
        std::vector<LogLine> log = run.Log("Board" + std::to_string(b) + ".log");
        int at = FindLine(log, c.answer);
        if (b == c.expectedBoard) {
            ASSERT_GE(at, 0) << "board " << b;
            EXPECT_EQ(log[at].board, std::to_string(b) + ",0");
        } else {
            EXPECT_EQ(at, -1) << "board " << b << " got the message";
        }
    }
    std::vector<Record> sent;
    for (const Record& r : run.Records("a.dll"))
        if (r.line.rfind("send when=connect", 0) == 0) sent.push_back(r);
    // Exactly one send: with more, an answer in the right log could belong to another message.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Number("result"), 0u);
}

// The second case shows that zero in the top bits means board 0, not "unset": the argument 3 must
// not take over. The case names become part of the test names, so they may hold letters and digits
// but no blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRouting,
    ::testing::Values(
        RouteCase{"Bits3ArgumentZero", 0x30130000, 0, 24, 3, "Message to module 0x13 not served (24 bytes)"},
        RouteCase{"Bits0ArgumentThree", 0x00130000, 3, 20, 0, "Message to module 0x13 not served (20 bytes)"},
        RouteCase{"Bits2DebugModule", 0x20100000, 1, 0, 2, "Host says: routed"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// Board 0 sends a report of 8191 bytes and board 1 one of 8192. The first must arrive complete to
// its last byte, the second must appear neither in the records nor in the log.
TEST_F(MessageRelay, LargestMessageIsOfferedAndOneByteMoreIsRefused) {
    run.SetBench(
        "[Bench]\nPciBoards=2\nHeartbeatMs=20\n[Pci1]\nCpu=1\n"
        "[Board0]\nOtherMessages=1\nOtherMessageBytes=8191\n"
        "[Board1]\nOtherMessages=1\nOtherMessageBytes=8192\n"
        "[Tirm0]\nMap=\n[Tirm1]\nMap=\n");  // no resource maps among the dumps
    run.AddExtension("probe_recorder", "a.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(2)));
    // The reports go out at link up, ahead of the first heartbeat.
    ASSERT_TRUE(run.WaitUntil([&] {
        // A heartbeat from board 1 comes after its report, so once it is seen, the missing report
        // was refused and isn't merely late. The source 10100004 is board 1's, by its top digit.
        int heartbeats = 0;
        for (const Record& r : WithCode(run.Records("a.dll"), 2))
            heartbeats += SourceBoard(r) == 1 && r.Value("src") == "10100004";
        return heartbeats >= 1;
    }));
    Finish();

    std::vector<Record> big;
    for (const Record& r : WithCode(run.Records("a.dll"), 2))
        if (r.Value("dst") == "0B120000") big.push_back(r);
    ASSERT_EQ(big.size(), 1u) << "only the 8191-byte report gets the receive buffer";
    EXPECT_EQ(big[0].Number("in"), 8191u);
    EXPECT_EQ(SourceBoard(big[0]), 0u);
    std::string hex = big[0].Value("hex");
    // Two hex digits stand for each byte, so byte i begins at character 2 * i.
    ASSERT_EQ(hex.size(), 2u * 8191);
    // The low byte comes first: 8191 is 0x1FFF, stored as FF 1F.
    EXPECT_EQ(hex.substr(0, 4), "FF1F") << "length field 8191";
    // The report's pattern runs to its last byte: byte i (from 20) holds (i - 20) & 0xFF.
    EXPECT_EQ(hex.substr(2 * 20, 6), "000102");
    char last[3];
    // 8190 - 20 is 8170, and its low byte is 0xEA, so the text is "EA". Three characters hold the
    // two digits and the terminator.
    std::snprintf(last, sizeof last, "%02X", (8190 - 20) & 0xFF);
    EXPECT_EQ(hex.substr(2 * 8190), last);

    // Not claimed: the host dumps it as 2048 words, 8 a line, the first line with the prefix.
    std::vector<LogLine> pc = run.Log("PC.log");
    // The first word is the length again, 0x1FFF for 8191, now printed as a number and not byte by
    // byte.
    int dump = FindLine(pc, "<--[  0x00001FFF 0x0B120000 0x00120000 ");
    ASSERT_GE(dump, 0);
    EXPECT_EQ(pc[dump].level, "INFO ");
    int continued = 0;
    // The limit of 300 lines lies above the 255 expected, so a dump that is too long is noticed as
    // well as one that is too short.
    for (int i = dump + 1; i < static_cast<int>(pc.size()) && i <= dump + 300; ++i)
        continued += pc[i].text.rfind("[  0x", 0) == 0;
    // 8191 bytes round up to 2048 words, which at 8 a line make 256 lines. The first has the arrow
    // and is not counted here.
    EXPECT_EQ(continued, 255);
    EXPECT_EQ(CountLines(pc, "<--"), 1) << "the 8192-byte report was not received";
}

}  // namespace
}  // namespace exthost
