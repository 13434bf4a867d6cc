// The real vexoio, run as a process in a fresh working directory, for what happens before any
// library or board is touched: the usage text and the option errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kTimeoutMs = 20000;

// gtest builds a new fixture object for each test, so dir_ is new as well and the logs of one run
// cannot show up in the FilesCreated result of another.
class VexoioCommandLine : public ::testing::Test {
  protected:
    platform::ProcessOutcome Run(const std::vector<std::string>& args) {
        platform::ProcessOptions options;
        options.workingDirectory = dir_.path().string();
        // The child starts without the TERM of the shell that runs the tests, so its output cannot
        // vary with that value.
        options.unsetEnv = {"TERM"};
        return platform::RunProcess(VEXOIO_PATH, args, options, {}, kTimeoutMs);
    }
    // Looks at the top level only, and the set makes the result independent of the order in which
    // the directory is read.
    std::set<std::string> FilesCreated() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string ReadLog(const std::string& name) const { return testsupport::ReadFile(dir_.file(name)); }

    testsupport::TempDir dir_;
};

// Compared as a whole set, so an additional file fails a test just as a missing one does.
const std::set<std::string> kHostLogs = {"PC.log", "XXX.XXX.XXX.XXX.log"};

TEST_F(VexoioCommandLine, WithoutArgumentsPrintsVersionAndUsage) {
    platform::ProcessOutcome r = Run({});
    // The exit code is looked at only after a normal exit; the message tells a signal from a
    // timeout.
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("INFO :PC :Main :", 0), 0u) << r.out.substr(0, 200);
    // Log lines end with a blank before "\r\n", and that blank is part of the expected text.
    EXPECT_NE(r.out.find("):VEXOIO Version 1.0.09.7020 \r\n"), std::string::npos);
    // The program's own file name: "vexoio", or "vexoio.exe" on Windows.
    EXPECT_NE(r.out.find("):Call format: " + platform::FileNameOf(VEXOIO_PATH) + " [dll=FileDLL] "),
              std::string::npos);
    EXPECT_NE(r.out.find("):For example: \r\n"), std::string::npos);
    EXPECT_LT(r.out.find("VEXOIO Version"), r.out.find("Call format"));
    EXPECT_EQ(r.out.find("ERROR:"), std::string::npos);
    // The program's own banner, "VEXOIO Version", does not contain this string, so it cannot
    // trigger the check.
    EXPECT_EQ(r.out.find("VEXO version"), std::string::npos) << "library was loaded";
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape codes in piped output";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesCreated(), kHostLogs);
    // The host's own log holds the same lines as the console.
    EXPECT_EQ(ReadLog("PC.log"), r.out);
    EXPECT_EQ(ReadLog("XXX.XXX.XXX.XXX.log"), r.out);
}

struct FaultCase {
    // Becomes part of the test name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Leaves out the closing "Some errors in options" line, which the test appends to each case.
    std::vector<std::string> errors;  // ERROR lines, in order
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// VexoioCommandLine already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class VexoioOptionErrors : public VexoioCommandLine, public ::testing::WithParamInterface<FaultCase> {};

std::vector<std::string> ErrorTexts(const std::string& out) {
    std::vector<std::string> texts;
    size_t pos = 0;
    // Continues at the end of the line just read, so a second "ERROR:" within one line is not
    // counted again. If the last line has no "\r\n", end is npos: substr takes the rest and the
    // next find ends the loop.
    while ((pos = out.find("ERROR:", pos)) != std::string::npos) {
        size_t end = out.find("\r\n", pos);
        std::string line = out.substr(pos, end - pos);
        // Drops the first 54 characters, the prefix counted from "ERROR:", so a 60-character line
        // leaves 6. A line of 54 or fewer is kept whole and shows up in the comparison.
        texts.push_back(line.size() > 54 ? line.substr(54) : line);
        pos = end;
    }
    return texts;
}

TEST_P(VexoioOptionErrors, EndBeforeAnythingIsLoaded) {
    const FaultCase& c = GetParam();
    platform::ProcessOutcome r = Run(c.args);
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.exitCode, c.exitCode);
    std::vector<std::string> expected = c.errors;
    expected.push_back("Some errors in options, stop executing ");
    // Comparing vectors checks the number and the order of the errors as well as their texts.
    EXPECT_EQ(ErrorTexts(r.out), expected);
    EXPECT_EQ(r.out.find("Call format"), std::string::npos);
    EXPECT_EQ(r.out.find("VEXO version"), std::string::npos) << "library was loaded";
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape codes in piped output";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesCreated(), kHostLogs);
}

// The last two cases pair the same kinds of fault in opposite order: the exit code follows the
// later one, while both errors are still logged. In the third, 5g is 5 * 1024 * 1024 * 1024 =
// 5368709120, the number in the message.
INSTANTIATE_TEST_SUITE_P(
    Vexoio, VexoioOptionErrors,
    ::testing::Values(FaultCase{"UnknownOption", {"foo"}, 1, {"Unknown command string option 'foo' "}},
                      FaultCase{"LaterInvalidValueOverrides",
                                {"image=a.img", "foo", "messize=250"},
                                2,
                                {"Unknown command string option 'foo' ", "Invalid MesSize=250 for board 1 "}},
                      FaultCase{"LaterUnknownOverrides",
                                {"testsize=5g", "bar=1"},
                                1,
                                {"Invalid TestSize=5368709120, use default TestSize=16777216 ",
                                 "Unknown command string option 'bar=1' "}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
