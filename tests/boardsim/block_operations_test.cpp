// The five block operations on a board's memory: what each does to it, the result words, where
// the memory can be reached, and the order of a board's requests.
#include <mutex>
#include <set>
#include <thread>

#include "block_fixture.h"

namespace simtest {
namespace {

using namespace boardsim;

// Exercises the five block operations of the simulated board through the library calls and checks
// memory, result words, timing figures and order. Tests begin with Start, which creates the bench
// and attaches board 0, because the operations need a board with memory. Block, Read and Write go
// through Run and get the result before they return; the tests of order use Call, which returns on
// acceptance, and then wait on the Recorder. Buffers that a read fills must therefore live until
// its result has come.
class BlockOperationsTest : public BlockFixture {};

TEST_F(BlockOperationsTest, WriteReadCompareOnTheExchangeBuffer) {
    Start();
    std::vector<uint8_t> data = Bytes(4096);
    // The offset of 0x100 leaves room in front of the area, so that a write starting too early
    // would be seen below.
    Event write = Block(VEXOIOCTL_WRITEBLOCK, kBuffer + 0x100, data);
    ASSERT_EQ(write.data.size(), VEXO_BLOCK_RESULT_SIZE);
    EXPECT_FALSE(write.Failed());
    EXPECT_GT(write.Word(VEXO_RESULT_PERFORM), 0u);
    EXPECT_EQ(Read(kBuffer + 0x100, 4096), data);
    EXPECT_EQ(Read(kBuffer, 4), std::vector<uint8_t>(4, 0)) << "nothing written before the area";

    Event same = Block(VEXOIOCTL_COMPAREBLOCK, kBuffer + 0x100, data);
    EXPECT_FALSE(same.Failed());
    EXPECT_EQ(same.Word(VEXO_RESULT_XOR), 0u);
    std::vector<uint8_t> other = data;
    other[13] ^= 0x01;  // word 3, byte 1
    other[30] ^= 0x80;  // word 7
    // Two words differ, but the result names the first alone: byte 13 is byte 1 of word 3, so 0x01
    // appears as 0x00000100, and the 0x80 of word 7 is absent.
    Event differs = Block(VEXOIOCTL_COMPAREBLOCK, kBuffer + 0x100, other);
    // Word 0 stays 0 because the request itself was carried out; a difference in the data is told
    // by word 4.
    EXPECT_EQ(differs.Word(0), 0u);
    EXPECT_EQ(differs.Word(4), BLOCKERR_DIFFERENCE);
    EXPECT_EQ(differs.Word(VEXO_RESULT_XOR), 0x00000100u) << "the xor of the first differing words";
    EXPECT_EQ(Read(kBuffer + 0x100, 4096), data) << "compare changes nothing";
}

TEST_F(BlockOperationsTest, SetThenXorOfTheSameDataFindsNoDifference) {
    Start();
    std::vector<uint8_t> pattern = Bytes(1024);
    EXPECT_FALSE(Block(VEXOIOCTL_SETBLOCK, kBuffer, pattern).Failed());
    Event x = Block(VEXOIOCTL_XORBLOCK, kBuffer, pattern);
    EXPECT_FALSE(x.Failed());
    EXPECT_EQ(x.Word(VEXO_RESULT_XOR), 0u);

    std::vector<uint8_t> other = pattern;
    other[0] ^= 0x01;
    other[1021] ^= 0x40;  // word 255, byte 1
    // Unlike compare, xor gathers the differences of all words: 0x01 from byte 0 and 0x40 from
    // byte 1 of word 255, which is 0x4000, together give 0x4001.
    Event differs = Block(VEXOIOCTL_XORBLOCK, kBuffer, other);
    EXPECT_EQ(differs.Word(4), BLOCKERR_DIFFERENCE);
    EXPECT_EQ(differs.Word(VEXO_RESULT_XOR), 0x00004001u) << "the bits that differ anywhere";
    EXPECT_EQ(Read(kBuffer, 1024), pattern) << "xor does not store its result";
}

// Six bytes are one whole word and half of another. The change in byte 5 is byte 1 of the second
// word, so 0x10 appears as 0x1000; an operation that handled whole words alone would miss it.
TEST_F(BlockOperationsTest, ATrailingPartOfAWordCounts) {
    Start();
    std::vector<uint8_t> six = Bytes(6);
    Write(kBuffer, six);
    six[5] ^= 0x10;
    Event differs = Block(VEXOIOCTL_COMPAREBLOCK, kBuffer, six);
    EXPECT_EQ(differs.Word(VEXO_RESULT_XOR), 0x00001000u);
}

TEST_F(BlockOperationsTest, PerformCountGrowsWithTheSize) {
    Start();
    for (uint32_t code : {VEXOIOCTL_READBLOCK, VEXOIOCTL_WRITEBLOCK, VEXOIOCTL_COMPAREBLOCK,
                          VEXOIOCTL_SETBLOCK, VEXOIOCTL_XORBLOCK}) {
        // Starting at 0 also demands a count above zero for the smallest size.
        uint32_t previous = 0;
        for (uint32_t size : {16u, 4096u, 65536u}) {
            std::vector<uint8_t> data(size, 0);
            uint32_t perform = Block(code, kBuffer, data).Word(VEXO_RESULT_PERFORM);
            EXPECT_GT(perform, previous) << "code " << code << " size " << size;
            previous = perform;
        }
        // About the cost of the words: 65536 bytes take between 3/32 and 7/32 ticks a word.
        EXPECT_GE(previous, 16384u * 3 / 32) << code;
        // 65536 bytes are 16384 words, so the count has to lie from 1536 to 4096. The
        // multiplication comes first, since 3 / 32 in integers would be 0.
        EXPECT_LE(previous, 16384u * 8 / 32) << code;
    }
}

struct Reach {
    const char* name;
    bool reset;  // RESET first: the processor is held in reset
    uint32_t address;
    uint32_t size;
    uint32_t ioctlErr;  // of the result, 0 for success
};

// Builds on the block fixture and adds the parameter, so a case can start the board and, if asked,
// put it into reset.
class ReachTest : public BlockOperationsTest, public ::testing::WithParamInterface<Reach> {};

TEST_P(ReachTest, TheMemoryTheHostCanReach) {
    const Reach& c = GetParam();
    Start();
    if (c.reset) Reset();
    // The three operations whose outcome does not depend on what the memory holds, so one expected
    // error fits them all.
    for (uint32_t code : {VEXOIOCTL_READBLOCK, VEXOIOCTL_WRITEBLOCK, VEXOIOCTL_SETBLOCK}) {
        std::vector<uint8_t> data(c.size, 0xEE);
        Event e = Block(code, c.address, data);
        EXPECT_EQ(e.data.size(), VEXO_BLOCK_RESULT_SIZE);
        EXPECT_EQ(e.Word(0), c.ioctlErr) << code;
        if (c.ioctlErr != 0) {
            // It is the start address of the request, not the first address out of reach: eight
            // bytes from 0x8000FFFC leave the buffer at 0x80010000, but 0x8000FFFC is reported.
            EXPECT_EQ(e.Word(4), c.address) << "VEXOError names the address";
            EXPECT_EQ(e.Word(VEXO_RESULT_PERFORM), 0u);
            if (code == VEXOIOCTL_READBLOCK) {
                // The fill of 0xEE shows that not even the reachable part of a failing read was
                // copied.
                EXPECT_EQ(data, std::vector<uint8_t>(c.size, 0xEE))
                    << "a failed read leaves the host's buffer";
            }
        }
    }
}

// The cases stand on both sides of each border. A block that lies partly outside is refused as a
// whole: eight bytes from 0x3FFFC would end at 0x40004, four bytes past L2. L2 can be reached just
// while the processor is in reset, whereas the exchange buffer can be reached in both states.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReachTest,
    ::testing::Values(Reach{"BufferWhileRunning", false, kBuffer, kBufferSize, 0},
                      Reach{"BufferEnd", false, kBuffer + kBufferSize - 4, 4, 0},
                      Reach{"PastTheBuffer", false, kBuffer + kBufferSize - 4, 8, SIMERR_BLOCK_RANGE},
                      Reach{"BeforeTheBuffer", false, kBuffer - 4, 8, SIMERR_BLOCK_RANGE},
                      Reach{"L2WhileRunning", false, 0, 0x40000, SIMERR_L2_RUNNING},
                      Reach{"L2InReset", true, 0, 0x40000, 0},
                      Reach{"PastL2", true, 0x3FFFC, 8, SIMERR_BLOCK_RANGE},
                      Reach{"BufferInReset", true, kBuffer, 64, 0}),
    [](const ::testing::TestParamInfo<Reach>& info) { return std::string(info.param.name); });

// Board 1 was not attached at all and board 2 is attached through the network, so the two must
// fail with different errors although the request is the same.
TEST_F(BlockOperationsTest, BoardsWithoutMemoryFailWithTheirWords) {
    Start();
    std::vector<uint8_t> data(16, 0);
    BlockRequest r{kBuffer, 16, data.data()};
    EXPECT_EQ(sim.Run(1, VEXOIOCTL_READBLOCK, &r, sizeof r).Word(0), SIMERR_NOT_SET);
    std::string ip = "10.0.0.100";
    ASSERT_FALSE(sim.Run(2, VEXOIOCTL_SET_NET, ip.data(), static_cast<uint32_t>(ip.size() + 1)).Failed());
    EXPECT_EQ(sim.Run(2, VEXOIOCTL_WRITEBLOCK, &r, sizeof r).Word(0), SIMERR_NOT_PCI);
}

TEST_F(BlockOperationsTest, L2KeepsItsDataOverAReset) {
    Start();
    // Needed before the write, since L2 cannot be reached while the processor runs. The second
    // reset below is the one under test.
    Reset();
    std::vector<uint8_t> data = Bytes(0x40000, 5);
    Write(0, data);
    Reset();
    EXPECT_EQ(Read(0, 0x40000), data);
}

// Call does not wait, so the second write and the read are handed over without looking at earlier
// results. The value read tells which write came last and whether the data was copied at the call.
TEST_F(BlockOperationsTest, RequestsOfABoardRunInOrderAndTakeTheirDataWhenAccepted) {
    Start();
    std::vector<uint8_t> a(256, 0xAA), b(256, 0xBB), read(256, 0);
    BlockRequest wa{kBuffer, 256, a.data()}, wb{kBuffer, 256, b.data()}, r{kBuffer, 256, read.data()};
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_WRITEBLOCK, &wa, sizeof wa), 0u);
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_WRITEBLOCK, &wb, sizeof wb), 0u);
    std::fill(b.begin(), b.end(), 0xCC);  // after the call: the library has its own copy
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_READBLOCK, &r, sizeof r), 0u);
    // The read was requested last, so its result means the two writes are done as well and the
    // buffer is filled.
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_READBLOCK_RESULT, 1));
    std::vector<uint32_t> codes;
    // The code limit leaves out the result of attaching the board, which Start has caused.
    for (const auto& e : Recorder::Get().Events())
        if (e.board == 0 && e.code >= VEXOIOCTL_READBLOCK_RESULT) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{VEXOIOCTL_WRITEBLOCK_RESULT, VEXOIOCTL_WRITEBLOCK_RESULT,
                                            VEXOIOCTL_READBLOCK_RESULT}));
    // 0xAA would mean the writes were swapped, 0xCC that the library used the caller's buffer
    // after the call had returned.
    EXPECT_EQ(read, std::vector<uint8_t>(256, 0xBB));
}

