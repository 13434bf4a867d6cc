#include "files/rom_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr MezRomRecord kCoefficients{0x8000, 0x0000, 0x7D00};
constexpr MezRomRecord kOther{0x8123, -42, 0x7C00};

class RomImage : public ::testing::Test {
  protected:
    // Runs even when a test ends early. The crash test's hook captures that test's locals by
    // reference, so it must not outlive the test.
    ~RomImage() override { platform::SetReplaceInterruptionForTesting({}); }

    void Store(uint32_t channel, const MezRomRecord& record) {
        StoreRomImage(dir.path().string(), channel, record);
    }
    std::string Rom() const { return ReadFile(dir.file("tirm.rom")); }
    std::string Calibrated() const { return ReadFile(dir.file("calibrated")); }
    bool Exists(const char* name) const { return fs::exists(dir.file(name)); }
    // Does no bounds check: the image must hold at least channel * 6 + 6 bytes, so callers check
    // the size first where it could be short.
    static MezRomRecord At(const std::string& image, uint32_t channel) {
        return MezRomRecord::Read(reinterpret_cast<const uint8_t*>(image.data()) + channel * 6);
    }

    TempDir dir;
};

TEST_F(RomImage, FirstRecordMakesA128ByteImageOfErasedBytes) {
    Store(2, kCoefficients);
    std::string expected(128, '\xFF');
    // Record 2 starts at byte 2 * 6 = 12, and its words are stored low byte first, so 0x8000
    // becomes 00 80. The explicit length 6 is needed because the literal begins with a zero byte.
    expected.replace(12, 6, std::string("\x00\x80\x00\x00\x00\x7D", 6));
    EXPECT_EQ(Rom(), expected);
    EXPECT_EQ(Calibrated(), "1");
}

TEST_F(RomImage, ErasingTheOnlyCalibratedChannelCountsZero) {
    Store(2, kCoefficients);
    Store(2, MezRomRecord::Erased());
    EXPECT_EQ(Rom(), std::string(128, '\xFF'));
    EXPECT_EQ(Calibrated(), "0");
}

// Record 25 lies beyond the 128 bytes kept: it counts in its own call only.
TEST_F(RomImage, ARecordBeyondTheFileCountsOnlyOnce) {
    Store(2, kCoefficients);
    // Record 25 would start at byte 150; only records 0 to 20 fit whole, ending at byte 126.
    Store(25, kOther);
    EXPECT_EQ(Calibrated(), "2");
    EXPECT_EQ(Rom().size(), 128u);
    Store(3, kOther);
    EXPECT_EQ(Calibrated(), "2");  // 2 and 3; 25 is gone
}

// Channels are filed by number alone, whatever their board and mezzanine.
TEST_F(RomImage, TheSameChannelNumberOnTwoMezzaninesKeepsTheLastRecord) {
    Store(0, kCoefficients);
    Store(0, kOther);
    EXPECT_EQ(At(Rom(), 0), kOther);
    EXPECT_EQ(Calibrated(), "1");
}

TEST_F(RomImage, ChannelNumbersUpTo256AreTaken) {
    Store(256, kCoefficients);
    EXPECT_EQ(Rom(), std::string(128, '\xFF'));
    EXPECT_EQ(Calibrated(), "0");  // record 256 is past the 256 counted ones
    // Both files are removed so that their absence after the next store proves that channel 257
    // writes nothing.
    fs::remove(dir.file("tirm.rom"));
    fs::remove(dir.file("calibrated"));
    Store(257, kCoefficients);
    EXPECT_FALSE(Exists("tirm.rom"));
    EXPECT_FALSE(Exists("calibrated"));
}

