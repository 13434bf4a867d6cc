/*
 * Translates between request codes, driver codes and block operations, and carries out one
 * operation on a board's memory. RunBlockOperation copies bytes for Write, Set and Read; for
 * Compare and Xor it reads the board's bytes into a buffer of its own and lets XorWords find the
 * differences. A fault changes what the operation hands back, not the stored bytes.
 */
#include "block_operation.h"

#include <cstring>
#include <vector>

#include "boardsim/sim_codes.h"

namespace boardsim {

std::optional<BlockOp> BlockOpOfRequest(uint32_t code) {
    switch (code) {
        case VEXOIOCTL_READBLOCK:
            return BlockOp::Read;
        case VEXOIOCTL_WRITEBLOCK:
            return BlockOp::Write;
        case VEXOIOCTL_COMPAREBLOCK:
            return BlockOp::Compare;
        case VEXOIOCTL_SETBLOCK:
            return BlockOp::Set;
        case VEXOIOCTL_XORBLOCK:
            return BlockOp::Xor;
        default:
            return std::nullopt;
    }
}

// Adds the enumerator's value to the READ code, so BlockOp must number its operations from Read =
// 0 in the order of consecutive request codes.
uint32_t RequestOf(BlockOp op) {
    return VEXOIOCTL_READBLOCK + static_cast<uint32_t>(op);
}

uint32_t DriverCodeOf(BlockOp op) {
    switch (op) {
        case BlockOp::Write:
            return 1;
        case BlockOp::Read:
            return 2;
        case BlockOp::Compare:
            return 3;
        case BlockOp::Set:
            return 4;
        case BlockOp::Xor:
            return 5;
    }
    return 0;
}

uint32_t XorWords(const uint8_t* a, const uint8_t* b, uint32_t size, uint32_t* first) {
    uint32_t any = 0;
    if (first) *first = 0;
    for (uint32_t i = 0; i < size; i += 4) {
        uint32_t x = 0;
        // Byte k lands in bits 8k to 8k+7, and a trailing part of a word keeps zeros above it:
        // with size 6 the word at i = 4 takes k = 0 and 1.
        for (uint32_t k = 0; k < 4 && i + k < size; ++k)
            x |= static_cast<uint32_t>(a[i + k] ^ b[i + k]) << (8 * k);
        // Must come before the or below: any is still 0 just up to the first differing word.
        if (x != 0 && any == 0 && first) *first = x;
        any |= x;
    }
    return any;
}

BlockOutcome RunBlockOperation(BlockOp op, BoardMemory& memory, uint32_t address, uint32_t size,
                               const uint8_t* source, uint8_t* destination, const FaultSpec* fault) {
    BlockOutcome o;
    switch (op) {
        case BlockOp::Write:
        case BlockOp::Set:
            memory.Write(address, source, size);
            break;
        case BlockOp::Read:
            memory.Read(address, destination, size);
            if (fault && fault->flip && fault->flipOffset < size)
                destination[fault->flipOffset] ^= static_cast<uint8_t>(fault->flipMask);
            break;
        case BlockOp::Compare:
        case BlockOp::Xor: {
            std::vector<uint8_t> board(size);
            memory.Read(address, board.data(), size);
            if (destination && size) std::memcpy(destination, board.data(), size);
            uint32_t first = 0;
            uint32_t any = XorWords(board.data(), source, size, &first);
            o.xorResult = op == BlockOp::Compare ? first : any;
            // The mask makes even equal runs fail: 0 | 0x10 gives 0x10, hence BLOCKERR_DIFFERENCE.
            if (fault && fault->difference) o.xorResult |= fault->differenceMask;
            if (o.xorResult != 0) o.result.VEXOError = BLOCKERR_DIFFERENCE;
            break;
        }
    }
    return o;
}

}  // namespace boardsim
