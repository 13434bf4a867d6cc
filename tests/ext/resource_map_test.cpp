// The board, mezzanine and channel tree built from the boards' resource maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "ext_log_capture.h"
#include "platform/file.h"

namespace {

constexpr Colour kGrey = Rgb(128, 128, 128);

// DialogHarness is a plain class beside the gtest base, so a test can also create harnesses of its
// own, as the one with repeated maps does for each case.
class ResourceMapTest : public ::testing::Test, public DialogHarness {};

// The order of the entries alone gives the tree: the mezzanine goes under the board before it, the
// channels under the mezzanine before them. The number shown for a channel counts from 0 under its
// mezzanine, so addresses 0x20 and 0x21 appear as [0] and [1].
TEST_F(ResourceMapTest, HeaderForBoard3WithItsFourEntries) {
    Deliver(ResMap(3, {BoardEntry(kBoardTypeTisna1), MezzanineEntry(kMezzanineTirm8, 1),
                       ChannelEntry(3, 0x20), ChannelEntry(3, 0x21)}));

    EXPECT_EQ(view->TreeText(),
              "[3] Плата Тисна-1\n"
              "  [1] Мезонин TIRM8\n"
              "    [0] Канал TIRM\n"
              "    [1] Канал TIRM\n");
    TreeNode* board = dialog->BoardItem(3);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(view->Item(board).bold);
    EXPECT_TRUE(view->Item(board->children[0].get()).bold);
    EXPECT_EQ(view->selected, nullptr);  // only board 0 is selected
    for (uint32_t address : {0x20u, 0x21u}) {
        TreeNode* item = ChannelItem(3, address);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(view->Item(item).bold);
        EXPECT_FALSE(view->Item(item).checked);
        // At least one redraw is asked for; how many more there are is left open.
        EXPECT_GE(view->Item(item).redraws, 1);
        ChannelRecord& channel = Channel(3, address);
        EXPECT_EQ(channel.board, 3);
        EXPECT_EQ(channel.mezzanine, 1);
        // No ROM reply has been delivered, so both channels must still be waiting for theirs.
        EXPECT_EQ(channel.state, CS_ROM_REQUEST);
        ChannelStatus status = CTIRMDlg::ChannelStatusOf(channel);
        EXPECT_EQ(status.text, "Запрос ПЗУ...");
        EXPECT_EQ(status.colour, kGrey);
    }
}

// A board's ROM reads go at least 70 ms apart on the board's own timer, the first at once; another
// board's reads run beside them, and the dialog thread never sleeps.
TEST_F(ResourceMapTest, EachBoardReadsItsRoms70msApartBesideTheOthers) {
    // With this off, the reads after a board's first wait until FireRomReadTimers runs the timers,
    // so their spacing can be seen.
    readRomsAtOnce = false;
    Deliver(ResMap(1, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(1, 5),
                       ChannelEntry(1, 6), ChannelEntry(1, 7)}));
    clock.nowMs += 30;  // the second board's map comes a little later
    Deliver(ResMap(2, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1), ChannelEntry(2, 0x10),
                       ChannelEntry(2, 0x11)}));
    // The state says a ROM is wanted, not that the read has gone out: channels 6 and 7 are still
    // queued here and already show it.
    for (uint32_t address : {5u, 6u, 7u}) EXPECT_EQ(Channel(1, address).state, CS_ROM_REQUEST);
    EXPECT_EQ(recorder.TirmCommands(TIRM_CMD_READ_MEZROM).size(), 2u) << "each board's first read at once";
    FireRomReadTimers();

    // One row for each read, in the order both boards' reads go out together. Board 1 sends at 0,
    // 75 and 150 ms; board 2 starts at 30 ms and follows at 105 ms, between two reads of board 1.
    // A timer 5 % early turns 75 ms into 71.25 ms, still above the 70 ms needed.
    struct Read {
        uint32_t board, address;
        uint64_t atMs;
    };
    // 75 ms: the timer allows for a view whose timers fire up to 5 % early.
    const Read expected[] = {{1, 5, 0}, {2, 0x10, 30}, {1, 6, 75}, {2, 0x11, 105}, {1, 7, 150}};
    std::vector<SentMessage> reads = recorder.TirmCommands(TIRM_CMD_READ_MEZROM);
    ASSERT_EQ(reads.size(), std::size(expected));
    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        uint32_t address = ChannelAddressWord(expected[i].board, expected[i].address);
        EXPECT_EQ(reads[i].atMs, expected[i].atMs);
        EXPECT_EQ(reads[i].board, expected[i].board);
        EXPECT_EQ(reads[i].code, APPIOCTL_MES_TO_BOARD);
        EXPECT_EQ(reads[i].bytes.size(), kTirmHeaderSize);
        // A ROM read is a bare header, so the length field equals the header size and the payload
        // length is 0.
        EXPECT_EQ(MessageLength(reads[i].bytes.data()), kTirmHeaderSize);
        EXPECT_EQ(MessageFormatArgument(reads[i].bytes.data()), kFormatArgumentTirm);
        EXPECT_EQ(reads[i].Destination(), address);
        // The reply address keeps the low 24 bits of the channel's word and replaces the top byte,
        // so the board's number, which stands in the top bits, does not survive in it.
        EXPECT_EQ(reads[i].Source(), (address & 0x00FFFFFFu) | 0x0B000000u);
        EXPECT_EQ(reads[i].Argument(), 0);
        EXPECT_EQ(reads[i].PayloadLength(), 0);
    }
    // A sleep would show up here: the spacing has to come from timers, so that the dialog stays
    // responsive between reads.
    EXPECT_TRUE(clock.sleeps.empty());
    // Once a board's last read is sent its timer must be gone, or it would go on firing with
    // nothing to send.
    EXPECT_TRUE(view->romReadTimers.empty());
    EXPECT_TRUE(view->runningTimers.empty()) << "no channel timer for a read";
}

