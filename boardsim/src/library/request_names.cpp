/*
 * Translates request codes to names and kinds, and names or numbers back to codes, by searching
 * one table from the top. A code without a row has the kind Unknown, and RequestCodeOf then
 * refuses even its number, so a new request needs a row here before a bench file can name it.
 */
#include "library/request_names.h"

#include "common/vexo_ioctl.h"
#include "platform/ini_file.h"

namespace boardsim {

namespace {

struct NamedCode {
    const char* name;
    uint32_t code;
    RequestKind kind;
};

// Names stand without the VEXOIOCTL_ prefix, which RequestCodeOf strips before it compares. Names
// and codes must each be unique, because the first match ends a search.
constexpr NamedCode kCodes[] = {
    {"CREATE", VEXOIOCTL_CREATE, RequestKind::Library},
    {"DESTROY", VEXOIOCTL_DESTROY, RequestKind::Library},
    {"GET_PCI", VEXOIOCTL_GET_PCI, RequestKind::Library},
    {"MAKE_IMAGE", VEXOIOCTL_MAKE_IMAGE, RequestKind::Library},
    {"GET_VERSION", VEXOIOCTL_GET_VERSION, RequestKind::Library},
    {"SET_PCI", VEXOIOCTL_SET_PCI, RequestKind::BoardAsync},
    {"SET_NET", VEXOIOCTL_SET_NET, RequestKind::BoardAsync},
    {"CLEAR", VEXOIOCTL_CLEAR, RequestKind::BoardAsync},
    {"LOAD_OUTFILE", VEXOIOCTL_LOAD_OUTFILE, RequestKind::BoardAsync},
    {"LOAD_IMAGEFILE", VEXOIOCTL_LOAD_IMAGEFILE, RequestKind::BoardAsync},
    {"CONNECT", VEXOIOCTL_CONNECT, RequestKind::BoardAsync},
    {"DISCONNECT", VEXOIOCTL_DISCONNECT, RequestKind::BoardAsync},
    {"RESET", VEXOIOCTL_RESET, RequestKind::BoardAsync},
    {"ALLOC_MES_TO_BOARD", VEXOIOCTL_ALLOC_MES_TO_BOARD, RequestKind::BoardSync},
    {"SEND_MES_TO_BOARD", VEXOIOCTL_SEND_MES_TO_BOARD, RequestKind::BoardSync},
    {"GETBUFFER", VEXOIOCTL_GETBUFFER, RequestKind::BoardAsync},
    {"GETNUMBER", VEXOIOCTL_GETNUMBER, RequestKind::BoardAsync},
    // The block test.
    {"READBLOCK", VEXOIOCTL_READBLOCK, RequestKind::BoardAsync},
    {"WRITEBLOCK", VEXOIOCTL_WRITEBLOCK, RequestKind::BoardAsync},
    {"COMPAREBLOCK", VEXOIOCTL_COMPAREBLOCK, RequestKind::BoardAsync},
    {"SETBLOCK", VEXOIOCTL_SETBLOCK, RequestKind::BoardAsync},
    {"XORBLOCK", VEXOIOCTL_XORBLOCK, RequestKind::BoardAsync},
    {"ISHOSTTOCPUINT", VEXOIOCTL_ISHOSTTOCPUINT, RequestKind::BoardAsync},
    {"SETHOSTTOCPUINT", VEXOIOCTL_SETHOSTTOCPUINT, RequestKind::BoardAsync},
    {"VEXOTEST", VEXOIOCTL_VEXOTEST, RequestKind::BoardAsync},
    {"VEXOTEST_BYDRIVER", VEXOIOCTL_VEXOTEST_BYDRIVER, RequestKind::BoardAsync},
    {"STARTBOARDSINTS", VEXOIOCTL_STARTBOARDSINTS, RequestKind::BoardAsync},
    {"STOPBOARDSINTS", VEXOIOCTL_STOPBOARDSINTS, RequestKind::BoardAsync},
};

}  // namespace

RequestKind KindOfRequest(uint32_t code) {
    for (const auto& c : kCodes)
        if (c.code == code) return c.kind;
    return RequestKind::Unknown;
}

std::optional<uint32_t> RequestCodeOf(std::string_view name) {
    // A number is tried first and settles the matter: "262" gives CONNECT's code, while a number
    // without a row gives nothing and is not tried as a name.
    if (auto number = platform::ParseIniUnsigned(name)) {
        if (KindOfRequest(*number) == RequestKind::Unknown) return std::nullopt;
        return number;
    }
    constexpr std::string_view kPrefix = "VEXOIOCTL_";
    // "VEXOIOCTL_CONNECT" loses its first 10 characters and is found as "CONNECT". The prefix
    // alone is left whole and matches no row.
    if (name.size() > kPrefix.size() && platform::IniNameEquals(name.substr(0, kPrefix.size()), kPrefix))
        name.remove_prefix(kPrefix.size());
    for (const auto& c : kCodes)
        if (platform::IniNameEquals(name, c.name)) return c.code;
    return std::nullopt;
}

// For a code in the table, RequestCodeOf turns the result back into the same code; the number
// given for other codes is refused there.
std::string RequestNameOf(uint32_t code) {
    for (const auto& c : kCodes)
        if (c.code == code) return c.name;
    return std::to_string(code);
}

}  // namespace boardsim
