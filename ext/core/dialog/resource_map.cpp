// OnResourceMap: the tree of a board from its resource map. A header (flags non-zero) announces
// the entries to come and drops what the board showed before; each entry then adds the board,
// a TIRM mezzanine or a channel of the current mezzanine.
#include "common/resource_map.h"

#include <algorithm>
#include <new>

#include "plugin/ext_log.h"
#include "dialog/tirm_dialog.h"

namespace {

// Records come from the heap of a long-running host: an entry whose record cannot be had is
// ignored, as the map's other failures are.
template <class Record, class... Arguments>
std::unique_ptr<Record> NewRecord(Arguments&&... arguments) {
    return std::unique_ptr<Record>(new (std::nothrow) Record(std::forward<Arguments>(arguments)...));
}

template <class Table>
std::unique_ptr<Table> NewTable() {
    return std::unique_ptr<Table>(new (std::nothrow) Table{});
}

bool IsTirmMezzanineType(uint16_t type) {
    return type == kMezzanineTirm4 || type == kMezzanineTirm8 || type == kMezzanineTirm4b;
}

constexpr uint32_t kRomRequestPauseMs = 70;

}  // namespace

void CTIRMDlg::OnResourceMap(const uint8_t* message, uint32_t length) {
    if (!message || length < kCodeWordMessageSize) return;
    CodeWord code = MessageCodeWord(message);
    if (code.Code() != MSG_RESMAP) return;
    // The host stamps the board's index into the source word before it offers the message.
    uint32_t board = MessageSource(message).Board();
    if (code.Flags() != 0) {
        StartResourceMap(board, static_cast<uint16_t>(code.Count()));
        return;
    }
    // Both the bytes we hold and the message's own length must cover the entry.
    uint32_t extent = std::min<uint32_t>(length, MessageLength(message));
    if (extent < kResourceEntryMessageSize || nEntriesLeft[board] == 0) return;
    --nEntriesLeft[board];
    AddResourceEntry(board, ResourceEntry::Read(message + kResourceEntryOffset));
}

void CTIRMDlg::StartResourceMap(uint32_t board, uint16_t entries) {
    nEntriesLeft[board] = entries;
    nCurMez[board] = kMezzanineSlots;
    TreeNode* boardItem = hBoardItem[board];
    if (!boardItem) return;
    // Out of the tables first: nothing that runs while the items go (a message box of a stop
    // command lets the view deliver timers) can reach them any more.
    ForgetBoard(board);
    WalkSubtree(boardItem, [this](TreeNode* item) { RemoveItem(item); });
}

void CTIRMDlg::AddResourceEntry(uint32_t board, const ResourceEntry& entry) {
    uint16_t type = entry.Type();
    if (IsBoardEntryType(type))
        AddBoard(board, entry);
    else if (type == kEntryTypeMezzanine && hBoardItem[board])
        AddMezzanine(board, entry);
    else if (type == kEntryTypeChannel && nCurMez[board] < kMezzanineSlots)
        AddChannel(board, entry);
    else if (type != kEntryTypeSkipped)
        nCurMez[board] = kMezzanineSlots;  // anything else ends the current mezzanine
}

void CTIRMDlg::AddBoard(uint32_t board, const ResourceEntry& entry) {
    auto record = NewRecord<ItemRecord>(ITEM_BOARD, entry, static_cast<uint16_t>(board), uint8_t{0});
    if (!record) return;
    TreeNode* item = InsertTreeItem(nullptr, std::move(record));
    hBoardItem[board] = item;
    if (item) {
        if (board == 0) View().SelectItem(item);
        pMezItems[board] = NewTable<std::array<TreeNode*, kMezzanineSlots>>();
        pChanItems[board] = NewTable<std::array<TreeNode*, kChannelAddresses>>();
    }
    nCurMez[board] = kMezzanineSlots;
}

void CTIRMDlg::AddMezzanine(uint32_t board, const ResourceEntry& entry) {
    // Other mezzanines are not shown; channels that follow stay with the last TIRM mezzanine.
    if (!IsTirmMezzanineType(entry.MezzanineType())) return;
    uint8_t slot = std::min<uint8_t>(entry.MezzanineNumber(), kMezzanineSlots - 1);
    auto record = NewRecord<ItemRecord>(ITEM_MEZZANINE, entry, static_cast<uint16_t>(board), slot);
    if (!record) return;
    TreeNode* item = InsertTreeItem(hBoardItem[board], std::move(record));
    if (pMezItems[board]) (*pMezItems[board])[slot] = item;
    nCurMez[board] = slot;
    nNextChanNo[board] = 0;
}

// A channel address of 256 or more has no place in the board's channel table. Its item is shown
// under its mezzanine but not filed: replies and timers find channels only through the table, so
// nothing could ever answer or drive it. Its ROM is therefore not read (no pause is spent on it),
// it stays in CS_IDLE ("Состояние неизвестно"), and a WARN line tells the operator why.
void CTIRMDlg::AddChannel(uint32_t board, const ResourceEntry& entry) {
    uint8_t mezzanine = nCurMez[board];
    auto record =
        NewRecord<ChannelRecord>(entry, static_cast<uint16_t>(board), mezzanine, nNextChanNo[board]);
    if (!record) return;
    ++nNextChanNo[board];
    TreeNode* parent = pMezItems[board] ? (*pMezItems[board])[mezzanine] : nullptr;
    TreeNode* item = InsertTreeItem(parent ? parent : hBoardItem[board], std::move(record));
    if (!item) return;
    uint32_t address = TirmChannelAddress(entry.Address());
    if (address >= kChannelAddresses) {
        ExtLogPrintf(
            EXT_LOG_WARN, __LINE__, kDlgFile,
            "Channel address 0x%03X of board %u is outside the channel table (0..255): the channel is "
            "shown but cannot be served",
            address, board);
        return;
    }
    if (!pChanItems[board]) return;
    (*pChanItems[board])[address] = item;
    RequestRom(item);
}

void CTIRMDlg::RequestRom(TreeNode* item) {
    // Spaces the ROM reads that reach the board.
    clock_.Sleep(kRomRequestPauseMs);
    ChannelRecord& channel = *item->Channel();
    SendTirmCommand(channel, TIRM_CMD_READ_MEZROM, 0, 0, nullptr);
    channel.state = CS_ROM_REQUEST;
    RedrawItem(item);
}
