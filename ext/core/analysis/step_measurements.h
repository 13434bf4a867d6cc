#pragma once
// What a channel's calibration steps measured, for the calibration report: the sine's
// frequency and amplitude on each wire, and the difference channel's volts in the direct and
// inverse steps, and what the calibrated stream read after the write. A step not analysed
// leaves its flag clear.
#include <cstdint>

// The check of the calibrated stream after the write: not made (switched off, or the channel
// never got that far), passed, failed, no data within its time-out, or stopped by the operator.
enum class AsLeftVerdict : uint8_t { None, Passed, Failed, NoData, Stopped };

struct StepMeasurements {
    bool sine = false;
    double sineHz[2] = {};  // of the spectrum's peak, hertz
    double sineV[2] = {};   // the sine's amplitude, volts
    bool direct = false;
    double directV = 0;
    bool inverse = false;
    double inverseV = 0;
    AsLeftVerdict asLeft = AsLeftVerdict::None;
    double asLeftV = 0;  // the mean of the US block, volts (Passed and Failed only)
};
