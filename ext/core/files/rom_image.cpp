#include "files/rom_image.h"

#include <array>
#include <cstring>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace {

constexpr size_t kImageBytes = 3072;     // 512 records are read...
constexpr size_t kCountedRecords = 256;  // ...256 of them are counted...
constexpr size_t kFileBytes = 128;       // ...and the file keeps records 0..20 and a word of 21
constexpr uint32_t kHighestChannel = 256;

using RomImage = std::array<uint8_t, kImageBytes>;

RomImage LoadImage(const std::string& path) {
    RomImage image;
    image.fill(0xFF);
    std::string contents;
    if (platform::ReadFileStart(path, kImageBytes, contents))
        std::memcpy(image.data(), contents.data(), contents.size());
    return image;
}

int CountCalibrated(const RomImage& image) {
    int count = 0;
    for (size_t i = 0; i < kCountedRecords; ++i) {
        MezRomRecord record = MezRomRecord::Read(image.data() + i * MezRomRecord::kSize);
        bool allZero = record.mul0 == 0 && record.sub1 == 0 && record.mulU == 0;
        if (!allZero && !record.IsErased()) ++count;
    }
    return count;
}

}  // namespace

void StoreRomImage(const std::string& directory, uint32_t channelNumber, const MezRomRecord& record) {
    if (channelNumber > kHighestChannel) return;
    const std::string romPath = platform::PathJoin(directory, "tirm.rom");
    RomImage image = LoadImage(romPath);
    record.Write(image.data() + channelNumber * MezRomRecord::kSize);

    // Each file is replaced whole, so a crash leaves the old one or the new one, never a part.
    std::string_view kept(reinterpret_cast<const char*>(image.data()), kFileBytes);
    if (!platform::ReplaceFileAtomically(romPath, kept)) return;
    platform::ReplaceFileAtomically(platform::PathJoin(directory, "calibrated"),
                                    std::to_string(CountCalibrated(image)));
}
