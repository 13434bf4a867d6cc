// Stands in for the core's difference channels until they are built there: any deterministic
// UW and US of the whole block serve the oscillogram tests, which compare files with the
// block's streams.
#include "diff_channels.h"

void CalcDiffChannels(ChannelRecord& channel) {
    for (int i = 0; i < kBlockSamples; ++i) {
        const int w0 = channel.samples[STREAM_W0][i], w1 = channel.samples[STREAM_W1][i];
        channel.samples[STREAM_UW][i] = static_cast<int16_t>((w0 - w1) / 2);
        channel.samples[STREAM_US][i] = static_cast<int16_t>((w0 + w1) / 2 + channel.rom.sub1);
    }
}
