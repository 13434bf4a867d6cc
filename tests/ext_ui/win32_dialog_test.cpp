// The Win32 dialog through the real plug-in, as the operator meets it: the tree's context menu
// and the window's sizing frame. Windows only (under wine, on the prefix's own X server).
#include <gtest/gtest.h>

#include <algorithm>

#include "board_messages.h"
#include "common/tirm_message.h"
#include "dialog_probe.h"
#include "ext_tirm_library.h"
#include "reference_typing_cases.h"
#include "dialog/tirm_dialog.h"

namespace ext_ui_test {
namespace {

namespace probe = tirm_win32_probe;

constexpr size_t kBoardRow = 0, kFirstChannelRow = 2, kSecondChannelRow = 3;

// A dialog with board 0 holding a TIRM4 of two channels, the second one checked.
class Win32Dialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(lib.LoadSequence(), 0);
        for (const Message& m : ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 1), ChannelEntry(0, 0x10),
                                           ChannelEntry(0, 0x11)})) {
            uint32_t claimed;
            ASSERT_EQ(lib.Offer(m, &claimed), 0);
        }
        ASSERT_TRUE(WaitFor([] { return probe::TreeRows().size() == 4; }));
        ASSERT_TRUE(probe::ClickTreeCheckBox(kSecondChannelRow));
        ASSERT_TRUE(WaitFor([] {
            std::vector<probe::TreeRow> rows = probe::TreeRows();
            return rows.size() == 4 && rows[kSecondChannelRow].checked && !rows[kFirstChannelRow].checked;
        }));
    }
    void TearDown() override { EXPECT_EQ(lib.Destroy(), 0); }

    ExtTirmLibrary lib;
};

// The reference edits take only what may become a positive decimal number, as it is typed.
TEST_F(Win32Dialog, TheReferenceEditsRefuseWhatIsNoNumberAsItIsTyped) {
    for (const ReferenceTypingCase& c : kReferenceTypingCases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(probe::TypeIntoControl(IDC_SIN_U, "\b", true));
        EXPECT_EQ(probe::ControlTextOf(IDC_SIN_U), "");
        ASSERT_TRUE(probe::TypeIntoControl(IDC_SIN_U, c.typed, false));
        EXPECT_EQ(probe::ControlTextOf(IDC_SIN_U), c.shown);
    }
}

// With one of its two channels checked, the mezzanine's and the board's boxes show the partial
// tick (a square in the partial colour); with both checked, the plain tick.
TEST_F(Win32Dialog, PartlyCheckedParentsShowThePartialTick) {
    constexpr uint32_t kPartialColour = 0x404080;
    constexpr size_t kMezzanineRow = 1;
    auto shows = [](size_t row, uint32_t colour) {
        std::vector<uint32_t> box = probe::TreeCheckBoxColours(row);
        return std::count(box.begin(), box.end(), colour) >= 4;
    };
    EXPECT_TRUE(WaitFor([&] { return shows(kMezzanineRow, kPartialColour) && shows(kBoardRow, kPartialColour); }));
    EXPECT_FALSE(shows(kSecondChannelRow, kPartialColour));
    ASSERT_TRUE(probe::ClickTreeCheckBox(kFirstChannelRow));
    ASSERT_TRUE(WaitFor([] { return probe::TreeRows()[kFirstChannelRow].checked; }));
    EXPECT_TRUE(WaitFor([&] { return !shows(kMezzanineRow, kPartialColour) && !shows(kBoardRow, kPartialColour); }));
    EXPECT_TRUE(probe::TreeRows()[kMezzanineRow].checked);
}

