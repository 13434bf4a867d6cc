// The step line's figures kept as the channels change: the tally against a count over all
// channels, and the dialog keeping them through the drains of a step's DATA without counting
// every channel anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/step_progress.h"
#include "procedure_bench.h"

namespace {

StepProgress CountOf(const std::vector<StepShare>& shares) {
    StepProgressTally tally;
    for (const StepShare& share : shares) tally.Add(share);
    return tally.Progress();
}

void ExpectSame(const StepProgress& a, const StepProgress& b) {
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.loadedSamples, b.loadedSamples);
    EXPECT_EQ(a.pausing, b.pausing);
    EXPECT_EQ(a.romWrites, b.romWrites);
}

TEST(StepProgressTally, EveryChangeGivesWhatACountOfAllChannelsGives) {
    const StepShare idle{};
    const StepShare sineLoading{1, true, 700, false, false};
    const StepShare sinePausing{1, true, 2048, true, false};
    const StepShare sineDone{1, false, 0, false, false};
    const StepShare directLoading{2, true, 10, false, false};
    const StepShare writing{0, false, 0, false, true};
    struct Change {
        size_t channel;
        StepShare to;
    } changes[] = {{0, sineLoading}, {1, sineLoading}, {2, sineLoading}, {0, sinePausing}, {1, sinePausing},
                   {0, sineDone},    {1, sineDone},    {2, sinePausing}, {2, sineDone},    {0, directLoading},
                   {1, directLoading}, {0, writing},   {1, idle},        {2, writing},     {0, idle}};
    std::vector<StepShare> shares(3, idle);
    StepProgressTally tally;
    for (const StepShare& share : shares) tally.Add(share);
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        tally.Change(shares[changes[i].channel], changes[i].to);
        shares[changes[i].channel] = changes[i].to;
        ExpectSame(tally.Progress(), CountOf(shares));
    }
}

class StepTallyTest : public ::testing::Test, public ProcedureBench {};

// The blocks of a step filling through many drains: the line follows them exactly, and the
// channels are not counted anew after each drain.
TEST_F(StepTallyTest, TheLoadingFollowsTheBlocksWithoutACountPerDrain) {
    for (ChannelKey key : kChannels) bench[key].framesPerStart = 1000;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Answer();
    ASSERT_FALSE(view->stepLines.empty());
    EXPECT_EQ(view->stepLines.back(), "Шаг 1 из 3: синусоида 220 В 50 Гц, загрузка 48\u00A0% (3 кан.)");
    const uint64_t recounts = dialog->StepProgressRecounts();
    CompleteBlock(kChannels[0]);
    EXPECT_EQ(view->stepLines.back(), "Шаг 1 из 3: синусоида 220 В 50 Гц, загрузка 65\u00A0% (3 кан.)");
    CompleteBlock(kChannels[1]);
    EXPECT_EQ(view->stepLines.back(), "Шаг 1 из 3: синусоида 220 В 50 Гц, загрузка 82\u00A0% (3 кан.)");
    EXPECT_EQ(dialog->StepProgressRecounts(), recounts) << "every drain of DATA counted all channels";
    CompleteBlock(kChannels[2]);
    EXPECT_EQ(view->stepLines.back(), "Шаг 1 из 3: синусоида 220 В 50 Гц, пауза 3 с");

    // The rest of the calibration as before: a timer counts anew, the line stays true.
    for (ChannelKey key : kChannels) bench[key].framesPerStart = kBlockSamples;
    Settle();
    EXPECT_EQ(Record(kChannels[0]).state, CS_CALIBRATED);
    EXPECT_GT(dialog->StepProgressRecounts(), recounts);
}

}  // namespace