// A board rebuilt while its reads are paced drops the reads its old channels owed but keeps its
// pace: the new channels' first read still comes a spacing after the last one sent.
TEST_F(ResourceMapTest, ARebuiltBoardKeepsItsPaceAndDropsTheOldReads) {
    readRomsAtOnce = false;
    // The read of channel 1 goes out at 0 ms; those of channels 2 and 3 are still owed when the
    // next map arrives.
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2),
                       ChannelEntry(0, 3)}));
    clock.nowMs = 20;
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 0), ChannelEntry(0, 8)}));
    FireRomReadTimers();
    std::vector<SentMessage> reads = recorder.TirmCommands(TIRM_CMD_READ_MEZROM);
    // Two reads in all: a third would mean that channel 2 or 3, whose items are gone, was still
    // served.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].Destination(), ChannelAddressWord(0, 1));
    EXPECT_EQ(reads[1].Destination(), ChannelAddressWord(0, 8));
    // The spacing runs from the read sent at 0 ms. A pace begun anew with the board would give 20
    // ms for a read at once, or 95 ms for one a spacing after the map.
    EXPECT_EQ(reads[1].atMs, 75u);
}

// Builds a channel's answer to its ROM read. The default record is one the dialog takes as
// calibrated: a channel that gets it ends in CS_CALIBRATED, which the test of repeated maps relies
// on.
Message RomReply(uint32_t board, uint32_t address, const MezRomRecord& record = MezRomRecord{0x8000, 3, 0x100}) {
    std::vector<uint8_t> payload(MezRomRecord::kSize);
    record.Write(payload.data());
    return TirmReply(board, address, TIRM_MSG_MEZROM, 0, payload);
}

