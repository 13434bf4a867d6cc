// The long waits of bring-up, in-process: a library that accepts requests and never completes
// some of them, and a wait that gives up at once, so that the 20 s load and 30 s connect
// time-outs are reported without waiting for them. Also what a late result does to the next
// wait of its board.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/board_request.h"
#include "core/bringup.h"
#include "core/callback.h"
#include "core/run_loop.h"
#include "host/host_test_support.h"
#include "support/temp_dir.h"

namespace {

// The library: every request is accepted; those not hanging complete at once (before the call
// returns, which the host must cope with), with success and the number 7 for GETNUMBER.
struct FakeLibrary {
    static inline std::set<uint32_t> hanging;
    static inline std::vector<uint32_t> codes;
    static inline LoadRequest lastLoad{};

    static void Complete(uint32_t board, uint32_t code) {
        uint32_t record[6] = {0, 0, 0, 0, 0, 7};
        uint32_t size = code == VEXOIOCTL_GETNUMBER ? 24 : 20;
        LibraryCallback(board, VEXO_RESULT_CODE(code), record, size, nullptr, 0, nullptr);
    }
    static uint32_t IoCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void*, uint32_t,
                          uint32_t*) {
        codes.push_back(code);
        if ((code == VEXOIOCTL_LOAD_IMAGEFILE || code == VEXOIOCTL_LOAD_OUTFILE) &&
            inSize == sizeof(LoadRequest))
            std::memcpy(&lastLoad, in, sizeof lastLoad);
        if (code >= VEXOIOCTL_SET_PCI && !hanging.count(code)) Complete(board, code);
        return 0;
    }
    static void Reset() {
        hanging.clear();
        codes.clear();
        lastLoad = {};
    }
};

// The wait: a result already signalled completes it, anything else times out at once. It notes
// the time-out it was asked for.
struct ImmediateWait {
    static inline std::vector<uint32_t> asked;
    static inline void (*onTimeout)() = nullptr;  // runs when a wait gives up

    static platform::WaitResult Wait(platform::AutoResetEvent& event, uint32_t timeoutMs) {
        asked.push_back(timeoutMs);
        if (event.Wait(0) == platform::WaitResult::Signalled) return platform::WaitResult::Signalled;
        if (onTimeout) onTimeout();
        return platform::WaitResult::TimedOut;
    }
};

class LongWaits : public hosttest::HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        FakeLibrary::Reset();
        ImmediateWait::asked.clear();
        ImmediateWait::onTimeout = nullptr;
        host->VEXOIOCtl = &FakeLibrary::IoCtl;
        host->libraryCreated = true;
        host->wait = &ImmediateWait::Wait;
        host->pciList.count = 2;
    }
    // Both passes of bring-up.
    void BringUp() {
        ASSERT_TRUE(AttachAndLoadBoards(*host));
        ASSERT_TRUE(ConnectOrSetUpBuffers(*host));
    }
    void ExpectInOrder(const std::vector<std::string>& texts) {
        std::vector<std::string> all = Texts();
        size_t at = 0;
        for (const std::string& t : texts) {
            while (at < all.size() && all[at] != t) ++at;
            ASSERT_LT(at, all.size()) << "missing (or out of order): '" << t << "'";
            ++at;
        }
    }

    testsupport::TempDir dir_{true};  // the board log files are made in the working directory
};

