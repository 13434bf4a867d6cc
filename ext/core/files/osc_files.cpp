#include "files/osc_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/board_message.h"
#include "analysis/diff_channels.h"
#include "plugin/ext_log.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

// In the order of the stream bits 1, 2, 4, 8.
constexpr const char* kStreamTags[kStreams] = {"W0", "W1", "UW", "US"};
// Tries of a name before the last one is overwritten: ...Hz.raw, ...H0.raw, ..., ...H9.raw.
constexpr int kNameAttempts = 10;

std::string TimeStamp(const LocalTime& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%04u.%02u.%02u_%02u.%02u.%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::string OscFileName(const std::string& timeStamp, int stream, const ChannelRecord& channel) {
    char text[160];
    std::snprintf(text, sizeof text, "%s_%s_B%01XM%02uC%u_iPCM16_%uHz.raw", timeStamp.c_str(),
                  kStreamTags[stream], static_cast<unsigned>(channel.board),
                  static_cast<unsigned>(channel.mezzanine), static_cast<unsigned>(channel.number),
                  static_cast<unsigned>(kTirmSampleRate));
    return text;
}

// A name no file has yet, unless all ten are taken: then the last one is reused.
std::string FreeOscFilePath(std::string path) {
    const size_t marker = path.size() - std::strlen(".raw") - 1;  // the "z" of "Hz"
    for (int attempt = 0; attempt < kNameAttempts && platform::CanOpenForReading(path); ++attempt)
        path[marker] = static_cast<char>('0' + attempt);
    return path;
}

uint32_t StreamsOfCheckedBoxes(uint32_t streamBits, const OscContext& context) {
    return streamBits != 0 ? streamBits : context.checkedStreams;
}

// A stream that lost its file: the channel's status shows it, the log says which and why.
void FileFailed(ChannelRecord& channel, int stream, const char* what, const std::string& path) {
    const std::string reason = platform::SystemErrorText(platform::LastSystemError());
    channel.fileFaults |= StreamBit(stream);
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Oscillogram file '%s' %s: %s", path.c_str(), what,
                 reason.c_str());
}

void OpenStream(ChannelRecord& channel, int stream, const std::string& path) {
    channel.files[stream] = platform::File::CreateTruncate(path);
    if (channel.files[stream].IsOpen())
        channel.filePaths[stream] = path;
    else
        FileFailed(channel, stream, "cannot be created", path);
}

// Block positions first..end-1 of a stream as little-endian 16-bit words.
void StreamBytes(const ChannelRecord& channel, int stream, int first, int end, uint8_t* bytes) {
    for (int i = first; i < end; ++i)
        WriteU16(bytes + (i - first) * 2, static_cast<uint16_t>(channel.samples[stream][i]));
}

}  // namespace

void OpenOscFiles(ChannelRecord& channel, uint32_t streamBits, const OscContext& context) {
    const std::string timeStamp = TimeStamp(context.clock.Now());
    streamBits = StreamsOfCheckedBoxes(streamBits, context);
    channel.fileFaults &= ~streamBits;
    for (int stream = 0; stream < kStreams; ++stream) {
        if ((streamBits & StreamBit(stream)) == 0) continue;
        channel.files[stream].Close();
        std::string name = OscFileName(timeStamp, stream, channel);
        OpenStream(channel, stream, FreeOscFilePath(platform::PathJoin(context.directory, name)));
    }
    channel.written = 0;
    channel.recorded = 0;
    channel.lostMessages = 0;
}

void FlushOscFiles(ChannelRecord& channel) {
    // The positions come from the block's own counters; kept inside the block whatever they hold.
    const int first = std::clamp<int>(channel.written, 0, kBlockSamples);
    const int end = std::clamp<int>(channel.loaded, 0, kBlockSamples);
    if (end > first) {
        uint8_t bytes[kBlockSamples * 2];
        const size_t length = static_cast<size_t>(end - first) * 2;
        for (int stream = 0; stream < kStreams; ++stream) {
            platform::File& file = channel.files[stream];
            if (!file.IsOpen()) continue;
            StreamBytes(channel, stream, first, end, bytes);
            if (file.Write(bytes, length)) continue;
            // A file that missed samples would hold a recording with a hole: it ends here.
            FileFailed(channel, stream, "cannot be written", channel.filePaths[stream]);
            file.Close();
        }
        channel.recorded += static_cast<uint32_t>(end - first);
    }
    channel.written = channel.loaded;
}

void RestartOscFiles(ChannelRecord& channel) {
    for (int stream = 0; stream < kStreams; ++stream) {
        if (!channel.files[stream].IsOpen()) continue;
        channel.files[stream].Close();
        OpenStream(channel, stream, channel.filePaths[stream]);
    }
    channel.written = 0;
    channel.recorded = 0;
}

void CloseOscFiles(ChannelRecord& channel) {
    if (channel.loaded != channel.written) FlushOscFiles(channel);
    for (auto& file : channel.files) file.Close();
}

void WriteDiffOscillograms(ChannelRecord& channel, const OscContext& context) {
    const uint32_t streamBits = context.checkedStreams & (StreamBit(STREAM_UW) | StreamBit(STREAM_US));
    if (streamBits == 0) return;
    CalcDiffChannels(channel);
    OpenOscFiles(channel, streamBits, context);
    CloseOscFiles(channel);
}

uint32_t RecordedSamples(const ChannelRecord& channel) {
    const int pending = std::clamp<int>(channel.loaded, 0, kBlockSamples) -
                        std::clamp<int>(channel.written, 0, kBlockSamples);
    return channel.recorded + static_cast<uint32_t>(std::max(pending, 0));
}
