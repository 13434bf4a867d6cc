// Bring-up through the real vexoio against the simulated library: the two passes over PCI and
// network boards, their failures, image creation, loading from flash, a reconnect, and where
// every line lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "vexoio_run.h"

namespace bringup {
namespace {

// The raw lines of `all` that come from one origin ("PC " or "b,c").
std::vector<LogLine> FromBoard(const std::vector<LogLine>& all, const std::string& board) {
    std::vector<LogLine> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const LogLine& l) { return l.board == board; });
    return out;
}

std::vector<std::string> Raw(const std::vector<LogLine>& lines) {
    std::vector<std::string> raw;
    for (const LogLine& l : lines) raw.push_back(l.raw);
    return raw;
}

// Each text must be found, in this order (other lines may lie between them).
void ExpectInOrder(const std::vector<LogLine>& lines, const std::vector<std::string>& texts) {
    int at = 0;
    for (const std::string& text : texts) {
        int found = FindLine(lines, text, at);
        ASSERT_GE(found, 0) << "missing (or out of order): " << text;
        at = found + 1;
    }
}

// Whole time column of a line, in milliseconds.
uint32_t TimeOf(const LogLine& l) {
    return static_cast<uint32_t>(std::stoul(l.raw.substr(16, 10)));
}

TEST(Bringup, PciAndNetworkBoardsLogWhereTheyBelong) {
    VexoioRun run;
    run.SetBench("[Bench]\nHeartbeatMs=0\n[Board0]\nCore=3\n[Board1]\nCore=10\n");
    const std::string image = FirmwareFile("vexo_demo.img");
    ASSERT_TRUE(run.Start({"image=" + image, "ip=10.0.0.100:22222"}));
    ASSERT_TRUE(run.WaitForOutput("INFO :0,3:HPI  :")) << run.Output();
    ASSERT_TRUE(run.WaitForOutput("INFO :1,M:HPI  :")) << run.Output();
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape codes in piped output";

    EXPECT_EQ(run.RunFiles(), (std::vector<std::string>{"10.0.0.100-22222.log", "Board0.log", "PC.log",
                                                        "XXX.XXX.XXX.XXX.log"}));
    std::vector<LogLine> all = run.Log("XXX.XXX.XXX.XXX.log");
    std::vector<LogLine> pc = run.Log("PC.log");
    std::vector<LogLine> board0 = run.Log("Board0.log");
    std::vector<LogLine> net = run.Log("10.0.0.100-22222.log");

    ExpectInOrder(pc, {"PCI boards list (2 boards):", "Manufacter board number 1001",
                       "Loading board 0 (index=0) by ImageFile='" + image + "'...",
                       "Success load board 0 (index=0) ImageFile='" + image + "'",
                       "Connecting to board 0 (index=0)...", "Success start connecting to board 0 (index=0)",
                       "Connecting to board 1 (ip=10.0.0.100:22222)...",
                       "Success start connecting to board 1 (ip=10.0.0.100:22222)"});
    EXPECT_EQ(ErrorTexts(all), std::vector<std::string>{});

    // Each board's debug texts go to its own file, with the board and the core the board wrote.
    ASSERT_FALSE(board0.empty());
    EXPECT_EQ(Raw(FromBoard(board0, "0,3")), Raw(board0));
    EXPECT_GE(FindLine(board0, "Firmware 'vexodemo' started from image on TMS6713"), 0);
    EXPECT_GE(FindLine(board0, "Host link up"), 0);
    ASSERT_FALSE(net.empty());
    EXPECT_EQ(Raw(FromBoard(net, "1,M")), Raw(net));
    EXPECT_GE(FindLine(net, "Firmware 'netboard' started from network"), 0);
    EXPECT_EQ(FindLine(net, "vexodemo"), -1);

    // The host's file holds the host lines only; the all-lines file holds every line: the board
    // files in their order (one thread delivers them), the host lines from several threads.
    EXPECT_EQ(Raw(FromBoard(pc, "PC ")), Raw(pc));
    EXPECT_EQ(Raw(FromBoard(all, "0,3")), Raw(board0));
    EXPECT_EQ(Raw(FromBoard(all, "1,M")), Raw(net));
    EXPECT_EQ(SortedRaw(FromBoard(all, "PC ")), SortedRaw(pc));
    EXPECT_EQ(all.size(), pc.size() + board0.size() + net.size());
    // The console was on all the time: it showed the same lines.
    EXPECT_EQ(SortedRaw(ParseLines(r.out)), SortedRaw(all));
}

