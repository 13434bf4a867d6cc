// The live signal view's cost to the dialog thread per second of a channel's stream: every
// frame fed into the view's trace, and the ten snapshots a second the window draws (traces in
// volts, DC levels, the triggered screen of the time base, the spectrum over the verdict's
// samples, the sine step's verdict of them) with the decimation of the three screens and the
// spectrum to a plot 680 pixels wide. At 500 frames a second (a channel's own rate) and at
// 100,000 (a bench far faster than any channel), on the shortest and the longest time base,
// unpinned and pinned to one CPU. The painting itself is not included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cpu_pin.h"
#include "live_view/signal_view_model.h"
#include "live_view/signal_view_text.h"
#include "live_view/time_base.h"

namespace {

constexpr int kSnapshotsPerSecond = 10;
constexpr unsigned kPlotColumns = 680;

// What a view reduces a snapshot to before it draws.
size_t Decimated(const SignalSnapshot& shot) {
    size_t points = 0;
    for (const std::vector<double>* screen : {&shot.screen0V, &shot.screen1V, &shot.screenDifferenceV})
        points += DecimateTrace(*screen, kPlotColumns).size();
    std::vector<double> decibels;
    decibels.reserve(shot.spectrumV.size());
    for (double volts : shot.spectrumV) decibels.push_back(Decibels(volts));
    return points + DecimateTrace(decibels, kPlotColumns).size();
}

// One iteration is one second of the stream (frames of a 50 Hz sine on both wires): its time
// is the view's cost per second of the stream.
void BM_SignalViewPerSecond(benchmark::State& state) {
    const auto framesPerSecond = static_cast<uint32_t>(state.range(0));
    CpuPin pin(state.range(1) != 0);
    const auto timeBaseMs = static_cast<unsigned>(state.range(2));
    std::vector<int16_t> wire0(framesPerSecond), wire1(framesPerSecond);
    for (uint32_t f = 0; f < framesPerSecond; ++f) {
        const double s = std::sin(2 * std::numbers::pi * 50 * f / framesPerSecond);
        wire0[f] = static_cast<int16_t>(std::lround(2050 + 600 * s));
        wire1[f] = static_cast<int16_t>(std::lround(2040 + 590 * s));
    }
    SignalTrace trace;
    const SignalScale scale{true, 1.02, -5, 0.48};
    CalibrationReference reference = kDefaultTolerances;  // 220 V at 50 Hz
    reference.SinU = 220;
    reference.SinHz = 50;
    const uint32_t betweenSnapshots = framesPerSecond / kSnapshotsPerSecond;
    for (auto _ : state) {
        for (int tenth = 0; tenth < kSnapshotsPerSecond; ++tenth) {
            for (uint32_t f = tenth * betweenSnapshots; f < (tenth + 1) * betweenSnapshots; ++f)
                trace.Feed(wire0[f], wire1[f]);
            SignalSnapshot shot = trace.Snapshot(scale, timeBaseMs, reference.SinHz);
            trace.CheckSine(&reference, shot);
            benchmark::DoNotOptimize(Decimated(shot));
            benchmark::DoNotOptimize(shot);
        }
    }
    state.counters["frames_per_s"] = framesPerSecond;
}

}  // namespace

BENCHMARK(BM_SignalViewPerSecond)
    ->ArgsProduct({{500, 100000}, {0, 1}, {20, 2000}})
    ->ArgNames({"frames_per_s", "pinned", "time_base_ms"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
