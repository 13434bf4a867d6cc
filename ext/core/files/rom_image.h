#pragma once
// The local images of the channels' calibration records, all in the given directory (empty:
// the current one):
//   "tirm.rom"            the records by channel number alone, as the tools that read it expect:
//                         channels of the same number on different boards or mezzanines share
//                         one record, the last one stored wins;
//   "calibrated"          the count of calibrated records in "tirm.rom", as decimal text;
//   "tirm_channels.csv"   the complete image: one record per board, mezzanine and channel.
// Every file is replaced whole, so that a crash leaves the old file or the new one. The count
// is derived from "tirm.rom" whenever the image is read (RepairRomCount), so that a crash
// between the two replaces leaves them out of step only until the next store or start.
#include <cstdint>
#include <string>
#include <vector>

#include "common/tirm_message.h"

inline constexpr const char* kRomImageName = "tirm.rom";
inline constexpr const char* kCalibratedCountName = "calibrated";
inline constexpr const char* kChannelImageName = "tirm_channels.csv";

// Stores the record under the channel number in "tirm.rom" and rewrites "calibrated". Returns
// an empty text, or what could not be written: the file's path and the system's reason.
std::string StoreRomImage(const std::string& directory, uint32_t channelNumber, const MezRomRecord& record);

// Rewrites "calibrated" when it does not hold the count of "tirm.rom" (a crash between the two
// replaces). No "tirm.rom": nothing to do. Returns as StoreRomImage.
std::string RepairRomCount(const std::string& directory);

// Where a channel stands, as the complete image keys it.
struct ChannelImageKey {
    uint32_t board = 0;
    uint32_t mezzanine = 0;
    uint32_t channel = 0;  // the channel's number within its mezzanine
    uint32_t address = 0;  // the channel's address word, kept beside the record
};
// Stores the record in the complete image "tirm_channels.csv": a text file, UTF-8, one header
// line "board,mezzanine,channel,address,mul0,sub1,mulu" and then one line per channel in the
// order of board, mezzanine and channel, the numbers decimal, the address and the three ROM
// words as hexadecimal (e.g. "0,0,2,0x00140012,0x8000,0x0000,0x7D00"). A file that exists but
// cannot be read or does not hold such lines is left as it is (the result says why).
std::string StoreChannelImage(const std::string& directory, const ChannelImageKey& key,
                              const MezRomRecord& record);

// Several records at once, in their order (a later record of the same place wins), each file
// read and replaced once: the records that one handler of the dialog took.
struct StoredRomRecord {
    ChannelImageKey key;
    MezRomRecord record;
};
std::string StoreRomImage(const std::string& directory, const std::vector<StoredRomRecord>& records);
std::string StoreChannelImage(const std::string& directory, const std::vector<StoredRomRecord>& records);
