#pragma once
// The analyses of a channel's block after each calibration step. Each runs the block analysis
// on wire 0 and wire 1 (both at once, AnalyseBlockPair), tests the results against the reference, writes the channel's result
// text and, on failure, its failure text (logged as an ERROR line), and sets the channel's
// state to the step's passed code or to CS_FAILED. The sine step computes Mul0, Sub1 and MulU
// (the doubles and the ROM words); the DC steps refine MulU.
//
// The caller does the rest: on a pass it writes the difference oscillograms, on a failure it
// takes the channel out of the running calibration.
//
// A coefficient that its ROM word cannot hold (possible only with wide tolerances) fails the
// step rather than reach the ROM wrapped round.
#include <cstdint>
#include <string>

#include "analysis/calibration_reference.h"
#include "dialog/item_records.h"
#include "analysis/signal_analysis.h"

// What the sine step would say of a block of both wires (kBlockSamples samples each): passed, or
// the failure text it would show. Nothing is logged and no channel is touched; the sine step
// below is this analysis with its texts, log lines and coefficients added.
struct SineVerdict {
    bool passed = false;
    std::string failureText;  // empty when passed
};
SineVerdict JudgeSinus(const int16_t* wire0, const int16_t* wire1, const CalibrationReference& reference,
                       PairSpectrumTransform transform = FastPairSpectrum);

// Sine step: CS_SINE_DONE or CS_FAILED. True when passed.
bool AnalyseSinus(ChannelRecord& channel, const CalibrationReference& reference,
                  PairSpectrumTransform transform = FastPairSpectrum);
// Direct (inverse false) or inverse DC step: CS_DIRECT_DONE / CS_INVERT_DONE or CS_FAILED.
bool AnalyseDc(ChannelRecord& channel, const CalibrationReference& reference, bool inverse,
               PairSpectrumTransform transform = FastPairSpectrum);
