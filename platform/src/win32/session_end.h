#pragma once

// The session ends (log-off, shutdown) or the console closes: the system ends the process soon.
namespace platform::win32 {

// Asks for the orderly end and gives it kForcedEndGraceMs to end the process itself; when it has
// not, runs the forced-end hook (once, whichever event came first). Returns only in the latter
// case; the caller then leaves the rest to the system.
void AwaitTheSystemsEnd();

}  // namespace platform::win32
