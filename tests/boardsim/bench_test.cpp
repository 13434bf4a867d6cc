// The bench: the default without a file, the file beside the library or named by
// VEXOSIM_CONFIG, and the refusal of bad files at CREATE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boardsim/sim_codes.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

using boardsim::RET_BENCH_ERROR;

// Checks where the simulated library takes its bench description from, what it refuses in it, and
// how the description shows in the PCI list. The bench is read at creation, so a test first
// arranges the file and the environment variable and then calls Create, which is given the text,
// or CreateAsIs, which is not. A refusal shows in three places: the return code, the result record
// and one text event kept by the Recorder. The variable belongs to the whole process, so the
// fixture removes it after a test.
class BenchTest : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT too, so a file named by one test cannot steer the next.
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }
};

// A copy of the library in a directory of its own, to control what lies beside it.
std::string CopyLibraryTo(const testsupport::TempDir& dir) {
    // The name matters: the library looks for VEXO.ini beside it. copy_file fails if the target
    // exists, so a directory takes one copy.
    std::string copy = dir.file("VEXO.dll");
    std::filesystem::copy_file(VEXO_DLL_PATH, copy);
    return copy;
}

// Hands back the list, and through the references the return code and the number of bytes
// delivered, so that failing calls can be examined as well.
PciBoardList GetPci(Sim& sim, uint32_t& ret, uint32_t& real) {
    PciBoardList list{};
    // A value no test expects, so a call that leaves the list untouched cannot pass for an answer.
    list.count = 99;
    ret = sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI, nullptr, 0, &list, sizeof list, &real);
    return list;
}

Event SetNet(Sim& sim, uint32_t board, const std::string& address) {
    return sim.Run(board, VEXOIOCTL_SET_NET, const_cast<char*>(address.c_str()),
                   static_cast<uint32_t>(address.size() + 1));
}

TEST_F(BenchTest, WithoutAFileTheDefaultBenchAnswers) {
    // Declared before the Sim and so destroyed after it: the library is loaded from this
    // directory.
    testsupport::TempDir dir;
    // The variable may be set in the environment the tests were started from and would then name
    // another file.
    platform::UnsetEnv("VEXOSIM_CONFIG");
    Sim sim(CopyLibraryTo(dir));
    ASSERT_TRUE(sim.Loaded());
    ASSERT_EQ(sim.CreateAsIs(), 0u);

    // Starts at 1 so that the check for 0 below proves the call has stored its result.
    uint32_t ret = 1, real = 0;
    PciBoardList list = GetPci(sim, ret, real);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(real, 580u);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.boards[0].Type, 0x1111u);
    EXPECT_EQ(list.boards[1].Type, 0x1114u);
    EXPECT_NE(list.boards[0].IOAddr0, list.boards[1].IOAddr0);

    EXPECT_FALSE(SetNet(sim, 0, "10.0.0.100").Failed());
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CLEAR).Failed());
    EXPECT_FALSE(SetNet(sim, 0, "10.0.0.100:22222").Failed());
    // The default bench has nobody at this address. Word takes a byte offset, so Word(12) is the
    // fourth word of the record, here with the timeout code of Windows sockets.
    Event silent = SetNet(sim, 1, "10.0.0.101");
    EXPECT_EQ(silent.Word(0), boardsim::SIMERR_NET_NO_ANSWER);
    EXPECT_EQ(silent.Word(12), boardsim::WSA_TIMED_OUT);
}

TEST_F(BenchTest, TheFileBesideTheLibraryIsRead) {
    testsupport::TempDir dir;
    platform::UnsetEnv("VEXOSIM_CONFIG");
    std::string library = CopyLibraryTo(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the library reads it.
    std::ofstream(dir.file("VEXO.ini")) << "[Bench]\nPciBoards=1\n[Pci0]\nType=0x4242\n";
    {
        // The inner scope ends this Sim before the file is rewritten and a second Sim reads it.
        Sim sim(library);
        ASSERT_EQ(sim.CreateAsIs(), 0u);
        uint32_t ret, real;
        PciBoardList list = GetPci(sim, ret, real);
        ASSERT_EQ(list.count, 1u);
        EXPECT_EQ(list.boards[0].Type, 0x4242u);
    }
    // Opening the stream again replaces the old content. The misspelled key stands on the fourth
    // line at its first character, which is the place the message must name.
    std::ofstream(dir.file("VEXO.ini")) << "[Bench]\nPciBoards=1\n[Pci0]\nTipe=1\n";
    Sim sim(library);
    VEXOResult result{};
    EXPECT_EQ(sim.CreateAsIs(&result), RET_BENCH_ERROR);
    EXPECT_EQ(result.VEXOIOCtlErr, boardsim::SIMERR_BENCH);
    auto texts = Recorder::Get().EventsOf(VEXO_BOARD_LIBRARY, VEXOIOCTL_ERROR_INTERNAL);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].Text().find(dir.file("VEXO.ini") + " line 4 position 1"), std::string::npos)
        << texts[0].Text();
}

