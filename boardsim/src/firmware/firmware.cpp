/*
 * Passes board events to the modules in the order the registry created them. Link changes and host
 * interrupts reach every module, while a message goes to the first one whose number matches. Time
 * comes from outside: NextDeadline gives the earliest wake-up, and Advance runs whatever is due.
 */
#include "firmware/firmware.h"

#include <cstdio>

#include "common/board_message.h"
#include "firmware/debug_text.h"

namespace boardsim {

Firmware::Firmware(FirmwareContext& ctx) : ctx_(ctx), modules_(BuiltinModules().CreateAll()) {}

void Firmware::LinkUp(SimTime now) {
    // Read before linkedBefore_ is set, so a reconnect passes false.
    bool first = !linkedBefore_;
    linked_ = linkedBefore_ = true;
    for (auto& m : modules_) m->OnLinkUp(ctx_, now, first);
}

void Firmware::LinkDown() {
    if (!linked_) return;
    linked_ = false;
    for (auto& m : modules_) m->OnLinkDown(ctx_);
}

void Firmware::Message(SimTime now, const uint8_t* message, size_t size) {
    char text[160];
    // The size test must come first: the length field may be read only once a whole header is
    // there.
    if (size < kMessageHeaderSize || MessageLength(message) < kMessageHeaderSize ||
        MessageLength(message) > size) {
        std::snprintf(text, sizeof text, "Malformed message: length field %u, %u bytes received",
                      size >= 2 ? MessageLength(message) : 0u, static_cast<unsigned>(size));
        if (linked_) ctx_.Text(now, LEVEL_WARN, CTX_HPI, "dispatch.c", 31, text);
        return;
    }
    uint32_t module = MessageDestination(message).Module();
    size_t length = MessageLength(message);
    for (auto& m : modules_) {
        if (m->ModuleId() == module) {
            // Passes the length field, not size, so bytes after the message's own end are dropped.
            m->OnMessage(ctx_, now, message, length);
            return;
        }
    }
    std::snprintf(text, sizeof text, "Message to module 0x%02X not served (%u bytes)", module,
                  static_cast<unsigned>(length));
    if (linked_) ctx_.Text(now, LEVEL_WARN, CTX_HPI, "dispatch.c", 45, text);
}

void Firmware::HostInterrupt(SimTime now) {
    for (auto& m : modules_) m->OnHostInterrupt(ctx_, now);
}

std::optional<SimTime> Firmware::NextDeadline() const {
    std::optional<SimTime> next;
    for (const auto& m : modules_) {
        auto d = m->NextDeadline();
        if (d && (!next || *d < *next)) next = d;
    }
    return next;
}

void Firmware::Advance(SimTime now) {
    for (auto& m : modules_) {
        auto d = m->NextDeadline();
        // Each module runs at most once per call; a deadline it sets again at or before now waits
        // for the next Advance.
        if (d && *d <= now) m->OnDeadline(ctx_, now);
    }
}

}  // namespace boardsim
