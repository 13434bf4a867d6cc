#pragma once
// The limits a sine step's wire is held to, from the reference values and tolerances.
#include "analysis/calibration_reference.h"

struct SineThresholds {
    double A = 0;     // expected amplitude, volts: sqrt(2) * SinU
    double aLow = 0;  // lowest and highest amplitude passed, counts
    double aHigh = 0;
    double L = 0;     // noise limit, counts: PeakNoiseU plus the width of the amplitude window
    double fLow = 0;  // lowest and highest frequency passed, hertz
    double fHigh = 0;
};

SineThresholds SineThresholdsFor(const CalibrationReference& reference);
