#pragma once
// What the dialog keeps per tree item: a board, a TIRM mezzanine or one analog channel. Every
// tree node owns one record (tree_node.h); a channel's record also holds its calibration state,
// its ROM record and coefficients, its sample block and its oscillogram files.
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "common/resource_map.h"
#include "common/tirm_message.h"
#include "platform/file.h"
#include "analysis/step_measurements.h"
#include "dialog/sample_block.h"

enum ItemKind : uint32_t {
    ITEM_BOARD = 1,
    ITEM_MEZZANINE = 2,
    ITEM_CHANNEL = 3,
};

enum CheckState : uint8_t {
    CHECK_NONE = 0,
    CHECK_PARTIAL = 1,  // some descendants checked
    CHECK_ALL = 2,
};

// Calibration state of a channel. The acquisition codes of the three steps are even, each
// followed by its passed code. 7 to 15 are never set.
enum CalState : uint8_t {
    CS_IDLE = 0,
    CS_ROM_REQUEST = 1,
    CS_NOT_CALIBRATED = 2,
    CS_CALIBRATED = 3,
    CS_OSC_RECORD = 4,
    CS_ROM_WRITE = 5,
    CS_FAILED = 6,
    CS_SINE_LOAD = 16,
    CS_SINE_DONE = 17,
    CS_DIRECT_LOAD = 18,
    CS_DIRECT_DONE = 19,
    CS_INVERT_LOAD = 20,
    CS_INVERT_DONE = 21,
    CS_ROM_WRITE_PAUSE = 22,
    // The new coefficients are confirmed in the ROM; a block of the calibrated stream (US), read
    // while the inverse DC is still connected, shows whether the board reads what it should.
    CS_VERIFY_LOAD = 23,
};

constexpr bool IsCalibrationStepState(uint8_t state) {
    return state >= CS_SINE_LOAD && state <= CS_INVERT_DONE;
}

// A step's acquisition code: its block loads, then waits out its pause before the analysis.
constexpr bool IsLoadState(uint8_t state) {
    return state == CS_SINE_LOAD || state == CS_DIRECT_LOAD || state == CS_INVERT_LOAD;
}

// The states whose end stops the channel's stream: a calibration step, the check after the
// write, or a recording.
constexpr bool IsStreamingState(uint8_t state) {
    return IsCalibrationStepState(state) || state == CS_VERIFY_LOAD || state == CS_OSC_RECORD;
}

// What the channel's one timer (ChannelTimerId) is armed for. The state tells what a channel
// does; the timer's purpose tells what it waits for, also where the state cannot (a failed
// channel whose erase write is still to come or unanswered). A timer that fires for another
// purpose than the armed one, or while none is armed, is stale.
enum class ChannelTimer : uint8_t {
    None,
    AnalysisPause,  // a step's whole block waits out its pause
    WriteDelay,     // a ROM write is scheduled
    WriteTimeout,   // a ROM write was sent and awaits its answer
    StepEnd,        // the step's last loading channel went with its board: the step ends now
    LoadTimeout,    // a step's block, or the block of the check after the write, waits for data
};

// Limits of the per-board tables.
constexpr uint32_t kBoards = 16;
constexpr uint32_t kMezzanineSlots = 10;  // mezzanine numbers above 9 are filed under 9
constexpr uint32_t kChannelAddresses = 256;

// Streams of a channel: index and the bit that selects it.
enum StreamIndex : int { STREAM_W0 = 0, STREAM_W1 = 1, STREAM_UW = 2, STREAM_US = 3 };
constexpr uint32_t StreamBit(int stream) {
    return 1u << stream;
}

// A command to a channel's ROM: a read, or a write of the record.
struct RomCommand {
    uint8_t code = 0;  // TIRM_CMD_READ_MEZROM or TIRM_CMD_WRITE_MEZROM
    MezRomRecord record = MezRomRecord::Erased();
};

struct ItemRecord {
    ItemRecord(uint32_t kind, const ResourceEntry& entry, uint16_t board, uint8_t mezzanine)
        : kind(kind), entry(entry), board(board), mezzanine(mezzanine) {}
    virtual ~ItemRecord() = default;

    uint32_t kind;
    ResourceEntry entry;  // the resource-map entry that created the item
    uint16_t board;       // 0..15
    uint8_t mezzanine;    // 0..9 (board records: 0)
    uint8_t check = CHECK_NONE;
};

struct ChannelRecord : ItemRecord {
    ChannelRecord(const ResourceEntry& entry, uint16_t board, uint8_t mezzanine, uint8_t number)
        : ItemRecord(ITEM_CHANNEL, entry, board, mezzanine), number(number) {}

    // The destination word of every TIRM command to the channel.
    uint32_t AddressWord() const { return entry.Address(); }

    uint8_t number;  // within its mezzanine, in the order the entries arrived
    uint8_t state = CS_IDLE;
    ChannelTimer timer = ChannelTimer::None;  // changed only by the dialog's channel_activity.cpp
    uint32_t timerMs = 0;                     // the delay the timer was armed with
    MezRomRecord rom = MezRomRecord::Erased();
    // A MEZROM reply does not say which command it answers, so the channel's ROM has one
    // command outstanding at most and the others wait their turn (changed only by the dialog's
    // rom_commands.cpp).
    std::optional<RomCommand> romSent;  // sent and not yet answered
    // A list, not a deque: most channels never have a command waiting, and a deque allocates
    // its blocks as soon as it is made, for every channel of the tree.
    std::list<RomCommand> romWaiting;  // to go out after it, in order
    uint32_t romAnswersOwed = 0;        // answers still to come of commands given up after a time-out
    double Mul0 = 0, Sub1 = 0, MulU = 0;
    double expectedDc = 0;  // the signed DC voltage of the direct step
    int16_t loaded = 0;     // samples in the block, 0..2048
    int16_t written = 0;    // block samples already appended to the oscillogram files
    uint32_t recorded = 0;  // samples written since the files were opened
    platform::File files[kStreams];
    std::string filePaths[kStreams];  // of the open files, for the log when a write fails
    uint32_t fileFaults = 0;          // stream bits whose file could not be made or written
    uint32_t lostMessages = 0;        // its messages the full inbound queue refused meanwhile
    uint32_t lostEver = 0;            // the same since the channel was made, never reset
    uint32_t lostAtBlockStart = 0;    // LostSoFar() when the block of its step began
    uint64_t streamFrom = 0;          // the first inbound message that belongs to its block or recording
    bool dataSinceArmed = false;      // a step's block got data since its load timer was armed
    SampleBlock samples;              // made when the channel first streams (sample_block.h)
    bool eraseRequested = false;  // the operator's erase awaits the board's answer
    std::string failureText;    // shown in CS_FAILED; at most 1023 bytes
    std::string resultText;     // the steps' results; at most 1023 bytes
    StepMeasurements measured;  // of the calibration it last took part in
};

// A ROM write is scheduled or awaits its answer: the channel is left out of every other work
// until the write ends, since its timer and its record belong to the write.
inline bool HasRomWrite(const ChannelRecord& channel) {
    return channel.state == CS_ROM_WRITE_PAUSE || channel.state == CS_ROM_WRITE ||
           channel.timer == ChannelTimer::WriteDelay || channel.timer == ChannelTimer::WriteTimeout;
}

// The record as a channel record, or null.
inline ChannelRecord* AsChannel(ItemRecord* record) {
    return record && record->kind == ITEM_CHANNEL ? static_cast<ChannelRecord*>(record) : nullptr;
}
