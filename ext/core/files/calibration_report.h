#pragma once
// The calibration report "calibration_report.csv" in the files directory: one row per channel
// that took part in a calibration, appended when the calibration ends. The file is UTF-8 and
// comma-separated, with one header line when it is new; it is replaced whole, so that a crash
// leaves the old report or the new one, never half a row.
#include <cstdint>
#include <string>
#include <vector>

#include "common/tirm_message.h"
#include "dialog/dialog_clock.h"
#include "analysis/step_measurements.h"

inline constexpr const char* kCalibrationReportName = "calibration_report.csv";

// Erased: the operator erased the channel's calibration and the board confirmed it.
enum class CalibrationResult { Calibrated, Failed, Stopped, Erased };

struct CalibrationReportRow {
    LocalTime time;
    uint32_t board = 0;
    uint32_t mezzanine = 0;
    uint32_t channel = 0;  // the channel's number as the tree shows it
    uint32_t address = 0;  // the channel's address word
    CalibrationResult result = CalibrationResult::Stopped;
    bool hasCoefficients = false;  // the sine step gave Mul0, Sub1 and MulU
    double Mul0 = 0, Sub1 = 0, MulU = 0;
    bool written = false;  // a record was written to the channel's ROM
    MezRomRecord words = MezRomRecord::Erased();
    StepMeasurements measured;
    std::string text;  // the status or failure text
};

// "time,board,...,text" without its line end.
std::string CalibrationReportHeader();
// One row without its line end; a text with a comma, quote or line end is quoted.
std::string CalibrationReportLine(const CalibrationReportRow& row);
// Appends the rows to the report in the directory (empty: the current one). Returns the
// report's path, or an empty string when it could not be written; the old report then stays as
// it was and *failure (when given) says why, with the report's path. Only a report that is not
// there at all starts anew: one that is there but cannot be opened or read (another owner, no
// handles left, a directory of that name) is never taken for "no report yet".
std::string AppendCalibrationReport(const std::string& directory, const std::vector<CalibrationReportRow>& rows,
                                    std::string* failure = nullptr);
