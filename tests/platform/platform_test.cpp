/*
 * Checks the platform layer against the running system: key decoding, paths, events, stop signals,
 * files, directory search, modules, ticks and thread statistics. Key decoding and path joining run
 * through tables of cases; the rest sets up real threads, signals or temporary files and looks at
 * the effect. The stop request is shared by the whole process, so the test that raises signals has
 * to clear it again, or a later WaitOrStop would report Stopped instead of timing out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dir_search.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/key_decoder.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/stop_request.h"
#include "platform/thread_name.h"
#include "platform/thread_stats.h"
#include "platform/tick.h"
#include "support/temp_dir.h"

namespace {

// Feeds all bytes at once and drains the decoder. Next(true) says that nothing more will follow,
// so a lone Escape comes out as 27 instead of being held back. A negative result ends the loop,
// while a key of 0 would be kept.
std::vector<int> Decode(bool terminal, const std::string& bytes) {
    platform::KeyDecoder d(terminal);
    d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<int> keys;
    for (int k; (k = d.Next(true)) >= 0;) keys.push_back(k);
    return keys;
}

struct KeyCase {
    const char* name;
    // True makes escape sequences vanish as a whole; false, as for a pipe, delivers their bytes as
    // separate keys.
    bool terminal;
    // Filled from plain literals, which end at the first zero byte; a case containing one needs an
    // explicit length.
    std::string bytes;
    // Cyrillic letters are expected as their cp1251 codes: the bytes D0 BA encode U+043A, which is
    // 0xEA there.
    std::vector<int> keys;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, Decode) {
    EXPECT_EQ(Decode(GetParam().terminal, GetParam().bytes), GetParam().keys);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Decoder, Keys, ::testing::Values(
    KeyCase{"loneEscape", true, "\x1b", {27}},
    KeyCase{"arrowSwallowed", true, "a\x1b[Ab", {'a', 'b'}},
    KeyCase{"functionKeySwallowed", true, "\x1b[15~x", {'x'}},
    KeyCase{"ss3KeySwallowed", true, "\x1bOPx", {'x'}},
    KeyCase{"escapeThenLetter", true, "\x1bq", {27, 'q'}},
    KeyCase{"cyrillicLowerKa", true, "\xD0\xBA", {0xEA}},
    KeyCase{"cyrillicUpperKa", true, "\xD0\x9A", {0xCA}},
    KeyCase{"cyrillicYoBoth", false, "\xD0\x81\xD1\x91", {0xA8, 0xB8}},
    KeyCase{"cyrillicCheFromPipe", false, "\xD1\x87", {0xF7}},
    KeyCase{"otherUtf8Swallowed", true, "\xE2\x82\xAC" "c", {'c'}},
    KeyCase{"pipeEscapeBytesAreKeys", false, "\x1b[A", {27, '[', 'A'}},
    KeyCase{"cutCharacterStandsForItself", false, "\xD0", {0xD0}},
    KeyCase{"cp1251ByteFromPipe", false, "\xEA" "a", {0xEA, 'a'}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(KeysPending, IncompleteSequenceWaitsForItsRest) {
    platform::KeyDecoder d(true);
    d.Feed(reinterpret_cast<const uint8_t*>("\x1b["), 2);
    // Here -1 means the sequence is still open: the two bytes stay held until the B arrives.
    EXPECT_EQ(d.Next(false), -1);
    d.Feed(reinterpret_cast<const uint8_t*>("B"), 1);
    // The sequence is now complete and swallowed, so this -1 means no key at all; HasPending below
    // tells the two cases apart.
    EXPECT_EQ(d.Next(false), -1);
    EXPECT_FALSE(d.HasPending());
    d.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1);
    EXPECT_EQ(d.Next(false), -1);  // maybe the start of a sequence
    EXPECT_EQ(d.Next(true), 27);   // nothing followed: Escape
}

struct JoinCase {
    const char* dir;
    const char* name;
    std::string joined;
};

// The separator a join adds is the system's: '\' on Windows, '/' elsewhere.
const std::string kSeparator(1, platform::kPathSeparator);

TEST(Paths, JoinTable) {
    // A directory ending in either kind of slash gets no second separator, and an empty one adds
    // none. A name that itself contains a slash of either kind is returned unchanged, without the
    // directory.
    const JoinCase cases[] = {
        {"/opt/bin/", "VEXO.dll", "/opt/bin/VEXO.dll"},
        {"/opt/bin", "VEXO.dll", "/opt/bin" + kSeparator + "VEXO.dll"},
        {"C:\\vexo", "x.dll", "C:\\vexo" + kSeparator + "x.dll"},
        {"", "VEXO.dll", "VEXO.dll"},
        {"/opt/bin/", "lib/x.dll", "lib/x.dll"},
        {"/opt/bin/", "/usr/lib/x.dll", "/usr/lib/x.dll"},
        {"C:\\vexo\\", "x.dll", "C:\\vexo\\x.dll"},
        {"/opt/bin/", "a\\b.dll", "a\\b.dll"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PathJoin(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

TEST(Paths, DirectoryAndFileName) {
    // The directory keeps its trailing separator, so appending the file name gives the full path
    // again; a bare name has an empty directory.
    EXPECT_EQ(platform::DirectoryOf("/a/b/vexoio"), "/a/b/");
    EXPECT_EQ(platform::DirectoryOf("C:\\x\\vexoio.exe"), "C:\\x\\");
    EXPECT_EQ(platform::DirectoryOf("vexoio"), "");
    EXPECT_EQ(platform::FileNameOf("/a/b/vexoio"), "vexoio");
    EXPECT_EQ(platform::FileNameOf("vexoio"), "vexoio");
    EXPECT_FALSE(platform::ExecutablePath().empty());
    // Ties the test to the name of its executable: renaming the build target breaks this check and
    // the one on ModulePathOf.
    EXPECT_EQ(platform::FileNameOf(platform::ExecutablePath()),
              std::string("platform_tests") + VEXO_EXECUTABLE_SUFFIX);
}

// A relative name is taken against the current directory; a full one stays as it is.
TEST(Paths, AbsolutePathOfRelativeAndFullNames) {
    const std::string here = std::filesystem::current_path().string();
    // The file is never created, so the path must be worked out without it existing.
    const std::string name = platform::AbsolutePath("report.csv");
    EXPECT_EQ(name, platform::PathJoin(here, "report.csv"));
    EXPECT_EQ(platform::AbsolutePath(name), name);
}

TEST(Event, AutoResetReleasesOneWait) {
    platform::AutoResetEvent e;
    EXPECT_EQ(e.Wait(0), platform::WaitResult::TimedOut);
    // Two Sets before a wait merge into one signal: the first Wait uses it up and the second finds
    // nothing.
    e.Set();
    e.Set();
    EXPECT_EQ(e.Wait(0), platform::WaitResult::Signalled);
    EXPECT_EQ(e.Wait(0), platform::WaitResult::TimedOut);
}

TEST(Event, SetFromAnotherThreadWakesTheWait) {
    platform::AutoResetEvent e;
    std::thread t([&] { e.Set(); });
    // The Set may come before or during this wait, since the event remembers it; 5000 ms is only
    // the limit for a failure.
    EXPECT_EQ(e.Wait(5000), platform::WaitResult::Signalled);
    t.join();
}

TEST(Event, TimedWaitTimesOut) {
    platform::AutoResetEvent e;
    // The wait keeps its deadline on the steady clock; the system's tick counter advances in
    // scheduler steps (about 16 ms on Windows) and may show a 30 ms wait as 16 or 31.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.WaitOrStop(30), platform::WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(StopRequest, SignalsRequestTheOrderlyEndAndCutWaitsShort) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no signals to raise in the process: Ctrl+C reaches a program through its "
                    "console, tested end to end with vexoio (bringup_e2e)";
#endif
    // Drops a request that may be left from earlier in the process, which would fail the first
    // check.
    platform::ClearStopRequest();
    platform::InstallStopSignals();
    EXPECT_FALSE(platform::StopRequested());
    // The handler runs before raise returns, so the flag can be checked at once. Without the
    // installed handlers the signal would end the test program.
    std::raise(SIGTERM);
    EXPECT_TRUE(platform::StopRequested());
    platform::AutoResetEvent e;
    uint32_t start = platform::TickCount();
    // The request was made before the wait began, and it must still cut the ten seconds short.
    EXPECT_EQ(e.WaitOrStop(10000), platform::WaitResult::Stopped);
    EXPECT_LT(static_cast<uint32_t>(platform::TickCount() - start), 1000u);
    platform::ClearStopRequest();
    std::raise(SIGINT);
    EXPECT_TRUE(platform::StopRequested());
    platform::ClearStopRequest();
    // Gives both signals their default action back, so that Ctrl+C ends the test program again.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

TEST(Files, CreateTruncatesAndAppendAppends) {
    testsupport::TempDir dir;
    std::string path = dir.file("f.log");
    testsupport::WriteFile(path, "old");
    {
        platform::File f = platform::File::CreateTruncate(path);
        ASSERT_TRUE(f.IsOpen());
        // Opening alone has emptied the file, before any write.
        EXPECT_EQ(testsupport::ReadFile(path), "");
        f.Write("abc", 3);
        EXPECT_EQ(testsupport::ReadFile(path), "abc");  // readable while open
    }
    {
        platform::File f = platform::File::OpenAppend(path);
        f.Write(std::string("def"));
    }
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(path, 1024, contents));
    EXPECT_EQ(contents, "abcdef");
    // A missing parent directory is not created; the failure shows as a File that is not open.
    EXPECT_FALSE(platform::File::CreateTruncate(dir.file("missing/x")).IsOpen());
    EXPECT_FALSE(platform::ReadWholeFile(dir.file("missing"), 1024, contents));
}

TEST(DirSearch, MatchesPatternSortedAndMissingDirIsEmpty) {
    testsupport::TempDir dir;
    for (const char* n : {"b.dll", "a.dll", "C.DLL", "note.txt", "x.dll.bak"})
        testsupport::WriteFile(dir.file(n), "");
    // Matching ignores case but covers the whole name, so x.dll.bak is left out. The order is by
    // character code, which puts 'C' (0x43) before 'a' (0x61), and the names come without their
    // directory.
    std::vector<std::string> expected = {"C.DLL", "a.dll", "b.dll"};
    EXPECT_EQ(platform::FindFiles(dir.file("*.dll")), expected);
    EXPECT_TRUE(platform::FindFiles(dir.file("nowhere/*.dll")).empty());
}

TEST(Modules, LoadFailureHasErrorTextAndOwnPathIsKnown) {
    platform::Module m = platform::Module::Load("/nonexistent/lib.dll");
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_FALSE(platform::ModuleLastErrorText().empty());
    // Decode is compiled into this program, so the module that holds its address is the test
    // executable itself.
    EXPECT_EQ(platform::FileNameOf(platform::ModulePathOf(reinterpret_cast<const void*>(&Decode))),
              std::string("platform_tests") + VEXO_EXECUTABLE_SUFFIX);
}

// The tick counts milliseconds, in steps as coarse as the system's timer (about 16 ms on
// Windows), and a short sleep may end a little early under wine.
TEST(Ticks, AdvanceByTheTimeSlept) {
    uint32_t a = platform::TickCount();
    platform::SleepMs(50);
    uint32_t b = platform::TickCount();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32.
    EXPECT_GE(static_cast<uint32_t>(b - a), 30u);
    EXPECT_LT(static_cast<uint32_t>(b - a), 5000u);
}

// The breakdown by thread of the benchmarks: a thread is found by the name it gave itself, and
// each of its sleeps on an event counts as a wait.
TEST(ThreadStats, ANamedThreadIsListedWithItsWaits) {
    constexpr uint64_t kSleeps = 5;
    platform::AutoResetEvent go, slept;
    std::thread sleeper([&] {
        // Linux keeps at most 15 characters of a thread name; these 13 fit, so the search below
        // can compare the whole name.
        platform::SetCurrentThreadName("probe-sleeper");
        for (uint64_t i = 0; i < kSleeps; ++i) {
            go.Wait(10000);
            slept.Set();
        }
        // Keeps the thread alive while the statistics are taken; an ended thread would be missing
        // from the list.
        go.Wait(10000);
    });
    for (uint64_t i = 0; i < kSleeps; ++i) {
        platform::SleepMs(5);  // the sleeper is asleep on the event by then, or sleeps once more
        go.Set();
        // Waits until the sleeper has taken the signal. Without this, two quick Sets could merge
        // into one and the sleeper would wake fewer than kSleeps times.
        slept.Wait(10000);
    }
    std::vector<platform::ThreadStats> threads = platform::ProcessThreadStats();
    go.Set();
    // Must come before the skip and the assertion, which both leave the function: destroying a
    // thread that was not joined terminates the program.
    sleeper.join();
    if (threads.empty()) GTEST_SKIP() << "the system does not tell";
    const platform::ThreadStats* found = nullptr;
    for (const platform::ThreadStats& t : threads)
        if (t.name == "probe-sleeper") found = &t;
    ASSERT_NE(found, nullptr);
    // A lower bound, because the final wait on the event may be counted as well.
    EXPECT_GE(found->waits, kSleeps);
    EXPECT_GE(found->cpuSeconds, 0.0);
    EXPECT_LT(found->cpuSeconds, 10.0);
}

}  // namespace
