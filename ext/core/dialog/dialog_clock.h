#pragma once
// Time as the dialog sees it: the pauses it makes on its own thread, the local time of the
// oscillogram file names and a steady count of milliseconds. Tests hand in a fake that records
// the pauses instead of sleeping and whose milliseconds the test advances.
#include <cstdint>

struct LocalTime {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class DialogClock {
  public:
    virtual ~DialogClock() = default;
    // Blocks the calling thread (the dialog thread) for the given time.
    virtual void Sleep(uint32_t milliseconds) = 0;
    virtual LocalTime Now() = 0;
    // Milliseconds on a clock that only goes forward (its start is arbitrary): how long things
    // take and when a board may be asked again.
    virtual uint64_t Milliseconds() = 0;
};

// The real clock.
DialogClock& SystemDialogClock();
