/*
 * Builds the byte images of messages that a test hands to the dialog. Resource-map messages start
 * from one zero-filled message with a code word, into which the entry bytes are copied; a whole
 * map is a header followed by one message per entry. TIRM replies put the channel in the source
 * and carry a payload behind the header, and the sine data is such a reply with generated frames.
 */
#include "board_messages.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

uint32_t ResMapSource(uint32_t board) {
    return BoardAddress::Make(board, 0, MODULE_TIRM, 0).word;
}

// The length goes both into the buffer size and into the header, so it must reach past the code
// word, which is written without a check.
Message CodeWordMessage(uint32_t board, uint32_t codeWord, uint16_t length) {
    Message m(length, 0);
    WriteMessageHeader(m.data(), length, kFormatOther, 0, kResourceMapAddress, ResMapSource(board));
    WriteU32(m.data() + kCodeWordOffset, codeWord);
    return m;
}

}  // namespace

Message ResMapHeader(uint32_t board, uint16_t entries, uint8_t flags) {
    return CodeWordMessage(board, ResourceMapHeaderCodeWord(entries, flags), kCodeWordMessageSize);
}

Message ResMapEntry(uint32_t board, const ResourceEntry& entry) {
    Message m = CodeWordMessage(board, kResourceMapEntryCodeWord, kResourceEntryMessageSize);
    std::memcpy(m.data() + kResourceEntryOffset, entry.bytes, kResourceEntrySize);
    return m;
}

// Builds the full message first, because copying the entry needs the full size, then cuts it. The
// length field is rewritten to agree with the cut, so the message is short but consistent in
// itself.
Message ShortResMapEntry(uint32_t board, const ResourceEntry& entry, uint16_t length) {
    Message m = ResMapEntry(board, entry);
    m.resize(length);
    WriteU16(m.data(), length);
    return m;
}

ResourceEntry BoardEntry(uint16_t boardType) {
    return ResourceEntry::Make(0, boardType);
}

ResourceEntry MezzanineEntry(uint16_t mezzanineType, uint8_t number) {
    return ResourceEntry::Make(0, kEntryTypeMezzanine, mezzanineType, number);
}

ResourceEntry ChannelEntry(uint32_t board, uint32_t address) {
    return ResourceEntry::Make(ChannelAddressWord(board, address), kEntryTypeChannel);
}

ResourceEntry OtherEntry(uint16_t type) {
    return ResourceEntry::Make(0, type);
}

// The header announces the real number of entries, held in 16 bits. A test that needs a wrong
// count puts the messages together itself.
std::vector<Message> ResMap(uint32_t board, const std::vector<ResourceEntry>& entries) {
    std::vector<Message> map{ResMapHeader(board, static_cast<uint16_t>(entries.size()))};
    for (const ResourceEntry& entry : entries) map.push_back(ResMapEntry(board, entry));
    return map;
}

Message TirmReply(uint32_t board, uint32_t address, uint8_t type, uint8_t wordsPerFrame,
                  const std::vector<uint8_t>& payload) {
    uint16_t length = static_cast<uint16_t>(kTirmHeaderSize + payload.size());
    Message m(length, 0);
    // A reply runs opposite to a command: the channel is the source, and the address that commands
    // to it come from is the destination.
    uint32_t source = ChannelAddressWord(board, address);
    WriteMessageHeader(m.data(), length, kFormatTirm, 0, TirmCommandSource(source), source);
    m[kTirmCodeOffset] = type;
    m[kTirmArgumentOffset] = wordsPerFrame;
    WriteU16(m.data() + kTirmPayloadLengthOffset, static_cast<uint16_t>(payload.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty()) std::memcpy(m.data() + kTirmHeaderSize, payload.data(), payload.size());
    return m;
}

Message HeaderOnly(uint8_t format, uint32_t sourceModule, uint16_t length) {
    Message m(length, 0);
    WriteMessageHeader(m.data(), length, format, 0, 0, BoardAddress::Make(0, 0, sourceModule, 0).word);
    return m;
}

// Time comes from the absolute frame number at 500 frames a second, so a 50 Hz period takes 10
// frames and calls with adjoining ranges continue the sine without a jump.
Message ViewSineData(uint32_t board, uint32_t address, unsigned first, unsigned frames) {
    std::vector<uint8_t> payload;
    for (unsigned f = first; f < first + frames; ++f) {
        const double t = f / 500.0;
        const auto w0 = static_cast<int16_t>(std::lround(2060 + 600 * std::sin(2 * std::numbers::pi * 50 * t)));
        const auto w1 = static_cast<int16_t>(std::lround(2040 + 580 * std::sin(2 * std::numbers::pi * 50 * t) +
                                                         20 * std::sin(2 * std::numbers::pi * 150 * t)));
        // Four words, 8 bytes, make a frame; the last two are left 0. The low byte goes first:
        // 2060 = 0x080C becomes 0C 08.
        for (int16_t word : {w0, w1, int16_t{0}, int16_t{0}}) {
            payload.push_back(static_cast<uint8_t>(word & 0xFF));
            payload.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
        }
    }
    return TirmReply(board, address, TIRM_MSG_DATA, 4, payload);
}
