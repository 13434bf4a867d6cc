#pragma once
// The reference source of the bench: one source connected to every channel of the board whose
// own script the bench does not set. The operator changes it when the dialog asks for the next
// signal, and the dialog asks once a step's blocks are taken; so the source moves on to the
// next step of the bench's script at the first acquisition that starts after a channel's block
// was taken, whichever channel it is, and however many channels took theirs. A stream stopped
// long after its block would have been whole is not a block taken: it is someone watching the
// signal (a live view, a recording), who leaves the reference as it was. A ROM read or write
// starts the script over, as before a calibration.
//
// A channel keeps the step that was connected when its stream started until the stream starts
// again (a change of the source in the middle of another channel's block would spoil it).
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "tirm/signal_script.h"

namespace boardsim {

class BenchReference {
  public:
    // A stream stopped at least kLeastBlockFrames frames after its start (a block taken over
    // from a running stream may count frames sent before the restart) and within
    // kBlockSlack of its 2048th frame is a block taken.
    static constexpr uint64_t kBlockFrames = 2048;
    static constexpr uint64_t kLeastBlockFrames = kBlockFrames * 3 / 4;
    static constexpr std::chrono::seconds kBlockSlack{2};

    explicit BenchReference(const SignalScript& script) : script_(script) {}
    // The step connected to a channel whose stream starts now.
    const SignalStep& Connect();
    // A channel's stream that had sent frames frames stopped lateness after its 2048th frame
    // was due (negative: before).
    void StreamStopped(uint64_t frames, std::chrono::nanoseconds lateness);
    void StartOver();
    size_t Step() const { return step_; }

  private:
    const SignalScript& script_;
    size_t step_ = 0;
    bool blockTaken_ = false;  // in the step connected now
};

}  // namespace boardsim
