#pragma once
// The live signal view of one channel: the samples of both wires as the dialog receives them
// (whatever the channel does: idle, a calibration step, a recording), and what the view shows
// of them: both wires and their difference over the last 2 s in volts, the DC level of each
// wire, the spectrum of the last 2048 samples of the difference with its strongest line, and
// what the sine step's analysis would say of those 2048 samples. It only reads the samples; the
// channel's own record, block and files are never touched.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/calibration_reference.h"
#include "dialog/item_records.h"
#include "live_view/time_base.h"

// Samples of the traces: 2 s at the channel's 500 samples a second.
constexpr unsigned kTraceSamples = 1000;

// What the screen of the time base starts at: a rising crossing of the difference's mean, or,
// where the difference is as good as flat (the same sine on both wires), of a wire's; free
// running (the newest samples) when no trace swings.
enum class TriggerSource { FreeRunning, Difference, Wire0, Wire1 };

struct SignalScale {
    bool calibrated = false;  // the channel's coefficients, else the nominal scale
    double Mul0 = 0, Sub1 = 0, MulU = 0;
};
SignalScale ScaleOf(const ChannelRecord& channel);

// What the sine step's analysis would say of the last 2048 samples: not yet 2048 of them, the
// dialog's sine edits hold values Calibrate refuses, the step would pass, or it would fail.
enum class SineCheck { Waiting, NoReference, Passed, Failed };

struct SignalSnapshot {
    std::vector<double> wire0V, wire1V, differenceV;  // oldest first, at most kTraceSamples
    double dc0V = 0, dc1V = 0;                        // the wires' means over the traces
    // One screen of the time base, from the trigger on (the same samples of the traces).
    unsigned timeBaseMs = 0;
    std::vector<double> screen0V, screen1V, screenDifferenceV;
    TriggerSource trigger = TriggerSource::FreeRunning;
    double triggerFraction = 0;  // of a sample: where the crossing lies after the screen's first
    // The spectrum of the difference over the samples the sine's verdict takes (the last 2048
    // trimmed to whole periods of the dialog's frequency; all 2048 without one), so that a
    // steady sine's line falls on a bin and stays there.
    bool hasSpectrum = false;       // 2048 samples have come
    unsigned spectrumSamples = 0;   // N
    std::vector<double> spectrumV;  // bins 0..N/2 of the difference, volts
    double peakHz = 0, peakV = 0;   // its strongest line but DC
    uint64_t samples = 0;           // received since the view opened
    // Against the dialog's sine edits and tolerances at the time of the snapshot; the text is
    // the line a view shows: "Анализ синусоиды: годен" or the step's failure text after
    // "Анализ синусоиды: ".
    SineCheck sineCheck = SineCheck::Waiting;
    std::string sineCheckText;
    // The model has no view of the channel open: its item was removed (a board reset) or the
    // dialog closed. A view that sees it stops asking.
    bool channelGone = false;
};

class SignalTrace {
  public:
    void Feed(int16_t wire0, int16_t wire1);
    uint64_t Samples() const { return count_; }
    // The screen of timeBaseMs (kTimeBasesMs); the spectrum over the length the sine step
    // trims a block to for spectrumHz (0: the whole block).
    SignalSnapshot Snapshot(const SignalScale& scale, unsigned timeBaseMs = kDefaultTimeBaseMs,
                            double spectrumHz = 0) const;
    // The sine step's verdict of the last 2048 samples into the snapshot; reference null: the
    // sine edits hold no values Calibrate takes.
    void CheckSine(const CalibrationReference* reference, SignalSnapshot& shot) const;

  private:
    // The last kBlockSamples samples, ring-wise from next_.
    int16_t At(int wire, unsigned age) const;
    // The wire's last kBlockSamples samples, oldest first.
    std::array<int16_t, kBlockSamples> LastBlock(int wire) const;
    void CutScreen(SignalSnapshot& shot, unsigned timeBaseMs) const;
    void AddSpectrum(SignalSnapshot& shot, const SignalScale& scale, double spectrumHz) const;
    std::array<std::array<int16_t, kBlockSamples>, 2> ring_{};
    unsigned next_ = 0;
    uint64_t count_ = 0;
};
