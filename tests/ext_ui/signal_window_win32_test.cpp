// The live signal view of the Win32 dialog, in the real plug-in under wine: Enter or a
// double-click on a channel row opens a window of its own titled with the channel, which shows
// what the channel sends ten times a second and stops the stream it asked for when the channel's
// last view closes; several may be open, each closes on its own, and all close with the dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "board_messages.h"
#include "dialog_probe.h"
#include "ext_tirm_library.h"
#include "analysis/signal_analysis.h"

namespace ext_ui_test {
namespace {

namespace probe = tirm_win32_probe;

// Rows of the tree: board 0, its TIRM8 #1, then its channels [0] and [1].
constexpr size_t kBoardRow = 0, kMezzanineRow = 1, kFirstChannelRow = 2, kSecondChannelRow = 3;
constexpr const char* kFirstChannelTitle = "Сигнал: плата 0, мезонин 1, канал 0";
// Virtual keys: Space, the keypad's + and -, Escape.
constexpr int kSpace = 0x20, kPlus = 0x6B, kMinus = 0x6D, kEscape = 0x1B;
constexpr const char* kSecondChannelTitle = "Сигнал: плата 0, мезонин 1, канал 1";

class SignalWindowWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(lib.LoadSequence(), 0);
        ShowBoard();
    }

    // Board 0 with a TIRM8 of two channels, 0x10 and 0x11.
    void ShowBoard() {
        std::vector<ResourceEntry> entries{BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1),
                                           ChannelEntry(0, 0x10), ChannelEntry(0, 0x11)};
        Offer(ResMap(0, entries));
        ASSERT_TRUE(WaitFor([] { return probe::TreeRows().size() == 4; }));
    }

    void Offer(const std::vector<Message>& messages) {
        for (const Message& m : messages) {
            uint32_t claimed;
            ASSERT_EQ(lib.Offer(m, &claimed), 0);
        }
    }

    // Stream commands sent to the channel with that argument (1 starts, 0 stops).
    size_t Acquires(uint8_t argument, uint32_t address = 0x10) const {
        size_t n = 0;
        for (const HostMessage& m : lib.Host().Messages()) {
            const uint8_t* bytes = m.bytes.data();
            n += m.bytes.size() >= kTirmHeaderSize && MessageFormat(bytes) == kFormatTirm &&
                 TirmCode(bytes) == TIRM_CMD_ACQUIRE && TirmArgument(bytes) == argument &&
                 TirmChannelAddress(MessageDestination(bytes).word) == address;
        }
        return n;
    }

    // Waits until that many views are open; the views seen last.
    std::vector<probe::SignalView> ViewsWhen(size_t count) {
        std::vector<probe::SignalView> views;
        WaitFor([&] {
            views = probe::SignalViews();
            return views.size() == count;
        });
        return views;
    }

    static std::string Titles(const std::vector<probe::SignalView>& views) {
        std::string titles;
        for (const probe::SignalView& view : views) titles += view.title + "\n";
        return titles;
    }

    ExtTirmLibrary lib;
};

TEST_F(SignalWindowWin32, EnterOnAChannelRowOpensAViewThatShowsWhatTheChannelSends) {
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kFirstChannelRow));
    std::vector<probe::SignalView> views = ViewsWhen(1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].title, kFirstChannelTitle);
    EXPECT_TRUE(views[0].visible);
    EXPECT_EQ(views[0].samples, 0u);
    EXPECT_EQ(Acquires(1), 1u) << "the idle channel streams for its view";

    for (unsigned first = 0; first < 2500; first += 50) Offer({ViewSineData(0, 0x10, first, 50)});
    ASSERT_TRUE(WaitFor([&] {
        views = probe::SignalViews();
        return views.size() == 1 && views[0].samples == 2500;
    })) << "the view refreshes by itself";
    EXPECT_EQ(views[0].traced, 1000u) << "2 s of samples";
    ASSERT_TRUE(views[0].hasSpectrum);
    EXPECT_NEAR(views[0].peakHz, 50, 0.5);
    EXPECT_NEAR(views[0].dc0V, (2060 - kNominalZero) * kVoltsPerCount, 0.05);
    EXPECT_NEAR(views[0].dc1V, (2040 - kNominalZero) * kVoltsPerCount, 0.05);
    EXPECT_TRUE(views[0].verdict.starts_with("Анализ синусоиды: ")) << views[0].verdict;
    EXPECT_NE(views[0].verdict, "Анализ синусоиды: ждём 2048 отсчётов");

    ASSERT_TRUE(probe::CloseSignalView(0));
    EXPECT_TRUE(ViewsWhen(0).empty());
    EXPECT_EQ(Acquires(0), 1u) << "the stream the view asked for stops";
    EXPECT_EQ(lib.Destroy(), 0);
}

