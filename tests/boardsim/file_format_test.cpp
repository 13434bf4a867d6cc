// The out-file and image formats: round trips, and damaged files of every kind are refused
// without reading outside the bytes (run under the address sanitizer too).
#include <gtest/gtest.h>

#include "boardsim/image_file.h"
#include "boardsim/out_file.h"

namespace {

using namespace boardsim;

// The name has 24 characters, so a round trip shows the cut. The second section's address has the
// top bit set, which a signed 32-bit address would not keep.
OutFile Sample() {
    OutFile out;
    out.cpuType = 3;
    out.entryPoint = 0x1234;
    out.programName = "a-very-long-program-name";  // cut to 15 characters
    out.sections = {{0x100, {1, 2, 3, 4, 5}}, {0x80000000u, {9, 8, 7}}};
    return out;
}

// The first part holds a complete encoded out file, so the image carries binary bytes, zeros
// included, as well as plain text.
ImageFile SampleImage() {
    ImageFile image;
    image.cpuType = 3;
    image.entryPoint = 0x1234;
    image.programName = "prog";
    image.parts = {{ImagePartKind::Out, 0, "prog.out", EncodeOutFile(Sample())},
                   {ImagePartKind::Data, 0x20000, "table.bin", std::string(10, 'x')}};
    return image;
}

TEST(OutFileFormat, RoundTrips) {
    OutFile back;
    std::string why;
    ASSERT_TRUE(DecodeOutFile(EncodeOutFile(Sample()), back, why)) << why;
    EXPECT_EQ(back.cpuType, 3u);
    EXPECT_EQ(back.entryPoint, 0x1234u);
    EXPECT_EQ(back.programName, "a-very-long-pro");
    ASSERT_EQ(back.sections.size(), 2u);
    EXPECT_EQ(back.sections[1].address, 0x80000000u);
    EXPECT_EQ(back.sections[1].bytes, (std::vector<uint8_t>{9, 8, 7}));
}

TEST(ImageFileFormat, RoundTrips) {
    ImageFile back;
    std::string why;
    ASSERT_TRUE(DecodeImageFile(EncodeImageFile(SampleImage()), back, why)) << why;
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[1].name, "table.bin");
    EXPECT_EQ(back.parts[1].loadAddress, 0x20000u);
    EXPECT_EQ(back.parts[1].bytes, std::string(10, 'x'));
}

TEST(FileFormats, EveryCutAndEveryFlippedByteIsHandled) {
    for (const std::string& good : {EncodeOutFile(Sample()), EncodeImageFile(SampleImage())}) {
        // The decoder is chosen from the undamaged bytes. Otherwise a flip in the part that
        // identifies the format could send the damaged file to the other decoder.
        bool image = LooksLikeImageFile(good);
        auto decode = [&](const std::string& bytes, std::string& why) {
            OutFile out;
            ImageFile img;
            return image ? DecodeImageFile(bytes, img, why) : DecodeOutFile(bytes, out, why);
        };
        std::string why;
        // Covers each proper prefix, from the empty file to the one that lacks just its last byte.
        for (size_t cut = 0; cut < good.size(); ++cut) {
            std::string shorter = good.substr(0, cut);
            EXPECT_FALSE(decode(shorter, why)) << "cut at " << cut;
            EXPECT_FALSE(why.empty());
        }
        for (size_t i = 0; i < good.size(); ++i) {
            // Flips the lowest and the highest bit, so a length field changes once by a little and
            // once by a lot.
            for (uint8_t bit : {0x01, 0x80}) {
                std::string bad = good;
                bad[i] = static_cast<char>(bad[i] ^ bit);
                decode(bad, why);  // anything but a crash or an out-of-bounds read
            }
        }
    }
}

TEST(FileFormats, SectionsBeyondTheFileAreRefused) {
    std::string bytes = EncodeOutFile(Sample());
    // The four bytes make the size 0xFFFFFFFF. Added to an offset of 64 in 32 bits it would wrap
    // to 63 and seem to fit, so the bounds check must not depend on such a sum.
    bytes[40 + 4] = static_cast<char>(0xFF);  // size of section 0
    bytes[40 + 5] = static_cast<char>(0xFF);
    bytes[40 + 6] = static_cast<char>(0xFF);
    bytes[40 + 7] = static_cast<char>(0xFF);
    OutFile out;
    std::string why;
    EXPECT_FALSE(DecodeOutFile(bytes, out, why));
    // The wording of the reason shows that the file was refused for its bounds and not for some
    // other damage.
    EXPECT_NE(why.find("outside"), std::string::npos) << why;
}

}  // namespace
