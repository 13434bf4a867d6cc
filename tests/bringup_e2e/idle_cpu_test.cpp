// With boards attached and nothing to do, vexoio and the simulated library in it take almost no
// CPU: the waits of the run loop and of the library's threads spin for a short window at most,
// and not at all while nothing comes. Measured over 10 s of idling, with bring-up and teardown
// counted too (which only makes the bound stricter).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/cpu_time.h"
#include "vexoio_run.h"

namespace bringup {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

TEST(IdleCpu, UnderOnePercentOfACoreWithBoardsAttached) {
    if (kInstrumented) GTEST_SKIP() << "a sanitizer's bookkeeping is no measure of the program's CPU";
#ifdef _WIN32
    GTEST_SKIP() << "under wine the count holds wine's own start-up and a server round trip for every wait, "
                    "which Windows has not; the bound is measured on Linux";
#endif
    const double before = platform::EndedChildrenCpuSeconds();
    if (before < 0) GTEST_SKIP() << "the system does not tell the CPU time of child processes";
    VexoioRun run;
    // The default bench's heartbeat (one text a second from each board) keeps the boards alive;
    // the extension gives the run loop its message event to wait on.
    run.AddExtension(MARKER_EXTENSION_PATH, "marker.dll");
    ASSERT_TRUE(run.Start({"outfile=" + FirmwareFile("vexo_demo.out"), "ip=10.0.0.100"}));
    ASSERT_TRUE(run.WaitForOutput("Success start connecting to board 1 (ip=10.0.0.100)")) << run.Output();
    constexpr auto kIdle = std::chrono::seconds(10);
    ASSERT_TRUE(run.StillRunningAfter(std::chrono::duration_cast<std::chrono::milliseconds>(kIdle).count()));
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));
    EXPECT_NE(r.out.find("Heartbeat 5,"), std::string::npos) << "the boards were alive";

    const double used = platform::EndedChildrenCpuSeconds() - before;
    const double share = used / std::chrono::duration<double>(kIdle).count();
    RecordProperty("cpu_share_percent", std::to_string(100 * share));
    std::printf("vexoio used %.1f ms of CPU in %lld s: %.2f %% of one core\n", used * 1000,
                static_cast<long long>(kIdle.count()), 100 * share);
    EXPECT_LT(share, 0.01);
}

}  // namespace
}  // namespace bringup
