/*
 * Records a channel's sample block into raw 16-bit files, one per chosen stream, with a JSON
 * description that tells how to turn the samples into volts. OpenOscFiles names and creates the
 * files, then FlushOscFiles appends what arrived in the block since the previous flush, and
 * CloseOscFiles flushes the rest before closing. The channel record carries the shared state:
 * loaded and written are positions in the block, while recorded counts samples over the whole
 * recording. A stream whose file fails drops out with its fault bit set, and the other streams go
 * on.
 */
#include "files/osc_files.h"

#include "files/field_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/board_message.h"
#include "analysis/diff_channels.h"
#include "analysis/signal_analysis.h"
#include "common/tirm_fixed_point.h"
#include "platform/file_replace.h"
#include "plugin/ext_log.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

// In the order of the stream bits 1, 2, 4, 8.
constexpr const char* kStreamTags[kStreams] = {"W0", "W1", "UW", "US"};
// Tries of a name before the last one is overwritten: ...Hz.raw, ...H0.raw, ..., ...H9.raw.
constexpr int kNameAttempts = 10;
// What each stream is, as its description says.
constexpr const char* kStreamQuantities[kStreams] = {
    "wire 0, converter counts", "wire 1, converter counts",
    "difference W0*Mul0+Sub1-W1, wire-1 counts", "resulting signal, volts"};
// A wire's converter reads 0 V at 2048 counts.
constexpr double kWireZeroCounts = 2048;

// A file name as a JSON string: the names hold no quote, backslash or control character, but a
// directory given by the host might.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Room for the backslash, "u", four digits and the terminator. The unsigned char test
            // above keeps bytes from 0x80 up out of this branch, so UTF-8 text passes through
            // unchanged.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The scale and offset to volts of a stream of this channel. The wires are on the converter's
// nominal scale; the difference takes the record's volts per count (as the board and the
// analysis apply it); the resulting signal is in volts already.
void VoltsOf(int stream, const MezRomRecord& rom, double& perCount, double& offset) {
    // These defaults are the answer for STREAM_US, whose samples are taken as volts; the branches
    // below replace them for the other streams.
    perCount = 1;
    offset = 0;
    if (stream == STREAM_W0 || stream == STREAM_W1) {
        perCount = kVoltsPerCount;
        // Makes a sample of 2048 come out as 0 V: 2048 * kVoltsPerCount - 2048 * kVoltsPerCount.
        offset = -kWireZeroCounts * kVoltsPerCount;
    } else if (stream == STREAM_UW) {
        perCount = DecodeMulU(rom.mulU);
    }
}

// Attempt 0 has no suffix, attempt 1 gives "_2" and attempt 9 gives "_10". Board 1, mezzanine 2,
// channel 3 at attempt 1 end in "_B1M02C3_2.json".
std::string DescriptionName(const std::string& timeStamp, const ChannelRecord& channel, int attempt) {
    char text[160];
    std::snprintf(text, sizeof text, "%s_B%01XM%02uC%u%s.json", timeStamp.c_str(),
                  static_cast<unsigned>(channel.board), static_cast<unsigned>(channel.mezzanine),
                  static_cast<unsigned>(channel.number),
                  attempt == 0 ? "" : ("_" + std::to_string(attempt + 1)).c_str());
    return text;
}

std::string FreeDescriptionPath(const std::string& directory, const std::string& timeStamp,
                                const ChannelRecord& channel) {
    std::string path;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = platform::PathJoin(directory, DescriptionName(timeStamp, channel, attempt));
        // A name counts as taken when its file opens for reading. If all ten are taken, the loop
        // ends with path still holding the "_10" name, which the caller then replaces.
        if (!platform::CanOpenForReading(path)) break;
    }
    return path;
}

