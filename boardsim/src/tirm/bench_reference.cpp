#include "tirm/bench_reference.h"

namespace boardsim {

const SignalStep& BenchReference::Connect() {
    if (blockTaken_) {
        step_ = (step_ + 1) % script_.size();
        blockTaken_ = false;
    }
    return script_[step_];
}

void BenchReference::StreamStopped(uint64_t frames, std::chrono::nanoseconds lateness) {
    if (frames >= kLeastBlockFrames && lateness <= kBlockSlack) blockTaken_ = true;
}

void BenchReference::StartOver() {
    step_ = 0;
    blockTaken_ = false;
}

}  // namespace boardsim
