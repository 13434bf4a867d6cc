/*
 * Shows one channel live in a window of its own: figures and a verdict as text, three traces over
 * time and a spectrum. A timer has live_ take a new snapshot, and Apply turns the outcome into a
 * repaint, a close or nothing; freezing and choosing a time base go through Apply too. Painting
 * only reads live_.Shown() and computes the layout afresh from the window's size and texts. Detach
 * cuts the link to the channel and to the owner's callback, and has to run before either of them
 * goes away.
 */
#include "signal_window.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "common/tirm_message.h"
#include "live_view/signal_view_text.h"
#include "live_view/time_base.h"
#include "live_view/view_placement.h"

namespace tirm_ui {

namespace {

constexpr int kMargin = 8;
// The text takes at most this share of the height; the plots the rest.
constexpr int kMostTextPercent = 30;
// Room left of a plot for its tick labels.
constexpr int kLabelRoom = 64;

const QColor kWire0(0, 0, 255), kWire1(0, 150, 0), kDifference(220, 0, 0), kSpectrum(128, 0, 128);
const QColor kGrid(220, 220, 220), kAxis(150, 150, 150);
// Wire 0 is drawn wide under wire 1, so that a sine on both shows blue either side of green.
const int kTraceWidths[] = {4, 2, 1};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The screen's x of sample position i (a trigger puts the crossing at the left edge).
double SampleX(const QRect& area, double position, unsigned timeBaseMs) {
    // The position in samples becomes milliseconds, then a share of the time base: in an area 500
    // wide with 20 ms across, a sample at 5 ms lies 125 pixels from the left edge.
    return area.left() + area.width() * position * 1000.0 / kTirmSampleRate / timeBaseMs;
}

// Needs top above bottom, since their difference is the divisor. Values outside the range stick to
// the edge: with 200 pixels for 2 down to -2, a value of 1 lies 50 pixels down and a value of 3 on
// the top edge.
double ValueY(const QRect& area, double value, double top, double bottom) {
    return area.top() + area.height() * (top - std::clamp(value, bottom, top)) / (top - bottom);
}

// Grid lines across the plot at the ticks' values (top to bottom over the area), labelled to
// its left; the zero line, where it marks the axis, stands out.
void DrawLevelTicks(QPainter& painter, const QRect& area, const std::vector<AxisTick>& ticks, double top,
                    double bottom, bool zeroIsTheAxis, int line) {
    for (const AxisTick& tick : ticks) {
        const int y = static_cast<int>(std::lround(ValueY(area, tick.value, top, bottom)));
        painter.setPen(zeroIsTheAxis && tick.value == 0 ? kAxis : kGrid);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(Qt::black);
        // The label box is fixed to the window, from x 8 to 64, and does not follow the area. It
        // fits because Arrange starts both plots at x 72.
        painter.drawText(QRect(kMargin, y - line / 2, kLabelRoom - kMargin, line), Qt::AlignRight | Qt::AlignVCenter,
                         Text(tick.label));
    }
}

// Grid lines down the plot at the ticks' values (0 to span across the area), labelled below it.
void DrawAlongTicks(QPainter& painter, const QRect& area, const std::vector<AxisTick>& ticks, double span,
                    int line) {
    for (const AxisTick& tick : ticks) {
        const int x = area.left() + static_cast<int>(std::lround(area.width() * tick.value / span));
        painter.setPen(kGrid);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(Qt::black);
        painter.drawText(QRect(x - 40, area.bottom() + 2, 80, line), Qt::AlignHCenter | Qt::AlignTop, Text(tick.label));
    }
}

}  // namespace

// The dialog is the parent, so it deletes a window still open when it goes itself; the Qt::Window
// flag makes this a separate window all the same.
SignalWindow::SignalWindow(QWidget* dialog, uint32_t board, uint32_t address, const std::string& title,
                           std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed,
                           std::function<void(unsigned)> setTimeBase)
    : QWidget(dialog, Qt::Window),
      board_(board),
      address_(address),
      live_(std::move(snapshot), std::move(setTimeBase)),
      onClosed_(std::move(onClosed)),
      timeBase_(new QComboBox(this)),
      freeze_(new QPushButton(Text(kFreezeText), this)) {
    setObjectName(QStringLiteral("signalWindow"));
    // Closing deletes the object, so it must be created with new. Qt defers that deletion to the
    // event loop, which lets Apply return normally after its close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Text(title));
    setFocusPolicy(Qt::StrongFocus);
    for (unsigned base : kTimeBasesMs) timeBase_->addItem(Text(TimeBaseText(base)), base);
    // The keys stay with the window: Space stops and runs, Escape closes.
    timeBase_->setFocusPolicy(Qt::NoFocus);
    freeze_->setFocusPolicy(Qt::NoFocus);
    // The activated signal comes only from the operator's choice, not from setCurrentIndex, so
    // ShowTimeBase can correct the box without setting off another ChooseTimeBase.
    connect(timeBase_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { ChooseTimeBase(timeBase_->itemData(index).toUInt()); });
    connect(freeze_, &QPushButton::clicked, this, [this] { SetFrozen(!live_.Frozen()); });
    resize(kWidth, kHeight);
    if (dialog) PlaceBesideDialog(dialog->window());
    connect(&refresh_, &QTimer::timeout, this, &SignalWindow::Refresh);
    refresh_.start(kRefreshMs);
}

SignalWindow::~SignalWindow() {
    if (onClosed_) onClosed_();
}

// After this the window keeps its last picture but gets no timer ticks, and its destructor no
// longer calls onClosed_. A window that closes because its channel is gone takes this path, so its
// owner gets no call.
void SignalWindow::Detach() {
    refresh_.stop();
    live_.Detach();
    onClosed_ = nullptr;
}

// Beside the dialog's frame on its screen, this window's frame taken as thick as the dialog's.
void SignalWindow::PlaceBesideDialog(QWidget* dialog) {
    const QScreen* screen = dialog->screen();
    if (!screen) return;
    const QRect frame = dialog->frameGeometry(), inner = dialog->geometry(), room = screen->availableGeometry();
    // What the frame adds to the inner size. BesideDialog reckons with whole frames, while
    // resize() takes the inner size and move() the frame's corner: a frame of 816 by 639 around
    // 800 by 600 adds 16 and 39, which are put on before the call and taken off again after it.
    const int extraWidth = frame.width() - inner.width(), extraHeight = frame.height() - inner.height();
    const ScreenRect place =
        BesideDialog({frame.x(), frame.y(), frame.width(), frame.height()},
                     {room.x(), room.y(), room.width(), room.height()}, kWidth + extraWidth, kHeight + extraHeight);
    resize(place.width - extraWidth, place.height - extraHeight);
    move(place.left, place.top);
}

void SignalWindow::Refresh() {
    Apply(live_.Take());
}

// Returns false once the window is closing, so that the caller leaves it alone. The time base box
// is set before the repaint is asked for, so that it agrees with the traces.
bool SignalWindow::Apply(LiveSignal::Change change) {
    switch (change) {
        case LiveSignal::Change::ChannelGone:
            Detach();
            close();
            return false;
        case LiveSignal::Change::Shown:
            ShowTimeBase();
            update();
            return true;
        case LiveSignal::Change::None:
            return true;
    }
    return true;
}

void SignalWindow::SetFrozen(bool frozen) {
    const LiveSignal::Change change = live_.SetFrozen(frozen);
    freeze_->setText(Text(frozen ? kRunText : kFreezeText));
    // The repaint is needed even when the snapshot stayed the same, because the frozen mark in the
    // text comes or goes. Qt merges it with the one Apply may have asked for.
    if (Apply(change)) update();
}

void SignalWindow::ChooseTimeBase(unsigned milliseconds) {
    Apply(live_.ChooseTimeBase(milliseconds));
}

void SignalWindow::ShowTimeBase() {
    const int index = timeBase_->findData(live_.Shown().timeBaseMs);
    // A time base that is not in the list gives index -1 and leaves the box as it was.
    if (index >= 0 && index != timeBase_->currentIndex()) timeBase_->setCurrentIndex(index);
}

void SignalWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Space:
            SetFrozen(!live_.Frozen());
            return;
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            // The step starts from the time base of the snapshot on the screen, not from the box.
            ChooseTimeBase(NextTimeBaseMs(live_.Shown().timeBaseMs, event->key() == Qt::Key_Plus ? 1 : -1));
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void SignalWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both controls take the box's height so that they line up. Arrange starts the text below that
    // same height, so the two must change together.
    const int h = timeBase_->sizeHint().height();
    timeBase_->setGeometry(kMargin, kMargin, timeBase_->sizeHint().width(), h);
    freeze_->setGeometry(timeBase_->geometry().right() + kMargin, kMargin, freeze_->sizeHint().width(), h);
}

