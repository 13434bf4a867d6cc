// Fuzz target: the host's callback intake as the library drives it. Every record of the input
// is one call: a board message through codes 521 and 522 (often shaped as a debug text), a
// result code between 512 and 639 with any record, or a typed array dump. Every record lies in
// a heap block of exactly its length, so that a read past its end is caught. Every log line the
// calls produce must end in CR LF and hold no NUL and no control character before it.
//
// Input: a sequence of records, each a kind byte, an argument byte, a 16-bit little-endian
// length and that many bytes (cut at the end of the input). Kind bits 0..1 choose the call
// (0 message, 1 and 3 result, 2 array), bits 2..3 the board (3 is one that is not configured).
// The argument: for a message its shape, for a result the code (512 + bits 0..6) and whether
// the board waits for it (bit 7), for an array the level, the call and the prefix.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/board_message.h"
#include "core/callback.h"
#include "core/ext_host.h"
#include "core/host_state.h"
#include "log/control_chars.h"
#include "log/log_api.h"
#include "log/log_array.h"
#include "log/log_line.h"
#include "log/log_sinks.h"

namespace {

constexpr uint32_t kBoards = 3;

void CheckLine(uint32_t /*level*/, std::string_view line) {
    if (line.size() < kLogPrefixLength + 2 || line.size() > kLogLineBufferSize - 1) std::abort();
    if (line.substr(line.size() - 2) != "\r\n") std::abort();
    std::string_view body = line.substr(0, line.size() - 2);
    if (body.find('\0') != std::string_view::npos) std::abort();
    if (!HoldsNoControls(body.data(), body.size())) std::abort();
}

void DiscardConsole(const void*, size_t) {}

HostState& Host() {
    static HostState* host = [] {
        LogSetConsoleWriter(&DiscardConsole, true);
        LogInitConsole();
        LogSetLineObserver(&CheckLine);
        auto* h = new HostState();
        h->options.boardCount = kBoards;
        for (uint32_t b = 0; b < kBoards; ++b) h->boards[b].eventCreated = true;
        SetActiveHost(h);
        return h;
    }();
    return *host;
}

std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    return copy;
}

// A board message through the library's two calls; with bit 0 of the shape made a debug text
// (destination high half 0x0B10), with bit 1 its length field made the bytes given.
void DeliverMessage(HostState& host, uint8_t shape, uint32_t board, const uint8_t* data, size_t size) {
    uint32_t announced = static_cast<uint32_t>(size);
    void* buffer = nullptr;
    uint32_t written = 0;
    if (HandleLibraryCallback(host, board, VEXOIOCTL_ALLOC_MES_FROM_BOARD, &announced, 4, &buffer, 4, &written) != 0 ||
        !buffer)
        return;
    if (size) std::memcpy(buffer, data, size);
    auto* m = static_cast<uint8_t*>(buffer);
    if ((shape & 1) && size >= 8) WriteU32(m + 4, 0x0B100000 | (ReadU32(m + 4) & 0xFFFF));
    if ((shape & 2) && size >= 2) WriteU16(m, static_cast<uint16_t>(size));
    HandleLibraryCallback(host, board, VEXOIOCTL_MES_FROM_BOARD, &buffer, 4, nullptr, 0, nullptr);
}

void ResultCode(HostState& host, uint8_t argument, uint32_t board, const uint8_t* data, size_t size) {
    uint32_t code = 512 + (argument & 0x7F);
    std::unique_ptr<uint8_t[]> record = ExactCopy(data, size);
    if (code == VEXOIOCTL_ALLOC_MES_FROM_BOARD || code == VEXOIOCTL_MES_FROM_BOARD) {
        // Any record for the two message codes as well (sizes and pointers as they come).
        HandleLibraryCallback(host, board, code, size ? record.get() : nullptr, static_cast<uint32_t>(size),
                              size ? record.get() : nullptr, static_cast<uint32_t>(size), nullptr);
        return;
    }
    host.boards[board].ExpectedCode = (argument & 0x80) ? code - 256 : 0;
    HandleLibraryCallback(host, board, code, size ? record.get() : nullptr, static_cast<uint32_t>(size), nullptr, 0,
                          nullptr);
}

// The element type and the count per line come first; the rest are the elements (a prefix of
// their own, with bit 1 of the argument).
void ArrayDump(uint8_t argument, const uint8_t* data, size_t size) {
    if (size < 2) return;
    uint8_t type = data[0];
    uint16_t perLine = data[1];
    std::unique_ptr<uint8_t[]> elements = ExactCopy(data + 2, size - 2);
    std::string prefix(reinterpret_cast<const char*>(data + 2), std::min<size_t>(size - 2, 40));
    const char* shownPrefix = (argument & 2) ? prefix.c_str() : nullptr;
    int count = static_cast<int>((size - 2) / ArrayElementSize(type));
    int level = argument >> 4;
    if (argument & 1)
        LogArray(level, 1, ".\\fuzz", shownPrefix, elements.get(), type, count);
    else
        LogArrayLines(level, 1, ".\\fuzz", shownPrefix, elements.get(), type, count, perLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HostState& host = Host();
    size_t at = 0;
    while (at + 4 <= size) {
        uint8_t kind = data[at];
        uint8_t argument = data[at + 1];
        uint32_t board = (kind >> 2) & 3;  // 3: one more than configured
        size_t length = ReadU16(data + at + 2);
        at += 4;
        if (length > size - at) length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        switch (kind & 3) {
            case 0:
                DeliverMessage(host, argument, board, payload, length);
                break;
            case 2:
                ArrayDump(argument, payload, length);
                break;
            default:
                ResultCode(host, argument, board, payload, length);
                break;
        }
    }
    return 0;
}
