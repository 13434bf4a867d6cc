#pragma once
// The step line of the dialog's right column: which calibration step runs and with what
// reference values, how far its channels have loaded their blocks, the countdown of the pause
// before the analysis, and the wait for the operator while a prompt is open.
#include <cstdint>
#include <string>

#include "analysis/calibration_reference.h"

inline constexpr const char* kOperatorWaitText = "Ожидание оператора";

struct StepProgress {
    int step = 0;                // 1 sine, 2 direct, 3 inverse; 0 none
    uint32_t channels = 0;       // in the step's acquisition code
    uint64_t loadedSamples = 0;  // of their blocks, together
    uint32_t pausing = 0;        // of them, whole blocks waiting for the analysis
    uint32_t pauseSecondsLeft = 0;
    uint32_t romWrites = 0;  // scheduled or unanswered, when no step runs
    uint32_t verifying = 0;  // reading their check after the write, when no step runs
};

struct ChannelRecord;

// What one channel adds to the step line.
struct StepShare {
    int step = 0;            // its state's step, 0 for none
    bool loading = false;    // in an acquisition code: one of the step's channels
    uint64_t loaded = 0;     // its block's samples, when loading
    bool pausing = false;    // its whole block waits for the analysis
    bool romWrite = false;   // a write of coefficients scheduled or unanswered
    bool verifying = false;  // reading its check after the write
    bool operator==(const StepShare&) const = default;
};
StepShare StepShareOf(const ChannelRecord& channel);

// The step line's figures over all channels, kept as the channels change instead of counted
// anew: each change takes the channel's old share out and puts its new one in.
class StepProgressTally {
  public:
    void Clear() { *this = StepProgressTally{}; }
    void Add(const StepShare& share) { Apply(share, 1); }
    void Remove(const StepShare& share) { Apply(share, -1); }
    void Change(const StepShare& before, const StepShare& after) {
        if (before == after) return;
        Remove(before);
        Add(after);
    }
    // The highest step that has channels; the rest as counted (without the pause countdown).
    StepProgress Progress() const;

  private:
    void Apply(const StepShare& share, int sign);
    int64_t inStep_[4] = {};  // channels in the codes of steps 1..3 (index 0 unused)
    int64_t channels_ = 0;
    int64_t loaded_ = 0;
    int64_t pausing_ = 0;
    int64_t romWrites_ = 0;
    int64_t verifying_ = 0;
};

// "Шаг 1 из 3: синусоида 220 В 50 Гц", "Шаг 2 из 3: +96 В", "Шаг 3 из 3: −96 В", then the
// loading or the pause; empty when nothing runs.
std::string StepLineText(const StepProgress& progress, const CalibrationReference& reference);
// "Шаг N из 3: ..." alone.
std::string StepTitle(int step, const CalibrationReference& reference);
