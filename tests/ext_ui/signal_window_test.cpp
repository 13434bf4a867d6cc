// The live signal view on the screen: Enter on a channel row opens a window of its own with the
// channel in its title, which draws what the channel receives and what the sine step would say
// of it, and stops the stream it asked for when it closes; several may be open, all close with
// the dialog, and those of a board close with its reset. Its picture lands in
// <build>/screenshots/.
#include "signal_window.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <numbers>

#include "dialog_events.h"
#include "dialog_on_screen.h"
#include "live_view/time_base.h"
#include "platform/ini_file.h"

namespace ext_ui_test {
namespace {

constexpr const char* kChannel = "[0] Канал TIRM";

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
    void OpenView(QTreeWidgetItem* row = nullptr) {
        Tree().setCurrentItem(row ? row : Item(kChannel));
        Tree().setFocus();
        QTest::keyClick(&Tree(), Qt::Key_Return);
    }
    // The band of the window where its fourth line of text, the sine's verdict, is drawn.
    static QRect VerdictLine(const tirm_ui::SignalWindow& view) {
        const QRect area = view.VerdictArea();
        return QRect(area.left(), area.top(), area.width(), view.fontMetrics().height());
    }
    // A second of the sine the helper sends, whole blocks and more.
    void FeedSine(unsigned samples) {
        for (unsigned first = 0; first < samples; first += 50) Deliver({ViewSineData(0, 0x10, first, 50)});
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

    for (unsigned first = 0; first < 2500; first += 50) Deliver({ViewSineData(0, 0x10, first, 50)});
    view->Refresh();
    EXPECT_EQ(view->Shown().samples, 2500u);
    ASSERT_TRUE(view->Shown().hasSpectrum);
    EXPECT_NEAR(view->Shown().peakHz, 50, 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->Shown().samples == 2500u; }, 5000))
        << "the window refreshes by itself";

    // The dialog's 220 V at 50 Hz: the sine would pass, and the verdict shows in green; with
    // 60 Hz in the edit it would fail, in red.
    EXPECT_EQ(view->Shown().sineCheck, SineCheck::Passed);
    EXPECT_EQ(view->Shown().sineCheckText, "Анализ синусоиды: годен");
    view->resize(640, 480);
    EXPECT_TRUE(HasColour(view->grab().toImage(), VerdictLine(*view), Qt::darkGreen));
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(view->grab().save(QStringLiteral(SCREENSHOT_DIR "/tirm_signal_view.png"), "PNG"));
    window->SetControlText(IDC_SIN_HZ, "60");
    view->Refresh();
    EXPECT_EQ(view->Shown().sineCheck, SineCheck::Failed);
    EXPECT_EQ(view->Shown().sineCheckText.rfind("Анализ синусоиды: На проводе 0: Частота", 0), 0u)
        << view->Shown().sineCheckText;
    const QImage failed = view->grab().toImage();
    EXPECT_TRUE(HasColour(failed, VerdictLine(*view), Qt::red));
    EXPECT_FALSE(HasColour(failed, VerdictLine(*view), Qt::darkGreen));

    QPointer<tirm_ui::SignalWindow> first = view;
    view->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(Acquires(0), 0u) << "another view is open";
    other->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isNull(); }, 5000));
    EXPECT_EQ(Acquires(0), 1u);
}

