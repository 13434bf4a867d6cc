#pragma once
// The time base of a live signal view, as a scope has it: how much of the signal one screen
// shows, from a few periods of the mains to the whole 2 s the view keeps, and where the screen
// starts: at a rising crossing of the signal's mean, so that a steady sine stands still.
#include <cstdint>
#include <optional>
#include <vector>

// The screens the operator chooses from, in milliseconds; the last is the whole trace.
inline constexpr unsigned kTimeBasesMs[] = {20, 50, 100, 200, 500, 1000, 2000};
inline constexpr unsigned kDefaultTimeBaseMs = 100;

// The chosen time base if it is one of kTimeBasesMs, else the default.
unsigned ValidTimeBaseMs(int64_t milliseconds);
// The next longer (steps +1) or shorter (-1) time base, kept at the ends.
unsigned NextTimeBaseMs(unsigned milliseconds, int steps);
// Samples of one screen at 500 samples a second, and one more so that the last interval is drawn.
unsigned ScreenSamples(unsigned milliseconds);


struct TriggerPoint {
    unsigned start = 0;     // index of the first sample of the screen
    double fraction = 0;    // of a sample interval: the crossing lies this far after start
};

// The screen of count samples in values[0..n-1] that starts at the latest rising crossing of
// their mean from which a whole screen follows. A crossing counts only when the values come from
// a quarter of the swing below the mean (so the noise on a slope does not trigger twice) and
// reach the mean; fraction places the mean between start and start + 1 by linear
// interpolation. None when the swing is below leastSwing (the crossings would be those of the
// noise) or no crossing leaves room.
std::optional<TriggerPoint> FindTrigger(const std::vector<double>& values, unsigned count, double leastSwing);

// A trace reduced for a plot count columns wide: every sample when they fit, else the smallest
// and the largest value of each column's samples, in the order they came, so that a dense
// signal shows as the band it fills and no peak is lost. x is the sample position (0 for the
// first of values, fractions allowed after a trigger shift).
struct PlotPoint {
    double x = 0;
    double value = 0;
};
std::vector<PlotPoint> DecimateTrace(const std::vector<double>& values, unsigned columns);

// The labelled ticks of an axis over [low, high]: steps of 1, 2 or 5 times a power of ten,
// the longest that gives at least least intervals over the range (least 0: none).
std::vector<double> AxisTicks(double low, double high, unsigned least);