// The variation has to start afresh with a new bench, otherwise the second run would continue the
// series and its eight counts would not match the first.
TEST_F(BlockOperationsTest, PerformCountsJitterButRepeatPerBench) {
    std::vector<uint32_t> first;
    for (int run = 0; run < 2; ++run) {
        Start();
        std::vector<uint32_t> counts;
        std::vector<uint8_t> data(8192, 0);
        for (int i = 0; i < 8; ++i) counts.push_back(Block(VEXOIOCTL_READBLOCK, kBuffer, data).Word(32));
        EXPECT_GT(std::set<uint32_t>(counts.begin(), counts.end()).size(), 1u) << "the figures vary a little";
        if (run == 0) {
            first = counts;
        } else {
            EXPECT_EQ(counts, first) << "the same bench gives the same figures";
        }
        // Ends the bench so that Start can create the next one in the same fixture.
        sim.Destroy();
    }
}

// Faults of the bench on block operations: what three operations in a row see.
struct DataFault {
    const char* name;
    const char* bench;  // [Board0] lines
    uint32_t code;
    // Indexed by the operation's turn, which is how faults limited by skip and count are told from
    // lasting ones.
    bool differs[3];  // a difference seen by each of the three operations
};

class DataFaultTest : public BlockOperationsTest, public ::testing::WithParamInterface<DataFault> {};