// The same map again leaves the board's tree, its channels and what they do as they are and reads
// no ROM; a map that differs in its count or in any entry builds the board anew.
TEST_F(ResourceMapTest, AMapAgainForAnUnchangedBoardChangesNothing) {
    // The skipped entry makes no item in the tree but is part of the map, so the comparison has to
    // count it and step over it like the others.
    const std::vector<ResourceEntry> map = {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1),
                                            OtherEntry(kEntryTypeSkipped), ChannelEntry(0, 2)};
    struct Case {
        const char* name;
        std::vector<ResourceEntry> again;
        bool rebuilt;
    } cases[] = {
        {"the same map", map, false},
        {"a channel more", {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1),
                            OtherEntry(kEntryTypeSkipped), ChannelEntry(0, 2), ChannelEntry(0, 3)}, true},
        {"the last entry differs", {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1),
                                    OtherEntry(kEntryTypeSkipped), ChannelEntry(0, 4)}, true},
        {"the first entry differs", {BoardEntry(kBoardTypeTisna2), MezzanineEntry(kMezzanineTirm4, 0),
                                     ChannelEntry(0, 1), OtherEntry(kEntryTypeSkipped), ChannelEntry(0, 2)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness for each case, because a rebuilt board would leave its new map and states to
        // the case that follows.
        DialogHarness h;
        h.Deliver(ResMap(0, map));
        h.Deliver(RomReply(0, 1));
        h.Deliver(RomReply(0, 2));
        // Set by hand to stand for a running recording: a rebuild must send this channel a stop,
        // an unchanged map must leave it running.
        h.Channel(0, 2).state = CS_OSC_RECORD;
        TreeNode* first = h.ChannelItem(0, 1);
        const std::string before = h.view->TreeText();
        const size_t sentBefore = h.recorder.Sent().size();

        h.Deliver(ResMap(0, c.again));

        std::vector<SentMessage> sent = h.recorder.Sent();
        // The first map's own traffic is cut off, so what remains was caused by the second map.
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(sentBefore));
        if (!c.rebuilt) {
            EXPECT_TRUE(sent.empty());
            // The address of the item is compared, because a board torn down and built again from
            // the same map would give the same text.
            EXPECT_EQ(h.ChannelItem(0, 1), first);
            EXPECT_EQ(h.view->TreeText(), before);
            EXPECT_EQ(h.Channel(0, 1).state, CS_CALIBRATED);
            EXPECT_EQ(h.Channel(0, 2).state, CS_OSC_RECORD);
            continue;
        }
        // The recording channel is stopped, then every channel of the new map reads its ROM.
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].Command(), TIRM_CMD_ACQUIRE);
        EXPECT_EQ(sent[0].Destination(), ChannelAddressWord(0, 2));
        // The stop comes first and the reads after it, so the reads are picked out by command.
        // Their order must be that of the channel entries in the map.
        std::vector<uint32_t> readsOf;
        for (const SentMessage& m : sent)
            if (m.Command() == TIRM_CMD_READ_MEZROM) readsOf.push_back(m.Destination());
        std::vector<uint32_t> expected;
        for (const ResourceEntry& e : c.again)
            if (e.Type() == kEntryTypeChannel) expected.push_back(e.Address());
        EXPECT_EQ(readsOf, expected);
        // The 2 are the board and its mezzanine; the skipped entry adds nothing. With a channel
        // more that makes 2 + 3 = 5 items.
        EXPECT_EQ(h.view->ItemCount(), 2 + expected.size());
        // The low 12 bits of an entry's address word are the channel's address on its board.
        for (uint32_t word : expected) EXPECT_EQ(h.Channel(0, word & 0xFFF).state, CS_ROM_REQUEST);
    }
}