// A right click on the tree or its context-menu key opens the menu with the erase; the erase asks
// the question of Ctrl+Shift+D, which names the count and defaults to Нет, and only Да erases.
TEST_F(Win32Dialog, TheTreeMenuAsksTheEraseQuestion) {
    const struct Case {
        const char* how;
        size_t row;
        bool byKey;
        probe::BoxButton answer;
        size_t writesAfter;  // ROM writes sent by then
    } cases[] = {
        {"a right click on a channel, Нет", kFirstChannelRow, false, probe::BoxButton::No, 0},
        {"the context-menu key on the board, Нет", kBoardRow, true, probe::BoxButton::No, 0},
        {"a right click on the checked channel, Да", kSecondChannelRow, false, probe::BoxButton::Yes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(probe::OpenTreeMenu(c.row, c.byKey));
        std::optional<std::vector<probe::MenuEntry>> menu;
        ASSERT_TRUE(WaitFor([&] { return (menu = probe::OpenMenu()).has_value(); })) << "no menu";
        ASSERT_EQ(menu->size(), 1u);
        EXPECT_EQ((*menu)[0].text, "Стереть калибровку выбранных каналов...\tCtrl+Shift+D");
        EXPECT_TRUE((*menu)[0].enabled);
        ASSERT_TRUE(probe::ChooseMenuItem(0));
        ASSERT_TRUE(WaitFor([] { return probe::BoxOpen(); })) << "no question";
        EXPECT_FALSE(probe::OpenMenu()) << "the menu closes before the question";
        std::optional<probe::ShownBox> box = probe::PressBoxButton(c.answer);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->caption, "СТЕРЕТЬ калибровку выбранных каналов???");
        EXPECT_EQ(box->text, EraseQuestion(1));
        EXPECT_EQ(box->defaultButton, probe::BoxButton::No);
        if (c.writesAfter > 0) {
            EXPECT_TRUE(WaitFor([&] { return lib.Host().Commands(TIRM_CMD_WRITE_MEZROM) >= c.writesAfter; }));
        }
        EXPECT_EQ(lib.Host().Commands(TIRM_CMD_WRITE_MEZROM), c.writesAfter);
    }
}

// Questions in a row, each answered by one tap of Return from the keyboard: the first closes on
// the press, so its release goes to the dialog, and the next question still takes its first
// press.
TEST_F(Win32Dialog, OneTapOfReturnAnswersEachQuestionInARow) {
    constexpr int kReturn = 0x0D;
    for (int question = 0; question < 3; ++question) {
        SCOPED_TRACE("question " + std::to_string(question));
        ASSERT_TRUE(probe::OpenTreeMenu(kFirstChannelRow, false));
        ASSERT_TRUE(WaitFor([] { return probe::OpenMenu().has_value(); }));
        ASSERT_TRUE(probe::ChooseMenuItem(0));
        ASSERT_TRUE(WaitFor([] { return probe::BoxOpen(); }));
        ASSERT_TRUE(WaitFor([] { return probe::BringBoxToTheFront(); }));
        ASSERT_TRUE(probe::SendKey(kReturn, true));
        EXPECT_TRUE(WaitFor([] { return !probe::BoxOpen(); }, std::chrono::seconds(3)))
            << "the press answers it";
        ASSERT_TRUE(probe::SendKey(kReturn, false));
        if (probe::BoxOpen()) {
            probe::PressBoxButton(probe::BoxButton::No);
            FAIL() << "left open";
        }
    }
    EXPECT_EQ(lib.Host().Commands(TIRM_CMD_WRITE_MEZROM), 0u) << "Return is Нет, the default";
}

