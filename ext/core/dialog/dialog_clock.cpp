/*
 * Serves the dialog's pauses, local timestamps and elapsed-time readings from the standard library
 * and the platform layer, through one stateless object that every caller shares.
 */
#include "dialog/dialog_clock.h"

#include <chrono>
#include <thread>

#include "platform/local_time.h"

namespace {

class SystemClock final : public DialogClock {
  public:
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    LocalTime Now() override {
        platform::CalendarTime now = platform::LocalTimeNow();
        return LocalTime{now.year, now.month, now.day, now.hour, now.minute, now.second};
    }
    uint64_t Milliseconds() override {
        // Unlike Now(), this does not jump when the system time is changed.
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

}  // namespace

DialogClock& SystemDialogClock() {
    // Constructed on the first call, and only once even if several threads arrive together.
    static SystemClock clock;
    return clock;
}
