// Check boxes and check states of a board with one mezzanine and two channels, and the erase key.
#include <gtest/gtest.h>

#include <string>

#include "dialog_harness.h"

namespace {

constexpr Colour kBlack = Rgb(0, 0, 0);
// Look() reports this colour as "partial-blue"; the tests expect it on a board or mezzanine of
// which only one channel is checked.
constexpr Colour kPartial = Rgb(64, 64, 128);
constexpr Colour kBlue = Rgb(0, 0, 255);

// Each test starts from a fresh dialog whose tree was built by one resource map: board 0, its
// mezzanine, and the channels at addresses 1 and 2, with nothing checked yet.
class CheckLogicTest : public ::testing::Test, public DialogHarness {
  protected:
    void SetUp() override {
        Deliver(ResMap(
            0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2)}));
        // The items exist only once Deliver() has drained the map, so the lookups must follow it.
        // The pointers are borrowed from the dialog's tree and have to be fetched again after a
        // Recreate().
        board = dialog->BoardItem(0);
        mezzanine = board->children[0].get();
        first = ChannelItem(0, 1);
        second = ChannelItem(0, 2);
    }

    // The second argument says that the click hit the box itself. The result is true when the
    // dialog has handled the click, even if no state changed by it.
    bool ClickBox(TreeNode* item) { return dialog->OnTreeClick(item, true); }

    // Box, state and text colour of an item, as one text for readable failures.
    std::string Look(const TreeNode* item) const {
        // The record's check value is the index here, so its enumerators must stay 0, 1 and 2 in
        // this order.
        const char* states[] = {"none", "partial", "all"};
        Colour colour = CTIRMDlg::ItemTextColour(*item);
        const char* colourName = colour == kBlack     ? "black"
                                 : colour == kPartial ? "partial-blue"
                                 : colour == kBlue    ? "blue"
                                                      : "?";
        // The box comes from the view and the state from the record, so a text such as "[ ]
        // partial partial-blue" would show that the two have drifted apart.
        return std::string(view->Item(item).checked ? "[x] " : "[ ] ") + states[item->record->check] + " " +
               colourName;
    }

    TreeNode *board = nullptr, *mezzanine = nullptr, *first = nullptr, *second = nullptr;
};

// A parent's box is ticked as soon as one channel below it is checked; only its state and colour
// tell partial from all. The change has to climb two levels, from channel to mezzanine to board.
TEST_F(CheckLogicTest, OneChannelMakesItsParentsPartialBothMakeThemAll) {
    EXPECT_TRUE(ClickBox(first));
    EXPECT_EQ(Look(first), "[x] all blue");
    EXPECT_EQ(Look(second), "[ ] none black");
    EXPECT_EQ(Look(mezzanine), "[x] partial partial-blue");
    EXPECT_EQ(Look(board), "[x] partial partial-blue");

    EXPECT_TRUE(ClickBox(second));
    EXPECT_EQ(Look(second), "[x] all blue");
    EXPECT_EQ(Look(mezzanine), "[x] all blue");
    EXPECT_EQ(Look(board), "[x] all blue");

    // Going back from all to partial must leave the parents' boxes ticked, because the second
    // channel is still checked.
    EXPECT_TRUE(ClickBox(first));
    EXPECT_EQ(Look(first), "[ ] none black");
    EXPECT_EQ(Look(mezzanine), "[x] partial partial-blue");
    EXPECT_EQ(Look(board), "[x] partial partial-blue");
}

// The mezzanine's box is already ticked here, so a plain toggle would untick it. The click has to
// be judged by the partial state, which goes to all and not to none.
TEST_F(CheckLogicTest, ClickingAPartlyCheckedItemChecksItsWholeSubtree) {
    ClickBox(second);
    ASSERT_EQ(Look(mezzanine), "[x] partial partial-blue");
    // The first channel changes its colour without being clicked, so the view has to be told to
    // repaint it. The count before the click is kept because earlier steps may have redrawn it
    // too.
    int redrawsBefore = view->Item(first).redraws;

    EXPECT_TRUE(ClickBox(mezzanine));

    EXPECT_EQ(Look(mezzanine), "[x] all blue");
    EXPECT_EQ(Look(first), "[x] all blue");
    EXPECT_EQ(Look(second), "[x] all blue");
    EXPECT_EQ(Look(board), "[x] all blue");
    EXPECT_GT(view->Item(first).redraws, redrawsBefore);
}

