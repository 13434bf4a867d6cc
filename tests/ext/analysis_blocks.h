#pragma once
// Synthetic blocks for the analysis tests, from the wire model: a wire of zero level C counts
// and gain X counts per volt reads count = C + X * u for u volts on it.
#include <cstdint>
#include <functional>
#include <memory>

#include "dialog/item_records.h"

// The value of sample i, in counts before rounding.
using Counts = std::function<double(unsigned i)>;

struct WireModel {
    double zero = 2048;   // C, counts
    double gain = 2.048;  // X, counts per volt
};

// A sine of amplitudeCounts at hz (500 samples per second) around 0.
Counts Sine(double amplitudeCounts, double hz, double phase = 0);
// A constant level.
Counts Level(double counts);
// A wire under a sine of amplitudeVolts at hz: C + X * u.
Counts WireSine(const WireModel& wire, double amplitudeVolts, double hz);
// A wire under a DC voltage.
Counts WireDc(const WireModel& wire, double volts);
// The sum of two signals.
Counts operator+(Counts a, Counts b);

// A 125 Hz sine (4 samples a period: 0, +a, 0, -a around the zero) that the counts hold
// exactly: a is whole, and a zero level with half a count lies on the lower count in even
// periods and on the upper one in odd periods. Its spectrum has the amplitude a and the mean
// the zero level to the last bit.
Counts QuarterSine(double zero, int amplitude);

// Writes count samples, rounded to the nearest count and kept within 16 bits.
void Fill(int16_t* samples, unsigned count, const Counts& counts);

std::unique_ptr<ChannelRecord> MakeChannel(uint8_t mezzanine = 1, uint8_t number = 2);
// Both wires of a channel's block.
void FillWires(ChannelRecord& channel, const Counts& w0, const Counts& w1);
