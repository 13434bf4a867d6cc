// The block analysis: trimming to whole periods, the statistics of the samples kept, and the
// fast transforms, of one wire and of a channel's two wires at once, held to the direct sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis_blocks.h"
#include "analysis_direct_sum.h"
#include "analysis/signal_analysis.h"

namespace {

struct TrimCase {
    const char* name;
    unsigned count;
    double f0;
    unsigned N;
};

std::ostream& operator<<(std::ostream& out, const TrimCase& c) {
    return out << c.name;
}

class TrimmingTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimmingTest, KeepsWholePeriods) {
    EXPECT_EQ(TrimmedLength(GetParam().count, GetParam().f0), GetParam().N);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Blocks, TrimmingTest,
                         ::testing::Values(
                             // 10 samples a period.
                             TrimCase{"f50", 2048, 50, 2040},
                             // 8.33 samples a period: 3 periods are 25 samples.
                             TrimCase{"f60", 2048, 60, 2025},
                             // 20.48 samples a period: 25 periods are 512 samples.
                             TrimCase{"f24_4140625", 2048, 24.4140625, 2048},
                             TrimCase{"f125", 2048, 125, 2048},
                             // 15.15 samples a period: 33 periods are 500 samples.
                             TrimCase{"f33", 2048, 33, 2000},
                             // Fewer samples than two periods: one period, rounded.
                             TrimCase{"onePeriod", 15, 50, 10}, TrimCase{"belowOnePeriod", 9, 50, 0},
                             TrimCase{"oneSample", 1, 500, 1}, TrimCase{"empty", 0, 50, 0},
                             TrimCase{"tooLong", 2049, 50, 0}, TrimCase{"zeroHz", 2048, 0, 0},
                             TrimCase{"negativeHz", 2048, -50, 0}, TrimCase{"nanHz", 2048, kNaN, 0},
                             TrimCase{"aboveSampleRate", 2048, 600, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyseBlockTest, StatisticsCoverOnlyTheTrimmedSamples) {
    std::vector<int16_t> samples(kBlockSamples, 30000);  // past N = 2040: must not count
    Fill(samples.data(), 2040, [](unsigned i) { return 2000 + static_cast<int>(i % 10) * 10; });
    BlockSpectrum spectrum;
    spectrum.f0 = 50;
    AnalyseBlock(samples.data(), kBlockSamples, spectrum);
    EXPECT_EQ(spectrum.f0, 50);
    EXPECT_EQ(spectrum.N, 2040u);
    EXPECT_DOUBLE_EQ(spectrum.mean, 2045);
    EXPECT_EQ(spectrum.minimum, 2000);
    EXPECT_EQ(spectrum.maximum, 2090);
    // 2 |X_0| / N is twice the mean.
    EXPECT_NEAR(spectrum.amplitude[0], 2 * 2045.0, 1e-9);
}

TEST(AnalyseBlockTest, RejectedBlockStaysZeroedButKeepsF0) {
    std::vector<int16_t> samples(kBlockSamples + 1, 1234);
    for (unsigned count : {0u, 9u, 2049u}) {
        BlockSpectrum spectrum;
        spectrum.f0 = 50;
        spectrum.N = 77;
        spectrum.mean = 5;
        spectrum.maximum = 9;
        spectrum.amplitude[3] = 1;
        AnalyseBlock(samples.data(), count, spectrum);
        EXPECT_EQ(spectrum.f0, 50) << count;
        EXPECT_EQ(spectrum.N, 0u) << count;
        EXPECT_EQ(spectrum.mean, 0) << count;
        EXPECT_EQ(spectrum.maximum, 0) << count;
        EXPECT_TRUE(std::all_of(std::begin(spectrum.amplitude), std::end(spectrum.amplitude), [](double a) {
            return a == 0;
        })) << count;
    }
}

// A sine that falls exactly on a bin shows its amplitude there and nothing elsewhere.
TEST(AnalyseBlockTest, SineOnABinShowsItsAmplitude) {
    std::vector<int16_t> samples(kBlockSamples);
    Fill(samples.data(), kBlockSamples, QuarterSine(2048, 637));  // 125 Hz: bin 512 of 2048
    for (SpectrumTransform transform : {FastSpectrum, DirectSumSpectrum}) {
        BlockSpectrum spectrum;
        spectrum.f0 = 125;
        AnalyseBlock(samples.data(), kBlockSamples, spectrum, transform);
        ASSERT_EQ(spectrum.N, 2048u);
        EXPECT_NEAR(spectrum.amplitude[512], 637, 1e-9);
        EXPECT_NEAR(spectrum.amplitude[0], 2 * 2048, 1e-9);
        for (unsigned j = 1; j <= 1024; ++j) {
            if (j == 512) continue;
            ASSERT_LT(spectrum.amplitude[j], 1e-9) << j;
        }
    }
}

struct AgreementCase {
    const char* name;
    double f0;
    unsigned count;
    Counts counts;
};

std::ostream& operator<<(std::ostream& out, const AgreementCase& c) {
    return out << c.name;
}

Counts Noise(unsigned seed, int low, int high) {
    auto values = std::make_shared<std::vector<int>>();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> draw(low, high);
    for (int i = 0; i < kBlockSamples; ++i) values->push_back(draw(random));
    return [values](unsigned i) { return (*values)[i]; };
}

// The case's signal upside down about 4095 and a third of the block later: a wire 1 unlike
// wire 0 for every case (a constant or a zero one included).
Counts OtherWire(const Counts& counts, unsigned count) {
    return [=](unsigned i) { return 4095 - counts((i + count / 3) % count); };
}

// The largest amplitude of either wire's bins 0..n/2.
double LargestOfPair(const double* amplitudes0, const double* amplitudes1, unsigned n) {
    return std::max(*std::max_element(amplitudes0, amplitudes0 + n / 2 + 1),
                    *std::max_element(amplitudes1, amplitudes1 + n / 2 + 1));
}

class TransformAgreementTest : public ::testing::TestWithParam<AgreementCase> {};

// Every bin of the fast transform within 1e-9 of the block's largest amplitude of the direct sum.
TEST_P(TransformAgreementTest, FastTransformMatchesDirectSum) {
    const AgreementCase& c = GetParam();
    std::vector<int16_t> samples(kBlockSamples);
    Fill(samples.data(), c.count, c.counts);
    BlockSpectrum fast, direct;
    fast.f0 = direct.f0 = c.f0;
    AnalyseBlock(samples.data(), c.count, fast, FastSpectrum);
    AnalyseBlock(samples.data(), c.count, direct, DirectSumSpectrum);
    ASSERT_GT(direct.N, 0u);
    ASSERT_EQ(fast.N, direct.N);
    EXPECT_EQ(fast.mean, direct.mean);
    EXPECT_EQ(fast.minimum, direct.minimum);
    EXPECT_EQ(fast.maximum, direct.maximum);
    const double largest = *std::max_element(direct.amplitude, direct.amplitude + direct.N / 2 + 1);
    for (unsigned j = 0; j <= direct.N / 2; ++j)
        ASSERT_LE(std::fabs(fast.amplitude[j] - direct.amplitude[j]), 1e-9 * largest) << "bin " << j;
}

// Both wires through the one transform of the pair: every bin of each within 1e-9 of the
// channel's largest amplitude of the direct sum (the two wires share their round-off), and the
// statistics as each wire's own.
TEST_P(TransformAgreementTest, PairTransformMatchesDirectSum) {
    const AgreementCase& c = GetParam();
    std::vector<int16_t> wire0(kBlockSamples), wire1(kBlockSamples);
    Fill(wire0.data(), c.count, c.counts);
    Fill(wire1.data(), c.count, OtherWire(c.counts, c.count));
    BlockSpectrum fast[2], direct[2];
    AnalyseBlockPair(wire0.data(), wire1.data(), c.count, c.f0, fast[0], fast[1], FastPairSpectrum);
    direct[0].f0 = direct[1].f0 = c.f0;
    AnalyseBlock(wire0.data(), c.count, direct[0], DirectSumSpectrum);
    AnalyseBlock(wire1.data(), c.count, direct[1], DirectSumSpectrum);
    const unsigned n = direct[0].N;
    ASSERT_GT(n, 0u);
    const double largest = LargestOfPair(direct[0].amplitude, direct[1].amplitude, n);
    for (unsigned w = 0; w < 2; ++w) {
        EXPECT_EQ(fast[w].f0, c.f0) << "wire " << w;
        ASSERT_EQ(fast[w].N, n) << "wire " << w;
        EXPECT_EQ(fast[w].mean, direct[w].mean) << "wire " << w;
        EXPECT_EQ(fast[w].minimum, direct[w].minimum) << "wire " << w;
        EXPECT_EQ(fast[w].maximum, direct[w].maximum) << "wire " << w;
        for (unsigned j = 0; j <= n / 2; ++j)
            ASSERT_LE(std::fabs(fast[w].amplitude[j] - direct[w].amplitude[j]), 1e-9 * largest)
                << "wire " << w << ", bin " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, TransformAgreementTest,
    ::testing::Values(AgreementCase{"sine50Hz", 50, 2048, WireSine({}, 311.127, 50) + Sine(20, 137)},
                      AgreementCase{"sine60HzOddLength", 60, 2048, WireSine({2051, 2.1}, 300, 60)},
                      AgreementCase{"sine33Hz", 33, 2048, WireSine({}, 200, 33)},
                      AgreementCase{"dc", 50, 2048, WireDc({}, 96)},
                      AgreementCase{"zero", 50, 2048, [](unsigned) { return 0; }},
                      AgreementCase{"noise", 24.4140625, 2048, Noise(7, 0, 4095)},
                      AgreementCase{"fullScaleNoise", 125, 2048, Noise(11, -32768, 32767)},
                      AgreementCase{"nyquist", 125, 2048, [](unsigned i) { return i % 2 ? 32767 : -32768; }},
                      AgreementCase{"impulse", 50, 2048, [](unsigned i) { return i == 1000 ? 32767 : 0; }},
                      AgreementCase{"step", 60, 2048, [](unsigned i) { return i < 700 ? 4095 : 0; }},
                      // Even lengths go through the half-length transform, odd ones through the full one.
                      AgreementCase{"evenLengthOddHalf", 500.0 / 14, 2030,
                                    WireSine({}, 250, 500.0 / 14) + Noise(5, -20, 20)},
                      // The accepted reference frequencies trim to lengths of every kind: prime
                      // (61 Hz: 1459), twice a prime (103 Hz: 1466 = 2 x 733), odd with a large
                      // prime factor (100 Hz: 2045 = 5 x 409), odd and too long for one cycle
                      // with its bins (121 Hz: 1719), and the extremes of the range (2048).
                      AgreementCase{"prime61Hz", 61, 2048, WireSine({2049, 2.05}, 311, 61) + Noise(13, -3, 3)},
                      AgreementCase{"twicePrime103Hz", 103, 2048, WireSine({2047, 2.04}, 311, 103) + Noise(17, -3, 3)},
                      AgreementCase{"oddLength100Hz", 100, 2048, WireSine({}, 311, 100) + Sine(30, 3)},
                      AgreementCase{"oddLength121Hz", 121, 2048, WireSine({}, 311, 121) + Noise(19, -9, 9)},
                      AgreementCase{"lowestHz", 24.4140625, 2048, WireSine({2050, 2.06}, 311, 24.4140625)},
                      AgreementCase{"highestHz", 125, 2048, WireSine({2046, 2.03}, 311, 125) + Noise(23, -5, 5)},
                      AgreementCase{"oneSample", 500, 1, [](unsigned) { return -1234; }},
                      AgreementCase{"twoSamples", 250, 3, [](unsigned i) { return i ? 100 : -100; }},
                      AgreementCase{"shortBlock", 50, 37, Noise(3, 0, 4095)}),
    [](const auto& info) { return std::string(info.param.name); });

// Every length the transform is built for, where its structure changes: the smallest cycles,
// even lengths whose pairs fill a power of two or not, odd lengths whose bins fit one cycle
// with the input (up to 1365) or need it in two pieces, and the longest block.
TEST(FastSpectrumTest, EveryKindOfLengthMatchesDirectSum) {
    std::vector<unsigned> lengths;
    for (unsigned n = 1; n <= 70; ++n) lengths.push_back(n);
    for (unsigned n : {127u, 128u, 129u, 255u, 256u, 257u, 1024u, 1025u, 1026u, 1365u, 1366u, 1367u, 2045u, 2046u,
                       2047u, 2048u})
        lengths.push_back(n);
    const Counts counts = Noise(29, -32768, 32767);
    std::vector<int16_t> samples(kBlockSamples);
    Fill(samples.data(), kBlockSamples, counts);
    std::vector<double> fast(kSpectrumBins), direct(kSpectrumBins);
    for (unsigned n : lengths) {
        FastSpectrum(samples.data(), n, fast.data());
        DirectSumSpectrum(samples.data(), n, direct.data());
        const double largest = *std::max_element(direct.begin(), direct.begin() + n / 2 + 1);
        for (unsigned j = 0; j <= n / 2; ++j)
            ASSERT_LE(std::fabs(fast[j] - direct[j]), 1e-9 * largest) << "length " << n << ", bin " << j;
    }
}

struct PairLengths {
    const char* kind;
    std::vector<unsigned> lengths;
};

// Each length the pair's transform is built for, with two unlike wires: every short length
// (the smallest cycles), odd, even and prime ones, powers of two and their neighbours (straight
// through a power-of-two transform, or the longest chirp on the smaller cycle), the longest
// that still has a chirp, and every trimmed length of the benchmark's reference frequencies.
TEST(FastPairSpectrumTest, EveryKindOfLengthMatchesDirectSum) {
    const PairLengths table[] = {
        {"short", {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65}},
        {"odd", {129, 255, 1025, 1367, 2025, 2045, 2047}},
        {"even", {130, 1026, 1366, 2046}},
        {"prime", {127, 257, 1021, 1031, 1459, 2039}},
        {"power of two", {128, 256, 512, 1024, 2048}},
        // 25 and 50 Hz: 2040; 60: 2025; 61: 1459; 100: 2045; 103: 1466; 121: 1719; 125: 2048.
        {"benchmark", {2040, 2025, 1459, 2045, 1466, 1719, 2048}},
    };
    std::vector<int16_t> wire0(kBlockSamples), wire1(kBlockSamples);
    Fill(wire0.data(), kBlockSamples, Noise(29, -32768, 32767));
    Fill(wire1.data(), kBlockSamples, WireSine({2051, 2.1}, 300, 61) + Noise(31, -40, 40));
    std::vector<double> fast0(kSpectrumBins), fast1(kSpectrumBins), direct0(kSpectrumBins), direct1(kSpectrumBins);
    for (const PairLengths& row : table) {
        for (unsigned n : row.lengths) {
            FastPairSpectrum(wire0.data(), wire1.data(), n, fast0.data(), fast1.data());
            DirectSumPairSpectrum(wire0.data(), wire1.data(), n, direct0.data(), direct1.data());
            const double largest = LargestOfPair(direct0.data(), direct1.data(), n);
            for (unsigned j = 0; j <= n / 2; ++j) {
                ASSERT_LE(std::fabs(fast0[j] - direct0[j]), 1e-9 * largest) << row.kind << " " << n << ", wire 0 bin " << j;
                ASSERT_LE(std::fabs(fast1[j] - direct1[j]), 1e-9 * largest) << row.kind << " " << n << ", wire 1 bin " << j;
            }
        }
    }
}

// A pair whose trimmed length is 0 leaves both spectra zeroed, f0 kept.
TEST(AnalyseBlockPairTest, RejectedBlockStaysZeroedButKeepsF0) {
    std::vector<int16_t> samples(kBlockSamples + 1, 1234);
    for (unsigned count : {0u, 9u, 2049u}) {
        BlockSpectrum spectra[2];
        for (BlockSpectrum& spectrum : spectra) {
            spectrum.N = 77;
            spectrum.mean = 5;
            spectrum.amplitude[3] = 1;
        }
        AnalyseBlockPair(samples.data(), samples.data(), count, 50, spectra[0], spectra[1]);
        for (const BlockSpectrum& spectrum : spectra) {
            EXPECT_EQ(spectrum.f0, 50) << count;
            EXPECT_EQ(spectrum.N, 0u) << count;
            EXPECT_EQ(spectrum.mean, 0) << count;
            EXPECT_EQ(spectrum.amplitude[3], 0) << count;
        }
    }
}

}  // namespace
