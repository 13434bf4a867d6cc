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

#include "tirm_on_x.h"

namespace ext_ui_test {
namespace {

constexpr const char* kEraseCaption = "СТЕРЕТЬ калибровку выбранных каналов???";
constexpr const char* kSummaryCaption = "Калибровка завершена";
constexpr const char* kInvalidCaption = "Недопустимые значения";
// In pixels from the corner of the dialog's inside (template 2000 at 1.5 px across and 1.625 px
// down a dialog unit): a point on the tree's empty part.
constexpr int kTreeX = 300, kTreeY = 400;
// The middle of edit 2005 ("Синусоида, В:", 513,74 32x14 units).
constexpr int kSineVoltsX = 793, kSineVoltsY = 131;

struct Prompt {
    const char* title;
    const char* step;  // the analysis line that its step writes, per channel
};
constexpr Prompt kPrompts[] = {
    {"Подключите синусоиду", "SINUS"},
    {"Подключите ПРЯМОЕ постоянное напряжение", "DIRECT"},
    {"Подключите ОБРАТНОЕ постоянное напряжение", "INVERT"},
};

class BoxesOnDesktop : public TirmOnX {
  protected:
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
