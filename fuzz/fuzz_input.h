#pragma once
// Splitting a fuzzer's input into the pieces a target needs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzinput {

// The input cut at every zero byte, at most maxPieces pieces (the last one keeps the rest).
inline std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t maxPieces) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    while (pieces.size() + 1 < maxPieces) {
        size_t zero = rest.find('\0');
        if (zero == std::string_view::npos) break;
        pieces.emplace_back(rest.substr(0, zero));
        rest.remove_prefix(zero + 1);
    }
    pieces.emplace_back(rest);
    return pieces;
}

}  // namespace fuzzinput