TEST(Bringup, IndexBeyondTheListIsReportedAndTheBoardLeftAlone) {
    VexoioRun run;
    // Every request for board 0 would be refused with a line of its own.
    run.SetBench(
        "[Bench]\nHeartbeatMs=0\n[Board0]\nFault.SET_PCI=refuse 7\nFault.GETNUMBER=refuse 7\n"
        "Fault.LOAD_IMAGEFILE=refuse 7\nFault.CONNECT=refuse 7\nFault.DISCONNECT=refuse "
        "7\nFault.CLEAR=refuse 7\n");
    ASSERT_TRUE(run.Start({"index=5", "image=" + FirmwareFile("vexo_demo.img"), "index=1", "6412",
                           "image=" + FirmwareFile("vexo_demo_6412.img")}));
    ASSERT_TRUE(run.WaitForOutput("INFO :1,0:HPI  :")) << run.Output();
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_EQ(ErrorTexts(pc),
              std::vector<std::string>{"Can't set PCI board 0, invalid index=5 >= BoardsCount=2"});
    EXPECT_EQ(FindLine(pc, "board 0 (index=5)"), -1);
    EXPECT_EQ(FindLine(pc, "Manufacter board number 1001"), -1);
    EXPECT_GE(FindLine(pc, "Success start connecting to board 1 (index=1)"), 0);
    // The board's file was opened before the check and stays empty.
    EXPECT_EQ(run.ReadLog("Board0.log"), "");
    EXPECT_GE(FindLine(run.Log("Board1.log"), "Firmware 'vexodemo64' started from image on TMS6412"), 0);
}

// Board 0 refused, board 1 an error result, board 2 the one real time-out (its result comes
// late), board 3 fine. Requests of the failed boards that must not follow are refused by the
// bench with a line of their own.
TEST(Bringup, AttachRefusedFailedAndTimedOut) {
    VexoioRun run;
    const std::string tripwires = "Fault.CONNECT=refuse 7\nFault.DISCONNECT=refuse 7\n";
    run.SetBench(
        "[Bench]\nPciBoards=4\nHeartbeatMs=0\n[Pci1]\nCpu=1\n[Pci3]\nCpu=1\n"
        "[Board0]\nFault.SET_PCI=refuse 9\nFault.LOAD_OUTFILE=refuse 7\nFault.CLEAR=refuse 7\n" +
        tripwires + "[Board1]\nFault.SET_PCI=result 0x0101 0 0 0 0\n" + tripwires +
        "[Board2]\nFault.SET_PCI=delay 1300\nFault.LOAD_OUTFILE=refuse 7\nFault.CLEAR=refuse 7\n" +
        tripwires + "[Board3]\nHeartbeatMs=100\n");
    const std::string out = FirmwareFile("vexo_demo.out");
    ASSERT_TRUE(run.Start({"outfile=" + out, "outfile=" + out, "outfile=" + out, "outfile=" + out}));
    // Heartbeat 4 of board 3 comes well after board 2's late result.
    ASSERT_TRUE(run.WaitForOutput("Heartbeat 4,")) << run.Output();
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    const std::string noErrors =
        "VEXOError=0x00000000   VEXODriverError=0(0x00000000)   WinSockErr=0(0x00000000)   "
        "WinAPIErr=0(0x00000000) ";
    EXPECT_EQ(ErrorTexts(pc), (std::vector<std::string>{
                                  "Can't set PCI board 0 (index=0), VEXOIOCTL_SET_PCI return 9 (0x0009) ",
                                  "VEXOIOCTL_SET_PCI_RESULT ",
                                  "VEXOResult->   VEXOIOCtlErr=257(0x0101)   " + noErrors,
                                  // The failed attach still counts as attached: the load is tried.
                                  "VEXOIOCTL_LOAD_OUTFILE_RESULT ",
                                  "VEXOResult->   VEXOIOCtlErr=261(0x0105)   " + noErrors,
                                  "Error during load board 1 (index=1) by OutFile='" + out + "' ",
                                  "Timeout of set PCI board 2 (index=2) ",
                              }));
    for (const char* board : {"board 0 (", "board 1 (", "board 2 ("})
        EXPECT_EQ(FindLine(pc, std::string("Connecting to ") + board), -1) << board;
    EXPECT_EQ(FindLine(pc, "Loading board 2"), -1);
    EXPECT_GE(FindLine(pc, "Success start connecting to board 3 (index=3)"), 0);

    // The time-out took the full second (the stamps may come from a coarse clock) and not the
    // time of the late result.
    int timeout = FindLine(pc, "Timeout of set PCI board 2");
    ASSERT_GT(timeout, 0);
    uint32_t waited = TimeOf(pc[timeout]) - TimeOf(pc[timeout - 1]);
    EXPECT_GE(waited, 980u);
    EXPECT_LT(waited, 1300u);
    // The late (successful) result is recorded without a line, and no later wait of board 2
    // exists that it could satisfy.
    EXPECT_EQ(FindLine(pc, "board 2", timeout + 1), -1);
}

