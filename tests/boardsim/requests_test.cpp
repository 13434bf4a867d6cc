// Board requests: argument checks, result records, failures, order per board and faults.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "boardsim/sim_codes.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

using namespace boardsim;

// With no latency and no heartbeat, the events a test sees are the answers to its own requests;
// ArgumentChecksRefuseAtOnce relies on this when it expects an empty list.
constexpr const char* kQuiet = "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n";

// The helpers build the argument record of a request and pass it to Sim::Run, which waits for the
// result and returns it as an Event. A request refused at the call therefore fails the test inside
// Run; helpers suit requests that are accepted, even if their result is an error.
class RequestsTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }

    Event SetPci(uint32_t board, uint32_t index, uint32_t cpu) {
        SetPciRequest r{index, cpu};
        return sim.Run(board, VEXOIOCTL_SET_PCI, &r, sizeof r);
    }
    Event SetNet(uint32_t board, const std::string& address) {
        return sim.Run(board, VEXOIOCTL_SET_NET, const_cast<char*>(address.c_str()),
                       static_cast<uint32_t>(address.size() + 1));
    }
    Event LoadOut(uint32_t board, const std::string& path) {
        LoadRequest r{{PFILETYPE_NAME, path.c_str(), static_cast<uint32_t>(path.size() + 1)}, 0};
        return sim.Run(board, VEXOIOCTL_LOAD_OUTFILE, &r, sizeof r);
    }

    Sim sim;
};

// A result starts with five error words, 20 bytes, all zero on success. GETNUMBER adds one word at
// offset 20 and so has 24 bytes; GETBUFFER adds two, at 20 and 24, and has 28.
TEST_F(RequestsTest, ResultRecordsHaveTheirSizesAndWords) {
    ASSERT_EQ(sim.Create(kQuiet), 0u);
    Event e = SetPci(0, 0, 1);
    EXPECT_EQ(e.data.size(), 20u);
    EXPECT_FALSE(e.Failed());
    e = sim.Run(0, VEXOIOCTL_GETNUMBER);
    ASSERT_EQ(e.data.size(), 24u);
    EXPECT_FALSE(e.Failed());
    EXPECT_EQ(e.Word(20), 1001u);
    e = sim.Run(0, VEXOIOCTL_GETBUFFER);
    ASSERT_EQ(e.data.size(), 28u);
    EXPECT_EQ(e.Word(20), 0x80000000u);
    EXPECT_EQ(e.Word(24), 0x10000u);
    for (uint32_t code : {VEXOIOCTL_CONNECT, VEXOIOCTL_DISCONNECT})
        EXPECT_EQ(sim.Run(0, code).data.size(), 20u);
    // RESET takes a four-byte argument that must be present; a value of one is refused in
    // ArgumentChecksRefuseAtOnce.
    uint32_t zero = 0;
    EXPECT_EQ(sim.Run(0, VEXOIOCTL_RESET, &zero, 4).data.size(), 20u);
    // CLEAR takes the board back to the state before SET_PCI, which is what makes the next two
    // requests fail with SIMERR_NOT_SET.
    EXPECT_EQ(sim.Run(0, VEXOIOCTL_CLEAR).data.size(), 20u);
    // Failed results keep their size.
    e = sim.Run(0, VEXOIOCTL_GETBUFFER);
    ASSERT_EQ(e.data.size(), 28u);
    EXPECT_EQ(e.Word(0), SIMERR_NOT_SET);
    e = sim.Run(0, VEXOIOCTL_GETNUMBER);
    ASSERT_EQ(e.data.size(), 24u);
    EXPECT_EQ(e.Word(0), SIMERR_NOT_SET);
}

