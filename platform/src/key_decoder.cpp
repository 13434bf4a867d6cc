#include "platform/key_decoder.h"

namespace platform {

namespace {
constexpr uint8_t kEsc = 27;

// Length of a UTF-8 sequence from its lead byte, 0 for a byte that cannot lead one.
size_t Utf8Length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}
}  // namespace

int Cp1251FromCodePoint(uint32_t cp) {
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
    if (cp == 0x0401) return 0xA8;  // Ё
    if (cp == 0x0451) return 0xB8;  // ё
    return -1;
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t length) {
    bytes_.insert(bytes_.end(), bytes, bytes + length);
}

size_t KeyDecoder::EscapeSequenceLength() const {
    // bytes_[0] is ESC.
    if (bytes_.size() < 2) return 0;
    uint8_t second = bytes_[1];
    if (second == 'O') return bytes_.size() >= 3 ? 3 : 0;
    if (second != '[') return 1;  // ESC followed by something else: the ESC stands alone
    for (size_t i = 2; i < bytes_.size(); ++i) {
        uint8_t c = bytes_[i];
        if (c >= 0x40 && c <= 0x7E) return i + 1;  // final byte of a control sequence
        if (c < 0x20 || c > 0x3F) return i;        // not part of a sequence: cut it here
    }
    return 0;
}

int KeyDecoder::Next(bool inputIdle) {
    while (!bytes_.empty()) {
        uint8_t lead = bytes_.front();
        if (lead == kEsc && terminal_) {
            size_t n = EscapeSequenceLength();
            if (n == 0) {
                if (!inputIdle) return -1;  // wait for the rest of a sequence
                // Nothing followed: a lone ESC, or a cut-off sequence that is dropped.
                n = bytes_.size() == 1 ? 1 : bytes_.size();
            }
            if (n == 1) {
                bytes_.pop_front();
                return kEsc;
            }
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        size_t len = Utf8Length(lead);
        if (len == 1 || len == 0) {
            bytes_.pop_front();
            return lead;  // ASCII, or a byte that is not UTF-8 (taken as a code-page byte)
        }
        if (bytes_.size() < len) {
            if (!inputIdle) return -1;
            bytes_.pop_front();  // a cut-off character: its lead byte stands for itself
            return lead;
        }
        uint32_t cp = lead & (0xFF >> (len + 1));
        bool valid = true;
        for (size_t i = 1; i < len; ++i) {
            uint8_t c = bytes_[i];
            if ((c & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            bytes_.pop_front();
            return lead;
        }
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(len));
        int code = Cp1251FromCodePoint(cp);
        if (code >= 0) return code;
        // Another character: no key of this program, swallowed.
    }
    return -1;
}

}  // namespace platform
