// DESTROY while the dialog's message box is opening, with a window of another program taking the
// foreground again and again meanwhile: the box is ended and the dialog closes, whenever in the
// box's opening DESTROY comes. Windows only (under wine, on the prefix's own X server).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "board_messages.h"
#include "dialog_probe.h"
#include "ext_tirm_library.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace ext_ui_test {
namespace {

namespace probe = tirm_win32_probe;
using namespace std::chrono_literals;

// What this process is, when the test started it.
constexpr const char* kRole = "EXT_TIRM_BOX_END_ROLE";
constexpr const char* kTaken = "taken";
constexpr const char* kTestName = "Win32BoxEnd.DestroyWhileABoxOpensAndAnotherProgramTakesTheForeground";

bool RoleIs(const char* role) {
    return platform::GetEnv(kRole) == std::optional<std::string>(role);
}

// The other program: its window comes to the front at each line of its standard input.
void TakeTheForegroundOnRequest() {
    probe::ForegroundWindow window;
    for (std::string line; std::getline(std::cin, line);) {
        bool taken = window.Take();
        std::printf("%s %s %d\n", kTaken, line.c_str(), taken ? 1 : 0);
        std::fflush(stdout);
    }
}

// The dialog's side: in each round the dialog is in the foreground, the refused resource-map
// request opens the box "Ошибка обмена", the other program takes the foreground that long after
// the message that leads to the box, and DESTROY follows.
void DestroyWhileTheBoxOpens() {
    platform::ChildProcess other;
    platform::ProcessOptions options;
    options.setEnv = {{kRole, "foreground"}};
    ASSERT_TRUE(
        other.Start(platform::ExecutablePath(), {std::string("--gtest_filter=") + kTestName}, options));
    int round = 0;
    for (int delayMs : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 0, 2, 4, 6, 8, 10}) {
        SCOPED_TRACE("the other program comes to the front " + std::to_string(delayMs) +
                     " ms after the message");
        ExtTirmLibrary lib;  // a library loaded anew asks for the resource map again
        ASSERT_EQ(lib.LoadSequence(), 0);
        ASSERT_TRUE(WaitFor([] { return probe::BringDialogToTheFront(); }));
        lib.Host().SetAppIOCtlResult(1);
        uint32_t claimed;
        ASSERT_EQ(lib.Offer(HeaderOnly(kFormatTirm, MODULE_TIRM, 16), &claimed), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const std::string token = std::to_string(++round);
        ASSERT_TRUE(other.WriteStdin(token + "\n"));
        ASSERT_TRUE(other.WaitForOutput(std::string(kTaken) + " " + token + " ", 30000));
        std::printf("round %d: DESTROY with the box %s\n", round, probe::BoxOpen() ? "up" : "not up yet");
        std::fflush(stdout);
        EXPECT_EQ(lib.Destroy(), 0);
        EXPECT_FALSE(probe::BoxOpen());
        EXPECT_FALSE(probe::DialogShown());
        lib.Host().SetAppIOCtlResult(0);
    }
    other.CloseStdin();
    other.Wait(30000);
}

// A box that DESTROY cannot end leaves DESTROY waiting for the dialog's thread for good: the
// rounds run in a process of their own, which must end in time.
TEST(Win32BoxEnd, DestroyWhileABoxOpensAndAnotherProgramTakesTheForeground) {
    if (RoleIs("foreground")) return TakeTheForegroundOnRequest();
    if (RoleIs("dialog")) return DestroyWhileTheBoxOpens();

    platform::ProcessOptions options;
    options.setEnv = {{kRole, "dialog"}};
    platform::ProcessOutcome outcome = platform::RunProcess(
        platform::ExecutablePath(), {std::string("--gtest_filter=") + kTestName}, options, {}, 90000);
    EXPECT_FALSE(outcome.timedOut) << "DESTROY did not end the box\n" << outcome.out << outcome.err;
    EXPECT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("[  PASSED  ] 1 test"), std::string::npos) << outcome.out;
}

}  // namespace
}  // namespace ext_ui_test
