#pragma once
// A private X server for a test (Xvfb on a display it picks itself, ended with the test) with a
// window manager on it (openbox: it frames, places and focuses the windows as on a desktop, and
// ends with the server), and xdotool on it: windows found by title, clicks and keys as an
// operator's remote-control tool sends them. Places come from the server (XDesktop): xdotool
// puts a framed window's inside off by its frame.
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "x_desktop.h"

namespace ext_ui_test {

// The program's path on PATH, or empty.
std::string FindProgram(const std::string& name);

class XSession {
  public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb and the window manager and waits until both are ready. False (with the
    // reason) when they could not.
    bool Start(std::string& reason);
    const std::string& Display() const { return display_; }

    // Runs xdotool with the arguments on this display; its standard output.
    std::string Xdotool(const std::vector<std::string>& args, int* exitCode = nullptr) const;
    // Windows whose title contains the text (visible or not yet), by id.
    std::vector<std::string> FindWindows(const std::string& title) const;
    // Polls for such a window; the first one found, or nothing when the time is up.
    std::optional<std::string> WaitForWindow(const std::string& title, int timeoutMs) const;
    // Clicks the button (1 left, 3 right) at the point, in pixels from the top-left corner of the
    // window's inside.
    void Click(const std::string& window, int x, int y, int button = 1) const;
    const XDesktop& Desktop() const { return desktop_; }

  private:
    bool StartManager(std::string& reason);

    platform::ChildProcess server_;
    platform::ChildProcess manager_;
    bool started_ = false;
    bool managerStarted_ = false;
    XDesktop desktop_;
    std::string xdotool_;
    std::string display_;
};

}  // namespace ext_ui_test
