// The resource maps of the simulated boards: sent when the link opens and again on request,
// the default bench's layout, the other entry kinds a bench can list, and the bench's TIRM
// keys that are refused.
#include <gtest/gtest.h>

#include "bench/bench.h"
#include "common/resource_map.h"
#include "platform/paths.h"
#include "tirm/resource_map_messages.h"
#include "tirm_fixture.h"

namespace simtest {
namespace {

using boardsim::TirmChannelWord;

// One map as it came in: the count its header announces and the entries that really followed, kept
// apart so that ExpectMap can hold both against the expected list.
struct MapMessages {
    uint32_t announced = 0;
    std::vector<ResourceEntry> entries;
};

// Headers and entries share this format, source module and code; MapsOf tells them apart by their
// flags. The size test has to come first: && then stops before the header fields of a message too
// short to hold a code word are read.
bool IsMapMessage(const Event& e) {
    const uint8_t* m = e.data.data();
    return e.data.size() >= kCodeWordMessageSize && MessageFormat(m) == kFormatOther &&
           MessageSource(m).Module() == MODULE_TIRM && MessageCodeWord(m).Code() == MSG_RESMAP;
}

// The maps among the messages [from, to): each header with the entries that follow it.
std::vector<MapMessages> MapsOf(const std::vector<Event>& messages, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<MapMessages> maps;
    // The second bound lets the default SIZE_MAX mean up to the last message, and makes a start
    // beyond the end give no maps.
    for (size_t i = from; i < to && i < messages.size(); ++i) {
        const Event& e = messages[i];
        // Messages of other kinds, such as the status module's reports, may lie between the
        // messages of a map; skipping them leaves the current map open.
        if (!IsMapMessage(e)) continue;
        const uint8_t* m = e.data.data();
        // Checked for headers and entries alike. The checks here are EXPECT and ADD_FAILURE
        // because gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(MessageDestination(m).word, 0x0B140000u);
        // Nonzero flags mark a header, which opens a new map; zero flags mark an entry, which
        // belongs to the header seen last.
        if (MessageCodeWord(m).Flags() != 0) {
            EXPECT_EQ(MessageLength(m), kCodeWordMessageSize);
            maps.push_back(MapMessages{MessageCodeWord(m).Count(), {}});
        } else {
            EXPECT_EQ(MessageLength(m), kResourceEntryMessageSize);
            // back() on an empty vector is undefined, so a stray entry is recorded as a failure
            // and dropped.
            if (maps.empty())
                ADD_FAILURE() << "an entry before any header";
            else
                maps.back().entries.push_back(ResourceEntry::Read(m + kResourceEntryOffset));
        }
    }
    return maps;
}

class TirmMapTest : public TirmFixture {};

// One row of an expected map. The mezzanine type and number are compared for mezzanine entries
// only; rows of other types leave them 0.
struct Expected {
    uint16_t type;
    uint16_t mezzanineType;
    uint8_t number;
    uint16_t channel;  // sub-address of the address word
};

// Compares by position, so the order of the entries counts as well as their content. The two
// ASSERTs on the sizes keep the loop from indexing past the entries received; they leave only this
// helper, and the calling test goes on.
void ExpectMap(const MapMessages& map, uint32_t board, uint32_t core, const std::vector<Expected>& expected) {
    ASSERT_EQ(map.announced, expected.size());
    ASSERT_EQ(map.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ResourceEntry& e = map.entries[i];
        // Adds the index to each failure message below, which would otherwise not tell which row
        // differs.
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(e.Type(), expected[i].type);
        // The entry's address word is split into its parts: the board number, the core as the
        // node, the TIRM module and the sub-address from the expected row.
        BoardAddress a{e.Address()};
        EXPECT_EQ(a.Board(), board);
        EXPECT_EQ(a.Node(), core);
        EXPECT_EQ(a.Module(), MODULE_TIRM);
        EXPECT_EQ(a.Sub(), expected[i].channel);
        if (e.Type() == kEntryTypeMezzanine) {
            EXPECT_EQ(e.MezzanineType(), expected[i].mezzanineType);
            EXPECT_EQ(e.MezzanineNumber(), expected[i].number);
        }
    }
}

// The rows of one mezzanine: its own entry at sub-address 0xF000 | number, then its channels from
// number * 16 upwards. Tirm(kMezzanineTirm8, 2, 8) gives 0xF002 and 0x20 to 0x27; a channel count
// of 0 gives the mezzanine row alone.
std::vector<Expected> Tirm(uint16_t type, uint8_t number, uint16_t channels) {
    std::vector<Expected> out = {{kEntryTypeMezzanine, type, number, static_cast<uint16_t>(0xF000 | number)}};
    for (uint16_t c = 0; c < channels; ++c)
        out.push_back({kEntryTypeChannel, 0, 0, static_cast<uint16_t>(number * 16 + c)});
    return out;
}

// Joins expected lists from left to right, the order ExpectMap checks. The left list is taken by
// value, so appending to it leaves the caller's list as it was.
std::vector<Expected> operator+(std::vector<Expected> a, const std::vector<Expected>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TirmMapTest, TheDefaultBenchSendsItsMapsWhenTheLinksOpenAndBoardZeroAgainOnRequest) {
    Start(kQuietBench);
    // Each Sync returns how many messages came before its marker, so [0, zero) and [0, one) hold
    // what the boards sent on opening. The same two numbers later start the slices for what
    // follows the request.
    size_t zero = Sync(0), one = Sync(1);
    std::vector<MapMessages> maps0 = MapsOf(Messages(0), 0, zero), maps1 = MapsOf(Messages(1), 0, one);
    ASSERT_EQ(maps0.size(), 1u);
    ASSERT_EQ(maps1.size(), 1u);
    // The first operand names its type because a bare braced list cannot stand beside an operator.
    // Board 0 comes to 15 entries: 1 for the board, 1 + 4 for the TIRM4 and 1 + 8 for the TIRM8.
    const std::vector<Expected> board0 = std::vector<Expected>{{kBoardTypeSheran5, 0, 0, 0}} +
                                         Tirm(kMezzanineTirm4, 1, 4) + Tirm(kMezzanineTirm8, 2, 8);
    ExpectMap(maps0[0], 0, 0, board0);
    ExpectMap(maps1[0], 1, 0,
              std::vector<Expected>{{kBoardTypeTisna1, 0, 0, 0}} + Tirm(kMezzanineTirm4, 1, 4));

    // The plug-in's request reaches board 0 only: board 0 answers it, board 1 stays silent.
    SendMapRequest(0);
    // Syncing both boards after the request bounds both slices: an answer from board 0 must lie
    // before its new marker, and an empty slice for board 1 then really means that it stayed
    // silent.
    size_t zeroAfter = Sync(0), oneAfter = Sync(1);
    maps0 = MapsOf(Messages(0), zero, zeroAfter);
    ASSERT_EQ(maps0.size(), 1u);
    ExpectMap(maps0[0], 0, 0, board0);
    EXPECT_TRUE(MapsOf(Messages(1), one, oneAfter).empty());

    // A request sent to board 1 is answered by board 1.
    SendMapRequest(1);
    EXPECT_EQ(MapsOf(Messages(1), oneAfter, Sync(1)).size(), 1u);
}

TEST_F(TirmMapTest, EveryLinkThatOpensSendsTheMapAgainAndABoardWithoutAMapSendsNone) {
    // Board 1 loses its link and gets it back, while the empty Map= leaves board 0 without
    // entries. An empty value is allowed, unlike an empty item within a list, which the refusal
    // cases below show.
    Start(std::string(kQuietBench) + "[Board1]\nLinkLossAfterMs=5\nReconnectAfterMs=5\n[Tirm0]\nMap=\n");
    // Waits for the second connect event of board 1. Without it the marker could be set while only
    // the map of the first connection had been sent.
    ASSERT_TRUE(Recorder::Get().WaitForCount(1, VEXOIOCTL_CONNECT + 256, 2));
    EXPECT_EQ(MapsOf(Messages(1), 0, Sync(1)).size(), 2u) << "after CONNECT and after the reconnect";
    SendMapRequest(0);
    EXPECT_TRUE(MapsOf(Messages(0), 0, Sync(0)).empty());
}

TEST_F(TirmMapTest, ABenchListsOtherEntryKindsInItsOrder) {
    // The nine items of this list become 13 map entries, because a mezzanine item also brings its
    // channels. The second number after a mezzanine is its channel count: "tirm8 3 2" has two
    // channels instead of eight, and "tirm4 0 0" has none.
    Start(std::string(kQuietBench) + "[Board0]\nCore=3\n[Tirm0]\n" +
              "Map=board 0x1116, tirm8 3 2, skip, channel 0x40, entry 0x7777, mezzanine 0x2222 5 1, "
              "tirm4b 12 1, channel 0x3FF, tirm4 0 0\n",
          false);
    std::vector<MapMessages> maps = MapsOf(Messages(0), 0, Sync(0));
    ASSERT_EQ(maps.size(), 1u);
    // Core=3 must appear as the node of each address. The skipped entry and the one of type 0x7777
    // are expected at sub-address 0.
    ExpectMap(maps[0], 0, 3,
              std::vector<Expected>{{kBoardTypeTisna3, 0, 0, 0}} + Tirm(kMezzanineTirm8, 3, 2) +
                  std::vector<Expected>{
                      {kEntryTypeSkipped, 0, 0, 0}, {kEntryTypeChannel, 0, 0, 0x40}, {0x7777, 0, 0, 0}} +
                  Tirm(0x2222, 5, 1) + Tirm(kMezzanineTirm4b, 12, 1) +
                  std::vector<Expected>{{kEntryTypeChannel, 0, 0, 0x3FF}} + Tirm(kMezzanineTirm4, 0, 0));

    // Every channel entry answers at its address, also one outside a TIRM mezzanine and one
    // of 256 and more.
    for (uint16_t channel : {0x30, 0x40, 0x50, 0xC0, 0x3FF}) {
        // Taken before the command, so that replies to earlier commands stay out of the count.
        size_t before = Messages(0).size();
        // The core is passed here because it is part of the channel's address word, and this
        // board's channels are on core 3. Address 0xC0 is the first channel of mezzanine 12 (12 *
        // 16); 0x3FF does not fit in eight bits.
        Command(0, channel, TIRM_CMD_READ_MEZROM, 0, {}, 3);
        EXPECT_EQ(RomReplies(0, channel, before, Sync(0)).size(), 1u) << channel;
    }
    // The bench sets no script, so the channel runs the default one, which has three steps.
    EXPECT_EQ(Inspect(0, 0x3FF).scriptSteps, 3u);
}

TEST_F(TirmMapTest, CommandsForNoChannelAndOtherMessagesAreReported) {
    Start(kQuietBench, false);
    // 0x14 is the first address past the TIRM4 of mezzanine 1, whose channels are 0x10 to 0x13.
    Command(0, 0x14, TIRM_CMD_READ_MEZROM, 0);
    std::vector<uint8_t> other(20, 0);
    WriteMessageHeader(other.data(), 20, 0, 0, kResourceMapAddress, kResourceMapAddress);
    WriteU32(other.data() + 12, 0x12345678);
    // Send still returns 0 here: the library takes the message, and the complaint comes from the
    // board as a debug text.
    EXPECT_EQ(Send(0, other), 0u);
    std::vector<uint8_t> cut(16, 0);
    // Written as a proper command without payload, 16 bytes of header in all; only then is its
    // length field overwritten. The message itself stays at 16 bytes, so the 6 payload bytes it
    // claims are not there.
    WriteTirmMessage(cut.data(), TirmChannelWord(0, 0, 0x10), 0x0B140010, TIRM_CMD_WRITE_MEZROM, 0, nullptr,
                     0);
    WriteU16(cut.data() + kTirmPayloadLengthOffset, 6);  // claims a payload the message lacks
    EXPECT_EQ(Send(0, cut), 0u);
    Command(0, 0x10, 9, 0);
    // The texts are read only after the board has answered a message sent later than the four it
    // should complain about.
    Sync(0);
    EXPECT_EQ(Texts(0, "TIRM: command 3 to 0x00140014: no channel at that address").size(), 1u);
    EXPECT_EQ(Texts(0, "TIRM: message of format 0x00, 20 bytes, not understood").size(), 1u);
    EXPECT_EQ(Texts(0, "TIRM: command to 0x00140010 of 16 bytes cut short (payload length 6)").size(), 1u);
    EXPECT_EQ(Texts(0, "TIRM channel 0x010: command 9 not served").size(), 1u);
}

// Uses a plain Sim instead of the fixture: the library is created, but no board is brought up
// before the calls.
TEST(TirmInspection, AnswersForChannelsOfTheMapOnly) {
    Sim sim;
    ASSERT_EQ(sim.Create(kQuietBench), 0u);
    boardsim::SimTirmChannel c{};
    uint32_t real = 0;
    struct Case {
        uint32_t board, address, inSize, outSize, expected;
    };
    // The three results are 0 for a channel of the board's map, 1 for an unmapped address or a
    // buffer that is too small, and 3 for board 16, one past the last board number 15. Address
    // 0x27 is the last channel of the TIRM8, while 0x18 belongs to neither mezzanine.
    const Case cases[] = {
        {0, 0x10, 4, sizeof c, 0},     {0, 0x27, 4, sizeof c, 0},
        {1, 0x13, 4, sizeof c, 0},     {1, 0x20, 4, sizeof c, 1},  // board 1 has no TIRM8
        {2, 0x10, 4, sizeof c, 1},                                 // no map at all
        {0, 0x18, 4, sizeof c, 1},     {0, 0x10, 2, sizeof c, 1},
        {0, 0x10, 4, sizeof c - 1, 1}, {16, 0x10, 4, sizeof c, 3},
    };
    for (const Case& k : cases) {
        uint32_t address = k.address;
        EXPECT_EQ(sim.Call(k.board, boardsim::VEXOSIM_IOCTL_GET_TIRM_CHANNEL, &address, k.inSize, &c,
                           k.outSize, &real),
                  k.expected)
            << k.board << " " << k.address;
    }
}

// The bench's TIRM keys that are refused, with the position of what is wrong.
struct RefusedCase {
    // The whole bench file of the case. Lines and positions in the error count from 1: in
    // "Speed=0" the value stands at position 7.
    const char* text;
    const char* error;  // after "bench.ini "
};

// With parameters each case runs as a test of its own, so one failure does not hide the others.
class TirmBenchRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TirmBenchRefusal, NamesThePlace) {
    boardsim::Bench bench;
    std::string error;
    // The name passed in is only the label at the front of the error; the text to parse comes
    // straight from the case.
    EXPECT_FALSE(boardsim::ParseBench(GetParam().text, "bench.ini", bench, error));
    EXPECT_EQ(error, std::string("bench.ini ") + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TirmBenchRefusal,
    ::testing::Values(
        RefusedCase{"[Tirm]\nSpeed=0\n", "line 2 position 7: '0' is no speed 1..200"},
        RefusedCase{"[Tirm]\nNoise=-1\n", "line 2 position 7: '-1' is no noise in counts 0..1000"},
        RefusedCase{"[Tirm]\nRomFile=\n", "line 2 position 9: RomFile names no file"},
        RefusedCase{"[Tirm]\nScript=sine 50 220,, dc 96\n",
                    "line 2 position 8: empty step in the script (sine HZ VOLTS, dc VOLTS, zero)"},
        RefusedCase{"[Tirm]\nScript=sine 50\n", "line 2 position 13: expected sine HZ VOLTS"},
        RefusedCase{"[Tirm]\nScript=sine 0 220\n",
                    "line 2 position 13: '0' is no frequency in Hz above 0..250"},
        RefusedCase{"[Tirm]\nScript=zero 1\n", "line 2 position 13: expected zero alone"},
        RefusedCase{"[Tirm]\nScript=ramp 5\n",
                    "line 2 position 8: 'ramp' is no step (sine HZ VOLTS, dc VOLTS, zero)"},
        RefusedCase{"[Tirm]\nColour=1\n", "line 2 position 1: unknown key 'Colour' in [Tirm]"},
        RefusedCase{"[Tirm16]\n",
                    "line 1 position 2: unknown section [Tirm16] (Bench, Pci0..Pci15, Net, Board0..Board15, "
                    "Tirm, Tirm0..Tirm15)"},
        RefusedCase{"[Tirm0]\nMap=board, tirm9 1\n",
                    "line 2 position 12: 'tirm9' is no map entry (board, tirm4, tirm8, tirm4b, mezzanine, "
                    "channel, skip, entry)"},
        RefusedCase{"[Tirm0]\nMap=board, tirm4 1, tirm4 1\n",
                    "line 2 position 21: channel address 0x010 given twice"},
        RefusedCase{"[Tirm0]\nMap=board 0x2000\n",
                    "line 2 position 11: '0x2000' is no board type 4096..8191"},
        RefusedCase{"[Tirm0]\nMap=tirm8 256\n", "line 2 position 11: '256' is no mezzanine number 0..255"},
        RefusedCase{"[Tirm0]\nMap=tirm8 2 17\n", "line 2 position 13: '17' is no channel count 0..16"},
        RefusedCase{"[Tirm0]\nMap=channel 0x1000\n",
                    "line 2 position 13: '0x1000' is no channel address 0..4095"},
        RefusedCase{"[Tirm0]\nMap=board,\n", "line 2 position 5: empty entry in the map"},
        RefusedCase{"[Tirm0]\nFault.0x55=broken 0\n",
                    "line 2 position 7: the map of board 0 has no channel 0x055"},
        RefusedCase{"[Tirm2]\nScript.0x10=zero\n",
                    "line 2 position 8: the map of board 2 has no channel 0x010"},
        RefusedCase{"[Tirm0]\nFault.0x10=broken 2\n", "line 2 position 19: '2' is no wire 0..1"},
        RefusedCase{"[Tirm0]\nFault.0x10=noise\n", "line 2 position 12: expected noise COUNTS"},
        RefusedCase{"[Tirm0]\nFault.0x10=silentrom, silentrom\n",
                    "line 2 position 23: 'silentrom' given twice"},
        RefusedCase{"[Tirm0]\nFault.0x10=slow\n",
                    "line 2 position 12: 'slow' is no channel fault (broken, noise, frequency, silentrom, "
                    "silentwrite, refusewrite, wrongus)"},
        RefusedCase{"[Tirm0]\nScript.0x10=zero\nScript.16=zero\n",
                    "line 3 position 1: Script of channel 0x010 given twice"},
        RefusedCase{"[Tirm0]\nWires.0x10=2048 2.048 2048\n", "line 2 position 23: expected C0 X0 C1 X1"},
        RefusedCase{"[Tirm0]\nWires.0x10=2048 0 2048 2\n", "line 2 position 17: '0' is no gain above 0..100"},
        RefusedCase{"[Tirm0]\nSpeed=2\n",
                    "line 2 position 1: unknown key 'Speed' in a [Tirm0..Tirm15] section (Map, Script.A, "
                    "Fault.A, Wires.A)"}));

TEST(TirmBenchKeys, AreReadIntoTheBench) {
    boardsim::Bench bench;
    std::string error;
    // The fault list of 0x12 has no comma between "broken 1" and "noise 9", and SilentWrite and
    // RefuseWrite are in mixed case; both spellings have to be accepted.
    ASSERT_TRUE(
        boardsim::ParseBench("[Tirm]\nSeed=7\nSpeed=20\nNoise=0.25\nRomFile=roms/x.ini\n"
                             "Script=zero, sine 60.5 100, dc -50\n"
                             "[Tirm0]\nScript.0x11=dc 10\nFault.0x12=broken 1 noise 9, frequency 51\n"
                             "Wires.0x13=2040 2.0, 2050 2.1\nFault.0x20=silentrom\nFault.0x21=SilentWrite\n"
                             "Fault.0x22=RefuseWrite\n",
                             "/some/dir/bench.ini", bench, error))
        << error;
    const boardsim::TirmBench& t = bench.tirm;
    EXPECT_EQ(t.seed, 7u);
    EXPECT_EQ(t.speed, 20u);
    EXPECT_EQ(t.noise, 0.25);
    // The bench file's directory and the value are joined with the platform's separator; the slash
    // inside the value stays as written.
    EXPECT_EQ(t.romFile, "/some/dir" + std::string(1, platform::kPathSeparator) + "roms/x.ini")
        << "relative to the bench file";
    using K = boardsim::SignalStep::Kind;
    // A step holds its kind, frequency and volts. Zero and dc steps have frequency 0, so "dc -50"
    // becomes {Dc, 0, -50}.
    EXPECT_EQ(t.script, (boardsim::SignalScript{{K::Zero, 0, 0}, {K::Sine, 60.5, 100}, {K::Dc, 0, -50}}));
    // A channel's own script replaces the common one entirely; 0x10 has none and falls back to the
    // script of [Tirm].
    EXPECT_EQ(t.ScriptOf(0, 0x11), (boardsim::SignalScript{{K::Dc, 0, 10}}));
    EXPECT_EQ(t.ScriptOf(0, 0x10), t.script);
    const boardsim::TirmChannelSetup* s = t.ChannelSetup(0, 0x12);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->faults.brokenWire, 1u);
    EXPECT_EQ(s->faults.noise, 9.0);
    EXPECT_EQ(s->faults.frequency, 51.0);
    EXPECT_FALSE(s->faults.silentRom);
    // The wires are optional, so their presence is asserted before they are read. The value 2.1 is
    // the gain of the second pair, "2050 2.1".
    ASSERT_TRUE(t.ChannelSetup(0, 0x13)->wires);
    EXPECT_EQ(t.ChannelSetup(0, 0x13)->wires->gain[1], 2.1);
    // Each ROM fault must set its own flag and leave the others alone.
    EXPECT_TRUE(t.ChannelSetup(0, 0x20)->faults.silentRom);
    EXPECT_FALSE(t.ChannelSetup(0, 0x20)->faults.silentWrite);
    EXPECT_TRUE(t.ChannelSetup(0, 0x21)->faults.silentWrite);
    EXPECT_FALSE(t.ChannelSetup(0, 0x21)->faults.silentRom);
    EXPECT_FALSE(t.ChannelSetup(0, 0x21)->faults.refuseWrite);
    EXPECT_TRUE(t.ChannelSetup(0, 0x22)->faults.refuseWrite);
    // Six entries: the board, its TIRM4 and four channels. A [Tirm0] section must not disturb
    // them.
    EXPECT_EQ(t.boards[1].map.size(), 6u) << "the default map of board 1 stays";

    // The same bench object is parsed into again, so an empty text must put the defaults back over
    // the values read above.
    ASSERT_TRUE(boardsim::ParseBench("", "bench.ini", bench, error));
    EXPECT_EQ(bench.tirm.romFile, "vexosim_mezrom.ini") << "in the host's current directory";
    EXPECT_EQ(bench.tirm.script, boardsim::DefaultSignalScript());
}

}  // namespace
}  // namespace simtest
