#pragma once

namespace platform::keyboard {

// Key polling on standard input, without echo.
// On a terminal, Begin() switches it to raw input (no echo, no line buffering; Ctrl+C still
// raises SIGINT); the previous mode is restored by End(), at exit and on a forced stop.
// When standard input is not a terminal, its bytes are the keys; at its end no more keys come.
void Begin();
void End();

// True when a key can be read now without waiting.
bool KeyAvailable();
// The next key code (0..255), or -1 when none is waiting.
int ReadKey();
// True when standard input has ended and no decoded key is left: no key will ever come.
bool InputEnded();
// Blocks until a key arrives (returns it), input ends or a stop is requested (returns -1).
int WaitKey();

}  // namespace platform::keyboard
