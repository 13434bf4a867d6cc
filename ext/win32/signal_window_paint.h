#pragma once
// The picture of a live signal view, in GDI, as the Qt view draws it: the lines of text at the
// top (the DC level of each wire, the time base with the samples on the screen, the rate and
// the trigger, the spectrum's strongest line, the sine's verdict), then the triggered screen of
// both wires (blue, wide, under green) and their difference (red) on a grid with labelled volt
// and millisecond ticks and a legend, and the spectrum of the difference in dB over 0..250 Hz
// with its strongest line marked.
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
// frozen: the screen is stopped, and the lines say so.
std::vector<SignalTextLine> SignalTextLines(const SignalSnapshot& shown, bool frozen = false);

// Where the parts of the picture go in a client area whose top rows above top are the controls'.
struct SignalPicturePlaces {
    RECT text{}, traces{}, spectrum{};
};
SignalPicturePlaces PlaceSignalPicture(HDC dc, const RECT& client, int top, HFONT font, const SignalSnapshot& shown,
                                       bool frozen);
// Paints the client area from top down into the device context, in the font given (above top
// it is filled white only).
void PaintSignal(HDC dc, const RECT& client, int top, HFONT font, const SignalSnapshot& shown, bool frozen);

}  // namespace tirm_win32
