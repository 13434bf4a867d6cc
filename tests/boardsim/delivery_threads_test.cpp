// Who hands the boards' messages and fifo events to the host: one thread for the whole library
// (the default), or one per board (DeliveryPerBoard=1), where the events of two boards may reach
// the host at the same time. Messages go one at a time either way (the recorder checks that a
// 521 and its 522 have no other message between them).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

struct DeliveryCase {
    const char* name;
    const char* setting;
    bool eventsOverlap;
};

class DeliveryThreadsTest : public ::testing::TestWithParam<DeliveryCase> {
  protected:
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }
};

std::atomic<int> g_bigAtOnce{0};
std::atomic<int> g_mostAtOnce{0};

TEST_P(DeliveryThreadsTest, FifoEventsOfTwoBoards) {
    const DeliveryCase& c = GetParam();
    g_bigAtOnce = 0;
    g_mostAtOnce = 0;
    HostBehaviour host;
    host.slowMessageMs = 1;  // far slower than the floods: both fifos grow past their high mark
    // A 578 waits in the host for up to 500 ms until the other board's 578 has come as well:
    // it can come meanwhile only from another thread.
    host.hook = [](const Event& e) {
        if (e.code != VEXOIOCTL_RX_FIFO_BIG) return;
        int now = ++g_bigAtOnce;
        int most = g_mostAtOnce.load();
        while (now > most && !g_mostAtOnce.compare_exchange_weak(most, now)) {
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (g_mostAtOnce.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --g_bigAtOnce;
    };
    const std::string flood = "FloodCount=400\nFloodBurst=20\nFloodPeriodMs=1\n";
    Sim sim;
    ASSERT_EQ(
        sim.Create(std::string("[Bench]\nLatencyMs=0\nHeartbeatMs=0\nRxFifoHigh=2000\nRxFifoLow=500\n") +
                       c.setting + "[Pci1]\nCpu=1\n[Board0]\n" + flood + "[Board1]\n" + flood,
                   nullptr, host),
        0u);
    sim.BringUpPci(0, 0, 1, DemoOut(1));
    sim.BringUpPci(1, 1, 1, DemoOut(1));
    for (uint32_t b : {0u, 1u}) {
        ASSERT_TRUE(Recorder::Get().WaitForCount(b, VEXOIOCTL_RX_FIFO_BIG, 1, 10000)) << "board " << b;
        ASSERT_TRUE(Recorder::Get().WaitForCount(b, VEXOIOCTL_RX_FIFO_NORMAL, 1, 20000)) << "board " << b;
    }
    EXPECT_EQ(g_mostAtOnce.load() > 1, c.eventsOverlap) << "most 578 at once: " << g_mostAtOnce.load();
    EXPECT_FALSE(DebugTexts(Recorder::Get().Events(), 0).empty());
    EXPECT_FALSE(DebugTexts(Recorder::Get().Events(), 1).empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, DeliveryThreadsTest,
                         ::testing::Values(DeliveryCase{"oneForAll", "", false},
                                           DeliveryCase{"onePerBoard", "DeliveryPerBoard=1\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simtest