struct ImageCase {
    const char* name;
    const char* ini;  // contents; "" for a missing ini. "$FW" stands for the firmware directory
    std::vector<std::string> lines;  // host texts in this order ("$IMG" / "$INI" for the names)
    bool made;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ImageCreation : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageCreation, ReportsTheOutcomeAndGoesOn) {
    const ImageCase& c = GetParam();
    VexoioRun run;
    run.SetBench("[Bench]\nHeartbeatMs=0\n");
    std::string ini = c.ini[0] ? run.WriteFile("image.ini", Replace(c.ini, "$FW", VEXO_FIRMWARE_DIR))
                               : run.PathOf("missing.ini");
    std::string image = run.PathOf("made.img");
    std::vector<std::string> args = {"makeimage=" + ini, "saveimage=" + image};
    // A made image is loaded into a board in the same run.
    if (c.made) args.push_back("image=" + image);
    ASSERT_TRUE(run.Start(args));
    if (c.made) {
        ASSERT_TRUE(run.WaitForOutput("INFO :0,0:HPI  :")) << run.Output();
    }
    platform::ProcessOutcome r = c.made ? run.Finish() : run.Wait();
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    std::vector<std::string> expected;
    for (const std::string& line : c.lines)
        expected.push_back(Replace(Replace(line, "$IMG", image), "$INI", ini));
    ExpectInOrder(pc, expected);
    EXPECT_EQ(std::filesystem::exists(image), c.made);
    if (c.made) {
        EXPECT_EQ(ErrorTexts(pc), std::vector<std::string>{});
        EXPECT_GE(FindLine(run.Log("Board0.log"), "Firmware 'vexodemo' started from image on TMS6713"), 0);
    } else {
        EXPECT_EQ(ErrorTexts(pc), std::vector<std::string>{"Can't create image '" + image +
                                                           "', VEXOIOCTL_MAKE_IMAGE return 0 (0x0000) "});
        bool seeLine = std::any_of(c.lines.begin(), c.lines.end(), [](const std::string& l) {
            return l.find("  See '") != std::string::npos;
        });
        EXPECT_EQ(FindLine(pc, "  See '") >= 0, seeLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bringup, ImageCreation,
    ::testing::Values(
        ImageCase{"Made",
                  "[Image]\nCpu=1\n[Files]\nOut=$FW/vexo_demo.out\nData=$FW/vexo_tables.bin, 0x00020000\n",
                  {"Creating image '$IMG' by ini '$INI'...", "Success create image '$IMG' by ini '$INI' ",
                   "Success load board 0 (index=0) ImageFile='$IMG'"},
                  true},
        ImageCase{"IniErrorWithLineAndPosition",
                  "[Image]\nCpu=1\n[Files]\nOut=$FW/vexo_demo.out\n  Bogus=1\n",
                  {"Creating image '$IMG' by ini '$INI'...",
                   "Can't create image '$IMG', VEXOIOCTL_MAKE_IMAGE return 0 (0x0000) ",
                   "  Result=MAKEIMAGEERR_INI_ERRORS ", "  See 'MAKEIMAGEERR_INI_ERRORS' line 5 at 3 "},
                  false},
        ImageCase{"IniUnreadable",
                  "",
                  {"Creating image '$IMG' by ini '$INI'...",
                   "Can't create image '$IMG', VEXOIOCTL_MAKE_IMAGE return 0 (0x0000) ",
                   "  Result=MAKEIMAGEERR_CANT_READ_INI "},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// "waitrestart" with "noload": the load from flash (no file). Board 0's flash holds an image,
// board 1's is empty.
TEST(Bringup, WaitRestartWithoutFileLoadsFromFlash) {
    VexoioRun run;
    run.SetBench("[Bench]\nHeartbeatMs=0\nWaitRestartMs=20\n[Pci1]\nCpu=1\nFlash=0\n");
    ASSERT_TRUE(run.Start({"waitrestart", "noload", "waitrestart", "noload"}));
    ASSERT_TRUE(run.WaitForOutput("INFO :0,0:HPI  :")) << run.Output();
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    ExpectInOrder(pc, {"Manufacter board number 1001", "Loading board 0 (index=0) by ImageFile=''...",
                       "Success load board 0 (index=0) ImageFile='' ", "Manufacter board number 1002",
                       "Loading board 1 (index=1) by ImageFile=''...", "Connecting to board 0 (index=0)...",
                       "Success start connecting to board 0 (index=0)"});
    EXPECT_EQ(ErrorTexts(pc),
              (std::vector<std::string>{
                  "VEXOIOCTL_LOAD_IMAGEFILE_RESULT ",
                  "VEXOResult->   VEXOIOCtlErr=773(0x0305)   VEXOError=0x00000000   "
                  "VEXODriverError=0(0x00000000)   WinSockErr=0(0x00000000)   WinAPIErr=0(0x00000000) ",
                  "Error during load board 1 (index=1) by ImageFile='' ",
              }));
    EXPECT_EQ(FindLine(pc, "Connecting to board 1"), -1);
    std::vector<LogLine> board0 = run.Log("Board0.log");
    EXPECT_GE(FindLine(board0, "Firmware 'flashboot' started from flash on TMS6713"), 0);
    EXPECT_GE(FindLine(board0, "Load flags 0x20000000 (waitrestart)"), 0);
}

TEST(Bringup, ReconnectAfterLinkLossIsReported) {
    VexoioRun run;
    // Without latency the awaited connect's result often comes before VEXOIOCtl has returned;
    // it must still count as the awaited one, so that the reconnect's is the one reported.
    run.SetBench("[Bench]\nHeartbeatMs=0\nLatencyMs=0\n[Board0]\nLinkLossAfterMs=50\nReconnectAfterMs=30\n");
    ASSERT_TRUE(run.Start({"outfile=" + FirmwareFile("vexo_demo.out")}));
    ASSERT_TRUE(run.WaitForOutput("Host link up again")) << run.Output();
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    ExpectInOrder(pc, {"Success start connecting to board 0 (index=0)", "VEXOIOCTL_DISCONNECT_RESULT ",
                       "VEXODriverError=3758096401(0xE0000011)", "Success connected to board 0 (index=0) "});
    EXPECT_EQ(ErrorTexts(pc).size(), 2u);
    // The awaited connect printed nothing of its own: the line is the reconnect's only.
    EXPECT_EQ(CountLines(pc, "Success connected to board 0"), 1);
    ExpectInOrder(run.Log("Board0.log"), {"Host link up", "Host link up again"});
}

}  // namespace
}  // namespace bringup
