// The plug-in's boxes and menu on a desktop, as an operator meets them: the real vexoio with
// ExtTIRM.dll in calibration mode against the simulated default bench, on an X server of the
// test's own with a window manager. A box counts as readable when the screen (the root
// window's pixels, where the window system places the box) shows a light face with text on it.
// Keys are real key strokes (XTEST, as a keyboard makes them): one press and release of Return
// answers each prompt, however quickly the release follows the press.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "host_run.h"
#include "x_client_environment.h"
#include "x_session.h"

namespace ext_ui_test {
namespace {

using exthost::HostRun;

constexpr const char* kDialogTitle = "Калибровка TIRM";
constexpr const char* kEraseCaption = "СТЕРЕТЬ калибровку выбранных каналов???";
constexpr const char* kSummaryCaption = "Калибровка завершена";
constexpr const char* kInvalidCaption = "Недопустимые значения";
constexpr size_t kChannels = 16;  // of the default bench's two boards
// In pixels from the corner of the dialog's inside (template 2000 at 1.5 px across and 1.625 px
// down a dialog unit): the centre of "Откалибровать", and a point on the tree's empty part.
constexpr int kCalibrateX = 752, kCalibrateY = 268;
constexpr int kTreeX = 300, kTreeY = 400;
// The middle of edit 2005 ("Синусоида, В:", 513,74 32x14 units).
constexpr int kSineVoltsX = 793, kSineVoltsY = 131;
constexpr int kStepTimeoutMs = 60000;

struct Prompt {
    const char* title;
    const char* step;  // the analysis line that its step writes, per channel
};
constexpr Prompt kPrompts[] = {
    {"Подключите синусоиду", "SINUS"},
    {"Подключите ПРЯМОЕ постоянное напряжение", "DIRECT"},
    {"Подключите ОБРАТНОЕ постоянное напряжение", "INVERT"},
};

class BoxesOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        if (!x.Start(reason)) GTEST_SKIP() << reason;
        environment.emplace(x.Display());
        run.AddExtensionFrom(REPLY_CLOCK_PATH, "AReplyClock.dll");
        run.AddExtensionFrom(EXT_TIRM_PATH, "ExtTIRM.dll");
        run.AddExtensionFile("ExtTIRM.ini", "[Options]\nMode=calibrate\n");
    }
    void TearDown() override {
        if (!started || finished) return;
        platform::ProcessOutcome outcome = run.Finish(10000);
        std::string report = exthost::SanitizerReport(outcome.err);
        if (!report.empty()) ADD_FAILURE() << report;
    }
    void FinishCleanly() {
        finished = true;
        platform::ProcessOutcome outcome = run.Finish();
        ASSERT_TRUE(outcome.exited) << "signal " << outcome.termSignal << "\n"
                                    << exthost::SanitizerReport(outcome.err);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(exthost::SanitizerReport(outcome.err), "");
    }

    // The dialog is up and every channel's ROM has been read (no reply for a second).
    std::string StartDialog() {
        started = run.Start(HostRun::PciBoards(2));
        EXPECT_TRUE(started);
        std::optional<std::string> dialog;
        run.WaitUntil([&] { return (dialog = x.WaitForWindow(kDialogTitle, 0)).has_value(); }, 30000);
        EXPECT_TRUE(dialog) << run.Output();
        EXPECT_TRUE(run.WaitUntil([&] { return ReadsSettled(); }, 60000)) << "replies: " << RomReplies();
        return dialog.value_or("");
    }
    size_t RomReplies() {
        size_t n = 0;
        for (const exthost::Record& r : run.Records("reply_clock"))
            if (r.line.rfind("mezrom ", 0) == 0) ++n;
        return n;
    }
    bool ReadsSettled() {
        size_t now = RomReplies();
        if (now != lastReplies) {
            lastReplies = now;
            lastChange = std::chrono::steady_clock::now();
        }
        return now >= kChannels && std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(1);
    }
    size_t Analysed(const std::string& step) {
        const std::string output = run.Output(), line = step + " Mez=";
        size_t n = 0;
        for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++n;
        return n;
    }
    std::optional<std::string> WaitForWindow(const std::string& title, int timeoutMs) {
        std::optional<std::string> window;
        run.WaitUntil([&] { return (window = x.WaitForWindow(title, 0)).has_value(); }, timeoutMs);
        return window;
    }
    bool WaitForFocus(const std::string& window) {
        return run.WaitUntil(
            [&] {
                std::string focus;
                std::istringstream(x.Xdotool({"getwindowfocus"})) >> focus;
                return focus == window;
            },
            30000);
    }

    // The window's inside on the screen shows text on a light face; the picture is kept.
    void ExpectReadable(std::optional<ScreenRect> place, const std::string& what, const std::string& picture) {
        ASSERT_TRUE(place) << what << " is not on the screen";
        // The window system may show a window a moment after it maps it: the face is given a
        // few looks before it is judged.
        ScreenPicture screen;
        Legibility legibility;
        run.WaitUntil(
            [&] {
                screen = x.Desktop().Grab();
                legibility = JudgeText(screen, *place);
                return legibility.Readable();
            },
            5000);
        std::filesystem::create_directories(SCREENSHOT_DIR);
        screen.SavePng(std::string(SCREENSHOT_DIR) + "/" + picture + ".png");
        EXPECT_TRUE(legibility.Readable())
            << what << " at " << place->x << "," << place->y << " " << place->width << "x" << place->height
            << ": light " << legibility.light << ", dark " << legibility.dark << " (" << picture << ".png)";
    }
    std::optional<ScreenRect> PlaceOf(const std::string& window) { return x.Desktop().Place(WindowId(window)); }

