/*
 * Lays out and draws a signal snapshot with GDI: text lines on top, the traces over time below
 * them, and the spectrum in decibels at the bottom. PlaceSignalPicture measures the text and
 * shares the remaining height between the plots, and PaintSignal draws into the places it returns.
 * Both take their lines from SignalTextLines and walk them with DrawLines, so the measured and the
 * drawn text agree. Nothing is kept between calls, and PaintSignal puts the DC's font, text colour
 * and background mode back.
 */
#include "signal_window_paint.h"

#include <algorithm>
#include <cmath>

#include "common/tirm_message.h"
#include "live_view/signal_view_text.h"
#include "live_view/time_base.h"
#include "wide_text.h"

namespace tirm_win32 {

namespace {

using platform::win32::Widen;

constexpr int kMargin = 8;
// The text takes at most this share of the height, the plots the rest.
constexpr int kMostTextPercent = 30;
// Room left of a plot for its tick labels.
constexpr int kLabelRoom = 64;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrid = RGB(220, 220, 220), kAxis = RGB(150, 150, 150);
// Indexed like kTraceWidths, kTraceNames and the list of traces in DrawTraces; the four must keep
// the same order.
constexpr COLORREF kTraceColours[] = {RGB(0, 0, 255), RGB(0, 150, 0), RGB(220, 0, 0)};
// Wire 0 is drawn wide under wire 1, so that a sine on both shows blue either side of green.
constexpr int kTraceWidths[] = {4, 2, 1};
constexpr COLORREF kSpectrum = RGB(128, 0, 128), kPeak = RGB(220, 0, 0);

// Selects a pen of the colour and width for the life of the object.
class PenScope {
  public:
    PenScope(HDC dc, COLORREF colour, int width = 1) : dc_(dc), pen_(::CreatePen(PS_SOLID, width, colour)) {
        // When no pen could be made a stock pen takes its place; pen_ stays null then, so the
        // destructor deletes nothing.
        previous_ = ::SelectObject(dc_, pen_ ? static_cast<HGDIOBJ>(pen_) : ::GetStockObject(BLACK_PEN));
    }
    // The earlier pen is selected first, since a pen still in use by a DC must not be deleted.
    ~PenScope() {
        ::SelectObject(dc_, previous_);
        if (pen_) ::DeleteObject(pen_);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

  private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ previous_;
};

void Fill(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &area, brush);
    ::DeleteObject(brush);
}

void Frame(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FrameRect(dc, &area, brush);
    ::DeleteObject(brush);
}

// LineTo leaves out the end point, so a line drawn to area.right ends on the last column inside
// the area.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
}

// DT_NOPREFIX shows an ampersand as it is, and DT_NOCLIP lets a text wider than its place run over
// instead of being cut. The background mode is the caller's.
void Label(HDC dc, RECT place, const std::string& text, UINT alignment) {
    const std::wstring wide = Widen(text);
    ::SetTextColor(dc, kBlack);
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &place,
                alignment | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

int LineHeight(HDC dc) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    return std::max<int>(metrics.tmHeight, 1);
}

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Maps top to the area's first row and bottom to its last, with values outside held at the edge;
// top must be greater than bottom. With rows 0 to 100 and a range of 10 to -10, the value 0 gives
// 100 * 10 / 20 = 50, and 15 gives 0.
double ValueY(const RECT& area, double value, double top, double bottom) {
    return area.top + (area.bottom - 1 - area.top) * (top - std::clamp(value, bottom, top)) / (top - bottom);
}

// The points across the area, each x in the units of xPerUnit pixels from its left edge.
void Polyline(HDC dc, const std::vector<PlotPoint>& points, const RECT& area, double xOffset, double xPerUnit,
              double top, double bottom) {
    if (points.size() < 2) return;
    std::vector<POINT> drawn(points.size());
    // With the left edge at 72, an offset of 0.5 and 2 pixels per unit, a point at x = 3 lands on
    // 72 + 2.5 * 2 = 77.
    for (size_t i = 0; i < points.size(); ++i)
        drawn[i] = {static_cast<LONG>(std::lround(area.left + (points[i].x - xOffset) * xPerUnit)),
                    static_cast<LONG>(std::lround(ValueY(area, points[i].value, top, bottom)))};
    ::Polyline(dc, drawn.data(), static_cast<int>(drawn.size()));
}

// Clips drawing to the area until the object goes.
class ClipScope {
  public:
    ClipScope(HDC dc, const RECT& area) : dc_(dc) {
        ::SaveDC(dc_);
        ::IntersectClipRect(dc_, area.left, area.top, area.right, area.bottom);
    }
    // -1 returns to the state saved last, which also undoes selections made since. A PenScope
    // inside must therefore end before its ClipScope does.
    ~ClipScope() { ::RestoreDC(dc_, -1); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

  private:
    HDC dc_;
};

void DrawLegend(HDC dc, const RECT& area) {
    const int line = LineHeight(dc);
    int widest = 0;
    for (const char* name : kTraceNames) widest = std::max(widest, TextWidth(dc, Widen(name)));
    // A widest name of 60 pixels gives a box 100 wide: 34 for the line sample and its gaps, 60 for
    // the name and 6 to spare.
    const RECT legend{area.right - widest - 44, area.top + 4, area.right - 4, area.top + 4 + 3 * line + 8};
    Fill(dc, legend, kWhite);
    Frame(dc, legend, kAxis);
    for (int t = 0; t < 3; ++t) {
        const int y = legend.top + 4 + t * line + line / 2;
        {
            // At least 2 wide, so that the colour of the thinnest trace can be told in the legend.
            PenScope pen(dc, kTraceColours[t], std::max(2, kTraceWidths[t]));
            Line(dc, legend.left + 6, y, legend.left + 28, y);
        }
        Label(dc, RECT{legend.left + 34, y - line / 2, legend.right, y + line / 2 + 1}, kTraceNames[t],
              DT_LEFT | DT_VCENTER);
    }
}

void DrawTraces(HDC dc, const RECT& area, const SignalSnapshot& shown) {
    // The time base is a divisor below, so it goes through ValidTimeBaseMs first.
    const unsigned timeBaseMs = ValidTimeBaseMs(shown.timeBaseMs);
    const double scale = TraceScale(shown);
    const int line = LineHeight(dc);
    const int width = area.right - area.left;
    // The scale runs from -scale to scale, which puts zero volts at half height; that line is
    // drawn darker than the grid.
    for (const AxisTick& tick : VoltTicks(scale, TickIntervalsFor(area.bottom - area.top, line))) {
        const int y = static_cast<int>(std::lround(ValueY(area, tick.value, scale, -scale)));
        {
            PenScope pen(dc, tick.value == 0 ? kAxis : kGrid);
            Line(dc, area.left, y, area.right, y);
        }
        Label(dc, RECT{kMargin, y - line / 2, area.left - 4, y + line / 2 + 1}, tick.label, DT_RIGHT | DT_VCENTER);
    }
    for (const AxisTick& tick : TimeTicks(timeBaseMs)) {
        // Tick values are in milliseconds: 50 in a time base of 100 falls at half the width.
        const int x = area.left + static_cast<int>(std::lround(width * tick.value / timeBaseMs));
        {
            PenScope pen(dc, kGrid);
            Line(dc, x, area.top, x, area.bottom);
        }
        Label(dc, RECT{x - 40, area.bottom + 2, x + 40, area.bottom + 2 + line}, tick.label, DT_CENTER | DT_TOP);
    }
    Frame(dc, area, kAxis);
    {
        // Clipping starts after the tick labels, which lie outside the area. It cuts points
        // shifted past the left edge by triggerFraction and the overhang of the wide pens.
        ClipScope clip(dc, area);
        const std::vector<double>* traces[] = {&shown.screen0V, &shown.screen1V, &shown.screenDifferenceV};
        // Pixels per sample. At 10000 samples a second, say, 100 ms hold 1000 samples, so a width
        // of 500 gives 500 * 1000 / 10000 / 100 = 0.5.
        const double perSample = width * 1000.0 / kTirmSampleRate / timeBaseMs;
        for (int t = 0; t < 3; ++t) {
            PenScope pen(dc, kTraceColours[t], kTraceWidths[t]);
            Polyline(dc, DecimateTrace(*traces[t], static_cast<unsigned>(std::max(width, 1))), area,
                     shown.triggerFraction, perSample, scale, -scale);
        }
    }
    // Comes last because its white box has to cover the traces behind it.
    DrawLegend(dc, area);
}

void DrawSpectrum(HDC dc, const RECT& area, const SignalSnapshot& shown) {
    const int line = LineHeight(dc);
    const int width = area.right - area.left;
    const double topDb = SpectrumTopDb(shown), bottomDb = topDb - kSpectrumRangeDb;
    // The frequency axis runs from 0 at the left edge to half the sample rate at the right.
    const double nyquist = kTirmSampleRate / 2.0;
    for (const AxisTick& tick : DecibelTicks(topDb, bottomDb, TickIntervalsFor(area.bottom - area.top, line))) {
        const int y = static_cast<int>(std::lround(ValueY(area, tick.value, topDb, bottomDb)));
        {
            PenScope pen(dc, kGrid);
            Line(dc, area.left, y, area.right, y);
        }
        Label(dc, RECT{kMargin, y - line / 2, area.left - 4, y + line / 2 + 1}, tick.label, DT_RIGHT | DT_VCENTER);
    }
    for (const AxisTick& tick : FrequencyTicks()) {
        const int x = area.left + static_cast<int>(std::lround(width * tick.value / nyquist));
        {
            PenScope pen(dc, kGrid);
            Line(dc, x, area.top, x, area.bottom);
        }
        Label(dc, RECT{x - 40, area.bottom + 2, x + 40, area.bottom + 2 + line}, tick.label, DT_CENTER | DT_TOP);
    }
    Frame(dc, area, kAxis);
    // The grid and frame are already drawn, so without a spectrum an empty plot remains. The test
    // for zero samples also protects the division below.
    if (!shown.hasSpectrum || shown.spectrumV.size() < 2 || shown.spectrumSamples == 0) return;
    std::vector<double> decibels;
    decibels.reserve(shown.spectrumV.size());
    for (double volts : shown.spectrumV) decibels.push_back(Decibels(volts));
    // At a rate of 10000 and 1000 samples a bin is 10 Hz; on a plot 500 wide that spans 5000 Hz,
    // each bin takes one pixel.
    const double hzPerBin = static_cast<double>(kTirmSampleRate) / shown.spectrumSamples;
    // Stays in force to the end of the function, so the marker and its figures are cut at the
    // plot's edges as well.
    ClipScope clip(dc, area);
    {
        PenScope pen(dc, kSpectrum);
        Polyline(dc, DecimateTrace(decibels, static_cast<unsigned>(std::max(width, 1))), area, 0,
                 width * hzPerBin / nyquist, topDb, bottomDb);
    }
    // The strongest line: a marker on it and its figures beside it, inside the plot.
    const int px = area.left + static_cast<int>(std::lround(width * shown.peakHz / nyquist));
    const int py = static_cast<int>(std::lround(ValueY(area, Decibels(shown.peakV), topDb, bottomDb)));
    {
        // The pen draws the outline and the brush the filling. Ellipse leaves out its right and
        // bottom bounds, so -4 to +5 makes 9 pixels centred on the peak.
        PenScope pen(dc, kBlack);
        HBRUSH brush = ::CreateSolidBrush(kPeak);
        HGDIOBJ previous = ::SelectObject(dc, brush);
        ::Ellipse(dc, px - 4, py - 4, px + 5, py + 5);
        ::SelectObject(dc, previous);
        ::DeleteObject(brush);
    }
    const std::string mark = PeakMarkText(shown);
    const int markWidth = TextWidth(dc, Widen(mark)) + 8;
    // To the right of the marker if it fits, else to the left. With px = 700, a mark 80 wide and
    // the edge at 752, 788 is too far, so it starts at 700 - 8 - 80 = 612.
    const int left = px + 8 + markWidth < area.right ? px + 8 : px - 8 - markWidth;
    // A peak near the top would push the text out of the plot, so it starts at least 2 pixels
    // below the edge.
    const int top = std::max<int>(area.top + 2, py - line / 2);
    const RECT place{left, top, left + markWidth, top + line};
    Fill(dc, place, kWhite);
    Label(dc, place, mark, DT_CENTER | DT_VCENTER);
}

// The lines from the top of the area down, each in its colour, cut at the area's bottom; the
// bottom of the last one drawn. measureOnly: nothing is drawn.
int DrawLines(HDC dc, const RECT& area, const std::vector<SignalTextLine>& lines, bool measureOnly = false) {
    int top = area.top;
    for (const SignalTextLine& line : lines) {
        if (top >= area.bottom) break;
        const UINT format = DT_LEFT | DT_TOP | DT_NOPREFIX | (line.wrap ? DT_WORDBREAK : DT_SINGLELINE);
        // DT_CALCRECT draws nothing and sets the bottom to the height the text needs, over several
        // rows when it wraps.
        RECT measured{area.left, top, area.right, top};
        ::DrawTextW(dc, line.text.c_str(), static_cast<int>(line.text.size()), &measured, format | DT_CALCRECT);
        // Each line takes at least one pixel, so that top moves on, and none reaches beyond the
        // area.
        RECT place{area.left, top, area.right,
                   std::min<LONG>(std::max(measured.bottom, measured.top + 1), area.bottom)};
        if (!measureOnly) {
            ::SetTextColor(dc, line.colour);
            ::DrawTextW(dc, line.text.c_str(), static_cast<int>(line.text.size()), &place, format);
        }
        top = place.bottom;
    }
    return top;
}

}  // namespace

// A further field of the snapshot gets a line of its own at the end (in its colour, wrapped
// at the window's width when long); the plots keep what the lines leave.
std::vector<SignalTextLine> SignalTextLines(const SignalSnapshot& shown, bool frozen) {
    std::vector<SignalTextLine> lines;
    for (const std::string& line : SignalFigureLines(shown)) lines.push_back({Widen(line)});
    // The mark goes on the second figure line and is left out when there is none.
    if (frozen && lines.size() > 1) lines[1].text += Widen(std::string(" — ") + kFrozenMark);
    if (!shown.sineCheckText.empty()) {
        // Green for passed, red for failed, black for any other state.
        const COLORREF colour = shown.sineCheck == SineCheck::Passed   ? RGB(0, 128, 0)
                                : shown.sineCheck == SineCheck::Failed ? RGB(255, 0, 0)
                                                                       : RGB(0, 0, 0);
        lines.push_back({Widen(shown.sineCheckText), colour, true});
    }
    return lines;
}

SignalPicturePlaces PlaceSignalPicture(HDC dc, const RECT& client, int top, HFONT font, const SignalSnapshot& shown,
                                       bool frozen) {
    // The font has to be selected before anything is measured, as the text and line heights come
    // from it.
    HGDIOBJ previousFont = ::SelectObject(dc, font);
    SignalPicturePlaces places;
    const int left = client.left + kMargin, right = client.right - kMargin;
    // A limit, not the final height: with a client 620 high and top at 40 the text may reach 40 +
    // 186 = 226. Below, the bottom moves up to the last line measured.
    const int textBottom = top + (client.bottom - client.top) * kMostTextPercent / 100;
    places.text = RECT{left, top, right, textBottom};
    const int linesBottom = DrawLines(dc, places.text, SignalTextLines(shown, frozen), true);
    places.text.bottom = linesBottom;
    const int line = LineHeight(dc);
    // What is left after the gaps and both rows of tick labels, never below zero. With a client of
    // 620, lines ending at 120 and a line height of 16: 620 - 120 - 16 - 48 = 436. The traces then
    // take 261 of it, from 136 to 397, and the spectrum runs from 437 to 603.
    const int plots = std::max(0, static_cast<int>(client.bottom) - linesBottom - 2 * kMargin - 2 * (line + kMargin));
    const int plotLeft = client.left + kMargin + kLabelRoom;
    // The half line above the plot leaves room for the topmost tick label, which is centred on the
    // plot's edge.
    places.traces = RECT{plotLeft, linesBottom + kMargin + line / 2, right, linesBottom + kMargin + line / 2 + plots * 3 / 5};
    const int spectrumTop = places.traces.bottom + line + 2 * kMargin + line / 2;
    // In a very low window the height stops at zero instead of turning the rectangle over.
    places.spectrum = RECT{plotLeft, spectrumTop, right, spectrumTop + std::max(0, plots * 2 / 5 - line / 2)};
    ::SelectObject(dc, previousFont);
    return places;
}

void PaintSignal(HDC dc, const RECT& client, int top, HFONT font, const SignalSnapshot& shown, bool frozen) {
    // Fills the whole client area, the strip behind the controls included, because the window
    // erases no background of its own.
    Fill(dc, client, kWhite);
    const SignalPicturePlaces places = PlaceSignalPicture(dc, client, top, font, shown, frozen);
    HGDIOBJ previousFont = ::SelectObject(dc, font);
    // Otherwise each label would paint a box in the background colour over what lies behind it.
    const int previousMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::GetTextColor(dc);
    DrawLines(dc, RECT{places.text.left, places.text.top, places.text.right, places.text.bottom + 1},
              SignalTextLines(shown, frozen));
    DrawTraces(dc, places.traces, shown);
    DrawSpectrum(dc, places.spectrum, shown);
    ::SetTextColor(dc, previousColour);
    ::SetBkMode(dc, previousMode);
    ::SelectObject(dc, previousFont);
}

}  // namespace tirm_win32
