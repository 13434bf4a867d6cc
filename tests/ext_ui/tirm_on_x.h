#pragma once
// The real vexoio with ExtTIRM.dll in calibration mode against the simulated default bench, on
// an X server of the test's own. A small extension before the plug-in notes the MEZROM replies:
// one per channel for the first reads, one more per channel once its ROM has been written. The
// fixture the tests of the plug-in's windows on X start from.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "host_run.h"
#include "x_client_environment.h"
#include "x_session.h"

namespace ext_ui_test {

class TirmOnX : public ::testing::Test {
  protected:
    static constexpr const char* kDialogTitle = "Калибровка TIRM";
    static constexpr size_t kChannels = 16;  // of the default bench's two boards
    // The centre of "Откалибровать" in pixels from the corner of the dialog's inside (template
    // 2000: 461,158 81x14 units at 1.5 px across and 1.625 px down a dialog unit).
    static constexpr int kCalibrateX = 752, kCalibrateY = 268;
    // How long one step of a calibration, or the writing of the ROM, may take.
    static constexpr int kStepTimeoutMs = 60000;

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

    // The host ends of itself, cleanly: exit code 0 and nothing from the sanitizers.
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
        started = run.Start(exthost::HostRun::PciBoards(2));
        EXPECT_TRUE(started);
        std::optional<std::string> dialog;
        run.WaitUntil([&] { return (dialog = x.WaitForWindow(kDialogTitle, 0)).has_value(); }, 30000);
        EXPECT_TRUE(dialog) << run.Output();
        EXPECT_TRUE(run.WaitUntil([&] { return ReadsSettled(); }, 60000)) << "replies: " << RomReplies();
        return dialog.value_or("");
    }
    // Polls for the window while the host's output is drained.
    std::optional<std::string> WaitForWindow(const std::string& title, int timeoutMs) {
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

    XSession x;
    std::optional<XClientEnvironment> environment;
    exthost::HostRun run;
    bool started = false, finished = false;

  private:
    size_t lastReplies = 0;
    std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();
};

}  // namespace ext_ui_test
