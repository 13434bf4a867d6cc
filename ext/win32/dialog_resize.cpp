/*
 * Moves a dialog's controls as its window changes size. Capture has to run first: it records the
 * rectangle and role of the children that are not fixed. Apply works out their places from these
 * records, not from where they stand now, so repeated resizing adds no drift. LimitTracking holds
 * the window to the size that Capture left it at.
 */
#include "dialog_resize.h"

#include <algorithm>

namespace tirm_win32 {

namespace {

RECT ClientRectOf(HWND dialog, HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE SizeOf(const RECT& rect) {
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

void DialogResize::Capture(HWND dialog, HWND growing, HWND stretching) {
    dialog_ = dialog;
    RECT client{};
    ::GetClientRect(dialog, &client);
    templateClient_ = SizeOf(client);
    const LONG rightColumnX = growing ? ClientRectOf(dialog, growing).right : client.right;
    places_.clear();
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const RECT rect = ClientRectOf(dialog, child);
        const ResizeRole role = ResizeRoleOf(child == growing, child == stretching, rect.left, rightColumnX);
        const SIZE size = SizeOf(rect);
        // Fixed children are not recorded, so Apply leaves them alone.
        if (role != ResizeRole::Fixed)
            places_.push_back(Place{child, ControlPlace{rect.left, rect.top, size.cx, size.cy}, role});
    }
    MakeSizable();
}

// The sizing frame is wider than the template's: the window grows around its client area and
// keeps its centre.
void DialogResize::MakeSizable() {
    const LONG_PTR style = ::GetWindowLongPtrW(dialog_, GWL_STYLE);
    ::SetWindowLongPtrW(dialog_, GWL_STYLE, style | WS_THICKFRAME);
    // SWP_FRAMECHANGED makes the new style count at once; without it the client size read below
    // could still be that of the old frame.
    constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(dialog_, nullptr, 0, 0, 0, 0, kKeep | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    RECT client{}, outer{};
    ::GetClientRect(dialog_, &client);
    ::GetWindowRect(dialog_, &outer);
    const SIZE was = SizeOf(outer);
    // Adds back what the wider frame took: if the client shrank from 600 to 594, the window
    // becomes 6 wider and its left edge moves 3 to the left.
    const SIZE size{was.cx + templateClient_.cx - client.right, was.cy + templateClient_.cy - client.bottom};
    ::SetWindowPos(dialog_, nullptr, outer.left - (size.cx - was.cx) / 2, outer.top - (size.cy - was.cy) / 2, size.cx,
                   size.cy, kKeep);
    ::GetWindowRect(dialog_, &outer);
    minimumWindow_ = SizeOf(outer);
}

void DialogResize::Apply(int clientWidth, int clientHeight) const {
    if (!dialog_ || places_.empty()) return;
    HDWP moves = ::BeginDeferWindowPos(static_cast<int>(places_.size()));
    for (const Place& place : places_) {
        // Passes the gain since Capture: a client captured 600 wide and now 650 gives 50.
        const ControlPlace at = Resized(place.place, place.role, clientWidth - static_cast<int>(templateClient_.cx),
                                        clientHeight - static_cast<int>(templateClient_.cy));
        // A failed DeferWindowPos returns null; the batch is then given up, and EndDeferWindowPos
        // must not be called.
        if (moves)
            moves = ::DeferWindowPos(moves, place.window, nullptr, at.left, at.top, at.width, at.height,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves) ::EndDeferWindowPos(moves);
    // The background the controls left.
    ::InvalidateRect(dialog_, nullptr, TRUE);
}

void DialogResize::LimitTracking(MINMAXINFO& limits) const {
    // Before Capture the minimum is zero, and the system's own limits stand.
    if (minimumWindow_.cx <= 0) return;
    limits.ptMinTrackSize.x = std::max(limits.ptMinTrackSize.x, minimumWindow_.cx);
    limits.ptMinTrackSize.y = std::max(limits.ptMinTrackSize.y, minimumWindow_.cy);
}

}  // namespace tirm_win32
