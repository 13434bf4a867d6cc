/*
 * Looks up channel settings and builds the resource maps of a bench. Channel setups are optional
 * extras kept beside the map: a channel can be in the map without one, and the lookups then fall
 * back to the bench-wide script. The default bench is assembled from a board entry followed by
 * mezzanine groups.
 */
#include "tirm/tirm_bench.h"

#include "common/resource_map.h"

namespace boardsim {

bool TirmBoardSetup::HasChannel(uint16_t address) const {
    for (const auto& item : map)
        if (item.kind == TirmMapItem::Kind::Channel && item.channel == address) return true;
    return false;
}

const TirmChannelSetup* TirmBench::ChannelSetup(uint32_t board, uint16_t address) const {
    if (board >= VEXO_MAX_BOARDS) return nullptr;
    // find does not insert, so asking about a channel leaves the bench unchanged; null means that
    // no channel key named it.
    auto it = boards[board].channels.find(address);
    return it == boards[board].channels.end() ? nullptr : &it->second;
}

const SignalScript& TirmBench::ScriptOf(uint32_t board, uint16_t address) const {
    const TirmChannelSetup* setup = ChannelSetup(board, address);
    return setup && setup->script ? *setup->script : script;
}

uint16_t DefaultTirmBoardType(uint32_t board) {
    return board % 2 == 0 ? kBoardTypeSheran5 : kBoardTypeTisna1;
}

void AddTirmMezzanine(std::vector<TirmMapItem>& map, uint16_t mezzanineType, uint8_t number,
                      uint32_t channels) {
    TirmMapItem mezzanine;
    mezzanine.kind = TirmMapItem::Kind::Mezzanine;
    mezzanine.type = kEntryTypeMezzanine;
    mezzanine.mezzanineType = mezzanineType;
    mezzanine.mezzanineNumber = number;
    map.push_back(mezzanine);
    for (uint32_t c = 0; c < channels; ++c) {
        TirmMapItem channel;
        channel.kind = TirmMapItem::Kind::Channel;
        channel.type = kEntryTypeChannel;
        // Number 2 with c = 7 gives 2 * 16 + 7 = 0x27. Number 255 with 16 channels ends at 0xFFF,
        // the top of the channel address range.
        channel.channel = static_cast<uint16_t>(number * kChannelsPerMezzanineSlot + c);
        map.push_back(channel);
    }
}

namespace {

std::vector<TirmMapItem> BoardOnly(uint32_t board) {
    TirmMapItem item;
    item.kind = TirmMapItem::Kind::Board;
    item.type = DefaultTirmBoardType(board);
    return {item};
}

}  // namespace

TirmBench DefaultTirmBench() {
    TirmBench t;
    t.boards[0].map = BoardOnly(0);
    AddTirmMezzanine(t.boards[0].map, kMezzanineTirm4, 1, 4);
    AddTirmMezzanine(t.boards[0].map, kMezzanineTirm8, 2, 8);
    t.boards[1].map = BoardOnly(1);
    AddTirmMezzanine(t.boards[1].map, kMezzanineTirm4, 1, 4);
    return t;
}

}  // namespace boardsim
