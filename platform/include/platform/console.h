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

// Writes all bytes to standard output (retrying short writes). False when standard output has
// gone: a pipe whose reader closed it, a terminal that hung up, any other failed write. Output
// then stays gone: this and every later write, colour and restore do nothing.
bool WriteStdout(const void* bytes, size_t length);
// Whether a write found standard output gone, and the system's error number of that write.
bool StdoutGone();
uint32_t StdoutGoneError();

// The ANSI sequence for an attribute, for tests: "\x1b[<n>m".
const char* AttributeSequence(uint16_t attribute);

}  // namespace platform::console
