#pragma once

namespace platform {

// SIGINT and SIGTERM ask for the same orderly end as the Escape key: the first one sets the
// stop request, which the run loop and every interruptible wait look at. A second one restores
// the terminal and ends the process at once (exit code 128 + signal).
// SIGHUP (the terminal or the session closed) sets the stop request too, however often it comes:
// a closed terminal and the shell that ran the program each send one, and neither is an
// operator insisting on a quick end.
// SIGPIPE is ignored: a console nobody reads any more makes its writes fail (see
// console::WriteStdout) instead of ending the process with the log files unwritten.
// On Windows, closing the console window, logging off and shutting down set the stop request
// as well; the system ends the process soon after such an event, so see SetForcedEndHook.
void InstallStopSignals();

// Windows: what must happen before the system ends the process after a console close, log-off or
// shutdown event, when the orderly end has not finished in time (kForcedEndGraceMs after the
// event). Runs once, on the thread the system started for the event, while other threads may
// still run. Unused on POSIX, where a hang-up leaves all the time the orderly end needs.
using ForcedEndHook = void (*)();
void SetForcedEndHook(ForcedEndHook hook);
// The system gives a program about 5 s after such an event; the rest is left for the hook.
constexpr unsigned kForcedEndGraceMs = 3000;

// Windows: a process that has loaded the window libraries (a plug-in with windows does) is told of
// log-off and shutdown only through its top-level windows, no longer through the console's
// events. Called once the plug-ins are loaded, this makes a hidden window of its own, on a thread
// of its own, that hears the session's end and answers it as the console's events are answered:
// the stop request, the wait for the orderly end, then the forced-end hook. In a process without
// the window libraries it does nothing (the console's events still come, and the process makes
// no window); nothing on POSIX either.
void WatchTheSessionEnd();

void RequestStop();
bool StopRequested();
// Clears the request (for tests that raise it more than once).
void ClearStopRequest();

}  // namespace platform
