// Oscillograms of every channel of a bench, all four streams, through the dialog's button, with
// the host, the simulator and the plug-in as an operator runs them; then what was lost: the
// messages the plug-in refused (the host's lines and their counts), the channels' statuses, and
// the breaks in the simulated sine of every W0 file (the reference is a 50 Hz sine, a period of
// exactly 10 samples: a sample that differs from the one a period before by more than the noise
// can explain is a break, and a run of them is one).
//
// The case in the suite records the default bench at 20 times real time, far below what the
// dialog sustains, and waits for recorded seconds, not for time. The heavy cases (512 channels
// at Speed 8, the default bench at Speed 200) run only with VEXO_RECORDING_FIGURES=1 and print
// their figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "calibration_files.h"
#include "dialog_driver.h"
#include "exthost/host_run.h"
#include "host_thread.h"
#include "own_process.h"
#include "support/temp_dir.h"

namespace tirm_e2e {
namespace {

constexpr uint32_t kStartMs = 180000;
constexpr uint32_t kUiMs = 30000;
constexpr uint32_t kStopMs = 120000;
constexpr uint32_t kCaseMs = 600000;

constexpr const char* kNotCalibrated = "Не откалиброван";
constexpr const char* kRecording = "Запись осциллограмм ";
constexpr const char* kRefusedLine = "ExtDLL: VEXOEXTDLLIOCTL_ONMESSAGE of 'ExtTIRM.dll' return 0x00000003";
const char* const kOscillogramBoxes[] = {"Провод 0 (W0)", "Провод 1 (W1)", "Разница (UW)", "Итоговое (US)"};
// A sample and the one a period before differ by the noise only (0.7 counts each).
constexpr int kBreakCounts = 40;

struct RecordingCase {
    const char* name;
    uint32_t boards;   // 2: the default bench; 16: four TIRM8 on every board
    uint32_t speed;    // [Tirm] Speed
    uint32_t seconds;  // recorded signal seconds every channel reaches before Stop
    bool heavy;        // a figure for the report, not a judge for the suite
};

void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.name;
}

uint32_t ChannelsOf(const RecordingCase& c) {
    return c.boards == 2 ? 16 : c.boards * 32;
}

std::string BenchOf(const RecordingCase& c) {
    if (c.boards == 2) return "[Bench]\nHeartbeatMs=0\n";
    std::string bench = "[Bench]\nHeartbeatMs=0\nPciBoards=" + std::to_string(c.boards) + "\n";
    for (uint32_t b = 0; b < c.boards; ++b)
        bench += "[Pci" + std::to_string(b) + "]\nCpu=1\n[Tirm" + std::to_string(b) +
                 "]\nMap=board, tirm8 1, tirm8 2, tirm8 3, tirm8 4\n";
    return bench;
}

std::vector<std::string> CommandLineOf(const RecordingCase& c) {
    if (c.boards == 2) return DefaultBenchCommandLine();
    std::string firmware = VEXO_FIRMWARE_DIR;
    std::vector<std::string> args;
    for (uint32_t b = 0; b < c.boards; ++b) args.push_back("outfile=" + firmware + "/vexo_demo.out");
    return args;
}

// The seconds of a status "Запись осциллограмм 12 сек...", or -1.
int RecordedSeconds(const std::string& status) {
    if (status.rfind(kRecording, 0) != 0) return -1;
    int seconds = -1;
    const char* at = status.data() + std::string_view(kRecording).size();
    std::from_chars(at, status.data() + status.size(), seconds);
    return seconds;
}

// Messages the plug-in refused, as the host's lines count them.
uint64_t RefusedMessages(const std::vector<exthost::LogLine>& log) {
    uint64_t refused = 0;
    for (const exthost::LogLine& line : log) {
        if (line.text.rfind(kRefusedLine, 0) != 0) continue;
        size_t comma = line.text.find(", ");
        uint64_t count = 1;
        if (comma != std::string::npos)
            std::from_chars(line.text.data() + comma + 2, line.text.data() + line.text.size(), count);
        refused += count;
    }
    return refused;
}

uint64_t SineBreaks(const std::vector<int16_t>& samples) {
    uint64_t breaks = 0;
    bool inBreak = false;
    for (size_t i = 10; i < samples.size(); ++i) {
        bool off = std::abs(samples[i] - samples[i - 10]) > kBreakCounts;
        breaks += off && !inBreak;
        inBreak = off;
    }
    return breaks;
}

class RecordingThroughTheDialog : public ::testing::TestWithParam<RecordingCase> {
  protected:
    void CheckOscillogramBoxes() {
        for (const char* box : kOscillogramBoxes) ASSERT_TRUE(dialog.ClickControl(box)) << box;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiMs);
        for (const char* box : kOscillogramBoxes)
            while (dialog.ControlChecked(box) != std::optional<bool>(true))
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << box << " stays clear";
    }

