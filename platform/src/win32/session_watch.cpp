#include <windows.h>

#include <atomic>

#include "platform/stop_request.h"
#include "session_end.h"

namespace platform {

namespace {

constexpr wchar_t kWatchClass[] = L"VexoSessionWatch";
// The window is made before WatchTheSessionEnd returns; a window system that takes longer than
// this is not waited for (the process then goes on without the watch).
constexpr DWORD kWatchStartMs = 10000;

// The window functions are taken from the window library only when the process has loaded it
// already: this layer never loads it. A process without it keeps the console's log-off and
// shutdown events and makes no window; under wine a process's first window may start the
// desktop's own process, which inherits the standard handles of the process that started it
// and holds them open for as long as any program uses the desktop.
struct WindowFunctions {
    decltype(&::RegisterClassW) registerClass = nullptr;
    decltype(&::CreateWindowExW) createWindow = nullptr;
    decltype(&::DefWindowProcW) defWindowProc = nullptr;
    decltype(&::GetMessageW) getMessage = nullptr;
    decltype(&::DispatchMessageW) dispatchMessage = nullptr;
};

template <typename Function>
bool Take(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return function != nullptr;
}

bool TakeFromLoadedLibrary(WindowFunctions& functions) {
    HMODULE library = ::GetModuleHandleW(L"user32.dll");
    return library && Take(library, "RegisterClassW", functions.registerClass) &&
           Take(library, "CreateWindowExW", functions.createWindow) &&
           Take(library, "DefWindowProcW", functions.defWindowProc) &&
           Take(library, "GetMessageW", functions.getMessage) &&
           Take(library, "DispatchMessageW", functions.dispatchMessage);
}

WindowFunctions g_window;

// The system asks every top-level window before the session ends (WM_QUERYENDSESSION), then
// tells it (WM_ENDSESSION); once the latter returns, the process may be ended at any moment.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam) win32::AwaitTheSystemsEnd();
        return 0;
    }
    return g_window.defWindowProc(window, message, wParam, lParam);
}

// The thread's own handle of the event that it sets once its window exists or could not be made.
DWORD WINAPI WatchTheSession(void* madeEvent) {
    HANDLE made = static_cast<HANDLE>(madeEvent);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OnSessionMessage;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWatchClass;
    // Top-level and never shown: the session's messages go to top-level windows only (not to a
    // message-only one), and the dialogs' searches for visible windows pass over it. A tool
    // window that is never activated takes no part in the activation when a dialog closes.
    HWND window = nullptr;
    if (g_window.registerClass(&windowClass))
        window = g_window.createWindow(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWatchClass, L"", WS_POPUP, 0, 0, 0, 0,
                                       nullptr, nullptr, windowClass.hInstance, nullptr);
    ::SetEvent(made);
    ::CloseHandle(made);
    if (!window) return 0;
    MSG message;
    while (g_window.getMessage(&message, nullptr, 0, 0) > 0) g_window.dispatchMessage(&message);
    return 0;
}

}  // namespace

void WatchTheSessionEnd() {
    static std::atomic<bool> started{false};
    if (started.load() || !TakeFromLoadedLibrary(g_window) || started.exchange(true)) return;
    HANDLE made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threadsMade = nullptr;
    if (!made || !::DuplicateHandle(::GetCurrentProcess(), made, ::GetCurrentProcess(), &threadsMade, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS)) {
        if (made) ::CloseHandle(made);
        return;
    }
    // The window is made while the caller waits: the thread's first calls into the window system
    // then never meet a library's load or unload on the caller's thread.
    HANDLE thread = ::CreateThread(nullptr, 64 * 1024, WatchTheSession, threadsMade, 0, nullptr);
    if (thread) {
        ::WaitForSingleObject(made, kWatchStartMs);
        ::CloseHandle(thread);  // it lives as long as the process
    } else {
        ::CloseHandle(threadsMade);
    }
    ::CloseHandle(made);
}

}  // namespace platform
