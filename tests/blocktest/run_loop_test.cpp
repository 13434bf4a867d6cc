// The run loop's test pass against the fake library on its own thread: batches, the end when
// every board reached the batch limit, the keys, and Escape with the interrupts stopped.
#include "core/run_loop.h"

#include <deque>

#include "block_test_fixture.h"
#include "common/board_message.h"

namespace bttest {
namespace {

// Keys handed to the run loop, one per pass; each read notes how many requests came before.
struct ScriptedKeys {
    // The key hooks are static functions without an object to hold state, so the queue lives in a
    // function-local static. It outlives a single test, which is why SetUp clears it.
    static std::deque<int>& Keys() {
        static std::deque<int> keys;
        return keys;
    }
    static std::vector<size_t>& CallsAtRead() {
        static std::vector<size_t> at;
        return at;
    }
    // Has to point to the current test's library before the first Read, which dereferences it
    // without a check.
    static FakeBlockLibrary*& Library() {
        static FakeBlockLibrary* lib = nullptr;
        return lib;
    }
    // Read takes the front of the queue unconditionally, so the loop may call it only after this
    // returned true.
    static bool Available() { return !Keys().empty(); }
    static int Read() {
        CallsAtRead().push_back(Library()->Calls().size());
        int k = Keys().front();
        Keys().pop_front();
        return k;
    }
    static int Wait() { return -1; }
};

class RunLoopTest : public BlockTestFixture {
  protected:
    void SetUp() override {
        // Set ahead of the base SetUp so that the choice is already in place while the fixture is
        // built.
        threaded = true;
        BlockTestFixture::SetUp();
        ScriptedKeys::Keys().clear();
        ScriptedKeys::CallsAtRead().clear();
        ScriptedKeys::Library() = lib.get();
        host->keys = {&ScriptedKeys::Available, &ScriptedKeys::Read, &ScriptedKeys::Wait};
        // The firmware answers every test message with destination and source exchanged.
        lib->onSetInt = [this](uint32_t board) {
            std::vector<uint8_t>& mem = lib->Memory(board);
            uint32_t length = ReadU32(mem.data());
            // Word 0 holds the byte length of the message area and the first message starts at
            // offset 4. A 12-byte header must fit both in that area and in the board memory before
            // it is touched.
            for (uint32_t at = 4; at + 12 <= 4 + length && at + 12 <= mem.size();) {
                uint32_t len = ReadU16(&mem[at]);
                // A length below the header size ends the walk; a length of 0 would otherwise
                // leave the offset where it is and loop forever.
                if (len < 12) break;
                uint32_t d = ReadU32(&mem[at + 4]);
                WriteU32(&mem[at + 4], ReadU32(&mem[at + 8]));
                WriteU32(&mem[at + 8], d);
                // Messages start on four-byte boundaries: a length of 248 advances by 248, one of
                // 249 by 252.
                at += (len + 3) & ~3u;
            }
        };
    }
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const auto& c : lib->Calls()) codes.push_back(c.code);
        return codes;
    }
};

TEST_F(RunLoopTest, EndsWhenEveryBoardReachedTheBatchLimit) {
    host->options.global.TestSize = 4096;  // 4 iterations of 1024 bytes per batch
    for (int i = 0; i < 2; ++i) {
        AddTestBoard({.mode = 1,
                      .flags = TEST_BYAPPL | 0x17,
                      .bufSize = 1024,
                      .mesSize = 248,
                      .bufferAddr = 0x80000000,
                      .bufferSize = 4096});
        // With 4 iterations per batch, two steps of 2 cycles complete a batch, so a limit of 3
        // takes 6 steps and 12 cycles on each board.
        host->options.boards[i].StepIterations = 2;
    }
    host->blockTest.BatchLimit = 3;

    // No key is scripted, so the batch limit alone can end the loop. RunLoop also does the set-up
    // and frees the buffers itself, as the start lines and HasBuffers show below.
    RunLoop(*host);

    for (uint32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(Board(b).Batches, 3u);
        EXPECT_FALSE(Board(b).HasBuffers());
    }
    EXPECT_EQ(CountLines("Board 0, 4096 bytes data dispatched"), 3u);
    EXPECT_EQ(CountLines("Board 1, 4096 bytes data dispatched"), 3u);
    EXPECT_EQ(CountLines("   WRITE PerformCount per Buffer (Min=000100,Max=000100,Avr=000100)"), 6u);
    // Per board: 6 steps of 2 cycles, 6 interrupt checks with their reads, 6 interrupts.
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_SETBLOCK), 24u);
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_ISHOSTTOCPUINT), 12u);
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_SETHOSTTOCPUINT), 12u);
    // Both boards together make 24 reads in the test cycles and 12 more to fetch the answers, one
    // for each interrupt check.
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_READBLOCK), 24u + 12u);
    auto codes = Codes();
    EXPECT_EQ(codes.front(), VEXOIOCTL_STARTBOARDSINTS);
    EXPECT_EQ(codes.back(), VEXOIOCTL_STOPBOARDSINTS);
    // Nothing went wrong: no error line, and the answers matched.
    EXPECT_EQ(CountLines("Corrupted"), 0u);
    for (uint32_t level : levels) EXPECT_NE(level, static_cast<uint32_t>(LOG_ERROR));
    EXPECT_EQ(CountLines("BlockTest board"), 2u);
}

