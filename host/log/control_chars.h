#pragma once
// Texts from outside (board debug texts, plug-in lines, array characters) must not drive the
// operator's terminal: every control character shows as one space, as CR and LF always have.
// Control characters are the C0 range (0x00..0x1F), DEL (0x7F) and the C1 range: the UTF-8
// characters U+0080..U+009F and any byte 0x80..0x9F that is not part of a well-formed UTF-8
// character (an 8-bit terminal reads such a byte as a C1 control). Every other byte is kept.
#include <cstddef>

// Blanks the controls of text in place (with `blank`); a two-byte C1 character becomes one
// blank, so the result can be shorter. Returns the new length.
size_t BlankControls(char* text, size_t length, char blank = ' ');

// Whether text holds no control character (in the sense above).
bool HoldsNoControls(const char* text, size_t length);
