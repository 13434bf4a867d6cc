/*
 * Runs an X server of its own with a window manager on it, and finds and clicks windows there
 * through xdotool. Start goes in steps that build on each other: the server names its display,
 * xdotool proves that it takes clients, the desktop connection opens, and the manager starts last.
 * A step that fails sets the reason and returns false, and the destructor stops whatever had been
 * started by then.
 */
#include "x_session.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/environment.h"

namespace ext_ui_test {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    std::istringstream path(platform::GetEnv("PATH").value_or("/usr/bin:/bin"));
    // An empty entry in PATH means the current directory.
    for (std::string dir; std::getline(path, dir, ':');) {
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        std::error_code error;
        // With the error argument, a directory that cannot be read counts as no match instead of
        // throwing.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return "";
}

XSession::~XSession() {
    desktop_.Close();
    // The manager is a client of the server, so it is stopped while the server still runs.
    if (managerStarted_) {
        manager_.Signal(platform::ChildProcess::SigTerm());
        manager_.Wait(10000);
    }
    if (!started_) return;
    server_.Signal(platform::ChildProcess::SigTerm());
    server_.Wait(10000);
}

// Xvfb picks a free display itself and writes its number to the descriptor given.
bool XSession::Start(std::string& reason) {
    const std::string xvfb = FindProgram("Xvfb");
    xdotool_ = FindProgram("xdotool");
    if (xvfb.empty() || xdotool_.empty() || FindProgram("openbox").empty()) {
        reason = "Xvfb, openbox or xdotool is not installed (scripts/setup-deps installs them)";
        return false;
    }
    started_ = server_.Start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    // Descriptor 1 is the server's standard output. Waiting for the line's end makes sure the
    // number is whole, not the "1" of "12"; an output of "12" then gives display ":12".
    if (!started_ || !server_.WaitForOutput("\n", 30000)) {
        reason = "Xvfb did not start";
        return false;
    }
    std::vector<std::string> words = Words(server_.OutputSoFar());
    if (words.empty()) {
        reason = "Xvfb named no display";
        return false;
    }
    display_ = ":" + words.front();
    int exitCode = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The comma runs xdotool before each test of its exit code. The deadline is looked at only
    // between runs, and one run may itself take up to 30 seconds.
    while (Xdotool({"getdisplaygeometry"}, &exitCode), exitCode != 0) {
        if (Clock::now() >= deadline) {
            reason = "Xvfb on " + display_ + " takes no clients";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This must come before StartManager, which asks through this connection whether the manager
    // is there.
    if (!desktop_.Open(display_)) {
        reason = "the test cannot open " + display_;
        return false;
    }
    return StartManager(reason);
}

// The manager names itself on the root window once it manages the screen.
bool XSession::StartManager(std::string& reason) {
    platform::ProcessOptions options;
    options.setEnv = {{"DISPLAY", display_}};
    managerStarted_ = manager_.Start(FindProgram("openbox"), {}, options);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (managerStarted_ && !desktop_.ManagerRunning()) {
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Asked once more after the loop, so a manager that came up just at the deadline still counts.
    if (!managerStarted_ || !desktop_.ManagerRunning()) {
        reason = "openbox does not manage " + display_;
        return false;
    }
    return true;
}

std::string XSession::Xdotool(const std::vector<std::string>& args, int* exitCode) const {
    platform::ProcessOptions options;
    options.setEnv = {{"DISPLAY", display_}};
    platform::ProcessOutcome outcome = platform::RunProcess(xdotool_, args, options, {}, 30000);
    // A run that did not exit by itself gives -1, so callers that test for 0 see it as failed.
    if (exitCode) *exitCode = outcome.exited ? outcome.exitCode : -1;
    return outcome.out;
}

std::vector<std::string> XSession::FindWindows(const std::string& title) const {
    // xdotool takes the title as a regular expression and also matches a part of a name; it prints
    // one id per line.
    return Words(Xdotool({"search", "--name", title}));
}

std::optional<std::string> XSession::WaitForWindow(const std::string& title, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search runs at least once, even with a timeout of 0.
    do {
        std::vector<std::string> found = FindWindows(title);
        if (!found.empty()) return found.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return std::nullopt;
}

void XSession::Click(const std::string& window, int x, int y, int button) const {
    // x and y count from the window's inside: a window at (100, 50) clicked at (10, 20) gets the
    // pointer at (110, 70). A window that is not viewable gets no click, and the caller is not
    // told.
    std::optional<ScreenRect> place = desktop_.Place(WindowId(window));
    if (!place) return;
    Xdotool({"mousemove", std::to_string(place->x + x), std::to_string(place->y + y), "click",
             std::to_string(button)});
}

}  // namespace ext_ui_test
