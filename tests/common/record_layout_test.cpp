// The records of the library interface at the layout of the board maker's 32-bit library, so that
// the real VEXO.dll, and extensions built with other compilers, can take the place of ours.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "common/vexo_ioctl.h"

namespace {

// Tests of records that hold host addresses depend on this: with 8-byte pointers their sizes and
// offsets shift, so those tests skip instead of failing.
constexpr bool kHostAddressesAre32Bits = sizeof(void*) == 4;
constexpr const char* kNot32Bits =
    "host addresses are 64 bits wide in this build; the records have the maker's layout in the 32-bit build";

struct Layout {
    const char* record;
    size_t size, expectedSize;
};

// The sizes here are checked whatever the pointer width. 580 is the 4 bytes before boards plus
// 576, the room of 16 records of 36 bytes; 528484 is the offset of errors, 524388, plus 4096.
TEST(RecordLayout, RecordsWithoutAddressesHaveTheirSizesEverywhere) {
    const Layout layouts[] = {
        {"VEXOResult", sizeof(VEXOResult), 20},
        {"SetPciRequest", sizeof(SetPciRequest), 8},
        {"PciBoardInfo", sizeof(PciBoardInfo), 36},
        {"PciBoardList", sizeof(PciBoardList), 580},
        {"TestErrorRecord", sizeof(TestErrorRecord), 16},
        {"VEXOTestRequest", sizeof(VEXOTestRequest), 528484},
    };
    // EXPECT rather than ASSERT, so one run names every record that differs.
    for (const Layout& l : layouts) EXPECT_EQ(l.size, l.expectedSize) << l.record;
    // A total size can't show two fields that changed places, so offsets are pinned as well.
    EXPECT_EQ(offsetof(PciBoardList, boards), 4u);
    EXPECT_EQ(offsetof(VEXOResult, WinAPIErr), 16u);
}

TEST(RecordLayout, RecordsWithHostAddressesHaveTheMakersSizes) {
    // GTEST_SKIP returns from the test, so nothing below runs in a 64-bit build, though the table
    // must still compile there.
    if (!kHostAddressesAre32Bits) GTEST_SKIP() << kNot32Bits;
    const Layout layouts[] = {
        {"FileRef", sizeof(FileRef), 12},
        {"LoadRequest", sizeof(LoadRequest), 16},
        {"MakeImageRequest", sizeof(MakeImageRequest), 24},
        {"MakeImageResult", sizeof(MakeImageResult), 24},
        {"BlockRequest", sizeof(BlockRequest), 12},
    };
    for (const Layout& l : layouts) EXPECT_EQ(l.size, l.expectedSize) << l.record;
}

TEST(RecordLayout, FieldsLieAtTheMakersOffsets) {
    if (!kHostAddressesAre32Bits) GTEST_SKIP() << kNot32Bits;
    struct Field {
        const char* name;
        size_t offset, expected;
    };
    // The VEXOTestRequest rows build on each other: writeData at 24 plus 262144 bytes gives
    // readData at 262168, the same again gives performMin at 524312, three steps of 24 lead to
    // pauseOrErrorCount at 524384, and 4 more to errors.
    const Field fields[] = {
        {"FileRef.address", offsetof(FileRef, address), 4},
        {"FileRef.size", offsetof(FileRef, size), 8},
        {"LoadRequest.LoadFlags", offsetof(LoadRequest, LoadFlags), 12},
        {"MakeImageRequest.image", offsetof(MakeImageRequest, image), 12},
        {"MakeImageResult.image", offsetof(MakeImageResult, image), 12},
        {"BlockRequest.hostBuffer", offsetof(BlockRequest, hostBuffer), 8},
        {"VEXOTestRequest.writeData", offsetof(VEXOTestRequest, writeData), 24},
        {"VEXOTestRequest.readData", offsetof(VEXOTestRequest, readData), 262168},
        {"VEXOTestRequest.performMin", offsetof(VEXOTestRequest, performMin), 524312},
        {"VEXOTestRequest.performMax", offsetof(VEXOTestRequest, performMax), 524336},
        {"VEXOTestRequest.performAvr", offsetof(VEXOTestRequest, performAvr), 524360},
        {"VEXOTestRequest.pauseOrErrorCount", offsetof(VEXOTestRequest, pauseOrErrorCount), 524384},
        {"VEXOTestRequest.errors", offsetof(VEXOTestRequest, errors), 524388},
    };
    for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
}

}  // namespace
