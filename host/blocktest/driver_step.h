#pragma once
// The library-run test step: one VEXOTEST request carries n iterations of the driver-side
// sequence and returns figures, error records and the data read in the last iteration.
#include <cstdint>

#include "common/vexo_ioctl.h"

struct HostState;

// Wait for a whole driver-side step, in milliseconds.
constexpr uint32_t kVEXOTestTimeoutMs = 60000;
// Wait for the interrupt requests, in milliseconds.
constexpr uint32_t kHostToCpuIntTimeoutMs = 1000;
// Differing data words listed after a step with errors.
constexpr uint32_t kMaxListedWords = 32;

// Runs the request for n iterations and takes its results into the board's statistics and
// Iteration. 1 when the request failed or timed out.
int RunDriverStep(HostState& host, uint32_t board, uint32_t n);

// Takes the results of a completed step (figures, error records, data words) into the board's
// statistics and "BlockTest.log".
void TakeDriverStepResults(HostState& host, uint32_t board, uint32_t n, const VEXOTestRequest& record);
