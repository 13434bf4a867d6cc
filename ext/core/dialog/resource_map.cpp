// OnResourceMap: the tree of a board from its resource map. A header (flags non-zero) announces
// the entries to come and drops what the board showed before; each entry then adds the board,
// a TIRM mezzanine or a channel of the current mezzanine.
#include "common/resource_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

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

bool SameEntry(const ResourceEntry& a, const ResourceEntry& b) {
    return std::memcmp(a.bytes, b.bytes, kResourceEntrySize) == 0;
}

}  // namespace

std::string TreeReadyLine(uint32_t channels, uint64_t milliseconds) {
    return "ROM records of " + std::to_string(channels) + " channels read in " + std::to_string(milliseconds) +
           " ms";
}

void CTIRMDlg::OnResourceMap(const uint8_t* message, uint32_t length) {
    if (!message || length < kCodeWordMessageSize) return;
    CodeWord code = MessageCodeWord(message);
    if (code.Code() != MSG_RESMAP) return;
    // The host stamps the board's index into the source word before it offers the message.
    uint32_t board = MessageSource(message).Board();
    if (code.Flags() != 0) {
        if (!mapSeen_) {
            mapSeen_ = true;
            firstMapMs_ = clock_.Milliseconds();
        }
        const uint16_t entries = static_cast<uint16_t>(code.Count());
        KeptMap& kept = keptMaps_[board];
        if (hBoardItem[board] && kept.announced == entries && kept.entries.size() == entries && entries != 0) {
            // Possibly the same map again: the board keeps its tree unless an entry differs.
            nEntriesLeft[board] = entries;
            kept.comparing = true;
            kept.matched = 0;
            return;
        }
        kept = KeptMap{};
        kept.announced = entries;
        StartResourceMap(board, entries);
        return;
    }
    // Both the bytes we hold and the message's own length must cover the entry.
    uint32_t extent = std::min<uint32_t>(length, MessageLength(message));
    if (extent < kResourceEntryMessageSize || nEntriesLeft[board] == 0) return;
    const ResourceEntry entry = ResourceEntry::Read(message + kResourceEntryOffset);
    KeptMap& kept = keptMaps_[board];
    if (kept.comparing) {
        if (SameEntry(kept.entries[kept.matched], entry)) {
            --nEntriesLeft[board];
            if (++kept.matched == kept.entries.size()) {
                kept.comparing = false;
                if (!treeBuilding_) mapSeen_ = false;  // nothing to read: no build started
            }
            return;
        }
        RebuildFromRepeatedMap(board);
    }
    --nEntriesLeft[board];
    TakeMapEntry(board, entry);
}

void CTIRMDlg::TakeMapEntry(uint32_t board, const ResourceEntry& entry) {
    keptMaps_[board].entries.push_back(entry);
    AddResourceEntry(board, entry);
}

// The repeated map differs after all: the board starts over as after a new header, and the
// entries that matched are taken again in their order.
void CTIRMDlg::RebuildFromRepeatedMap(uint32_t board) {
    KeptMap& kept = keptMaps_[board];
    std::vector<ResourceEntry> matched(kept.entries.begin(),
                                       kept.entries.begin() + static_cast<std::ptrdiff_t>(kept.matched));
    const uint16_t announced = kept.announced;
    const uint16_t left = nEntriesLeft[board];
    kept = KeptMap{};
    kept.announced = announced;
    StartResourceMap(board, left);
    for (const ResourceEntry& entry : matched) TakeMapEntry(board, entry);
}

void CTIRMDlg::StartResourceMap(uint32_t board, uint16_t entries) {
    nEntriesLeft[board] = entries;
    nCurMez[board] = kMezzanineSlots;
    // The reads the board's old channels still owed go with them; its pace stays.
    romReads_[board].waiting.clear();
    romAwaitedCount_ -= static_cast<uint32_t>(romAwaited_[board].count());
    romAwaited_[board].reset();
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

// The channel shows its read as asked at once; the read itself waits for the board's pace.
void CTIRMDlg::RequestRom(TreeNode* item) {
    ChannelRecord& channel = *item->Channel();
    channel.state = CS_ROM_REQUEST;
    RedrawItem(item);
    const uint32_t board = channel.board;
    romReads_[board].waiting.emplace_back(TirmChannelAddress(channel.AddressWord()), TreeNodeRef(item));
    treeBuilding_ = true;
    ReadWaitingRoms(board);
}

// Sends the board's next read unless the board's timer runs: every read starts the timer for
// the spacing, and while it runs the board's later reads wait for it. Reads of other boards do
// not wait for this one.
void CTIRMDlg::ReadWaitingRoms(uint32_t board) {
    RomReads& reads = romReads_[board];
    while (!reads.timerArmed && !reads.waiting.empty()) {
        const auto [address, asked] = reads.waiting.front();
        reads.waiting.pop_front();
        // Only the item still filed there is the channel that asked (the board may have been
        // rebuilt meanwhile).
        TreeNode* item = TableItem(board, address);
        if (!asked.Is(item)) continue;
        reads.timerArmed = true;
        View().SetTimer(RomReadTimerId(board), kRomReadTimerMs);
        if (!romAwaited_[board].test(address)) {
            romAwaited_[board].set(address);
            ++romAwaitedCount_;
        }
        // Last: a refusal's message box lets the view deliver other events.
        SendTirmCommand(*item->Channel(), TIRM_CMD_READ_MEZROM, 0, 0, nullptr);
    }
}

// The spacing since the board's last read is over: its next read may go.
void CTIRMDlg::OnRomReadTimer(uint32_t board) {
    View().KillTimer(RomReadTimerId(board));
    romReads_[board].timerArmed = false;
    ReadWaitingRoms(board);
}

// A well-formed ROM record from a channel whose read went out (the drain calls it before the
// reply is handled).
void CTIRMDlg::NoteRomReply(const uint8_t* message, uint32_t length) {
    if (romAwaitedCount_ == 0) return;
    const uint32_t extent = std::min<uint32_t>(length, MessageLength(message));
    if (extent < kTirmHeaderSize + MezRomRecord::kSize || TirmCode(message) != TIRM_MSG_MEZROM ||
        TirmPayloadLength(message) != MezRomRecord::kSize)
        return;
    const BoardAddress source = MessageSource(message);
    const uint32_t address = TirmChannelAddress(source.word);
    if (address >= kChannelAddresses || !romAwaited_[source.Board()].test(address)) return;
    romAwaited_[source.Board()].reset(address);
    --romAwaitedCount_;
    ++romRecordsRead_;
}

// After a drain: once every board's map is in and every read has been answered, one line says
// how long the tree took.
void CTIRMDlg::ReportTreeReady() {
    if (!treeBuilding_ || romAwaitedCount_ != 0) return;
    for (uint32_t board = 0; board < kBoards; ++board)
        if (nEntriesLeft[board] != 0 || !romReads_[board].waiting.empty()) return;
    ExtLogString(EXT_LOG_INFO, __LINE__, kDlgFile,
                 TreeReadyLine(romRecordsRead_, clock_.Milliseconds() - firstMapMs_).c_str());
    treeBuilding_ = false;
    mapSeen_ = false;
    romRecordsRead_ = 0;
}