// Entries that arrive again after a header stay compared until one differs; the board is then
// built from all the entries of the new map, those that had matched included.
TEST_F(ResourceMapTest, ARepeatedMapThatDiffersLateIsBuiltWhole) {
    Deliver(ResMap(3, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1), ChannelEntry(3, 0x10)}));
    // The count matches the map already kept, so this header removes nothing yet. A header with
    // another count takes the subtree away at once, as a later test shows.
    Deliver(ResMapHeader(3, 3));
    Deliver(ResMapEntry(3, BoardEntry()));
    Deliver(ResMapEntry(3, MezzanineEntry(kMezzanineTirm8, 1)));
    // Two entries have matched and the old tree still stands whole, its channel included.
    EXPECT_EQ(view->TreeText(), "[3] Плата Тисна-1\n  [1] Мезонин TIRM8\n    [0] Канал TIRM\n");
    Deliver(ResMapEntry(3, ChannelEntry(3, 0x12)));
    // The text cannot tell the old channel from the new, since labels carry no address; the
    // lookups by address that follow do.
    EXPECT_EQ(view->TreeText(), "[3] Плата Тисна-1\n  [1] Мезонин TIRM8\n    [0] Канал TIRM\n");
    EXPECT_EQ(ChannelItem(3, 0x10), nullptr);
    ASSERT_NE(ChannelItem(3, 0x12), nullptr);
    EXPECT_EQ(Channel(3, 0x12).mezzanine, 1);
    // And that map is the one kept: sent once more it changes nothing.
    TreeNode* item = ChannelItem(3, 0x12);
    // Had only the differing entry been kept, or the old map, this repeat would count as a change
    // and replace the item.
    Deliver(ResMap(3, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1), ChannelEntry(3, 0x12)}));
    EXPECT_EQ(ChannelItem(3, 0x12), item);
}

// One INFO line once every map is in and every channel's ROM record has come: how many and how
// long since the first map.
TEST_F(ResourceMapTest, ACompleteTreeSaysSoOnceWithItsChannelsAndTime) {
    ExtLogCapture log;
    clock.nowMs = 1000;
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2)}));
    clock.nowMs = 1100;
    // The header alone opens board 1's map with three entries to come. Both channels of board 0
    // answer after it, yet the tree is not complete.
    Deliver(ResMapHeader(1, 3));
    Deliver(RomReply(0, 1));
    Deliver(RomReply(0, 2));
    EXPECT_TRUE(log.Matching("ROM records of").empty()) << "board 1's map is not in yet";
    Deliver(ResMapEntry(1, BoardEntry()));
    Deliver(ResMapEntry(1, MezzanineEntry(kMezzanineTirm4, 0)));
    Deliver(ResMapEntry(1, ChannelEntry(1, 4)));
    // This is the third reply, and the tree now has three channels. Counting replies instead of
    // channels that have answered would write the line here, too early.
    Deliver(RomReply(0, 2));  // a second answer of a channel counts once
    EXPECT_TRUE(log.Matching("ROM records of").empty()) << "board 1's channel has not answered";
    clock.nowMs = 1234;
    Deliver(RomReply(1, 4));
    std::vector<CapturedLine> lines = log.Matching("ROM records of");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, EXT_LOG_INFO);
    // The time runs from the first map at 1000 ms to the last channel's record at 1234 ms, not
    // from board 1's header at 1100 ms.
    EXPECT_NE(lines[0].text.find("ROM records of 3 channels read in 234 ms"), std::string::npos) << lines[0].text;
    // Neither a late answer nor a repeated map may bring the line again once the tree has been
    // reported.
    Deliver(RomReply(1, 4));
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2)}));
    Deliver(RomReply(0, 1));
    EXPECT_EQ(log.Matching("ROM records of").size(), 1u) << "an unchanged map builds nothing";

    // A board built anew is a tree of its own again.
    clock.nowMs = 5000;
    // Board 1 had channel 4, so channel 5 makes this a changed map and starts a new count and a
    // new time.
    Deliver(ResMap(1, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(1, 5)}));
    clock.nowMs = 5010;
    Deliver(RomReply(1, 5));
    lines = log.Matching("ROM records of");
    ASSERT_EQ(lines.size(), 2u);
    // Only the rebuilt board is counted: 1 channel and not 3, and 5010 - 5000 = 10 ms.
    EXPECT_NE(lines[1].text.find("ROM records of 1 channels read in 10 ms"), std::string::npos) << lines[1].text;
}

