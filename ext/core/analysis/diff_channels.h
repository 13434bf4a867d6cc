#pragma once
// The difference channel UW and the resulting channel US of a whole block, from W0 and W1 and
// the channel's ROM words, in the board's fixed-point arithmetic (common/tirm_fixed_point.h).
#include "dialog/item_records.h"

void CalcDiffChannels(ChannelRecord& channel);
