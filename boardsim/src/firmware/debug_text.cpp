/*
 * Encodes a debug text as one board message, cutting text and file name to their limits first.
 */
#include "firmware/debug_text.h"

#include <cstring>

#include "common/board_message.h"

namespace boardsim {

namespace {
// The one byte taken off is for the final zero, so the longest message has exactly 4096 bytes.
constexpr size_t kMaxText = 4096 - kDebugTextOffset - 1;
}  // namespace

std::vector<uint8_t> EncodeDebugText(const DebugTextFields& f) {
    std::string_view text = f.text.substr(0, kMaxText);
    std::string_view file = f.file.substr(0, kDebugFileFieldSize - 1);
    size_t length = kDebugTextOffset + text.size() + 1;
    // Filled with zeros, which end both strings, as the copies below bring no terminator.
    std::vector<uint8_t> m(length, 0);
    // Board 0 here; the mask keeps the context within its three bits.
    uint32_t source = BoardAddress::Make(0, f.core, MODULE_DEBUGTEXT, f.context & 7).word;
    WriteMessageHeader(m.data(), static_cast<uint16_t>(length), 0, 0, kDebugTextDestination, source);
    WriteU32(m.data() + kDebugTimeOffset, f.time8);
    WriteU16(m.data() + kDebugLineOffset, f.line);
    m[kDebugLevelOffset] = f.level;
    std::memcpy(m.data() + kDebugFileOffset, file.data(), file.size());
    std::memcpy(m.data() + kDebugTextOffset, text.data(), text.size());
    return m;
}

}  // namespace boardsim
