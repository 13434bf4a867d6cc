#pragma once
// When a row of the channel tree is repainted: only when what it would show differs from what
// it showed when it was last painted, and at most once per kMinIntervalMs, so that a recording
// row whose status changes many times a second costs a few repaints a second. A row that
// changes after a quiet while is repainted at once. The interval counts the repaints asked for
// here; the toolkit's own paints (exposure, scrolling) only tell what the row shows. Plain C++,
// no Qt: the tree asks it with its own milliseconds.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tirm_ui {

class RepaintThrottle {
  public:
    static constexpr uint64_t kMinIntervalMs = 250;

    enum class Action {
        None,   // it shows that already, or it waits for its turn
        Now,    // repaint it now
        Later,  // its turn comes; ask TakeDue after NextDueInMs
    };

    // The row's look (everything its paint shows, as one string) has been changed by the model.
    Action OnChange(const void* row, const std::string& look, uint64_t nowMs);
    // The row was painted with this look (by the throttle's decision or by the toolkit).
    void OnPainted(const void* row, const std::string& look);
    // The rows whose turn has come, to be repainted now; they are no longer waiting.
    std::vector<const void*> TakeDue(uint64_t nowMs);
    // Milliseconds until the next waiting row's turn; -1 when none waits.
    int64_t NextDueInMs(uint64_t nowMs) const;
    void Forget(const void* row);

  private:
    struct Row {
        std::string painted;
        bool everPainted = false;
        uint64_t repaintedAtMs = 0;  // the last repaint asked for here
        bool everRepainted = false;
        bool waiting = false;
    };
    static bool TurnHasCome(const Row& row, uint64_t nowMs) {
        return !row.everRepainted || nowMs - row.repaintedAtMs >= kMinIntervalMs;
    }
    static void Repainting(Row& row, uint64_t nowMs) {
        row.repaintedAtMs = nowMs;
        row.everRepainted = true;
        row.waiting = false;
    }

    std::unordered_map<const void*, Row> rows_;
};

}  // namespace tirm_ui