// Divides the height from top to bottom. With a height of 600, a line of 16, a box of 24 and 100
// of text, the text covers 40 to 139 and 397 pixels remain for the plots: the traces get 238 of
// them, from 155 to 392, and the spectrum 150, from 432 to 581. The spectrum's tick labels then
// end just inside the window.
SignalWindow::Layout SignalWindow::Arrange() const {
    const int top = kMargin + timeBase_->sizeHint().height() + kMargin;
    const int textWidth = width() - 2 * kMargin;
    auto heightOf = [&](const QString& text) {
        return fontMetrics().boundingRect(QRect(0, 0, textWidth, height()), Qt::TextWordWrap, text).height();
    };
    // At a height of 600 the text gets 180 pixels at most; DrawLines clips whatever goes beyond.
    const int textHeight = std::min(heightOf(Lines()) + heightOf(VerdictText()), height() * kMostTextPercent / 100);
    Layout layout;
    layout.text = QRect(kMargin, top, textWidth, textHeight);
    const int line = fontMetrics().height();
    // Each plot has its tick labels left of it and below it.
    const int plots = height() - layout.text.bottom() - 2 * kMargin - 2 * (line + kMargin);
    const int left = kMargin + kLabelRoom, plotWidth = width() - left - 2 * kMargin;
    layout.traces = QRect(left, layout.text.bottom() + kMargin + line / 2, plotWidth, plots * 3 / 5);
    layout.spectrum = QRect(left, layout.traces.bottom() + line + 2 * kMargin + line / 2, plotWidth, plots * 2 / 5 - line / 2);
    return layout;
}

