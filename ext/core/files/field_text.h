#pragma once
// How the plug-in's files write a number: the report, the oscillograms' descriptions and the
// complete ROM image read back the same way whatever the host's locale.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

// The shortest text that reads back as the same double, in the C locale.
inline std::string ShortestDecimal(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ec == std::errc() ? result.ptr : text);
}

// "0x" and the value in upper-case hexadecimal, at least that many digits.
inline std::string HexField(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}
