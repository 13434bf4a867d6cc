// A log file that cannot be created or written is said so once on the console, with its name
// and the system's reason; the other sinks go on as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "console_capture.h"
#include "log_test_clock.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using logtest::Count;

// Puts a bad path into slot 1 while two good files stay open beside it, logs lines for board 1,
// then counts the notes on the captured console. The fixture's members exist before SetUp runs, so
// relative names land in the temporary directory and the console is captured before the first file
// opens. TearDown closes the files while those members still live. Tests that read a file back
// call FillBoardOne first, because it ends by closing the log.
class FileFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        LogOpen(kLogSlotHost, "PC.log");
        LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
    }
    void TearDown() override {
        LogCloseAll();
    }
    // Writes lines for board 1 past two full buffers, then idles them out and closes.
    void FillBoardOne() {
        std::string text(900, 'w');
        // 400 texts of 900 characters are 360000 bytes before prefixes, so the bad file is tried
        // many times and a note per try would show in the count.
        for (int i = 0; i < 400; ++i) LogLineForBoardOne(text);
        clock.Advance(kLogIdleFlushMs + 1);
        LogFlushIdle();
        // Logged after the idle flush, this line leaves something for the close to write, one more
        // chance for a repeated note.
        LogLineForBoardOne("last");
        LogCloseAll();
    }
    static void LogLineForBoardOne(const std::string& text) {
        // The high half of the board byte picks the slot: 0x10 goes to slot 1.
        LogLine(0, "b", 0x10, 1, 0, 3, 1, text.c_str());
    }
    std::string Console() const { return consoleCapture.Text(); }
    testsupport::TempDir dir{true};
    logtest::FakeClock clock{100};
    logtest::ConsoleCapture consoleCapture;
};

struct CreateCase {
    const char* name;
    const char* file;
    const char* reason;  // part of the system's text (Linux; other systems word it otherwise)
};

std::ostream& operator<<(std::ostream& os, const CreateCase& c) {
    return os << c.name;
}

class CreateFailure : public FileFailure, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateFailure, IsSaidOnceWithNameAndReason) {
    // Only the first case opens this name; the other fails on its missing parent directory.
    fs::create_directory("Board1.log");  // a directory in the file's place
    LogOpen(1, GetParam().file);
    LogLineForBoardOne("still shown");
    FillBoardOne();

    std::string console = Console();
    std::string note = std::string("Can't create log file '") + GetParam().file + "': ";
    EXPECT_EQ(Count(console, note), 1u) << console;
#ifdef __linux__
    EXPECT_NE(console.find(note + GetParam().reason), std::string::npos) << console;
#endif
    // A file that was never created must not be reported as unwritable too, despite all the lines
    // sent to it.
    EXPECT_EQ(Count(console, "Can't write"), 0u);
    EXPECT_NE(console.find("still shown"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile("XXX.XXX.XXX.XXX.log").find("still shown"), std::string::npos)
        << "the all-lines log records the board";
    EXPECT_EQ(testsupport::ReadFile("PC.log").find("Can't create"), std::string::npos)
        << "the note is for the console only";
}

INSTANTIATE_TEST_SUITE_P(Files, CreateFailure,
                         ::testing::Values(CreateCase{"directoryInItsPlace", "Board1.log", "Is a directory"},
                                           CreateCase{"missingDirectory", "nowhere/Board1.log",
                                                      "No such file or directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileFailure, ReadOnlyDirectoryIsSaidOnce) {
    fs::create_directory("ro");
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
    // Permissions do not stop every user, so a probe file shows whether the directory really
    // refuses; if not, the test has nothing to check.
    bool writable = static_cast<bool>(std::ofstream("ro/probe"));
    if (writable) {
        fs::permissions("ro", fs::perms::owner_all);
        GTEST_SKIP() << "this user may write into a read-only directory";
    }
    LogOpen(1, "ro/Board1.log");
    FillBoardOne();
    // Restored so that the temporary directory can be cleaned up.
    fs::permissions("ro", fs::perms::owner_all);
    EXPECT_EQ(Count(Console(), "Can't create log file 'ro/Board1.log': "), 1u) << Console();
#ifdef __linux__
    EXPECT_NE(Console().find("Permission denied"), std::string::npos) << Console();
#endif
}

#ifdef __linux__
// A full disk: /dev/full takes the file's creation and refuses every write.
TEST_F(FileFailure, FullDiskIsSaidOnceAndTheOtherFilesGoOn) {
    LogOpen(1, "/dev/full");
    FillBoardOne();
    std::string console = Console();
    EXPECT_EQ(Count(console, "Can't write log file '/dev/full': No space left on device"), 1u) << console;
    EXPECT_EQ(Count(console, "Can't create"), 0u);
    std::string all = testsupport::ReadFile("XXX.XXX.XXX.XXX.log");
    // The final line arrives only if the all-lines log kept working after slot 1 had failed.
    EXPECT_NE(all.find("last"), std::string::npos);
}
#endif

TEST_F(FileFailure, ANewFileHasItsOwnNote) {
    LogOpen(1, "nowhere/a.log");
    // Opening the same bad name again counts as a new file, so it earns a second note.
    LogOpen(1, "nowhere/a.log");
    LogOpen(1, "Board1.log");
    FillBoardOne();
    EXPECT_EQ(Count(Console(), "Can't create log file 'nowhere/a.log'"), 2u) << "once per opening";
    // Two in total also proves that the good Board1.log, opened last, caused none.
    EXPECT_EQ(Count(Console(), "Can't"), 2u);
}

TEST_F(FileFailure, IsSaidWhileConsoleOutputIsOff) {
    LogConsoleOutput(false);
    LogOpen(1, "nowhere/b.log");
    LogLineForBoardOne("hidden");
    EXPECT_NE(Console().find("Can't create log file 'nowhere/b.log'"), std::string::npos);
    EXPECT_EQ(Console().find("hidden"), std::string::npos);
    // The switch outlives the fixture, so later tests need it back on.
    LogConsoleOutput(true);
}

}  // namespace
