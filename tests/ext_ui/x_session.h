#pragma once
// A private X server for a test (Xvfb on a display it picks itself, ended with the test) and
// xdotool on it: windows found by title, their places, clicks and keys as an operator's
// remote-control tool sends them.
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ext_ui_test {

// The program's path on PATH, or empty.
std::string FindProgram(const std::string& name);

class XSession {
  public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb and waits until it takes clients. False (with the reason) when it could not.
    bool Start(std::string& reason);
    const std::string& Display() const { return display_; }

    // Runs xdotool with the arguments on this display; its standard output.
    std::string Xdotool(const std::vector<std::string>& args, int* exitCode = nullptr) const;
    // Windows whose title contains the text (visible or not yet), by id.
    std::vector<std::string> FindWindows(const std::string& title) const;
    // Polls for such a window; the first one found, or nothing when the time is up.
    std::optional<std::string> WaitForWindow(const std::string& title, int timeoutMs) const;
    // Clicks the left button at the point, in pixels from the window's top-left corner.
    void Click(const std::string& window, int x, int y) const;

  private:
    platform::ChildProcess server_;
    bool started_ = false;
    std::string xdotool_;
    std::string display_;
};

}  // namespace ext_ui_test
