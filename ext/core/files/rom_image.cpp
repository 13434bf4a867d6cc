#include "files/rom_image.h"

#include "files/field_text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

constexpr size_t kImageBytes = 3072;     // 512 records are read...
constexpr size_t kCountedRecords = 256;  // ...256 of them are counted...
constexpr size_t kFileBytes = 128;       // ...and the file keeps records 0..20 and a word of 21
constexpr uint32_t kHighestChannel = 256;
// The complete image of the largest bench is some 30 KB; a file far above that is not ours.
constexpr uint64_t kChannelImageMaxBytes = uint64_t{4} << 20;
constexpr uint32_t kFileNotFound = 2;
constexpr const char* kChannelImageHeader = "board,mezzanine,channel,address,mul0,sub1,mulu";

using RomImage = std::array<uint8_t, kImageBytes>;

// contents: what the file holds (up to kImageBytes), empty when it cannot be read.
RomImage LoadImage(const std::string& path, std::string* contents = nullptr) {
    RomImage image;
    image.fill(0xFF);
    std::string read;
    if (platform::ReadFileStart(path, kImageBytes, read)) std::memcpy(image.data(), read.data(), read.size());
    else read.clear();
    if (contents) *contents = std::move(read);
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

std::string Failure(const std::string& path) {
    return path + ": " + platform::SystemErrorText(platform::LastSystemError());
}

std::string Replace(const std::string& path, std::string_view bytes) {
    return platform::ReplaceFileAtomically(path, bytes) ? std::string() : Failure(path);
}

// A file that already holds these bytes is left alone: the replace of a file is dear (it waits
// for the disk), and a tree's reads mostly answer what the image already holds.
std::string ReplaceUnlessHeld(const std::string& path, std::string_view bytes, std::string_view held) {
    return held == bytes ? std::string() : Replace(path, bytes);
}

std::string WriteCount(const std::string& directory, const RomImage& image) {
    const std::string path = platform::PathJoin(directory, kCalibratedCountName);
    std::string held;
    // Far more than any count's text: a longer file is never taken for it.
    if (!platform::ReadFileStart(path, 32, held)) held.clear();
    return ReplaceUnlessHeld(path, std::to_string(CountCalibrated(image)), held);
}

using ChannelKeyTuple = std::tuple<uint32_t, uint32_t, uint32_t>;
struct ImageLine {
    uint32_t address;
    MezRomRecord record;
};
using ChannelImage = std::map<ChannelKeyTuple, ImageLine>;

// One line of the complete image; false when it is none.
bool ParseImageLine(const std::string& line, ChannelKeyTuple& key, ImageLine& value) {
    unsigned board, mezzanine, channel, address, mul0, sub1, mulU;
    char end;
    if (std::sscanf(line.c_str(), "%u,%u,%u,0x%X,0x%X,0x%X,0x%X%c", &board, &mezzanine, &channel, &address,
                    &mul0, &sub1, &mulU, &end) != 7 ||
        mul0 > 0xFFFF || sub1 > 0xFFFF || mulU > 0xFFFF)
        return false;
    key = ChannelKeyTuple{board, mezzanine, channel};
    value = ImageLine{address, MezRomRecord{static_cast<uint16_t>(mul0), static_cast<int16_t>(sub1),
                                            static_cast<uint16_t>(mulU)}};
    return true;
}

// The image in the file and the file's bytes (none when it is not there); an empty text, or why
// the file is not taken.
std::string LoadChannelImage(const std::string& path, ChannelImage& image, std::string& contents) {
    platform::FileReadError error;
    if (!platform::ReadWholeFile(path, kChannelImageMaxBytes, contents, &error)) {
        // Only a file that is not there starts a new image (ENOENT and ERROR_FILE_NOT_FOUND
        // are both 2); any other failure keeps the file that holds the records.
        contents.clear();
        if (error.kind == platform::FileReadError::Kind::System && error.systemError == kFileNotFound) return {};
        return path + ": " + error.text;
    }
    std::istringstream lines(contents);
    std::string line;
    for (uint32_t number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line == kChannelImageHeader) continue;
        if (line.empty()) continue;
        ChannelKeyTuple key;
        ImageLine value;
        if (!ParseImageLine(line, key, value))
            return path + ": line " + std::to_string(number) + " is no channel record, the file is kept as it is";
        image[key] = value;
    }
    return {};
}

}  // namespace

std::string StoreRomImage(const std::string& directory, uint32_t channelNumber, const MezRomRecord& record) {
    return StoreRomImage(directory, {StoredRomRecord{ChannelImageKey{0, 0, channelNumber, 0}, record}});
}

std::string StoreRomImage(const std::string& directory, const std::vector<StoredRomRecord>& records) {
    bool any = false;
    for (const StoredRomRecord& stored : records) any = any || stored.key.channel <= kHighestChannel;
    if (!any) return {};
    const std::string romPath = platform::PathJoin(directory, kRomImageName);
    std::string held;
    RomImage image = LoadImage(romPath, &held);
    for (const StoredRomRecord& stored : records)
        if (stored.key.channel <= kHighestChannel)
            stored.record.Write(image.data() + stored.key.channel * MezRomRecord::kSize);

    std::string_view kept(reinterpret_cast<const char*>(image.data()), kFileBytes);
    std::string failure = ReplaceUnlessHeld(romPath, kept, held);
    if (!failure.empty()) return failure;
    // The count includes the record just put in, also one beyond the bytes the file keeps.
    return WriteCount(directory, image);
}

std::string RepairRomCount(const std::string& directory) {
    const std::string romPath = platform::PathJoin(directory, kRomImageName);
    if (!platform::CanOpenForReading(romPath)) return {};
    return WriteCount(directory, LoadImage(romPath));
}

std::string StoreChannelImage(const std::string& directory, const ChannelImageKey& key,
                              const MezRomRecord& record) {
    return StoreChannelImage(directory, {StoredRomRecord{key, record}});
}

std::string StoreChannelImage(const std::string& directory, const std::vector<StoredRomRecord>& records) {
    if (records.empty()) return {};
    const std::string path = platform::PathJoin(directory, kChannelImageName);
    ChannelImage image;
    std::string held;
    std::string failure = LoadChannelImage(path, image, held);
    if (!failure.empty()) return failure;
    for (const auto& [key, record] : records)
        image[ChannelKeyTuple{key.board, key.mezzanine, key.channel}] = ImageLine{key.address, record};
    std::string text = std::string(kChannelImageHeader) + "\n";
    for (const auto& [at, line] : image)
        text += std::to_string(std::get<0>(at)) + "," + std::to_string(std::get<1>(at)) + "," +
                std::to_string(std::get<2>(at)) + "," + HexField(line.address, 8) + "," + HexField(line.record.mul0, 4) +
                "," + HexField(static_cast<uint16_t>(line.record.sub1), 4) + "," + HexField(line.record.mulU, 4) + "\n";
    return ReplaceUnlessHeld(path, text, held);
}
