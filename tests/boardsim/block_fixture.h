#pragma once
// A simulated bench for the block-test requests: no latency, no heartbeat, board 0 attached
// to PCI board 0 (its flash program runs; exchange buffer 0x80000000, 64 KiB), and helpers
// that run the block operations and driver-side steps and look at the results.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boardsim/sim_codes.h"
#include "common/board_message.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {

constexpr uint32_t kBuffer = 0x80000000;
constexpr uint32_t kBufferSize = 0x10000;

class BlockFixture : public ::testing::Test {
  protected:
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }

    // Creates the library with "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n" and the board sections
    // given, and attaches board 0.
    void Start(const std::string& boards = "", HostBehaviour behaviour = {}) {
        ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n" + boards, nullptr, behaviour), 0u);
        SetPciRequest pci{0, 1};
        ASSERT_FALSE(sim.Run(0, VEXOIOCTL_SET_PCI, &pci, sizeof pci).Failed());
    }
    void Reset() {
        uint32_t zero = 0;
        ASSERT_FALSE(sim.Run(0, VEXOIOCTL_RESET, &zero, sizeof zero).Failed());
    }

    Event Block(uint32_t code, uint32_t address, void* data, uint32_t size, uint32_t board = 0) {
        BlockRequest r{address, size, data};
        return sim.Run(board, code, &r, sizeof r);
    }
    Event Block(uint32_t code, uint32_t address, std::vector<uint8_t>& data) {
        return Block(code, address, data.data(), static_cast<uint32_t>(data.size()));
    }
    std::vector<uint8_t> Read(uint32_t address, uint32_t size) {
        std::vector<uint8_t> data(size, 0);
        EXPECT_FALSE(Block(VEXOIOCTL_READBLOCK, address, data).Failed());
        return data;
    }
    void Write(uint32_t address, std::vector<uint8_t> data) {
        EXPECT_FALSE(Block(VEXOIOCTL_WRITEBLOCK, address, data).Failed());
    }

    // A record for a driver-side step on the test area, with the write data given (its size
    // is BufSize).
    static std::unique_ptr<VEXOTestRequest> Record(uint32_t flags, uint32_t n, uint32_t address,
                                                   const std::vector<uint8_t>& writeData) {
        auto r = std::make_unique<VEXOTestRequest>();
        std::memset(r.get(), 0, sizeof *r);
        r->TestFlags = flags;
        r->iterations = n;
        r->boardAddress = address;
        r->writeReadWord = (flags & 1) ? 0xFEFF0100 : 0;
        r->BufSize = static_cast<uint32_t>(writeData.size());
        std::memcpy(r->writeData, writeData.data(), writeData.size());
        return r;
    }
    Event Step(uint32_t code, VEXOTestRequest& record) {
        void* address = &record;
        return sim.Run(0, code, &address, sizeof address);
    }

    boardsim::SimBoardStats Stats(uint32_t board = 0) {
        boardsim::SimBoardStats s{};
        EXPECT_EQ(sim.Call(board, boardsim::VEXOSIM_IOCTL_GET_STATS, nullptr, 0, &s, sizeof s), 0u);
        return s;
    }
    bool Pending() { return sim.Run(0, VEXOIOCTL_ISHOSTTOCPUINT).Word(20) != 0; }
    // Asks ISHOSTTOCPUINT until the interrupt is no longer pending; false after timeoutMs.
    bool WaitCleared(uint32_t timeoutMs = 2000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
            if (!Pending()) return true;
        return false;
    }

    // Bytes where every byte differs from its neighbours (k * 7 + 3).
    static std::vector<uint8_t> Bytes(uint32_t size, uint8_t salt = 0) {
        std::vector<uint8_t> v(size);
        for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3 + salt);
        return v;
    }

    Sim sim;
};

}  // namespace simtest
