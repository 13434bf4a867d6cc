#include "platform/stop_request.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "terminal_state.h"

namespace platform {

namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_signalCount{0};

// Saved terminal mode; written once before raw mode is entered, read by the handlers.
termios g_savedMode{};
std::atomic<bool> g_rawActive{false};
std::atomic<bool> g_atExitInstalled{false};

void RestoreAtExit() {
    internal::RestoreTerminal();
}

void OnStopSignal(int sig) {
    g_stop.store(true);
    if (g_signalCount.fetch_add(1) > 0) {
        internal::RestoreTerminal();
        // The status follows the shell convention: SIGINT, signal 2, gives 130. Unlike exit, _exit
        // may be called from a signal handler.
        _exit(128 + sig);
    }
}

// A hang-up only asks for the orderly end; it never cuts it short.
void OnHangUp(int) {
    g_stop.store(true);
}

}  // namespace

namespace internal {

void EnterRawInput() {
    if (g_rawActive.load()) return;
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    g_savedMode = mode;
    if (!g_atExitInstalled.exchange(true)) std::atexit(RestoreAtExit);
    // ISIG stays as it was, so Ctrl-C can still raise SIGINT in this mode.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) g_rawActive.store(true);
}

void RestoreTerminal() {
    // The exchange lets one caller restore the mode; repeated calls do nothing.
    if (g_rawActive.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
}

}  // namespace internal

void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: blocking calls come back and look at the request
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = OnHangUp;
    sigaction(SIGHUP, &sa, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void SetForcedEndHook(ForcedEndHook) {}

void WatchTheSessionEnd() {}

void RequestStop() {
    g_stop.store(true);
}

bool StopRequested() {
    return g_stop.load(std::memory_order_relaxed);
}

void ClearStopRequest() {
    g_stop.store(false);
    g_signalCount.store(0);
}

}  // namespace platform
