#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

// Turns the bytes read from standard input into key codes.
//  - UTF-8 Cyrillic letters become their code-page-1251 codes (0xC0..0xFF, 0xA8, 0xB8);
//    other multi-byte characters are swallowed.
//  - On a terminal, escape sequences (arrow, function keys: ESC '[' ... final, ESC 'O' x) are
//    swallowed whole; a lone ESC is the Escape key (27).
//  - From a pipe or file every other byte is a key as it stands.
class KeyDecoder {
  public:
    explicit KeyDecoder(bool terminal) : terminal_(terminal) {}

    void Feed(const uint8_t* bytes, size_t length);
    // Next complete key, or -1. With inputIdle the caller says that no more bytes followed
    // for a while, so a pending lone ESC (or a cut-off sequence) is settled.
    int Next(bool inputIdle);
    bool HasPending() const { return !bytes_.empty(); }

  private:
    // Length of a complete escape sequence at the front, 0 if incomplete.
    size_t EscapeSequenceLength() const;

    bool terminal_;
    std::deque<uint8_t> bytes_;
};

// Code page 1251 code of a Unicode code point, or -1 when it has none in the Cyrillic block.
int Cp1251FromCodePoint(uint32_t codePoint);

}  // namespace platform
