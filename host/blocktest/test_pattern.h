#pragma once
// The data the block test writes to a board.
//
// Pattern of the exchange-buffer test: a u32 with the length of the message area, then as many
// identical test messages as end at or below the message limit (the buffer end below 4096
// bytes, else its middle), then filler bytes 0x55 0x55 0xAA 0xAA ... to the end.
// Test message: word 0 MesSize, word 1 (board << 28) | 0x0A110000, word 2 0x0B110000, then
// payload bytes counting up from 0 (mod 256).
#include <cstdint>

// Offset of the first test message in a pattern.
constexpr uint32_t kPatternMessagesOffset = 4;

// Builds the exchange-buffer pattern into buffer (bufSize bytes). A mesSize below the message
// header writes no messages.
void BuildTestPattern(uint8_t* buffer, uint32_t bufSize, uint32_t mesSize, uint32_t board);

// The L2 pattern of one step: 32-bit word k holds iteration * bufSize + k (wrapping). Bytes
// after the last whole word are left as they are.
void FillL2Pattern(uint8_t* buffer, uint32_t bufSize, uint32_t iteration);
