// The block analysis of a channel at each reference frequency a calibration may use, side by
// side with FFTW's real-input transforms of the 50 Hz block (the reference for speed only:
// nothing else links FFTW), with the same analysis by the direct sum, and the time the dialog
// thread is busy with the sine analyses of 32 channels at the end of a step.
//
// Every row but the single-wire ones takes one channel's block, both wires (the unit every
// calibration step analyses): AnalyseBlockAtHz/<Hz> is AnalyseBlockPair, and FftwRealAtHz/<Hz>
// does like for like, FFTW's r2c of both wires of the same trimmed length (one plan for the
// two) with the same work around it: the samples into doubles, the amplitudes 2 |X_j| / N and
// each wire's mean, minimum and maximum. AnalyseWireAtHz/<Hz> is the single-wire AnalyseBlock
// of the live view.
//
// The trimmed length depends on the frequency (2040 at 25 and 50 Hz, 2025 at 60 Hz, the prime
// 1459 at 61 Hz, 2045 at 100 Hz, 1466 at 103 Hz, 1719 at 121 Hz, 2048 at 125 Hz); the analysis
// should cost much the same at every one of them.
//
// After the runs the ratios are printed: each frequency against 50 Hz (target: at most 1.5),
// 50 Hz against FFTW (target: at most 2.5), the direct sum against the analysis, and a channel
// against one wire.
//
// --pin=CPU runs everything on that one CPU (the headline figures are taken unpinned).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis_direct_sum.h"
#include "ratio_reporter.h"
#include "analysis/channel_analysis.h"
#include "common/resource_map.h"
#include "platform/thread_affinity.h"
#include "analysis/signal_analysis.h"
#include "dsp/vector_clones.h"

namespace {

constexpr int kChannels = 32;
constexpr int kFrequencies[] = {25, 50, 60, 61, 100, 103, 121, 125};
constexpr int kWireFrequencies[] = {50, 61, 121};

// A nominal wire under 220 V at hz with a little noise, as the bench reads it.
std::vector<int16_t> WireBlock(unsigned seed, double hz) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1.5);
    std::vector<int16_t> block(kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i) {
        double u = 220 * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * hz * i / 500);
        block[i] = static_cast<int16_t>(std::lround(2048 + 2.048 * u + noise(random)));
    }
    return block;
}

// A channel's two wires at hz: unlike blocks, as two wires of one channel read.
struct ChannelBlock {
    explicit ChannelBlock(double hz) : wire0(WireBlock(1, hz)), wire1(WireBlock(2, hz)) {}
    std::vector<int16_t> wire0, wire1;
};

void AnalysePairAt(benchmark::State& state, double hz, PairSpectrumTransform transform) {
    const ChannelBlock block(hz);
    auto spectra = std::make_unique<BlockSpectrum[]>(2);
    for (auto _ : state) {
        AnalyseBlockPair(block.wire0.data(), block.wire1.data(), kBlockSamples, hz, spectra[0], spectra[1],
                         transform);
        benchmark::DoNotOptimize(spectra[0].amplitude[1]);
        benchmark::DoNotOptimize(spectra[1].amplitude[1]);
        benchmark::ClobberMemory();
    }
    if (spectra[0].N == 0) state.SkipWithError("the block was not analysed");
    state.counters["N"] = spectra[0].N;
}

void AnalyseBlockAtHz(benchmark::State& state) {
    AnalysePairAt(state, static_cast<double>(state.range(0)), FastPairSpectrum);
}
BENCHMARK(AnalyseBlockAtHz)->Arg(25)->Arg(50)->Arg(60)->Arg(61)->Arg(100)->Arg(103)->Arg(121)->Arg(125)
    ->Unit(benchmark::kMicrosecond);

// One wire, as the live view analyses it.
void AnalyseWireAtHz(benchmark::State& state) {
    const double hz = static_cast<double>(state.range(0));
    const std::vector<int16_t> block = WireBlock(1, hz);
    auto spectrum = std::make_unique<BlockSpectrum>();
    for (auto _ : state) {
        spectrum->f0 = hz;
        AnalyseBlock(block.data(), kBlockSamples, *spectrum);
        benchmark::DoNotOptimize(spectrum->amplitude[1]);
        benchmark::ClobberMemory();
    }
    if (spectrum->N == 0) state.SkipWithError("the block was not analysed");
    state.counters["N"] = spectrum->N;
}
BENCHMARK(AnalyseWireAtHz)->Arg(kWireFrequencies[0])->Arg(kWireFrequencies[1])->Arg(kWireFrequencies[2])
    ->Unit(benchmark::kMicrosecond);

// What the analysis keeps of a wire, as AnalyseBlock computes it.
struct FftwWire {
    double mean = 0;
    int32_t minimum = 0, maximum = 0;
};

// The samples into the transform's input, and the wire's mean, minimum and maximum; compiled as
// the analysis's own loops are.
VEXO_VECTOR_CLONES
FftwWire Load(const int16_t* samples, unsigned n, double* in) {
    int32_t sum = 0, minimum = std::numeric_limits<int32_t>::max(), maximum = 0;
    for (unsigned i = 0; i < n; ++i) {
        in[i] = samples[i];
        sum += samples[i];
        minimum = std::min<int32_t>(minimum, samples[i]);
        maximum = std::max<int32_t>(maximum, samples[i]);
    }
    return FftwWire{static_cast<double>(sum) / n, minimum, maximum};
}

