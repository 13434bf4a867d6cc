#pragma once
// Board messages as the dialog receives them: resource maps and TIRM replies, with the board's
// index in the source word as the host stamps it.
#include <cstdint>
#include <vector>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "common/tirm_message.h"

using Message = std::vector<uint8_t>;

// The address word of a channel: board, node 0, module 0x14, channel address in bits 0..11.
constexpr uint32_t ChannelAddressWord(uint32_t board, uint32_t address) {
    return BoardAddress::Make(board, 0, MODULE_TIRM, address).word;
}

// Resource-map messages of a board.
Message ResMapHeader(uint32_t board, uint16_t entries, uint8_t flags = 1);
Message ResMapEntry(uint32_t board, const ResourceEntry& entry);
// An entry message cut to length bytes (below 36: too short to hold its entry).
Message ShortResMapEntry(uint32_t board, const ResourceEntry& entry, uint16_t length);

// Entries.
ResourceEntry BoardEntry(uint16_t boardType = kBoardTypeTisna1);
ResourceEntry MezzanineEntry(uint16_t mezzanineType, uint8_t number);
ResourceEntry ChannelEntry(uint32_t board, uint32_t address);
ResourceEntry OtherEntry(uint16_t type);

// A whole map: the header with the entry count, then one message per entry.
std::vector<Message> ResMap(uint32_t board, const std::vector<ResourceEntry>& entries);

// A TIRM reply from a channel: type, words per frame (DATA) and payload.
Message TirmReply(uint32_t board, uint32_t address, uint8_t type, uint8_t wordsPerFrame,
                  const std::vector<uint8_t>& payload);
// DATA of frames first..first+frames-1 (four words each): 50 Hz on both wires around 2060 and
// 2040 counts, 150 Hz on wire 1 only, so that the difference's strongest line is at 50 Hz.
Message ViewSineData(uint32_t board, uint32_t address, unsigned first, unsigned frames);
// A message with only a header: format and source module as given.
Message HeaderOnly(uint8_t format, uint32_t sourceModule, uint16_t length = kMessageHeaderSize);
