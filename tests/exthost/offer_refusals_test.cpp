// Refused board messages of one extension: the first is logged at once, a run of them at most
// once a second with its count, and no refusal goes uncounted.
#include "core/offer_refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One offer: its result (0 accepted) at a tick; 'end' instead: the extension is going.
struct Step {
    int32_t result;
    uint32_t tick;
    bool end = false;
};

struct RefusalCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> lines;  // "result x count"
};

std::string Text(OfferRefusals::Line line) {
    return std::to_string(line.result) + "x" + std::to_string(line.count);
}

std::vector<std::string> LinesOf(const std::vector<Step>& steps) {
    OfferRefusals refusals;
    std::vector<std::string> lines;
    auto note = [&](OfferRefusals::Line line) {
        if (line.count) lines.push_back(Text(line));
    };
    for (const Step& step : steps) {
        if (step.end) {
            note(refusals.TakeRest());
        } else if (step.result != 0) {
            OfferRefusals::Lines now = refusals.OnRefusal(step.result, step.tick);
            note(now.held);
            note(now.now);
        } else {
            note(refusals.TakeDue(step.tick));
        }
    }
    return lines;
}

std::vector<Step> Refusals(int32_t result, uint32_t from, uint32_t to, uint32_t every) {
    std::vector<Step> steps;
    for (uint32_t tick = from; tick < to; tick += every) steps.push_back({result, tick});
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class OfferRefusalLines : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OfferRefusalLines, AreAtMostOneASecondWithEveryRefusalCounted) {
    EXPECT_EQ(LinesOf(GetParam().steps), GetParam().lines);
}

const Step kEnd{0, 0, true};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, OfferRefusalLines, ::testing::Values(
    RefusalCase{"single", {{3, 100}, kEnd}, {"3x1"}},
    RefusalCase{"runWithinASecondHeldUntilTheEnd", Refusals(3, 0, 1000, 1) + std::vector<Step>{kEnd},
                {"3x1", "3x999"}},
    // 3000 refusals over three seconds: one line a second, the counts add up to 3000.
    RefusalCase{"threeSeconds", Refusals(3, 0, 3000, 1) + std::vector<Step>{kEnd},
                {"3x1", "3x1000", "3x1000", "3x999"}},
    // The refusals stop: the next accepted offer after the second reports what was held.
    RefusalCase{"heldReportedByALaterOffer", Refusals(3, 0, 10, 1) + std::vector<Step>{{0, 500}, {0, 1009}, {0, 1010}, kEnd},
                {"3x1", "3x9"}},
    RefusalCase{"anotherResultEndsTheRun", std::vector<Step>{{3, 0}, {3, 1}, {3, 2}, {5, 3}, {5, 4}, kEnd},
                {"3x1", "3x2", "5x1", "5x1"}},
    RefusalCase{"tickWrapsAround", std::vector<Step>{{3, 0xFFFFFF00u}, {3, 0xFFFFFFF0u}, {3, 0x10u}, {3, 0x300u}, kEnd},
                {"3x1", "3x3"}},
    RefusalCase{"nothingRefused", std::vector<Step>{{0, 0}, {0, 5000}, kEnd}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
