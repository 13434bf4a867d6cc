#pragma once
// Single block operations and the host-run cycle built from them.
#include <cstdint>

#include "common/vexo_ioctl.h"

struct HostState;

// Wait for one block operation, in milliseconds.
constexpr uint32_t kBlockOperationTimeoutMs = 1000;

// Runs one block operation (READBLOCK .. XORBLOCK) and waits for it: true when it completed
// (LastError, BlockResultWord and XorResult then hold its result), false when it was refused,
// timed out or cut short by a stop request.
bool StartBlockOperation(HostState& host, uint32_t board, uint32_t code, BlockRequest& request);

// One host-run iteration: set, xor, write, read and compare the board's test area with checks
// and repeats, or only the key-selected operation. 1 when an operation failed to run.
int BlockTestCycle(HostState& host, uint32_t board);
