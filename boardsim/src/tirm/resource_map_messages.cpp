/*
 * Turns a board's list of map items into the messages that describe it: a header message with the
 * number of items, then one message per item in the order of the list. MapMessage builds the
 * common frame and EntryOf the entry copied into it.
 */
#include "tirm/resource_map_messages.h"

#include <algorithm>
#include <iterator>

#include "common/resource_map.h"

namespace boardsim {

// Only the low 12 bits of the channel are used, so 0x1010 gives the same word as 0x010.
uint32_t TirmChannelWord(uint32_t board, uint32_t core, uint16_t channel) {
    return BoardAddress::Make(board, core, MODULE_TIRM, channel & 0xFFFu).word;
}

namespace {

// The kind decides the last part of the address: a channel uses its number, mezzanine 2 uses
// 0xF002, and the rest use 0. Only a mezzanine also passes on its type and number.
ResourceEntry EntryOf(const TirmMapItem& item, uint32_t board, uint32_t core) {
    switch (item.kind) {
        case TirmMapItem::Kind::Channel:
            return ResourceEntry::Make(TirmChannelWord(board, core, item.channel), item.type);
        case TirmMapItem::Kind::Mezzanine:
            return ResourceEntry::Make(
                BoardAddress::Make(board, core, MODULE_TIRM, 0xF000u | item.mezzanineNumber).word, item.type,
                item.mezzanineType, item.mezzanineNumber);
        case TirmMapItem::Kind::Board:
        case TirmMapItem::Kind::Other:
            break;
    }
    return ResourceEntry::Make(BoardAddress::Make(board, core, MODULE_TIRM, 0).word, item.type);
}

// size goes into the header as 16 bits, so it must not exceed 65535. Bytes not written here stay
// zero.
std::vector<uint8_t> MapMessage(size_t size, uint32_t codeWord, uint32_t board, uint32_t core) {
    std::vector<uint8_t> m(size, 0);
    WriteMessageHeader(m.data(), static_cast<uint16_t>(size), kFormatOther, 0, kResourceMapDestination,
                       BoardAddress::Make(board, core, MODULE_TIRM, 0).word);
    WriteU32(m.data() + kCodeWordOffset, codeWord);
    return m;
}

}  // namespace

std::vector<std::vector<uint8_t>> ResourceMapMessages(const std::vector<TirmMapItem>& map, uint32_t board,
                                                      uint32_t core) {
    std::vector<std::vector<uint8_t>> messages;
    // An empty map gives no messages at all, not a header with count 0; three items give four
    // messages.
    if (map.empty()) return messages;
    messages.push_back(MapMessage(kCodeWordMessageSize,
                                  ResourceMapHeaderCodeWord(static_cast<uint16_t>(map.size())), board, core));
    for (const auto& item : map) {
        std::vector<uint8_t> m =
            MapMessage(kResourceEntryMessageSize, kResourceMapEntryCodeWord, board, core);
        ResourceEntry e = EntryOf(item, board, core);
        std::copy(std::begin(e.bytes), std::end(e.bytes), m.begin() + kResourceEntryOffset);
        messages.push_back(std::move(m));
    }
    return messages;
}

}  // namespace boardsim
