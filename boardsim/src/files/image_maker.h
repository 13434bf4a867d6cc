#pragma once
// VEXOIOCTL_MAKE_IMAGE: an image ini lists the files of an image; the image is written to the
// image file. The image ini:
//
//   [Image]
//   Cpu=1                       ; optional: every out file must be for this processor
//   [Files]
//   Out=vexo_demo.out           ; the first file must be an out file
//   Data=tables.bin, 0x00020000 ; a data file and its board address
//   Out=second.out
//
// Files are taken in the order written; relative names are relative to the ini's directory.
#include <cstdint>
#include <string>

namespace boardsim {

struct MakeImageOutcome {
    uint32_t error = 0;  // MAKEIMAGEERR_*
    uint32_t line = 0;   // where in the ini, when it is about one line
    uint32_t position = 0;
    std::string reason;  // for the library's own diagnostics
};

constexpr size_t kMaxImageBytes = 16 * 1024 * 1024;

MakeImageOutcome MakeImage(const std::string& iniPath, const std::string& imagePath);

}  // namespace boardsim
