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

// Whether the text of a reference edit (SinU, SinHz, U) may stand while the operator types: a
// positive decimal number in the making, digits with at most one '.', at most 16 characters,
// or nothing. The views refuse any key or paste that would leave another text; the bounds are
// checked on Calibrate.
bool ReferenceTextTypable(std::string_view text);

// The four tolerances of a calibration, read anew at every Calibrate, in the order dHz, dZero,
// PeakNoiseU, dScale. A key that is missing or empty takes its default (kDefaultTolerances);
// a value that is no number reads as 0.
void ReadCalibrationTolerances(const std::string& iniPath, CalibrationReference& reference);

// Each tolerance holds only above 0 and up to its bound: a value that is no number compares
// false with everything and would let every test pass, 0 or less fails every channel, and a
// huge one switches its test off. The relative tolerances stay at most 0.5; the noise limit at
// most the smallest reference voltage Calibrate takes (48.828125 V), as noise that large could
// not be told from the signal.
bool TolerancesAccepted(const CalibrationReference& reference);
// The lines "Недопустимое значение допуска ..." for every refused tolerance of the settings
// file, each with the key, the text as it stands there and its bounds; empty when all hold.
std::string RefusedTolerances(const std::string& iniPath);

// VerifyAfterWrite: whether a calibration checks each channel's calibrated stream after its new
// coefficients are confirmed in the ROM. Read anew at every Calibrate; missing or empty means
// yes, and so does any number but 0 (a text that is no number reads as 0, as the tolerances do).
bool ReadVerifyAfterWrite(const std::string& iniPath);
