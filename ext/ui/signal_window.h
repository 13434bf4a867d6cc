#pragma once
// The live signal view of one channel, a window of its own beside the dialog (not modal), read
// like a scope: a screen of the time base the operator chooses, triggered so that a steady
// sine stands still, on a grid with labelled volt and millisecond ticks and a legend of the
// three traces (both wires, their difference); below it the spectrum of the difference over
// the samples the sine's verdict takes, in dB over Hz, its strongest line marked; the figures
// above say what they count. Space (or the button) stops and runs the screen, Escape closes
// the window. It asks the model for a new snapshot ten times a second and draws it; its close
// tells the model. A snapshot that says the channel is gone closes it without a word.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "live_view/live_signal.h"
#include "live_view/signal_view_model.h"

class QComboBox;
class QPushButton;

namespace tirm_ui {

class SignalWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 100;
    static constexpr int kWidth = 760, kHeight = 620;

    // The window of the channel at board and address (as the model files it); setTimeBase
    // tells the model the operator's choice (it keeps it for every view and the next).
    SignalWindow(QWidget* dialog, uint32_t board, uint32_t address, const std::string& title,
                 std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed,
                 std::function<void(unsigned)> setTimeBase = nullptr);
    ~SignalWindow() override;
    // The model has gone, or has ended its side of the view: the window stays as it is and
    // tells nobody when it closes.
    void Detach();
    bool Shows(uint32_t board, uint32_t address) const { return board == board_ && address == address_; }
    const SignalSnapshot& Shown() const { return live_.Shown(); }
    // Takes a new snapshot and repaints (the timer does it ten times a second); a stopped
    // screen keeps what it shows and only learns whether the channel is gone.
    void Refresh();
    bool Frozen() const { return live_.Frozen(); }
    void SetFrozen(bool frozen);
    // The operator's time base: the model keeps it, and the screen follows at once.
    void ChooseTimeBase(unsigned milliseconds);
    // Where the parts are drawn, for the tests that judge the pixels.
    QRect VerdictArea() const;
    QRect TraceArea() const;
    QRect SpectrumArea() const;
    QComboBox* TimeBaseBox() const { return timeBase_; }
    QPushButton* FreezeButton() const { return freeze_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Layout {
        QRect text, traces, spectrum;
    };
    Layout Arrange() const;
    QString Lines() const;
    QString VerdictText() const;
    void PlaceBesideDialog(QWidget* dialog);
    void DrawLines(class QPainter& painter, const QRect& area) const;
    void DrawTraces(QPainter& painter, const QRect& area) const;
    void DrawSpectrum(QPainter& painter, const QRect& area) const;
    void ShowTimeBase();
    // Shows what a step of the live signal asks for; false when the window closes.
    bool Apply(LiveSignal::Change change);

    uint32_t board_, address_;
    LiveSignal live_;
    std::function<void()> onClosed_;
    QTimer refresh_;
    QComboBox* timeBase_;
    QPushButton* freeze_;
};

}  // namespace tirm_ui
