/*
 * Runs ParseOptions on made-up command lines and checks the records, the exit code and the logged
 * lines it produces. ParseRun builds the argument array, parses it inside a log capture and keeps
 * words, result and log together; the parameterised suites feed it tables of cases and compare the
 * outcome. The parser works on a current board that closing options advance, so the order of words
 * in a case decides which record and which board number it expects. Later groups cover the limits:
 * value ranges, name lengths, sixteen boards and 259 characters.
 */
#include <gtest/gtest.h>

#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "options/options.h"

namespace {

using optionstest::LogCapture;
using Args = std::vector<std::string>;

// Ends in a slash because the expected library path is this text followed directly by the file
// name: "/opt/vexo/" and "VEXO.dll" give "/opt/vexo/VEXO.dll".
const std::string kProgramDir = "/opt/vexo/";
// Expected once, as the last line, however many options were refused before it.
const std::string kSomeErrors = "Some errors in options, stop executing";

// One parse of a command line; the words live as long as the result that points into them.
class ParseRun {
  public:
    explicit ParseRun(const Args& args, const std::string& programDir = kProgramDir) {
        // Word 0 stands for the program itself, as in main; the options follow from word 1.
        words_.push_back(programDir + "vexoio");
        words_.insert(words_.end(), args.begin(), args.end());
        // The pointers are taken after the last word is stored, and the list is not changed
        // afterwards, so they stay valid for the life of the object. The pointer array itself is
        // local and is gone after the constructor.
        std::vector<const char*> argv;
        for (const auto& w : words_) argv.push_back(w.c_str());
        ParseOptions(static_cast<int>(argv.size()), argv.data(), programDir, options_);
    }
    // A copied result would still point into the words of the object it was copied from.
    ParseRun(const ParseRun&) = delete;
    ParseRun& operator=(const ParseRun&) = delete;

    const ParsedOptions& options() const { return options_; }
    // Not checked against boardCount on purpose: several tests read the record after the last
    // closed board, for example board 0 when the count is 0. The index must stay below kMaxBoards.
    const BoardConfig& board(size_t i) const { return options_.boards[i]; }
    int exitCode() const { return options_.exitCode; }
    std::vector<std::string> texts() const { return log_.texts(); }
    const LogCapture& log() const { return log_; }
    // The argument word i (0 = first option) as the program received it.
    const char* arg(size_t i) const {
        // One step further than i, to pass over the program name at the front of the list.
        auto it = words_.begin();
        std::advance(it, i + 1);
        return it->c_str();
    }

