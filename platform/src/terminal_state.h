#pragma once

// Raw-input mode of the terminal on standard input, shared by the key polling and the
// signal handlers (which must be able to restore it from a handler).
namespace platform::internal {

void EnterRawInput();
// Restores the mode saved by EnterRawInput(); async-signal-safe; does nothing if not raw.
void RestoreTerminal();

}  // namespace platform::internal
