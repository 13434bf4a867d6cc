#pragma once
// The PerformCount of a block operation: ticks of the board's 1 MHz bus timer that the
// transfer took, as the driver measures it. It grows with the size: a fixed overhead for the
// call (smaller inside a driver-side step, which makes no call per operation) plus a cost per
// 32-bit word of the operation, plus a little jitter (up to 1/64 of the word cost) that a
// per-board generator makes repeatable.
//
//   cost per word, in 1/32 ticks:  READ 6, WRITE 4, COMPARE 7, SET 3, XOR 5
//   overhead: 40 ticks for a request, 8 inside a driver-side step
#include <cstdint>

namespace boardsim {

enum class BlockOp : uint32_t { Read, Write, Compare, Set, Xor };

class PerformClock {
  public:
    explicit PerformClock(uint32_t seed) : state_((seed * 2654435761u + 1) | 1) {}

    uint32_t Count(BlockOp op, uint32_t size, bool insideDriverStep);

    static constexpr uint32_t kRequestOverhead = 40;
    static constexpr uint32_t kDriverOverhead = 8;
    static uint32_t WordCost32(BlockOp op);

  private:
    uint32_t Next();
    uint32_t state_;
};

}  // namespace boardsim
