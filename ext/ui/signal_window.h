#pragma once
// The live signal view of one channel, a window of its own beside the dialog (not modal):
// both wires and their difference over the last 2 s in volts, the DC level of each wire, the
// spectrum of the last 2048 samples with its strongest line, and what the sine step would say
// of them. It asks the model for a new snapshot ten times a second and draws it; its close
// tells the model. A snapshot that says the channel is gone closes it without a word.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "live_view/signal_view_model.h"

namespace tirm_ui {

class SignalWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 100;

    // The window of the channel at board and address (as the model files it).
    SignalWindow(QWidget* dialog, uint32_t board, uint32_t address, const std::string& title,
                 std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed);
    ~SignalWindow() override;
    // The model has gone, or has ended its side of the view: the window stays as it is and
    // tells nobody when it closes.
    void Detach();
    bool Shows(uint32_t board, uint32_t address) const { return board == board_ && address == address_; }
    const SignalSnapshot& Shown() const { return shown_; }
    // Takes a new snapshot and repaints (the timer does it ten times a second).
    void Refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString Lines() const;
    void DrawLines(class QPainter& painter, const QRect& area, const QString& lines,
                   const QString& verdict) const;
    void DrawTraces(QPainter& painter, const QRect& area) const;
    void DrawSpectrum(QPainter& painter, const QRect& area) const;

    uint32_t board_, address_;
    std::function<SignalSnapshot()> snapshot_;
    std::function<void()> onClosed_;
    SignalSnapshot shown_;
    QTimer refresh_;
};

}  // namespace tirm_ui