QRect SignalWindow::VerdictArea() const {
    const Layout layout = Arrange();
    // Measured with the same width and wrapping as in Arrange. When the lines alone fill the
    // capped text area, the verdict has no height left.
    const int linesHeight =
        fontMetrics().boundingRect(QRect(0, 0, layout.text.width(), height()), Qt::TextWordWrap, Lines()).height();
    return layout.text.adjusted(0, linesHeight, 0, 0);
}

QRect SignalWindow::TraceArea() const {
    return Arrange().traces;
}

QRect SignalWindow::SpectrumArea() const {
    return Arrange().spectrum;
}

// The three parts show the same snapshot, because the refresh timer runs on this thread and cannot
// come between them. Each part restores the painter, so its clip does not cut the next one.
void SignalWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const Layout layout = Arrange();
    DrawLines(painter, layout.text);
    DrawTraces(painter, layout.traces);
    DrawSpectrum(painter, layout.spectrum);
}

// The levels, the screen's counts and the strongest line; a stopped screen says so.
QString SignalWindow::Lines() const {
    QStringList lines;
    for (const std::string& line : SignalFigureLines(live_.Shown())) lines << Text(line);
    // The mark goes on the second line, so SignalFigureLines must return either nothing or at
    // least two lines.
    if (live_.Frozen() && !lines.isEmpty()) lines[1] += QStringLiteral(" — ") + Text(kFrozenMark);
    return lines.join(QLatin1Char('\n'));
}

QString SignalWindow::VerdictText() const {
    return Text(live_.Shown().sineCheckText);
}

// The lines in black, then the verdict word-wrapped below them: green when the sine would
// pass, red when it would fail.
void SignalWindow::DrawLines(QPainter& painter, const QRect& area) const {
    painter.save();
    painter.setClipRect(area);
    painter.setPen(Qt::black);
    QRect used;
    // Qt reports in used the space the lines took, and the verdict starts right below it.
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, Lines(), &used);
    const QColor verdictColour = live_.Shown().sineCheck == SineCheck::Passed   ? QColor(Qt::darkGreen)
                                 : live_.Shown().sineCheck == SineCheck::Failed ? QColor(Qt::red)
                                                                         : QColor(Qt::black);
    painter.setPen(verdictColour);
    painter.drawText(area.adjusted(0, used.height(), 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     VerdictText());
    painter.restore();
}

