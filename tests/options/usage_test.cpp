/*
 * Checks the usage text at three levels: its fixed wording and log format, the example commands it
 * offers, and its copy in the README. The tests get the text through Usage, which records what
 * PrintUsage logs for a given program path. The examples are then split into words and passed to
 * ParseOptions, so that help which the parser would reject fails here. The README tests cut out
 * the part between two markers and search it for usage lines and exit codes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "options/options.h"

namespace {

using optionstest::LogCapture;
using optionstest::LoggedLine;

// "For example:" is therefore at index 45, and the example commands start at index 46.
constexpr size_t kUsageLines = 46;  // the usage lines up to and including "For example:"

// The capture has to exist before PrintUsage runs, and it ends with this function, so the lines
// are handed back as a vector of their own.
std::vector<LoggedLine> Usage(const char* programPath) {
    LogCapture log;
    PrintUsage(programPath);
    return log.lines();
}

// Splits at whitespace only: runs of blanks and a trailing blank yield no empty words, and quotes
// get no special treatment.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST(Usage, EveryLineIsAnInfoLineOfTheProgram) {
    std::vector<LoggedLine> lines = Usage("/usr/bin/vexoio");
    // Stops the test here if the text is too short, because the checks below index up to
    // lines[45].
    ASSERT_GT(lines.size(), kUsageLines);
    for (const auto& l : lines) {
        EXPECT_EQ(l.level, 3u) << l.text;
        EXPECT_EQ(l.file, "main") << l.text;
        // Counts one character beyond the text, so a text of exactly kLogMaxText characters
        // already fails.
        EXPECT_LE(l.text.size() + 1, kLogMaxText) << "cut: " << l.text;
    }
    EXPECT_EQ(lines[1].text, "Where: [] - may be absent, (Case0|Case1) - must select one of CaseN");
    EXPECT_EQ(lines[31].text, "  stepiter=N - execute N iteration of test in one step (by default 32);");
    EXPECT_EQ(lines[36].text, "  messize=N - test message size is N bytes [12;2048] (by default 248);");
    EXPECT_EQ(lines[44].text, "Next block of board load options init board 1, 2,...");
    EXPECT_EQ(lines[45].text, "For example:");
}

struct NameCase {
    const char* path;
    const char* name;
};
// gtest finds this by argument-dependent lookup and shows the path in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.path;
}

class UsageProgramName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UsageProgramName, IsTheTextAfterTheLastSeparator) {
    std::vector<LoggedLine> lines = Usage(GetParam().path);
    ASSERT_FALSE(lines.empty());
    const std::string expected = std::string("Call format: ") + GetParam().name + " [dll=FileDLL] ";
    // rfind with position 0 can match only at the start, so a leftover directory before the name
    // or a lost extension fails.
    EXPECT_EQ(lines[0].text.rfind(expected, 0), 0u) << lines[0].text;
    // 13 is the length of " [waitonexit]", including its leading blank.
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - 13), " [waitonexit]");
}

// Both '/' and '\\' count as separators on every platform; in the mixed path the later one
// decides, and a bare name stays whole.
INSTANTIATE_TEST_SUITE_P(Usage, UsageProgramName,
                         ::testing::Values(NameCase{"/usr/local/bin/vexoio", "vexoio"},
                                           NameCase{"C:\\tools\\vexoio.exe", "vexoio.exe"},
                                           NameCase{"bin\\x/vexoio", "vexoio"}, NameCase{"vexoio", "vexoio"},
                                           NameCase{"./vexoio", "vexoio"}));

// Every example command line must itself be a valid command line.
TEST(Usage, ExamplesAreValidCommandLines) {
    std::vector<LoggedLine> lines = Usage("/opt/vexo/vexoio");
    std::vector<std::vector<std::string>> examples;
    for (size_t i = kUsageLines; i < lines.size(); ++i) {
        if (lines[i].text.rfind("vexoio ", 0) == 0) {
            examples.push_back(Words(lines[i].text));
            // An example must not be the last line. EXPECT does not stop the test, hence the
            // separate bounds check before lines[i + 1] is read.
            EXPECT_LT(i + 1, lines.size());
            if (i + 1 < lines.size()) {
                EXPECT_EQ(lines[i + 1].text.rfind("  ", 0), 0u) << "no explanation";
            }
        } else {
            EXPECT_EQ(lines[i].text.rfind("  ", 0), 0u) << "explanation not indented: " << lines[i].text;
        }
    }
    // Must stop on a mismatch, as the loop below reads examples[0] to examples[2].
    ASSERT_EQ(examples.size(), 3u);

    std::vector<ParsedOptions> parsed(3);
    for (size_t e = 0; e < 3; ++e) {
        std::vector<const char*> argv;
        // The first word, "vexoio", takes the place of argv[0]. The pointers lead into examples,
        // which outlives both this loop and the checks on parsed.
        for (const auto& w : examples[e]) argv.push_back(w.c_str());
        LogCapture log;
        ParseOptions(static_cast<int>(argv.size()), argv.data(), "/opt/vexo/", parsed[e]);
        EXPECT_EQ(parsed[e].exitCode, 0) << "example " << e;
        // The message is evaluated only on failure, when there is at least one line to index.
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
    }
    // A library path and an image made from an ini file; no board.
    EXPECT_EQ(parsed[0].boardCount, 0u);
    EXPECT_NE(parsed[0].global.FileIni, nullptr);
    EXPECT_NE(parsed[0].global.FileBin, nullptr);
    EXPECT_NE(parsed[0].global.FileDLL, "/opt/vexo/VEXO.dll");
    // PCI board index 1 with a TMS6412 and an image file, then a network board on port 22222.
    ASSERT_EQ(parsed[1].boardCount, 2u);
    EXPECT_EQ(parsed[1].boards[0].Index, 1u);
    EXPECT_EQ(parsed[1].boards[0].CpuType, CPU_TMS6412);
    EXPECT_STRNE(parsed[1].boards[0].ImageFile, "");
    EXPECT_EQ(parsed[1].boards[1].Index, kNoIndex);
    EXPECT_NE(std::string(parsed[1].boards[1].IP).find(":22222"), std::string::npos);
    // The exchange-buffer block test on board 0, loaded from an image file.
    ASSERT_EQ(parsed[2].boardCount, 1u);
    EXPECT_EQ(parsed[2].boards[0].BlockTestMode, 1u);
    EXPECT_STRNE(parsed[2].boards[0].ImageFile, "");
}

// The command-line reference in the README shows the usage text as the program prints it.
std::string ReadmeUsageSection() {
    // A file that cannot be opened gives an empty text, so the markers are not found and the
    // result is empty.
    std::ifstream in(VEXO_README_PATH);
    std::stringstream s;
    s << in.rdbuf();
    const std::string readme = s.str();
    const std::string begin = "<!-- usage:begin -->", end = "<!-- usage:end -->";
    size_t b = readme.find(begin), e = readme.find(end);
    if (b == std::string::npos || e == std::string::npos || e < b) return {};
    // The begin marker has 20 characters: with b = 100 and e = 500 this returns the 380 characters
    // from position 120.
    return readme.substr(b + begin.size(), e - b - begin.size());
}

TEST(Usage, ReadmeShowsEveryUsageLine) {
    const std::string section = ReadmeUsageSection();
    ASSERT_FALSE(section.empty()) << "no usage section in " << VEXO_README_PATH;
    for (const auto& l : Usage("vexoio")) {
        // The added "\n" demands that the README line ends where the usage line does; text in
        // front of it is allowed.
        EXPECT_NE(section.find(l.text + "\n"), std::string::npos) << "missing in README: " << l.text;
    }
}

TEST(Usage, ReadmeListsTheExitCodes) {
    const std::string section = ReadmeUsageSection();
    for (int code = 0; code <= 6; ++code) {
        EXPECT_NE(section.find("| " + std::to_string(code) + " |"), std::string::npos)
            << "exit code " << code;
    }
}

}  // namespace
