#pragma once
// Network addresses of boards: "a.b.c.d" or "a.b.c.d:port" (port 1..65535).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace boardsim {

struct NetAddress {
    uint32_t ip = 0;    // a in the top byte
    uint16_t port = 0;  // 0: no port given
    bool operator==(const NetAddress&) const = default;
};

std::optional<NetAddress> ParseNetAddress(std::string_view text);

// An answering address of the bench matches a requested one when the ip is the same and the
// bench names no port or the same port.
bool Answers(const NetAddress& bench, const NetAddress& requested);

}  // namespace boardsim