TEST_F(RequestsTest, EachBoardCompletesInTheOrderOfItsRequests) {
    // Board 0 needs 30 ms for SET_PCI and nothing for the rest, so its later requests would
    // overtake the first one if the library did not keep the order. Board 1 takes 20 ms for each,
    // so the two boards are at work at the same time.
    ASSERT_EQ(sim.Create("[Bench]\nHeartbeatMs=0\n[Board0]\nLatencyMs=0\nLatency.SET_PCI=30\n"
                         "[Board1]\nLatencyMs=20\n"),
              0u);
    SetPciRequest pci0{0, 1}, pci1{1, 2};
    const uint32_t sequence[] = {VEXOIOCTL_SET_PCI, VEXOIOCTL_GETNUMBER, VEXOIOCTL_GETBUFFER,
                                 VEXOIOCTL_CLEAR};
    // The requests go out with Call, without waiting, so that they queue up behind each other.
    // SET_PCI alone has an argument, two words of 4 bytes; the others get a null pointer and size
    // 0.
    for (uint32_t code : sequence) {
        SetPciRequest* in = code == VEXOIOCTL_SET_PCI ? &pci0 : nullptr;
        ASSERT_EQ(sim.Call(0, code, in, in ? 8 : 0), 0u);
        in = code == VEXOIOCTL_SET_PCI ? &pci1 : nullptr;
        ASSERT_EQ(sim.Call(1, code, in, in ? 8 : 0), 0u);
    }
    // CLEAR is last in the sequence, so its result means that the board has answered everything
    // before it.
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_CLEAR_RESULT, 1));
    ASSERT_TRUE(Recorder::Get().WaitForCount(1, VEXOIOCTL_CLEAR_RESULT, 1));
    // Events of both boards are mixed in one list, so they are picked out by board. A result code
    // is the request code plus 256, and taking 256 off gives back the sequence that was sent.
    for (uint32_t board : {0u, 1u}) {
        std::vector<uint32_t> codes;
        for (const auto& e : Recorder::Get().Events())
            if (e.board == board) codes.push_back(e.code - 256);
        EXPECT_EQ(codes, std::vector<uint32_t>(std::begin(sequence), std::end(sequence)))
            << "board " << board;
        for (const auto& e : Recorder::Get().Events()) {
            if (e.board == board) {
                EXPECT_FALSE(e.Failed()) << e.code;
            }
        }
    }
}

