// The signal bench of the simulated TIRM channels: the wires drawn from the seed, the bench's
// reference source that moves on once a block was taken and the ROM commands start over, the
// scripts of single channels, and the channel faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <thread>

#include "tirm_fixture.h"

namespace simtest {
namespace {

constexpr size_t kBlock = 2000;  // whole periods of 50 Hz
constexpr double kSineAmplitude = std::numbers::sqrt2 * 220;
constexpr const char* kFastBench = "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n[Tirm]\nSpeed=100\n";

class TirmSignalTest : public TirmFixture {
  protected:
    // Checks a block against the channel's true wires with u0 and u1 volts (DC) or a sine of
    // the amplitude on both wires.
    void ExpectDc(const std::vector<TirmFrame>& frames, const boardsim::SimTirmChannel& c, double u0,
                  double u1) {
        EXPECT_NEAR(Mean(frames, 0, kBlock), c.zero0 + c.gain0 * u0, 0.3);
        EXPECT_NEAR(Mean(frames, 1, kBlock), c.zero1 + c.gain1 * u1, 0.3);
        EXPECT_LT(Amplitude(frames, 0, kBlock, 50), 0.5);
        // Well within the DC steps' peak-noise limit of 3 V (6.1 counts).
        for (size_t i = 0; i < kBlock; ++i)
            ASSERT_LT(std::abs(frames[i].w0 - (c.zero0 + c.gain0 * u0)), 5) << i;
    }
    void ExpectSine(const std::vector<TirmFrame>& frames, const boardsim::SimTirmChannel& c, double hz = 50) {
        EXPECT_NEAR(Mean(frames, 0, kBlock), c.zero0, 0.3);
        EXPECT_NEAR(Mean(frames, 1, kBlock), c.zero1, 0.3);
        EXPECT_NEAR(Amplitude(frames, 0, kBlock, hz) / (c.gain0 * kSineAmplitude), 1, 0.002);
        EXPECT_NEAR(Amplitude(frames, 1, kBlock, hz) / (c.gain1 * kSineAmplitude), 1, 0.002);
    }
};

TEST_F(TirmSignalTest, AcquisitionsStepThroughTheScriptAndRomCommandsStartItOver) {
    Start(kFastBench, false);
    const boardsim::SimTirmChannel c = Inspect(0, 0x10);
    {
        SCOPED_TRACE("sine");
        ExpectSine(Block(0, 0x10), c);
    }
    {
        SCOPED_TRACE("+96 V between the wires");
        ExpectDc(Block(0, 0x10), c, 48, -48);
    }
    {
        SCOPED_TRACE("-96 V");
        ExpectDc(Block(0, 0x10), c, -48, 48);
    }
    {
        SCOPED_TRACE("after the last step the first");
        ExpectSine(Block(0, 0x10), c);
    }
    ExpectDc(Block(0, 0x10), c, 48, -48);
    ReadRom(0, 0x10);
    {
        SCOPED_TRACE("a read starts the script over");
        ExpectSine(Block(0, 0x10), c);
    }
    ExpectDc(Block(0, 0x10), c, 48, -48);
    WriteRom(0, 0x10, MezRomRecord{32768, 0, 32000});
    {
        SCOPED_TRACE("so does a write");
        ExpectSine(Block(0, 0x10), c);
    }
}

// The record a calibration finds for the channel's true wires, as the ROM holds it.
MezRomRecord RecordOf(const boardsim::SimTirmChannel& c) {
    const double mul0 = c.gain1 / c.gain0, sub1 = c.zero1 - c.zero0 * mul0, mulU = 1 / c.gain1;
    return MezRomRecord{static_cast<uint16_t>(std::floor(mul0 / 2 * 65536 + 0.5)),
                        static_cast<int16_t>(std::floor(sub1 + 0.5)),
                        static_cast<uint16_t>(std::floor(mulU * 65536 + 0.5))};
}

double MeanUs(const std::vector<TirmFrame>& frames) {
    double sum = 0;
    for (size_t i = 0; i < kBlock; ++i) sum += frames[i].us;
    return sum / kBlock;
}

// The stream mask of the check after a write: US alone.
const std::vector<uint8_t> kUsOnly{0x08, 0x00};

// After the inverse step's block and the write, the check of the calibrated stream (a start
// that asks for US alone) still meets -96 V, read through the record just written; the next
// calibration meets the sine, whether the check came or not. With wrongus the US stream goes
// through half the record's MulU word and reads about -48 V.
struct CheckCase {
    const char* name;
    const char* fault;
    bool check;
    double us;
};

class CheckAfterWriteTest : public TirmSignalTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckAfterWriteTest, KeepsTheInverseDcAndReadsThroughTheRecord) {
    const CheckCase& k = GetParam();
    Start(std::string(kFastBench) + (*k.fault ? std::string("[Tirm0]\nFault.0x10=") + k.fault + "\n" : ""),
          false);
    const boardsim::SimTirmChannel c = Inspect(0, 0x10), d = Inspect(0, 0x11);
    ExpectSine(Block(0, 0x10), c);
    ExpectDc(Block(0, 0x10), c, 48, -48);
    ExpectDc(Block(0, 0x10), c, -48, 48);
    const MezRomRecord record = RecordOf(c);
    ASSERT_EQ(WriteRom(0, 0x10, record), record);
    if (k.check) {
        std::vector<TirmFrame> check = Block(0, 0x10, 2048, kUsOnly);
        ExpectDc(check, c, -48, 48);
        EXPECT_NEAR(MeanUs(check), k.us, 1.5);
    }
    {
        SCOPED_TRACE("the next calibration");
        ExpectSine(Block(0, 0x10), c);
        ExpectDc(Block(0, 0x11), d, 48, -48);
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, CheckAfterWriteTest,
                         ::testing::Values(CheckCase{"Check", "", true, -96}, CheckCase{"NoCheck", "", false, 0},
                                           CheckCase{"WrongUs", "wrongus", true, -48}),
                         [](const auto& info) { return std::string(info.param.name); });

// Someone watching a channel (a live view, a recording) between calibrations streams it for
// as long as they look, or starts and stops it before a block is whole; a view left open
// across a calibration starts its stream again after each block. None of them moves the
// bench's reference: the calibration that follows meets the sine, +96 V and -96 V, on the
// viewed channel and on the others.
struct WatchCase {
    const char* name;
    size_t watchedFrames;  // 0: not watched before the calibration
    bool viewDuringCalibration;
};

class BenchReferenceTest : public TirmSignalTest, public ::testing::WithParamInterface<WatchCase> {};

// Longer than a block and the source's slack after it, at Speed 100.
constexpr size_t kLongWatch = 2048 + 100 * 500 * 5 / 2;

TEST_P(BenchReferenceTest, WatchingAChannelLeavesTheReferenceToTheCalibration) {
    Start(kFastBench, false);
    const WatchCase& c = GetParam();
    const boardsim::SimTirmChannel viewed = Inspect(0, 0x10), other = Inspect(0, 0x11);
    ReadRom(0, 0x10);  // the channels appear
    ReadRom(0, 0x11);
    if (c.watchedFrames) Block(0, 0x10, c.watchedFrames);
    // A calibration step: every channel's stream starts, each stops at its block.
    const auto step = [&](const char* name, const std::function<void(const std::vector<TirmFrame>&,
                                                                     const boardsim::SimTirmChannel&)>& expect) {
        SCOPED_TRACE(name);
        const size_t before = Messages(0).size();
        for (uint16_t channel : {0x10, 0x11}) Command(0, channel, TIRM_CMD_ACQUIRE, 1);
        for (uint16_t channel : {0x10, 0x11}) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Frames(0, channel, before, Messages(0).size()).size() < 2048) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no block of channel " << channel;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            Command(0, channel, TIRM_CMD_ACQUIRE, 0);
        }
        const size_t end = Sync(0);
        expect(Frames(0, 0x10, before, end), viewed);
        expect(Frames(0, 0x11, before, end), other);
        if (!c.viewDuringCalibration) return;
        // The view's stream again until the next step takes it over.
        Command(0, 0x10, TIRM_CMD_ACQUIRE, 1);
        Sync(0);
    };
    step("sine", [&](const auto& frames, const auto& channel) { ExpectSine(frames, channel); });
    step("+96 V", [&](const auto& frames, const auto& channel) { ExpectDc(frames, channel, 48, -48); });
    step("-96 V", [&](const auto& frames, const auto& channel) { ExpectDc(frames, channel, -48, 48); });
}