// A menu that was opened and left with Escape erases nothing and asks nothing.
TEST_F(Win32Dialog, ATreeMenuLeftWithEscapeDoesNothing) {
    ASSERT_TRUE(probe::OpenTreeMenu(kSecondChannelRow, true));
    ASSERT_TRUE(WaitFor([] { return probe::OpenMenu().has_value(); }));
    ASSERT_TRUE(probe::ChooseMenuItem(1));  // past the end: Escape
    ASSERT_TRUE(WaitFor([] { return !probe::OpenMenu().has_value(); }));
    EXPECT_FALSE(WaitFor([] { return probe::BoxOpen(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(lib.Host().Commands(TIRM_CMD_WRITE_MEZROM), 0u);
}

// DESTROY while the tree's menu is open closes the menu and ends the dialog, erasing nothing; the
// next CREATE makes a dialog of its own.
TEST_F(Win32Dialog, DestroyWhileTheTreeMenuIsOpenEndsTheDialog) {
    ASSERT_TRUE(probe::OpenTreeMenu(kSecondChannelRow, false));
    ASSERT_TRUE(WaitFor([] { return probe::OpenMenu().has_value(); }));
    EXPECT_EQ(lib.Destroy(), 0);
    EXPECT_FALSE(probe::DialogShown());
    EXPECT_TRUE(WaitFor([] { return !probe::OpenMenu().has_value(); }));
    EXPECT_FALSE(probe::BoxOpen());
    ASSERT_EQ(lib.Create(), 0);
    EXPECT_TRUE(probe::DialogShown());
    EXPECT_FALSE(probe::OpenMenu());
    EXPECT_EQ(lib.Host().Commands(TIRM_CMD_WRITE_MEZROM), 0u);
}

const probe::ControlPlace* PlaceOf(const std::vector<probe::ControlPlace>& places, int id, const std::string& text) {
    for (const probe::ControlPlace& place : places)
        if (place.id == id && (id != -1 || place.text == text)) return &place;
    return nullptr;
}

// The window grows from the template's size: the tree takes the room, the right column keeps to
// the right edge, the step line also takes the height; it never gets smaller than the template.
TEST_F(Win32Dialog, TheTreeGrowsAndTheRightColumnKeepsToTheRightEdge) {
    std::optional<probe::DialogSizes> start = probe::Sizes();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->clientWidth, start->templateWidth);
    EXPECT_EQ(start->clientHeight, start->templateHeight);
    const std::vector<probe::ControlPlace> before = probe::ControlPlaces();
    constexpr int dx = 300, dy = 200;
    ASSERT_TRUE(probe::ResizeDialog(start->width + dx, start->height + dy));
    std::optional<probe::DialogSizes> grown = probe::Sizes();
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->clientWidth, start->clientWidth + dx);
    ASSERT_EQ(grown->clientHeight, start->clientHeight + dy);
    const std::vector<probe::ControlPlace> after = probe::ControlPlaces();
    ASSERT_EQ(after.size(), before.size());

    const struct Expected {
        int id;
        const char* text;  // for the unnumbered ones
        int moveX, growX, growY;
    } expected[] = {
        {-1, "Доступные каналы TIRM:", 0, 0, 0},
        {2000, "", 0, dx, dy},                 // the tree
        {-1, " Осциллограммы ", dx, 0, 0},     // the group box
        {2010, "", dx, 0, 0},                  // Провод 0 (W0)
        {2013, "", dx, 0, 0},                  // Итоговое (US)
        {2015, "", dx, 0, 0},                  // Синусоида, В:
        {2005, "", dx, 0, 0},                  // its edit
        {2017, "", dx, 0, 0},                  // Постоянное, В: edit
        {2001, "", dx, 0, 0},                  // Откалибровать
        {2014, "", dx, 0, 0},                  // Осциллограммы
        {2007, "", dx, 0, 0},                  // Остановить
        {2100, "", dx, 0, dy},                 // the step line
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::to_string(e.id) + " " + e.text);
        const probe::ControlPlace* was = PlaceOf(before, e.id, e.text);
        const probe::ControlPlace* now = PlaceOf(after, e.id, e.text);
        ASSERT_TRUE(was && now);
        EXPECT_EQ(now->rect, was->rect.Moved(e.moveX, 0).Grown(e.growX, e.growY));
    }

    ASSERT_TRUE(probe::ResizeDialog(start->width - 100, start->height - 100));
    std::optional<probe::DialogSizes> shrunk = probe::Sizes();
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->width, start->width) << "no smaller than the template";
    EXPECT_EQ(shrunk->height, start->height);
    const std::vector<probe::ControlPlace> back = probe::ControlPlaces();
    ASSERT_EQ(back.size(), before.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].rect, before[i].rect) << back[i].id << " " << back[i].text;
}

}  // namespace
}  // namespace ext_ui_test