TEST_P(DataFaultTest, ThreeOperationsInARow) {
    const DataFault& c = GetParam();
    Start(std::string("[Board0]\n") + c.bench + "\n");
    std::vector<uint8_t> data = Bytes(512);
    Write(kBuffer, data);
    for (int i = 0; i < 3; ++i) {
        if (c.code == VEXOIOCTL_READBLOCK) {
            // Read also expects the request to succeed, so a flipped byte shows in the data alone
            // and not in the result.
            EXPECT_EQ(Read(kBuffer, 512) != data, c.differs[i]) << i;
        } else {
            Event e = Block(c.code, kBuffer, data);
            // Compare and xor must tell of the difference twice, by a failed result and by a
            // non-zero xor word.
            EXPECT_EQ(e.Failed(), c.differs[i]) << i;
            EXPECT_EQ(e.Word(VEXO_RESULT_XOR) != 0, c.differs[i]) << i;
        }
    }
}

// The stuck bits rely on the pattern: byte 0x10 is 16 * 7 + 3 = 115, or 0x73. Its bit 2 is 0, so
// holding it at 1 makes a difference each time, while bit 0 is already 1 and a bit stuck there
// goes unnoticed. "skip 1 count 1" spares the first read and hits the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFaultTest,
    ::testing::Values(
        DataFault{"TransientReadFlip",
                  "Fault.READBLOCK=flip 3 0x80 count 1",
                  VEXOIOCTL_READBLOCK,
                  {true, false, false}},
        DataFault{"ReadFlipAfterOne",
                  "Fault.READBLOCK=flip 3 0x80 skip 1 count 1",
                  VEXOIOCTL_READBLOCK,
                  {false, true, false}},
        DataFault{"StuckBitReads", "StuckBit=0x80000010 2 1", VEXOIOCTL_READBLOCK, {true, true, true}},
        DataFault{"StuckBitCompares", "StuckBit=0x80000010 2 1", VEXOIOCTL_COMPAREBLOCK, {true, true, true}},
        DataFault{"StuckBitXors", "StuckBit=0x80000010 2 1", VEXOIOCTL_XORBLOCK, {true, true, true}},
        DataFault{
            "StuckAtItsLevel", "StuckBit=0x80000010 0 1", VEXOIOCTL_COMPAREBLOCK, {false, false, false}},
        DataFault{"CompareOnce",
                  "Fault.COMPAREBLOCK=difference 0x10 count 1",
                  VEXOIOCTL_COMPAREBLOCK,
                  {true, false, false}},
        DataFault{"ComparePersistent",
                  "Fault.COMPAREBLOCK=difference 0x10",
                  VEXOIOCTL_COMPAREBLOCK,
                  {true, true, true}},
        DataFault{
            "XorTwice", "Fault.XORBLOCK=difference 0x10 count 2", VEXOIOCTL_XORBLOCK, {true, true, false}}),
    [](const ::testing::TestParamInfo<DataFault>& info) { return std::string(info.param.name); });