std::string TimeStamp(const LocalTime& t) {
    char text[80];
    // Dots stand where a time would have colons, because Windows allows no colon in a file name.
    std::snprintf(text, sizeof text, "%04u.%02u.%02u_%02u.%02u.%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::string OscFileName(const std::string& timeStamp, int stream, const ChannelRecord& channel) {
    char text[160];
    // The name must end in "Hz.raw": FreeOscFilePath finds the character it varies by counting
    // back from that ending.
    std::snprintf(text, sizeof text, "%s_%s_B%01XM%02uC%u_iPCM16_%uHz.raw", timeStamp.c_str(),
                  kStreamTags[stream], static_cast<unsigned>(channel.board),
                  static_cast<unsigned>(channel.mezzanine), static_cast<unsigned>(channel.number),
                  static_cast<unsigned>(kTirmSampleRate));
    return text;
}

// A name no file has yet, unless all ten are taken: then the last one is reused.
std::string FreeOscFilePath(std::string path) {
    const size_t marker = path.size() - std::strlen(".raw") - 1;  // the "z" of "Hz"
    // The condition tests the name left by the previous pass: "500Hz.raw" first, then "500H0.raw"
    // and so on. "500H9.raw", set by the last pass, is returned untested.
    for (int attempt = 0; attempt < kNameAttempts && platform::CanOpenForReading(path); ++attempt)
        path[marker] = static_cast<char>('0' + attempt);
    return path;
}

uint32_t StreamsOfCheckedBoxes(uint32_t streamBits, const OscContext& context) {
    return streamBits != 0 ? streamBits : context.checkedStreams;
}

// A stream that lost its file: the channel's status shows it, the log says which and why.
void FileFailed(ChannelRecord& channel, int stream, const char* what, const std::string& path) {
    // Fetched before anything else, since later system calls may overwrite the last error.
    const std::string reason = platform::SystemErrorText(platform::LastSystemError());
    channel.fileFaults |= StreamBit(stream);
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Oscillogram file '%s' %s: %s", path.c_str(), what,
                 reason.c_str());
}

// The path is stored on success alone, so after a failure filePaths may still name an earlier
// file; check IsOpen before relying on it.
void OpenStream(ChannelRecord& channel, int stream, const std::string& path) {
    channel.files[stream] = platform::File::CreateTruncate(path);
    if (channel.files[stream].IsOpen())
        channel.filePaths[stream] = path;
    else
        FileFailed(channel, stream, "cannot be created", path);
}

// Block positions first..end-1 of a stream as little-endian 16-bit words.
void StreamBytes(const ChannelRecord& channel, int stream, int first, int end, uint8_t* bytes) {
    // The output starts at bytes[0] whatever first is, and needs 2 * (end - first) bytes. The cast
    // keeps the two's complement pattern, so -2 is stored as FE FF.
    for (int i = first; i < end; ++i)
        WriteU16(bytes + (i - first) * 2, static_cast<uint16_t>(channel.samples[stream][i]));
}

}  // namespace

