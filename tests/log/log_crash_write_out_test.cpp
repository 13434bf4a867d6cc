// A process that dies of a fault still leaves in its log files what it had logged: the fatal
// signal's hook writes out every slot's buffer, then the process dies of the same signal.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "platform/fatal_signal.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

#ifndef _WIN32

namespace {

int* volatile g_nowhere = nullptr;

// A real fault: the undefined-behaviour sanitizer would end the process before the store.
__attribute__((noinline, no_sanitize("null"))) void WriteThroughNull() {
    *g_nowhere = 1;
}

struct CrashCase {
    const char* name;
    int signal;
    void (*crash)();
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) {
    return os << c.name;
}

class CrashWriteOut : public ::testing::TestWithParam<CrashCase> {
  protected:
    void SetUp() override {
        LogInitConsole();
        LogOpen(kLogSlotHost, "PC.log");
        LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
        LogOpen(3, "Board3.log");
    }
    void TearDown() override { LogCloseAll(); }
    testsupport::TempDir dir{true};
};

// The process ends as it would have without the hook: of the signal; under a sanitizer that
// keeps the signal, its report ends it instead (with its exit code, or SIGABRT with
// abort_on_error), the hook running as its last act.
bool DiedOf(int signal, int status) {
    if (::testing::KilledBySignal(signal)(status)) return true;
    bool sanitizerSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
    bool sanitizerEnd = ::testing::KilledBySignal(SIGABRT)(status) ||
                        (!::testing::ExitedWithCode(0)(status) && !::testing::KilledBySignal(signal)(status));
    return kSanitizerKeepsFaults && sanitizerSignal && sanitizerEnd;
}

TEST_P(CrashWriteOut, LinesReachTheFilesAndTheProcessDiesOfTheSignal) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const CrashCase c = GetParam();
    EXPECT_EXIT(
        {
            platform::SetFatalSignalHook(LogWriteOutAtCrash);
            HOST_LOG(LOG_INFO, "host line before the crash\n");
            LogLine(0, "fw.c", 0x30, 5, 0, 3, 7, "board line before the crash");
            c.crash();
        },
        [&](int status) { return DiedOf(c.signal, status); }, "");
    std::string pc = testsupport::ReadFile("PC.log");
    std::string all = testsupport::ReadFile("XXX.XXX.XXX.XXX.log");
    std::string board = testsupport::ReadFile("Board3.log");
    EXPECT_NE(pc.find("host line before the crash \r\n"), std::string::npos) << pc;
    EXPECT_NE(all.find("host line before the crash \r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("board line before the crash\r\n"), std::string::npos) << all;
    EXPECT_NE(board.find("board line before the crash\r\n"), std::string::npos) << board;
    EXPECT_EQ(pc.find("board line"), std::string::npos);
}

// Every line in the file is whole: the prefix, a text and CR LF.
void ExpectWholeLines(const std::string& contents) {
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a cut line at the end";
        EXPECT_GE(end - start, kLogPrefixLength) << contents.substr(start, end - start);
        EXPECT_EQ(contents.compare(start, 5, "INFO "), 0) << contents.substr(start, end - start);
        start = end + 2;
    }
}

TEST_F(CrashWriteOut, AThreadThatGoesOnLoggingLeavesOnlyWholeLines) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            platform::SetFatalSignalHook(LogWriteOutAtCrash);
            std::atomic<long> lines{0};
            std::thread busy([&] {
                for (;;) {
                    LogString(3, 1, "busy", "a line from a thread that goes on logging");
                    lines.fetch_add(1);
                }
            });
            while (lines.load() < 1000) std::this_thread::yield();
            HOST_LOG(LOG_INFO, "last host line\n");
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    for (const char* file : {"PC.log", "XXX.XXX.XXX.XXX.log"}) {
        std::string contents = testsupport::ReadFile(file);
        EXPECT_NE(contents.find("last host line \r\n"), std::string::npos) << file;
        EXPECT_NE(contents.find("a line from a thread that goes on logging\r\n"), std::string::npos) << file;
        ExpectWholeLines(contents);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashWriteOut,
    ::testing::Values(CrashCase{"nullWrite", SIGSEGV, WriteThroughNull},
                      CrashCase{"abort", SIGABRT, [] { std::abort(); }},
                      CrashCase{"raisedBus", SIGBUS, [] { std::raise(SIGBUS); }},
                      CrashCase{"raisedIll", SIGILL, [] { std::raise(SIGILL); }},
                      CrashCase{"raisedFpe", SIGFPE, [] { std::raise(SIGFPE); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif  // _WIN32
