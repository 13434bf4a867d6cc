#pragma once
// Little-endian words in byte strings, for the file formats of the simulator.
#include <cstdint>
#include <string>
#include <string_view>

namespace boardsim {

inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline uint32_t GetU32(std::string_view bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return v;
}

// A fixed-size, zero-padded text field; the text is cut to leave room for the terminator.
inline void PutName(std::string& out, std::string_view name, size_t field) {
    std::string_view cut = name.substr(0, field - 1);
    out.append(cut);
    out.append(field - cut.size(), '\0');
}

// The text of a zero-terminated field; false when the field holds no terminator.
inline bool GetName(std::string_view bytes, size_t offset, size_t field, std::string& name) {
    std::string_view f = bytes.substr(offset, field);
    size_t zero = f.find('\0');
    if (zero == std::string_view::npos) return false;
    name = std::string(f.substr(0, zero));
    return true;
}

}  // namespace boardsim
