#pragma once
// One of the host's board numbers and the board attached to it: attachment, program, link to
// the host, firmware, memory and the host-to-CPU interrupt. Lives on the board's own thread
// (BoardRunner); only the link flag and the interrupt counters are read from other threads.
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "bench/bench.h"
#include "blockops/block_operation.h"
#include "board/board_memory.h"
#include "board/perform_clock.h"
#include "faults/fault_book.h"
#include "firmware/firmware.h"
#include "library/board_pool.h"
#include "library/callback_gate.h"
#include "library/message_pump.h"
#include "library/request.h"

namespace boardsim {

// The words behind the VEXOResult of a result record (at most those of a block operation).
struct ResultWords {
    static constexpr uint32_t kMax = 5;
    uint32_t value[kMax] = {};
    uint32_t count = 0;
};

class Board : public FirmwareContext {
  public:
    Board(uint32_t index, const Bench& bench, CallbackGate& gate, MessagePump& pump, BoardPool& pool,
          FaultBook& faults);

    // Time a request takes beyond its latency (waiting for a restart, for an address that
    // does not answer).
    uint32_t ExtraDelayMs(const Request& request) const;
    // Carries the request out and reports its result to the host (a block operation that ran
    // when it was accepted only reports).
    void Execute(const Request& request, SimTime now);
    // The block operation of the request, with the host's data at source (all but READ).
    BlockOutcome Block(const Request& r, const uint8_t* source);
    // A message from the host for the firmware; false when it was dropped (no link).
    bool Deliver(const std::vector<uint8_t>& message, SimTime now);
    std::optional<SimTime> NextDeadline() const;
    // Of the link (its loss, the reconnect), which report to the host: the board's own thread's.
    std::optional<SimTime> NextLinkDeadline() const;
    // Of the firmware, whose passes only send messages.
    std::optional<SimTime> NextFirmwareDeadline() const;
    // Runs every deadline due by now; the pump is woken for the messages sent.
    void Advance(SimTime now);
    // Runs the firmware's deadlines due by now and leaves waking the pump to the caller: true
    // when messages were sent.
    bool AdvanceFirmware(SimTime now);

    bool LinkUp() const { return linkUp_.load(); }
    // From another thread: the library shuts down; a driver-side step in progress ends early
    // and reports nothing.
    void RequestStop() { stopping_ = true; }
    bool HostIntPending() const { return hostIntPending_.load(); }
    uint32_t HostIntsRaised() const { return hostIntsRaised_.load(); }
    uint32_t HostIntsCleared() const { return hostIntsCleared_.load(); }

    // FirmwareContext
    uint32_t BoardIndex() const override { return index_; }
    uint32_t Core() const override { return behaviour_.core; }
    SimTime BootTime() const override { return bootTime_; }
    const ProgramInfo& Program() const override { return program_; }
    const BoardBehaviour& Behaviour() const override { return behaviour_; }
    uint32_t HeartbeatMs() const override { return bench_.HeartbeatOf(index_); }
    BoardMemory* Memory() override { return memory_.get(); }
    bool Send(std::vector<uint8_t> message) override;
    void ClearHostInterrupt() override;
    const FaultSpec* TakeFault(uint32_t code) override { return faults_.Take(index_, code); }
    const TirmBench& Tirm() const override { return bench_.tirm; }
    MezRomStore& TirmRoms() override { return pool_.TirmRoms(); }

  private:
    enum class Attachment { None, Pci, Net };

    void Report(uint32_t code, const VEXOResult& result, const ResultWords& words = {});
    // 576: the board answers a request with an error of its own instead of the result.
    void ReportBoardError(const VEXOResult& result);
    // The host's callback with a result record: the VEXOResult and the words behind it.
    void Callback(uint32_t code, const VEXOResult& result, const ResultWords& words);
    VEXOResult Error(uint32_t simError) const;
    // Closes the link without telling the host; the fifo is emptied.
    void CloseLink();
    // The link opens in two steps: the flag (messages to the board are taken) and, once the
    // host has been told, the firmware.
    void OpenLink();
    void FirmwareLinkUp(SimTime now);
    void StopProgram();
    void StartProgram(const ProgramInfo& program, SimTime bootTime);

    VEXOResult SetPci(const Request& r);
    VEXOResult SetNet(const Request& r);
    VEXOResult Clear();
    VEXOResult Load(const Request& r, SimTime now);
    VEXOResult Connect(SimTime now);
    VEXOResult Disconnect();
    VEXOResult Reset();
    // All zero when [address, address + size) can be reached now, else the failed words.
    VEXOResult BlockAccess(uint32_t address, uint32_t size) const;
    // The result of a driver-side step; nothing when the library shut down meanwhile.
    std::optional<VEXOResult> TestStep(const Request& r, ResultWords& words);
    VEXOResult HostInterrupt(const Request& r, SimTime now, ResultWords& words);

    const uint32_t index_;
    const Bench& bench_;
    const BoardBehaviour& behaviour_;
    CallbackGate& gate_;
    MessagePump& pump_;
    BoardPool& pool_;
    FaultBook& faults_;
    PerformClock clock_;

    Attachment attachment_ = Attachment::None;
    uint32_t pciIndex_ = 0;
    NetAddress net_;
    std::unique_ptr<BoardMemory> memory_;
    bool running_ = false;
    ProgramInfo program_;
    SimTime bootTime_{};
    std::unique_ptr<Firmware> firmware_;
    bool connected_ = false;  // the host asked for the link (CONNECT) and has not closed it
    std::atomic<bool> linkUp_{false};
    bool firmwareLinkPending_ = false;
    std::optional<SimTime> linkLossAt_;
    std::optional<SimTime> reconnectAt_;
    std::atomic<bool> hostIntPending_{false};
    std::atomic<uint32_t> hostIntsRaised_{0};
    std::atomic<uint32_t> hostIntsCleared_{0};
    std::atomic<bool> stopping_{false};
    // Within a firmware pass: the messages sent meanwhile wake the pump once, at its end.
    bool gathering_ = false;
    bool gathered_ = false;
};

}  // namespace boardsim
