// A picture of the Win32 dialog with the default bench, as vexoio shows it under wine once every
// channel's ROM has been read: the whole window in calibration mode, for people to look at
// (<build>/screenshots/tirm_dialog_win32.png; docs/ holds a copy).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dialog_driver.h"
#include "dialog_probe.h"
#include "host_thread.h"
#include "own_process.h"

namespace tirm_e2e {
namespace {

constexpr uint32_t kStartMs = 120000;
constexpr uint32_t kStopMs = 60000;
constexpr uint32_t kCaseMs = 300000;

TEST(DialogPicture, TheDefaultBenchUnderWine) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout) return RunCurrentCaseInOwnProcess({"[Options]\nMode=calibrate\nOscW0=1\nOscUS=1\n", 4, "", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    ASSERT_TRUE(host.WaitForLog(kPluginLoaded, kStartMs));
    DialogDriver dialog;
    ASSERT_TRUE(dialog.WaitForWindow(kStartMs));
    std::vector<ChannelRow> rows;
    ASSERT_TRUE(dialog.WaitForChannels(
        [](const std::vector<ChannelRow>& r) {
            return r.size() == 16 &&
                   std::all_of(r.begin(), r.end(), [](const ChannelRow& c) { return c.status == "Не откалиброван"; });
        },
        kStartMs, &rows));
    // The operator has cleared the second board's channels.
    ASSERT_TRUE(dialog.ClickTreeCheckBox({1}));
    ASSERT_TRUE(dialog.WaitForChannels(
        [](const std::vector<ChannelRow>& r) {
            return std::all_of(r.begin(), r.end(), [](const ChannelRow& c) { return c.checked == (c.board == 0); });
        },
        kStartMs, &rows));
    EXPECT_FALSE(dialog.BoxOpen());
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_TRUE(tirm_win32_probe::SavePicture(SCREENSHOT_DIR "/tirm_dialog_win32.png", false));
    EXPECT_EQ(host.Stop(kStopMs), std::optional<int>(0));
}

}  // namespace
}  // namespace tirm_e2e
