// Template 2000 on the screen: every control at its place and size, the texts that fit, the
// states of both modes, the keyboard's way through the controls, and the close button.
#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include "dialog_on_screen.h"
#include "dialog_template.h"

namespace ext_ui_test {
namespace {

using tirm_ui::ControlKind;
using tirm_ui::ControlTemplate;

// The controls that only the calibration mode shows. One test expects exactly these to be hidden
// and another expects them visible, so a control that joins or leaves that mode has to change here
// too.
const int kCalibrationControls[] = {IDC_SIN_U_LABEL, IDC_SIN_U, IDC_SIN_HZ_LABEL, IDC_SIN_HZ,
                                    IDC_DC_U_LABEL,  IDC_DC_U,  IDC_CALIBRATE};

bool IsCalibrationControl(int id) {
    return std::find(std::begin(kCalibrationControls), std::end(kCalibrationControls), id) !=
           std::end(kCalibrationControls);
}

// The widgets of the template's entries, the static texts included, by position in the table.
QWidget* WidgetAt(const tirm_ui::DialogWindow& window, const ControlTemplate& c) {
    if (c.id != tirm_ui::kNoControlId) return window.Control(c.id);
    QRect place(tirm_ui::ToPixels(c.place).x, tirm_ui::ToPixels(c.place).y, tirm_ui::ToPixels(c.place).width,
                tirm_ui::ToPixels(c.place).height);
    // Static texts have no id to look up, so they are found by their exact rectangle. Only direct
    // children count, because geometry() is relative to the parent and a nested widget could match
    // by chance.
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->geometry() == place) return w;
    return nullptr;
}

TEST(DialogTemplate, DialogUnitsBecomePixelsOfTheTemplatesFont) {
    struct Case {
        tirm_ui::DialogUnits units;
        tirm_ui::PixelRect pixels;
    };
    // A horizontal unit is 1.5 pixels and a vertical one 1.625. The edges are rounded, not the
    // sizes: Calibrate's width of 81 units would be 121.5, but its edges 691.5 and 813 become 692
    // and 813, which leaves 121. The signal box is 17 high (46 - 29), although 10 units alone are
    // 16.25.
    const Case cases[] = {
        {{0, 0, 552, 298}, {0, 0, 828, 484}},       // the client area
        {{7, 17, 444, 274}, {11, 28, 666, 445}},    // the tree: 10.5 and 676.5 round up
        {{461, 158, 81, 14}, {692, 257, 121, 23}},  // Calibrate
        {{513, 74, 32, 14}, {770, 120, 48, 23}},    // an edit
        {{465, 18, 64, 10}, {698, 29, 96, 17}},     // a signal box: 29.25 and 45.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(tirm_ui::ToPixels(c.units), c.pixels) << c.units.x << "," << c.units.y;
}

TEST_F(DialogOnScreen, EveryControlSitsAtItsTemplatePlace) {
    Open();
    EXPECT_EQ(window->windowTitle().toStdString(), "Калибровка TIRM 1.0.11.1190");
    EXPECT_EQ(window->size(), QSize(828, 484));
    // On a scaled screen the same layout covers more device pixels.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(window->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    // Widget sizes are in logical pixels but a grab is in device pixels: with a factor of 2 the
    // picture is 1656 by 968 while size() stays 828 by 484.
    EXPECT_EQ(window->grab().size(), QSize(828, 484) * window->devicePixelRatio());
    EXPECT_EQ(window->minimumSize(), QSize(828, 484)) << "the template's size is the smallest";
    for (const ControlTemplate& c : tirm_ui::DialogControls()) {
        QWidget* w = WidgetAt(*window, c);
        ASSERT_NE(w, nullptr) << c.text;
        tirm_ui::PixelRect r = tirm_ui::ToPixels(c.place);
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.width, r.height)) << c.id << " " << c.text;
        // Stays empty for the edits and the tree, which match none of the casts, so their text in
        // the table has to be empty as well. QAbstractButton covers both push buttons and check
        // boxes.
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        EXPECT_EQ(text.toStdString(), c.text) << c.id;
    }
}

