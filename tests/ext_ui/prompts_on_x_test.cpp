// The calibration prompts in a real X window, answered as a remote-control tool answers them:
// `xdotool key --window <box> Return` presses the key for the box and closes it on the press,
// and the release, sent to a window that is gone, never comes. The X server goes on holding
// Return down and repeating it. Each following prompt must still wait for its own answer, and
// the channels' ROM is written only after the operator has confirmed all three.
//
// The real vexoio with ExtTIRM.dll in calibration mode against the simulated default bench, on
// an X server of the test's own. A small extension before the plug-in notes the MEZROM replies:
// one per channel for the first reads, one more per channel once its ROM has been written.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "tirm_on_x.h"

namespace ext_ui_test {
namespace {

constexpr const char* kSinePrompt = "Подключите синусоиду";
constexpr const char* kDirectPrompt = "Подключите ПРЯМОЕ постоянное напряжение";
constexpr const char* kInversePrompt = "Подключите ОБРАТНОЕ постоянное напряжение";
// Long enough for many repeats of a held key (one in 40 ms after 660 ms), and for a prompt to
// be answered by them many times over.
constexpr auto kStaysOpenFor = std::chrono::seconds(3);

class PromptsOnX : public TirmOnX {
  protected:
    bool StepRan(const std::string& step) { return Analysed(step) > 0; }

    // The prompt shows while the step has not run, and stays so however long Return repeats.
    void ExpectPromptWaits(const char* title, const std::string& step) {
        std::optional<std::string> box;
        ASSERT_TRUE(run.WaitUntil([&] { return (box = x.WaitForWindow(title, 0)) || StepRan(step); },
                                  kStepTimeoutMs))
            << title;
        ASSERT_TRUE(box) << "the step ran without its prompt: " << title;
        const auto until = std::chrono::steady_clock::now() + kStaysOpenFor;
        while (std::chrono::steady_clock::now() < until) {
            ASSERT_FALSE(x.FindWindows(title).empty()) << "answered by a key meant for an earlier box: " << title;
            ASSERT_FALSE(StepRan(step)) << title;
            run.WaitUntil([] { return false; }, 100);
        }
        prompt = *box;
    }
    // Return for the box once it has the input focus: xdotool then presses the server's key
    // (and not only sends the box an event), as an operator's keyboard does.
    void PressReturnFor(const std::string& box) {
        ASSERT_TRUE(run.WaitUntil([&] { return FirstWord(x.Xdotool({"getwindowfocus"})) == box; }, 30000))
            << "the box never got the input focus";
        x.Xdotool({"key", "--window", box, "Return"});
    }
    // The operator lets go of Return and presses it for the prompt.
    void Answer() {
        x.Xdotool({"keyup", "Return"});
        PressReturnFor(prompt);
    }
    static std::string FirstWord(const std::string& text) {
        std::string word;
        std::istringstream(text) >> word;
        return word;
    }

    std::string prompt;
};

TEST_F(PromptsOnX, EveryPromptWaitsForItsOwnAnswerThoughReturnStaysDown) {
    const std::string dialog = StartDialog();
    ASSERT_FALSE(dialog.empty());

    x.Click(dialog, kCalibrateX, kCalibrateY);
    std::optional<std::string> sine = WaitForWindow(kSinePrompt, 30000);
    ASSERT_TRUE(sine) << "the sine prompt";
    // The box closes on the press; xdotool's release finds no window, and Return stays down.
    PressReturnFor(*sine);

    ExpectPromptWaits(kDirectPrompt, "DIRECT");
    const size_t read = RomReplies();
    Answer();
    ExpectPromptWaits(kInversePrompt, "INVERT");
    EXPECT_EQ(RomReplies(), read) << "no ROM written before the last prompt is answered";
    Answer();
    ASSERT_TRUE(run.WaitUntil([&] { return Analysed("INVERT") == kChannels; }, kStepTimeoutMs))
        << "the inverse step of every channel";
    EXPECT_TRUE(run.WaitUntil([&] { return RomReplies() >= read + kChannels; }, kStepTimeoutMs))
        << "every channel's ROM written once the operator has confirmed; replies: " << RomReplies() - read;
    x.Xdotool({"keyup", "Return"});

    FinishCleanly();
}

}  // namespace
}  // namespace ext_ui_test
