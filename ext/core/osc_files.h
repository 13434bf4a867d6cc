#pragma once
// Oscillogram files: raw signed 16-bit little-endian samples of one stream of one channel,
// 500 per second, named "<time>_<stream>_B<board>M<mez>C<channel>_iPCM16_500Hz.raw".
// Failures to open or write are silent.
#include <cstdint>
#include <string>

#include "dialog_clock.h"
#include "item_records.h"

// What opening files needs besides the channel.
struct OscContext {
    DialogClock& clock;            // local time of the names
    const std::string& directory;  // empty: the current directory
    uint32_t checkedStreams;       // stream bits of the four oscillogram check boxes
};

// Opens a new file for every stream whose bit is set (0: the checked boxes' streams).
void OpenOscFiles(ChannelRecord& channel, uint32_t streamBits, const OscContext& context);
// Appends the block's samples that arrived since the last flush to every open file.
void FlushOscFiles(ChannelRecord& channel);
// Flushes what is left and closes all four files.
void CloseOscFiles(ChannelRecord& channel);
// After a passed step: UW and US of the block into new files, for the checked UW/US boxes.
void WriteDiffOscillograms(ChannelRecord& channel, const OscContext& context);
