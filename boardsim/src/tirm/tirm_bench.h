#pragma once
// What the bench says about the TIRM line-interface mezzanines: per board number its resource
// map (the board entry, the mezzanines with their channels, other entries), per channel the
// reference signal script, its wires when they are given and its faults; for the whole bench
// the seed of the wires' deviations and of the noise, the noise, the speed of the streams and
// the file that keeps the channels' calibration ROM records. docs/simulator.md lists the keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/vexo_ioctl.h"
#include "tirm/signal_script.h"

namespace boardsim {

// One entry of a board's resource map, as the bench lists it. The address words are made when
// the map is sent (they hold the board number and the core).
struct TirmMapItem {
    enum class Kind { Board, Mezzanine, Channel, Other };
    Kind kind = Kind::Other;
    uint16_t type = 0;           // the entry's type word (board: its board type)
    uint16_t mezzanineType = 0;  // mezzanine entries
    uint8_t mezzanineNumber = 0;
    uint16_t channel = 0;  // channel entries: the channel address on the board, 0..0xFFF

    bool operator==(const TirmMapItem&) const = default;
};

// Zero level C (counts) and gain X (counts per volt) of the two wires of a channel.
struct WireParameters {
    double zero[2] = {2048, 2048};
    double gain[2] = {2.048, 2.048};
};

struct TirmChannelFaults {
    std::optional<uint32_t> brokenWire;  // 0 or 1: that wire reads its zero level and noise only
    std::optional<double> noise;         // noise of both wires (counts, standard deviation)
    std::optional<double> frequency;     // a sine step runs at this frequency (Hz)
    bool silentRom = false;              // ROM reads are never answered
    bool silentWrite = false;            // ROM writes are lost: neither stored nor answered
    bool refuseWrite = false;            // the ROM keeps its record and answers a write with it
    bool wrongUs = false;                // the US stream goes through half the record's MulU word

    bool operator==(const TirmChannelFaults&) const = default;
};

struct TirmChannelSetup {
    std::optional<SignalScript> script;   // instead of the bench's
    std::optional<WireParameters> wires;  // instead of those drawn from the seed
    TirmChannelFaults faults;
};

struct TirmBoardSetup {
    std::vector<TirmMapItem> map;                   // empty: the board has no resource map and no channels
    std::map<uint16_t, TirmChannelSetup> channels;  // by channel address

    bool HasChannel(uint16_t address) const;
};

struct TirmBench {
    uint32_t seed = 1;
    uint32_t speed = 1;                          // frames per wall-clock second: 500 * speed
    double noise = 0.7;                          // counts, standard deviation
    std::string romFile = "vexosim_mezrom.ini";  // relative: to the host's current directory
    SignalScript script = DefaultSignalScript();
    TirmBoardSetup boards[VEXO_MAX_BOARDS];

    const TirmChannelSetup* ChannelSetup(uint32_t board, uint16_t address) const;
    const SignalScript& ScriptOf(uint32_t board, uint16_t address) const;
};

// Channels of the mezzanine types a bench names: TIRM4 (0x2014, 0x2FF3) 4, TIRM8 (0x2015) 8.
// Mezzanine number n puts its channels at addresses n * 16 + 0, 1, ...
constexpr uint32_t kChannelsPerMezzanineSlot = 16;

// The board entry's type of a board number when the bench names none: the types of the
// default PCI boards, 0x1111 for even and 0x1114 for odd numbers.
uint16_t DefaultTirmBoardType(uint32_t board);
// A mezzanine entry of that type and number followed by channel entries.
void AddTirmMezzanine(std::vector<TirmMapItem>& map, uint16_t mezzanineType, uint8_t number,
                      uint32_t channels);

// Board 0: a TIRM4 numbered 1 (channels 0x10..0x13) and a TIRM8 numbered 2 (0x20..0x27);
// board 1: a TIRM4 numbered 1 (0x10..0x13). The other boards have no map.
TirmBench DefaultTirmBench();

}  // namespace boardsim
