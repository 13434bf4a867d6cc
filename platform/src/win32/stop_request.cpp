#include "platform/stop_request.h"

#include <windows.h>

#include <atomic>

#include "console_attribute.h"
#include "session_end.h"

namespace platform {

namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_interruptCount{0};
std::atomic<ForcedEndHook> g_forcedEndHook{nullptr};
std::atomic<bool> g_forcedEndRan{false};

// The exit codes of a second interrupt are those of a second signal on Linux: 128 + the C
// library's number of SIGINT (2) or SIGBREAK (21).
constexpr UINT kSecondCtrlCExit = 128 + 2;
constexpr UINT kSecondCtrlBreakExit = 128 + 21;

// Runs on a thread that the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            g_stop.store(true);
            if (g_interruptCount.fetch_add(1) > 0) {
                win32::RestoreConsoleAttributeAtOnce();
                ::TerminateProcess(::GetCurrentProcess(),
                                   event == CTRL_C_EVENT ? kSecondCtrlCExit : kSecondCtrlBreakExit);
            }
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process when this handler returns, or about 5 s after the event
            // at the latest: the handler waits, so that the main thread can tear down and flush
            // the log files in that time and end the process itself. A teardown that takes
            // longer (boards that do not answer) is overtaken by the hook, which writes out what
            // must not be lost while there is still time; then the system's end is awaited.
            win32::AwaitTheSystemsEnd();
            ::Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void win32::AwaitTheSystemsEnd() {
    g_stop.store(true);
    ::Sleep(kForcedEndGraceMs);
    if (!g_forcedEndRan.exchange(true))
        if (ForcedEndHook hook = g_forcedEndHook.load()) hook();
}

void InstallStopSignals() {
    // A program started in a new process group has Ctrl+C switched off; it is switched on again.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void SetForcedEndHook(ForcedEndHook hook) {
    g_forcedEndHook.store(hook);
}

void RequestStop() {
    g_stop.store(true);
}

bool StopRequested() {
    return g_stop.load(std::memory_order_relaxed);
}

void ClearStopRequest() {
    g_stop.store(false);
    g_interruptCount.store(0);
}

}  // namespace platform