struct WaitCase {
    const char* name;
    uint32_t index;  // kNoIndex: a network board
    const char* ip;
    const char* imageFile;
    const char* outFile;
    uint32_t hangs;                  // the request that never completes
    std::vector<uint32_t> waits;     // time-outs the host asked for, in order
    std::vector<std::string> texts;  // lines in this order
    uint32_t state;                  // State bits after bring-up
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class LongWaitCases : public LongWaits, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(LongWaitCases, ReportTheirTimeout) {
    const WaitCase& c = GetParam();
    AddBoard(c.index, c.ip);
    host->options.boards[0].ImageFile = c.imageFile;
    host->options.boards[0].OutFile = c.outFile;
    FakeLibrary::hanging = {c.hangs};
    BringUp();
    EXPECT_EQ(ImmediateWait::asked, c.waits);
    ExpectInOrder(c.texts);
    EXPECT_EQ(host->boards[0].State, c.state);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bringup, LongWaitCases, ::testing::Values(
    WaitCase{"ImageLoad", 0, "", "a.img", "", VEXOIOCTL_LOAD_IMAGEFILE, {1000, 2000, 20000},
             {"Manufacter board number 7 ", "Loading board 0 (index=0) by ImageFile='a.img'... ",
              "Timeout of load PCI board 0 (index=0,ImageFile='a.img') "},
             BOARD_SET},
    // The number's time-out has the load's text; the load goes on.
    WaitCase{"ImageNumber", 1, "", "a.img", "", VEXOIOCTL_GETNUMBER, {1000, 2000, 20000, 1000},
             {"Timeout of load PCI board 0 (index=1,ImageFile='a.img') ",
              "Loading board 0 (index=1) by ImageFile='a.img'... ", "Success load board 0 (index=1) ImageFile='a.img' ",
              "Success start connecting to board 0 (index=1) "},
             BOARD_SET | BOARD_LOADED | BOARD_CONNECTED},
    WaitCase{"OutFileLoad", 0, "", "", "a.out", VEXOIOCTL_LOAD_OUTFILE, {1000, 20000},
             {"Loading board 0 (index=0) by OutFile='a.out'... ", "Timeout of load PCI board 0 (index=0,OutFile='a.out') "},
             BOARD_SET},
    WaitCase{"NetworkConnect", kNoIndex, "10.1.2.3:22222", "", "", VEXOIOCTL_CONNECT, {1000, 30000},
             {"Connecting to board 0 (ip=10.1.2.3:22222)... ", "Timeout of connecting to board 0 (ip=10.1.2.3:22222) "},
             BOARD_SET | BOARD_LOADED},
    WaitCase{"PciConnect", 0, "", "", "", VEXOIOCTL_CONNECT, {1000, 1000},
             {"Skip load of board PCI board 0 (index=0) ", "Timeout of connecting to board 0 (index=0) "},
             BOARD_SET | BOARD_LOADED},
    WaitCase{"NetworkAttach", kNoIndex, "10.1.2.3", "", "", VEXOIOCTL_SET_NET, {1000},
             {"Timeout of set NET board 0 ip='10.1.2.3' "}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LongWaits, WaitRestartWithoutFileAsksForTheLoadFromFlash) {
    AddBoard(0);
    host->options.boards[0].LoadFlags = LOAD_WAITRESTART;
    BringUp();
    EXPECT_EQ(FakeLibrary::codes, (std::vector<uint32_t>{VEXOIOCTL_SET_PCI, VEXOIOCTL_GETNUMBER,
                                                         VEXOIOCTL_LOAD_IMAGEFILE, VEXOIOCTL_CONNECT}));
    EXPECT_EQ(FakeLibrary::lastLoad.file.PFILETYPE, PFILETYPE_MEMORY);
    EXPECT_EQ(FakeLibrary::lastLoad.file.address, nullptr);
    EXPECT_EQ(FakeLibrary::lastLoad.file.size, 0u);
    EXPECT_EQ(FakeLibrary::lastLoad.LoadFlags, LOAD_WAITRESTART);
    ExpectInOrder(
        {"Loading board 0 (index=0) by ImageFile=''... ", "Success load board 0 (index=0) ImageFile='' "});
}

// Results that come before VEXOIOCtl has returned (the fake completes every request inside the
// call) are the results the host waits for: the awaited connect and disconnect print nothing of
// their own, and a reconnect that comes later is reported.
TEST_F(LongWaits, ResultBeforeTheCallReturnedIsTheAwaitedOne) {
    AddBoard(0);
    BringUp();
    ASSERT_EQ(host->boards[0].State, BOARD_SET | BOARD_LOADED | BOARD_CONNECTED);
    EXPECT_EQ(host->boards[0].ExpectedCode, kNoExpectedCode);
    EXPECT_FALSE(Logged("Success connected"));

    uint32_t ok[5] = {};
    LibraryCallback(0, VEXOIOCTL_CONNECT_RESULT, ok, sizeof ok, nullptr, 0, nullptr);
    EXPECT_TRUE(Logged("Success connected to board 0 (index=0)"));

    ClearLines();
    Teardown(*host);
    ASSERT_GE(FakeLibrary::codes.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(FakeLibrary::codes.end() - 3, FakeLibrary::codes.end()),
              (std::vector<uint32_t>{VEXOIOCTL_DISCONNECT, VEXOIOCTL_CLEAR, VEXOIOCTL_DESTROY}));
    EXPECT_FALSE(Logged("Success disconnected"));
    EXPECT_EQ(host->boards[0].State & (BOARD_SET | BOARD_CONNECTED), 0u);
}

// The number request times out and its result comes late, before the load is asked for. The
// auto-reset event stays signalled, but that signal does not complete the load: the load's wait
// goes on for the rest of its time and reports its own time-out, not a success.
TEST_F(LongWaits, LateResultDoesNotCompleteTheNextWaitOfTheBoard) {
    AddBoard(0);
    host->options.boards[0].ImageFile = "a.img";
    FakeLibrary::hanging = {VEXOIOCTL_GETNUMBER, VEXOIOCTL_LOAD_IMAGEFILE};
    ImmediateWait::onTimeout = [] {
        ImmediateWait::onTimeout = nullptr;
        FakeLibrary::Complete(0, VEXOIOCTL_GETNUMBER);
    };
    ASSERT_TRUE(AttachAndLoadBoards(*host));
    // The load waits twice: the stale signal, then the rest of its 20 s.
    ASSERT_EQ(ImmediateWait::asked.size(), 4u);
    EXPECT_EQ(ImmediateWait::asked[0], 1000u);
    EXPECT_EQ(ImmediateWait::asked[1], 2000u);
    EXPECT_EQ(ImmediateWait::asked[2], 20000u);
    EXPECT_LE(ImmediateWait::asked[3], 20000u);
    EXPECT_GT(ImmediateWait::asked[3], 19000u);
    ExpectInOrder({"Timeout of load PCI board 0 (index=0,ImageFile='a.img') ",
                   "Loading board 0 (index=0) by ImageFile='a.img'... ",
                   "Timeout of load PCI board 0 (index=0,ImageFile='a.img') "});
    EXPECT_FALSE(Logged("Success load board 0"));
    EXPECT_EQ(host->boards[0].State, BOARD_SET);
    EXPECT_EQ(host->boards[0].ExpectedCode, VEXOIOCTL_LOAD_IMAGEFILE);
}

}  // namespace
