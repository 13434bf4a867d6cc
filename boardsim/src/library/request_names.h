#pragma once
// Names of the request codes as the bench file writes them ("CONNECT", "VEXOIOCTL_CONNECT" or
// the number), and what kind of request each code is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace boardsim {

enum class RequestKind {
    Unknown,
    Library,       // synchronous, board 16
    BoardSync,     // synchronous, one board
    BoardAsync,    // completes through the callback
    NotSupported,  // known code that this library does not serve yet
};

RequestKind KindOfRequest(uint32_t code);
// The code of a request name or number (case-insensitive); nothing for unknown names.
std::optional<uint32_t> RequestCodeOf(std::string_view name);
// "CONNECT" for 262; the number as text for codes without a name.
std::string RequestNameOf(uint32_t code);

}  // namespace boardsim