// Every text is whole on the screen: the label's, box's and button's room holds it.
TEST_F(DialogOnScreen, EveryTextFitsItsControl) {
    // The calibration mode puts its extra labels, edits and button on the screen too, so the texts
    // are measured with all of them shown.
    Open("[Options]\nMode=calibrate\n");
    for (const ControlTemplate& c : tirm_ui::DialogControls()) {
        QWidget* w = WidgetAt(*window, c);
        ASSERT_NE(w, nullptr);
        QFontMetrics metrics(w->font());
        int textWidth = metrics.horizontalAdvance(QString::fromUtf8(c.text));
        switch (c.kind) {
            case ControlKind::Label:
                EXPECT_LE(w->sizeHint().width(), w->width()) << c.text;
                EXPECT_LE(metrics.height(), w->height()) << c.text;
                break;
            case ControlKind::CheckBox: {
                // The text starts behind the box and its gap.
                QStyleOptionButton option;
                // The style computes the contents rectangle from the option's rectangle and state,
                // so these have to be copied from the widget first.
                option.initFrom(w);
                option.text = QString::fromUtf8(c.text);
                // Only the left edge of this rectangle is used: it tells where the text begins,
                // while its width is the room available and not the room the text needs.
                QRect contents = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
                EXPECT_LE(contents.left() + textWidth, w->width()) << c.text;
                EXPECT_LE(metrics.height(), w->height()) << c.text;
                break;
            }
            case ControlKind::PushButton:
                EXPECT_LE(textWidth + 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin), w->width())
                    << c.text;
                EXPECT_LE(metrics.height(), w->height()) << c.text;
                break;
            case ControlKind::GroupBox:
                EXPECT_LE(textWidth + 16, w->width()) << c.text;
                break;
            // These have no fixed text to fit; they scroll what they hold.
            case ControlKind::Edit:
            case ControlKind::Tree:
                break;
        }
    }
}

TEST_F(DialogOnScreen, TheOscillogramModeHidesTheCalibrationControls) {
    Open();
    for (const ControlTemplate& c : tirm_ui::DialogControls()) {
        // Entries without an id cannot be looked up through Control.
        if (c.id == tirm_ui::kNoControlId) continue;
        QWidget* w = window->Control(c.id);
        EXPECT_EQ(w->isVisible(), !IsCalibrationControl(c.id)) << c.id;
        // Hidden calibration controls still count as enabled; Stop alone is disabled while nothing
        // runs.
        EXPECT_EQ(w->isEnabled(), c.id != IDC_STOP) << c.id;
    }
    EXPECT_EQ(window->ControlText(IDC_SIN_U), "220");
    EXPECT_EQ(window->ControlText(IDC_SIN_HZ), "50");
    EXPECT_EQ(window->ControlText(IDC_DC_U), "96");
    for (int box : {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US})
        EXPECT_FALSE(window->ControlChecked(box));
}

TEST_F(DialogOnScreen, TheCalibrationModeShowsThemWithTheSettings) {
    // The values differ from the defaults 220, 50 and 96, so they can only come from the file. The
    // mixed case shows that the mode's name is matched without regard to case.
    Open("[Options]\nMode=CaLiBrAtE\nSinU=230\nSinHz=60\nU=48\nOscW1=1\n");
    for (int id : kCalibrationControls) EXPECT_TRUE(window->Control(id)->isVisible()) << id;
    EXPECT_FALSE(window->Control(IDC_STOP)->isEnabled());
    EXPECT_TRUE(window->Control(IDC_CALIBRATE)->isEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(window->Control(IDC_SIN_U))->text().toStdString(), "230");
    EXPECT_EQ(window->ControlText(IDC_SIN_HZ), "60");
    EXPECT_EQ(window->ControlText(IDC_DC_U), "48");
    EXPECT_TRUE(static_cast<QCheckBox*>(window->Control(IDC_OSC_W1))->isChecked());
    EXPECT_FALSE(window->ControlChecked(IDC_OSC_W0));
}

// Tab and Shift+Tab walk every control that can take the focus, and only those.
TEST_F(DialogOnScreen, TabReachesEveryControl) {
    struct Case {
        const char* settings;
        std::vector<int> ids;
    };
    // The case without settings has to come first: Open writes no file for an empty string, so
    // after the other case the directory would still hold its calibration settings. Stop is in
    // neither list because a disabled control takes no focus.
    const Case cases[] = {
        {"", {IDC_TREE, IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US, IDC_OSCILLOGRAMS}},
        {"[Options]\nMode=calibrate\n",
         {IDC_TREE, IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US, IDC_SIN_U, IDC_SIN_HZ, IDC_DC_U,
          IDC_CALIBRATE, IDC_OSCILLOGRAMS}},
    };
    for (const Case& c : cases) {
        // Closes the dialog of the previous round; on the first round nothing is open yet, which
        // TearDown allows.
        TearDown();
        Open(c.settings);
        // focusWidget() returns null while no window of the application is active.
        window->activateWindow();
        window->Control(IDC_TREE)->setFocus();
        // One round more than there are controls, to check the wrap: with six ids, round 6 expects
        // the first one again.
        for (size_t round = 0; round <= c.ids.size(); ++round) {
            int expected = c.ids[round % c.ids.size()];
            EXPECT_EQ(QApplication::focusWidget(), window->Control(expected))
                << c.settings << " tab " << round;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // The last round also pressed Tab, so the focus is on the second control and one step back
        // reaches the first. Qt reports Shift+Tab as Key_Backtab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), window->Control(c.ids[0])) << "back";
    }
}

TEST_F(DialogOnScreen, TheCloseButtonAndEscapeLeaveTheDialogOpen) {
    Open();
    EXPECT_FALSE(window->close());
    // A new close event starts out accepted, so finding it not accepted shows that the window
    // refused it.
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Return);
    // Lets a close that was only queued take effect before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Ended());
}

}  // namespace
}  // namespace ext_ui_test