// The place and the problem are searched as parts of one message, so a case may name just the
// line.
struct BadBench {
    const char* text;
    const char* where;    // "line L position P"
    const char* problem;  // part of the message
};

// BenchTest brings the clean-up of the variable but no parameter, so the parameter interface is
// added beside it.
class BadBenchTest : public BenchTest, public ::testing::WithParamInterface<BadBench> {};

// Create writes the text to bench.ini in the directory of the Sim, and the message must name that
// path along with the place and the problem.
TEST_P(BadBenchTest, IsRefusedByCreateWithItsPlace) {
    const BadBench& c = GetParam();
    Sim sim;
    VEXOResult result{};
    EXPECT_EQ(sim.Create(c.text, &result), RET_BENCH_ERROR);
    EXPECT_NE(result.VEXOIOCtlErr, 0u);
    auto texts = Recorder::Get().EventsOf(VEXO_BOARD_LIBRARY, VEXOIOCTL_ERROR_INTERNAL);
    ASSERT_EQ(texts.size(), 1u);
    std::string text = texts[0].Text();
    EXPECT_EQ(texts[0].data.back(), 0) << "zero-terminated";
    EXPECT_NE(text.find(sim.Dir().file("bench.ini")), std::string::npos) << text;
    EXPECT_NE(text.find(c.where), std::string::npos) << text;
    EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    // Nothing was left behind: requests find no library, and a good bench works.
    EXPECT_EQ(sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI), boardsim::RET_NO_OBJECT);
    // The same Sim is used again on purpose: a refused creation must not block a later one.
    EXPECT_EQ(sim.Create("[Bench]\nLatencyMs=0\n"), 0u);
}

// Lines and positions count from 1 and point at the offending part. "LatencyMs=" has 10
// characters, so its bad value stands at 11; an unknown request name after "Fault." stands at 7. A
// missing number is reported just past the end: "Fault.CONNECT=result 1 2" has 24 characters,
// hence position 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBenchTest,
    ::testing::Values(
        BadBench{"[Bench]\nLatencyMs=abc\n", "line 2 position 11", "is not a number"},
        BadBench{"[Benchh]\n", "line 1 position 2", "unknown section [Benchh]"},
        BadBench{"[Bench]\nLatency=5\n", "line 2 position 1", "unknown key 'Latency'"},
        BadBench{"[Bench]\n garbage\n", "line 2 position 2", "expected 'key=value'"},
        BadBench{"[Pci0]\nCpu=4\n", "line 2 position 5", "1..3"},
        BadBench{"[Bench]\nPciBoards=1\n[Pci1]\n", "line 3 position 2", "describes no board"},
        BadBench{"[Board3]\nFault.CONNECT=explode\n", "line 2 position 15", "unknown fault word"},
        BadBench{"[Board3]\nFault.CONNECT=result 1 2\n", "line 2 position 25", "number missing"},
        BadBench{"[Board0]\nFault.SEND_MES_TO_BOARD=never\n", "line 2 position 25", "only 'refuse'"},
        BadBench{"[Board0]\nFault.FLY=never\n", "line 2 position 7", "'FLY' is no request"},
        BadBench{"[Net]\nAddresses=10.0.0.1, 300.1.1.1\n", "line 2 position 21", "no address"},
        BadBench{"[Bench]\nRxFifoLow=100\nRxFifoHigh=50\n", "line 2 position 11", "below RxFifoHigh"},
        BadBench{"[Bench]\nLatencyMs=1\nlatencyms=2\n", "line 3 position 1", "given twice"},
        BadBench{"[Pci1]\nBufferAddr=0x100\n", "line 2 position 12", "exchange buffer"},
        // The block-test faults fit only their requests.
        BadBench{"[Board0]\nFault.WRITEBLOCK=flip 0 1\n", "line 2 position 18", "flip fits only READBLOCK"},
        BadBench{"[Board0]\nFault.READBLOCK=flip 0 0x100\n", "line 2 position 24", "one byte"},
        BadBench{"[Board0]\nFault.READBLOCK=difference 4\n", "line 2 position 17",
                 "COMPAREBLOCK and XORBLOCK"},
        BadBench{"[Board0]\nFault.XORBLOCK=difference 0\n", "line 2 position 27", "non-zero"},
        BadBench{"[Board0]\nFault.VEXOTEST=records\n", "line 2 position 23", "at least one"},
        BadBench{"[Board0]\nFault.VEXOTEST=records 1:2:3:4:5\n", "line 2 position 24", "no record"},
        BadBench{"[Board0]\nFault.COMPAREBLOCK=records 1:2\n", "line 2 position 20", "VEXOTEST and"},
        BadBench{"[Board0]\nFault.ANSWERS=refuse 3\n", "line 2 position 15", "ANSWERS takes only"},
        BadBench{"[Board0]\nFault.ANSWERS=small big\n", "line 2 position 21", "only one of"},
        BadBench{"[Board0]\nFault.CONNECT=late 5\n", "line 2 position 15", "fit only Fault.ANSWERS"},
        BadBench{"[Board0]\nFault.READBLOCK=result 1 0 0 0 0 flip 0 1\n", "line 2", "cannot be combined"},
        BadBench{"[Bench]\nFault.ANSWERS=small\n", "line 2 position 7", "'ANSWERS' is no request"},
        BadBench{"[Board0]\nStuckBit=0x80000000 8 1\n", "line 2 position 21", "ADDRESS BIT LEVEL"},
        BadBench{"[Board0]\nStuckBit=0x80000000 1 1 4\n", "line 2 position 25", "nothing more"},
        BadBench{"[Board0]\nHostIntServiceMs=60001\n", "line 2 position 18", "0..60000"},
        BadBench{"[Bench]\nDeliveryPerBoard=2\n", "line 2 position 18", "0..1"},
        BadBench{"[Board0]\nFault.LOAD_OUTFILE=boarderror 1 2 3\n", "line 2 position 36", "number missing"},
        BadBench{"[Board0]\nFault.CONNECT=boarderror 1 0 0 0 0 result 1 0 0 0 0\n", "line 2",
                 "only one of 'result' and 'boarderror'"},
        BadBench{"[Board0]\nFault.READBLOCK=boarderror 1 0 0 0 0 flip 0 1\n", "line 2", "cannot be combined"},
        BadBench{"[Board0]\nFault.SEND_MES_TO_BOARD=boarderror 1 0 0 0 0\n", "line 2 position 25",
                 "only 'refuse'"}));

