// Every reader of whole files refuses at once what is no regular file or is larger than its kind
// may be (an endless device, a pipe nobody writes into, a directory, a sparse oversized file),
// with the reason, and allocates nothing for it; a writer of settings leaves such a place alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/ini_file.h"
#include "support/unreadable_inputs.h"

namespace {

using testsupport::Unreadable;

// The expected text "larger than 1000 bytes" below spells this number out, so the two change
// together.
constexpr uint64_t kLimit = 1000;

class UnreadableFile : public ::testing::TestWithParam<Unreadable> {
  protected:
    // The place, made larger than kLimit (or than a settings file) when oversized.
    std::string Make(uint64_t oversize) {
        // Only the oversized kind uses the size. ASSERT_ macros need a void function, so a failure
        // is only recorded here and the caller goes on with an empty path.
        std::string path = testsupport::MakeUnreadable(dir_, "f.ini", GetParam(), oversize);
        if (path.empty()) ADD_FAILURE() << "cannot make it here";
        return path;
    }
    bool Available() const {
#ifdef _WIN32
        // MakeUnreadable gives an empty path for a pipe here, which Make would count as a failure;
        // each test asks this first and skips.
        return GetParam() != Unreadable::Pipe;
#else
        return true;
#endif
    }
    testsupport::TempDir dir_;
};

TEST_P(UnreadableFile, WholeFileReadIsRefusedWithTheReason) {
    if (!Available()) GTEST_SKIP() << "no such thing here";
    std::string path = Make(kLimit + 1);
    // Left-over text shows that a refused read empties the caller's string.
    std::string contents = "stale";
    platform::FileReadError error;
    EXPECT_FALSE(platform::ReadWholeFile(path, kLimit, contents, &error));
    EXPECT_TRUE(contents.empty());
    // An empty string can still hold a large buffer; a capacity under 1000 shows that none of the
    // limit's size was reserved before the refusal.
    EXPECT_LT(contents.capacity(), kLimit);
    EXPECT_NE(error.systemError, 0u);
    if (GetParam() == Unreadable::Oversize) {
        EXPECT_EQ(error.kind, platform::FileReadError::Kind::TooLarge);
        EXPECT_EQ(error.text, "larger than 1000 bytes");
    } else {
        EXPECT_EQ(error.kind, platform::FileReadError::Kind::NotRegularFile);
        EXPECT_EQ(error.text, "not a regular file");
    }
}

TEST_P(UnreadableFile, SettingsReadersGiveTheReasonOrTheDefault) {
    if (!Available()) GTEST_SKIP() << "no such thing here";
    std::string path = Make(platform::kMaxSettingsFileBytes + 1);
    platform::IniFile ini;
    platform::IniError error;
    EXPECT_FALSE(ini.Load(path, &error));
    // The file as a whole is refused, so no line number is given.
    EXPECT_EQ(error.line, 0u);
    EXPECT_EQ(error.message, GetParam() == Unreadable::Oversize ? "cannot read the file: larger than 4194304 bytes"
                                                                 : "cannot read the file: not a regular file");
    EXPECT_EQ(platform::ReadProfileString(path, "Options", "SinU", "220", 255), "220");
    EXPECT_EQ(platform::ReadProfileInt(path, "Options", "OscW0", 7), 7);
}

TEST_P(UnreadableFile, SettingsWriterLeavesItAlone) {
    if (!Available()) GTEST_SKIP() << "no such thing here";
    std::string path = Make(platform::kMaxSettingsFileBytes + 1);
    // On Windows the endless device is NUL itself, not a name in the test directory, so no write
    // is tried on it.
    if (path != dir_.file("f.ini")) GTEST_SKIP() << "the system's own device";
    // symlink_status does not follow links: the endless device counts as a symlink, and a writer
    // that put a regular file in its place would change the type.
    auto before = std::filesystem::symlink_status(path).type();
    EXPECT_FALSE(platform::WriteProfileString(path, "Options", "SinU", "230"));
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    if (GetParam() == Unreadable::Oversize) {
        // An oversized file is regular before and after, so only its size can show a rewrite.
        EXPECT_EQ(std::filesystem::file_size(path), platform::kMaxSettingsFileBytes + 1);
    }
}

TEST_P(UnreadableFile, StartOfAFileIsReadFromRegularFilesOnly) {
    if (!Available()) GTEST_SKIP() << "no such thing here";
    std::string path = Make(kLimit + 1);
    std::string contents;
    // The oversized file is the one regular file among the kinds, and its size is no obstacle
    // here: 16 of its 1001 bytes are read.
    EXPECT_EQ(platform::ReadFileStart(path, 16, contents), GetParam() == Unreadable::Oversize);
    EXPECT_EQ(contents.size(), GetParam() == Unreadable::Oversize ? 16u : 0u);
}

// The kind's name ends each test's name, as in
// Kinds/UnreadableFile.SettingsWriterLeavesItAlone/Pipe; googletest needs these names unique.
INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFile, ::testing::ValuesIn(testsupport::AllUnreadable()),
                         [](const ::testing::TestParamInfo<Unreadable>& info) {
                             return std::string(testsupport::NameOf(info.param));
                         });

TEST(WholeFile, ReadUpToTheLimitExactly) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("f"), std::string(kLimit, 'a'));
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(dir.file("f"), kLimit, contents));
    EXPECT_EQ(contents, std::string(kLimit, 'a'));
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and are refused with 999.
    EXPECT_FALSE(platform::ReadWholeFile(dir.file("f"), kLimit - 1, contents));
    platform::FileReadError error;
    EXPECT_FALSE(platform::ReadWholeFile(dir.file("missing"), kLimit, contents, &error));
    // A missing file is told apart from a refused one by its kind; its text is only checked for
    // being there, since system messages differ.
    EXPECT_EQ(error.kind, platform::FileReadError::Kind::System);
    EXPECT_FALSE(error.text.empty());
}

}  // namespace
