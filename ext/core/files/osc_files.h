#pragma once
// Oscillogram files: raw signed 16-bit little-endian samples of one stream of one channel,
// 500 per second, named "<time>_<stream>_B<board>M<mez>C<channel>_iPCM16_500Hz.raw".
// A file that cannot be made or written is logged with its name and the system's reason, and
// its stream bit goes into the channel's fileFaults, which its status shows; a file that failed
// a write is closed, so that no file holds a recording with a hole in it.
#include <cstdint>
#include <string>

#include "dialog/dialog_clock.h"
#include "dialog/item_records.h"

// What opening files needs besides the channel.
struct OscContext {
    DialogClock& clock;            // local time of the names
    const std::string& directory;  // empty: the current directory
    uint32_t checkedStreams;       // stream bits of the four oscillogram check boxes
};

// Opens a new file for every stream whose bit is set (0: the checked boxes' streams), and writes
// beside them their description "<time>_B<board>M<mez>C<channel>.json" (a name already taken
// gets "_2" ... "_10" before ".json"): start time, board, mezzanine, channel, its ROM record,
// rate and sample format, and per file its stream and the scale and offset that turn its samples
// into volts for this channel as recorded (volts = sample * volts_per_count + volts_offset).
// Returns the description's path, empty when it could not be written (that is logged; the
// recording goes on without it).
std::string OpenOscFiles(ChannelRecord& channel, uint32_t streamBits, const OscContext& context);
// The description's text for files opened at that time; paths of streams without a file are
// empty and left out.
std::string OscDescription(const ChannelRecord& channel, const LocalTime& start,
                           const std::string (&paths)[kStreams]);
// Appends the block's samples that arrived since the last flush to every open file.
void FlushOscFiles(ChannelRecord& channel);
// Empties every open file, as just opened: a block loaded again replaces what it had written.
void RestartOscFiles(ChannelRecord& channel);
// Flushes what is left and closes all four files.
void CloseOscFiles(ChannelRecord& channel);
// After a passed step: UW and US of the block into new files, for the checked UW/US boxes.
void WriteDiffOscillograms(ChannelRecord& channel, const OscContext& context);
// Samples of the recording so far: those in the files and those still waiting in the block.
uint32_t RecordedSamples(const ChannelRecord& channel);
