/*
 * Reads a.b.c.d[:port] strictly, with no blanks or leftovers, and decides whether a bench address
 * answers a requested one.
 */
#include "bench/net_address.h"

namespace boardsim {

namespace {

// Decimal number of at most maxDigits digits; moves pos behind it.
std::optional<uint32_t> Decimal(std::string_view text, size_t& pos, size_t maxDigits) {
    size_t start = pos;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < maxDigits)
        value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
    if (pos == start) return std::nullopt;
    // A digit left over means the number is too long: "1234" with maxDigits 3 stops behind 123 and
    // is refused.
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;
    return value;
}

}  // namespace

std::optional<NetAddress> ParseNetAddress(std::string_view text) {
    NetAddress a;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        auto v = Decimal(text, pos, 3);
        if (!v || *v > 255) return std::nullopt;
        a.ip = (a.ip << 8) | *v;
    }
    if (pos < text.size()) {
        if (text[pos] != ':') return std::nullopt;
        ++pos;
        auto port = Decimal(text, pos, 5);
        // Port 0 can't be written out, as Answers takes it to match every requested port.
        if (!port || *port == 0 || *port > 65535) return std::nullopt;
        a.port = static_cast<uint16_t>(*port);
    }
    if (pos != text.size()) return std::nullopt;
    return a;
}

bool Answers(const NetAddress& bench, const NetAddress& requested) {
    return bench.ip == requested.ip && (bench.port == 0 || bench.port == requested.port);
}

}  // namespace boardsim