TEST_F(RequestsTest, ArgumentChecksRefuseAtOnce) {
    ASSERT_EQ(sim.Create(kQuiet), 0u);
    // Processors 1 and 2 are used with success in these tests; 4 and 0 are refused. good serves
    // the rows whose defect lies elsewhere, in the pointer, the size or the board number.
    SetPciRequest badCpu{0, 4}, zeroCpu{0, 0}, good{0, 1};
    char unterminated[4] = {'1', '0', '.', '0'};
    char shortAddress[] = "10.0.0";
    char empty[] = "";
    char name[] = "x.out";
    // The four bytes are all characters, so there is no zero within the given size. The library
    // must find this from the size and not read on.
    LoadRequest noTerminator{{PFILETYPE_NAME, unterminated, 4}, 0};
    LoadRequest badType{{2, name, sizeof name}, 0};
    // A load from memory needs both an address and a size; this record and the next one each lack
    // one of them.
    LoadRequest memoryWithoutSize{{PFILETYPE_MEMORY, name, 0}, 0};
    LoadRequest sizeWithoutMemory{{PFILETYPE_MEMORY, nullptr, 10}, 0};
    LoadRequest unknownFlag{{PFILETYPE_NAME, name, sizeof name}, 0x100};
    uint32_t one = 1;
    uint8_t data[16] = {};
    BlockRequest block{0x80000000u, sizeof data, data};
    BlockRequest noBuffer{0x80000000u, sizeof data, nullptr};
    BlockRequest noSize{0x80000000u, 0, data};
    BlockRequest huge{0, 0x10000001u, data};
    auto record = std::make_unique<VEXOTestRequest>();
    // Four bytes above the limit: the pointer to this record is valid, and what must be refused is
    // the size inside it.
    record->BufSize = VEXOTEST_MAX_BUFFER + 4;
    // The VEXOTEST requests take the address of a pointer to the record, not the record itself.
    // The input size is therefore that of a pointer, and a null pointer inside a valid argument
    // has to be caught as well.
    void* recordAddress = record.get();
    void* noRecord = nullptr;
    // One row per refused call. A row keeps the rest of its arguments usable where it can, so that
    // the expected code points to a single defect: board 16 with a good SET_PCI gives RET_NO_ROOM,
    // a null pointer with the right size gives RET_BAD_ARGUMENTS. The loop passes no output
    // buffer, which is the defect of the GET_PCI rows. Result codes are not requests and give
    // RET_NOT_SUPPORTED, like unknown numbers.
    struct Case {
        uint32_t board, code;
        void* in;
        uint32_t inSize;
        uint32_t expected;
    } cases[] = {
        {0, VEXOIOCTL_SET_PCI, nullptr, 8, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_SET_PCI, &good, 4, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_SET_PCI, &badCpu, 8, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_SET_PCI, &zeroCpu, 8, RET_BAD_ARGUMENTS},
        {16, VEXOIOCTL_SET_PCI, &good, 8, RET_NO_ROOM},
        {17, VEXOIOCTL_CONNECT, nullptr, 0, RET_NO_ROOM},
        {0, VEXOIOCTL_SET_NET, unterminated, 4, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_SET_NET, shortAddress, sizeof shortAddress, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_SET_NET, empty, 1, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_LOAD_OUTFILE, &noTerminator, sizeof noTerminator, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_LOAD_IMAGEFILE, &badType, sizeof badType, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_LOAD_IMAGEFILE, &memoryWithoutSize, sizeof memoryWithoutSize, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_LOAD_IMAGEFILE, &sizeWithoutMemory, sizeof sizeWithoutMemory, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_LOAD_OUTFILE, &unknownFlag, sizeof unknownFlag, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_LOAD_OUTFILE, &unknownFlag, 12, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_RESET, &one, 4, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_RESET, nullptr, 0, RET_BAD_ARGUMENTS},
        {VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI, nullptr, 0, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_GET_PCI, nullptr, 0, RET_BAD_ARGUMENTS},
        {0, 9999, nullptr, 0, RET_NOT_SUPPORTED},
        {0, VEXOIOCTL_CONNECT_RESULT, nullptr, 0, RET_NOT_SUPPORTED},
        {0, VEXOIOCTL_READBLOCK, nullptr, sizeof block, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_WRITEBLOCK, &block, sizeof block - 4, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_SETBLOCK, &noBuffer, sizeof noBuffer, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_READBLOCK, &noBuffer, sizeof noBuffer, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_XORBLOCK, &noSize, sizeof noSize, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_COMPAREBLOCK, &huge, sizeof huge, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_VEXOTEST, &noRecord, sizeof noRecord, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_VEXOTEST_BYDRIVER, &recordAddress, 4, RET_BAD_ARGUMENTS},
        {0, VEXOIOCTL_VEXOTEST_BYDRIVER, &recordAddress, sizeof recordAddress, RET_BAD_ARGUMENTS},
        {1, VEXOIOCTL_STARTBOARDSINTS, nullptr, 0, RET_BAD_ARGUMENTS},
        {16, VEXOIOCTL_STOPBOARDSINTS, nullptr, 0, RET_NO_ROOM},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim.Call(c.board, c.code, c.in, c.inSize), c.expected)
            << "code " << c.code << " board " << c.board;
    // Latency is 0 here, so a request that was queued in spite of its refusal would normally have
    // its result within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Recorder::Get().Events().empty()) << "a refused request never completes";
}

