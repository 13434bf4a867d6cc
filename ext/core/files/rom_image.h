#pragma once
// The local image of the channels' calibration records, "tirm.rom", and the count of its
// calibrated records, "calibrated", both in the given directory (empty: the current one).
// Records are indexed by channel number alone. Failures are silent.
#include <cstdint>
#include <string>

#include "common/tirm_message.h"

void StoreRomImage(const std::string& directory, uint32_t channelNumber, const MezRomRecord& record);
