#pragma once
// The simulator's image file: the files listed by an image ini, packed behind a header.
// Layout (little-endian):
//
//   0   4  magic "VXIM"
//   4   4  format version, 1
//   8   4  processor type of the first out file
//   12  4  entry point of the first out file
//   16  16 program name of the first out file, zero-terminated
//   32  4  file count n, 1 to 64
//   36  4  checksum: the sum of all bytes behind the file table, modulo 2^32
//   40  64 × n file table: kind (1 out file, 2 data), load address (data files, else 0),
//           size, offset of the bytes in the image, name (48 bytes, zero-terminated)
//   then the files' bytes
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

constexpr uint32_t kImageFileVersion = 1;
constexpr size_t kImageHeaderSize = 40;
constexpr size_t kImageEntrySize = 64;
constexpr size_t kImageEntryNameField = 48;
constexpr uint32_t kMaxImageFiles = 64;

enum class ImagePartKind : uint32_t { Out = 1, Data = 2 };

struct ImagePart {
    ImagePartKind kind = ImagePartKind::Out;
    uint32_t loadAddress = 0;  // data files
    std::string name;          // file name without directory, cut to 47 characters
    std::string bytes;
};

struct ImageFile {
    uint32_t cpuType = 1;
    uint32_t entryPoint = 0;
    std::string programName;
    std::vector<ImagePart> parts;
};

bool LooksLikeImageFile(std::string_view bytes);
std::string EncodeImageFile(const ImageFile& image);
// Checks the header, the table, the checksum and every packed out file.
bool DecodeImageFile(std::string_view bytes, ImageFile& image, std::string& why);

}  // namespace boardsim
