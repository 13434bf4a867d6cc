#pragma once
// The block-exchange test as the run loop drives it.
#include <cstdint>

struct HostState;

// Prepares buffers, pattern and TestMode; writes the start lines.
void BlockTestSetup(HostState& host);
// Operation code selected by a key (Latin or Cyrillic letter, either case), or 0.
uint32_t BlockTestKey(HostState& host, uint32_t key);
// Before each step of a board with BlockTestMode 1: 1 ends the test; busy = 1 when the board
// has not yet handled the last interrupt.
int BoardIntCheck(HostState& host, uint32_t board, bool& busy);
// One step of n iterations: 1 ends the test.
int BlockTestStep(HostState& host, uint32_t board, uint32_t n);
void BlockTestReport(HostState& host, uint32_t board);
void BlockTestResetBatch(HostState& host, uint32_t board);
// Frees the test buffers of all boards.
void BlockTestFreeBuffers(HostState& host);
