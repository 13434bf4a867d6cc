#pragma once

namespace platform {

// SIGINT and SIGTERM ask for the same orderly end as the Escape key: the first one sets the
// stop request, which the run loop and every interruptible wait look at. A second one restores
// the terminal and ends the process at once (exit code 128 + signal).
void InstallStopSignals();

void RequestStop();
bool StopRequested();
// Clears the request (for tests that raise it more than once).
void ClearStopRequest();

}  // namespace platform