// Without a count the fault hits each read, so one is enough. Byte 3 was written as 0x18 and comes
// back as 0x98, with its neighbours unchanged.
TEST_F(BlockOperationsTest, ReadFlipChangesOnlyTheByteNamed) {
    Start("[Board0]\nFault.READBLOCK=flip 3 0x80\n");
    std::vector<uint8_t> data = Bytes(64);
    Write(kBuffer, data);
    std::vector<uint8_t> read = Read(kBuffer, 64);
    data[3] ^= 0x80;
    EXPECT_EQ(read, data);
}

TEST_F(BlockOperationsTest, ABlockOperationThatNeverCompletesLeavesTheBoardServing) {
    Start("[Board0]\nFault.READBLOCK=never count 1\n");
    std::vector<uint8_t> data(64, 0xEE);
    BlockRequest r{kBuffer, 64, data.data()};
    // Call is used because Run waits for a result, and this one does not come.
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_READBLOCK, &r, sizeof r), 0u);
    // A short wait is enough, as the bench has no latency and a result would come at once.
    EXPECT_FALSE(Recorder::Get().WaitForCount(0, VEXOIOCTL_READBLOCK_RESULT, 1, 50));
    EXPECT_EQ(data, std::vector<uint8_t>(64, 0xEE)) << "it did nothing";
    // The fault is used up, so this read succeeds. The zeros come from the board's untouched
    // memory.
    EXPECT_EQ(Read(kBuffer, 64), std::vector<uint8_t>(64, 0));
}

