#pragma once
// A dialog in front of a small simulated bench, for the calibration procedure's tests. The
// bench answers the commands the dialog sends: every acquisition start with one whole block of
// DATA drawn from the wire model (the sine, direct or inverse signal of the channel's next
// step; an acquisition that asks for the US stream only, the check after a write, gets the
// signal of the last step again), every ROM read and write with a MEZROM reply. The frames hold
// UW and US as the board computes them through the ROM's record. Timers fire in the order they fall due,
// on the fake clock, so that a whole calibration runs in a few milliseconds.
//
// The bench: board 0 with a TIRM4 (mezzanine 0) holding channels 0x10 and 0x11, board 1 with a
// TIRM4 holding channel 0x10. Their ROMs start erased, so all three start checked.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis_blocks.h"
#include "dialog_harness.h"

// Reference values as the operator types them.
struct ReferenceTexts {
    std::string SinU = "220";
    std::string SinHz = "50";
    std::string U = "96";
};

// One channel of the bench: its wires and what they see at each step.
struct BenchChannel {
    WireModel wire0{2050, 2.0};
    WireModel wire1{2040, 2.1};
    bool deadDirectStep = false;              // the direct step sees 0 V (the channel then fails it)
    bool streamsBlocks = true;                // an acquisition start sends a block
    unsigned framesPerStart = kBlockSamples;  // ... of this many frames (CompleteBlock sends the rest)
    bool answersWrites = true;                // a ROM write is stored and answered
    bool refusesWrites = false;               // ... or answered with the record the ROM keeps
    bool answersReads = true;                 // a ROM read is answered
    bool answersUsOnly = true;                // an acquisition of the US stream only sends a block
    bool wrongUs = false;                     // the US stream goes through half the ROM's MulU word
    MezRomRecord rom = MezRomRecord::Erased();
    int acquisitions = 0;  // blocks sent: sine, direct, inverse, sine, ...
    int usOnlyAcquisitions = 0;  // acquisitions that asked for US only: the last step's signal again
};

using ChannelKey = std::pair<uint32_t, uint32_t>;  // board, address

// The channel's MEZROM reply with the record.
Message RomMessage(ChannelKey key, const MezRomRecord& record);

class ProcedureBench : public DialogHarness {
  public:
    static constexpr ChannelKey kChannels[] = {{0, 0x10}, {0, 0x11}, {1, 0x10}};

    ProcedureBench();

    // Types the reference values into the edits.
    void TypeReference(const ReferenceTexts& texts);
    // Presses Calibrate with the answers given to the prompts that follow.
    void Calibrate(std::initializer_list<MessageAnswer> answers);
    void SetChecked(ChannelKey channel, bool checked);
    TreeNode* Item(ChannelKey channel) { return ChannelItem(channel.first, channel.second); }
    ChannelRecord& Record(ChannelKey channel) { return Channel(channel.first, channel.second); }

    // Answers every command sent since the last call, and what those answers make the dialog send.
    void Answer();
    // Sends the frames of the channel's last block that its start left out (framesPerStart).
    void CompleteBlock(ChannelKey key);
    // Fires the running timer that falls due first (the earlier set on a tie), advancing the
    // clock to it. False when no timer runs.
    bool FireNextTimer(uint64_t notAfterMs = UINT64_MAX);
    // Answers and fires timers until nothing is left to do.
    void Settle();
    // The same for the timers due within the next milliseconds only (a block still loading
    // stays within its load time-out).
    void SettleWithin(uint64_t milliseconds);
    // The running timers are all load time-outs of blocks still loading.
    bool OnlyLoadTimersRun();

    // Commands of one code in the order sent, as (board, address, argument).
    struct Command {
        uint32_t board;
        uint32_t address;
        uint8_t argument;
        uint64_t atMs;
        std::vector<uint8_t> payload;
    };
    std::vector<Command> Commands(uint8_t code) const;
    std::vector<std::string> Captions() const;
    // Oscillogram files of a stream, e.g. "W0".
    std::vector<std::string> OscFiles(const std::string& stream) const;

    std::map<ChannelKey, BenchChannel> bench;
    ReferenceTexts reference;

  private:
    void Stream(ChannelKey key, BenchChannel& channel);
    void SendBlock(ChannelKey key, const BenchChannel& channel, unsigned step, unsigned first, unsigned end);
    void StreamLastStep(ChannelKey key, BenchChannel& channel);
    size_t answered_ = 0;
};
