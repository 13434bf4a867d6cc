#include "blockops/block_operation.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

namespace {

static_assert(std::endian::native == std::endian::little, "board words are little-endian");

// The word at p of which n (1..4) bytes are there, padded with zeros.
uint32_t WordAt(const uint8_t* p, uint32_t n) {
    uint32_t w = 0;
    std::memcpy(&w, p, n);
    return w;
}

// The comparison of the operation: COMPARE wants the first difference, XOR all of them.
uint32_t CompareRun(BlockOp op, const uint8_t* a, const uint8_t* b, uint32_t size) {
    return op == BlockOp::Compare ? XorOfFirstDifference(a, b, size) : XorOfAllWords(a, b, size);
}

// CompareRun of the board's stored bytes, of which one reads otherwise (a stuck bit): the runs
// before and behind the word that holds it as they are, that word as it reads.
uint32_t CompareRunWithStuckByte(BlockOp op, const uint8_t* board, const uint8_t* host, uint32_t size,
                                 const StuckByte& stuck) {
    uint32_t at = stuck.offset & ~3u;
    uint32_t n = std::min<uint32_t>(4, size - at);
    uint8_t word[4] = {};
    std::memcpy(word, board + at, n);
    word[stuck.offset - at] = stuck.value;
    uint32_t before = CompareRun(op, board, host, at);
    uint32_t inWord = CompareRun(op, word, host + at, n);
    uint32_t behind = CompareRun(op, board + at + n, host + at + n, size - at - n);
    if (op == BlockOp::Compare) return before ? before : inWord ? inWord : behind;
    return before | inWord | behind;
}

}  // namespace

uint32_t XorOfAllWords(const uint8_t* a, const uint8_t* b, uint32_t size) {
    if (size == 0 || std::memcmp(a, b, size) == 0) return 0;
    // Pairs of words at once: the or of both halves of a 64-bit xor is the or of its two words.
    uint64_t wide = 0;
    uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        wide |= x ^ y;
    }
    uint32_t any = static_cast<uint32_t>(wide) | static_cast<uint32_t>(wide >> 32);
    for (; i < size; i += 4) {
        uint32_t n = std::min<uint32_t>(4, size - i);
        any |= WordAt(a + i, n) ^ WordAt(b + i, n);
    }
    return any;
}

uint32_t XorOfFirstDifference(const uint8_t* a, const uint8_t* b, uint32_t size) {
    if (size == 0 || std::memcmp(a, b, size) == 0) return 0;
    for (uint32_t i = 0; i < size; i += 4) {
        uint32_t n = std::min<uint32_t>(4, size - i);
        if (uint32_t x = WordAt(a + i, n) ^ WordAt(b + i, n)) return x;
    }
    return 0;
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
            // Straight on the board's memory; with a destination, on the copy read into it.
            std::optional<StuckByte> stuck;
            const uint8_t* board = destination;
            if (destination) {
                memory.Read(address, destination, size);
            } else {
                board = memory.Stored(address, size);
                stuck = memory.StuckIn(address, size);
            }
            o.xorResult = stuck ? CompareRunWithStuckByte(op, board, source, size, *stuck)
                                : CompareRun(op, board, source, size);
            if (fault && fault->difference) o.xorResult |= fault->differenceMask;
            if (o.xorResult != 0) o.result.VEXOError = BLOCKERR_DIFFERENCE;
            break;
        }
    }
    return o;
}

}  // namespace boardsim