std::string OscDescription(const ChannelRecord& channel, const LocalTime& t, const std::string (&paths)[kStreams]) {
    char start[64];
    std::snprintf(start, sizeof start, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    const MezRomRecord& rom = channel.rom;
    std::string text = "{\n";
    text += "  \"kind\": \"TIRM oscillogram\",\n";
    text += "  \"version\": 1,\n";
    text += std::string("  \"start_time\": \"") + start + "\",\n";
    text += "  \"board\": " + std::to_string(channel.board) + ",\n";
    text += "  \"mezzanine\": " + std::to_string(channel.mezzanine) + ",\n";
    text += "  \"channel\": " + std::to_string(channel.number) + ",\n";
    text += "  \"address\": \"" + HexField(channel.AddressWord(), 8) + "\",\n";
    text += std::string("  \"calibrated\": ") + (rom.IsErased() ? "false" : "true") + ",\n";
    // Sub1 is signed; without the cast to 16 bits a value of -2 would print as 0xFFFFFFFE instead
    // of 0xFFFE.
    text += "  \"rom\": {\"Mul0\": \"" + HexField(rom.mul0, 4) + "\", \"Sub1\": \"" +
            HexField(static_cast<uint16_t>(rom.sub1), 4) + "\", \"MulU\": \"" + HexField(rom.mulU, 4) + "\"},\n";
    text += "  \"sample_rate_hz\": " + std::to_string(kTirmSampleRate) + ",\n";
    text += "  \"sample_format\": \"s16le\",\n";
    text += "  \"volts\": \"sample * volts_per_count + volts_offset\",\n";
    text += "  \"files\": [";
    bool first = true;
    for (int stream = 0; stream < kStreams; ++stream) {
        if (paths[stream].empty()) continue;
        double perCount = 0, offset = 0;
        VoltsOf(stream, rom, perCount, offset);
        text += first ? "\n" : ",\n";
        first = false;
        // The bare file name goes in, not the path, so the description stays valid when it is
        // moved together with its recordings.
        text += "    {\"file\": " + JsonString(FileNameOf(paths[stream])) + ", \"stream\": \"" +
                kStreamTags[stream] + "\", \"quantity\": \"" + kStreamQuantities[stream] +
                "\", \"volts_per_count\": " + ShortestDecimal(perCount) + ", \"volts_offset\": " + ShortestDecimal(offset) + "}";
    }
    // With no file listed the array closes at once as "[]".
    text += first ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

std::string OpenOscFiles(ChannelRecord& channel, uint32_t streamBits, const OscContext& context) {
    // The clock is read once, so that the file names and the description's start time agree.
    const LocalTime now = context.clock.Now();
    const std::string timeStamp = TimeStamp(now);
    streamBits = StreamsOfCheckedBoxes(streamBits, context);
    // Faults of streams outside this call stay set.
    channel.fileFaults &= ~streamBits;
    for (int stream = 0; stream < kStreams; ++stream) {
        if ((streamBits & StreamBit(stream)) == 0) continue;
        channel.files[stream].Close();
        std::string name = OscFileName(timeStamp, stream, channel);
        OpenStream(channel, stream, FreeOscFilePath(platform::PathJoin(context.directory, name)));
    }
    // The next flush therefore starts at the beginning of the block, and samples already loaded go
    // into the new files. These counters serve all four streams, not just those opened here.
    channel.written = 0;
    channel.recorded = 0;
    channel.lostMessages = 0;
    std::string opened[kStreams];
    bool any = false;
    for (int stream = 0; stream < kStreams; ++stream)
        if ((streamBits & StreamBit(stream)) != 0 && channel.files[stream].IsOpen()) {
            // Both tests matter: a stream outside streamBits may still be open from an earlier
            // call, and a failed one may keep an old path.
            opened[stream] = channel.filePaths[stream];
            any = true;
        }
    if (!any) return std::string();
    const std::string path = FreeDescriptionPath(context.directory, timeStamp, channel);
    if (platform::ReplaceFileAtomically(path, OscDescription(channel, now, opened))) return path;
    const std::string reason = platform::SystemErrorText(platform::LastSystemError());
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Oscillogram description '%s' cannot be written: %s",
                 path.c_str(), reason.c_str());
    return std::string();
}

void FlushOscFiles(ChannelRecord& channel) {
    // The positions come from the block's own counters; kept inside the block whatever they hold.
    const int first = std::clamp<int>(channel.written, 0, kBlockSamples);
    const int end = std::clamp<int>(channel.loaded, 0, kBlockSamples);
    if (end > first) {
        // The clamps above bound end - first by kBlockSamples, so the buffer always suffices. With
        // written 100 and loaded 250, 150 samples or 300 bytes go to each open file.
        uint8_t bytes[kBlockSamples * 2];
        const size_t length = static_cast<size_t>(end - first) * 2;
        for (int stream = 0; stream < kStreams; ++stream) {
            platform::File& file = channel.files[stream];
            if (!file.IsOpen()) continue;
            StreamBytes(channel, stream, first, end, bytes);
            if (file.Write(bytes, length)) continue;
            // A file that missed samples would hold a recording with a hole: it ends here.
            FileFailed(channel, stream, "cannot be written", channel.filePaths[stream]);
            // Closed after FileFailed, so that closing cannot disturb the error it reports. Later
            // flushes skip the stream.
            file.Close();
        }
        // Counts samples taken from the block, even when no file is open or a write failed.
        channel.recorded += static_cast<uint32_t>(end - first);
    }
    // Also done when nothing was pending, and with the unclamped value, so that CloseOscFiles sees
    // the two as equal.
    channel.written = channel.loaded;
}

void RestartOscFiles(ChannelRecord& channel) {
    for (int stream = 0; stream < kStreams; ++stream) {
        if (!channel.files[stream].IsOpen()) continue;
        channel.files[stream].Close();
        // Creating the same path again truncates it; streams already closed by a failure are not
        // revived.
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
    // Must return here: OpenOscFiles reads 0 as "all checked boxes" and would open new wire files
    // when just W0 or W1 is checked.
    if (streamBits == 0) return;
    // Comes before the files are closed, because CloseOscFiles does the writing: OpenOscFiles has
    // set written to 0, so the flush takes the block from its start up to loaded.
    CalcDiffChannels(channel);
    OpenOscFiles(channel, streamBits, context);
    CloseOscFiles(channel);
}

uint32_t RecordedSamples(const ChannelRecord& channel) {
    // Clamped as in FlushOscFiles, so a flush does not change the total. With recorded 1000,
    // written 100 and loaded 250 the result is 1150; a loaded below written adds nothing.
    const int pending = std::clamp<int>(channel.loaded, 0, kBlockSamples) -
                        std::clamp<int>(channel.written, 0, kBlockSamples);
    return channel.recorded + static_cast<uint32_t>(std::max(pending, 0));
}
