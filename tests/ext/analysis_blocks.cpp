/*
 * Builds test signals as functions from a sample index to a level in counts, which can be added
 * and nested before anything is stored. Each one captures its inputs by value, so it outlives the
 * arguments it was made from. Levels stay in double until Fill rounds them, so a sum is rounded
 * once, not per term.
 */
#include "analysis_blocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/resource_map.h"

Counts Sine(double amplitudeCounts, double hz, double phase) {
    return
        [=](unsigned i) { return amplitudeCounts * std::sin(2 * std::numbers::pi * hz * i / 500 + phase); };
}

Counts Level(double counts) {
    return [=](unsigned) { return counts; };
}

Counts WireSine(const WireModel& wire, double amplitudeVolts, double hz) {
    Counts volts = Sine(amplitudeVolts, hz);
    return [=](unsigned i) { return wire.zero + wire.gain * volts(i); };
}

Counts WireDc(const WireModel& wire, double volts) {
    return [=](unsigned) { return wire.zero + wire.gain * volts; };
}

Counts operator+(Counts a, Counts b) {
    return [=](unsigned i) { return a(i) + b(i); };
}

// With zero 2048.5 and amplitude 637 the samples run 2048, 2685, 2048, 1411, then 2049, 2686,
// 2049, 1412: the mean is 2048.5 only over whole groups of 8.
Counts QuarterSine(double zero, int amplitude) {
    return [=](unsigned i) {
        const double base = (i / 4) % 2 == 0 ? std::floor(zero) : std::ceil(zero);
        static constexpr int kShape[4] = {0, 1, 0, -1};
        return base + amplitude * kShape[i % 4];
    };
}

// Clamping comes before the cast, so 40000 becomes 32767 instead of wrapping negative; halves
// round away from zero.
void Fill(int16_t* samples, unsigned count, const Counts& counts) {
    for (unsigned i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(std::clamp(std::lround(counts(i)), -32768L, 32767L));
}

std::unique_ptr<ChannelRecord> MakeChannel(uint8_t mezzanine, uint8_t number) {
    return std::make_unique<ChannelRecord>(ResourceEntry::Make(0x00140000u | number, kEntryTypeChannel), 0,
                                           mezzanine, number);
}

void FillWires(ChannelRecord& channel, const Counts& w0, const Counts& w1) {
    Fill(channel.samples[STREAM_W0], kBlockSamples, w0);
    Fill(channel.samples[STREAM_W1], kBlockSamples, w1);
}
