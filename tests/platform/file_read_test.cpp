/*
 * Checks reading the start of a file and testing whether a file can be opened. The table cases
 * write their bytes into a fresh temporary directory, read them back under a byte limit and
 * compare the whole result, so embedded zero bytes and lengths count too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

struct StartCase {
    const char* name;
    std::string contents;
    size_t maxBytes;
    std::string expected;
};

class ReadStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ReadStart, ReadsAtMostTheLimit) {
    TempDir dir;
    WriteFile(dir.file("f"), GetParam().contents);
    // Starts non-empty so that the empty and zeroLimit cases prove the read replaces the string
    // and does not leave it or append to it.
    std::string contents = "stale";
    ASSERT_TRUE(platform::ReadFileStart(dir.file("f"), GetParam().maxBytes, contents));
    EXPECT_EQ(contents, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(File, ReadStart, ::testing::Values(
    StartCase{"shorter", std::string("ab\0c", 4), 10, std::string("ab\0c", 4)},
    StartCase{"exact", "abcd", 4, "abcd"},
    StartCase{"longer", std::string(100000, 'q') + "tail", 70000, std::string(70000, 'q')},
    StartCase{"empty", "", 8, ""},
    StartCase{"zeroLimit", "abc", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ReadStartFails, WhenTheFileIsMissing) {
    TempDir dir;
    std::string contents;
    EXPECT_FALSE(platform::ReadFileStart(dir.file("missing"), 8, contents));
}

TEST(CanOpenForReading, ExistingFilesOnly) {
    TempDir dir;
    EXPECT_FALSE(platform::CanOpenForReading(dir.file("f")));
    // An empty file still counts as one that opens.
    WriteFile(dir.file("f"), "");
    EXPECT_TRUE(platform::CanOpenForReading(dir.file("f")));
    EXPECT_FALSE(platform::CanOpenForReading(dir.file("no-dir/f")));
}

}  // namespace
