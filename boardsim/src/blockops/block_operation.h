#pragma once
// The five block operations on a board's memory, as the library carries them out for a
// request (289..293) or inside a driver-side step:
//   READ     board -> host buffer
//   WRITE    host buffer -> board
//   COMPARE  board against host buffer; XorResult = board word ^ host word at the first
//            difference
//   SET      host buffer -> board (the pattern a following XOR checks)
//   XOR      xors the board's words with the host buffer's without storing them; XorResult =
//            the or of all these xors (the bits that differ anywhere)
// COMPARE and XOR that find a difference fail with VEXOError BLOCKERR_DIFFERENCE and a
// non-zero XorResult. A trailing part of a word counts as a word filled with zeros.
#include <cstdint>
#include <optional>

#include "board/board_memory.h"
#include "board/perform_clock.h"
#include "common/vexo_ioctl.h"
#include "faults/fault.h"

namespace boardsim {

std::optional<BlockOp> BlockOpOfRequest(uint32_t code);
uint32_t RequestOf(BlockOp op);
// Driver operation code of a driver-side step: 1 write, 2 read, 3 compare, 4 set, 5 xor.
uint32_t DriverCodeOf(BlockOp op);

struct BlockOutcome {
    VEXOResult result{};
    uint32_t perform = 0;
    uint32_t xorResult = 0;

    bool Failed() const {
        return (result.VEXOIOCtlErr | result.VEXOError | result.VEXODriverError | result.WinSockErr |
                result.WinAPIErr) != 0;
    }
};

// Runs op on [address, address + size), which the caller has checked to be reachable. source
// holds size bytes (all but READ); destination takes size bytes: the data read (READ), or,
// when not null, the board's data compared (COMPARE, XOR). fault: the bench's
// data fault for this operation, or null.
BlockOutcome RunBlockOperation(BlockOp op, BoardMemory& memory, uint32_t address, uint32_t size,
                               const uint8_t* source, uint8_t* destination, const FaultSpec* fault);

// Word comparisons of two byte runs of size bytes (words counted from the start of the runs):
// the or of the xors of all word pairs (the bits that differ anywhere), and the xor of the first
// pair that differs. Both are 0 when the runs agree, which costs one memcmp.
uint32_t XorOfAllWords(const uint8_t* a, const uint8_t* b, uint32_t size);
uint32_t XorOfFirstDifference(const uint8_t* a, const uint8_t* b, uint32_t size);

}  // namespace boardsim
