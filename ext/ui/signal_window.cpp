#include "signal_window.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "live_view/signal_view_text.h"

namespace tirm_ui {

namespace {

constexpr int kMargin = 8;
// The text takes at most this share of the height; the plots the rest.
constexpr int kMostTextPercent = 40;

// The path of the values across the area, scaled so that the largest magnitude fills half of it.
QPainterPath TracePath(const std::vector<double>& values, const QRect& area, double fullScale) {
    QPainterPath path;
    if (values.size() < 2 || fullScale <= 0) return path;
    const double middle = area.center().y(), half = area.height() / 2.0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = area.left() + area.width() * static_cast<double>(i) / (values.size() - 1);
        const double y = middle - std::clamp(values[i] / fullScale, -1.0, 1.0) * half;
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

}  // namespace

SignalWindow::SignalWindow(QWidget* dialog, uint32_t board, uint32_t address, const std::string& title,
                           std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed)
    : QWidget(dialog, Qt::Window),
      board_(board),
      address_(address),
      snapshot_(std::move(snapshot)),
      onClosed_(std::move(onClosed)) {
    setObjectName(QStringLiteral("signalWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(title));
    resize(640, 480);
    connect(&refresh_, &QTimer::timeout, this, &SignalWindow::Refresh);
    refresh_.start(kRefreshMs);
}

SignalWindow::~SignalWindow() {
    if (onClosed_) onClosed_();
}

void SignalWindow::Detach() {
    refresh_.stop();
    snapshot_ = nullptr;
    onClosed_ = nullptr;
}

void SignalWindow::Refresh() {
    if (!snapshot_) return;
    SignalSnapshot shot = snapshot_();
    if (shot.channelGone) {
        Detach();
        close();
        return;
    }
    shown_ = std::move(shot);
    update();
}

void SignalWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QString lines = Lines(), verdict = QString::fromStdString(shown_.sineCheckText);
    const int textWidth = width() - 2 * kMargin;
    auto heightOf = [&](const QString& text) {
        return fontMetrics().boundingRect(QRect(0, 0, textWidth, height()), Qt::TextWordWrap, text).height();
    };
    const int textHeight = std::min(heightOf(lines) + heightOf(verdict), height() * kMostTextPercent / 100);
    const QRect text(kMargin, kMargin, textWidth, textHeight);
    const int plots = height() - text.bottom() - 3 * kMargin;
    const QRect traces(kMargin, text.bottom() + kMargin, width() - 2 * kMargin, plots * 3 / 5);
    const QRect spectrum(kMargin, traces.bottom() + kMargin, width() - 2 * kMargin, plots * 2 / 5);
    DrawLines(painter, text, lines, verdict);
    DrawTraces(painter, traces);
    DrawSpectrum(painter, spectrum);
}

// The levels, the count and the strongest line; the sine's verdict comes on a line of its own.
QString SignalWindow::Lines() const {
    QStringList lines;
    for (const std::string& line : SignalFigureLines(shown_)) lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

// The lines in black, then the verdict word-wrapped below them: green when the sine would
// pass, red when it would fail.
void SignalWindow::DrawLines(QPainter& painter, const QRect& area, const QString& lines,
                             const QString& verdict) const {
    painter.save();
    painter.setClipRect(area);
    painter.setPen(Qt::black);
    QRect used;
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, lines, &used);
    const QColor verdictColour = shown_.sineCheck == SineCheck::Passed   ? QColor(Qt::darkGreen)
                                 : shown_.sineCheck == SineCheck::Failed ? QColor(Qt::red)
                                                                         : QColor(Qt::black);
    painter.setPen(verdictColour);
    painter.drawText(area.adjusted(0, used.height(), 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     verdict);
    painter.restore();
}

void SignalWindow::DrawTraces(QPainter& painter, const QRect& area) const {
    painter.setPen(Qt::lightGray);
    painter.drawRect(area);
    painter.drawLine(area.left(), area.center().y(), area.right(), area.center().y());
    const double scale = TraceScale(shown_);
    const std::pair<const std::vector<double>*, QColor> traces[] = {
        {&shown_.wire0V, Qt::blue}, {&shown_.wire1V, Qt::darkGreen}, {&shown_.differenceV, Qt::red}};
    for (const auto& [values, colour] : traces) {
        painter.setPen(colour);
        painter.drawPath(TracePath(*values, area, scale));
    }
    painter.setPen(Qt::black);
    painter.drawText(area.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString("±" + VoltsText(scale)));
}

void SignalWindow::DrawSpectrum(QPainter& painter, const QRect& area) const {
    painter.setPen(Qt::lightGray);
    painter.drawRect(area);
    if (!shown_.hasSpectrum || shown_.spectrumV.size() < 2) return;
    const double top = SpectrumTop(shown_);
    painter.setPen(Qt::darkMagenta);
    const size_t bins = shown_.spectrumV.size();
    for (size_t j = 1; j < bins; ++j) {
        const int x = area.left() + static_cast<int>(area.width() * static_cast<double>(j) / bins);
        const int h = static_cast<int>(area.height() * std::min(1.0, shown_.spectrumV[j] / top));
        painter.drawLine(x, area.bottom(), x, area.bottom() - h);
    }
    painter.setPen(Qt::black);
    painter.drawText(area.adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignTop, QStringLiteral("0..250 Гц"));
}

}  // namespace tirm_ui
