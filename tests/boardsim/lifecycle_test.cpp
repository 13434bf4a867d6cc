// The library's life: requests before CREATE, CREATE and DESTROY in every order, DESTROY
// while the boards are busy, and what may be called from inside the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "boardsim/sim_codes.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

using namespace boardsim;

// TearDown runs while sim is still alive; the destructor of sim comes afterwards and destroys a
// library that a test left created. VEXOSIM_CONFIG is set by Sim::Create and belongs to the whole
// process, so without the unset a later test would inherit the path of this test's bench file.
class LifecycleTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }
    Sim sim;
};

TEST_F(LifecycleTest, OnlyTheVersionIsServedBeforeCreate) {
    uint32_t version = 0, real = 0;
    EXPECT_EQ(
        sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_VERSION, nullptr, 0, &version, sizeof version, &real), 0u);
    EXPECT_EQ(version, kLibraryVersion);
    EXPECT_EQ(real, 4u);
    // Two bytes cannot hold the four-byte version, so the call is refused.
    EXPECT_EQ(sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_VERSION, nullptr, 0, &version, 2, &real),
              RET_BAD_ARGUMENTS);
    PciBoardList list;
    EXPECT_EQ(sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI, nullptr, 0, &list, sizeof list, &real),
              RET_NO_OBJECT);
    // The same request is accepted in other tests, so the refusal here comes from the missing
    // library and not from the arguments.
    SetPciRequest pci{0, 1};
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_SET_PCI, &pci, sizeof pci), RET_NO_OBJECT);
    EXPECT_EQ(sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_DESTROY), RET_NO_OBJECT);
}

TEST_F(LifecycleTest, CreateAndDestroyPairUp) {
    PFN_VEXOCallback callback = &Recorder::Callback;
    PFN_VEXOCallback none = nullptr;
    VEXOResult r{};
    // Three arguments that CREATE must refuse, each with one defect: a null callback pointer, a
    // size one byte short, and a board number that is not the library's.
    EXPECT_EQ(sim.Call(16, VEXOIOCTL_CREATE, &none, sizeof none, &r, sizeof r), RET_BAD_ARGUMENTS);
    EXPECT_EQ(sim.Call(16, VEXOIOCTL_CREATE, &callback, sizeof callback - 1, &r, sizeof r),
              RET_BAD_ARGUMENTS);
    EXPECT_EQ(sim.Call(0, VEXOIOCTL_CREATE, &callback, sizeof callback, &r, sizeof r), RET_BAD_ARGUMENTS);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\n"), 0u);
        // This goes through Call and not Sim::Create: Create would reset the Recorder and, on the
        // expected refusal, clear created_, and the destructor of sim would then leave the running
        // library undestroyed.
        EXPECT_EQ(sim.Call(16, VEXOIOCTL_CREATE, &callback, sizeof callback, &r, sizeof r), RET_WRONG_STATE);
        EXPECT_NE(r.VEXOIOCtlErr, 0u);
        EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CLEAR).Failed());
        EXPECT_EQ(sim.Destroy(), 0u);
        EXPECT_EQ(sim.Destroy(), RET_NO_OBJECT);
    }
}

TEST_F(LifecycleTest, NothingComesAfterDestroyReturned) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=1\nHeartbeatMs=1\n"
                             "[Board0]\nFloodCount=100000\nFloodBurst=5\nFloodPeriodMs=0\n"
                             "[Board1]\nOtherMessages=100000\nOtherMessagePeriodMs=0\n"
                             "[Board2]\nFault.CONNECT=delay 3000\n"),
                  0u);
        sim.BringUpPci(0, 0, 1, DemoOut(1));
        sim.BringUpPci(1, 1, 2, DemoOut(2));
        SetPciRequest pci{0, 1};
        ASSERT_EQ(sim.Call(2, VEXOIOCTL_SET_PCI, &pci, sizeof pci), 0u);  // still waiting
        // Call returns once the request is accepted. Run would sit out the 3 s, and the CONNECT
        // has to be open when DESTROY comes.
        ASSERT_EQ(sim.Call(2, VEXOIOCTL_CONNECT), 0u);                    // due in 3 s
        // Both boards must be in the middle of delivering messages, or DESTROY would be tested on
        // an idle library.
        ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_MES_FROM_BOARD, 50));
        ASSERT_TRUE(Recorder::Get().WaitForCount(1, VEXOIOCTL_MES_FROM_BOARD, 20));
        auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(sim.Destroy(), 0u);
        // Far below the pending request's 3 s, so that a busy machine cannot reach it.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2000))
            << "DESTROY does not wait for pending requests";
        // The count is taken after DESTROY returned. A late callback would raise it during the
        // sleep, and would also be entered as a violation, because Sim::Destroy has told the
        // Recorder that the library is gone.
        size_t count = Recorder::Get().Events().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(Recorder::Get().Events().size(), count);
        EXPECT_TRUE(Recorder::Get().Violations().empty());
    }
}

