#pragma once
// The message exchanged with boards: a length-prefixed run of little-endian 32-bit words.
//
//   offset 0  u16 length (whole message in bytes, header included)
//          2  u8  format (0x47 'G': TIRM message with a command header at 12; 0: other)
//          3  u8  format argument
//          4  u32 destination BoardAddress
//          8  u32 source BoardAddress
//   Debug texts and module-0x14 messages of format 0 carry a code word at 12.
//
// BoardAddress: bits 28..31 board index, 24..27 node (core), 22..23 unused, 16..21 module,
// 0..15 sub-address.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ext_message.h"

constexpr size_t kMessageHeaderSize = 12;
constexpr uint8_t kFormatTirm = 0x47;  // 'G'
constexpr uint8_t kFormatOther = 0;
constexpr uint8_t kFormatArgumentTirm = 2;  // in every G message the extension sends

// Messages from boards must be shorter than the host's single receive buffer.
constexpr size_t kReceiveBufferSize = 8192;
// Bytes of messages each inbound and outbound queue holds.
constexpr size_t kMessageQueueCapacity = 131072;

constexpr uint32_t MODULE_DEBUGTEXT = 0x10;
constexpr uint32_t MODULE_BLOCKTEST = 0x11;
constexpr uint32_t MODULE_TIRM = 0x14;

constexpr uint32_t kDebugTextDestinationHigh = 0x0B10;  // destination bits 16..31 of a debug text
constexpr uint32_t kBlockTestSource = 0x0B110000;
constexpr uint32_t kBlockTestDestination = 0x0A110000;  // | board << 28
constexpr uint32_t kResourceMapAddress = 0x0A140000;
constexpr uint32_t kHostNode = 0xB;  // with board bits 0: the host PC
// The extensions' C view of the same layout.
static_assert(kMessageHeaderSize == VEXO_MESSAGE_HEADER_SIZE && MODULE_DEBUGTEXT == VEXO_MODULE_DEBUGTEXT &&
              kHostNode == VEXO_NODE_HOST);

constexpr uint32_t BlockTestDestination(uint32_t board) {
    return kBlockTestDestination | ((board & 0xF) << 28);
}

// The code word at offset 12 of format-0 module-0x14 messages.
constexpr size_t kCodeWordOffset = 12;
constexpr size_t kCodeWordMessageSize = kCodeWordOffset + 4;  // smallest message with a code word
constexpr uint32_t MSG_RESMAP = 13;                           // every message of a resource map
constexpr uint32_t kResourceMapRequestCodeWord = 0xFF000000;
constexpr size_t kResourceMapRequestSize = 16;

// Offsets of the debug-text fields.
constexpr size_t kDebugTimeOffset = 12;
constexpr size_t kDebugLineOffset = 16;
constexpr size_t kDebugLevelOffset = 18;
constexpr size_t kDebugFileOffset = 19;
constexpr size_t kDebugFileFieldSize = 17;
constexpr size_t kDebugTextOffset = 36;

// Little-endian field access on raw bytes (no alignment needed).
inline uint16_t ReadU16(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t ReadU32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline void WriteU16(void* p, uint16_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(void* p, uint32_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

// Fields of an address word.
struct BoardAddress {
    uint32_t word = 0;

    constexpr uint32_t Board() const { return word >> 28; }
    constexpr uint32_t Node() const { return (word >> 24) & 0xF; }
    constexpr uint32_t Module() const { return (word >> 16) & 0x3F; }
    constexpr uint32_t Sub() const { return word & 0xFFFF; }
    constexpr uint32_t High() const { return word >> 16; }

    static constexpr BoardAddress Make(uint32_t board, uint32_t node, uint32_t module, uint32_t sub) {
        return BoardAddress{((board & 0xF) << 28) | ((node & 0xF) << 24) | ((module & 0x3F) << 16) |
                            (sub & 0xFFFF)};
    }
    // The same address with its board bits replaced.
    constexpr BoardAddress WithBoard(uint32_t board) const {
        return BoardAddress{(word & 0x0FFFFFFFu) | ((board & 0xF) << 28)};
    }
};

// Fields of a code word: bits 24..31 flags (non-zero in the first message of a resource map),
// 16..23 message code, 0..15 in a resource map's first message the number of entries to follow.
struct CodeWord {
    uint32_t word = 0;

    constexpr uint32_t Flags() const { return word >> 24; }
    constexpr uint32_t Code() const { return (word >> 16) & 0xFF; }
    constexpr uint32_t Count() const { return word & 0xFFFF; }
};

// Views of a message header; the caller guarantees at least kMessageHeaderSize bytes.
inline uint16_t MessageLength(const uint8_t* m) {
    return ReadU16(m);
}
inline uint8_t MessageFormat(const uint8_t* m) {
    return m[2];
}
inline uint8_t MessageFormatArgument(const uint8_t* m) {
    return m[3];
}
inline BoardAddress MessageDestination(const uint8_t* m) {
    return BoardAddress{ReadU32(m + 4)};
}
inline BoardAddress MessageSource(const uint8_t* m) {
    return BoardAddress{ReadU32(m + 8)};
}
// The caller guarantees at least kCodeWordMessageSize bytes.
inline CodeWord MessageCodeWord(const uint8_t* m) {
    return CodeWord{ReadU32(m + kCodeWordOffset)};
}

// Writes the board index into bits 28..31 of the source word, bits 0..27 kept.
inline void StampSourceBoard(uint8_t* m, uint32_t board) {
    WriteU32(m + 8, MessageSource(m).WithBoard(board).word);
}

inline void WriteMessageHeader(uint8_t* m, uint16_t length, uint8_t format, uint8_t argument,
                               uint32_t destination, uint32_t source) {
    WriteU16(m, length);
    m[2] = format;
    m[3] = argument;
    WriteU32(m + 4, destination);
    WriteU32(m + 8, source);
}

// A board debug text: destination bits 16..31 equal 0x0B10.
inline bool IsDebugTextDestination(BoardAddress destination) {
    return destination.High() == kDebugTextDestinationHigh;
}

// How an extension treats a message it is offered.
enum class OfferClass {
    Rejected,       // shorter than the header: refused with result 1
    QueueAndClaim,  // TIRM message (format 'G', source module 0x14)
    QueueOnly,      // format 0 of module 0x14: queued, and the host logs it too
    Ignore,         // anything else
};

OfferClass ClassifyOfferedMessage(const uint8_t* message, size_t size);

// Where the extension's UI thread hands a queued message.
enum class QueuedClass {
    ResourceMap,  // format 0, source module 0x14, message code 13
    Tirm,         // format 'G', source module 0x14
    Drop,         // anything else, including a format-0 message too short for its code word
};

QueuedClass ClassifyQueuedMessage(const uint8_t* message, size_t size);