TEST_F(ResourceMapTest, BoardZeroIsSelectedAndBoardNamesFollowTheType) {
    struct Case {
        uint16_t type;
        const char* text;
    } cases[] = {{0x1111, "[0] Плата Шеран-5"},   {0x1114, "[0] Плата Тисна-1"},
                 {0x1115, "[0] Плата Тисна-2"},   {0x1116, "[0] Плата Тисна-3"},
                 {0x1000, "[0] Плата Тисна-???"}, {0x1FFF, "[0] Плата Тисна-???"}};
    for (const Case& c : cases) {
        // The type differs from one pass to the next, so each map is a changed one and replaces
        // the board built before.
        Deliver(ResMap(0, {BoardEntry(c.type)}));
        EXPECT_EQ(view->TreeText(), std::string(c.text) + "\n") << std::hex << c.type;
        // The item selected in the pass before went with its board, so the selection must have
        // moved to the new one.
        EXPECT_EQ(view->selected, dialog->BoardItem(0));
    }
}

// Each case is one board's map (header and entries as listed) and the tree it must give.
struct MapCase {
    const char* name;
    std::vector<Message> messages;
    const char* tree;
};

// gtest finds this function through the namespace of MapCase and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const MapCase& c, std::ostream* out) {
    *out << c.name;
}

// Every case runs on a fixture of its own, so its messages meet a dialog that has had no map yet.
class ResourceMapRules : public ::testing::TestWithParam<MapCase>, public DialogHarness {};

TEST_P(ResourceMapRules, GiveTheTree) {
    Deliver(GetParam().messages);
    EXPECT_EQ(view->TreeText(), GetParam().tree);
}

