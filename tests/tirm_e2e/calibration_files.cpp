/*
 * Turns the files a calibration leaves behind into values a test can compare. File names are
 * matched against fixed patterns, and the oscillogram pattern's captures supply stream and
 * channel, by which loaded files are later picked out. Samples and ROM words are both assembled
 * from byte pairs, low byte first.
 */
#include "calibration_files.h"

#include <algorithm>
#include <regex>

#include "support/temp_dir.h"

namespace tirm_e2e {

namespace fs = std::filesystem;

namespace {

// "2024.03.05_14.07.09_UW_B1M00C3_iPCM16_500Hz.raw", or "...500H0.raw" to "...500H9.raw" for a
// name already taken.
const std::regex& OscillogramName() {
    // Group 1 is the stream and group 2 the channel; OscillogramFiles reads them by these numbers.
    static const std::regex name(
        R"(^\d{4}\.\d{2}\.\d{2}_\d{2}\.\d{2}\.\d{2}_(W0|W1|UW|US)_(B[0-9A-F]M\d{2}C\d+)_iPCM16_500H[z0-9]\.raw$)");
    return name;
}

}  // namespace

bool IsOscillogramName(const std::string& name) {
    return std::regex_match(name, OscillogramName());
}

bool IsOscillogramDescriptionName(const std::string& name) {
    static const std::regex description(
        R"(^\d{4}\.\d{2}\.\d{2}_\d{2}\.\d{2}\.\d{2}_B[0-9A-F]M\d{2}C\d+(_\d+)?\.json$)");
    return std::regex_match(name, description);
}

std::vector<OscillogramFile> OscillogramFiles(const fs::path& directory) {
    const std::regex& kName = OscillogramName();
    std::vector<OscillogramFile> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        std::smatch match;
        if (!entry.is_regular_file() || !std::regex_match(name, match, kName)) continue;
        std::string bytes = testsupport::ReadFile(entry.path().string());
        // The name is copied, not moved, because the match still points into it.
        OscillogramFile file{name, match[1], match[2], {}};
        // Bytes E8 03 give 0x03E8 = 1000, and FF FF gives -1; an odd last byte is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            file.samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                        static_cast<uint8_t>(bytes[i + 1]) << 8));
        files.push_back(std::move(file));
    }
    // Directory order is unspecified. Names start with a zero-padded time, so this sorts by time,
    // though "500H0" comes before "500Hz".
    std::sort(files.begin(), files.end(),
              [](const OscillogramFile& a, const OscillogramFile& b) { return a.name < b.name; });
    return files;
}

// The pointers refer into the caller's vector, which must outlive them and not reallocate.
std::vector<const OscillogramFile*> FilesOf(const std::vector<OscillogramFile>& files,
                                            const std::string& channel, const std::string& stream) {
    std::vector<const OscillogramFile*> found;
    for (const OscillogramFile& f : files)
        if (f.channel == channel && f.stream == stream) found.push_back(&f);
    return found;
}

SampleSummary Summarise(const std::vector<int16_t>& samples) {
    SampleSummary s;
    // Without samples there is no lowest or highest element to dereference, so all fields stay 0.
    if (samples.empty()) return s;
    auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    s.minimum = *lowest;
    s.maximum = *highest;
    double sum = 0;
    for (int16_t v : samples) sum += v;
    s.mean = sum / static_cast<double>(samples.size());
    return s;
}

RomWords ImageRecord(const std::string& image, uint32_t number) {
    size_t at = 6u * number;
    // Record 2 needs bytes 12 to 17, so an image of 17 bytes reads it as erased.
    if (image.size() < at + 6) return kErasedRecord;
    RomWords words{};
    for (size_t w = 0; w < 3; ++w)
        words[w] = static_cast<uint16_t>(static_cast<uint8_t>(image[at + 2 * w]) |
                                         static_cast<uint8_t>(image[at + 2 * w + 1]) << 8);
    return words;
}

}  // namespace tirm_e2e