struct CountCase {
    const char* name;
    MezRomRecord record;
    const char* calibrated;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name instead of
// raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class RomImageCount : public RomImage, public ::testing::WithParamInterface<CountCase> {};

// A record is uncalibrated only if all three words are zero or all three are ones. {0xFFFF, -1, 0}
// mixes the two and therefore counts.
TEST_P(RomImageCount, OnlyAllZeroAndAllOnesRecordsAreUncalibrated) {
    Store(5, GetParam().record);
    EXPECT_EQ(Calibrated(), std::string(GetParam().calibrated));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, RomImageCount, ::testing::Values(
    CountCase{"allZero", {0, 0, 0}, "0"},
    CountCase{"erased", MezRomRecord::Erased(), "0"},
    CountCase{"lastWordZero", {0xFFFF, -1, 0}, "1"},
    CountCase{"onlyMulU", {0, 0, 1}, "1"},
    CountCase{"twoWordsErased", {0xFFFF, -1, 0x1234}, "1"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A longer image from elsewhere: all 256 records count once, and only 128 bytes are kept.
TEST_F(RomImage, ALongImageIsReadWholeAndCutTo128Bytes) {
    // 4000 bytes reach past record 400, which starts at byte 2400, so records 256 and 400 are left
    // out by the limit of 256 and not by the image's end.
    std::string image(4000, '\xFF');
    for (uint32_t channel : {1u, 30u, 255u, 256u, 400u})
        image.replace(channel * 6, 6, std::string(6, '\x11'));
    WriteFile(dir.file("tirm.rom"), image);
    Store(2, kCoefficients);
    EXPECT_EQ(Calibrated(), "4");  // 1, 2, 30, 255; not 256 or 400
    std::string kept = Rom();
    ASSERT_EQ(kept.size(), 128u);
    EXPECT_EQ(kept.substr(6, 6), std::string(6, '\x11'));
    EXPECT_EQ(At(kept, 2), kCoefficients);
}

TEST_F(RomImage, AShortImageReadsErasedBeyondItsEnd) {
    // Nine bytes fill record 0 and half of record 1, whose other half reads as FF; not being all
    // ones, it still counts.
    WriteFile(dir.file("tirm.rom"), std::string(9, '\x22'));
    Store(4, kCoefficients);
    std::string kept = Rom();
    ASSERT_EQ(kept.size(), 128u);
    EXPECT_EQ(kept.substr(0, 9), std::string(9, '\x22'));
    // Bytes 9 to 23 are the gap up to record 4, which starts at byte 24.
    EXPECT_EQ(kept.substr(9, 15), std::string(15, '\xFF'));
    EXPECT_EQ(Calibrated(), "3");  // records 0 and 1 from the file, 4
}

// Something that is not a file stands at "tirm.rom": neither file is written.
TEST_F(RomImage, AnUnwritableImageSkipsTheCount) {
    fs::create_directory(dir.file("tirm.rom"));
    Store(2, kCoefficients);
    EXPECT_TRUE(fs::is_directory(dir.file("tirm.rom")));
    EXPECT_FALSE(Exists("calibrated"));
}

// The image is already in place when the count fails, and that failure does not undo it.
TEST_F(RomImage, AnUnwritableCountStillKeepsTheImage) {
    fs::create_directory(dir.file("calibrated"));
    Store(2, kCoefficients);
    EXPECT_EQ(At(Rom(), 2), kCoefficients);
    EXPECT_TRUE(fs::is_directory(dir.file("calibrated")));
}

// The count as the image gives it, whatever "calibrated" held; without an image nothing is made.
TEST_F(RomImage, TheCountIsDerivedFromTheImage) {
    const std::string directory = dir.path().string();
    EXPECT_EQ(RepairRomCount(directory), "");
    EXPECT_FALSE(Exists("calibrated"));
    std::string image(128, '\xFF');
    image.replace(0, 6, std::string(6, '\x11'));
    image.replace(12, 6, std::string(6, '\x22'));
    WriteFile(dir.file("tirm.rom"), image);
    for (const char* stale : std::initializer_list<const char*>{"", "5", "2x", nullptr}) {
        if (stale)
            WriteFile(dir.file("calibrated"), stale);
        else
            fs::remove(dir.file("calibrated"));
        EXPECT_EQ(RepairRomCount(directory), "");
        EXPECT_EQ(Calibrated(), "2");
    }
}

// A store replaces only the files whose bytes it changes: a tree's reads mostly answer what the
// image holds already, and every replace waits for the disk.
struct UnchangedCase {
    const char* name;
    MezRomRecord second;       // stored after kCoefficients, at the same place
    const char* countBetween;  // written to "calibrated" between the stores; null: left as it is
    std::vector<std::string> replaced;
};

void PrintTo(const UnchangedCase& c, std::ostream* os) {
    *os << c.name;
}

class RomImageUnchanged : public RomImage, public ::testing::WithParamInterface<UnchangedCase> {
  protected:
    void StoreBoth(const MezRomRecord& record) {
        const std::vector<StoredRomRecord> records{{ChannelImageKey{0, 1, 2, 0x00140022}, record}};
        EXPECT_EQ(StoreRomImage(dir.path().string(), records), "");
        EXPECT_EQ(StoreChannelImage(dir.path().string(), records), "");
    }
};

TEST_P(RomImageUnchanged, ReplacesOnlyTheFilesItChanges) {
    StoreBoth(kCoefficients);
    if (GetParam().countBetween) WriteFile(dir.file("calibrated"), GetParam().countBetween);
    std::vector<std::string> replaced;
    platform::SetReplaceInterruptionForTesting([&](const std::string&, const std::string& path) {
        replaced.push_back(fs::path(path).filename().string());
        return true;
    });
    StoreBoth(GetParam().second);
    EXPECT_EQ(replaced, GetParam().replaced);
    EXPECT_EQ(At(Rom(), 2), GetParam().second);
    EXPECT_EQ(Calibrated(), GetParam().second.IsErased() ? "0" : "1");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stores, RomImageUnchanged, ::testing::Values(
    UnchangedCase{"sameRecord", kCoefficients, nullptr, {}},
    UnchangedCase{"otherRecordSameCount", kOther, nullptr, {"tirm.rom", "tirm_channels.csv"}},
    UnchangedCase{"erased", MezRomRecord::Erased(), nullptr, {"tirm.rom", "calibrated", "tirm_channels.csv"}},
    UnchangedCase{"countOutOfStep", kCoefficients, "7", {"calibrated"}},
    UnchangedCase{"countWithMore", kCoefficients, "1\n", {"calibrated"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RomImageDirectory, EmptyMeansTheCurrentDirectory) {
    TempDir dir(/*enter=*/true);
    StoreRomImage("", 2, kCoefficients);
    EXPECT_EQ(ReadFile(dir.file("calibrated")), "1");
    EXPECT_EQ(ReadFile(dir.file("tirm.rom")).size(), 128u);
}

// A crash after the new contents are written and before they take the file's place: the
// previous file is whole at that moment and stays whole, and the next store, with the leftover
// beside it, writes the right files.
struct CrashCase {
    const char* name;
    const char* crashingFile;
    bool imageReplaced;  // whether "tirm.rom" holds the new record after the crash
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class RomImageCrash : public RomImage, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(RomImageCrash, LeavesThePreviousFileWhole) {
    Store(2, kCoefficients);
    const std::string oldRom = Rom();
    const std::string crashing = dir.file(GetParam().crashingFile);
    int crashes = 0;
    platform::SetReplaceInterruptionForTesting(
        [&](const std::string& temporaryPath, const std::string& path) {
            if (path != crashing) return true;
            ++crashes;
            std::string incoming = ReadFile(temporaryPath);
            if (path == dir.file("tirm.rom")) {
                EXPECT_EQ(ReadFile(path), oldRom);
                EXPECT_EQ(incoming.size(), 128u);
                if (incoming.size() == 128) {
                    EXPECT_EQ(At(incoming, 3), kOther);
                }
            } else {
                EXPECT_EQ(ReadFile(path), "1");
                EXPECT_EQ(incoming, "2");
            }
            return false;
        });
    Store(3, kOther);
    EXPECT_EQ(crashes, 1);
    EXPECT_EQ(Rom().size(), 128u);
    EXPECT_EQ(At(Rom(), 3), GetParam().imageReplaced ? kOther : MezRomRecord::Erased());
    EXPECT_EQ(Calibrated(), "1");

    platform::SetReplaceInterruptionForTesting({});
    // Read again, the image gives the count: the pair is in step before the next store.
    EXPECT_EQ(RepairRomCount(dir.path().string()), "");
    EXPECT_EQ(Calibrated(), GetParam().imageReplaced ? "2" : "1");
    Store(3, kOther);
    EXPECT_EQ(At(Rom(), 2), kCoefficients);
    EXPECT_EQ(At(Rom(), 3), kOther);
    EXPECT_EQ(Calibrated(), "2");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, RomImageCrash, ::testing::Values(
    CrashCase{"image", "tirm.rom", false},
    CrashCase{"count", "calibrated", true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
