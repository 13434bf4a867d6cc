#include "calibration/channel_transitions.h"

namespace {

using E = ChannelEvent;
using A = ChannelAction;

// A row for every state.
constexpr uint8_t kAnyState = 0xFE;

// Every transition of a channel. The first row that matches the state and the event counts.
constexpr ChannelTransition kTransitions[] = {
    // Calibrate takes a checked channel that neither streams nor writes its ROM.
    {CS_IDLE, E::SineStepStarts, CS_SINE_LOAD, A::LoadBlock, kChecked},
    {CS_ROM_REQUEST, E::SineStepStarts, CS_SINE_LOAD, A::LoadBlock, kChecked},
    {CS_NOT_CALIBRATED, E::SineStepStarts, CS_SINE_LOAD, A::LoadBlock, kChecked},
    {CS_CALIBRATED, E::SineStepStarts, CS_SINE_LOAD, A::LoadBlock, kChecked},
    {CS_FAILED, E::SineStepStarts, CS_SINE_LOAD, A::LoadBlock, kChecked},
    // A passed step leads into the next one.
    {CS_SINE_DONE, E::DirectStepStarts, CS_DIRECT_LOAD, A::LoadBlock, kNoCondition},
    {CS_DIRECT_DONE, E::InverseStepStarts, CS_INVERT_LOAD, A::LoadBlock, kNoCondition},
    // After the inverse step: the new coefficients for a channel that passed it, the erased
    // record for one that failed and is still checked.
    {CS_INVERT_DONE, E::WritesStart, CS_ROM_WRITE_PAUSE, A::ScheduleWrite, kNoCondition},
    {CS_FAILED, E::WritesStart, CS_FAILED, A::ScheduleErase, kChecked | kRunMember},
    // The scheduled write goes out; a failed channel keeps its state and failure text.
    {CS_ROM_WRITE_PAUSE, E::WriteDue, CS_ROM_WRITE, A::SendWrite, kNoCondition},
    {CS_FAILED, E::WriteDue, CS_FAILED, A::SendErase, kNoCondition},
    // The sent write's end. New coefficients confirmed are checked first, while the inverse DC
    // is still connected, when the settings ask for it.
    {CS_ROM_WRITE, E::WriteConfirmed, CS_VERIFY_LOAD, A::CheckAsLeft, kAsLeft},
    {CS_ROM_WRITE, E::WriteConfirmed, kStateOfRecord, A::EndWrite, kNoCondition},
    {CS_FAILED, E::WriteConfirmed, CS_FAILED, A::EndWrite, kNoCondition},
    {CS_ROM_WRITE, E::WriteRefused, CS_FAILED, A::FailWrite, kNoCondition},
    {CS_FAILED, E::WriteRefused, CS_FAILED, A::FailWrite, kNoCondition},
    {CS_ROM_WRITE, E::WriteUnanswered, CS_FAILED, A::FailWrite, kNoCondition},
    {CS_FAILED, E::WriteUnanswered, CS_FAILED, A::FailWrite, kNoCondition},
    // A step's block that gets no data.
    {CS_SINE_LOAD, E::LoadStalled, CS_FAILED, A::FailLoad, kNoCondition},
    {CS_DIRECT_LOAD, E::LoadStalled, CS_FAILED, A::FailLoad, kNoCondition},
    {CS_INVERT_LOAD, E::LoadStalled, CS_FAILED, A::FailLoad, kNoCondition},
    // The check after the write.
    {CS_VERIFY_LOAD, E::AsLeftPassed, CS_CALIBRATED, A::EndCheck, kNoCondition},
    {CS_VERIFY_LOAD, E::AsLeftFailed, CS_FAILED, A::FailCheck, kNoCondition},
    {CS_VERIFY_LOAD, E::LoadStalled, CS_FAILED, A::FailCheck, kNoCondition},
    // Stop ends every step and recording; a scheduled or running ROM write goes on.
    {CS_SINE_LOAD, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_SINE_DONE, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_DIRECT_LOAD, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_DIRECT_DONE, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_INVERT_LOAD, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_INVERT_DONE, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_VERIFY_LOAD, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    {CS_OSC_RECORD, E::Stopped, CS_ROM_REQUEST, A::StopAndRead, kNoCondition},
    // The erase takes every checked channel, whatever it does.
    {kAnyState, E::EraseConfirmed, CS_ROM_WRITE_PAUSE, A::ScheduleErase, kChecked},
    // A recording takes a checked channel that neither streams nor writes its ROM.
    {CS_IDLE, E::RecordingStarts, CS_OSC_RECORD, A::Record, kChecked},
    {CS_ROM_REQUEST, E::RecordingStarts, CS_OSC_RECORD, A::Record, kChecked},
    {CS_NOT_CALIBRATED, E::RecordingStarts, CS_OSC_RECORD, A::Record, kChecked},
    {CS_CALIBRATED, E::RecordingStarts, CS_OSC_RECORD, A::Record, kChecked},
    {CS_FAILED, E::RecordingStarts, CS_OSC_RECORD, A::Record, kChecked},
};

// The three steps: acquisition code, passed code, and the event that starts the next step.
struct StepCodes {
    uint8_t load;
    uint8_t passed;
    ChannelEvent next;
};
constexpr StepCodes kSteps[] = {
    {CS_SINE_LOAD, CS_SINE_DONE, E::DirectStepStarts},
    {CS_DIRECT_LOAD, CS_DIRECT_DONE, E::InverseStepStarts},
    {CS_INVERT_LOAD, CS_INVERT_DONE, E::WritesStart},
};

// The events a channel with a ROM write scheduled or unanswered still takes.
bool WriteOwnEvent(ChannelEvent event) {
    return event == E::WriteDue || event == E::WriteConfirmed || event == E::WriteRefused ||
           event == E::WriteUnanswered || event == E::EraseConfirmed;
}

bool ConditionsHold(uint8_t conditions, const ChannelFacts& facts) {
    return ((conditions & kChecked) == 0 || facts.checked) &&
           ((conditions & kRunMember) == 0 || facts.runMember) && ((conditions & kAsLeft) == 0 || facts.asLeft);
}

}  // namespace

const ChannelTransition* FindTransition(const ChannelRecord& channel, ChannelEvent event,
                                        const ChannelFacts& facts) {
    if (HasRomWrite(channel) && !WriteOwnEvent(event)) return nullptr;
    for (const ChannelTransition& row : kTransitions)
        if ((row.from == channel.state || row.from == kAnyState) && row.event == event &&
            ConditionsHold(row.conditions, facts))
            return &row;
    return nullptr;
}

ChannelEvent EventAfterStep(uint8_t finishedLoadState) {
    for (const StepCodes& step : kSteps)
        if (step.load == finishedLoadState) return step.next;
    return E::SineStepStarts;
}

uint8_t LoadStateOfPassed(uint8_t passedState) {
    for (const StepCodes& step : kSteps)
        if (step.passed == passedState) return step.load;
    return 0;
}

uint8_t PassedStateOfLoad(uint8_t loadState) {
    for (const StepCodes& step : kSteps)
        if (step.load == loadState) return step.passed;
    return 0;
}
