#include "signal_window_paint.h"

#include <algorithm>
#include <cmath>

#include "live_view/signal_view_text.h"
#include "wide_text.h"

namespace tirm_win32 {

namespace {

constexpr int kMargin = 8;
// The text takes at most this share of the height, the plots the rest.
constexpr int kMostTextPercent = 40;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kFrame = RGB(192, 192, 192);
constexpr COLORREF kWire0 = RGB(0, 0, 255), kWire1 = RGB(0, 128, 0), kDifference = RGB(255, 0, 0);
constexpr COLORREF kSpectrum = RGB(128, 0, 128);


// Selects a pen of the colour for the life of the object.
class PenScope {
  public:
    PenScope(HDC dc, COLORREF colour) : dc_(dc), pen_(::CreatePen(PS_SOLID, 1, colour)) {
        previous_ = ::SelectObject(dc_, pen_ ? static_cast<HGDIOBJ>(pen_) : ::GetStockObject(BLACK_PEN));
    }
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

void Frame(HDC dc, const RECT& area) {
    HBRUSH brush = ::CreateSolidBrush(kFrame);
    ::FrameRect(dc, &area, brush);
    ::DeleteObject(brush);
}

void Text(HDC dc, const RECT& area, const std::wstring& text, UINT alignment) {
    RECT place = area;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
                alignment | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

// The values across the area, scaled so that fullScale fills half its height.
void Trace(HDC dc, const std::vector<double>& values, const RECT& area, double fullScale) {
    if (values.size() < 2 || fullScale <= 0) return;
    const double middle = (area.top + area.bottom) / 2.0, half = (area.bottom - area.top) / 2.0;
    const double width = area.right - area.left;
    std::vector<POINT> points(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = area.left + width * static_cast<double>(i) / static_cast<double>(values.size() - 1);
        const double y = middle - std::clamp(values[i] / fullScale, -1.0, 1.0) * half;
        points[i] = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    }
    ::Polyline(dc, points.data(), static_cast<int>(points.size()));
}

void DrawTraces(HDC dc, const RECT& area, const SignalSnapshot& shown) {
    Frame(dc, area);
    const int middle = (area.top + area.bottom) / 2;
    {
        PenScope pen(dc, kFrame);
        ::MoveToEx(dc, area.left, middle, nullptr);
        ::LineTo(dc, area.right, middle);
    }
    const double scale = TraceScale(shown);
    const std::pair<const std::vector<double>*, COLORREF> traces[] = {
        {&shown.wire0V, kWire0}, {&shown.wire1V, kWire1}, {&shown.differenceV, kDifference}};
    for (const auto& [values, colour] : traces) {
        PenScope pen(dc, colour);
        Trace(dc, *values, area, scale);
    }
    const RECT label{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    Text(dc, label, platform::win32::Widen("±" + VoltsText(scale)), DT_LEFT);
}

// A bar a bin from the bottom of the area, the strongest bin but DC reaching the top.
void DrawSpectrum(HDC dc, const RECT& area, const SignalSnapshot& shown) {
    Frame(dc, area);
    if (!shown.hasSpectrum || shown.spectrumV.size() < 2) return;
    const double top = SpectrumTop(shown);
    const size_t bins = shown.spectrumV.size();
    const double width = area.right - area.left, height = area.bottom - area.top;
    const int bottom = area.bottom - 1;
    {
        PenScope pen(dc, kSpectrum);
        for (size_t j = 1; j < bins; ++j) {
            const int x =
                area.left + static_cast<int>(width * static_cast<double>(j) / static_cast<double>(bins));
            const int h = static_cast<int>(height * std::min(1.0, shown.spectrumV[j] / top));
            ::MoveToEx(dc, x, bottom, nullptr);
            ::LineTo(dc, x, bottom - h);
        }
    }
    const RECT label{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    Text(dc, label, L"0..250 Гц", DT_RIGHT);
}

// The lines from the top of the area down, each in its colour, cut at the area's bottom; the
// bottom of the last one drawn.
int DrawLines(HDC dc, const RECT& area, const std::vector<SignalTextLine>& lines) {
    int top = area.top;
    for (const SignalTextLine& line : lines) {
        if (top >= area.bottom) break;
        const UINT format = DT_LEFT | DT_TOP | DT_NOPREFIX | (line.wrap ? DT_WORDBREAK : DT_SINGLELINE);
        RECT measured{area.left, top, area.right, top};
        ::DrawTextW(dc, line.text.c_str(), static_cast<int>(line.text.size()), &measured,
                    format | DT_CALCRECT);
        RECT place{area.left, top, area.right,
                   std::min<LONG>(std::max(measured.bottom, measured.top + 1), area.bottom)};
        ::SetTextColor(dc, line.colour);
        ::DrawTextW(dc, line.text.c_str(), static_cast<int>(line.text.size()), &place, format);
        top = place.bottom;
    }
    return top;
}

}  // namespace

// A further field of the snapshot gets a line of its own at the end (in its colour, wrapped
// at the window's width when long); the plots keep what the lines leave.
std::vector<SignalTextLine> SignalTextLines(const SignalSnapshot& shown) {
    using platform::win32::Widen;
    std::vector<SignalTextLine> lines;
    for (const std::string& line : SignalFigureLines(shown)) lines.push_back({Widen(line)});
    if (!shown.sineCheckText.empty()) {
        const COLORREF colour = shown.sineCheck == SineCheck::Passed   ? RGB(0, 128, 0)
                                : shown.sineCheck == SineCheck::Failed ? RGB(255, 0, 0)
                                                                       : RGB(0, 0, 0);
        lines.push_back({Widen(shown.sineCheckText), colour, true});
    }
    return lines;
}

void PaintSignal(HDC dc, const RECT& client, HFONT font, const SignalSnapshot& shown) {
    HBRUSH white = ::CreateSolidBrush(kWhite);
    ::FillRect(dc, &client, white);
    ::DeleteObject(white);
    HGDIOBJ previousFont = ::SelectObject(dc, font);
    const int previousMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::GetTextColor(dc);

    const int left = client.left + kMargin, right = client.right - kMargin;
    const int textBottom = client.top + kMargin + (client.bottom - client.top) * kMostTextPercent / 100;
    const int top =
        DrawLines(dc, RECT{left, client.top + kMargin, right, textBottom}, SignalTextLines(shown));
    const int plots = std::max(0, static_cast<int>(client.bottom) - top - 3 * kMargin);
    const RECT traces{left, top + kMargin, right, top + kMargin + plots * 3 / 5};
    const RECT spectrum{left, traces.bottom + kMargin, right, traces.bottom + kMargin + plots * 2 / 5};
    ::SetTextColor(dc, kBlack);
    DrawTraces(dc, traces, shown);
    DrawSpectrum(dc, spectrum, shown);

    ::SetTextColor(dc, previousColour);
    ::SetBkMode(dc, previousMode);
    ::SelectObject(dc, previousFont);
}

}  // namespace tirm_win32