void SignalWindow::DrawTraces(QPainter& painter, const QRect& area) const {
    const unsigned timeBaseMs = ValidTimeBaseMs(live_.Shown().timeBaseMs);
    // One scale serves the three traces, so their heights can be compared. It must be above zero,
    // as ValueY divides by twice its value.
    const double scale = TraceScale(live_.Shown());
    const int line = fontMetrics().height();
    painter.save();
    DrawLevelTicks(painter, area, VoltTicks(scale, TickIntervalsFor(area.height(), line)), scale, -scale, true, line);
    DrawAlongTicks(painter, area, TimeTicks(timeBaseMs), timeBaseMs, line);
    painter.setPen(kAxis);
    painter.drawRect(area);
    // Set only now, because the tick labels drawn above lie outside the area.
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<double>* traces[] = {&live_.Shown().screen0V, &live_.Shown().screen1V, &live_.Shown().screenDifferenceV};
    const QColor colours[] = {kWire0, kWire1, kDifference};
    for (int t = 0; t < 3; ++t) {
        QPainterPath path;
        const std::vector<PlotPoint> points = DecimateTrace(*traces[t], static_cast<unsigned>(area.width()));
        for (size_t i = 0; i < points.size(); ++i) {
            // The trigger crossing lies between two samples. With a fraction of 0.4, sample 0
            // moves to -0.4, where the clip cuts it off, and the crossing falls exactly on the
            // left edge.
            const QPointF p(SampleX(area, points[i].x - live_.Shown().triggerFraction, timeBaseMs),
                            ValueY(area, points[i].value, scale, -scale));
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        painter.setPen(QPen(colours[t], kTraceWidths[t]));
        painter.drawPath(path);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The legend, top right inside the plot, on white.
    int widest = 0;
    for (const char* name : kTraceNames) widest = std::max(widest, fontMetrics().horizontalAdvance(Text(name)));
    // The width holds a stroke from 6 to 28, then the name from 34 on; the height holds three
    // lines with 4 pixels above and below.
    const QRect legend(area.right() - widest - 44, area.top() + 4, widest + 40, 3 * line + 8);
    painter.fillRect(legend, Qt::white);
    painter.setPen(kAxis);
    painter.drawRect(legend);
    for (int t = 0; t < 3; ++t) {
        const int y = legend.top() + 4 + t * line + line / 2;
        // The difference is drawn one pixel wide in the plot but two here, so that its colour can
        // be told.
        painter.setPen(QPen(colours[t], std::max(2, kTraceWidths[t])));
        painter.drawLine(legend.left() + 6, y, legend.left() + 28, y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(legend.left() + 34, y - line / 2, widest + 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                         Text(kTraceNames[t]));
    }
    painter.restore();
}

void SignalWindow::DrawSpectrum(QPainter& painter, const QRect& area) const {
    const int line = fontMetrics().height();
    const double topDb = SpectrumTopDb(live_.Shown()), bottomDb = topDb - kSpectrumRangeDb;
    const double nyquist = kTirmSampleRate / 2.0;
    painter.save();
    DrawLevelTicks(painter, area, DecibelTicks(topDb, bottomDb, TickIntervalsFor(area.height(), line)), topDb, bottomDb,
                   false, line);
    DrawAlongTicks(painter, area, FrequencyTicks(), nyquist, line);
    painter.setPen(kAxis);
    painter.drawRect(area);
    // The grid and frame are drawn by now, so a missing spectrum leaves an empty plot. The check
    // also keeps a sample count of zero out of the division below.
    if (!live_.Shown().hasSpectrum || live_.Shown().spectrumV.size() < 2 || live_.Shown().spectrumSamples == 0) {
        painter.restore();
        return;
    }
    std::vector<double> decibels;
    decibels.reserve(live_.Shown().spectrumV.size());
    for (double volts : live_.Shown().spectrumV) decibels.push_back(Decibels(volts));
    // The bin at half the sample count falls on the right edge: with 1000 samples, bin 500 is
    // there and bin 100 a fifth of the way across.
    const double hzPerBin = static_cast<double>(kTirmSampleRate) / live_.Shown().spectrumSamples;
    QPainterPath path;
    const std::vector<PlotPoint> points = DecimateTrace(decibels, static_cast<unsigned>(area.width()));
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF p(area.left() + area.width() * points[i].x * hzPerBin / nyquist,
                        ValueY(area, points[i].value, topDb, bottomDb));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    painter.setClipRect(area);
    painter.setPen(QPen(kSpectrum, 1));
    painter.drawPath(path);
    // The strongest line: a marker on it and its figures beside it, inside the plot.
    const QPointF peak(area.left() + area.width() * live_.Shown().peakHz / nyquist,
                       ValueY(area, Decibels(live_.Shown().peakV), topDb, bottomDb));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(kDifference);
    painter.drawEllipse(peak, 4, 4);
    const QString mark = Text(PeakMarkText(live_.Shown()));
    const int markWidth = fontMetrics().horizontalAdvance(mark) + 8;
    // The figures stand right of the marker unless they would reach the edge. With the edge at
    // 700, a peak at 650 and a width of 80, they would end at 738, so they start at 562 instead.
    const int markLeft = peak.x() + 8 + markWidth < area.right() ? static_cast<int>(peak.x()) + 8
                                                                  : static_cast<int>(peak.x()) - 8 - markWidth;
    // For a peak near the top the box is held 2 pixels below the plot's edge instead of being
    // centred on the marker.
    const QRect markRect(markLeft, std::max(area.top() + 2, static_cast<int>(peak.y()) - line / 2), markWidth, line);
    painter.fillRect(markRect, Qt::white);
    painter.drawText(markRect, Qt::AlignCenter, mark);
    painter.restore();
}

}  // namespace tirm_ui
