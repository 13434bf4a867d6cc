#pragma once
// Where a live view's window opens: beside the dialog, never over it, on the screen that
// holds the dialog. Plain rectangles in screen pixels, so that both views place alike.
struct ScreenRect {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const ScreenRect&) const = default;
};

// The least a view is worth opening at: smaller than this it may overlap the dialog instead.
inline constexpr int kLeastViewWidth = 360, kLeastViewHeight = 240;
inline constexpr int kViewGap = 8;

// The frame of a new view of the size asked for: to the right of the dialog's frame, else to
// its left, else below, else above, its top (or left) in line with the dialog's and kept on the
// screen. Where none has room for the whole window, the side with the most room takes it,
// shrunk to fit but not below the least size; where even that does not fit, it goes to the
// screen's right edge.
ScreenRect BesideDialog(const ScreenRect& dialog, const ScreenRect& screen, int width, int height);
