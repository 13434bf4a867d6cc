#pragma once
// A picture as a PNG file: 8-bit RGB rows, stored without compression (the files are for
// looking at, not for keeping small).
#include <cstdint>
#include <string>
#include <vector>

namespace tirm_win32_probe {

// rgb: width * height * 3 bytes, top row first.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

}  // namespace tirm_win32_probe