// The view reads like a scope and opens beside the dialog: a triggered screen of the time
// base, the spectrum over the verdict's samples; Space stops and runs the screen, + and - step
// the time base (which the model keeps), Escape closes the view.
TEST_F(SignalWindowWin32, AScopesScreenBesideTheDialogWithItsKeys) {
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kFirstChannelRow));
    std::vector<probe::SignalView> views = ViewsWhen(1);
    ASSERT_EQ(views.size(), 1u);
    const probe::Rect dialog = probe::DialogFrame();
    const probe::Rect& frame = views[0].frame;
    EXPECT_TRUE(frame.left >= dialog.right || frame.right <= dialog.left || frame.top >= dialog.bottom ||
                frame.bottom <= dialog.top)
        << "over the dialog: view " << frame.left << "," << frame.top << ".." << frame.right << "," << frame.bottom
        << ", dialog " << dialog.left << "," << dialog.top << ".." << dialog.right << "," << dialog.bottom;

    for (unsigned first = 0; first < 2500; first += 50) Offer({ViewSineData(0, 0x10, first, 50)});
    ASSERT_TRUE(WaitFor([&] {
        views = probe::SignalViews();
        return views.size() == 1 && views[0].samples == 2500;
    }));
    EXPECT_EQ(views[0].timeBaseMs, 100u);
    EXPECT_EQ(views[0].screenSamples, 51u);
    EXPECT_TRUE(views[0].triggered);
    EXPECT_EQ(views[0].spectrumSamples, 2040u) << "the verdict's samples of 50 Hz";
    EXPECT_DOUBLE_EQ(views[0].peakHz, 50);
    EXPECT_GT(views[0].traces.Height(), 40);
    EXPECT_GT(views[0].spectrum.top, views[0].traces.bottom);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_TRUE(probe::SaveSignalViewPicture(SCREENSHOT_DIR "/tirm_signal_view_win32_scope.png", 0));

    ASSERT_TRUE(probe::PostKeyToSignalView(0, kSpace));
    EXPECT_TRUE(probe::SignalViews()[0].frozen);
    ASSERT_TRUE(probe::PostKeyToSignalView(0, kPlus));
    views = probe::SignalViews();
    EXPECT_EQ(views[0].timeBaseMs, 200u) << "a stopped screen takes the new time base";
    EXPECT_EQ(views[0].screenSamples, 101u);
    const uint64_t shown = views[0].samples;
    Offer({ViewSineData(0, 0x10, 2500, 50)});
    EXPECT_FALSE(WaitFor([shown] { return probe::SignalViews()[0].samples > shown; }, std::chrono::milliseconds(500)))
        << "stopped: what it shows stays";
    ASSERT_TRUE(probe::PostKeyToSignalView(0, kSpace));
    ASSERT_TRUE(WaitFor([] { return probe::SignalViews()[0].samples == 2550; }));
    EXPECT_FALSE(probe::SignalViews()[0].frozen);
    ASSERT_TRUE(probe::PostKeyToSignalView(0, kMinus));
    ASSERT_TRUE(probe::PostKeyToSignalView(0, kMinus));
    EXPECT_EQ(probe::SignalViews()[0].timeBaseMs, 50u);

    ASSERT_TRUE(probe::PostKeyToSignalView(0, kEscape));
    EXPECT_TRUE(ViewsWhen(0).empty());
    EXPECT_EQ(Acquires(0), 1u) << "its stream stops";
    // The next view starts with the time base chosen last.
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kSecondChannelRow));
    views = ViewsWhen(1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_TRUE(WaitFor([] {
        const std::vector<probe::SignalView> v = probe::SignalViews();
        return v.size() == 1 && v[0].timeBaseMs == 50u;
    }));
    EXPECT_EQ(lib.Destroy(), 0);
}

