#pragma once
// The live signal view of one channel: the samples of both wires as the dialog receives them
// (whatever the channel does: idle, a calibration step, a recording), and what the view shows
// of them: both wires and their difference over the last 2 s in volts, the DC level of each
// wire, and the spectrum of the last 2048 samples of the difference with its strongest line.
// It only reads the samples; the channel's own record, block and files are never touched.
#include <array>
#include <cstdint>
#include <vector>

#include "item_records.h"

// Samples of the traces: 2 s at the channel's 500 samples a second.
constexpr unsigned kTraceSamples = 1000;

struct SignalScale {
    bool calibrated = false;  // the channel's coefficients, else the nominal scale
    double Mul0 = 0, Sub1 = 0, MulU = 0;
};
SignalScale ScaleOf(const ChannelRecord& channel);

struct SignalSnapshot {
    std::vector<double> wire0V, wire1V, differenceV;  // oldest first, at most kTraceSamples
    double dc0V = 0, dc1V = 0;                        // the wires' means over the traces
    bool hasSpectrum = false;                         // 2048 samples have come
    std::vector<double> spectrumV;                    // bins 0..1024 of the difference, volts
    double peakHz = 0, peakV = 0;                     // its strongest line but DC
    uint64_t samples = 0;                             // received since the view opened
};

class SignalTrace {
  public:
    void Feed(int16_t wire0, int16_t wire1);
    uint64_t Samples() const { return count_; }
    SignalSnapshot Snapshot(const SignalScale& scale) const;

  private:
    // The last kBlockSamples samples, ring-wise from next_.
    int16_t At(int wire, unsigned age) const;
    std::array<std::array<int16_t, kBlockSamples>, 2> ring_{};
    unsigned next_ = 0;
    uint64_t count_ = 0;
};
