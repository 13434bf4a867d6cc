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
};

// "Шаг 1 из 3: синусоида 220 В 50 Гц", "Шаг 2 из 3: +96 В", "Шаг 3 из 3: −96 В", then the
// loading or the pause; empty when nothing runs.
std::string StepLineText(const StepProgress& progress, const CalibrationReference& reference);
// "Шаг N из 3: ..." alone.
std::string StepTitle(int step, const CalibrationReference& reference);
