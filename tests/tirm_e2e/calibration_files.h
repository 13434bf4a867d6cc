#pragma once
// What a calibration leaves in the host's working directory, read back: the oscillogram files
// ("<time>_<stream>_B<b>M<mm>C<c>_iPCM16_500Hz.raw", raw signed 16-bit little-endian samples) and
// the ROM image "tirm.rom" (6 bytes per channel number: Mul0, Sub1, MulU, little-endian).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tirm_e2e {

struct OscillogramFile {
    std::string name;
    std::string stream;   // "W0", "W1", "UW" or "US"
    std::string channel;  // "B1M01C3"
    std::vector<int16_t> samples;
};

bool IsOscillogramName(const std::string& name);
// "2024.03.05_14.07.09_B1M00C3.json" (or "..._2.json" ...): the description of the files opened then.
bool IsOscillogramDescriptionName(const std::string& name);
// The files of the directory named as oscillograms; other files are left out.
std::vector<OscillogramFile> OscillogramFiles(const std::filesystem::path& directory);
// The files of one channel and stream.
std::vector<const OscillogramFile*> FilesOf(const std::vector<OscillogramFile>& files,
                                            const std::string& channel, const std::string& stream);

struct SampleSummary {
    double mean = 0;
    int minimum = 0, maximum = 0;
    int Swing() const { return maximum - minimum; }
};
SampleSummary Summarise(const std::vector<int16_t>& samples);

using RomWords = std::array<uint16_t, 3>;  // Mul0, Sub1, MulU
constexpr RomWords kErasedRecord{0xFFFF, 0xFFFF, 0xFFFF};
// Record n of an image (bytes 6n to 6n + 5); erased when the image is shorter.
RomWords ImageRecord(const std::string& image, uint32_t number);

}  // namespace tirm_e2e
