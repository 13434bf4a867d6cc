#pragma once
// The picture of a live signal view, in GDI, as the Qt view draws it: the lines of text at the
// top (the DC level of each wire, the samples received, the spectrum's strongest line), then
// both wires (blue, green) and their difference (red) over the last 2 s on one scale, and the
// spectrum of the last 2048 samples of the difference (0..250 Hz).
#include <string>
#include <vector>

#include "live_view/signal_view_model.h"
#include "win32_headers.h"

namespace tirm_win32 {

// A line of the text above the plots.
struct SignalTextLine {
    std::wstring text;
    COLORREF colour = RGB(0, 0, 0);
    bool wrap = false;  // at the window's width, else cut there
};
std::vector<SignalTextLine> SignalTextLines(const SignalSnapshot& shown);
// Paints the whole client area into the device context, in the font given.
void PaintSignal(HDC dc, const RECT& client, HFONT font, const SignalSnapshot& shown);

}  // namespace tirm_win32
