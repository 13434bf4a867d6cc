#pragma once
// The dialog's settings file (section "Options" of the plug-in's settings file) and the numbers
// the operator types into it or into the dialog's edits.
#include <string>
#include <string_view>

#include "analysis/calibration_reference.h"

constexpr const char* kSettingsSection = "Options";

// The number at the start of a text, as a C library reads a decimal number (blanks first, a
// sign, digits with a '.' and an exponent), whatever the process's locale. 0 when the text
// starts with no number, or with one out of a double's range.
double DecimalValue(std::string_view text);

// The four tolerances of a calibration, read anew at every Calibrate, in the order dHz, dZero,
// PeakNoiseU, dScale. A key that is missing or empty takes its default (kDefaultTolerances);
// a value that is no number reads as 0.
void ReadCalibrationTolerances(const std::string& iniPath, CalibrationReference& reference);