// These requests are well formed, so the call itself returns 0 and the error arrives in the first
// word of the result. The steps build on each other: each expectation depends on what the earlier
// requests did to the boards, so the order must be kept.
TEST_F(RequestsTest, StateErrorsCompleteWithTheirWords) {
    ASSERT_EQ(sim.Create(kQuiet), 0u);
    EXPECT_EQ(sim.Run(0, VEXOIOCTL_CONNECT).Word(0), SIMERR_NOT_SET);
    EXPECT_EQ(SetPci(0, 5, 1).Word(0), SIMERR_INDEX_RANGE);
    Event cpu = SetPci(0, 0, 2);
    EXPECT_EQ(cpu.Word(0), SIMERR_CPU_MISMATCH);
    EXPECT_EQ(cpu.Word(4), 1u) << "the processor the board has";
    EXPECT_FALSE(SetPci(0, 0, 1).Failed());
    // Index 1 with processor 2 is a valid pair, as board 1 shows below, so the error can only mean
    // that board 0 already has its PCI board.
    EXPECT_EQ(SetPci(0, 1, 2).Word(0), SIMERR_ALREADY_SET);
    // Index 0 is held by board 0. One PCI board cannot serve two board numbers.
    EXPECT_EQ(SetPci(1, 0, 1).Word(0), SIMERR_IN_USE);
    // PCI board 1 has no image in its flash: nothing runs on it until it is loaded.
    EXPECT_FALSE(SetPci(1, 1, 2).Failed());
    EXPECT_EQ(sim.Run(1, VEXOIOCTL_CONNECT).Word(0), SIMERR_NOT_LOADED);
    EXPECT_FALSE(LoadOut(1, DemoOut(2)).Failed());
    EXPECT_FALSE(sim.Run(1, VEXOIOCTL_CONNECT).Failed());
    // Loading has to come before CONNECT; on a connected board it fails even with the file that
    // was accepted a moment ago.
    EXPECT_EQ(LoadOut(1, DemoOut(2)).Word(0), SIMERR_CONNECTED);
    // PCI board 0 boots from its flash at power-on, so it connects without a load.
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CONNECT).Failed());
    // Network boards run on their own and are not loaded or asked for PCI data.
    EXPECT_FALSE(SetNet(2, "10.0.0.100").Failed());
    // The address without a port and the one with port 22222 name the same network board.
    EXPECT_EQ(SetNet(3, "10.0.0.100:22222").Word(0), SIMERR_IN_USE);
    EXPECT_EQ(LoadOut(2, DemoOut(1)).Word(0), SIMERR_NOT_PCI);
    EXPECT_EQ(sim.Run(2, VEXOIOCTL_GETNUMBER).Word(0), SIMERR_NOT_PCI);
    EXPECT_FALSE(sim.Run(2, VEXOIOCTL_CONNECT).Failed());
    // CLEAR gives the boards back; another board number can take them.
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CLEAR).Failed());
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CLEAR).Failed()) << "clearing a free board is harmless";
    // Index 0 was held by board 0 until the CLEAR; without that, board 3 would get SIMERR_IN_USE
    // as board 1 did.
    EXPECT_FALSE(SetPci(3, 0, 1).Failed());
}

// One configured fault of CONNECT and what a first and a second CONNECT must then do.
struct FaultCase {
    // The text after "Fault.CONNECT=" in the section of board 0.
    const char* fault;
    uint32_t firstReturn;  // of the first CONNECT
    bool firstCompletes;   // within the wait below
    uint32_t minDelayMs;   // of the first completion
    bool firstFails;       // its words are the injected ones
    bool secondSucceeds;   // a second CONNECT (after a DISCONNECT)
};

