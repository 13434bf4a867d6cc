/*
 * Answers questions about the X server's screen over one Xlib connection and judges how readable a
 * piece of it is. Open has to succeed before ManagerRunning, Place, Grab or Popups, which use the
 * connection without testing it. Place and Grab share root-window coordinates, so a rectangle from
 * the one can go straight into JudgeText with the picture from the other.
 */
#include "x_desktop.h"

// Qt first: Xlib's macros (Status, None, ...) break Qt's headers.
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace ext_ui_test {

namespace {

Display* Dpy(void* display) {
    return static_cast<Display*>(display);
}

// A window may go between two questions about it; Xlib's own handler would end the test.
int IgnoreError(Display*, XErrorEvent*) {
    // Xlib ignores this value. The failed call still reports through its own zero result, which
    // Place and Popups test.
    return 0;
}

int Brightness(uint32_t rgb) {
    // The weights add up to 1000, so the result stays within 0 to 255: pure red 0xFF0000 gives 255
    // * 299 / 1000 = 76, which JudgeText counts as dark.
    return static_cast<int>(((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000;
}

}  // namespace

bool ScreenPicture::SavePng(const std::string& path) const {
    QImage image(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) image.setPixel(x, y, At(x, y) | 0xFF000000u);
    return image.save(QString::fromStdString(path), "PNG");
}

Legibility JudgeText(const ScreenPicture& screen, const ScreenRect& rect) {
    Legibility result;
    size_t light = 0, dark = 0, all = 0;
    // The rectangle is clipped to the picture, since At checks no bounds: x = -10 with width 50
    // covers columns 0 to 39. A rectangle wholly outside leaves the count at zero, and the zero
    // shares returned then are not Readable.
    for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, screen.Height()); ++y)
        for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, screen.Width()); ++x) {
            const int b = Brightness(screen.At(x, y));
            // Brightness from 110 to 180 counts as neither, so the two shares may add up to less
            // than 1.
            light += b > 180;
            dark += b < 110;
            ++all;
        }
    if (all == 0) return result;
    result.light = static_cast<double>(light) / static_cast<double>(all);
    result.dark = static_cast<double>(dark) / static_cast<double>(all);
    return result;
}

XDesktop::~XDesktop() {
    Close();
}

void XDesktop::Close() {
    if (display_) XCloseDisplay(Dpy(display_));
    display_ = nullptr;
}

bool XDesktop::Open(const std::string& display) {
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreError);
    display_ = XOpenDisplay(display.c_str());
    return display_ != nullptr;
}

bool XDesktop::ManagerRunning() const {
    Display* d = Dpy(display_);
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with type None, so the type and the count decide.
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &after, &data) == Success &&
                 type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

std::optional<ScreenRect> XDesktop::Place(unsigned long window) const {
    Display* d = Dpy(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a manager's frame, so
    // the window's own origin is translated to the root instead.
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return ScreenRect{x, y, attributes.width, attributes.height};
}

ScreenPicture XDesktop::Grab() const {
    Display* d = Dpy(display_);
    XWindowAttributes root;
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(root.width),
                              static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    // The empty picture is 0 by 0, and JudgeText finds nothing readable in it.
    if (!image) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(root.width) * static_cast<size_t>(root.height));
    for (int y = 0; y < root.height; ++y)
        for (int x = 0; x < root.width; ++x)
            pixels[static_cast<size_t>(y) * root.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return ScreenPicture(root.width, root.height, std::move(pixels));
}

std::vector<unsigned long> XDesktop::Popups() const {
    Display* d = Dpy(display_);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> popups;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return popups;
    // XQueryTree lists children from bottom to top, so counting down puts the topmost first. The
    // test before the decrement keeps the unsigned index from wrapping when count is 0.
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.override_redirect &&
            attributes.map_state == IsViewable && attributes.width > 8 && attributes.height > 8)
            popups.push_back(children[i]);
    }
    if (children) XFree(children);
    return popups;
}

unsigned long WindowId(const std::string& text) {
    return std::stoul(text);
}

}  // namespace ext_ui_test
