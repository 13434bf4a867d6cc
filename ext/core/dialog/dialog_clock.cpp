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
};

}  // namespace

DialogClock& SystemDialogClock() {
    static SystemClock clock;
    return clock;
}
