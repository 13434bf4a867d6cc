#pragma once
// A board for the TIRM module and its channels run on times a test gives: it keeps what is sent
// and when (`now`, as the test sets it); nothing else of the board is used.
#include <cstdint>
#include <vector>

#include "firmware/firmware_module.h"
#include "tirm/mezrom_store.h"
#include "tirm/tirm_bench.h"

namespace boardsim {

struct SentMessage {
    SimTime at;
    std::vector<uint8_t> bytes;
};

class SendingBoard : public FirmwareContext {
  public:
    SendingBoard() : bench_(ownBench_) {}
    explicit SendingBoard(const TirmBench& bench) : bench_(bench) {}
    uint32_t BoardIndex() const override { return 0; }
    uint32_t Core() const override { return 0; }
    SimTime BootTime() const override { return {}; }
    const ProgramInfo& Program() const override { return program_; }
    const BoardBehaviour& Behaviour() const override { return behaviour_; }
    uint32_t HeartbeatMs() const override { return 0; }
    BoardMemory* Memory() override { return nullptr; }
    bool Send(std::vector<uint8_t> message) override {
        sent.push_back({now, std::move(message)});
        return true;
    }
    void ClearHostInterrupt() override {}
    const FaultSpec* TakeFault(uint32_t) override { return nullptr; }
    const TirmBench& Tirm() const override { return bench_; }
    MezRomStore& TirmRoms() override { return roms_; }

    SimTime now{};
    std::vector<SentMessage> sent;

  private:
    ProgramInfo program_;
    BoardBehaviour behaviour_;
    TirmBench ownBench_;
    const TirmBench& bench_;
    MezRomStore roms_{""};
};

}  // namespace boardsim
