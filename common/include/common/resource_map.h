#pragma once
// A board's resource map: what the board carries, sent by module 0x14 as format-0 messages
// with a code word (board_message.h). The first message (flags non-zero, message code 13)
// announces how many entry messages follow; each entry message (flags 0, message code 13)
// holds one ResourceEntry at bytes 16..35. The map is sent again whenever a resource-map
// request reaches the board.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/board_message.h"

constexpr size_t kResourceEntryOffset = 16;
constexpr size_t kResourceEntrySize = 20;
constexpr size_t kResourceEntryMessageSize = kResourceEntryOffset + kResourceEntrySize;  // 36

// Entry types (offset 4). A board entry has the top four bits 1 and the board type below.
constexpr uint16_t kEntryTypeMezzanine = 0x3103;
constexpr uint16_t kEntryTypeChannel = 0x5303;
constexpr uint16_t kEntryTypeSkipped = 0x4203;
constexpr bool IsBoardEntryType(uint16_t type) {
    return (type >> 12) == 1;
}

// Mezzanine types (offset 8 of a mezzanine entry) shown as TIRM mezzanines.
constexpr uint16_t kMezzanineTirm4 = 0x2014;
constexpr uint16_t kMezzanineTirm8 = 0x2015;
constexpr uint16_t kMezzanineTirm4b = 0x2FF3;

// Board types of board entries (the whole type word).
constexpr uint16_t kBoardTypeSheran5 = 0x1111;
constexpr uint16_t kBoardTypeTisna1 = 0x1114;
constexpr uint16_t kBoardTypeTisna2 = 0x1115;
constexpr uint16_t kBoardTypeTisna3 = 0x1116;

// The 20-byte entry as it travels (little-endian):
//   0 u32 address word (a channel's: the destination of its TIRM commands)
//   4 u16 type, 6 u16 reserved, 8 u16 mezzanine type, 10 u8 mezzanine number, 11 9 bytes reserved
struct ResourceEntry {
    uint8_t bytes[kResourceEntrySize] = {};

    uint32_t Address() const { return ReadU32(bytes); }
    uint16_t Type() const { return ReadU16(bytes + 4); }
    uint16_t MezzanineType() const { return ReadU16(bytes + 8); }
    uint8_t MezzanineNumber() const { return bytes[10]; }

    static ResourceEntry Read(const uint8_t* p) {
        ResourceEntry e;
        std::memcpy(e.bytes, p, kResourceEntrySize);
        return e;
    }
    static ResourceEntry Make(uint32_t address, uint16_t type, uint16_t mezzanineType = 0,
                              uint8_t mezzanineNumber = 0) {
        ResourceEntry e;
        WriteU32(e.bytes, address);
        WriteU16(e.bytes + 4, type);
        WriteU16(e.bytes + 8, mezzanineType);
        e.bytes[10] = mezzanineNumber;
        return e;
    }
};

// Code word of the map's first message: flags non-zero, MSG_RESMAP, the entry count.
constexpr uint32_t ResourceMapHeaderCodeWord(uint16_t entries, uint8_t flags = 1) {
    return (static_cast<uint32_t>(flags) << 24) | (MSG_RESMAP << 16) | entries;
}
constexpr uint32_t kResourceMapEntryCodeWord = MSG_RESMAP << 16;

// Writes the 16-byte resource-map request into out.
inline void WriteResourceMapRequest(uint8_t* out) {
    WriteMessageHeader(out, kResourceMapRequestSize, kFormatOther, 0, kResourceMapAddress,
                       kResourceMapAddress);
    WriteU32(out + kCodeWordOffset, kResourceMapRequestCodeWord);
}
