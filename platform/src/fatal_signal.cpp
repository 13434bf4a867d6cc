#include "platform/fatal_signal.h"

#include <signal.h>

#include <time.h>

#include <atomic>
#include <cerrno>

#include "terminal_state.h"

// A sanitizer keeps the fault signals to itself (its report comes first); the hook then runs
// when the sanitizer ends the process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXO_SANITIZED 1
#endif
#endif
#ifdef VEXO_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

std::atomic<FatalSignalHook> g_hook{nullptr};
std::atomic<bool> g_hookRan{false};
std::atomic<bool> g_hookDone{false};
std::atomic<bool> g_installed{false};
struct sigaction g_previous[kSignalCount];

// Room to run the hook when the faulting thread is the one that installed it and its stack
// is what overflowed.
alignas(16) char g_alternateStack[64 * 1024];

int IndexOf(int sig) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kFatalSignals[i] == sig) return i;
    return -1;
}

// A second thread that faults while the hook runs waits for it (up to 5 s), so that its own
// end of the process does not cut the hook short.
void WaitForTheHook() {
    timespec pause{0, 1000000};
    for (int i = 0; i < 5000 && !g_hookDone.load(); ++i) nanosleep(&pause, nullptr);
}

void RunHookOnce() {
    if (g_hookRan.exchange(true)) {
        WaitForTheHook();
        return;
    }
    if (FatalSignalHook hook = g_hook.load()) hook();
    internal::RestoreTerminal();
    g_hookDone.store(true);
}

void OnFatalSignal(int sig, siginfo_t* info, void* /*context*/) {
    int savedErrno = errno;
    RunHookOnce();
    // The signal goes back to whoever had it before. A fault comes again when the faulting
    // instruction runs again on return; a signal that was sent (abort(), kill) is sent again
    // and arrives once this handler has returned.
    int i = IndexOf(sig);
    if (i >= 0) sigaction(sig, &g_previous[i], nullptr);
    if (!info || info->si_code <= 0) raise(sig);
    errno = savedErrno;
}

void UseAlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is set
    stack_t own{};
    own.ss_sp = g_alternateStack;
    own.ss_size = sizeof g_alternateStack;
    sigaltstack(&own, nullptr);
}

void Install() {
#ifdef VEXO_SANITIZED
    __sanitizer_set_death_callback(RunHookOnce);
#endif
    UseAlternateStack();
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &sa, &g_previous[i]);
}

}  // namespace

void SetFatalSignalHook(FatalSignalHook hook) {
    g_hook.store(hook);
    if (!g_installed.exchange(true)) Install();
}

}  // namespace platform