// Joins lists of messages in the order given, so that a case can put loose messages before a whole
// map made by ResMap.
std::vector<Message> Concat(std::vector<std::vector<Message>> parts) {
    std::vector<Message> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Tisna-2 is not the type BoardEntry takes by default, so the expected names show that the type
// came from the entry.
const ResourceEntry kBoard = BoardEntry(kBoardTypeTisna2);
const ResourceEntry kTirm4 = MezzanineEntry(kMezzanineTirm4, 0);

// A header sets how many entries are taken. With a count of 2, the board and its mezzanine use it
// up and what follows is dropped; a short entry uses up nothing, so a count of 1 still has room
// for the full one after it. Channels go to the mezzanine in force: a skipped entry or a mezzanine
// of another type leaves it in force, while an unknown type, or a mezzanine that comes before its
// board, ends it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceMapRules,
    ::testing::Values(
        MapCase{"EntriesBeforeAnyHeaderAreIgnored",
                {ResMapEntry(0, kBoard), ResMapEntry(0, kTirm4), ResMapEntry(0, ChannelEntry(0, 1))},
                ""},
        MapCase{"EntriesPastTheCountAreIgnoredUntilTheNextHeader",
                Concat({{ResMapHeader(0, 2), ResMapEntry(0, kBoard), ResMapEntry(0, kTirm4),
                         ResMapEntry(0, ChannelEntry(0, 1)), ResMapEntry(0, MezzanineEntry(kMezzanineTirm8, 1))},
                        ResMap(0, {kBoard, MezzanineEntry(kMezzanineTirm8, 2), ChannelEntry(0, 1)})}),
                "[0] Плата Тисна-2\n  [2] Мезонин TIRM8\n    [0] Канал TIRM\n"},
        MapCase{"AShortEntryIsIgnoredAndNotCounted",
                {ResMapHeader(0, 1), ShortResMapEntry(0, kBoard, 35), ResMapEntry(0, kBoard)},
                "[0] Плата Тисна-2\n"},
        MapCase{"MezzanineNumber12IsShownAs12",
                ResMap(0, {kBoard, MezzanineEntry(kMezzanineTirm4b, 12), ChannelEntry(0, 3)}),
                "[0] Плата Тисна-2\n  [12] Мезонин TIRM4\n    [0] Канал TIRM\n"},
        MapCase{"SkippedEntriesBetweenChannelsKeepTheMezzanine",
                ResMap(0, {kBoard, kTirm4, ChannelEntry(0, 1), OtherEntry(kEntryTypeSkipped), ChannelEntry(0, 2)}),
                "[0] Плата Тисна-2\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n    [1] Канал TIRM\n"},
        MapCase{"AnUnknownTypeEndsTheMezzanine",
                ResMap(0, {kBoard, kTirm4, ChannelEntry(0, 1), OtherEntry(0x7777), ChannelEntry(0, 2)}),
                "[0] Плата Тисна-2\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n"},
        MapCase{"ChannelsAfterAnotherMezzanineTypeStayWithTheLastTirmMezzanine",
                ResMap(0, {kBoard, kTirm4, ChannelEntry(0, 1), MezzanineEntry(0x2099, 5), ChannelEntry(0, 2)}),
                "[0] Плата Тисна-2\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n    [1] Канал TIRM\n"},
        MapCase{"AChannelRightAfterTheBoardIsIgnored",
                ResMap(0, {kBoard, ChannelEntry(0, 1), kTirm4, ChannelEntry(0, 2)}),
                "[0] Плата Тисна-2\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n"},
        MapCase{"ChannelNumbersRestartUnderEachMezzanine",
                ResMap(0, {kBoard, kTirm4, ChannelEntry(0, 1), ChannelEntry(0, 2), MezzanineEntry(kMezzanineTirm8, 1),
                           ChannelEntry(0, 3)}),
                "[0] Плата Тисна-2\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n    [1] Канал TIRM\n"
                "  [1] Мезонин TIRM8\n    [0] Канал TIRM\n"},
        MapCase{"AMezzanineWithoutItsBoardIsIgnoredAndEndsTheMezzanine",
                Concat({{ResMapHeader(0, 3), ResMapEntry(0, kTirm4), ResMapEntry(0, ChannelEntry(0, 1)),
                         ResMapEntry(0, kBoard)}}),
                "[0] Плата Тисна-2\n"},
        MapCase{"AnotherMessageCodeIsDropped",
                {[] {
                    Message m = ResMapEntry(0, kBoard);
                    WriteU32(m.data() + kCodeWordOffset, 12u << 16);
                    return m;
                }()},
                ""}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// The label shows the number as sent, here 12, but the number kept in the records stops at 9. Code
// that reads a record's mezzanine must not expect to find the label's number there.
TEST_F(ResourceMapTest, MezzanineNumberAbove9IsFiledUnderIndex9) {
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 12), ChannelEntry(0, 3)}));
    EXPECT_EQ(Channel(0, 3).mezzanine, 9);
    EXPECT_EQ(dialog->BoardItem(0)->children[0]->record->mezzanine, 9);
}