    DialogDriver dialog;
};

TEST_P(RecordingThroughTheDialog, LosesNothing) {
    const RecordingCase& c = GetParam();
    if (c.heavy && !std::getenv("VEXO_RECORDING_FIGURES"))
        GTEST_SKIP() << "a figure: VEXO_RECORDING_FIGURES=1";
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout) return RunCurrentCaseInOwnProcess({"", c.speed, BenchOf(c), ""}, kCaseMs);
    const uint32_t channels = ChannelsOf(c);
    HostThread host(CommandLineOf(c));
    ASSERT_TRUE(host.WaitForLog(kPluginLoaded, kStartMs));
    ASSERT_TRUE(dialog.WaitForWindow(kStartMs));
    std::vector<ChannelRow> rows;
    auto all = [channels](auto&& predicate) {
        return [channels, predicate](const std::vector<ChannelRow>& r) {
            return r.size() == channels && std::all_of(r.begin(), r.end(), predicate);
        };
    };
    ASSERT_TRUE(dialog.WaitForChannels(
        all([](const ChannelRow& r) { return r.status == kNotCalibrated && r.checked; }), kStartMs, &rows))
        << rows.size() << " channels";
    CheckOscillogramBoxes();

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(dialog.ClickControl("Осциллограммы"));
    const int seconds = static_cast<int>(c.seconds);
    const uint32_t recordMs = kStartMs + c.seconds * 2000 / c.speed;
    ASSERT_TRUE(dialog.WaitForChannels(
        all([seconds](const ChannelRow& r) { return RecordedSeconds(r.status) >= seconds; }), recordMs,
        &rows))
        << (rows.empty() ? "" : rows.front().status);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::vector<std::string> gaps;
    for (const ChannelRow& r : rows)
        if (r.status.find("Пропуски") != std::string::npos || r.status.find("Ошибка") != std::string::npos)
            gaps.push_back(r.Name() + " " + r.status);
    ASSERT_TRUE(dialog.ClickControl("Остановить"));
    ASSERT_TRUE(dialog.WaitForChannels(all([](const ChannelRow& r) { return RecordedSeconds(r.status) < 0; }),
                                       kUiMs, &rows));
    ASSERT_EQ(host.Stop(kStopMs), std::optional<int>(0));

    const uint64_t refused =
        RefusedMessages(exthost::ParseLog(testsupport::ReadFile((layout->Run() / "PC.log").string())));
    std::vector<OscillogramFile> files = OscillogramFiles(layout->Run());
    uint64_t breaks = 0, w0Samples = 0;
    size_t w0Files = 0;
    for (const OscillogramFile& f : files) {
        if (f.stream != "W0") continue;
        ++w0Files;
        w0Samples += f.samples.size();
        breaks += SineBreaks(f.samples);
    }
    std::printf(
        "[ figures  ] %s: %u channels at Speed %u, %.2f s from the click to %u s recorded by every "
        "channel; %zu files, %zu W0 files, %llu W0 samples; %llu messages refused, %llu breaks in the "
        "W0 sines, %zu channels showing gaps\n",
        c.name, channels, c.speed, wallSeconds, c.seconds, files.size(), w0Files,
        static_cast<unsigned long long>(w0Samples), static_cast<unsigned long long>(refused),
        static_cast<unsigned long long>(breaks), gaps.size());
    EXPECT_EQ(files.size(), 4u * channels);
    EXPECT_EQ(w0Files, channels);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(breaks, 0u);
    EXPECT_TRUE(gaps.empty()) << gaps.front();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Benches, RecordingThroughTheDialog, ::testing::Values(
    RecordingCase{"defaultBenchAtSpeed20", 2, 20, 10, false},
    RecordingCase{"defaultBenchAtSpeed200", 2, 200, 200, true},
    RecordingCase{"channels512AtSpeed8", 16, 8, 40, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tirm_e2e
