// The bench's boarderror fault: the board answers a request with an error of its own (576)
// instead of the request's result, and the request does nothing.
#include <gtest/gtest.h>

#include "boardsim/sim_codes.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

using namespace boardsim;

class BoardErrorTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }

    // Requests a load of the demo program and waits for the 576 or the load's result.
    void RequestLoad() {
        const std::string out = DemoOut();
        LoadRequest load{{PFILETYPE_NAME, out.c_str(), static_cast<uint32_t>(out.size() + 1)}, 0};
        ASSERT_EQ(sim.Call(0, VEXOIOCTL_LOAD_OUTFILE, &load, sizeof load), 0u);
    }
    size_t Count(uint32_t code) { return Recorder::Get().EventsOf(0, code).size(); }

    Sim sim;
};

TEST_F(BoardErrorTest, TheRequestIsAnsweredWithA576AndDoesNothing) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n"
                         "[Board0]\nFault.LOAD_OUTFILE=boarderror 0x601 0x1234 0 0 7 count 1\n"),
              0u);
    SetPciRequest pci{0, 1};
    ASSERT_FALSE(sim.Run(0, VEXOIOCTL_SET_PCI, &pci, sizeof pci).Failed());
    RequestLoad();
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_ERROR_FROM_BOARD, 1));
    Event e = Recorder::Get().EventsOf(0, VEXOIOCTL_ERROR_FROM_BOARD)[0];
    ASSERT_EQ(e.data.size(), sizeof(VEXOResult));
    EXPECT_EQ(e.Word(0), 0x601u);
    EXPECT_EQ(e.Word(4), 0x1234u);
    EXPECT_EQ(e.Word(16), 7u);
    // In place of the result, not beside it: a request of the board after it completes first.
    ASSERT_FALSE(sim.Run(0, VEXOIOCTL_GETNUMBER).Failed());
    EXPECT_EQ(Count(VEXOIOCTL_LOAD_OUTFILE_RESULT), 0u);
    // Nothing was loaded (the flash of PCI board 0 holds an image, so the board runs that one);
    // the fault took one load only, the next one loads.
    RequestLoad();
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_LOAD_OUTFILE_RESULT, 1));
    EXPECT_FALSE(Recorder::Get().EventsOf(0, VEXOIOCTL_LOAD_OUTFILE_RESULT)[0].Failed());
    EXPECT_EQ(Count(VEXOIOCTL_ERROR_FROM_BOARD), 1u);
}

TEST_F(BoardErrorTest, ABlockOperationAnsweredWithA576LeavesTheMemoryAlone) {
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n"
                         "[Board0]\nFault.WRITEBLOCK=boarderror 0 0x99 0 0 0 delay 20\n"),
              0u);
    SetPciRequest pci{0, 1};
    ASSERT_FALSE(sim.Run(0, VEXOIOCTL_SET_PCI, &pci, sizeof pci).Failed());
    std::vector<uint8_t> data(64, 0xA5), back(64, 0x11);
    BlockRequest write{0x80000000, 64, data.data()};
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_WRITEBLOCK, &write, sizeof write), 0u);
    ASSERT_TRUE(Recorder::Get().WaitForCount(0, VEXOIOCTL_ERROR_FROM_BOARD, 1));
    BlockRequest read{0x80000000, 64, back.data()};
    ASSERT_FALSE(sim.Run(0, VEXOIOCTL_READBLOCK, &read, sizeof read).Failed());
    EXPECT_EQ(back, std::vector<uint8_t>(64, 0)) << "the buffer is still zero-filled";
    EXPECT_EQ(Count(VEXOIOCTL_WRITEBLOCK_RESULT), 0u);
}

}  // namespace
}  // namespace simtest
