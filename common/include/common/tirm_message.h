#pragma once
// TIRM messages: the commands the calibration extension sends to one analog channel of a TIRM
// mezzanine, and the channel's replies. Both carry the board message header (board_message.h)
// and a command header at offset 12:
//
//   offset 12  u8  command code (commands) / message type (replies)
//          13  u8  command argument (commands) / words per frame (DATA replies)
//          14  u16 payload length in bytes
//          16  payload
//
// Commands go to the channel's address word (its resource entry's first word) and come from
// the same word with bits 24..31 replaced by 0x0B. Replies come from the channel: bits 28..31
// the board, bits 16..21 MODULE_TIRM, bits 0..11 the channel's address on its board.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/board_message.h"

constexpr size_t kTirmHeaderSize = 16;
constexpr size_t kTirmCodeOffset = 12;
constexpr size_t kTirmArgumentOffset = 13;
constexpr size_t kTirmPayloadLengthOffset = 14;

// Command codes.
constexpr uint8_t TIRM_CMD_ACQUIRE = 1;       // argument 1: start streaming DATA, 0: stop
constexpr uint8_t TIRM_CMD_READ_MEZROM = 3;   // answered by one MEZROM reply
constexpr uint8_t TIRM_CMD_WRITE_MEZROM = 5;  // payload: MezRomRecord; answered by one MEZROM reply

// Reply types.
constexpr uint8_t TIRM_MSG_DATA = 2;    // frames of signed 16-bit samples: W0, W1, UW, US, ...
constexpr uint8_t TIRM_MSG_MEZROM = 4;  // payload: MezRomRecord

// Samples per second of every stream of a channel.
constexpr uint32_t kTirmSampleRate = 500;
// Frame words of a DATA reply that carry streams: W0, W1, UW, US.
constexpr uint32_t kTirmStreams = 4;

// Source word of a command to the channel at this address word.
constexpr uint32_t TirmCommandSource(uint32_t channelAddress) {
    return (channelAddress & 0x00FFFFFFu) | 0x0B000000u;
}
// The channel address on its board (bits 0..11 of an address word).
constexpr uint32_t TirmChannelAddress(uint32_t addressWord) {
    return addressWord & 0xFFFu;
}

// The 6-byte calibration record of one channel: Mul0 word, Sub1 word (signed), MulU word.
// All three 0xFFFF is the erased record.
struct MezRomRecord {
    uint16_t mul0 = 0xFFFF;
    int16_t sub1 = -1;
    uint16_t mulU = 0xFFFF;

    static constexpr size_t kSize = 6;

    static MezRomRecord Erased() { return MezRomRecord{}; }
    bool IsErased() const {
        return mul0 == 0xFFFF && static_cast<uint16_t>(sub1) == 0xFFFF && mulU == 0xFFFF;
    }
    bool operator==(const MezRomRecord&) const = default;

    // Little-endian wire form.
    void Write(uint8_t* p) const {
        WriteU16(p, mul0);
        WriteU16(p + 2, static_cast<uint16_t>(sub1));
        WriteU16(p + 4, mulU);
    }
    static MezRomRecord Read(const uint8_t* p) {
        return MezRomRecord{ReadU16(p), static_cast<int16_t>(ReadU16(p + 2)), ReadU16(p + 4)};
    }
};

// Views of the command header; the caller guarantees kTirmHeaderSize bytes.
inline uint8_t TirmCode(const uint8_t* m) {
    return m[kTirmCodeOffset];
}
inline uint8_t TirmArgument(const uint8_t* m) {
    return m[kTirmArgumentOffset];
}
inline uint16_t TirmPayloadLength(const uint8_t* m) {
    return ReadU16(m + kTirmPayloadLengthOffset);
}

// Writes a whole TIRM message (header, command header, payload) into out, which must hold
// kTirmHeaderSize + payloadLength bytes. Returns the total length.
inline uint16_t WriteTirmMessage(uint8_t* out, uint32_t destination, uint32_t source, uint8_t code,
                                 uint8_t argument, const void* payload, uint16_t payloadLength) {
    uint16_t length = static_cast<uint16_t>(kTirmHeaderSize + payloadLength);
    WriteMessageHeader(out, length, kFormatTirm, kFormatArgumentTirm, destination, source);
    out[kTirmCodeOffset] = code;
    out[kTirmArgumentOffset] = argument;
    WriteU16(out + kTirmPayloadLengthOffset, payloadLength);
    if (payloadLength > 0) std::memcpy(out + kTirmHeaderSize, payload, payloadLength);
    return length;
}
