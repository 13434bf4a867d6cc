// The simulator's readers of whole files (the load of an out or image file, the image maker's ini
// and the files it lists, the bench file, the ROM records file) refuse at once an endless device,
// a pipe nobody writes into, a directory and a file larger than its kind can be, with the error
// of an unreadable file of that kind and the reason.
#include <gtest/gtest.h>

#include <string>

#include "bench/bench.h"
#include "board/board_memory.h"
#include "board/program_loader.h"
#include "boardsim/sim_codes.h"
#include "common/vexo_ioctl.h"
#include "files/image_maker.h"
#include "platform/file.h"
#include "support/unreadable_inputs.h"
#include "tirm/mezrom_store.h"

namespace boardsim {
namespace {

using testsupport::Unreadable;

// Larger than any out or image file a board with a 64 KiB exchange buffer can take, and than
// every settings file.
constexpr uint64_t kOversize = 20u << 20;

class UnreadableSimFile : public ::testing::TestWithParam<Unreadable> {
  protected:
    void SetUp() override {
#ifdef _WIN32
        if (GetParam() == Unreadable::Pipe) GTEST_SKIP() << "no such thing here";
#endif
        path_ = testsupport::MakeUnreadable(dir_, "f", GetParam(), kOversize);
        ASSERT_FALSE(path_.empty());
    }
    bool Oversize() const { return GetParam() == Unreadable::Oversize; }
    std::string Reason() const { return Oversize() ? "larger than" : "not a regular file"; }

    testsupport::TempDir dir_;
    std::string path_;
};

TEST_P(UnreadableSimFile, LoadFailsAsAnUnreadableFileWithTheSystemsReason) {
    BoardMemory memory(0x80000000, 0x10000);
    for (uint32_t code : {VEXOIOCTL_LOAD_OUTFILE, VEXOIOCTL_LOAD_IMAGEFILE}) {
        LoadSource source;
        source.path = path_;
        LoadPlan plan = PlanLoad(code, source, 0, 1, false, memory);
        EXPECT_EQ(plan.error.VEXOIOCtlErr, SIMERR_FILE_READ) << code;
        EXPECT_NE(plan.error.WinAPIErr, 0u) << code;
        EXPECT_TRUE(plan.sections.empty());
    }
}

TEST_P(UnreadableSimFile, ImageMakerCannotReadTheIniOrAListedFile) {
    MakeImageOutcome ini = MakeImage(path_, dir_.file("made.img"));
    EXPECT_EQ(ini.error, MAKEIMAGEERR_CANT_READ_INI);
    EXPECT_NE(ini.reason.find(Reason()), std::string::npos) << ini.reason;

    testsupport::WriteFile(dir_.file("image.ini"), "[Files]\nOut=" + path_ + "\n");
    MakeImageOutcome listed = MakeImage(dir_.file("image.ini"), dir_.file("made.img"));
    // A listed file too large for any image makes the image too large, as it always did.
    EXPECT_EQ(listed.error, Oversize() ? MAKEIMAGEERR_CANT_SAVEIMAGE_NO_MEMORY : MAKEIMAGEERR_CANT_READ_FILE);
    EXPECT_EQ(listed.line, 2u);
    EXPECT_EQ(listed.position, 5u);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("made.img")));
}

TEST_P(UnreadableSimFile, BenchFileIsRefusedNamingTheFileAndTheReason) {
    Bench bench;
    std::string error;
    EXPECT_FALSE(LoadBench(path_, bench, error));
    EXPECT_EQ(error.rfind(path_ + ": cannot read the file: ", 0), 0u) << error;
    EXPECT_NE(error.find(Reason()), std::string::npos) << error;
}

TEST_P(UnreadableSimFile, RomFileIsDamagedAndNeverOverwritten) {
    if (path_ != dir_.file("f")) GTEST_SKIP() << "the system's own device";
    auto type = std::filesystem::symlink_status(path_).type();
    MezRomStore store(path_);
    EXPECT_NE(store.Problem().find(Reason()), std::string::npos) << store.Problem();
    MezRomRecord record{0x7F96, 16, 0x7F07};
    EXPECT_FALSE(store.Write(0, 0x10, record));
    EXPECT_EQ(store.Read(0, 0x10).mul0, 0x7F96);  // kept in memory
    EXPECT_EQ(std::filesystem::symlink_status(path_).type(), type);
    if (Oversize()) {
        EXPECT_EQ(std::filesystem::file_size(path_), kOversize);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSimFile, ::testing::ValuesIn(testsupport::AllUnreadable()),
                         [](const ::testing::TestParamInfo<Unreadable>& info) {
                             return std::string(testsupport::NameOf(info.param));
                         });

// The largest out file a board can take is still read: the limit is the board's memory.
TEST(LoadFileLimit, AFileAsLargeAsTheMemoryIsReadAndCheckedAsUsual) {
    testsupport::TempDir dir;
    std::string path = dir.file("big.out");
    testsupport::WriteFile(path, std::string(0x40000 + 0x10000, 'x'));
    BoardMemory memory(0x80000000, 0x10000);
    LoadSource source;
    source.path = path;
    LoadPlan plan = PlanLoad(VEXOIOCTL_LOAD_OUTFILE, source, 0, 1, false, memory);
    EXPECT_EQ(plan.error.VEXOIOCtlErr, SIMERR_FILE_KIND);
}

}  // namespace
}  // namespace boardsim
