#pragma once
// What a channel does next, in one table: its state and an event give its next state and the
// action the handler carries out. The handlers of the procedure, the replies and the timers
// look a transition up here instead of reckoning with state numbers; an event that has no row
// for the channel's state (or whose conditions the channel does not meet) leaves the channel
// alone.
//
// The analyses set the passed code or CS_FAILED themselves (channel_analysis.cpp); the MEZROM
// reply to a read only reports what the ROM holds (tirm_protocol.cpp).
#include <cstdint>

#include "dialog/item_records.h"

enum class ChannelEvent : uint8_t {
    SineStepStarts,     // Calibrate, its sine prompt answered with OK
    DirectStepStarts,   // the direct prompt answered with OK
    InverseStepStarts,  // the inverse prompt answered with OK
    WritesStart,        // every channel of the run is through the inverse step
    WriteDue,           // the scheduled ROM write's time has come
    WriteConfirmed,     // the board answered the write with the record sent
    WriteRefused,       // the board answered with another record, or the command did not go out
    WriteUnanswered,    // no answer within the write's time-out
    LoadStalled,        // the step's block (or the check's) got no data within its time-out
    AsLeftPassed,       // the check's block reads the inverse DC within the DC step's tolerance
    AsLeftFailed,       // ... or reads something else
    Stopped,            // Stop, or a cancelled direct or inverse prompt
    EraseConfirmed,     // the operator confirmed the erase of the checked channels
    RecordingStarts,    // the Oscillograms button
};

enum class ChannelAction : uint8_t {
    LoadBlock,       // start the step's stream (and its wire files); the sine step also joins the run
    ScheduleWrite,   // the write of the new coefficients waits on the channel's timer
    ScheduleErase,   // the write of the erased record waits on the channel's timer
    SendWrite,       // send the channel's record and wait for the answer
    SendErase,       // send the erased record and wait for the answer
    EndWrite,        // the write is over (confirmed): it takes the record
    CheckAsLeft,     // the write is confirmed: a block of the calibrated stream checks it
    EndCheck,        // the check passed: the channel takes the record
    FailCheck,       // the check failed or got no data: the channel shows the failure
    FailWrite,       // the write is over without the record: the channel shows the failure
    FailLoad,        // the step's stream ends and the channel shows the failure
    StopAndRead,     // the stream ends, the ROM is read again
    Record,          // open the files and start the stream of a recording
};

// Conditions a transition needs beyond the state, as bits.
enum ChannelCondition : uint8_t {
    kNoCondition = 0,
    kChecked = 1,    // the channel's check box is set
    kRunMember = 2,  // the channel took part in the running calibration from its sine step
    kAsLeft = 4,     // the settings ask for the check after the write, and the record is no erase
};

// The "to" of a confirmed write: the state its record gives (CS_CALIBRATED, or
// CS_NOT_CALIBRATED for the erased record).
constexpr uint8_t kStateOfRecord = 0xFF;

struct ChannelTransition {
    uint8_t from;
    ChannelEvent event;
    uint8_t to;
    ChannelAction action;
    uint8_t conditions;
};

// What a channel is and has, as far as the conditions ask.
struct ChannelFacts {
    bool checked = false;
    bool runMember = false;
    bool asLeft = false;
};

// The transition for the state and event, or null when the event does not apply: the first row
// of the state and event whose conditions hold. A channel
// with a ROM write scheduled or unanswered belongs to the write: only the write's own events
// and the erase apply to it.
const ChannelTransition* FindTransition(const ChannelRecord& channel, ChannelEvent event,
                                        const ChannelFacts& facts = {});

// The event that starts the step after the one whose acquisition code is given (0: Calibrate).
ChannelEvent EventAfterStep(uint8_t finishedLoadState);
// A step's acquisition code from its passed code; 0 for any other state.
uint8_t LoadStateOfPassed(uint8_t passedState);
// A step's passed code from its acquisition code; 0 for any other state.
uint8_t PassedStateOfLoad(uint8_t loadState);
