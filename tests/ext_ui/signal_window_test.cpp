// The live signal view on the screen: Enter on a channel row opens a window of its own with the
// channel in its title, which draws what the channel receives and stops the stream it asked
// for when it closes; several may be open, and all close with the dialog. Its picture lands
// in <build>/screenshots/.
#include "signal_window.h"

#include <QDir>
#include <QTest>
#include <cmath>
#include <numbers>

#include "dialog_events.h"
#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

constexpr const char* kChannel = "[0] Канал TIRM";

Message SineData(uint32_t board, uint32_t address, unsigned first, unsigned frames) {
    std::vector<uint8_t> payload;
    for (unsigned f = first; f < first + frames; ++f) {
        const double t = f / 500.0;
        const int16_t w0 =
            static_cast<int16_t>(std::lround(2060 + 600 * std::sin(2 * std::numbers::pi * 50 * t)));
        const int16_t w1 =
            static_cast<int16_t>(std::lround(2040 + 580 * std::sin(2 * std::numbers::pi * 50 * t) +
                                             20 * std::sin(2 * std::numbers::pi * 150 * t)));
        for (int16_t word : {w0, w1, int16_t{0}, int16_t{0}}) {
            payload.push_back(static_cast<uint8_t>(word & 0xFF));
            payload.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
        }
    }
    return TirmReply(board, address, TIRM_MSG_DATA, 4, payload);
}

class SignalWindowOnScreen : public DialogOnScreen {
  protected:
    QList<tirm_ui::SignalWindow*> Windows() const {
        return window->findChildren<tirm_ui::SignalWindow*>(Qt::FindDirectChildrenOnly);
    }
    size_t Acquires(uint8_t argument) {
        size_t n = 0;
        for (const auto& sent : recorder.TirmCommands(TIRM_CMD_ACQUIRE)) n += sent.Argument() == argument;
        return n;
    }
    void OpenView() {
        Tree().setCurrentItem(Item(kChannel));
        Tree().setFocus();
        QTest::keyClick(&Tree(), Qt::Key_Return);
    }
};

TEST_F(SignalWindowOnScreen, EnterOpensAViewThatDrawsTheChannelAndClosesOnItsOwn) {
    Open("", DefaultBenchMaps());
    OpenView();
    OpenView();
    ASSERT_EQ(Windows().size(), 2);
    tirm_ui::SignalWindow* view = Windows()[0];
    QPointer<tirm_ui::SignalWindow> other = Windows()[1];
    EXPECT_EQ(view->windowTitle().toStdString(), "Сигнал: плата 0, мезонин 1, канал 0");
    EXPECT_FALSE(view->isModal());
    EXPECT_EQ(Acquires(1), 1u);

    for (unsigned first = 0; first < 2500; first += 50) Deliver({SineData(0, 0x10, first, 50)});
    view->Refresh();
    EXPECT_EQ(view->Shown().samples, 2500u);
    ASSERT_TRUE(view->Shown().hasSpectrum);
    EXPECT_NEAR(view->Shown().peakHz, 50, 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->Shown().samples == 2500u; }, 5000))
        << "the window refreshes by itself";

    QDir().mkpath(SCREENSHOT_DIR);
    view->resize(640, 480);
    EXPECT_TRUE(view->grab().save(QStringLiteral(SCREENSHOT_DIR "/tirm_signal_view.png"), "PNG"));

    QPointer<tirm_ui::SignalWindow> first = view;
    view->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(Acquires(0), 0u) << "another view is open";
    other->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isNull(); }, 5000));
    EXPECT_EQ(Acquires(0), 1u);
}

TEST_F(SignalWindowOnScreen, EveryViewClosesWithTheDialog) {
    Open("", DefaultBenchMaps());
    OpenView();
    ASSERT_EQ(Windows().size(), 1);
    QPointer<tirm_ui::SignalWindow> view = Windows()[0];
    QCoreApplication::postEvent(window.get(), new QEvent(tirm_ui::kCloseDlgEvent));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Ended(); }, 5000));
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(Acquires(0), 1u) << "the stream the view asked for stops";
}

}  // namespace
}  // namespace ext_ui_test
