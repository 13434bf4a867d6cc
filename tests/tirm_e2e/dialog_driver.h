#pragma once
// The calibration dialog of the plug-in that runs in this process, reached as an operator
// reaches it: its window, the tree's check boxes, the window's buttons and check boxes, and the
// message boxes it shows. The widgets belong to the plug-in's dialog thread, so every look and
// every click runs there (on Qt posted to the application object the plug-in made, as this
// process shares Qt's libraries with it; on Windows through the windows' own messages,
// dialog_driver_win32.cpp), and the test thread waits for it with a deadline.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tirm_e2e {

// Posts the function to the thread of the application object; false when there is none.
bool PostToDialogThread(std::function<void()> function);

// Runs the function on the dialog's thread and returns its result, or nothing when there is no
// application object or the time ran out. The function must capture by value only: after a
// time-out it may still run.
template <class Result>
std::optional<Result> OnDialogThread(std::function<Result()> function, uint32_t timeoutMs = 10000) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto shared = std::make_shared<Shared>();
    bool posted = PostToDialogThread([function = std::move(function), shared] {
        Result result = function();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    });
    if (!posted) return std::nullopt;
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return shared->result.has_value(); }))
        return std::nullopt;
    return std::move(shared->result);
}

// A tree item by the numbers its texts begin with: "[b] Плата ...", "[m] Мезонин ...",
// "[n] Канал TIRM".
struct ItemPath {
    int board = 0;
    int mezzanine = -1;  // -1: the board's item
    int channel = -1;    // -1: the mezzanine's item (or the board's)
};

// One channel row of the tree as the window shows it.
struct ChannelRow {
    uint32_t board = 0, mezzanine = 0, channel = 0;
    bool checked = false;
    std::string status;  // the text of the row's status strip
    // The channel's address on its board, as the simulated bench numbers a mezzanine's channels.
    uint32_t Address() const { return mezzanine * 16 + channel; }
    std::string Name() const;  // "B1M01C3", as in the oscillogram files
};

// A message box as it was shown.
struct ShownBox {
    std::string caption, text;
};

// The buttons of a message box.
enum class BoxButton { Ok, Cancel, Yes, No };

class DialogDriver {
  public:
    // Waits until the dialog's window is shown.
    bool WaitForWindow(uint32_t timeoutMs);
    // The channel rows in tree order (empty when there is no window, or the dialog thread did
    // not answer within 10 s).
    std::vector<ChannelRow> Channels();
    // Polls the rows until the predicate holds for them; `last` gets the rows seen last.
    bool WaitForChannels(const std::function<bool(const std::vector<ChannelRow>&)>& done, uint32_t timeoutMs,
                         std::vector<ChannelRow>* last = nullptr);

    // Clicks the middle of the item's check box in the tree. False when there is no such item.
    bool ClickTreeCheckBox(const ItemPath& path);
    // Clicks a push button or check box of the window by its text, when it is visible and
    // enabled (false otherwise). The click is posted, so that a button whose handler shows a
    // message box does not hold the test up.
    bool ClickControl(const std::string& text);
    // Whether the window's check box of that text is checked; nothing when there is none.
    std::optional<bool> ControlChecked(const std::string& text);

    // Waits for a message box and presses its button; the box as it was shown, or nothing when
    // none came in time (or it has no such button: it is then left open).
    std::optional<ShownBox> AnswerBox(BoxButton button, uint32_t timeoutMs);
    // Whether a message box is open now.
    bool BoxOpen();
    // The boxes that sum up a calibration open now (they are not modal: BoxOpen and AnswerBox do
    // not see them).
    std::vector<ShownBox> SummaryBoxes();

    // The line of the calibration's step below Stop (empty when there is none).
    std::string StepLine();

    // Saves a picture of the tree as it is now (PNG).
    bool SaveTreePicture(const std::string& path);
};

}  // namespace tirm_e2e
