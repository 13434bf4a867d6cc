#pragma once
// The host's pAppIOCtl as a test sees it: a plain C function (AppIOCtlRecorder::Call) that
// notes every message with the fake time of the call and answers with scripted results.
// There is one recorder per process; a test resets it before use.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/ext_ioctl.h"
#include "fake_clock.h"

struct SentMessage {
    uint32_t board = 0;
    uint32_t code = 0;
    std::vector<uint8_t> bytes;
    uint64_t atMs = 0;  // the clock's time at the call
    uint32_t result = 0;  // what the call answered: not 0, the message never reached a board

    // TIRM command fields (valid for commands of at least 16 bytes).
    uint32_t Destination() const;
    uint32_t Source() const;
    uint8_t Command() const;
    uint8_t Argument() const;
    uint16_t PayloadLength() const;
    bool IsTirmCommand() const;
};

class AppIOCtlRecorder {
  public:
    static AppIOCtlRecorder& Instance();
    // The function to hand to the dialog.
    static uint32_t Call(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* realOutSize);

    // Forgets everything; the times come from clock (null: all 0).
    void Reset(const FakeClock* clock = nullptr);
    // Results of the next calls in order; afterwards every call returns 0.
    void QueueResults(std::initializer_list<uint32_t> results);

    std::vector<SentMessage> Sent() const;
    // The TIRM commands only, optionally of one command code.
    std::vector<SentMessage> TirmCommands(int command = -1) const;
    // The resource-map requests only.
    size_t ResourceMapRequests() const;

  private:
    mutable std::mutex mutex_;
    const FakeClock* clock_ = nullptr;
    std::deque<uint32_t> results_;
    std::vector<SentMessage> sent_;
};
