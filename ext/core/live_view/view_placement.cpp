#include "live_view/view_placement.h"

#include <algorithm>

namespace {

int Along(int wanted, int size, int screenStart, int screenSize) {
    return std::max(screenStart, std::min(wanted, screenStart + screenSize - size));
}

struct Side {
    int roomWidth, roomHeight;  // free beside the dialog on that side, less the gap
    ScreenRect Place(const ScreenRect& dialog, const ScreenRect& screen, int width, int height, int which) const {
        switch (which) {
            case 0:
                return {dialog.Right() + kViewGap, Along(dialog.top, height, screen.top, screen.height), width, height};
            case 1:
                return {dialog.left - kViewGap - width, Along(dialog.top, height, screen.top, screen.height), width,
                        height};
            case 2:
                return {Along(dialog.left, width, screen.left, screen.width), dialog.Bottom() + kViewGap, width, height};
            default:
                return {Along(dialog.left, width, screen.left, screen.width), dialog.top - kViewGap - height, width,
                        height};
        }
    }
};

}  // namespace

ScreenRect BesideDialog(const ScreenRect& dialog, const ScreenRect& screen, int width, int height) {
    const Side sides[4] = {
        {screen.Right() - dialog.Right() - kViewGap, screen.height},
        {dialog.left - screen.left - kViewGap, screen.height},
        {screen.width, screen.Bottom() - dialog.Bottom() - kViewGap},
        {screen.width, dialog.top - screen.top - kViewGap},
    };
    for (int which = 0; which < 4; ++which)
        if (sides[which].roomWidth >= width && sides[which].roomHeight >= height)
            return sides[which].Place(dialog, screen, width, height, which);
    int best = -1;
    long bestArea = 0;
    for (int which = 0; which < 4; ++which) {
        const int w = std::min(width, sides[which].roomWidth), h = std::min(height, sides[which].roomHeight);
        if (w < std::min(width, kLeastViewWidth) || h < std::min(height, kLeastViewHeight)) continue;
        if (static_cast<long>(w) * h > bestArea) {
            bestArea = static_cast<long>(w) * h;
            best = which;
        }
    }
    if (best >= 0)
        return sides[best].Place(dialog, screen, std::min(width, sides[best].roomWidth),
                                 std::min(height, sides[best].roomHeight), best);
    const int w = std::min(width, screen.width), h = std::min(height, screen.height);
    return {screen.Right() - w, Along(dialog.top, h, screen.top, screen.height), w, h};
}
