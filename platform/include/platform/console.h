#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::console {

// True when standard output is a terminal (the process then has a "console handle").
bool StdoutIsTerminal();

// Text attribute in the 16-colour console scheme (bit 0 blue, 1 green, 2 red, 3 bright),
// written as an ANSI colour sequence. Does nothing when standard output is not a terminal.
void SetTextAttribute(uint16_t attribute);

// Gives the terminal back its own colours (the attribute it had at start).
// Does nothing when standard output is not a terminal.
void RestoreAttribute();

// Writes all bytes to standard output (retrying short writes); errors are ignored.
void WriteStdout(const void* bytes, size_t length);

// The ANSI sequence for an attribute, for tests: "\x1b[<n>m".
const char* AttributeSequence(uint16_t attribute);

}  // namespace platform::console
