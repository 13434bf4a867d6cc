#pragma once
// A channel, the default reference and tolerances, captured log lines, and the analyses run
// with the transform under test: every analysis test runs with the fast transform and with the
// direct sum, and must give the same verdict with both.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis_blocks.h"
#include "analysis_direct_sum.h"
#include "analysis/channel_analysis.h"
#include "ext_log_capture.h"

// 220 V at 50 Hz, 125 V DC, and the default tolerances.
inline CalibrationReference DefaultReference() {
    CalibrationReference reference = kDefaultTolerances;
    reference.SinU = 220;
    reference.SinHz = 50;
    reference.U = 125;
    return reference;
}

// The sine voltage whose amplitude a nominal wire (2.048 counts per volt) reads as 637 counts.
inline double SinUFor637Counts() {
    return 637 / (2.048 * std::sqrt(2.0));
}

// Words and doubles of nominal wires: Mul0 1, Sub1 0, MulU 0.48828125.
inline void SetNominalCoefficients(ChannelRecord& channel) {
    channel.rom = MezRomRecord{32768, 0, 32000};
    channel.Mul0 = 1;
    channel.Sub1 = 0;
    channel.MulU = 0.48828125;
}

class AnalysisTest : public ::testing::TestWithParam<PairSpectrumTransform> {
  protected:
    bool Sinus() { return AnalyseSinus(*channel, reference, GetParam()); }
    bool Direct() { return AnalyseDc(*channel, reference, false, GetParam()); }
    bool Inverse() { return AnalyseDc(*channel, reference, true, GetParam()); }

    // Texts of the lines logged at a level, without the extension's name in front.
    std::vector<std::string> Logged(int level) const {
        std::vector<std::string> texts;
        for (const CapturedLine& line : log.Lines())
            if (line.level == level) texts.push_back(line.text.substr(line.text.find(": ") + 2));
        return texts;
    }

    std::unique_ptr<ChannelRecord> channel = MakeChannel();
    CalibrationReference reference = DefaultReference();
    ExtLogCapture log;
};

inline std::string TransformName(const ::testing::TestParamInfo<PairSpectrumTransform>& info) {
    return info.param == &FastPairSpectrum ? "fast" : "directSum";
}

#define INSTANTIATE_WITH_BOTH_TRANSFORMS(suite)                                                       \
    INSTANTIATE_TEST_SUITE_P(Transforms, suite, ::testing::Values(&FastPairSpectrum, &DirectSumPairSpectrum), \
                             TransformName)