// From none the first click checks the whole subtree, and from all the second clears it again,
// parents and channels alike.
TEST_F(CheckLogicTest, UncheckingTheBoardClearsEverything) {
    ClickBox(board);
    EXPECT_EQ(Look(first), "[x] all blue");
    EXPECT_EQ(Look(second), "[x] all blue");
    EXPECT_EQ(Look(mezzanine), "[x] all blue");

    ClickBox(board);
    for (TreeNode* item : {board, mezzanine, first, second}) EXPECT_EQ(Look(item), "[ ] none black");
}

TEST_F(CheckLogicTest, AClickBesideTheBoxIsLeftToTheTree) {
    EXPECT_FALSE(dialog->OnTreeClick(first, false));
    // A click that hits no item must be refused before the item is used, even with the box flag
    // set.
    EXPECT_FALSE(dialog->OnTreeClick(nullptr, true));
    for (TreeNode* item : {board, mezzanine, first, second}) EXPECT_EQ(Look(item), "[ ] none black");
}

// A box that differs from its record's state (as the view may leave it) is only toggled back.
TEST_F(CheckLogicTest, AClickThatBringsTheBoxBackToItsStateChangesNothing) {
    view->SetItemCheck(mezzanine, true);  // box checked, state still none
    EXPECT_TRUE(ClickBox(mezzanine));     // box now unchecked again: nothing to do
    for (TreeNode* item : {board, mezzanine, first, second}) EXPECT_EQ(Look(item), "[ ] none black");
}

// 0x44 is also the character code of capital 'D'; small 'd' is 0x64 and must not count as this
// key.
constexpr uint32_t kKeyD = 0x44;
// The number of checked channels follows this text, so three channels on two boards give "3" at
// the end and not their addresses.
constexpr const char* kEraseQuestion =
    "Вы уверены, что хотите СТЕРЕТЬ калибровочные коэффициенты ВСЕХ ВЫБРАННЫХ каналов???\n\n"
    "Будут стёрты коэффициенты каналов: ";
constexpr const char* kEraseCaption = "СТЕРЕТЬ калибровку выбранных каналов???";

TEST_F(CheckLogicTest, OnlyCtrlShiftDAsksTheEraseQuestion) {
    struct Case {
        uint32_t key;
        bool ctrl, shift;
    } cases[] = {{kKeyD, false, false},
                 {kKeyD, true, false},
                 {kKeyD, false, true},
                 {'E', true, true},
                 {'d', true, true}};
    // The cases share one dialog, and the view collects its messages, so one look after the loop
    // covers them all.
    for (const Case& c : cases) dialog->OnTreeKeyDown(c.key, c.ctrl, c.shift);
    EXPECT_TRUE(view->messages.empty());
}

