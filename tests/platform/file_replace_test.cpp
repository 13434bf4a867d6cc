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

namespace {

// A process number beyond every system's range: no process has it.
constexpr const char* kEndedProcess = "2147483000";

struct LeftoverCase {
    std::string name;
    bool removed;
};

TEST_F(ReplaceFile, LeftoversOfEndedProcessesAreRemovedAndNothingElse) {
    // A replace of this process stopped before its rename: its process runs, so the file stays.
    std::string ours;
    platform::SetReplaceInterruptionForTesting([&](const std::string& temporaryPath, const std::string&) {
        ours = fs::path(temporaryPath).filename().string();
        return false;
    });
    ASSERT_FALSE(platform::ReplaceFileAtomically(target, "new"));
    platform::SetReplaceInterruptionForTesting({});
    ASSERT_FALSE(ours.empty());

    const std::string ended = kEndedProcess;
    const std::vector<LeftoverCase> cases = {
        {"image.bin.tmp-" + ended + "-0", true},
        {"calibrated.tmp-" + ended + "-17", true},
        {"image.bin", false},
        {"image.bin.tmp-" + ended + "-", false},
        {"image.bin.tmp--3", false},
        {".tmp-" + ended + "-1", false},
        {"image.bin.tmp-" + ended + "-1x", false},
        {"image.bin.tmp-21474x3000-1", false},
        {"image.bin.tmp-" + ended + "-1.bak", false},
        {"image.bin.tmp-99999999999999999999-1", false},
        {"notes.tmp", false},
    };
    for (const LeftoverCase& c : cases) WriteFile(dir.file(c.name), "x");
    const std::string directoryOfAnEnded = "folder.tmp-" + ended + "-4";
    fs::create_directory(dir.path() / directoryOfAnEnded);  // no regular file: never removed

    EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir.path().string()), 2);
    std::vector<std::string> expected = {ours, directoryOfAnEnded};
    for (const LeftoverCase& c : cases)
        if (!c.removed) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
    EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir.path().string()), 0);
    EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir.file("missing")), 0);
}

}  // namespace
