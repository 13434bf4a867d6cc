#include "platform/fatal_signal.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace platform {

namespace {

std::atomic<FatalSignalHook> g_hook{nullptr};
std::atomic<bool> g_hookRan{false};
std::atomic<bool> g_installed{false};
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

void RunHookOnce() {
    if (g_hookRan.exchange(true)) return;
    if (FatalSignalHook hook = g_hook.load()) hook();
}

// An exception nobody handled: the process ends after this filter (or the one it replaced).
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    RunHookOnce();
    return g_previousFilter ? g_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// abort(): the C library ends the process once this handler has returned.
void OnAbort(int) {
    RunHookOnce();
}

}  // namespace

void SetFatalSignalHook(FatalSignalHook hook) {
    g_hook.store(hook);
    if (g_installed.exchange(true)) return;
    g_previousFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    std::signal(SIGABRT, OnAbort);
}

}  // namespace platform
