#pragma once
// What the X server shows, asked of the server itself: where a window stands on the screen
// (its place as the server keeps it, also inside a window manager's frame), the pixels of the
// root window there, and the pop-up windows that no window manager frames. A test judges a box
// by these pixels, the ones a person in front of the screen sees, and not by the box's own
// window, whose image says nothing about what covers it or whether it reached the screen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ext_ui_test {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Pixels of the screen, 0xRRGGBB, row by row.
class ScreenPicture {
  public:
    ScreenPicture() = default;
    ScreenPicture(int width, int height, std::vector<uint32_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Writes a PNG; false when it could not.
    bool SavePng(const std::string& path) const;

  private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

// How a rectangle of the screen looks to a reader: the share of light pixels (a box's face) and
// of dark ones (its text).
struct Legibility {
    double light = 0;  // brightness above 180 of 255
    double dark = 0;   // brightness below 110 of 255
    // A face that is mostly light with text on it: not a black or empty area.
    bool Readable() const { return light > 0.5 && dark > 0.003 && dark < 0.4; }
};
Legibility JudgeText(const ScreenPicture& screen, const ScreenRect& rect);

class XDesktop {
  public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool Open(const std::string& display);
    // Before the server ends: Xlib ends the process when its server goes first.
    void Close();
    // Whether a window manager runs (it has named itself on the root window).
    bool ManagerRunning() const;
    // The window's inside (without any frame) on the screen, if the window is mapped and viewable.
    std::optional<ScreenRect> Place(unsigned long window) const;
    // The whole root window as the screen shows it.
    ScreenPicture Grab() const;
    // Mapped windows that no window manager frames (menus, tooltips), topmost first.
    std::vector<unsigned long> Popups() const;

  private:
    void* display_ = nullptr;  // the Xlib display
};

// A window id as xdotool prints it (decimal).
unsigned long WindowId(const std::string& text);

}  // namespace ext_ui_test
