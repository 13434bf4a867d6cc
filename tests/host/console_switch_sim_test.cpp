// The console switch of the receive fifos through the simulated library, with one delivery
// thread per board (DeliveryPerBoard=1): four boards flood a host whose console is slow, so
// that their fifos grow past the high mark, the console goes off, they drain, it goes on
// again, over and over, and the boards' 578 and 579 come on their own threads at the same
// time. Every banner must match the fifo mask at the moment it is written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/bringup.h"
#include "core/host_state.h"
#include "core/run_loop.h"
#include "log/log_sinks.h"
#include "options/options.h"
#include "platform/environment.h"
#include "support/temp_dir.h"

namespace {

std::atomic<HostState*> g_host{nullptr};
std::atomic<int> g_banners{0};
std::atomic<int> g_wrongBanners{0};

// A console that takes its time over every line (so that the boards outrun the host while it
// is on) and checks every banner against the mask.
void SlowCheckingConsole(const void* bytes, size_t length) {
    const std::string_view text(static_cast<const char*>(bytes), length);
    const bool on = text.starts_with("\r\n\r\nENABLE");
    const bool off = text.starts_with("\r\n\r\nDISABLE");
    if (on || off) {
        ++g_banners;
        if (on != (g_host.load()->RxOverflowMask.load() == 0)) ++g_wrongBanners;
        return;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
    while (std::chrono::steady_clock::now() < until) {
    }
}

std::string Bench() {
    std::string bench =
        "[Bench]\nDeliveryPerBoard=1\nLatencyMs=0\nHeartbeatMs=0\nPciBoards=4\nRxFifoHigh=3000\n"
        "RxFifoLow=1000\n[Pci1]\nCpu=1\n[Pci3]\nCpu=1\n";
    // The boards flood until the teardown (at their full rate for well over the test's longest
    // run), so that a machine too busy to flap the console often just takes longer.
    for (int b = 0; b < 4; ++b)
        bench += "[Board" + std::to_string(b) + "]\nFloodCount=1000000\nFloodBurst=10\nFloodPeriodMs=1\n";
    return bench;
}

TEST(ConsoleSwitchThroughTheLibrary, FollowsTheMaskWhileFourBoardsFlapAtOnce) {
    testsupport::TempDir dir(true);  // the log files land here
    std::ofstream(dir.file("bench.ini")) << Bench();
    platform::SetEnv("VEXOSIM_CONFIG", dir.file("bench.ini"));
    g_banners = 0;
    g_wrongBanners = 0;
    LogSetConsoleWriter(&SlowCheckingConsole, false);
    LogInitConsole();
    auto host = std::make_unique<HostState>();
    g_host = host.get();
    SetActiveHost(host.get());

    const std::string dll = std::string("dll=") + VEXO_DLL_PATH;
    const std::string out = std::string("outfile=") + VEXO_FIRMWARE_DIR + "/vexo_demo.out";
    const char* argv[] = {"vexoio", dll.c_str(), out.c_str(), out.c_str(), out.c_str(), out.c_str()};
    ParseOptions(6, argv, "", host->options);
    ASSERT_EQ(host->options.exitCode, 0);
    ASSERT_EQ(CreateCompleteEvents(*host), 0);
    ASSERT_EQ(BindLibrary(*host), 0);
    ReadPciList(*host);
    ASSERT_TRUE(AttachAndLoadBoards(*host));
    ASSERT_TRUE(ConnectOrSetUpBuffers(*host));

    // The simulated boards under wine reach about half their Linux rate: fewer rounds there.
#ifdef _WIN32
    constexpr int kEnoughBanners = 6;
#else
    constexpr int kEnoughBanners = 20;
#endif
    // 200 banners, or 5 s once there are enough; a machine too busy to flood gets up to 30 s.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const int seen = g_banners.load();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (seen >= 200 || (seen >= kEnoughBanners && elapsed >= std::chrono::seconds(5)) ||
            elapsed >= std::chrono::seconds(30))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int banners = g_banners.load();
    Teardown(*host);

    EXPECT_EQ(g_wrongBanners.load(), 0) << "of " << g_banners.load() << " banners";
    EXPECT_EQ(host->RxOverflowMask.load(), 0u);
    EXPECT_TRUE(LogConsoleEnabled());

    SetActiveHost(nullptr);
    g_host = nullptr;
    LogCloseAll();
    LogSetConsoleWriter(nullptr, false);
    platform::UnsetEnv("VEXOSIM_CONFIG");

#ifdef _WIN32
    // Under wine on two CPUs the boards sometimes cannot flood fast enough to flap the console
    // a few times in 30 s: the run then says nothing about the race, which the unit test of
    // the switch covers on every platform.
    if (banners < kEnoughBanners && g_wrongBanners.load() == 0 && host->RxOverflowMask.load() == 0)
        GTEST_SKIP() << "only " << banners << " banners: the boards did not flood fast enough here";
#endif
    EXPECT_GE(banners, kEnoughBanners) << "the console hardly switched";
}

}  // namespace
