#pragma once
// The last word of a process that is about to die of a fault: SIGSEGV, SIGBUS, SIGILL, SIGFPE
// or SIGABRT on POSIX, an unhandled exception (and abort()) on Windows. The hook runs once, on
// the thread that faulted, while other threads may still run; then the raw-input terminal mode
// is given back and the process dies as it would have without the hook (of the same signal, or
// under whatever handler was installed before, such as a sanitizer's report).
namespace platform {

// Runs inside a signal handler: only async-signal-safe work (no locks that may be held, no
// allocation, no stdio; write() on descriptors is fine).
using FatalSignalHook = void (*)();

// Installs the handlers (on the first call) and sets the hook; nullptr removes the hook.
void SetFatalSignalHook(FatalSignalHook hook);

}  // namespace platform