// A file that is named but missing is an error, with no fallback to the default bench. The
// variable is set after the Sim is built, which is early enough because it is read at creation.
TEST_F(BenchTest, ANamedFileThatIsMissingIsRefused) {
    Sim sim;
    platform::SetEnv("VEXOSIM_CONFIG", sim.Dir().file("nowhere.ini"));
    EXPECT_EQ(sim.CreateAsIs(), RET_BENCH_ERROR);
    auto texts = Recorder::Get().EventsOf(VEXO_BOARD_LIBRARY, VEXOIOCTL_ERROR_INTERNAL);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].Text().find("nowhere.ini: cannot read"), std::string::npos) << texts[0].Text();
}

TEST_F(BenchTest, TheFileDescribesThePciList) {
    Sim sim;
    // Three boards are announced but one is described, so the type of board 0 checks that boards
    // without a section keep their defaults.
    ASSERT_EQ(sim.Create("[Bench]\nPciBoards=3\n[Pci2]\nType=0x2222\nIOAddr0=0x1234\nIOSize1=0x40\n"
                         "MemAddr1=0xFE000000\nMemSize1=0x2000\n"),
              0u);
    uint32_t ret, real;
    PciBoardList list = GetPci(sim, ret, real);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.boards[0].Type, 0x1111u);
    EXPECT_EQ(list.boards[2].Type, 0x2222u);
    EXPECT_EQ(list.boards[2].IOAddr0, 0x1234u);
    EXPECT_EQ(list.boards[2].IOSize1, 0x40u);
    EXPECT_EQ(list.boards[2].MemAddr1, 0xFE000000u);
    EXPECT_EQ(list.boards[2].MemSize1, 0x2000u);
    EXPECT_EQ(list.boards[3].Type, 0u) << "entries past the count stay empty";
}

TEST_F(BenchTest, AFailingPciListComesAsAResultRecord) {
    Sim sim;
    // With count 1 the fault hits the first request, and the later calls show the normal
    // behaviour.
    ASSERT_EQ(sim.Create("[Bench]\nFault.GET_PCI=refuse 7 count 1\n"), 0u);
    uint32_t ret = 0, real = 0;
    GetPci(sim, ret, real);
    EXPECT_EQ(ret, 7u);
    // The 20 bytes are the result record that takes the place of the 580-byte list.
    EXPECT_EQ(real, 20u);
    // The fault hit once; a list too small for the 580 bytes is refused as well.
    uint8_t small[100] = {};
    // 100 bytes hold the 20-byte record but not the list, so the refusal itself can still be
    // delivered.
    EXPECT_EQ(sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI, nullptr, 0, small, sizeof small, &real),
              boardsim::RET_NO_ROOM);
    EXPECT_EQ(real, 20u);
    GetPci(sim, ret, real);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(real, 580u);
}

}  // namespace
}  // namespace simtest