INSTANTIATE_TEST_SUITE_P(Watches, BenchReferenceTest,
                         ::testing::Values(WatchCase{"NotWatched", 0, false},
                                           WatchCase{"AGlance", 300, false},
                                           WatchCase{"ALongLook", kLongWatch, false},
                                           WatchCase{"AViewAcrossTheCalibration", kLongWatch, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default bench's channels pass the analysis with its default tolerances: zero offsets
// well under 1 % of 2048, gains within a few percent; the coefficients stay in their words.
TEST_F(TirmSignalTest, TheDefaultSeedGivesChannelsWithinTheTolerances) {
    Start(kQuietBench);
    const struct {
        uint32_t board;
        uint16_t first, count;
    } mezzanines[] = {{0, 0x10, 4}, {0, 0x20, 8}, {1, 0x10, 4}};
    std::set<double> zeros;
    for (const auto& mezzanine : mezzanines) {
        for (uint16_t a = mezzanine.first; a < mezzanine.first + mezzanine.count; ++a) {
            boardsim::SimTirmChannel c = Inspect(mezzanine.board, a);
            SCOPED_TRACE("board " + std::to_string(mezzanine.board) + " channel " + std::to_string(a));
            for (double zero : {c.zero0, c.zero1}) {
                EXPECT_LE(std::abs(zero - 2048), 8);
                zeros.insert(zero);
            }
            for (double gain : {c.gain0, c.gain1}) EXPECT_LE(std::abs(gain / 2.048 - 1), 0.02);
            double mul0 = c.gain1 / c.gain0, sub1 = c.zero1 - c.zero0 * mul0;
            EXPECT_LT(mul0, 2);
            EXPECT_LT(std::abs(sub1), 32767);
            EXPECT_LT(1 / c.gain1, 1);
            EXPECT_NEAR(c.noise, 0.7, 1e-12);
            EXPECT_EQ(c.brokenWire, 0xFFFFu);
        }
    }
    EXPECT_EQ(zeros.size(), 32u) << "every wire draws its own";
    // The figures docs/simulator.md gives for board 0, channel 0x10.
    boardsim::SimTirmChannel c = Inspect(0, 0x10);
    EXPECT_NEAR(c.zero0, 2040.375141, 1e-6);
    EXPECT_NEAR(c.gain0, 2.021843, 1e-6);
    EXPECT_NEAR(c.zero1, 2049.865257, 1e-6);
    EXPECT_NEAR(c.gain1, 2.015311, 1e-6);
}

// The wires follow from the seed as docs/simulator.md derives them, so that a test elsewhere
// can also compute them without the library.
uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t SplitMix(uint64_t& state) {
    return Mix(state += 0x9E3779B97F4A7C15ull);
}

TEST_F(TirmSignalTest, TheWiresFollowTheDocumentedDerivation) {
    Start(std::string(kQuietBench) + "[Tirm]\nSeed=77\n");
    for (uint32_t board : {0u, 1u}) {
        for (uint16_t address : {0x10, 0x13}) {
            uint64_t state = Mix((77ull << 32) | (board << 16) | (0u << 12) | address);
            auto uniform = [&] { return static_cast<double>(SplitMix(state) >> 11) * 0x1.0p-53; };
            double c0 = 2048 + 8 * (2 * uniform() - 1), x0 = 2.048 * (1 + 0.02 * (2 * uniform() - 1));
            double c1 = 2048 + 8 * (2 * uniform() - 1), x1 = 2.048 * (1 + 0.02 * (2 * uniform() - 1));
            double phase = 2 * std::numbers::pi * uniform();
            boardsim::SimTirmChannel c = Inspect(board, address);
            EXPECT_EQ(c.zero0, c0);
            EXPECT_EQ(c.gain0, x0);
            EXPECT_EQ(c.zero1, c1);
            EXPECT_EQ(c.gain1, x1);
            EXPECT_EQ(c.phase, phase);
        }
    }
}

TEST_F(TirmSignalTest, TheBenchSetsTheSeedTheWiresAndAChannelsScript) {
    Start(std::string(kFastBench) +
              "Seed=5\nScript=dc 200\n[Tirm0]\nScript.0x11=zero, sine 60 100\nWires.0x12=2000 2.0 2100 2.1\n",
          false);
    boardsim::SimTirmChannel seeded = Inspect(0, 0x10);
    boardsim::SimTirmChannel c11 = Inspect(0, 0x11);
    EXPECT_NE(seeded.zero0, c11.zero0);
    EXPECT_EQ(c11.scriptSteps, 2u);
    ExpectDc(Block(0, 0x10), seeded, 100, -100);

    std::vector<TirmFrame> zero = Block(0, 0x11, kBlock);
    EXPECT_NEAR(Mean(zero, 0, kBlock), c11.zero0, 0.3);
    EXPECT_LT(Deviation(zero, 0, kBlock), 1.2);
    std::vector<TirmFrame> sine = Block(0, 0x11, kBlock);
    EXPECT_NEAR(Amplitude(sine, 1, kBlock, 60) / (c11.gain1 * std::numbers::sqrt2 * 100), 1, 0.003);

    boardsim::SimTirmChannel given = Inspect(0, 0x12);
    EXPECT_EQ(given.zero0, 2000);
    EXPECT_EQ(given.gain0, 2.0);
    EXPECT_EQ(given.zero1, 2100);
    EXPECT_EQ(given.gain1, 2.1);
    ExpectDc(Block(0, 0x12), given, 100, -100);
}

TEST_F(TirmSignalTest, SamplesAreClippedToTheConverter) {
    Start(std::string(kFastBench) + "Script=dc 5000\n", false);
    std::vector<TirmFrame> frames = Block(0, 0x13, 200);
    for (const TirmFrame& f : frames) {
        ASSERT_EQ(f.w0, 4095);
        ASSERT_EQ(f.w1, 0);
    }
}

class TirmFault;

struct FaultCase {
    const char* name;
    const char* fault;
    std::function<void(TirmFault&, const boardsim::SimTirmChannel&)> check;
};

class TirmFault : public TirmSignalTest, public ::testing::WithParamInterface<FaultCase> {
  public:
    using TirmSignalTest::Block;
    using TirmSignalTest::Command;
    using TirmSignalTest::ExpectSine;
    using TirmSignalTest::Inspect;
    using TirmSignalTest::Messages;
    using TirmSignalTest::ReadRom;
    using TirmSignalTest::RomReplies;
    using TirmSignalTest::Sync;
    using TirmSignalTest::WriteRom;
};

TEST_P(TirmFault, ShowsInTheChannelsAnswers) {
    Start(std::string(kFastBench) + "[Tirm1]\nFault.0x12=" + GetParam().fault + "\n");
    GetParam().check(*this, Inspect(1, 0x12));
    // The other channels are fine (on the sine again: the bench's source moved on with the
    // blocks taken, and a ROM read starts it over as before a calibration).
    ReadRom(1, 0x13);
    ExpectSine(Block(1, 0x13), Inspect(1, 0x13));
}

// A broken wire is an open input: its bias network holds it at the converter's zero level, so
// it reads that level with the noise and nothing of the signal.
void BrokenWire(TirmFault& t, const boardsim::SimTirmChannel& c, int wire) {
    EXPECT_EQ(c.brokenWire, wire);
    std::vector<TirmFrame> frames = t.Block(1, 0x12, kBlock);
    double zero = wire == 0 ? c.zero0 : c.zero1, gain = wire == 0 ? c.gain1 : c.gain0;
    EXPECT_NEAR(Mean(frames, wire, kBlock), zero, 0.3);
    EXPECT_LT(Amplitude(frames, wire, kBlock, 50), 0.5);
    EXPECT_LT(Deviation(frames, wire, kBlock), 1.2);
    EXPECT_NEAR(Amplitude(frames, 1 - wire, kBlock, 50) / (gain * kSineAmplitude), 1, 0.002)
        << "the other wire";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TirmFault,
    ::testing::Values(
        FaultCase{"BrokenWire0", "broken 0",
                  [](TirmFault& t, const boardsim::SimTirmChannel& c) { BrokenWire(t, c, 0); }},
        FaultCase{"BrokenWire1", "broken 1",
                  [](TirmFault& t, const boardsim::SimTirmChannel& c) { BrokenWire(t, c, 1); }},
        FaultCase{"ExcessNoise", "noise 12",
                  [](TirmFault& t, const boardsim::SimTirmChannel& c) {
                      EXPECT_EQ(c.noise, 12);
                      t.Block(1, 0x12, kBlock);  // the sine
                      std::vector<TirmFrame> dc = t.Block(1, 0x12, kBlock);
                      EXPECT_NEAR(Deviation(dc, 0, kBlock), 12, 1);
                      EXPECT_NEAR(Deviation(dc, 1, kBlock), 12, 1);
                  }},
        FaultCase{"WrongFrequency", "frequency 51",
                  [](TirmFault& t, const boardsim::SimTirmChannel& c) {
                      std::vector<TirmFrame> frames = t.Block(1, 0x12, kBlock);
                      EXPECT_EQ(PeakFrequency(frames, 0, kBlock, 40, 60), 51);
                      EXPECT_EQ(PeakFrequency(frames, 1, kBlock, 40, 60), 51);
                      EXPECT_LT(Amplitude(frames, 0, kBlock, 50), 0.1 * c.gain0 * kSineAmplitude);
                  }},
        FaultCase{"SilentRom", "silentrom",
                  [](TirmFault& t, const boardsim::SimTirmChannel& c) {
                      EXPECT_EQ(c.silentRom, 1u);
                      size_t before = t.Messages(1).size();
                      t.Command(1, 0x12, TIRM_CMD_READ_MEZROM, 0);
                      EXPECT_TRUE(t.RomReplies(1, 0x12, before, t.Sync(1)).empty()) << "never answered";
                      EXPECT_EQ(t.WriteRom(1, 0x12, MezRomRecord{1, 2, 3}), (MezRomRecord{1, 2, 3}));
                      t.ExpectSine(t.Block(1, 0x12), c);
                  }},
        FaultCase{"SilentWrite", "silentwrite",
                  [](TirmFault& t, const boardsim::SimTirmChannel& c) {
                      EXPECT_EQ(c.silentWrite, 1u);
                      EXPECT_EQ(c.silentRom, 0u);
                      const MezRomRecord before = t.ReadRom(1, 0x12);
                      std::vector<uint8_t> payload(MezRomRecord::kSize);
                      MezRomRecord{1, 2, 3}.Write(payload.data());
                      const size_t from = t.Messages(1).size();
                      t.Command(1, 0x12, TIRM_CMD_WRITE_MEZROM, 0, payload);
                      EXPECT_TRUE(t.RomReplies(1, 0x12, from, t.Sync(1)).empty()) << "never answered";
                      EXPECT_EQ(t.ReadRom(1, 0x12), before) << "nothing stored";
                      const boardsim::SimTirmChannel after = t.Inspect(1, 0x12);
                      EXPECT_EQ(
                          (MezRomRecord{after.romMul0, static_cast<int16_t>(after.romSub1), after.romMulU}),
                          before);
                      t.ExpectSine(t.Block(1, 0x12), c);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simtest
