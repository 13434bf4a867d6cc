#pragma once
// The simulator's out file: one program for one processor, as sections of bytes placed at
// board addresses. Layout (little-endian):
//
//   0   4  magic "VXOF"
//   4   4  format version, 1
//   8   4  processor type: 1 TMS6713, 2 TMS6412, 3 TMS6424
//   12  4  entry point (board address)
//   16  16 program name, zero-terminated (at most 15 characters)
//   32  4  section count n, 1 to 64
//   36  4  checksum: the sum of all bytes behind the section table, modulo 2^32
//   40  12 × n section table: board address, size (not 0), offset of the bytes in the file
//   then the section bytes
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

constexpr uint32_t kOutFileVersion = 1;
constexpr size_t kOutFileHeaderSize = 40;
constexpr uint32_t kMaxSections = 64;
constexpr size_t kProgramNameField = 16;

struct Section {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct OutFile {
    uint32_t cpuType = 1;
    uint32_t entryPoint = 0;
    std::string programName;
    std::vector<Section> sections;
};

// True when the bytes begin with the out-file magic.
bool LooksLikeOutFile(std::string_view bytes);
std::string EncodeOutFile(const OutFile& out);
// False with a reason for anything that is not a complete, intact out file.
bool DecodeOutFile(std::string_view bytes, OutFile& out, std::string& why);

// Sum of bytes modulo 2^32, the checksum of both file formats.
uint32_t ByteSum(std::string_view bytes);

}  // namespace boardsim
