#pragma once
// A board's resource map as the firmware sends it (common/resource_map.h): a header message
// announcing the number of entries, then one 36-byte message per entry, all of format 0 with
// destination 0x0B140000 (the host, module 0x14) and source module 0x14.
//
// Address words: bits 28..31 the board number, 24..27 the board's core, 16..21 module 0x14;
// bits 0..15 the channel address for a channel, 0xF000 + the mezzanine number for a
// mezzanine, 0 for the board entry and every other entry.
#include <cstdint>
#include <vector>

#include "tirm/tirm_bench.h"

namespace boardsim {

constexpr uint32_t kResourceMapDestination = 0x0B140000;

uint32_t TirmChannelWord(uint32_t board, uint32_t core, uint16_t channel);

std::vector<std::vector<uint8_t>> ResourceMapMessages(const std::vector<TirmMapItem>& map, uint32_t board,
                                                      uint32_t core);

}  // namespace boardsim