// The view reads like a scope: a triggered screen on a grid with its ticks, both wires told
// apart (wire 0 shows blue beside wire 1's green where they carry the same sine) and named in a
// legend, the spectrum in dB over Hz with its strongest line marked; it opens beside the dialog.
TEST_F(SignalWindowOnScreen, TheViewShowsAScopesScreenBesideTheDialog) {
    Open("", DefaultBenchMaps());
    OpenView();
    ASSERT_EQ(Windows().size(), 1);
    tirm_ui::SignalWindow* view = Windows()[0];
    EXPECT_FALSE(view->frameGeometry().intersects(window->frameGeometry()))
        << "over the dialog at " << view->x() << "," << view->y();
    FeedSine(2500);
    view->Refresh();
    ASSERT_TRUE(view->Shown().hasSpectrum);
    EXPECT_EQ(view->Shown().trigger, TriggerSource::Difference);
    EXPECT_DOUBLE_EQ(view->Shown().peakHz, 50) << "over the verdict's 2040 samples";
    const QImage picture = view->grab().toImage();
    const QRect traces = view->TraceArea(), spectrum = view->SpectrumArea();
    EXPECT_TRUE(HasColour(picture, traces, QColor(0, 0, 255), 10)) << "wire 0";
    EXPECT_TRUE(HasColour(picture, traces, QColor(0, 150, 0), 10)) << "wire 1";
    EXPECT_TRUE(HasColour(picture, traces, QColor(220, 220, 220), 4)) << "the grid";
    EXPECT_TRUE(HasColour(picture, traces.adjusted(-60, 0, 0, 0).intersected(QRect(0, 0, 70, 2000)), Qt::black))
        << "the volt ticks' labels";
    EXPECT_TRUE(HasColour(picture, QRect(traces.left(), traces.bottom() + 2, traces.width(), 14), Qt::black))
        << "the millisecond ticks' labels";
    EXPECT_TRUE(HasColour(picture, spectrum, QColor(128, 0, 128), 10)) << "the spectrum";
    EXPECT_TRUE(HasColour(picture, spectrum, QColor(220, 0, 0), 10)) << "its peak's mark";
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(view->grab().save(QStringLiteral(SCREENSHOT_DIR "/tirm_signal_view_scope.png"), "PNG"));
}

// Space (or the button) stops the screen and runs it again; the time base chosen goes to the
// model, which keeps it in the settings; Escape closes the view.
TEST_F(SignalWindowOnScreen, FreezeRunTimeBaseAndEscape) {
    Open("", DefaultBenchMaps());
    OpenView();
    ASSERT_EQ(Windows().size(), 1);
    QPointer<tirm_ui::SignalWindow> view = Windows()[0];
    FeedSine(500);
    view->Refresh();
    ASSERT_EQ(view->Shown().samples, 500u);

    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(view->Frozen());
    FeedSine(100);
    view->Refresh();
    EXPECT_EQ(view->Shown().samples, 500u) << "a stopped screen keeps what it shows";
    view->FreezeButton()->click();
    EXPECT_FALSE(view->Frozen());
    EXPECT_EQ(view->Shown().samples, 600u);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(view->Frozen());

    QComboBox& box = *view->TimeBaseBox();
    const int index = box.findData(500u);
    ASSERT_GE(index, 0);
    box.setCurrentIndex(index);
    emit box.activated(index);
    EXPECT_EQ(dialog->SignalViewTimeBase(), 500u);
    EXPECT_EQ(view->Shown().timeBaseMs, 500u);
    EXPECT_EQ(platform::ReadProfileString(directory.file("ExtTIRM.ini"), "Options", "ViewTimeBaseMs", "", 16),
              "500");
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_EQ(view->Shown().timeBaseMs, 1000u);
    EXPECT_EQ(box.currentData().toUInt(), 1000u);

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 5000));
    EXPECT_EQ(Acquires(0), 1u) << "its stream stops";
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

// Board 1 is reset (its map comes again, without channels this time): the views of its
// channel close without a stop for the channel that is gone; board 0's view goes on.
TEST_F(SignalWindowOnScreen, ABoardResetClosesTheViewsOfItsChannels) {
    Open("", DefaultBenchMaps());
    QTreeWidgetItem* board1Channel = Tree().topLevelItem(1)->child(0)->child(0);
    ASSERT_NE(tirm_ui::ChannelTreeWidget::NodeOf(board1Channel)->Channel(), nullptr);
    OpenView(board1Channel);
    OpenView(board1Channel);
    OpenView();
    ASSERT_EQ(Windows().size(), 3);
    QPointer<tirm_ui::SignalWindow> gone0 = Windows()[0], gone1 = Windows()[1], kept = Windows()[2];
    EXPECT_EQ(Acquires(1), 2u);

    Deliver({ResMapHeader(1, 0)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone0.isNull() && gone1.isNull(); }, 5000));
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(Acquires(0), 0u) << "no stop for a channel that is gone";
    Deliver({ViewSineData(0, 0x10, 0, 50)});
    kept->Refresh();
    EXPECT_EQ(kept->Shown().samples, 50u);
}

}  // namespace
}  // namespace ext_ui_test