TEST_F(ResourceMapTest, ANewHeaderRemovesTheBoardsSubtreeAndStopsItsStreams) {
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1),
                       ChannelEntry(0, 2), ChannelEntry(0, 3)}));
    Deliver(
        ResMap(1, {BoardEntry(kBoardTypeSheran5), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(1, 1)}));
    // Two of the three channels are put into streaming states by hand; channel 3 is left as it is
    // and must get no stop.
    Channel(0, 1).state = CS_OSC_RECORD;
    Channel(0, 2).state = CS_DIRECT_LOAD;
    // A recording with samples not yet in its file: closing the files must write them.
    ChannelRecord& recording = Channel(0, 1);
    std::string file = directory.file("w0.raw");
    recording.files[STREAM_W0] = platform::File::CreateTruncate(file);
    // Ten samples loaded and none written: the file is empty until the removal writes them.
    recording.loaded = 10;
    recording.written = 0;
    uint32_t boardOneItems = 3;
    size_t sentBefore = recorder.Sent().size();

    // The count of 2 differs from the five entries kept, so the header alone removes the subtree,
    // before any new entry is known.
    Deliver(ResMapHeader(0, 2));

    EXPECT_EQ(view->TreeText(), "[1] Плата Шеран-5\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n");
    EXPECT_EQ(view->ItemCount(), boardOneItems);
    EXPECT_EQ(dialog->BoardItem(0), nullptr);
    EXPECT_EQ(ChannelItem(0, 1), nullptr);
    EXPECT_NE(ChannelItem(1, 1), nullptr);
    std::vector<SentMessage> sent = recorder.Sent();
    // Exactly two messages, for the two streaming channels in tree order. The argument 0 asks for
    // no stream, which makes the ACQUIRE a stop.
    ASSERT_EQ(sent.size(), sentBefore + 2);
    for (size_t i = sentBefore; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].Command(), TIRM_CMD_ACQUIRE);
        EXPECT_EQ(sent[i].Argument(), 0);
    }
    EXPECT_EQ(sent[sentBefore].Destination(), ChannelAddressWord(0, 1));
    EXPECT_EQ(sent[sentBefore + 1].Destination(), ChannelAddressWord(0, 2));
    // Ten samples of two bytes make 20. A removal that dropped the record without writing first
    // would leave the file empty.
    EXPECT_EQ(testsupport::ReadFile(file).size(), 10u * sizeof(int16_t));

    // The board comes back with the entries that follow, in its place by number.
    Deliver(ResMapEntry(0, BoardEntry()));
    Deliver(ResMapEntry(0, MezzanineEntry(kMezzanineTirm8, 3)));
    // Board 0 stands above board 1 again, although board 1 was already in the tree when it came
    // back.
    EXPECT_EQ(view->TreeText(),
              "[0] Плата Тисна-1\n  [3] Мезонин TIRM8\n"
              "[1] Плата Шеран-5\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n");
}

// Boards stand in the order of their numbers whatever order their maps come in, also when a
// board's map comes twice; the model's walks follow the same order.
TEST_F(ResourceMapTest, BoardsStandInTheOrderOfTheirNumbers) {
    // Board 2 comes first, 0 must go before it, 1 between the two and 3 at the end. The second
    // maps of 0 and 2 are the same as their first and must not move or double them.
    const uint32_t arrivals[] = {2, 0, 1, 0, 3, 2};
    for (uint32_t board : arrivals)
        Deliver(ResMap(board, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(board, 1)}));
    std::string expected;
    for (int board = 0; board < 4; ++board)
        expected +=
            "[" + std::to_string(board) + "] Плата Тисна-1\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n";
    EXPECT_EQ(view->TreeText(), expected);
    std::vector<uint32_t> walked;
    dialog->WalkAll([&](TreeNode* item) {
        if (item->record && item->record->kind == ITEM_BOARD) walked.push_back(item->record->board);
    });
    // Code that walks the model must meet the boards in the order the view shows them.
    EXPECT_EQ(walked, (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Every value the state byte can hold is tried, those without a name included, so a state that
// streams has to be in this list as well as in the dialog. The states named DONE are in it too:
// their channels still get a stop on removal.
TEST_F(ResourceMapTest, RemovalStopsExactlyTheChannelsThatStream) {
    const uint8_t streaming[] = {CS_OSC_RECORD,  CS_SINE_LOAD,   CS_SINE_DONE,  CS_DIRECT_LOAD,
                                 CS_DIRECT_DONE, CS_INVERT_LOAD, CS_INVERT_DONE, CS_VERIFY_LOAD};
    for (int state = 0; state < 256; ++state) {
        // The header at the end of the pass before left the board with an empty map, so this one
        // is a change and builds the channel anew.
        Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1)}));
        Channel(0, 1).state = static_cast<uint8_t>(state);
        size_t stopsBefore = recorder.TirmCommands(TIRM_CMD_ACQUIRE).size();
        // A count of 0 differs from the three entries kept: the board goes and no entry is
        // awaited.
        Deliver(ResMapHeader(0, 0));
        bool streams = std::find(std::begin(streaming), std::end(streaming), state) != std::end(streaming);
        EXPECT_EQ(recorder.TirmCommands(TIRM_CMD_ACQUIRE).size(), stopsBefore + (streams ? 1 : 0)) << state;
        EXPECT_EQ(view->ItemCount(), 0u);
    }
}

