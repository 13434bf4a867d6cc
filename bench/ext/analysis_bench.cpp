// The block analysis of one wire at N = 2040 (a 50 Hz reference), side by side with the same
// analysis by the direct sum and with the bare transform of the same block (plan made once,
// the samples already complex); and the time the dialog thread is busy with the sine analyses
// of 32 channels at the end of a step.
//
// The analysis takes a block of even length, as 2040 is, as real data through the half-length
// transform; the bare transforms are both kissfft's plain complex transform of the block and
// that real-data transform.
//
// After the runs the ratios are printed: the fast analysis against the direct sum (target: at
// least 500 times faster) and against the bare transforms (target: at most 2 times slower).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis_direct_sum.h"
#include "channel_analysis.h"
#include "common/resource_map.h"
#include "kissfft.hh"
#include "signal_analysis.h"

namespace {

constexpr double kReferenceHz = 50;
constexpr unsigned kTrimmed = 2040;  // 2048 samples trimmed to whole 50 Hz periods
constexpr int kChannels = 32;

// A nominal wire under 220 V at 50 Hz with a little noise, as the bench reads it.
std::vector<int16_t> WireBlock(unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1.5);
    std::vector<int16_t> block(kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i) {
        double u = 220 * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * kReferenceHz * i / 500);
        block[i] = static_cast<int16_t>(std::lround(2048 + 2.048 * u + noise(random)));
    }
    return block;
}

void AnalyseBlockWith(benchmark::State& state, SpectrumTransform transform) {
    const std::vector<int16_t> block = WireBlock(1);
    auto spectrum = std::make_unique<BlockSpectrum>();
    for (auto _ : state) {
        spectrum->f0 = kReferenceHz;
        AnalyseBlock(block.data(), kBlockSamples, *spectrum, transform);
        benchmark::DoNotOptimize(spectrum->amplitude[204]);
    }
    if (spectrum->N != kTrimmed) state.SkipWithError("the block was not trimmed to 2040 samples");
}

void BM_AnalyseBlock(benchmark::State& state) {
    AnalyseBlockWith(state, FastSpectrum);
}
BENCHMARK(BM_AnalyseBlock)->Unit(benchmark::kMicrosecond);

void BM_AnalyseBlockDirectSum(benchmark::State& state) {
    AnalyseBlockWith(state, DirectSumSpectrum);
}
BENCHMARK(BM_AnalyseBlockDirectSum)->Unit(benchmark::kMicrosecond);

void BM_BareTransform(benchmark::State& state) {
    const std::vector<int16_t> block = WireBlock(1);
    const kissfft<double> plan(kTrimmed, false);
    std::vector<std::complex<double>> in(block.begin(), block.begin() + kTrimmed), out(kTrimmed);
    for (auto _ : state) {
        plan.transform(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareTransform)->Unit(benchmark::kMicrosecond);

// The transform the analysis makes of an even-length block: real data through the half-length
// complex transform.
void BM_BareRealTransform(benchmark::State& state) {
    const std::vector<int16_t> block = WireBlock(1);
    const kissfft<double> plan(kTrimmed / 2, false);
    std::vector<double> in(block.begin(), block.begin() + kTrimmed);
    std::vector<std::complex<double>> out(kTrimmed / 2);
    for (auto _ : state) {
        plan.transform_real(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareRealTransform)->Unit(benchmark::kMicrosecond);

// The sine analyses at the end of a step, one channel after the other as their timers fire.
void BM_AnalyseSinus32Channels(benchmark::State& state) {
    std::vector<std::unique_ptr<ChannelRecord>> channels;
    for (int c = 0; c < kChannels; ++c) {
        auto channel =
            std::make_unique<ChannelRecord>(ResourceEntry::Make(0x00140000u | c, kEntryTypeChannel), 0,
                                            static_cast<uint8_t>(c / 8), static_cast<uint8_t>(c % 8));
        for (int w = 0; w < 2; ++w) {
            std::vector<int16_t> block = WireBlock(100 + 2 * c + w);
            std::copy(block.begin(), block.end(), channel->samples[w]);
        }
        channels.push_back(std::move(channel));
    }
    CalibrationReference reference{220, kReferenceHz, 96, 0.005, 0.01, 0.3, 3};
    int passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (auto& channel : channels) passed += AnalyseSinus(*channel, reference);
    }
    if (passed != kChannels) state.SkipWithError("not every channel passed its sine step");
}
BENCHMARK(BM_AnalyseSinus32Channels)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's real time per iteration: the median of its
// repetitions when they are run, else the times of its runs.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.str()] = seconds;
            else if (run.run_type == Run::RT_Iteration)
                runs_[run.run_name.str()].push_back(seconds);
        }
    }

    // Seconds per iteration, or 0 when the benchmark did not run.
    double Seconds(const std::string& name) const {
        if (auto median = medians_.find(name); median != medians_.end()) return median->second;
        auto times = runs_.find(name);
        if (times == runs_.end()) return 0;
        std::vector<double> sorted = times->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> runs_;
};

void PrintRatio(const RatioReporter& reporter, const char* what, const std::string& slow,
                const std::string& fast) {
    const double s = reporter.Seconds(slow), f = reporter.Seconds(fast);
    if (s > 0 && f > 0) std::printf("%-46s %10.2f\n", what, s / f);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "direct sum / AnalyseBlock (target >= 500)", "BM_AnalyseBlockDirectSum",
               "BM_AnalyseBlock");
    PrintRatio(reporter, "AnalyseBlock / bare transform (target <= 2)", "BM_AnalyseBlock",
               "BM_BareTransform");
    PrintRatio(reporter, "AnalyseBlock / bare real transform", "BM_AnalyseBlock", "BM_BareRealTransform");
    benchmark::Shutdown();
    return 0;
}