// Takes the fixture's helpers from RequestsTest and adds the parameter, so sim is set up anew for
// each case.
class FaultTest : public RequestsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, ConnectFaults) {
    const FaultCase& c = GetParam();
    ASSERT_EQ(sim.Create(std::string(kQuiet) + "[Board0]\nFault.CONNECT=" + c.fault + "\n"), 0u);
    ASSERT_FALSE(SetPci(0, 0, 1).Failed());
    // Taken before the call, so the time measured to the callback includes the whole delay and
    // cannot come out shorter than it.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_CONNECT), c.firstReturn);
    // WaitForCount returns early when the result arrives, so 2000 ms is only a ceiling. For a
    // result that must not come, the full 80 ms are spent, which is why that wait is short.
    bool came = Recorder::Get().WaitForCount(0, VEXOIOCTL_CONNECT_RESULT, 1, c.firstCompletes ? 2000 : 80);
    EXPECT_EQ(came, c.firstCompletes);
    if (came) {
        Event e = Recorder::Get().EventsOf(0, VEXOIOCTL_CONNECT_RESULT)[0];
        EXPECT_GE(e.when - start, std::chrono::milliseconds(c.minDelayMs));
        EXPECT_EQ(e.Failed(), c.firstFails);
        if (c.firstFails) {
            // "result 0x55 1 2 3 4" gives the five words in order: 0x55 at offset 0 and 4 at
            // offset 16.
            EXPECT_EQ(e.Word(0), 0x55u);
            EXPECT_EQ(e.Word(16), 4u);
        }
    }
    // The board goes on serving requests after a fault.
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_DISCONNECT).Failed());
    uint32_t second = sim.Call(0, VEXOIOCTL_CONNECT);
    if (c.secondSucceeds) {
        EXPECT_EQ(second, 0u);
        // Number of CONNECT results already recorded, and so the index of the next one. For "delay
        // 60" it is 1: the test waits for two results and looks at the second. For "refuse 9 count
        // 1" it is 0, because the refused call left no result.
        size_t before = c.firstCompletes ? 1 : 0;
        ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_CONNECT_RESULT, before + 1));
        EXPECT_FALSE(Recorder::Get().EventsOf(0, VEXOIOCTL_CONNECT_RESULT)[before].Failed());
    } else {
        // A lasting fault must show the same return again: 9 for "refuse 9", but 0 for the
        // injected result, whose failure is in the words and not in the return.
        EXPECT_EQ(second, c.firstReturn);
    }
}

// "count 1" limits a fault to the first CONNECT, so the second succeeds; without it the fault
// stays. The delayed case also succeeds twice, since a delay does not change the outcome.
INSTANTIATE_TEST_SUITE_P(Cases, FaultTest,
                         ::testing::Values(FaultCase{"refuse 9", 9, false, 0, false, false},
                                           FaultCase{"refuse 9 count 1", 9, false, 0, false, true},
                                           FaultCase{"result 0x55 1 2 3 4", 0, true, 0, true, false},
                                           FaultCase{"delay 60", 0, true, 60, false, true},
                                           FaultCase{"never count 1", 0, false, 0, false, true}));

TEST_F(RequestsTest, AFaultedResultChangesNothingOnTheBoard) {
    ASSERT_EQ(sim.Create(std::string(kQuiet) + "[Board0]\nFault.CONNECT=result 0x55 1 2 3 4\n"), 0u);
    ASSERT_FALSE(SetPci(0, 0, 1).Failed());
    EXPECT_TRUE(sim.Run(0, VEXOIOCTL_CONNECT).Failed());
    uint32_t size = 16;
    void* buffer = nullptr;
    // A message buffer is given out only for a connected board, so the refusal shows that the
    // CONNECT with the injected words did not connect it.
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer), RET_WRONG_STATE)
        << "the board was not connected";
}

// No board is set, so the answers are errors, but each request still has one. WaitForCount counts
// events recorded since CREATE, so answers that came before the wait began are included.
TEST_F(RequestsTest, AResultMayComeBeforeTheCallReturns) {
    ASSERT_EQ(sim.Create(kQuiet), 0u);
    // With no latency the board's thread may answer at once; the answer is not lost.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(sim.Call(0, VEXOIOCTL_GETNUMBER), 0u);
    EXPECT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_GETNUMBER_RESULT, 20));
}

}  // namespace
}  // namespace simtest