// The fault line gives five words, which is 20 bytes, but the block result is longer and must keep
// its length. 0x8101 is the code for a difference, yet the xor word stays 0 because the data did
// match.
TEST_F(BlockOperationsTest, AResultFaultKeepsTheRecordSize) {
    Start("[Board0]\nFault.XORBLOCK=result 0 0x8101 0 0 0\n");
    std::vector<uint8_t> data(64, 0);
    Event e = Block(VEXOIOCTL_XORBLOCK, kBuffer, data);
    EXPECT_EQ(e.data.size(), VEXO_BLOCK_RESULT_SIZE);
    EXPECT_EQ(e.Word(4), BLOCKERR_DIFFERENCE);
    EXPECT_EQ(e.Word(VEXO_RESULT_XOR), 0u);
}

// An idle board carries a block operation out while it is accepted; its result still comes from
// the board's thread, never from inside the caller's VEXOIOCtl.
TEST_F(BlockOperationsTest, OperationsOfAnIdleBoardRunAtOnceAndReportFromTheBoardsThread) {
    std::mutex m;
    std::set<std::thread::id> reporters;
    HostBehaviour host;
    host.hook = [&](const Event& e) {
        // The hook also sees the event of attaching the board, which may not count as a block
        // result.
        if (e.code < VEXOIOCTL_READBLOCK_RESULT || e.code > VEXOIOCTL_XORBLOCK_RESULT) return;
        std::lock_guard<std::mutex> g(m);
        reporters.insert(std::this_thread::get_id());
    };
    Start("", host);
    std::vector<uint8_t> data = Bytes(4096);
    for (int i = 0; i < 20; ++i) {
        Write(kBuffer, data);
        EXPECT_EQ(Read(kBuffer, 4096), data);
        EXPECT_FALSE(Block(VEXOIOCTL_COMPAREBLOCK, kBuffer, data).Failed());
    }
    // Asked before Destroy, since the figures come from the running library.
    EXPECT_GT(Stats().blockOpsAtOnce, 0u);
    // The hook of the last result may still run when its wait has seen it: no callback comes
    // once the library is destroyed, before the hook's set goes out of scope.
    EXPECT_EQ(sim.Destroy(), 0u);
    std::lock_guard<std::mutex> g(m);
    // One thread for sixty results; the next check makes sure that it is not the thread that made
    // the calls.
    EXPECT_EQ(reporters.size(), 1u) << "every result from the board's thread";
    EXPECT_EQ(reporters.count(std::this_thread::get_id()), 0u);
}

