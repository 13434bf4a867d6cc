/*
 * Overwrites a channel's UW and US samples in place, each pair computed from the wire samples at
 * the same index.
 */
#include "analysis/diff_channels.h"

#include "common/tirm_fixed_point.h"

void CalcDiffChannels(ChannelRecord& channel) {
    // Runs over the whole block without checking how much is loaded, so both wires must be filled
    // first.
    for (int i = 0; i < kBlockSamples; ++i) {
        const DiffSample d =
            CalcDiffSample(channel.samples[STREAM_W0][i], channel.samples[STREAM_W1][i], channel.rom);
        channel.samples[STREAM_UW][i] = d.uw;
        channel.samples[STREAM_US][i] = d.us;
    }
}
