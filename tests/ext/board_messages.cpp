#include "board_messages.h"

#include <cstring>

namespace {

uint32_t ResMapSource(uint32_t board) {
    return BoardAddress::Make(board, 0, MODULE_TIRM, 0).word;
}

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

std::vector<Message> ResMap(uint32_t board, const std::vector<ResourceEntry>& entries) {
    std::vector<Message> map{ResMapHeader(board, static_cast<uint16_t>(entries.size()))};
    for (const ResourceEntry& entry : entries) map.push_back(ResMapEntry(board, entry));
    return map;
}

Message TirmReply(uint32_t board, uint32_t address, uint8_t type, uint8_t wordsPerFrame,
                  const std::vector<uint8_t>& payload) {
    uint16_t length = static_cast<uint16_t>(kTirmHeaderSize + payload.size());
    Message m(length, 0);
    uint32_t source = ChannelAddressWord(board, address);
    WriteMessageHeader(m.data(), length, kFormatTirm, 0, TirmCommandSource(source), source);
    m[kTirmCodeOffset] = type;
    m[kTirmArgumentOffset] = wordsPerFrame;
    WriteU16(m.data() + kTirmPayloadLengthOffset, static_cast<uint16_t>(payload.size()));
    if (!payload.empty()) std::memcpy(m.data() + kTirmHeaderSize, payload.data(), payload.size());
    return m;
}

Message HeaderOnly(uint8_t format, uint32_t sourceModule, uint16_t length) {
    Message m(length, 0);
    WriteMessageHeader(m.data(), length, format, 0, 0, BoardAddress::Make(0, 0, sourceModule, 0).word);
    return m;
}