  private:
    // The order of these members matters. The capture is in place before the constructor body
    // parses, so no message is missed, and the words are destroyed after the options that point
    // into them.
    LogCapture log_;
    std::list<std::string> words_;
    ParsedOptions options_;
};

// Gives the case name as the test name suffix. GoogleTest accepts letters, digits and underscores
// there and wants each name unique within its suite, so the tables below use plain joined words.
std::string CaseName(const char* name) {
    return name;
}

// ---------------------------------------------------------------------------------------------
// Board counting: only "image=", "outfile=", "noload" and "ip=" close a board.

struct ExpectedBoard {
    uint32_t index;
    // Compared by content, with "" for a text that was not given. The parser must therefore leave
    // such a board field pointing at an empty string; a null pointer would fail the comparison.
    std::string ip, image, out;
};

struct CountingCase {
    const char* name;
    Args args;
    // Number of closed boards. A board that is only begun does not count: "index=3 6412" gives 0
    // although record 0 already holds index 3.
    uint32_t count;
    // Expected to be true as soon as an index is accepted or a board is closed by something other
    // than an address; a line with addresses alone leaves it false.
    bool pciInUse;
    // The records to compare, from board 0 on. The list may be longer than count, to look at the
    // record that the options after the last closing went into.
    std::vector<ExpectedBoard> boards;
};
// GoogleTest finds this overload by the argument type and prints the case name in failures instead
// of the bytes of the struct.
void PrintTo(const CountingCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardCounting : public ::testing::TestWithParam<CountingCase> {};

TEST_P(BoardCounting, DescribesTheBoardsInCommandLineOrder) {
    const CountingCase& c = GetParam();
    ParseRun run(c.args);
    EXPECT_EQ(run.exitCode(), 0);
    // Valid options must log nothing at all, not even an informational line.
    EXPECT_TRUE(run.texts().empty());
    EXPECT_EQ(run.options().boardCount, c.count);
    EXPECT_EQ(run.options().PciInUse, c.pciInUse);
    // Runs over the expected records, not over boardCount, so that a record which was begun but
    // not closed is compared too.
    for (size_t i = 0; i < c.boards.size(); ++i) {
        SCOPED_TRACE("board " + std::to_string(i));
        EXPECT_EQ(run.board(i).Index, c.boards[i].index);
        EXPECT_STREQ(run.board(i).IP, c.boards[i].ip.c_str());
        EXPECT_STREQ(run.board(i).ImageFile, c.boards[i].image.c_str());
        EXPECT_STREQ(run.board(i).OutFile, c.boards[i].out.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, BoardCounting,
    ::testing::Values(
        CountingCase{"NoArguments", {}, 0, false, {{16, "", "", ""}}},
        CountingCase{"PciBoardThenNetworkBoard",
                     {"index=1", "6412", "image=a.bin", "ip=10.0.0.1:22222"},
                     2,
                     true,
                     {{1, "", "a.bin", ""}, {16, "10.0.0.1:22222", "", ""}}},
        CountingCase{"ClosedBoardsTakeTheirOwnNumberAsIndex",
                     {"image=a.bin", "image=b.bin", "outfile=c.out"},
                     3,
                     true,
                     {{0, "", "a.bin", ""}, {1, "", "b.bin", ""}, {2, "", "", "c.out"}}},
        CountingCase{"GivenIndexIsKept",
                     {"index=5", "outfile=x.out", "image=y.img"},
                     2,
                     true,
                     {{5, "", "", "x.out"}, {1, "", "y.img", ""}}},
        CountingCase{
            "IndexWithoutClosingOptionDescribesNoBoard", {"index=3", "6412"}, 0, true, {{3, "", "", ""}}},
        CountingCase{"NetworkBoardsOnlyNeedNoPciList",
                     {"ip=10.0.0.1", "ip=10.0.0.2:1234"},
                     2,
                     false,
                     {{16, "10.0.0.1", "", ""}, {16, "10.0.0.2:1234", "", ""}}},
        CountingCase{"AddressAfterIndexClosesThePciBoardAndDescribesTheNext",
                     {"index=2", "ip=10.0.0.5"},
                     2,
                     true,
                     {{2, "", "", ""}, {16, "10.0.0.5", "", ""}}},
        CountingCase{"NoloadClosesAPciBoard",
                     {"ip=10.0.0.1", "noload"},
                     2,
                     true,
                     {{16, "10.0.0.1", "", ""}, {1, "", "", ""}}},
        CountingCase{"OptionsAfterTheLastClosingChangeAnUnusedRecord",
                     {"image=a.bin", "index=9", "6412"},
                     1,
                     true,
                     {{0, "", "a.bin", ""}, {9, "", "", ""}}}),
    [](const auto& info) { return CaseName(info.param.name); });

// Compares addresses, not text. Each value must start right behind its own word: 6 characters for
// "image=", 8 for "outfile=", 3 for "ip=" and 10 for "makeimage=" and "saveimage=". The parser
// copies none of these five, so whoever calls it has to keep the argument strings alive as long as
// the result. The first three options each close a board, which is why they are looked up on
// boards 0, 1 and 2.
TEST(Options, TextFieldsPointIntoTheArgumentWords) {
    ParseRun run({"image=a.bin", "outfile=b.out", "ip=10.0.0.1", "makeimage=x.ini", "saveimage=x.img"});
    ASSERT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.board(0).ImageFile, run.arg(0) + 6);
    EXPECT_EQ(run.board(1).OutFile, run.arg(1) + 8);
    EXPECT_EQ(run.board(2).IP, run.arg(2) + 3);
    EXPECT_EQ(run.options().global.FileIni, run.arg(3) + 10);
    EXPECT_EQ(run.options().global.FileBin, run.arg(4) + 10);
}

TEST(Options, DefaultsBeforeAnyOption) {
    ParseRun run({});
    const ParsedOptions& o = run.options();
    // Goes through all the records, not just the first, because a board that is reached later
    // starts from these values without being set up again by an option.
    for (uint32_t b = 0; b < kMaxBoards; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(o.boards[b].Index, 16u);
        EXPECT_EQ(o.boards[b].CpuType, 1u);
        EXPECT_EQ(o.boards[b].LoadFlags, 0u);
        EXPECT_EQ(o.boards[b].BlockTestMode, 0u);
        // The same value that the word "sxwrc" produces, so giving that word on a fresh board
        // changes nothing.
        EXPECT_EQ(o.boards[b].TestFlags, 0x17u);
        EXPECT_EQ(o.boards[b].StepIterations, 32u);
        EXPECT_EQ(o.boards[b].MesSize, 248u);
        EXPECT_EQ(o.boards[b].BufSize, 0u);
        // All bits set marks an address that was not given. The value cannot be entered as an
        // option: "tmsaddr=4294967295" is refused.
        EXPECT_EQ(o.boards[b].TMSAddr, 0xFFFFFFFFu);
    }
    EXPECT_EQ(o.global.FileDLL, "/opt/vexo/VEXO.dll");
    // The two image file names are null when not given, unlike the text fields of a board, which
    // are empty strings. Code that reads them has to test for null.
    EXPECT_EQ(o.global.FileIni, nullptr);
    EXPECT_EQ(o.global.FileBin, nullptr);
    EXPECT_FALSE(o.global.WaitOnExit);
    // 16 * 1024 * 1024, what "testsize=16m" would give.
    EXPECT_EQ(o.global.TestSize, 16777216u);
    EXPECT_EQ(o.global.NewNsAMPause, 0u);
    EXPECT_EQ(o.exitCode, 0);
}

// One result object is parsed into twice, which ParseRun cannot do. The first line changes the
// index, the board count, the PCI flag, the test size and the exit code; the second has no
// options, so whatever it leaves behind from the first shows up here.
TEST(Options, ParsingAgainStartsFromTheDefaults) {
    LogCapture log;
    std::vector<const char*> first = {"vexoio", "index=3", "image=a.bin", "testsize=1k", "foo"};
    std::vector<const char*> second = {"vexoio"};
    ParsedOptions o;
    ParseOptions(static_cast<int>(first.size()), first.data(), kProgramDir, o);
    // Stops here if the first parse did not fail as planned, since the check for exit code 0 below
    // would then prove nothing.
    ASSERT_EQ(o.exitCode, 1);
    ParseOptions(static_cast<int>(second.size()), second.data(), kProgramDir, o);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.boardCount, 0u);
    EXPECT_FALSE(o.PciInUse);
    EXPECT_EQ(o.boards[0].Index, 16u);
    EXPECT_EQ(o.global.TestSize, 16777216u);
}

// ---------------------------------------------------------------------------------------------
// Match order and the flag options, all on board 0.

struct FlagCase {
    const char* name;
    Args args;
    // The whole word, so a case adds up the bits that stay. The operation words replace 0x187 and
    // keep the rest: "r" turns 0x17 into 0x10 | 0x80 = 0x90. "usenotints" clears 0x10,
    // "stopbyerror" sets 0x8, "disintsalliters" 0x20 and "emulintdurwr" 0x40. So "usenotints
    // emulintdurwr sx" goes 0x17, 0x07, 0x47, 0x44.
    uint32_t testFlags;
    // These options only add bits, so their order does not matter. The five low ones make 0x1F,
    // and the three start options 0x80000000, 0x40000000 and LOAD_WAITRESTART make 0xE0000000,
    // together 0xE000001F.
    uint32_t loadFlags = 0;
    // 1 for "blocktest" and 2 for "blocktestl2". Since a tail is tolerated ("blocktestx" gives 1),
    // the longer word has to be tried first or it would end up as 1.
    uint32_t blockTestMode = 0;
    // 1 unless a CPU word is given, 2 for "6412" and 3 for "6424"; the later word replaces the
    // earlier one.
    uint32_t cpuType = 1;
    bool waitOnExit = false;
};
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

class FlagOptions : public ::testing::TestWithParam<FlagCase> {};

// Flag words do not close a board, so the count stays 0 and a whole case acts on record 0. The
// fields a case leaves out are compared with their defaults, which catches a word that also
// changes something else.
TEST_P(FlagOptions, SetTheCurrentBoard) {
    const FlagCase& c = GetParam();
    ParseRun run(c.args);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(run.texts().empty());
    EXPECT_EQ(run.options().boardCount, 0u);
    // Adds the actual value in hexadecimal to a failure, where single bits are easier to tell
    // apart than in decimal.
    EXPECT_EQ(run.board(0).TestFlags, c.testFlags) << std::hex << run.board(0).TestFlags;
    EXPECT_EQ(run.board(0).LoadFlags, c.loadFlags) << std::hex << run.board(0).LoadFlags;
    EXPECT_EQ(run.board(0).BlockTestMode, c.blockTestMode);
    EXPECT_EQ(run.board(0).CpuType, c.cpuType);
    EXPECT_EQ(run.options().global.WaitOnExit, c.waitOnExit);
}

// Words match by their beginning, so the order in which the parser tries them is part of what is
// tested. "waitonexit" and "waitrestart" must be tried before "w", or they would set 0x110 as the
// plain "wait" does, and "sxwrc" before "sxwr" before "sx". When a new option begins like an
// existing one, add a case here.
INSTANTIATE_TEST_SUITE_P(
    Options, FlagOptions,
    ::testing::Values(
        // Test operations: each word clears the others' bits and sets its own.
        FlagCase{"Sxwrc", {"r", "sxwrc"}, 0x17}, FlagCase{"Sxwr", {"sxwr"}, 0x15},
        FlagCase{"Sx", {"sx"}, 0x14}, FlagCase{"Wrc", {"wrc"}, 0x13}, FlagCase{"Wr", {"wr"}, 0x11},
        FlagCase{"R", {"r"}, 0x90}, FlagCase{"W", {"w"}, 0x110}, FlagCase{"ReadThenWrite", {"r", "w"}, 0x110},
        FlagCase{"WriteThenRead", {"w", "r"}, 0x90},
        FlagCase{"WriteonlyClearsTheOperationBits", {"sxwrc", "stopbyerror", "writeonly"}, 0x118},
        // Whole words: "readonly" falls to "r"; "writeonly" is write only, not "wr".
        FlagCase{"Readonly", {"readonly"}, 0x90}, FlagCase{"Writeonly", {"writeonly"}, 0x110},
        FlagCase{"WaitIsWriteOnly", {"wait"}, 0x110}, FlagCase{"WriteIsWriteRead", {"write"}, 0x11},
        FlagCase{"Waitonexit", {"waitonexit"}, 0x17, 0, 0, 1, true},
        FlagCase{"Waitrestart", {"waitrestart"}, 0x17, LOAD_WAITRESTART},
        FlagCase{"LongerWordsFirst", {"sxwrcx", "wrcx"}, 0x13},
        // Executor bits 31..30.
        FlagCase{"Bydll", {"bydll"}, 0x40000017}, FlagCase{"Byappl", {"byappl"}, 0x80000017},
        FlagCase{"BydriverAfterByappl", {"byappl", "bydriver"}, 0x17},
        FlagCase{"BydllAfterByappl", {"byappl", "bydll"}, 0x40000017},
        // Single bits.
        FlagCase{"Stopbyerror", {"stopbyerror"}, 0x1F}, FlagCase{"Usenotints", {"usenotints"}, 0x07},
        FlagCase{"Disintsalliters", {"disintsalliters"}, 0x37},
        FlagCase{"Emulintdurwr", {"emulintdurwr"}, 0x57},
        FlagCase{"TestOperationKeepsInterruptSettings", {"usenotints", "emulintdurwr", "sx"}, 0x44},
        // Load flags.
        FlagCase{"Testsdram", {"testsdram"}, 0x17, 0x1}, FlagCase{"Zerosdram", {"zerosdram"}, 0x17, 0x2},
        FlagCase{"Skipcheckleveltime", {"skipcheckleveltime"}, 0x17, 0x4},
        FlagCase{"Skipassert", {"skipassert"}, 0x17, 0x8},
        FlagCase{"Skipzerofillvars", {"skipzerofillvars"}, 0x17, 0x10},
        FlagCase{"Startfromflash", {"startfromflash"}, 0x17, 0x80000000},
        FlagCase{"Syncbywdt", {"syncbywdt"}, 0x17, 0x40000000},
        FlagCase{"AllLoadFlags",
                 {"testsdram", "zerosdram", "skipcheckleveltime", "skipassert", "skipzerofillvars",
                  "startfromflash", "syncbywdt", "waitrestart"},
                 0x17,
                 0xE000001F},
        // Block test mode and CPU.
        FlagCase{"Blocktestl2", {"blocktestl2"}, 0x17, 0, 2},
        FlagCase{"Blocktest", {"blocktest"}, 0x17, 0, 1},
        FlagCase{"BlocktestWithTail", {"blocktestx"}, 0x17, 0, 1},
        FlagCase{"Cpu6412", {"6412"}, 0x17, 0, 0, 2}, FlagCase{"Cpu6424", {"6412", "6424"}, 0x17, 0, 0, 3},
        FlagCase{"CpuWordIsAPrefix", {"64120"}, 0x17, 0, 0, 2}),
    [](const auto& info) { return CaseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Values: limits of each numeric option, the test-size units, the file and address checks.

using Field = uint64_t (*)(const ParsedOptions&);
// Accepted from 0 to 15. Text without leading digits reads as 0, which is valid here, so
// "index=abc" and "index=-1" both select index 0 without a message.
uint64_t Index0(const ParsedOptions& o) {
    return o.boards[0].Index;
}
// Any 32-bit number except 0. An empty value reads as 0 and is refused with it, leaving 32.
uint64_t Steps0(const ParsedOptions& o) {
    return o.boards[0].StepIterations;
}
// For a case that closes board 0 first, so that the refused value and its message belong to board
// 1.
uint64_t Steps1(const ParsedOptions& o) {
    return o.boards[1].StepIterations;
}
// From 12 to 2048 in steps of 4. The refused cases break one rule each: 8 is too small, 2052 too
// large, and 250 lies between but is 4 * 62 + 2.
uint64_t MesSize0(const ParsedOptions& o) {
    return o.boards[0].MesSize;
}
// From 0 to 262144 in steps of 4; 262148 is the next multiple above the limit and 6 is not a
// multiple.
uint64_t BufSize0(const ParsedOptions& o) {
    return o.boards[0].BufSize;
}
// Bit 30 must be clear. 1073741823 is 2^30 - 1 and passes, 1073741824 is the bit itself and fails,
// 2147483648 has just bit 31 and passes, and 4294967295 fails because bit 30 is among its bits.
uint64_t TmsAddr0(const ParsedOptions& o) {
    return o.boards[0].TMSAddr;
}
// From 16 to 1073741824 bytes, checked after the unit is applied: "64k" is 64 * 1024 = 65536,
// while "1048577k" is 1073742848, 1024 over the limit. The product needs more than 32 bits. The
// number before the unit has its own 32-bit limit, so "4294967296k" is refused as too large before
// it is multiplied.
uint64_t TestSize(const ParsedOptions& o) {
    return o.global.TestSize;
}
// 0 is the default but is refused as a value, so a pause set earlier on the line cannot be
// switched off again: 100 followed by 0 stays 100.
uint64_t Pause(const ParsedOptions& o) {
    return o.global.NewNsAMPause;
}
// Shows whether an option with a refused value still closed its board.
uint64_t Count(const ParsedOptions& o) {
    return o.boardCount;
}
// Reads as 0 or 1. Used to show that a refused index leaves the flag unset.
uint64_t PciInUse(const ParsedOptions& o) {
    return o.PciInUse;
}

struct ValueCase {
    const char* name;
    Args args;
    // Chooses the one value the case looks at, so that options of different widths and places
    // share one table. A plain function pointer; the accessors above widen to 64 bits.
    Field field;
    // For a refused value this is what must remain in the field: the default, or the value
    // accepted earlier on the same line.
    uint64_t expected;
    std::string error;  // the ERROR line of the refusal; empty when the value is accepted
};
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueOptions : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueOptions, AreCheckedAgainstTheirLimits) {
    const ValueCase& c = GetParam();
    ParseRun run(c.args);
    EXPECT_EQ(c.field(run.options()), c.expected);
    if (c.error.empty()) {
        EXPECT_EQ(run.exitCode(), 0);
        // The streamed part is evaluated when the check fails, and then there is at least one
        // line, so taking the first one does not read past an empty list.
        EXPECT_TRUE(run.texts().empty()) << run.texts()[0];
    } else {
        EXPECT_EQ(run.exitCode(), 2);
        // The exact list, so a fault may be reported once and must not cause follow-up messages.
        EXPECT_EQ(run.texts(), (std::vector<std::string>{c.error, kSomeErrors}));
        for (const auto& line : run.log().lines()) EXPECT_EQ(line.level, 1u);
    }
}

// The tail of the message for numbers beyond 2^32 - 1. They must be caught before they are cut to
// 32 bits: 4294967297 would become 1, a valid index.
const std::string kTooLarge = " (at most 4294967295), value ignored";

// Names need 5 characters and addresses 7, so "abcd" and "1.2.3." are one short. Such an option is
// refused but still closes its board, which keeps the numbering of the boards after it as the user
// wrote them: "index=4 ip=1.2" closes board 0, reports the address for board 1 and ends with count
// 2.
INSTANTIATE_TEST_SUITE_P(
    Options, ValueOptions,
    ::testing::Values(
        ValueCase{"Index0", {"index=0"}, Index0, 0, ""}, ValueCase{"Index15", {"index=15"}, Index0, 15, ""},
        ValueCase{"Index16", {"index=16"}, Index0, 16, "Invalid index=16 for board 0"},
        ValueCase{"IndexRefusedSetsNoPciUse", {"index=16"}, PciInUse, 0, "Invalid index=16 for board 0"},
        ValueCase{"IndexLargest", {"index=4294967295"}, Index0, 16, "Invalid index=4294967295 for board 0"},
        ValueCase{"IndexTooLargeForThirtyTwoBits",
                  {"index=4294967296"},
                  Index0,
                  16,
                  "Too large number in option 'index=4294967296'" + kTooLarge},
        ValueCase{"IndexTooLargeDoesNotWrapToValid",
                  {"index=4294967297"},
                  PciInUse,
                  0,
                  "Too large number in option 'index=4294967297'" + kTooLarge},
        ValueCase{"IndexNotANumberReadsZero", {"index=abc"}, Index0, 0, ""},
        ValueCase{"IndexMinusReadsZero", {"index=-1"}, Index0, 0, ""},
        ValueCase{"IndexLeadingDigits", {"index=12abc"}, Index0, 12, ""},
        ValueCase{"IndexOfSecondBoard", {"noload", "index=17"}, Count, 1, "Invalid index=17 for board 1"},

        ValueCase{"StepIter1", {"stepiter=1"}, Steps0, 1, ""},
        ValueCase{"StepIterLargest", {"stepiter=4294967295"}, Steps0, 4294967295u, ""},
        ValueCase{"StepIter0", {"stepiter=0"}, Steps0, 32, "Invalid StepIterations=0 for board 0"},
        ValueCase{"StepIterEmpty", {"stepiter="}, Steps0, 32, "Invalid StepIterations=0 for board 0"},
        ValueCase{"StepIterTooLarge",
                  {"stepiter=99999999999999999999999"},
                  Steps0,
                  32,
                  "Too large number in option 'stepiter=99999999999999999999999'" + kTooLarge},
        ValueCase{"StepIterOfSecondBoard",
                  {"image=a.bin", "stepiter=0"},
                  Steps1,
                  32,
                  "Invalid StepIterations=0 for board 1"},

        ValueCase{"MesSize12", {"messize=12"}, MesSize0, 12, ""},
        ValueCase{"MesSize2048", {"messize=2048"}, MesSize0, 2048, ""},
        ValueCase{"MesSize8", {"messize=8"}, MesSize0, 248, "Invalid MesSize=8 for board 0"},
        ValueCase{"MesSize2052", {"messize=2052"}, MesSize0, 248, "Invalid MesSize=2052 for board 0"},
        ValueCase{"MesSize250", {"messize=250"}, MesSize0, 248, "Invalid MesSize=250 for board 0"},
        ValueCase{"MesSize0", {"messize=0"}, MesSize0, 248, "Invalid MesSize=0 for board 0"},

        ValueCase{"BufSize0", {"bufsize=0"}, BufSize0, 0, ""},
        ValueCase{"BufSize20", {"bufsize=20"}, BufSize0, 20, ""},
        ValueCase{"BufSizeLargest", {"bufsize=262144"}, BufSize0, 262144, ""},
        ValueCase{"BufSizeAbove", {"bufsize=262148"}, BufSize0, 0, "Invalid BufSize=262148 for board 0"},
        ValueCase{"BufSizeNotMultipleOf4", {"bufsize=6"}, BufSize0, 0, "Invalid BufSize=6 for board 0"},

        ValueCase{"TmsAddr0", {"tmsaddr=0"}, TmsAddr0, 0, ""},
        ValueCase{"TmsAddrBelowBit30", {"tmsaddr=1073741823"}, TmsAddr0, 1073741823, ""},
        ValueCase{"TmsAddrBit31", {"tmsaddr=2147483648"}, TmsAddr0, 2147483648u, ""},
        ValueCase{"TmsAddrBit30",
                  {"tmsaddr=1073741824"},
                  TmsAddr0,
                  0xFFFFFFFF,
                  "Invalid TMSAddr=1073741824 for board 0"},
        ValueCase{"TmsAddrAllBits",
                  {"tmsaddr=4294967295"},
                  TmsAddr0,
                  0xFFFFFFFF,
                  "Invalid TMSAddr=4294967295 for board 0"},
        ValueCase{"TmsAddrTooLarge",
                  {"tmsaddr=5368709120"},
                  TmsAddr0,
                  0xFFFFFFFF,
                  "Too large number in option 'tmsaddr=5368709120'" + kTooLarge},

        ValueCase{"Pause1", {"aftermasterpause=1"}, Pause, 1, ""},
        ValueCase{"Pause0", {"aftermasterpause=0"}, Pause, 0, "Invalid NewNsAMPause=0"},
        ValueCase{"Pause0KeepsEarlierValue",
                  {"aftermasterpause=100", "aftermasterpause=0"},
                  Pause,
                  100,
                  "Invalid NewNsAMPause=0"},

        ValueCase{"TestSize16", {"testsize=16"}, TestSize, 16, ""},
        ValueCase{"TestSize15",
                  {"testsize=15"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=15, use default TestSize=16777216"},
        ValueCase{"TestSizeEmpty",
                  {"testsize="},
                  TestSize,
                  16777216,
                  "Invalid TestSize=0, use default TestSize=16777216"},
        ValueCase{"TestSizeUnitOnly",
                  {"testsize=k"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=0, use default TestSize=16777216"},
        ValueCase{"TestSizeKilo", {"testsize=64k"}, TestSize, 65536, ""},
        ValueCase{"TestSizeKiloUpper", {"testsize=64K"}, TestSize, 65536, ""},
        ValueCase{"TestSizeMega", {"testsize=3m"}, TestSize, 3145728, ""},
        ValueCase{"TestSizeMegaUpper", {"testsize=1024M"}, TestSize, 1073741824, ""},
        ValueCase{"TestSize1g", {"testsize=1g"}, TestSize, 1073741824, ""},
        ValueCase{"TestSize1G", {"testsize=1G"}, TestSize, 1073741824, ""},
        ValueCase{"TestSizeLargestBytes", {"testsize=1073741824"}, TestSize, 1073741824, ""},
        ValueCase{"TestSizeAboveBytes",
                  {"testsize=1073741825"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=1073741825, use default TestSize=16777216"},
        ValueCase{"TestSizeAboveKilo",
                  {"testsize=1048577k"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=1073742848, use default TestSize=16777216"},
        ValueCase{"TestSize2g",
                  {"testsize=2g"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=2147483648, use default TestSize=16777216"},
        // 4g and 5g would wrap to 0 and 1g in 32 bits.
        ValueCase{"TestSize4g",
                  {"testsize=4g"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=4294967296, use default TestSize=16777216"},
        ValueCase{"TestSize5g",
                  {"testsize=5g"},
                  TestSize,
                  16777216,
                  "Invalid TestSize=5368709120, use default TestSize=16777216"},
        ValueCase{"TestSizeOtherLastCharacterIsBytes", {"testsize=4096x"}, TestSize, 4096, ""},
        ValueCase{"TestSizeMessageNamesTheCurrentSize",
                  {"testsize=1g", "testsize=15"},
                  TestSize,
                  1073741824,
                  "Invalid TestSize=15, use default TestSize=1073741824"},
        ValueCase{"TestSizeNumberTooLarge",
                  {"testsize=4294967296k"},
                  TestSize,
                  16777216,
                  "Too large number in option 'testsize=4294967296k'" + kTooLarge},
        ValueCase{"TestSizeIsGlobal", {"image=a.bin", "testsize=1k"}, TestSize, 1024, ""},

        ValueCase{"ImageShortClosesAllTheSame",
                  {"image=abcd"},
                  Count,
                  1,
                  "Invalid filename 'abcd' for ImageFile of board 0"},
        ValueCase{"OutFileShortClosesAllTheSame",
                  {"noload", "outfile=abc"},
                  Count,
                  2,
                  "Invalid filename 'abc' for OutFile of board 1"},
        ValueCase{"IpShortestAccepted", {"ip=1.2.3.4"}, Count, 1, ""},
        ValueCase{"IpShort", {"ip=1.2.3."}, Count, 1, "Invalid ip-address '1.2.3.' for board 0"},
        ValueCase{"IpShortAfterIndexNamesTheNextBoard",
                  {"index=4", "ip=1.2"},
                  Count,
                  2,
                  "Invalid ip-address '1.2' for board 1"}),
    [](const auto& info) { return CaseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The library path.

struct DllCase {
    const char* name;
    // Varied per case because the path depends on it; with an empty directory the bare "VEXO.dll"
    // remains.
    std::string programDir;
    Args args;
    // The resulting path, compared as text. Unlike the other file names it is put together by the
    // parser and does not point into an argument.
    std::string fileDll;
    std::string error;
};
void PrintTo(const DllCase& c, std::ostream* os) {
    *os << c.name;
}

class DllOption : public ::testing::TestWithParam<DllCase> {};

TEST_P(DllOption, IsJoinedToTheProgramDirectory) {
    const DllCase& c = GetParam();
    ParseRun run(c.args, c.programDir);
    EXPECT_EQ(run.options().global.FileDLL, c.fileDll);
    if (c.error.empty()) {
        EXPECT_EQ(run.exitCode(), 0);
    } else {
        EXPECT_EQ(run.exitCode(), 2);
        EXPECT_EQ(run.texts(), (std::vector<std::string>{c.error, kSomeErrors}));
    }
}

// A slash or a backslash anywhere in the value keeps it as given; otherwise the program directory
// goes in front. The length rule looks at the value alone: "V.dll" has 5 characters and passes,
// "x.so" has 4 and leaves the default path in place.
INSTANTIATE_TEST_SUITE_P(
    Options, DllOption,
    ::testing::Values(
        DllCase{"Default", "/opt/vexo/", {}, "/opt/vexo/VEXO.dll", ""},
        DllCase{"DefaultWithoutProgramDirectory", "", {}, "VEXO.dll", ""},
        DllCase{"BareNameIsJoined", "/opt/vexo/", {"dll=other.dll"}, "/opt/vexo/other.dll", ""},
        DllCase{"DirectoryPartIsKept", "/opt/vexo/", {"dll=lib/VEXO.dll"}, "lib/VEXO.dll", ""},
        DllCase{"AbsolutePathIsKept", "/opt/vexo/", {"dll=/usr/lib/V.dll"}, "/usr/lib/V.dll", ""},
        DllCase{"BackslashPathIsKept", "/opt/vexo/", {"dll=c:\\x\\V.dll"}, "c:\\x\\V.dll", ""},
        DllCase{"FiveCharacters", "/opt/vexo/", {"dll=V.dll"}, "/opt/vexo/V.dll", ""},
        DllCase{"FourCharacters",
                "/opt/vexo/",
                {"dll=x.so"},
                "/opt/vexo/VEXO.dll",
                "Invalid filename 'x.so' for DLL"},
        DllCase{"LastOneWins", "/opt/vexo/", {"dll=a.dll", "dll=b.dll"}, "/opt/vexo/b.dll", ""}),
    [](const auto& info) { return CaseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Messages and exit codes: every faulty option is reported, the last refusal decides the code.

struct ExitCase {
    const char* name;
    Args args;
    // 0 when all options were accepted, 1 after an unknown option and 2 after a refused value. A
    // later refusal overwrites an earlier one, whichever of the two is greater.
    int exitCode;
    std::vector<std::string> lines;  // every line logged, in order
};
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, FollowTheLastRefusal) {
    const ExitCase& c = GetParam();
    ParseRun run(c.args);
    EXPECT_EQ(run.exitCode(), c.exitCode);
    EXPECT_EQ(run.texts(), c.lines);
    // Every message must come out at level 1 with "main" in the file column, whichever option
    // caused it.
    for (const auto& line : run.log().lines()) {
        EXPECT_EQ(line.level, 1u) << line.text;
        EXPECT_EQ(line.file, "main") << line.text;
    }
}

// In the last case "index=1 image=b" closes board 0 despite the short name and "ip=1" closes board
// 1, so the address at the end is reported for board 2. The unknown "foo" sets code 1 on the way,
// and the two refused values behind it bring the code back to 2.
INSTANTIATE_TEST_SUITE_P(
    Options, ExitCodes,
    ::testing::Values(
        ExitCase{"AllValid", {"index=1", "image=a.bin", "blocktest", "ip=10.1.1.1"}, 0, {}},
        ExitCase{"Unknown", {"foo"}, 1, {"Unknown command string option 'foo'", kSomeErrors}},
        ExitCase{"UnknownWithValue", {"bar=1"}, 1, {"Unknown command string option 'bar=1'", kSomeErrors}},
        ExitCase{"MatchingIsCaseSensitive",
                 {"Image=a.bin"},
                 1,
                 {"Unknown command string option 'Image=a.bin'", kSomeErrors}},
        ExitCase{
            "WordWithoutItsEqualsSign", {"index"}, 1, {"Unknown command string option 'index'", kSomeErrors}},
        ExitCase{"EmptyArgument", {""}, 1, {"Unknown command string option ''", kSomeErrors}},
        ExitCase{
            "LaterInvalidValueOverridesUnknown",
            {"foo", "stepiter=0"},
            2,
            {"Unknown command string option 'foo'", "Invalid StepIterations=0 for board 0", kSomeErrors}},
        ExitCase{"LaterUnknownOverridesInvalidValue",
                 {"messize=1", "bar=1"},
                 1,
                 {"Invalid MesSize=1 for board 0", "Unknown command string option 'bar=1'", kSomeErrors}},
        ExitCase{"EveryFaultIsListed",
                 {"dll=a", "index=1", "image=b", "ip=1", "foo", "testsize=2g", "tmsaddr=1073741824"},
                 2,
                 {"Invalid filename 'a' for DLL", "Invalid filename 'b' for ImageFile of board 0",
                  "Invalid ip-address '1' for board 1", "Unknown command string option 'foo'",
                  "Invalid TestSize=2147483648, use default TestSize=16777216",
                  "Invalid TMSAddr=1073741824 for board 2", kSomeErrors}}),
    [](const auto& info) { return CaseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Sixteen boards at most.

Args Closings(int n, const std::string& word = "noload") {
    // Each word closes one board, so 16 of them use up every record and 15 leave record 15 as the
    // current one.
    return Args(static_cast<size_t>(n), word);
}

// The message quotes the argument whole, value included.
std::string TooMany(const std::string& arg) {
    return "Too many boards, option '" + arg + "' ignored (at most 16 boards)";
}

// Filling the last record is not an error by itself. The two options after it are global and need
// no current board, so they must still be accepted.
TEST(Options, SixteenBoardsFit) {
    Args args;
    for (int i = 0; i < 16; ++i) args.push_back("image=b" + std::to_string(i) + ".img");
    args.push_back("waitonexit");
    args.push_back("testsize=1k");
    ParseRun run(args);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.options().boardCount, 16u);
    // No index was given, so each board has taken its own number, 0 to 15.
    for (uint32_t b = 0; b < 16; ++b) EXPECT_EQ(run.board(b).Index, b);
    EXPECT_STREQ(run.board(15).ImageFile, "b15.img");
    EXPECT_TRUE(run.options().global.WaitOnExit);
    EXPECT_EQ(run.options().global.TestSize, 1024u);
}

class SeventeenthBoard : public ::testing::TestWithParam<std::string> {};

// The table includes "index=99", "image=x" and "stepiter=99999999999", which are faulty in
// themselves. They must get the message about too many boards and no other, so the parser has to
// check for a free record before it looks at the value.
TEST_P(SeventeenthBoard, IsRefusedAndTouchesNothing) {
    Args args = Closings(16);
    args.push_back(GetParam());
    args.push_back("waitonexit");  // global options still count
    ParseRun run(args);
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_EQ(run.texts(), (std::vector<std::string>{TooMany(GetParam()), kSomeErrors}));
    EXPECT_EQ(run.options().boardCount, 16u);
    EXPECT_TRUE(run.options().global.WaitOnExit);
    // Checks that the refused option did not land in an existing record; "6412", for instance,
    // would show as CPU type 2.
    for (uint32_t b = 0; b < 16; ++b) {
        EXPECT_EQ(run.board(b).Index, b);
        EXPECT_EQ(run.board(b).CpuType, 1u);
        EXPECT_EQ(run.board(b).TestFlags, 0x17u);
    }
}

// Without a name function these cases are numbered, since '=' and '.' may not appear in a test
// name.
INSTANTIATE_TEST_SUITE_P(Options, SeventeenthBoard,
                         ::testing::Values("image=x.img", "outfile=x.out", "noload", "ip=10.0.0.1", "index=1",
                                           "6412", "blocktest", "testsdram", "r", "bydll", "stepiter=5",
                                           "tmsaddr=0", "index=99", "image=x", "stepiter=99999999999"));

// The 15 closings fill records 0 to 14 and "index=3" begins a PCI board in record 15. The address
// would have to close that one and go into a record 16, which does not exist. It is refused before
// anything is closed, so the count stays 15 and record 15 keeps its index.
TEST(Options, AddressAfterIndexOfTheSixteenthBoardIsRefused) {
    Args args = Closings(15);
    args.push_back("index=3");
    args.push_back("ip=10.0.0.1");
    ParseRun run(args);
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_EQ(run.texts(), (std::vector<std::string>{TooMany("ip=10.0.0.1"), kSomeErrors}));
    EXPECT_EQ(run.options().boardCount, 15u);
    EXPECT_EQ(run.board(15).Index, 3u);
    EXPECT_STREQ(run.board(15).IP, "");
}

// The counterpart to the test above: with no index before it, record 15 is still unused, so the
// address goes there directly.
TEST(Options, AddressAsSixteenthBoardFits) {
    Args args = Closings(15);
    args.push_back("ip=10.0.0.1");
    ParseRun run(args);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.options().boardCount, 16u);
    EXPECT_STREQ(run.board(15).IP, "10.0.0.1");
}

// ---------------------------------------------------------------------------------------------
// Values longer than 259 characters.

std::string TooLong(const std::string& word, size_t length) {
    // The length is that of the value without its word, and the message leaves the value out:
    // "image=" with 260 characters gives 'image=' and 260.
    return "Too long value of option '" + word + "' (" + std::to_string(length) +
           " characters, at most 259), value ignored";
}

// 259 is the last accepted length. It applies to the value as typed, not to the joined path, so
// the library path here reaches 10 + 259 characters. The address consists of letters and still
// passes, as only its length is checked.
TEST(Options, ValuesOfUpTo259CharactersAreAccepted) {
    const std::string name(259, 'a');
    ParseRun run({"image=" + name, "ip=" + name, "dll=" + name, "makeimage=" + name});
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.board(0).ImageFile, name);
    EXPECT_EQ(run.board(1).IP, name);
    EXPECT_EQ(run.options().global.FileDLL, "/opt/vexo/" + name);
    EXPECT_EQ(run.options().global.FileIni, name);
}

struct LongCase {
    // The option with its '=', to which the test appends the value.
    const char* word;
    uint32_t boardCount;  // closing options still close their board
};
void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.word;
}

class LongValues : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongValues, AreRefusedWithoutStoringThem) {
    const std::string word = GetParam().word;
    // 260 digits, one character over the limit. For the numeric options that is also too large a
    // number, but the length must be reported first. The faulty "stepiter=0" behind it serves as a
    // probe: its message names the current board, which is 1 after "image=" and 0 after "dll=".
    ParseRun run({word + std::string(260, '1'), "stepiter=0"});
    EXPECT_EQ(run.exitCode(), 2);
    const std::string stepError =
        "Invalid StepIterations=0 for board " + std::to_string(GetParam().boardCount);
    EXPECT_EQ(run.texts(), (std::vector<std::string>{TooLong(word, 260), stepError, kSomeErrors}));
    EXPECT_EQ(run.options().boardCount, GetParam().boardCount);
    // Checks the same fields for every option, so a value stored in the wrong place is noticed as
    // well.
    const ParsedOptions& o = run.options();
    EXPECT_STREQ(o.boards[0].ImageFile, "");
    EXPECT_STREQ(o.boards[0].OutFile, "");
    EXPECT_STREQ(o.boards[0].IP, "");
    EXPECT_EQ(o.global.FileDLL, "/opt/vexo/VEXO.dll");
    EXPECT_EQ(o.global.FileIni, nullptr);
    EXPECT_EQ(o.global.FileBin, nullptr);
    EXPECT_EQ(o.global.TestSize, 16777216u);
    EXPECT_EQ(o.global.NewNsAMPause, 0u);
    EXPECT_EQ(o.boards[0].StepIterations, 32u);
    EXPECT_EQ(o.boards[0].TMSAddr, 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Options, LongValues,
                         ::testing::Values(LongCase{"dll=", 0}, LongCase{"index=", 0}, LongCase{"image=", 1},
                                           LongCase{"outfile=", 1}, LongCase{"ip=", 1},
                                           LongCase{"makeimage=", 0}, LongCase{"saveimage=", 0},
                                           LongCase{"stepiter=", 0}, LongCase{"messize=", 0},
                                           LongCase{"bufsize=", 0}, LongCase{"testsize=", 0},
                                           LongCase{"aftermasterpause=", 0}, LongCase{"tmsaddr=", 0}),
                         [](const auto& info) {
                             // The word without '=' is unique in this table and valid as a test
                             // name.
                             std::string name = info.param.word;
                             name.pop_back();  // the '='
                             return name;
                         });

TEST(Options, LongUnknownArgumentIsReportedCut) {
    // 5001 characters, far more than a log line holds.
    const std::string arg = "x" + std::string(5000, 'y');
    ParseRun run({arg});
    EXPECT_EQ(run.exitCode(), 1);
    // Must hold before the first line is read below. A cut message is still one line, followed by
    // the closing one.
    ASSERT_EQ(run.texts().size(), 2u);
    // rfind with position 0 looks only at the start, so the message has to begin with this text.
    EXPECT_EQ(run.texts()[0].rfind("Unknown command string option 'xyyy", 0), 0u);
    EXPECT_LE(run.texts()[0].size(), kLogMaxText);
}

}  // namespace
