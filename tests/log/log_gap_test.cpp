// A log file that the disk refuses for a while: the bytes refused are lost, not counted as
// written; when the file takes bytes again it first gets a line that says how much was lost,
// and the console says once that the file is written again. A disk that takes part of a write
// cuts a line: the mark then starts on a line of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "console_capture.h"
#include "log_test_clock.h"
#include "platform/file.h"
#include "support/temp_dir.h"

namespace {

using logtest::Count;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

struct GapCase {
    const char* name;
    size_t takenOfTheFirstRefusedWrite;  // bytes the full disk still takes of its first write
};
std::ostream& operator<<(std::ostream& os, const GapCase& c) {
    return os << c.name;
}

class LogGap : public ::testing::TestWithParam<GapCase> {
  protected:
    void SetUp() override {
        LogOpen(1, "Board1.log");
    }
    void TearDown() override {
        platform::SetFileWriteFaultForTesting({});
        LogCloseAll();
    }
    // One line for board 1, and its length in the file.
    static size_t BoardLine(const std::string& text) {
        return static_cast<size_t>(LogLine(0, "b", 0x10, 1, 0, 3, 1, text.c_str()));
    }
    void IdleOut() {
        clock.Advance(kLogIdleFlushMs + 1);
        LogFlushIdle();
    }
    std::string Console() const { return consoleCapture.Text(); }
    testsupport::TempDir dir{true};
    logtest::FakeClock clock{100};
    logtest::ConsoleCapture consoleCapture;
};

TEST_P(LogGap, IsMarkedInTheFileAndItsEndSaidOnce) {
    BoardLine("before 1");
    BoardLine("before 2");
    IdleOut();

    // The disk fills: the first write (Board1.log's block) gets its share, every later none.
    bool full = true;
    size_t firstShare = GetParam().takenOfTheFirstRefusedWrite;
    platform::SetFileWriteFaultForTesting([&](size_t length) -> size_t {
        if (!full) return length;
        size_t share = firstShare;
        firstShare = 0;
        return share;
    });
    size_t lostBytes = 0;
    for (int i = 0; i < 5; ++i) lostBytes += BoardLine("lost " + std::to_string(i));
    IdleOut();
    lostBytes += BoardLine("lost 5, at the next try");
    lostBytes += BoardLine("lost 6, at the next try");
    IdleOut();
    EXPECT_EQ(Count(Console(), "Can't write log file 'Board1.log'"), 1u) << Console();

    full = false;
    BoardLine("after 1");
    IdleOut();
    BoardLine("after 2");
    IdleOut();
    LogCloseAll();

    std::vector<std::string> file = Lines(testsupport::ReadFile("Board1.log"));
    ASSERT_GE(file.size(), 5u);
    const size_t cut = GetParam().takenOfTheFirstRefusedWrite;
    const size_t markAt = cut == 0 ? 2 : 3;  // behind the cut line, when the disk cut one
    if (cut != 0) {
        EXPECT_EQ(file[2].size(), cut);
    }
    ASSERT_EQ(file.size(), markAt + 3) << testsupport::ReadFile("Board1.log");
    // Five lines, then the two of the second try: all seven lost, less what the disk took.
    const size_t lost = lostBytes - cut;
    EXPECT_NE(file[markAt].find("Log gap: " + std::to_string(lost) + " bytes (7 lines) could not be written"),
              std::string::npos)
        << file[markAt];
    EXPECT_EQ(file[markAt].rfind("WARN :PC :", 0), 0u) << file[markAt];
    EXPECT_NE(file[markAt + 1].find("after 1"), std::string::npos);
    EXPECT_NE(file[markAt + 2].find("after 2"), std::string::npos);
    EXPECT_EQ(Count(testsupport::ReadFile("Board1.log"), "lost "), 0u);

    std::string console = Console();
    EXPECT_EQ(Count(console, "Log file 'Board1.log' is written again; " + std::to_string(lost) +
                                 " bytes (7 lines) were lost"),
              1u)
        << console;
    EXPECT_EQ(Count(console, "is written again"), 1u) << console;
}

INSTANTIATE_TEST_SUITE_P(Disks, LogGap,
                         ::testing::Values(GapCase{"refusesWholeWrites", 0}, GapCase{"cutsALine", 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second outage after the file recovered is a gap of its own: said, marked and ended again.
TEST_F(LogGap, EachOutageIsSaidAndMarked) {
    bool full = false;
    platform::SetFileWriteFaultForTesting([&](size_t length) -> size_t { return full ? 0 : length; });
    for (int outage = 0; outage < 2; ++outage) {
        full = true;
        BoardLine("lost");
        IdleOut();
        full = false;
        BoardLine("kept");
        IdleOut();
    }
    LogCloseAll();
    EXPECT_EQ(Count(Console(), "Can't write log file 'Board1.log'"), 2u) << Console();
    EXPECT_EQ(Count(Console(), "Log file 'Board1.log' is written again"), 2u) << Console();
    std::string file = testsupport::ReadFile("Board1.log");
    EXPECT_EQ(Count(file, "Log gap: "), 2u) << file;
    EXPECT_EQ(Count(file, "kept"), 2u);
}

}  // namespace