// Operations without latency behind one that waits run in their turn, on the data they had
// when they were accepted.
TEST_F(BlockOperationsTest, OperationsBehindAWaitingOneRunInTheirTurn) {
    Start("[Board0]\nLatency.WRITEBLOCK=30\n");
    std::vector<uint8_t> a(512, 0xAA), read(512, 0);
    BlockRequest w{kBuffer, 512, a.data()}, r{kBuffer, 512, read.data()}, x{kBuffer, 512, a.data()};
    // Taken as a base before the requests, so that what Start may have caused does not matter.
    uint32_t atOnce = Stats().blockOpsAtOnce;
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_WRITEBLOCK, &w, sizeof w), 0u);
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_READBLOCK, &r, sizeof r), 0u);
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_XORBLOCK, &x, sizeof x), 0u);
    // Done while the write may still be waiting. If the xor looked at this buffer later, 0x55
    // against 0xAA in memory would give a difference.
    std::fill(a.begin(), a.end(), 0x55);  // the xor has its own copy
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_XORBLOCK_RESULT, 1));
    std::vector<uint32_t> codes;
    for (const auto& e : Recorder::Get().Events())
        if (e.board == 0 && e.code >= VEXOIOCTL_READBLOCK_RESULT) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{VEXOIOCTL_WRITEBLOCK_RESULT, VEXOIOCTL_READBLOCK_RESULT,
                                            VEXOIOCTL_XORBLOCK_RESULT}));
    EXPECT_EQ(read, std::vector<uint8_t>(512, 0xAA)) << "the read came after the write";
    EXPECT_FALSE(Recorder::Get().EventsOf(0, VEXOIOCTL_XORBLOCK_RESULT)[0].Failed());
    EXPECT_EQ(Stats().blockOpsAtOnce, atOnce) << "nothing ran past the waiting write";
}

// Two threads of the host on one board, which also sends its heartbeat: each thread's requests
// keep their order whether they run at once or wait for the board, and every result comes.
TEST_F(BlockOperationsTest, TwoCallersOfOneBoardKeepTheirOrder) {
    Start("[Board0]\nHeartbeatMs=1\n");
    ASSERT_FALSE(sim.Run(0, VEXOIOCTL_CONNECT).Failed());
    constexpr int kRounds = 100;
    constexpr uint32_t kSize = 512;
    // Consecutive rounds differ by 7 in each byte, so data left from the round before cannot pass
    // for the current one.
    auto pattern = [](int caller, int round) {
        std::vector<uint8_t> v(kSize);
        for (uint32_t k = 0; k < kSize; ++k) v[k] = static_cast<uint8_t>(caller * 31 + round * 7 + k);
        return v;
    };
    // Allocated in full before the threads start and not resized, because the board fills these
    // buffers after the calls have returned.
    std::vector<std::vector<uint8_t>> reads(kRounds, std::vector<uint8_t>(kSize, 0));
    // The first writes its area and compares it, the second writes its area and reads it back.
    std::thread first([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Goes out of scope at the end of the round, perhaps before the operations have run;
            // that works because the data is taken when a request is accepted.
            std::vector<uint8_t> p = pattern(0, i);
            BlockRequest r{kBuffer, kSize, p.data()};
            EXPECT_EQ(sim.Call(0, VEXOIOCTL_WRITEBLOCK, &r, sizeof r), 0u);
            EXPECT_EQ(sim.Call(0, VEXOIOCTL_COMPAREBLOCK, &r, sizeof r), 0u);
        }
    });
    std::thread second([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<uint8_t> p = pattern(1, i);
            // The second caller works 0x1000 bytes further on. With 512 bytes the areas do not
            // overlap, so a wrong value points to a mistake in order and not to the other caller.
            BlockRequest w{kBuffer + 0x1000, kSize, p.data()}, r{kBuffer + 0x1000, kSize, reads[i].data()};
            EXPECT_EQ(sim.Call(0, VEXOIOCTL_WRITEBLOCK, &w, sizeof w), 0u);
            EXPECT_EQ(sim.Call(0, VEXOIOCTL_READBLOCK, &r, sizeof r), 0u);
        }
    });
    first.join();
    second.join();
    // After the joins all requests have been accepted, but results may be outstanding. 200 writes,
    // 100 compares and 100 reads must arrive before the buffers are examined.
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_WRITEBLOCK_RESULT, 2 * kRounds, 10000));
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_COMPAREBLOCK_RESULT, kRounds, 10000));
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_READBLOCK_RESULT, kRounds, 10000));
    for (const Event& e : Recorder::Get().EventsOf(0, VEXOIOCTL_COMPAREBLOCK_RESULT))
        EXPECT_FALSE(e.Failed()) << "a compare saw another write";
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(reads[i], pattern(1, i)) << "round " << i;
}

}  // namespace
}  // namespace simtest