TEST_F(RunLoopTest, BusyBoardIsAskedAgainInTheNextPass) {
    host->options.global.TestSize = 1024;
    AddTestBoard({.mode = 1, .flags = TEST_BYAPPL | 0x07, .bufSize = 1024, .bufferSize = 4096});
    host->options.boards[0].StepIterations = 1;
    host->blockTest.BatchLimit = 2;
    // A 0 means the board is free and a 1 that it is still busy. Check one lets the first step
    // run, checks two and three skip it, and check four lets the second run: four checks but only
    // two steps, each completing a batch of one iteration.
    lib->intStates = {0, 1, 1, 0};
    RunLoop(*host);
    EXPECT_EQ(Board(0).Batches, 2u);
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_ISHOSTTOCPUINT), 4u);
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_SETBLOCK), 2u);
    // Interrupts not in use (usenotints): never started or stopped.
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_STARTBOARDSINTS) + lib->CountOf(VEXOIOCTL_STOPBOARDSINTS), 0u);
}

TEST_F(RunLoopTest, EscapeEndsTheTestAfterItsPassWithTheInterruptsStopped) {
    AddTestBoard({.mode = 1, .flags = TEST_BYAPPL | 0x17, .bufSize = 1024, .bufferSize = 4096});
    host->options.boards[0].StepIterations = 1;
    // One key is taken per pass. The 'z' selects no operation, so the first pass runs the full
    // sequence and Escape is read at the start of the second, which makes two iterations in total.
    ScriptedKeys::Keys() = {'z', kKeyEscape};
    RunLoop(*host);

    ASSERT_EQ(ScriptedKeys::CallsAtRead().size(), 2u);
    auto codes = Codes();
    // After Escape was read the pass still ran: check, step, interrupt; then the stop.
    std::vector<uint32_t> afterEscape(codes.begin() + ScriptedKeys::CallsAtRead()[1], codes.end());
    EXPECT_EQ(afterEscape, (std::vector<uint32_t>{
                               VEXOIOCTL_ISHOSTTOCPUINT, VEXOIOCTL_READBLOCK, VEXOIOCTL_SETBLOCK,
                               VEXOIOCTL_XORBLOCK, VEXOIOCTL_WRITEBLOCK, VEXOIOCTL_READBLOCK,
                               VEXOIOCTL_COMPAREBLOCK, VEXOIOCTL_SETHOSTTOCPUINT, VEXOIOCTL_STOPBOARDSINTS}));
    EXPECT_EQ(Board(0).Iteration, 2u);
    EXPECT_FALSE(Board(0).HasBuffers());
}

TEST_F(RunLoopTest, KeySelectsOneOperationAndAnyOtherKeyReturnsToTheFullSequence) {
    // The L2 test: no interrupts and no answer checks between the steps.
    AddTestBoard({.mode = 2, .flags = TEST_BYAPPL, .bufSize = 1024, .bufferAddr = 0, .bufferSize = 262144});
    host->options.boards[0].StepIterations = 2;
    ScriptedKeys::Keys() = {0xF7 /* ч */, 'q', kKeyEscape};
    uint32_t limitAfterSelection = 0;
    // A lambda used as a key hook cannot capture, so the test passes its local variable and the
    // host through statics that it sets before the loop starts.
    static uint32_t* limitSeen;
    limitSeen = &limitAfterSelection;
    static HostState* loopHost;
    loopHost = host.get();
    host->keys.read = [] {
        // Two keys are left once the selecting key has been taken, so this samples the limit after
        // the selection took effect and before 'q' undoes it.
        if (ScriptedKeys::Keys().size() == 2) *limitSeen = loopHost->blockTest.BatchLimit;
        return ScriptedKeys::Read();
    };
    RunLoop(*host);

    const uint32_t S = VEXOIOCTL_SETBLOCK, X = VEXOIOCTL_XORBLOCK, W = VEXOIOCTL_WRITEBLOCK,
                   R = VEXOIOCTL_READBLOCK, C = VEXOIOCTL_COMPAREBLOCK;
    std::vector<uint32_t> full = {S, X, W, R, C, S, X, W, R, C};
    // The first pass repeats the selected operation for both step iterations. The passes that read
    // 'q' and Escape each run the full sequence twice, so XOR runs 2 + 2 + 2 = 6 times at 100
    // counts each, the 600 checked below.
    std::vector<uint32_t> want = {X, X};
    want.insert(want.end(), full.begin(), full.end());
    want.insert(want.end(), full.begin(), full.end());
    EXPECT_EQ(Codes(), want);
    // While an operation is selected the limit is raised to its maximum, so the batch limit does
    // not cut the selected test short; 'q' brings back the normal limit.
    EXPECT_EQ(limitAfterSelection, 0xFFFFFFFFu);
    EXPECT_EQ(host->blockTest.SelectedOperation, 0u);
    EXPECT_EQ(host->blockTest.BatchLimit, 1000000u);
    EXPECT_EQ(CountLines("XorBlock operations..."), 1u);
    EXPECT_EQ(Stats(0, SLOT_XOR).PerformSum, 600u);
    EXPECT_EQ(Board(0).Iteration, 6u);
}

TEST_F(RunLoopTest, FailingStepEndsTheTest) {
    AddTestBoard({.mode = 2, .flags = TEST_BYDRIVER, .bufSize = 1024, .bufferAddr = 0, .bufferSize = 262144});
    lib->refuse[VEXOIOCTL_VEXOTEST_BYDRIVER] = 9;
    RunLoop(*host);
    // No key and no reachable batch limit ends this run. The single request shows that the refused
    // step is not retried.
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_VEXOTEST_BYDRIVER), 1u);
    EXPECT_TRUE(Logged("Can't execute VEXOTEST on board 0, returns 9 (0x0009)"));
}

TEST_F(RunLoopTest, WithoutTestBoardsNoTestRequestIsMade) {
    AddTestBoard({.mode = 0});
    // TestMode 0: the loop relays instead of testing; Escape ends it.
    ScriptedKeys::Keys() = {kKeyEscape};
    RunLoop(*host);
    EXPECT_TRUE(lib->Calls().empty());
}

}  // namespace
}  // namespace bttest
