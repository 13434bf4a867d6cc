/*
 * Computes a block operation's tick count in 64-bit integer steps, drawing one number from the
 * generator per count, so the same seed and sequence of calls give the same counts.
 */
#include "board/perform_clock.h"

namespace boardsim {

uint32_t PerformClock::WordCost32(BlockOp op) {
    switch (op) {
        case BlockOp::Read:
            return 6;
        case BlockOp::Write:
            return 4;
        case BlockOp::Compare:
            return 7;
        case BlockOp::Set:
            return 3;
        case BlockOp::Xor:
            return 5;
    }
    return 4;
}

uint32_t PerformClock::Next() {
    // xorshift32: repeatable, never 0.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

uint32_t PerformClock::Count(BlockOp op, uint32_t size, bool insideDriverStep) {
    uint64_t words = (static_cast<uint64_t>(size) + 3) / 4;
    uint64_t cost = words * WordCost32(op) / 32;
    // The added 1 keeps the modulus above zero for small blocks. A READ request of 4096 bytes has
    // 1024 words and costs 192, so the jitter is 0 to 3 and the count 232 to 235.
    uint64_t jitterRange = cost / 64 + 1;
    uint64_t count = (insideDriverStep ? kDriverOverhead : kRequestOverhead) + cost + Next() % jitterRange;
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

}  // namespace boardsim