VEXO_VECTOR_CLONES
void FftwAmplitudes(const fftw_complex* out, unsigned n, double* amplitudes) {
    const double scale = 2.0 / n;
    for (unsigned j = 0; j <= n / 2; ++j) amplitudes[j] = scale * std::sqrt(out[j][0] * out[j][0] + out[j][1] * out[j][1]);
}

// FFTW's r2c of both wires of the block trimmed as the analysis trims it, one plan for the two
// measured once, with the same work around it as the analysis does.
void FftwRealAtHz(benchmark::State& state) {
    const double hz = static_cast<double>(state.range(0));
    const ChannelBlock block(hz);
    const unsigned n = TrimmedLength(kBlockSamples, hz);
    const int length = static_cast<int>(n), bins = static_cast<int>(n / 2 + 1);
    double* in = fftw_alloc_real(2 * n);
    fftw_complex* out = fftw_alloc_complex(2 * (n / 2 + 1));
    fftw_plan plan =
        fftw_plan_many_dft_r2c(1, &length, 2, in, nullptr, 1, length, out, nullptr, 1, bins, FFTW_MEASURE);
    std::vector<double> amplitudes(2 * kSpectrumBins);
    FftwWire wires[2];
    for (auto _ : state) {
        wires[0] = Load(block.wire0.data(), n, in);
        wires[1] = Load(block.wire1.data(), n, in + n);
        fftw_execute(plan);
        FftwAmplitudes(out, n, amplitudes.data());
        FftwAmplitudes(out + bins, n, amplitudes.data() + kSpectrumBins);
        benchmark::DoNotOptimize(wires);
        benchmark::DoNotOptimize(amplitudes.data());
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    state.counters["N"] = n;
}
BENCHMARK(FftwRealAtHz)->Arg(50)->Arg(61)->Unit(benchmark::kMicrosecond);

void BM_AnalyseBlockDirectSum(benchmark::State& state) {
    AnalysePairAt(state, 50, DirectSumPairSpectrum);
}
BENCHMARK(BM_AnalyseBlockDirectSum)->Unit(benchmark::kMicrosecond);

// The sine analyses at the end of a step, one channel after the other as their timers fire.
void AnalyseSinus32ChannelsAtHz(benchmark::State& state) {
    const double hz = static_cast<double>(state.range(0));
    std::vector<std::unique_ptr<ChannelRecord>> channels;
    for (int c = 0; c < kChannels; ++c) {
        auto channel =
            std::make_unique<ChannelRecord>(ResourceEntry::Make(0x00140000u | c, kEntryTypeChannel), 0,
                                            static_cast<uint8_t>(c / 8), static_cast<uint8_t>(c % 8));
        for (int w = 0; w < 2; ++w) {
            std::vector<int16_t> block = WireBlock(100 + 2 * c + w, hz);
            std::copy(block.begin(), block.end(), channel->samples[w]);
        }
        channels.push_back(std::move(channel));
    }
    CalibrationReference reference{220, hz, 96, 0.005, 0.01, 0.3, 3};
    int passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (auto& channel : channels) passed += AnalyseSinus(*channel, reference);
    }
    if (passed != kChannels) state.SkipWithError("not every channel passed its sine step");
}
BENCHMARK(AnalyseSinus32ChannelsAtHz)->Arg(50)->Arg(61)->Unit(benchmark::kMillisecond);


void PrintRatio(const RatioReporter& reporter, const std::string& what, const std::string& slow,
                const std::string& fast) {
    const double s = reporter.Seconds(slow), f = reporter.Seconds(fast);
    if (s > 0 && f > 0) std::printf("%-52s %10.2f\n", what.c_str(), s / f);
}

void PrintRatios(const RatioReporter& reporter) {
    std::printf("\n");
    for (int hz : kFrequencies) {
        const std::string row = "AnalyseBlockAtHz/" + std::to_string(hz);
        PrintRatio(reporter, row + " / AnalyseBlockAtHz/50 (target <= 1.5)", row, "AnalyseBlockAtHz/50");
    }
    PrintRatio(reporter, "AnalyseBlockAtHz/50 / FftwRealAtHz/50 (target <= 2.5)", "AnalyseBlockAtHz/50",
               "FftwRealAtHz/50");
    PrintRatio(reporter, "direct sum / AnalyseBlockAtHz/50", "BM_AnalyseBlockDirectSum", "AnalyseBlockAtHz/50");
    // Below 2 the pair costs less than its two wires one by one.
    for (int hz : kWireFrequencies) {
        const std::string suffix = "AtHz/" + std::to_string(hz);
        PrintRatio(reporter, "AnalyseBlock" + suffix + " / AnalyseWire" + suffix, "AnalyseBlock" + suffix,
                   "AnalyseWire" + suffix);
    }
}

// Takes --pin=CPU out of the arguments; false when it names no CPU or the system refused.
bool PinIfAsked(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pin=", 6) != 0) continue;
        char* end = nullptr;
        const long cpu = std::strtol(argv[i] + 6, &end, 10);
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        if (end == argv[i] + 6 || *end || cpu < 0 || !platform::SetThreadCpus({static_cast<int>(cpu)})) {
            std::fprintf(stderr, "cannot pin to CPU '%s'\n", argv[i] + 6);
            return false;
        }
        std::printf("pinned to CPU %ld\n", cpu);
        return true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!PinIfAsked(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
