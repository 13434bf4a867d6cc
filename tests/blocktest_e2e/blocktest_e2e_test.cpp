// The block test through the real vexoio and the simulated library: every executor in both
// modes, two runs appending to "BlockTest.log", an operation chosen by key, and faults of the
// bench showing their lines in the log and in "BlockTest.log".
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "block_run.h"

namespace blocktest_e2e {
namespace {

// Drives the block-test program as a separate process against a simulated board and judges it by
// its console output, its exit and its log file. A test gives the bench text to a BlockRun with
// SetBench, builds the command line with Args and starts it with Run. The steps passed to Run pair
// a text to wait for with the keys to send then, so the program is stopped by what it prints and
// not by time. BlockTestLog is read after the runs, because runs of one BlockRun share the log.
constexpr const char* kBench = "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n";
// The leading blanks pad the labels to eight characters and belong to the searched text, so a
// change of the column layout fails the tests too.
const char* const kSlots[] = {"    READ", "   WRITE", " COMPARE", "     SET", "     XOR"};

// The word goes on the command line, the text is what the start line prints for it.
struct Executor {
    const char* word;
    const char* text;
};
struct Mode {
    const char* word;
    const char* text;
    // Compared as text, so the spelling counts: address zero is printed as 0x0 and not filled up
    // to eight digits.
    const char* tmsAddr;
};

constexpr Executor kExecutors[] = {
    {"bydriver", "by driver"}, {"bydll", "by DLL"}, {"byappl", "by application"}};
constexpr Mode kModes[] = {{"blocktest", "Processor running, test buffer", "0x80000000"},
                           {"blocktestl2", "Processor in reset, test all L2", "0x0"}};

// The mode must stay first, because FaultRunTest picks its steps by args[0]. The 64k test size is
// the 65536 bytes the reports name, which is 16 buffers of 4096 bytes.
std::vector<std::string> Args(const char* mode, const char* executor, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {mode, executor, "testsize=64k", "bufsize=4096"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("noload");  // board 0 of the bench runs the program of its flash
    return args;
}

// Returns an empty string when there is no error line, so a comparison with "" prints the
// offending line itself when it fails.
std::string FirstError(const std::string& out) {
    std::vector<std::string> errors = ErrorLines(out);
    return errors.empty() ? std::string() : errors.front();
}

// With the processor running the answers of a step are checked before the next step: the
// second report comes after the answers of the first step were read.
const std::vector<BlockRun::Step> kAfterFirstReport = {{kDispatched, "\x1b"}};
// An empty key string makes a step that waits without typing; Escape follows at the second report.
const std::vector<BlockRun::Step> kAfterAnswers = {{kDispatched, ""}, {kDispatched, "\x1b"}};

// Uses EXPECT and not ASSERT, so the caller goes on and its checks of the output are reported as
// well. The fault tests call it too: a fault that the program reports must still end in exit code
// 0 with nothing on stderr.
void ExpectCleanEnd(const platform::ProcessOutcome& o) {
    EXPECT_TRUE(o.exited) << "signal " << o.termSignal << (o.timedOut ? ", timed out" : "");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "");
}

class ExecutorModeTest : public ::testing::TestWithParam<std::tuple<Executor, Mode>> {};

TEST_P(ExecutorModeTest, TwoRunsReportTheirBatchesIntoOneBlockTestLog) {
    const auto& [executor, mode] = GetParam();
    // The word is a plain char pointer, so it becomes a std::string first; comparing the pointers
    // would not compare the text.
    const bool running = std::string(mode.word) == "blocktest";
    BlockRun run;
    // kBench ends with a line break, which lets the section header begin on a line of its own.
    run.SetBench(std::string(kBench) + "[Board0]\nAnswerTextPeriod=1000000\n");
    // Both runs use the same BlockRun, so the second finds the log of the first and has to append
    // to it.
    for (int i = 0; i < 2; ++i) {
        platform::ProcessOutcome o =
            run.Run(Args(mode.word, executor.word), running ? kAfterAnswers : kAfterFirstReport);
        ExpectCleanEnd(o);
        // Stops before the time of the start, which differs from run to run.
        const std::string start =
            std::string("BlockTest board 0 (") + mode.text + ") " + executor.text + " started at ";
        EXPECT_NE(o.out.find(start), std::string::npos) << o.out.substr(0, 3000);
        EXPECT_NE(o.out.find(std::string("(BufSize=4096,MesSize=248,TMSAddr=") + mode.tmsAddr + ")"),
                  std::string::npos);
        EXPECT_NE(o.out.find("Board 0, 65536 bytes data dispatched"), std::string::npos);
        for (const char* slot : kSlots) {
            // The blanks after Mb bring the bracket under that of the Access line, so the two
            // searches differ in more than the unit.
            EXPECT_NE(o.out.find(std::string(slot) + " PerformCount per Mb     (Min="), std::string::npos)
                << slot;
            EXPECT_NE(o.out.find(std::string(slot) + " PerformCount per Access (Min="), std::string::npos)
                << slot;
        }
        EXPECT_EQ(FirstError(o.out), "");
        if (running) {
            // The firmware answered the test messages; its first answers carry a text.
            EXPECT_NE(o.out.find("Block test: 8 test messages answered (interrupt 1)"), std::string::npos);
        } else {
            EXPECT_NE(o.out.find("Success reset board 0 (index=0)"), std::string::npos);
            // 0x00040000 is 262144 bytes from address 0: in this mode the test buffer is set to L2
            // instead of the exchange buffer.
            EXPECT_NE(o.out.find("Set buffer of board 0: Addr=0x00000000,Size=0x00040000"),
                      std::string::npos);
            EXPECT_EQ(o.out.find("Block test: "), std::string::npos)
                << "no interrupts with the processor in reset";
        }
    }
    std::string log = run.BlockTestLog();
    // Exactly two start lines: a second run that overwrote the log would leave one.
    EXPECT_EQ(Count(log, "BlockTest board 0 ("), 2u);
    EXPECT_EQ(Count(log, "\n (BufSize=4096,MesSize=248,TMSAddr="), 2u) << "the start line breaks there";
    // The last start line splits the log into the two runs. Counting reports over the whole log
    // could not tell whether both runs wrote one.
    size_t second = log.rfind("BlockTest board 0 (");
    ASSERT_NE(second, std::string::npos);
    // At least one and not exactly one, since a run with the processor running goes on to a second
    // report before it gets Escape.
    EXPECT_GE(Count(log.substr(0, second), "Board 0, 65536 bytes data dispatched\r\n"), 1u)
        << "the first run";
    EXPECT_GE(Count(log.substr(second), "Board 0, 65536 bytes data dispatched\r\n"), 1u) << "the second run";
    EXPECT_NE(log.find("    READ PerformCount per Buffer (Min="), std::string::npos);
    EXPECT_NE(log.find(" us per Access\r\n\r\n"), std::string::npos);
}

// Three executors by two modes give six tests, with names such as bydriver_blocktest. The words
// hold just letters and digits, which GoogleTest requires of a test name apart from the
// underscore.
INSTANTIATE_TEST_SUITE_P(All, ExecutorModeTest,
                         ::testing::Combine(::testing::ValuesIn(kExecutors), ::testing::ValuesIn(kModes)),
                         [](const ::testing::TestParamInfo<std::tuple<Executor, Mode>>& info) {
                             return std::string(std::get<0>(info.param).word) + "_" +
                                    std::get<1>(info.param).word;
                         });

// The key r is sent at the first report, then the banner is awaited, then two more reports, and
// Escape ends the run at the second of them. That order guarantees that a report from after the
// switch exists to be examined.
TEST(BlockTestKeyTest, AKeyReducesTheCycleToOneOperation) {
    BlockRun run;
    run.SetBench(kBench);
    platform::ProcessOutcome o = run.Run(
        Args("blocktestl2", "byappl"),
        {{kDispatched, "r"}, {"ReadBlock operations...", ""}, {kDispatched, ""}, {kDispatched, "\x1b"}});
    ExpectCleanEnd(o);
    size_t banner = o.out.find("ReadBlock operations...");
    ASSERT_NE(banner, std::string::npos) << o.out.substr(0, 3000);
    // The report of a batch run after the key (the second after the banner).
    size_t first = o.out.find(kDispatched, banner);
    // Searching from first + 1 steps past the match already found, which would otherwise be found
    // again.
    size_t report = o.out.find(kDispatched, first + 1);
    ASSERT_NE(report, std::string::npos);
    // Cuts out one report, up to the start of the next. Without a next one find gives npos, the
    // count becomes huge, and substr limits it to the end of the output.
    std::string after = o.out.substr(report, o.out.find(kDispatched, report + 1) - report);
    EXPECT_NE(after.find("    READ PerformCount per Mb"), std::string::npos) << after;
    // The shorter text without a unit excludes both the per Mb and the per Access line of these
    // operations.
    for (const char* slot : {"   WRITE", " COMPARE", "     SET", "     XOR"})
        EXPECT_EQ(after.find(std::string(slot) + " PerformCount"), std::string::npos) << slot;
    EXPECT_EQ(FirstError(o.out), "");
}

// One fault and the texts it must leave behind. The texts are searched one by one, so their order
// is not checked, and an empty file list asks nothing of the log.
struct FaultCase {
    const char* name;
    const char* board0;  // [Board0] lines of the bench
    std::vector<std::string> args;
    std::vector<std::string> out;   // texts of the console output
    std::vector<std::string> file;  // texts of "BlockTest.log"
};

class FaultRunTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultRunTest, ShowsItsLines) {
    const FaultCase& c = GetParam();
    BlockRun run;
    run.SetBench(std::string(kBench) + "[Board0]\n" + c.board0 + "\n");
    // The mode decides how many reports to wait for: answers exist just with the processor
    // running, and they are read before the second report.
    platform::ProcessOutcome o =
        run.Run(c.args, c.args[0] == "blocktest" ? kAfterAnswers : kAfterFirstReport);
    ExpectCleanEnd(o);
    // A report must appear in spite of the fault, so an error does not keep the batch from being
    // finished.
    EXPECT_NE(o.out.find(kDispatched), std::string::npos);
    for (const auto& text : c.out) EXPECT_NE(o.out.find(text), std::string::npos) << text;
    std::string log = run.BlockTestLog();
    for (const auto& text : c.file)
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log.substr(0, 2000);
    EXPECT_FALSE(ErrorLines(o.out).empty()) << "a fault shows at level ERROR";
}

const std::vector<std::string> kStep16 = {"stepiter=16"};

// The expected values follow from the fault lines. Flipping 0x01 at byte 8 turns 0x02 into 0x03.
// Bit 3 stuck at 1 turns 0x04 at byte 0x10 into 0x0C; bydll names that place by word, 0x10 / 4 =
// 4, with XorResult 0x08. Mask 0x10 turns the answer byte 0x04 into 0x14. Two records 1:4 give two
// log lines but one WRITE error, and a failing XorBlock is counted under SET.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultRunTest,
    ::testing::Values(
        FaultCase{"CompareOnce",
                  "Fault.COMPAREBLOCK=difference 0x100 count 1",
                  Args("blocktestl2", "byappl", kStep16),
                  {"Board 0: Iteration 0: CompareBlock XorResult 0x00000100",
                   " COMPARE Errors count: 1 of 16", "VEXOIOCTL_COMPAREBLOCK_RESULT"},
                  {"ERROR: Board 0: Iteration 0: CompareBlock XorResult 0x00000100\r\n",
                   " COMPARE Errors count: 1 of 16\r\n"}},
        FaultCase{"XorOnAllThreeTries",
                  "Fault.XORBLOCK=difference 0x100 count 3",
                  Args("blocktestl2", "byappl", kStep16),
                  {"Board 0: Iteration 0: XorBlock XorResult 0x00000100", "     SET Errors count: 1 of 16"},
                  {"ERROR: Board 0: Iteration 0: XorBlock XorResult 0x00000100\r\n",
                   "     SET Errors count: 1 of 16\r\n"}},
        FaultCase{
            "TransientRead",
            "Fault.READBLOCK=flip 8 0x01 count 1",
            Args("blocktestl2", "byappl", kStep16),
            {"Board 0: Iteration 0: ReadBlock unequal:", "At 0x0008 Writed 0x02 != Readed 0x03",
             "    READ Errors count: 1 of 16"},
            {"ERROR: Board 0: Iteration 0: ReadBlock unequal:\r\nAt 0x0008 Writed 0x02 != Readed 0x03\r\n"}},
        FaultCase{"StuckBitInL2",
                  "StuckBit=0x10 3 1",
                  Args("blocktestl2", "byappl", kStep16),
                  {"At 0x0010 Writed 0x04 != Readed 0x0C", "   WRITE Errors count: 16 of 16",
                   "     SET Errors count: 16 of 16"},
                  {"At 0x0010 Writed 0x04 != Readed 0x0C\r\n", "   WRITE Errors count: 16 of 16\r\n"}},
        FaultCase{"DriverRecords",
                  "Fault.VEXOTEST_BYDRIVER=records 1:4 1:4 2:4 count 1",
                  Args("blocktest", "bydriver", kStep16),
                  {"Board 0: Iteration 4: WriteBlock(1) VEXOError=0x00008101,XorResult=0x00000000",
                   "Board 0: Iteration 4: ReadBlock(2) VEXOError=0x00008101,XorResult=0x00000000",
                   "   WRITE Errors count: 1 of 16", "    READ Errors count: 1 of 16",
                   "VEXOIOCTL_VEXOTEST_BYDRIVER_RESULT"},
                  {"ERROR: Board 0: Iteration 4: WriteBlock(1) VEXOError=0x00008101,XorResult=0x00000000\n"
                   "ERROR: Board 0: Iteration 4: WriteBlock(1)",
                   "ERROR: Board 0: Iteration 4: ReadBlock(2) VEXOError=0x00008101,XorResult=0x00000000\n"}},
        FaultCase{"DriverStopByError",
                  "StuckBit=0x10 3 1",
                  Args("blocktestl2", "bydll", {"stopbyerror", "stepiter=16"}),
                  {"Board 0: Iteration 0: XorBlock(5) VEXOError=0x00008101,XorResult=0x00000008",
                   "0x00000004 : W 0x00000004 != R 0x0000000C", "     XOR Errors count: 1 of 16"},
                  {"ERROR: 0x00000004 : W 0x00000004 != R 0x0000000C\r\n"}},
        FaultCase{"CorruptedAnswer",
                  "Fault.ANSWERS=corrupt 20 0x10 count 1",
                  Args("blocktest", "bydriver"),
                  {"Corrupted VEXOTest message[  0x000000F8 0x0B110000 0x0A110000 0x03020100 0x07060514"},
                  {}},
        FaultCase{"SmallAnswer",
                  "Fault.ANSWERS=small count 1",
                  Args("blocktest", "byappl"),
                  {"Very small message size 10 bytes (must >= 12 bytes) from board 0 "},
                  {}},
        FaultCase{"AnswerPastTheEnd",
                  "Fault.ANSWERS=past count 1",
                  Args("blocktest", "bydll"),
                  {"Big message size 252 bytes (must <= 248 bytes), oversize buffer from board 0 "},
                  {}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// No key is sent here: the step has an empty key string, so the program has to give up by itself
// after the timeout. It must still exit with 0, and no report may appear because no batch was
// completed.
TEST(BlockTestFaultTest, AnOperationThatNeverCompletesEndsTheTest) {
    BlockRun run;
    run.SetBench(std::string(kBench) + "[Board0]\nFault.SETBLOCK=never\n");
    platform::ProcessOutcome o =
        run.Run(Args("blocktestl2", "byappl"), {{"Timeout of block operation on board 0", ""}});
    ExpectCleanEnd(o);
    EXPECT_NE(o.out.find("Timeout of block operation on board 0"), std::string::npos);
    EXPECT_EQ(o.out.find(kDispatched), std::string::npos);
}

}  // namespace
}  // namespace blocktest_e2e
