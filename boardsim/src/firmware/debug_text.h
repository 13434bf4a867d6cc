#pragma once
// A debug text as the firmware sends it to the host:
//   0  u16 length, u8 format 0, u8 argument 0
//   4  destination 0x0B10xxxx
//   8  source: bits 28..31 board (filled by the library), 24..27 core, 16..21 module 0x10,
//      0..2 execution context
//   12 time: the board's clock since boot in eighths of a millisecond
//   16 u16 source line, 18 u8 level, 19 file name (17 bytes, zero-terminated), 36 text, zero-terminated
#include <cstdint>
#include <string_view>
#include <vector>

namespace boardsim {

// Execution contexts of the firmware (bits 0..2 of the source word).
enum FirmwareContextId : uint32_t {
    CTX_MAIN = 0,
    CTX_RESET = 1,
    CTX_RTM = 2,
    CTX_HPI = 3,
    CTX_10MS = 4,
    CTX_125US = 5,
};

// Levels of debug texts.
enum DebugLevel : uint8_t {
    LEVEL_FATAL = 0,
    LEVEL_ERROR = 1,
    LEVEL_WARN = 2,
    LEVEL_INFO = 3,
    LEVEL_DEBUG = 4
};

constexpr uint32_t kDebugTextDestination = 0x0B100000;

struct DebugTextFields {
    uint32_t core = 0;
    uint32_t context = CTX_MAIN;
    uint32_t time8 = 0;
    uint16_t line = 0;
    uint8_t level = LEVEL_INFO;
    std::string_view file;  // cut to 16 characters
    std::string_view text;  // cut so that the message stays below 4096 bytes
};

std::vector<uint8_t> EncodeDebugText(const DebugTextFields& fields);

}  // namespace boardsim
