// The live signal view of a simulated channel under wine, as vexoio shows it with the default
// bench: a double-click on the channel's row opens the view, and the idle channel streams the
// simulator's reference signal into it while it is open (the script's first step after the ROM
// read, the 50 Hz sine on both wires). Its picture lands in
// <build>/screenshots/tirm_signal_view_win32.png (docs/ holds one of the demo on a desktop).
// A channel watched for a while, and watched on across a calibration, calibrates as the others
// do: the bench's reference follows the calibration, not the views.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "dialog_driver.h"
#include "dialog_probe.h"
#include "host_thread.h"
#include "own_process.h"

namespace tirm_e2e {
namespace {

namespace probe = tirm_win32_probe;

constexpr uint32_t kStartMs = 120000;
constexpr uint32_t kStopMs = 60000;
constexpr uint32_t kCaseMs = 300000;
// 2048 samples at 500 a second take about 4 s; generous for a busy machine.
constexpr uint32_t kSpectrumMs = 60000;

std::optional<probe::SignalView> WaitForView(const std::function<bool(const probe::SignalView&)>& done,
                                             uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<probe::SignalView> views = probe::SignalViews();
        if (views.size() == 1 && done(views[0])) return views[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

TEST(SignalViewOnScreen, ASimulatedChannelStreamsIntoItsViewUnderWine) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout) return RunCurrentCaseInOwnProcess({"[Options]\nMode=calibrate\n", 1, "", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    ASSERT_TRUE(host.WaitForLog(kPluginLoaded, kStartMs));
    DialogDriver dialog;
    ASSERT_TRUE(dialog.WaitForWindow(kStartMs));
    ASSERT_TRUE(dialog.WaitForChannels(
        [](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [](const ChannelRow& c) {
                       return c.status == "Не откалиброван";
                   });
        },
        kStartMs));
    // The first channel row: board 0, its TIRM4 #1, channel [0].
    std::vector<probe::TreeRow> rows = probe::TreeRows();
    auto first = std::find_if(rows.begin(), rows.end(), [](const probe::TreeRow& r) { return r.depth == 2; });
    ASSERT_NE(first, rows.end());
    ASSERT_TRUE(probe::DoubleClickTreeRow(static_cast<size_t>(first - rows.begin())));

    std::optional<probe::SignalView> view =
        WaitForView([](const probe::SignalView& v) { return v.hasSpectrum; }, kSpectrumMs);
    ASSERT_TRUE(view) << "the channel streams while its view is open";
    EXPECT_EQ(view->title, "Сигнал: плата 0, мезонин 1, канал 0");
    EXPECT_EQ(view->traced, 1000u);
    EXPECT_NEAR(view->peakHz, 50, 0.5) << "the sine's residue in the difference of the wires";
    const uint64_t seen = view->samples;
    EXPECT_TRUE(
        WaitForView([seen](const probe::SignalView& v) { return v.samples > seen + 500; }, kSpectrumMs))
        << "it goes on streaming";

    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_TRUE(probe::SaveSignalViewPicture(SCREENSHOT_DIR "/tirm_signal_view_win32.png", 0));
    EXPECT_TRUE(probe::CloseSignalView(0));
    EXPECT_EQ(host.Stop(kStopMs), std::optional<int>(0));
}

// 16 channels at four times real time, as the calibration's own case runs them.
TEST(SignalViewOnScreen, AChannelWatchedBeforeAndDuringACalibrationCalibrates) {
    constexpr uint32_t kSpeed = 4, kStepMs = 120000;
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout) return RunCurrentCaseInOwnProcess({"[Options]\nMode=calibrate\n", kSpeed, "", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    ASSERT_TRUE(host.WaitForLog(kPluginLoaded, kStartMs));
    DialogDriver dialog;
    ASSERT_TRUE(dialog.WaitForWindow(kStartMs));
    const auto allAre = [](const std::string& status) {
        return [status](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [&](const ChannelRow& c) {
                       return c.status.rfind(status, 0) == 0 && (status != "Не откалиброван" || c.checked);
                   });
        };
    };
    ASSERT_TRUE(dialog.WaitForChannels(allAre("Не откалиброван"), kStartMs));
    std::vector<probe::TreeRow> rows = probe::TreeRows();
    auto first = std::find_if(rows.begin(), rows.end(), [](const probe::TreeRow& r) { return r.depth == 2; });
    ASSERT_NE(first, rows.end());
    const size_t row = static_cast<size_t>(first - rows.begin());

    // A long look: a block and well past the 2 s in which a stop would end one.
    ASSERT_TRUE(probe::DoubleClickTreeRow(row));
    constexpr uint64_t kLongLook = 2048 + kSpeed * 500 * 3;
    ASSERT_TRUE(WaitForView([](const probe::SignalView& v) { return v.samples > kLongLook; }, kSpectrumMs));
    ASSERT_TRUE(probe::CloseSignalView(0));
    // And a view open across the whole calibration.
    ASSERT_TRUE(probe::DoubleClickTreeRow(row));
    ASSERT_TRUE(WaitForView([](const probe::SignalView& v) { return v.samples > 0; }, kSpectrumMs));

    ASSERT_TRUE(dialog.ClickControl("Откалибровать"));
    for (int prompt = 0; prompt < 3; ++prompt)
        ASSERT_TRUE(dialog.AnswerBox(BoxButton::Ok, kStepMs)) << "prompt " << prompt;
    std::vector<ChannelRow> seen;
    EXPECT_TRUE(dialog.WaitForChannels(allAre("Откалиброван "), kStepMs, &seen)) << [&] {
        std::string text;
        for (const ChannelRow& c : seen) text += c.status + "\n";
        return text;
    }();
    EXPECT_TRUE(probe::CloseSignalView(0));
    EXPECT_EQ(host.Stop(kStopMs), std::optional<int>(0));
}

}  // namespace
}  // namespace tirm_e2e
