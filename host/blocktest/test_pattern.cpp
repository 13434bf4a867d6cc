/*
 * Fills host buffers with data that can be recomputed or compared later: a run of identical
 * messages for the exchange-buffer test, or numbered words for the L2 test.
 */
#include "blocktest/test_pattern.h"

#include "common/board_message.h"

namespace {

constexpr uint32_t kHalfBufferFrom = 4096;  // from this size on, messages fill only the first half

// Bit 1 of the offset chooses the byte, so the filler keeps its phase wherever the messages end.
uint8_t FillerByte(uint32_t offset) {
    return (offset & 2) ? 0xAA : 0x55;
}

void WriteTestMessage(uint8_t* m, uint32_t mesSize, uint32_t board) {
    WriteU32(m, mesSize);
    WriteU32(m + 4, BlockTestDestination(board));
    WriteU32(m + 8, kBlockTestSource);
    for (uint32_t k = 0; k + kMessageHeaderSize < mesSize; ++k)
        m[kMessageHeaderSize + k] = static_cast<uint8_t>(k);
}

}  // namespace

void BuildTestPattern(uint8_t* buffer, uint32_t bufSize, uint32_t mesSize, uint32_t board) {
    if (!buffer || bufSize < kPatternMessagesOffset) {
        for (uint32_t i = 0; buffer && i < bufSize; ++i) buffer[i] = FillerByte(i);
        return;
    }
    // With 4096 bytes the limit is 2048: 31 messages of 64 bytes fit after the length word, end is
    // 1988 and word 0 becomes 1984.
    uint32_t limit = bufSize < kHalfBufferFrom ? bufSize : bufSize / 2;
    uint32_t end = kPatternMessagesOffset;
    if (mesSize >= kMessageHeaderSize) {
        // Summed in 64 bits, so a huge mesSize cannot wrap below the limit.
        while (static_cast<uint64_t>(end) + mesSize <= limit) {
            WriteTestMessage(buffer + end, mesSize, board);
            end += mesSize;
        }
    }
    WriteU32(buffer, end - kPatternMessagesOffset);
    for (uint32_t i = end; i < bufSize; ++i) buffer[i] = FillerByte(i);
}

void FillL2Pattern(uint8_t* buffer, uint32_t bufSize, uint32_t iteration) {
    if (!buffer) return;
    uint32_t base = iteration * bufSize;
    for (uint32_t k = 0; k < bufSize / 4; ++k) WriteU32(buffer + 4 * k, base + k);
}