TEST_F(CheckLogicTest, EraseAnsweredNoChangesNothing) {
    ClickBox(first);
    // The answer must be queued before the key press, because the question is asked and answered
    // inside OnTreeKeyDown().
    view->answers.push_back(MessageAnswer::No);
    dialog->OnTreeKeyDown(kKeyD, true, true);

    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_EQ(view->messages[0].text, std::string(kEraseQuestion) + "1");
    EXPECT_TRUE(view->messages[0].negativeDefault);
    EXPECT_EQ(view->messages[0].caption, kEraseCaption);
    EXPECT_EQ(view->messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(view->messages[0].buttons, MessageButtons::YesNo);
    // Refusing must come before any side effect: no timer is started, the channel keeps the state
    // it had after the resource map, and no write is left pending.
    EXPECT_TRUE(view->timerCalls.empty());
    EXPECT_EQ(Channel(0, 1).state, CS_ROM_REQUEST);
    EXPECT_EQ(dialog->Pending(), 0);
}

TEST_F(CheckLogicTest, EraseAnsweredYesSchedulesEachCheckedChannel300msApart) {
    // A second board shows that the erase walks the whole tree and not just one board.
    Deliver(ResMap(1, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(1, 7)}));
    ClickBox(board);
    ClickBox(ChannelItem(1, 7));
    // Giving this channel ROM contents first makes the IsErased() check below depend on the erase
    // having replaced them.
    Channel(0, 2).rom = MezRomRecord{0x8000, 12, 0x1234};

    for (int round = 0; round < 2; ++round) {  // each question starts the delays at 0 again
        view->answers.push_back(MessageAnswer::Yes);
        size_t callsBefore = view->timerCalls.size();
        dialog->OnTreeKeyDown(kKeyD, true, true);

        // This has to be an ASSERT, since the lines below index three entries from callsBefore on.
        ASSERT_EQ(view->timerCalls.size(), callsBefore + 3);
        EXPECT_EQ(view->messages.back().text, std::string(kEraseQuestion) + "3") << "names the channels";
        const TimerCall* calls = &view->timerCalls[callsBefore];
        EXPECT_EQ(calls[0].id, ChannelTimerId(0, 1));
        EXPECT_EQ(calls[0].milliseconds, 0u);
        EXPECT_EQ(calls[1].id, ChannelTimerId(0, 2));
        EXPECT_EQ(calls[1].milliseconds, 300u);
        EXPECT_EQ(calls[2].id, ChannelTimerId(1, 7));
        // The delay is 300 ms times the channel's place among the checked ones, counted on across
        // boards: places 0, 1 and 2 give 0, 300 and 600.
        EXPECT_EQ(calls[2].milliseconds, 600u);
    }
    // The loop's board is a number and hides the fixture's item pointer of the same name.
    for (auto [board, address] : {std::pair{0u, 1u}, {0u, 2u}, {1u, 7u}}) {
        EXPECT_EQ(Channel(board, address).state, CS_ROM_WRITE_PAUSE);
        // No timer fires in this test, so the record is already erased in memory while the write
        // still waits for its turn.
        EXPECT_TRUE(Channel(board, address).rom.IsErased());
        EXPECT_EQ(CTIRMDlg::ChannelStatusOf(Channel(board, address)).text, "Пауза...");
    }
    EXPECT_EQ(dialog->Pending(), 3);  // the second erase's writes replace the first's
}

TEST_F(CheckLogicTest, EraseLeavesUncheckedChannelsAndStopsAStreamFirst) {
    ClickBox(second);
    // The state is set by hand, so the channel counts as recording without any samples arriving.
    Channel(0, 2).state = CS_OSC_RECORD;
    size_t sentBefore = recorder.Sent().size();
    view->answers.push_back(MessageAnswer::Yes);

    dialog->OnTreeKeyDown(kKeyD, true, true);

    EXPECT_EQ(Channel(0, 1).state, CS_ROM_REQUEST);
    EXPECT_EQ(Channel(0, 2).state, CS_ROM_WRITE_PAUSE);
    std::vector<SentMessage> sent = recorder.Sent();
    // Just one message may go out, the stop command with argument 0. The ROM write is not among
    // them, as it waits for the channel's timer.
    ASSERT_EQ(sent.size(), sentBefore + 1);
    EXPECT_EQ(sent.back().Destination(), ChannelAddressWord(0, 2));
    EXPECT_EQ(sent.back().Command(), TIRM_CMD_ACQUIRE);
    EXPECT_EQ(sent.back().Argument(), 0);
    ASSERT_EQ(view->timerCalls.size(), 1u);
    EXPECT_EQ(view->timerCalls[0].id, ChannelTimerId(0, 2));
}

}  // namespace