    // One stroke of the key: press and release with nothing between them, so that the release
    // reaches the server while the box that the press closes still has the focus.
    void Stroke(const char* key) { x.Xdotool({"key", "--delay", "0", key}); }

    XSession x;
    std::optional<XClientEnvironment> environment;
    HostRun run;
    bool started = false, finished = false;
    size_t lastReplies = 0;
    std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();
};

TEST_F(BoxesOnDesktop, OneReturnAnswersEachPromptAndTheCalibrationRunsToItsSummary) {
    const std::string dialog = StartDialog();
    ASSERT_FALSE(dialog.empty());
    const size_t read = RomReplies();
    x.Click(dialog, kCalibrateX, kCalibrateY);
    for (const Prompt& prompt : kPrompts) {
        SCOPED_TRACE(prompt.title);
        std::optional<std::string> box = WaitForWindow(prompt.title, kStepTimeoutMs);
        ASSERT_TRUE(box) << "the prompt never showed";
        ASSERT_TRUE(WaitForFocus(*box)) << "the prompt never got the input focus";
        ExpectReadable(PlaceOf(*box), prompt.title, std::string("desktop_prompt_") + prompt.step);
        // The pointer rests on the box, as an operator's does.
        if (std::optional<ScreenRect> place = PlaceOf(*box))
            x.Xdotool({"mousemove", std::to_string(place->x + 40), std::to_string(place->y + 40)});
        Stroke("Return");
        EXPECT_TRUE(run.WaitUntil([&] { return x.FindWindows(prompt.title).empty(); }, 10000))
            << "one Return did not answer the prompt";
        ASSERT_TRUE(run.WaitUntil([&] { return Analysed(prompt.step) == kChannels; }, kStepTimeoutMs))
            << "the step of every channel; analysed: " << Analysed(prompt.step);
    }
    EXPECT_TRUE(run.WaitUntil([&] { return RomReplies() >= read + kChannels; }, kStepTimeoutMs))
        << "every channel's ROM written; replies: " << RomReplies() - read;
    std::optional<std::string> summary = WaitForWindow(kSummaryCaption, kStepTimeoutMs);
    ASSERT_TRUE(summary) << "the summary never showed";
    ExpectReadable(PlaceOf(*summary), kSummaryCaption, "desktop_summary");
    FinishCleanly();
}

TEST_F(BoxesOnDesktop, TheTreesMenuTheEraseQuestionAndTheInvalidValuesShowTheirText) {
    const std::string dialog = StartDialog();
    ASSERT_FALSE(dialog.empty());
    x.Click(dialog, kTreeX, kTreeY, 3);
    std::vector<unsigned long> popups;
    ASSERT_TRUE(run.WaitUntil([&] { return !(popups = x.Desktop().Popups()).empty(); }, 30000))
        << "the tree's menu never showed";
    std::optional<ScreenRect> menu = x.Desktop().Place(popups.front());
    ExpectReadable(menu, "the tree's menu", "desktop_tree_menu");
    ASSERT_TRUE(menu);
    x.Xdotool({"mousemove", std::to_string(menu->x + 30), std::to_string(menu->y + menu->height / 2), "click", "1"});
    std::optional<std::string> question = WaitForWindow(kEraseCaption, 30000);
    ASSERT_TRUE(question) << "the erase question never showed";
    ASSERT_TRUE(WaitForFocus(*question));
    ExpectReadable(PlaceOf(*question), kEraseCaption, "desktop_erase_question");
    const size_t before = RomReplies();
    Stroke("Escape");
    EXPECT_TRUE(run.WaitUntil([&] { return x.FindWindows(kEraseCaption).empty(); }, 10000))
        << "Escape did not answer the question";
    run.WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(RomReplies(), before) << "nothing is erased after No";

    // A sine of 1 V: Calibrate refuses it with a box.
    x.Click(dialog, kSineVoltsX, kSineVoltsY);
    x.Xdotool({"key", "ctrl+a", "1"});
    x.Click(dialog, kCalibrateX, kCalibrateY);
    std::optional<std::string> invalid = WaitForWindow(kInvalidCaption, 30000);
    ASSERT_TRUE(invalid) << "the box for invalid values never showed";
    ASSERT_TRUE(WaitForFocus(*invalid));
    ExpectReadable(PlaceOf(*invalid), kInvalidCaption, "desktop_invalid_values");
    Stroke("Return");
    EXPECT_TRUE(run.WaitUntil([&] { return x.FindWindows(kInvalidCaption).empty(); }, 10000))
        << "Return did not close the box";
    FinishCleanly();
}

}  // namespace
}  // namespace ext_ui_test
