/*
 * Call copies the input bytes, the time and the scripted answer into a SentMessage under the
 * mutex, and appends it to one shared list. The queries filter a snapshot of that list taken by
 * Sent, so they can run while other threads are still sending. The SentMessage accessors decode
 * their fields from the stored bytes on demand and give 0 or false when the message is too short.
 */
#include "app_ioctl_recorder.h"

#include <cstring>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "common/tirm_message.h"

uint32_t SentMessage::Destination() const {
    return bytes.size() >= 8 ? ReadU32(bytes.data() + 4) : 0;
}
uint32_t SentMessage::Source() const {
    return bytes.size() >= 12 ? ReadU32(bytes.data() + 8) : 0;
}
uint8_t SentMessage::Command() const {
    return bytes.size() >= kTirmHeaderSize ? TirmCode(bytes.data()) : 0;
}
uint8_t SentMessage::Argument() const {
    return bytes.size() >= kTirmHeaderSize ? TirmArgument(bytes.data()) : 0;
}
uint16_t SentMessage::PayloadLength() const {
    return bytes.size() >= kTirmHeaderSize ? TirmPayloadLength(bytes.data()) : 0;
}
bool SentMessage::IsTirmCommand() const {
    return bytes.size() >= kTirmHeaderSize && MessageFormat(bytes.data()) == kFormatTirm;
}

AppIOCtlRecorder& AppIOCtlRecorder::Instance() {
    static AppIOCtlRecorder recorder;
    return recorder;
}

uint32_t AppIOCtlRecorder::Call(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* /*out*/,
                                uint32_t /*outSize*/, uint32_t* /*realOutSize*/) {
    AppIOCtlRecorder& self = Instance();
    std::lock_guard<std::mutex> lock(self.mutex_);
    SentMessage message;
    message.board = board;
    message.code = code;
    // A null or empty input is still recorded, with no bytes.
    if (in && inSize > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(in);
        message.bytes.assign(bytes, bytes + inSize);
    }
    message.atMs = self.clock_ ? self.clock_->nowMs : 0;
    // After QueueResults({5, 0}) the calls return 5, 0, and then the default 0.
    if (!self.results_.empty()) {
        message.result = self.results_.front();
        self.results_.pop_front();
    }
    // Read before the move below, which gives the message away.
    const uint32_t result = message.result;
    self.sent_.push_back(std::move(message));
    return result;
}

void AppIOCtlRecorder::Reset(const FakeClock* clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is kept, so the clock must outlive every call up to the next Reset.
    clock_ = clock;
    results_.clear();
    sent_.clear();
}

void AppIOCtlRecorder::QueueResults(std::initializer_list<uint32_t> results) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Appends, so results still waiting are used first.
    results_.insert(results_.end(), results);
}

std::vector<SentMessage> AppIOCtlRecorder::Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<SentMessage> AppIOCtlRecorder::TirmCommands(int command) const {
    std::vector<SentMessage> commands;
    // Sent locks mutex_ itself; holding it here too would lock a non-recursive mutex twice.
    for (const SentMessage& message : Sent())
        if (message.IsTirmCommand() && (command < 0 || message.Command() == command))
            commands.push_back(message);
    return commands;
}

size_t AppIOCtlRecorder::ResourceMapRequests() const {
    uint8_t request[kResourceMapRequestSize];
    WriteResourceMapRequest(request);
    size_t count = 0;
    for (const SentMessage& message : Sent())
        if (message.bytes.size() == sizeof request &&
            std::memcmp(message.bytes.data(), request, sizeof request) == 0)
            ++count;
    return count;
}