TEST_F(LifecycleTest, TheCallbackMayCallInButNotDestroy) {
    // Atomic because the callback writes them and the test thread reads them. They start at 99 so
    // that a 0 can come only from a call made in the hook.
    std::atomic<uint32_t> destroyReturn{99}, pciReturn{99}, connectReturn{99};
    HostBehaviour host;
    host.hook = [&](const Event& e) {
        // The hook sees every event. Without this filter the result of its own CONNECT would make
        // it send another CONNECT, and so on.
        if (e.code != VEXOIOCTL_SET_PCI_RESULT) return;
        destroyReturn = sim.Call(16, VEXOIOCTL_DESTROY);
        PciBoardList list;
        pciReturn = sim.Call(16, VEXOIOCTL_GET_PCI, nullptr, 0, &list, sizeof list);
        connectReturn = sim.Call(e.board, VEXOIOCTL_CONNECT);
    };
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n", nullptr, host), 0u);
    SetPciRequest pci{0, 1};
    sim.Run(0, VEXOIOCTL_SET_PCI, &pci, sizeof pci);
    // Run returns as soon as the SET_PCI result is recorded, which happens before the hook is
    // called, so the three values may not be set yet. Callbacks of one board do not overlap, so
    // the CONNECT result can come only after the hook has finished.
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_CONNECT_RESULT, 1));
    EXPECT_EQ(destroyReturn, RET_WRONG_STATE);
    EXPECT_EQ(pciReturn, 0u);
    EXPECT_EQ(connectReturn, 0u);
    EXPECT_FALSE(Recorder::Get().EventsOf(0, VEXOIOCTL_CONNECT_RESULT)[0].Failed());
}

TEST_F(LifecycleTest, ManyThreadsMayCallAtOnce) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=1\nPciBoards=4\n"), 0u);
    std::vector<std::thread> threads;
    for (uint32_t b = 0; b < 4; ++b) {
        // b is captured by value because the loop changes it while the thread runs. Even boards
        // use processor 1 and odd ones processor 2, in the request as well as in the choice of the
        // file.
        threads.emplace_back([&, b] {
            SetPciRequest pci{b, b % 2 == 0 ? 1u : 2u};
            sim.Call(b, VEXOIOCTL_SET_PCI, &pci, sizeof pci);
            std::string path = DemoOut(b % 2 == 0 ? 1 : 2);
            LoadRequest load{{PFILETYPE_NAME, path.c_str(), static_cast<uint32_t>(path.size() + 1)}, 0};
            sim.Call(b, VEXOIOCTL_LOAD_OUTFILE, &load, sizeof load);
            sim.Call(b, VEXOIOCTL_CONNECT);
            for (int i = 0; i < 50; ++i) sim.Call(b, VEXOIOCTL_GETNUMBER);
        });
    }
    for (auto& t : threads) t.join();
    // Joined threads mean that the calls have returned, not that the results are in, hence the
    // wait. A board answers in order, so once its 50 GETNUMBER results are there, the earlier
    // CONNECT result is too and at(0) finds it.
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_TRUE(Recorder::Get().WaitForCount(b, VEXOIOCTL_GETNUMBER_RESULT, 50));
        EXPECT_FALSE(Recorder::Get().EventsOf(b, VEXOIOCTL_CONNECT_RESULT).at(0).Failed());
    }
}

}  // namespace
}  // namespace simtest
