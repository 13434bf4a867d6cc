#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<std::string> Names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplaceFile : public ::testing::Test {
  protected:
    ~ReplaceFile() override { platform::SetReplaceInterruptionForTesting({}); }
    TempDir dir;
    std::string target = dir.file("image.bin");
};

TEST_F(ReplaceFile, CreatesAMissingFileAndReplacesAnExistingOneWhole) {
    ASSERT_TRUE(platform::ReplaceFileAtomically(target, std::string("abc\0def", 7)));
    EXPECT_EQ(ReadFile(target), std::string("abc\0def", 7));
    ASSERT_TRUE(platform::ReplaceFileAtomically(target, "x"));
    EXPECT_EQ(ReadFile(target), "x");
    ASSERT_TRUE(platform::ReplaceFileAtomically(target, ""));
    EXPECT_EQ(ReadFile(target), "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"image.bin"});
}

// A reader that opened the old file keeps reading the old contents whole: the file is swapped,
// not rewritten in place. (A system that refuses to rename over an open file fails the replace
// instead, which leaves the old file as it was.)
TEST_F(ReplaceFile, AnOpenReaderKeepsTheOldContents) {
    WriteFile(target, "old contents");
    std::ifstream reader(target, std::ios::binary);
    const bool replaced = platform::ReplaceFileAtomically(target, "new");
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old contents");
    EXPECT_EQ(ReadFile(target), replaced ? "new" : "old contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"image.bin"});
}

// The rename fails (a directory stands at the path): nothing is left behind.
TEST_F(ReplaceFile, AFailedRenameRemovesTheTemporaryFile) {
    fs::create_directory(target);
    WriteFile(dir.file("image.bin/inside"), "kept");
    EXPECT_FALSE(platform::ReplaceFileAtomically(target, "data"));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"image.bin"});
    EXPECT_EQ(ReadFile(dir.file("image.bin/inside")), "kept");
}

TEST_F(ReplaceFile, AMissingDirectoryFails) {
    EXPECT_FALSE(platform::ReplaceFileAtomically(dir.file("no-such-dir/image.bin"), "data"));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

// A crash just before the rename: the complete temporary file lies beside the untouched old
// file, and the next replace is not disturbed by the leftover.
TEST_F(ReplaceFile, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    WriteFile(target, "old contents");
    std::string leftover;
    platform::SetReplaceInterruptionForTesting(
        [&](const std::string& temporaryPath, const std::string& path) {
            leftover = temporaryPath;
            EXPECT_EQ(path, target);
            EXPECT_EQ(fs::path(temporaryPath).parent_path(), dir.path());
            EXPECT_EQ(ReadFile(temporaryPath), "new");
            EXPECT_EQ(ReadFile(target), "old contents");
            return false;
        });
    EXPECT_FALSE(platform::ReplaceFileAtomically(target, "new"));
    ASSERT_FALSE(leftover.empty());
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_TRUE(fs::exists(leftover));

    platform::SetReplaceInterruptionForTesting({});
    ASSERT_TRUE(platform::ReplaceFileAtomically(target, "newer"));
    EXPECT_EQ(ReadFile(target), "newer");
    EXPECT_EQ(ReadFile(leftover), "new");
}

}  // namespace
