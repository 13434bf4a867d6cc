#pragma once
// The board's answers in its exchange buffer after a step: a u32 with the length of the
// messages that follow, then messages (12 to 2048 bytes, each starting on a 4-byte boundary).
// Debug texts become log lines, answers to the test messages are compared with the pattern,
// anything else is dumped.
#include <cstdint>

struct HostState;

// Wait for the interrupt-state request, in milliseconds.
constexpr uint32_t kIntStateTimeoutMs = 1000;
constexpr uint32_t kMaxAnswerMessage = 2048;

// Checks an answer buffer read from board b (size bytes; the buffer may be written: the board
// index goes into each message's source word). Malformed contents are logged and end the check.
void CheckBoardAnswers(HostState& host, uint32_t board, uint8_t* buffer, uint32_t size);