TEST_F(SignalWindowWin32, DoubleClicksOpenViewsOfChannelRowsOnlyAndEachClosesOnItsOwn) {
    // Each collapses its row and expands it again.
    for (size_t row : {kMezzanineRow, kMezzanineRow, kBoardRow, kBoardRow})
        ASSERT_TRUE(probe::DoubleClickTreeRow(row));
    ASSERT_TRUE(probe::DoubleClickTreeRow(kFirstChannelRow));
    ASSERT_EQ(ViewsWhen(1).size(), 1u);
    EXPECT_EQ(probe::SignalViews()[0].title, kFirstChannelTitle) << "no view of a board or a mezzanine";
    ASSERT_TRUE(probe::DoubleClickTreeRow(kFirstChannelRow));
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kSecondChannelRow));
    std::vector<probe::SignalView> views = ViewsWhen(3);
    ASSERT_EQ(views.size(), 3u) << Titles(views);
    EXPECT_EQ(views[1].title, kFirstChannelTitle);
    EXPECT_EQ(views[2].title, kSecondChannelTitle);
    EXPECT_EQ(Acquires(1), 1u) << "one stream for both views of the channel";
    EXPECT_EQ(Acquires(1, 0x11), 1u);

    Offer({ViewSineData(0, 0x10, 0, 50)});
    ASSERT_TRUE(WaitFor([&] {
        views = probe::SignalViews();
        return views.size() == 3 && views[0].samples == 50 && views[1].samples == 50;
    })) << "both views of the channel show its samples";
    EXPECT_EQ(views[2].samples, 0u) << "the other channel sent nothing";

    ASSERT_TRUE(probe::CloseSignalView(0));
    views = ViewsWhen(2);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].title, kFirstChannelTitle);
    EXPECT_EQ(Acquires(0), 0u) << "the channel's other view is open";
    ASSERT_TRUE(probe::CloseSignalView(0));
    ASSERT_EQ(ViewsWhen(1).size(), 1u);
    EXPECT_EQ(Acquires(0), 1u);
    EXPECT_EQ(Acquires(0, 0x11), 0u);
    EXPECT_EQ(lib.Destroy(), 0);
}

TEST_F(SignalWindowWin32, EveryViewClosesWithTheDialogAndTheNextDialogOpensViewsAgain) {
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kFirstChannelRow));
    ASSERT_TRUE(probe::DoubleClickTreeRow(kSecondChannelRow));
    ASSERT_EQ(ViewsWhen(2).size(), 2u);
    EXPECT_EQ(lib.Destroy(), 0);
    EXPECT_EQ(probe::SignalWindowsOfProcess(), 0u);
    EXPECT_EQ(Acquires(0), 1u) << "the streams the views asked for stop";
    EXPECT_EQ(Acquires(0, 0x11), 1u);

    ASSERT_EQ(lib.Create(), 0);
    ShowBoard();
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kFirstChannelRow));
    std::vector<probe::SignalView> views = ViewsWhen(1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].title, kFirstChannelTitle);
    EXPECT_EQ(lib.Destroy(), 0);
    EXPECT_EQ(probe::SignalWindowsOfProcess(), 0u);
}

// The board is reset (its map comes again, without channels): the views of its channels close
// without a stop for the channels that are gone.
TEST_F(SignalWindowWin32, ABoardResetClosesTheViewsOfItsChannels) {
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kFirstChannelRow));
    ASSERT_TRUE(probe::PressEnterOnTreeRow(kFirstChannelRow));
    ASSERT_TRUE(probe::DoubleClickTreeRow(kSecondChannelRow));
    ASSERT_EQ(ViewsWhen(3).size(), 3u);
    Offer({ResMapHeader(0, 0)});
    EXPECT_TRUE(ViewsWhen(0).empty());
    EXPECT_EQ(probe::SignalWindowsOfProcess(), 0u);
    EXPECT_EQ(Acquires(0), 0u) << "no stop for a channel that is gone";
    EXPECT_EQ(Acquires(0, 0x11), 0u);
    EXPECT_EQ(lib.Destroy(), 0);
}

}  // namespace
}  // namespace ext_ui_test
