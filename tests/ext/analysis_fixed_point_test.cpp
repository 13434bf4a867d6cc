// The coefficient words (rounded half up, low 16 bits), their decoding, and the difference
// channels of a block in the board's fixed-point arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis_blocks.h"
#include "common/tirm_fixed_point.h"
#include "analysis/diff_channels.h"

namespace {

TEST(CoefficientWordsTest, RoundHalfUp) {
    EXPECT_EQ(Mul0Word(1), 32768);
    EXPECT_EQ(Mul0Word(0.5), 16384);
    EXPECT_EQ(Mul0Word(1.99997), 65535);
    EXPECT_EQ(MulUWord(0.48828125), 32000);
    EXPECT_EQ(MulUWord(0.5 / 65536), 1);  // exactly half a step rounds up
    struct Sub1Case {
        double sub1;
        int16_t word;
    };
    for (const Sub1Case& c :
         {Sub1Case{-2.5, -2}, Sub1Case{2.5, 3}, Sub1Case{-0.5, 0}, Sub1Case{-3.2, -3}, Sub1Case{-3.7, -4},
          Sub1Case{0, 0}, Sub1Case{-32768, -32768}, Sub1Case{32767, 32767}})
        EXPECT_EQ(Sub1Word(c.sub1), c.word) << c.sub1;
    EXPECT_EQ(static_cast<uint16_t>(Sub1Word(-2.5)), 0xFFFE);
}

TEST(CoefficientWordsTest, Decoding) {
    // All 0xFFFF but MulU: a calibrated record, not an erased one.
    const MezRomRecord rom{0xFFFF, -1, 0x1234};
    EXPECT_FALSE(rom.IsErased());
    EXPECT_NEAR(DecodeMul0(rom.mul0), 1.99997, 5e-6);
    EXPECT_EQ(DecodeSub1(rom.sub1), -1);
    EXPECT_NEAR(DecodeMulU(rom.mulU), 0.07111, 5e-6);
    EXPECT_EQ(DecodeMul0(32768), 1);
    EXPECT_EQ(DecodeMulU(32000), 0.48828125);
}

TEST(CalcDiffChannelsTest, WholeBlockInFixedPoint) {
    struct Case {
        MezRomRecord rom;
        int16_t w0, w1;
        int16_t uw, us;
    };
    const MezRomRecord nominal{32768, 0, 32000};
    const Case cases[] = {
        {nominal, 2048, 2048, 0, 0},
        {nominal, 2100, 2000, 100, 49},    // 48.83 rounded half up
        {nominal, 2000, 2100, -100, -49},  // -48.83
        {MezRomRecord{32768, -2, 32000}, 2048, 2048, -2, -1},
        {MezRomRecord{49152, 5, 32768}, 3, 0, 10, 5},  // 3 * 1.5 = 4.5 rounds to 5, + 5; 10 * 0.5
        {MezRomRecord{32768, 0, 32768}, 0, 1, -1, 0},  // -0.5 rounds up to 0
        {MezRomRecord{32768, 0, 32768}, 1, 0, 1, 1},   // +0.5 rounds up to 1
        {nominal, 4095, 0, 4095, 2000},                // 1999.51
    };
    auto channel = MakeChannel();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w0 << "/" << c.w1);
        channel->rom = c.rom;
        for (int i = 0; i < kBlockSamples; ++i) {
            channel->samples[STREAM_W0][i] = c.w0;
            channel->samples[STREAM_W1][i] = c.w1;
            channel->samples[STREAM_UW][i] = channel->samples[STREAM_US][i] = 0x5555;
        }
        CalcDiffChannels(*channel);
        for (int i : {0, 1, 1000, kBlockSamples - 1}) {
            EXPECT_EQ(channel->samples[STREAM_UW][i], c.uw) << i;
            EXPECT_EQ(channel->samples[STREAM_US][i], c.us) << i;
        }
    }
}

// Each position from its own samples: the whole block, nothing shifted or left out.
TEST(CalcDiffChannelsTest, EveryPositionFromItsOwnSamples) {
    auto channel = MakeChannel();
    channel->rom = MezRomRecord{32768, 0, 32000};
    for (int i = 0; i < kBlockSamples; ++i) {
        channel->samples[STREAM_W0][i] = static_cast<int16_t>(2048 + i);
        channel->samples[STREAM_W1][i] = 2048;
    }
    CalcDiffChannels(*channel);
    for (int i = 0; i < kBlockSamples; ++i) {
        ASSERT_EQ(channel->samples[STREAM_UW][i], i) << i;
        ASSERT_EQ(channel->samples[STREAM_US][i], static_cast<int16_t>(std::floor(i * 0.48828125 + 0.5)))
            << i;
    }
}

}  // namespace
