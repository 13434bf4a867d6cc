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

#include "host_run.h"
#include "platform/environment.h"
#include "x_client_environment.h"
#include "x_session.h"

namespace ext_ui_test {
namespace {

using exthost::HostRun;

constexpr const char* kDialogTitle = "Калибровка TIRM";
constexpr const char* kSinePrompt = "Подключите синусоиду";
constexpr const char* kDirectPrompt = "Подключите ПРЯМОЕ постоянное напряжение";
constexpr const char* kInversePrompt = "Подключите ОБРАТНОЕ постоянное напряжение";
constexpr size_t kChannels = 16;  // of the default bench's two boards
// The centre of "Откалибровать" in pixels from the dialog's corner (template 2000: 461,158
// 81x14 units at 1.5 px across and 1.625 px down).
constexpr int kCalibrateX = 752, kCalibrateY = 268;
// Long enough for many repeats of a held key (one in 40 ms after 660 ms), and for a prompt to
// be answered by them many times over.
constexpr auto kStaysOpenFor = std::chrono::seconds(3);
constexpr int kStepTimeoutMs = 60000;

class PromptsOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        if (!x.Start(reason)) GTEST_SKIP() << reason;
        environment.emplace(x.Display());
        run.AddExtensionFrom(REPLY_CLOCK_PATH, "AReplyClock.dll");
        run.AddExtensionFrom(EXT_TIRM_PATH, "ExtTIRM.dll");
        run.AddExtensionFile("ExtTIRM.ini", "[Options]\nMode=calibrate\n");
    }

    // A run that failed half-way ends here, and shows what the sanitizers saw in it.
    void TearDown() override {
        if (!started || finished) return;
        platform::ProcessOutcome outcome = run.Finish(10000);
        std::string report = exthost::SanitizerReport(outcome.err);
        if (!report.empty()) ADD_FAILURE() << report;
    }
    platform::ProcessOutcome Finish() {
        finished = true;
        return run.Finish();
    }

    // Polls for the window while the host's output is drained.
    std::optional<std::string> WaitForWindow(const char* title, int timeoutMs) {
        std::optional<std::string> window;
        run.WaitUntil([&] { return (window = x.WaitForWindow(title, 0)).has_value(); }, timeoutMs);
        return window;
    }
    size_t RomReplies() {
        size_t n = 0;
        for (const exthost::Record& r : run.Records("reply_clock"))
            if (r.line.rfind("mezrom ", 0) == 0) ++n;
        return n;
    }
    // Analysis lines of the step on the host's console, one per channel.
    size_t Analysed(const std::string& step) {
        const std::string output = run.Output(), line = step + " Mez=";
        size_t n = 0;
        for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++n;
        return n;
    }
    bool StepRan(const std::string& step) { return Analysed(step) > 0; }
    // The first reads are over when no reply has come for a second (a board may send its
    // resource map twice, and its channels are read again).
    bool ReadsSettled() {
        size_t now = RomReplies();
        if (now != lastReplies) {
            lastReplies = now;
            lastChange = std::chrono::steady_clock::now();
        }
        return now >= kChannels && std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(1);
    }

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

    XSession x;
    std::optional<XClientEnvironment> environment;
    HostRun run;
    std::string prompt;
    bool started = false, finished = false;
    size_t lastReplies = 0;
    std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();
};

TEST_F(PromptsOnX, EveryPromptWaitsForItsOwnAnswerThoughReturnStaysDown) {
    ASSERT_TRUE(started = run.Start(HostRun::PciBoards(2)));
    std::optional<std::string> dialog = WaitForWindow(kDialogTitle, 30000);
    ASSERT_TRUE(dialog) << run.Output();
    ASSERT_TRUE(run.WaitUntil([&] { return ReadsSettled(); }, 60000))
        << "the channels' ROM read; replies: " << RomReplies();

    x.Click(*dialog, kCalibrateX, kCalibrateY);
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

    platform::ProcessOutcome outcome = Finish();
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.termSignal << "\n" << exthost::SanitizerReport(outcome.err);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(exthost::SanitizerReport(outcome.err), "");
}

}  // namespace
}  // namespace ext_ui_test