// Cut to eight bits, 0x100 would become 0x000 and take the place of the real channel there.
// Channels beyond the table therefore get an item in the tree but no place in the lookup, and
// whatever needs to find a channel by address passes them by.
TEST_F(ResourceMapTest, AChannelAddressBeyondTheTableIsShownButNotServed) {
    ExtLogCapture log;
    Deliver(ResMap(2, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(2, 0x000),
                       ChannelEntry(2, 0x100), ChannelEntry(2, 0xFFF)}));

    EXPECT_EQ(view->TreeText(),
              "[2] Плата Тисна-1\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n    [1] Канал TIRM\n    [2] Канал "
              "TIRM\n");
    // Address 0x100 is not filed as 0x000 (nor anywhere else).
    TreeNode* first = ChannelItem(2, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CTIRMDlg::GetChannelRecord(first)->number, 0);
    EXPECT_EQ(ChannelItem(2, 0x100), nullptr);
    // It has to be found by its label, because a lookup by address does not know it.
    TreeNode* unserved = view->Find("[1] Канал TIRM");
    ASSERT_NE(unserved, nullptr);
    // No ROM read is sent for it, so it must not show that it waits for one; it stays idle and its
    // status says the state is unknown.
    EXPECT_EQ(CTIRMDlg::GetChannelRecord(unserved)->state, CS_IDLE);
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(*CTIRMDlg::GetChannelRecord(unserved)).text, "Состояние неизвестно");
    // One ROM read, for the channel that can be served.
    std::vector<SentMessage> reads = recorder.TirmCommands(TIRM_CMD_READ_MEZROM);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].Destination(), ChannelAddressWord(2, 0));
    EXPECT_TRUE(view->romReadTimers.empty()) << "nothing waits for the board's pace";
    std::vector<CapturedLine> warnings = log.Matching("outside the channel table");
    // One warning each for 0x100 and 0xFFF, in the order of the map.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].level, EXT_LOG_WARN);
    EXPECT_EQ(warnings[0].file, kDlgFile);
    EXPECT_NE(warnings[0].text.find("0x100 of board 2"), std::string::npos) << warnings[0].text;

    // Its timer could never find it: an erase leaves it alone.
    dialog->OnTreeClick(dialog->BoardItem(2), true);
    // The answer has to be there before the key is pressed, since the erase asks for confirmation
    // while the key is handled.
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnTreeKeyDown(0x44, true, true);
    // Three channels hang under the board, but only the one at address 0 can be found again when
    // its timer fires, so only that one is started.
    ASSERT_EQ(view->timerCalls.size(), 1u);
    EXPECT_EQ(view->timerCalls[0].id, ChannelTimerId(2, 0));
    EXPECT_EQ(CTIRMDlg::GetChannelRecord(unserved)->state, CS_IDLE);
}

// A reply's word must match both a known board and an address filed for it; otherwise the lookup
// gives null, and callers have to expect that.
TEST_F(ResourceMapTest, RepliesFindOnlyFiledChannelsOfKnownBoards) {
    Deliver(ResMap(4, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(4, 9)}));
    EXPECT_NE(dialog->FindChannelItem(ChannelAddressWord(4, 9)), nullptr);
    // Bits 12..27 of the word play no part.
    EXPECT_EQ(dialog->FindChannelItem(ChannelAddressWord(4, 9) | 0x0FFFF000u),
              dialog->FindChannelItem(ChannelAddressWord(4, 9)));
    EXPECT_EQ(dialog->FindChannelItem(ChannelAddressWord(4, 8)), nullptr);
    EXPECT_EQ(dialog->FindChannelItem(ChannelAddressWord(5, 9)), nullptr);
    // 9 + 256 = 265 has the same low eight bits as 9, so a lookup that cut the address short would
    // return channel 9 here.
    EXPECT_EQ(dialog->FindChannelItem(ChannelAddressWord(4, 9 + 256)), nullptr);
}

}  // namespace
