// The request path's handling of an error that the board reports (576) and the console switch
// of the receive fifos when two library threads report at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/board_message.h"
#include "core/board_request.h"
#include "core/callback.h"
#include "host_test_support.h"
#include "log/log_sinks.h"

namespace {

using hosttest::HostFixture;

std::vector<uint8_t> Record(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> r(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) WriteU32(&r[i * 4], words[i]);
    return r;
}

uint32_t Deliver(HostState& host, uint32_t board, uint32_t code, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> rec = Record(words);
    return HandleLibraryCallback(host, board, code, rec.data(), static_cast<uint32_t>(rec.size()), nullptr, 0,
                                 nullptr);
}

struct BoardErrorCase {
    const char* name;
    uint32_t expectedBefore;  // ExpectedCode when the 576 arrives
    std::vector<uint32_t> words;
    uint32_t lastError;
    uint32_t expectedAfter;
};

void PrintTo(const BoardErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardError : public HostFixture, public ::testing::WithParamInterface<BoardErrorCase> {};

// A 576 ends the request the main thread waits for as failed (ExpectedCode 256, LastError set);
// while nothing is awaited it only records the error.
TEST_P(BoardError, EndsTheAwaitedRequestAsFailed) {
    const BoardErrorCase& c = GetParam();
    AddBoard(0);
    host->boards[0].ExpectedCode = c.expectedBefore;
    EXPECT_EQ(Deliver(*host, 0, VEXOIOCTL_ERROR_FROM_BOARD, c.words), 0u);
    EXPECT_EQ(host->boards[0].LastError, c.lastError);
    EXPECT_EQ(host->boards[0].ExpectedCode, c.expectedAfter);
    EXPECT_EQ(host->boards[0].CompleteEvent.Wait(0), platform::WaitResult::Signalled);
    EXPECT_TRUE(Logged(c.words.size() >= 5 ? "VEXOIOCTL_ERROR_FROM_BOARD" : "Unknown result"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BoardError, ::testing::Values(
    BoardErrorCase{"duringLoad", VEXOIOCTL_LOAD_OUTFILE, {0x601, 0x1234, 0, 0, 0}, 0x1635, 256},
    BoardErrorCase{"duringBlockOperation", VEXOIOCTL_READBLOCK, {0, 0, 0, 0, 0x20}, 0x20, 256},
    BoardErrorCase{"withoutErrorWords", VEXOIOCTL_CONNECT, {0, 0, 0, 0, 0}, 0x7FFFFFFF, 256},
    BoardErrorCase{"shortRecord", VEXOIOCTL_GETNUMBER, {0x601, 1}, 0x7FFFFFFF, 256},
    BoardErrorCase{"nothingAwaited", 256, {0, 9, 0, 0, 0}, 9, 256},
    BoardErrorCase{"beforeAnyRequest", 0, {0, 9, 0, 0, 0}, 9, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The library of these tests: it accepts every request and answers none by itself.
struct SilentLibrary {
    static uint32_t IoCtl(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) { return 0; }
};

TEST_F(HostFixture, ABoardErrorCutsTheWaitShort) {
    AddBoard(0);
    host->VEXOIOCtl = &SilentLibrary::IoCtl;
    HostState* h = host.get();
    std::thread board([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Deliver(*h, 0, VEXOIOCTL_ERROR_FROM_BOARD, {0x601, 0x55, 0, 0, 0});
    });
    auto start = std::chrono::steady_clock::now();
    RequestResult r = RequestAndWait(*host, 0, VEXOIOCTL_LOAD_OUTFILE, nullptr, 0, 3000);
    auto took = std::chrono::steady_clock::now() - start;
    board.join();
    EXPECT_EQ(r.outcome, RequestOutcome::Completed);
    EXPECT_EQ(host->boards[0].LastError, 0x655u);
    EXPECT_LT(took, std::chrono::milliseconds(2000)) << "the wait ran into its time-out";
}

TEST_F(HostFixture, ABoardErrorOfEarlierCompletesNoLaterWait) {
    AddBoard(0);
    host->VEXOIOCtl = &SilentLibrary::IoCtl;
    host->boards[0].ExpectedCode = kNoExpectedCode;
    Deliver(*host, 0, VEXOIOCTL_ERROR_FROM_BOARD, {0x601, 0x55, 0, 0, 0});  // leaves the event set
    RequestResult r = RequestAndWait(*host, 0, VEXOIOCTL_GETNUMBER, nullptr, 0, 100);
    EXPECT_EQ(r.outcome, RequestOutcome::TimedOut);
    EXPECT_EQ(host->boards[0].ExpectedCode, uint32_t{VEXOIOCTL_GETNUMBER});
}

// Every banner the console gets must match the fifo mask at that moment: "on" only while no
// board's fifo is too full, "off" only while one is.
std::atomic<HostState*> g_host{nullptr};
std::atomic<int> g_wrongBanners{0};
std::atomic<int> g_banners{0};

void CheckingConsole(const void* bytes, size_t length) {
    const std::string_view text(static_cast<const char*>(bytes), length);
    const bool on = text.starts_with("\r\n\r\nENABLE");
    const bool off = text.starts_with("\r\n\r\nDISABLE");
    if (!on && !off) return;
    ++g_banners;
    uint32_t mask = g_host.load()->RxOverflowMask.load();
    if (on != (mask == 0)) ++g_wrongBanners;
}

TEST_F(HostFixture, TheConsoleFollowsTheFifoMaskWhenTwoBoardsReportAtOnce) {
    g_host = host.get();
    g_wrongBanners = 0;
    g_banners = 0;
    LogSetConsoleWriter(&CheckingConsole, false);
    LogSetLineObserver(nullptr);  // the lines themselves do not matter here
    constexpr int kFlaps = 20000;
    std::atomic<int> onWhileBig{0};
    auto flap = [&](uint32_t board) {
        for (int i = 0; i < kFlaps; ++i) {
            HandleLibraryCallback(*host, board, VEXOIOCTL_RX_FIFO_BIG, nullptr, 0, nullptr, 0, nullptr);
            // This board's fifo is big until its 579 below: the other board cannot turn the
            // console on meanwhile.
            if (LogConsoleEnabled()) ++onWhileBig;
            HandleLibraryCallback(*host, board, VEXOIOCTL_RX_FIFO_NORMAL, nullptr, 0, nullptr, 0, nullptr);
        }
    };
    std::thread first(flap, 1), second(flap, 2);
    first.join();
    second.join();
    EXPECT_EQ(g_wrongBanners.load(), 0) << "of " << g_banners.load() << " banners";
    EXPECT_EQ(onWhileBig.load(), 0);
    EXPECT_EQ(host->RxOverflowMask.load(), 0u);
    EXPECT_TRUE(LogConsoleEnabled());
    LogSetConsoleWriter(nullptr, false);
    g_host = nullptr;
}

}  // namespace
