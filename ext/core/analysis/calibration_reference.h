#pragma once
// The reference values and tolerances of one calibration: the sine's rectified-mean voltage
// and frequency and the DC voltage from the dialog's edits, the tolerances from the settings.

struct CalibrationReference {
    double SinU = 0;        // volts; the sine's expected amplitude is sqrt(2) * SinU
    double SinHz = 0;       // hertz
    double U = 0;           // volts of the direct and inverse DC steps
    double dHz = 0;         // relative frequency tolerance
    double dZero = 0;       // relative zero-offset tolerance
    double dScale = 0;      // relative amplitude and scale tolerance
    double PeakNoiseU = 0;  // noise limit, volts
};

// The tolerances a calibration takes where the settings give none (no reference values).
inline constexpr CalibrationReference kDefaultTolerances{0, 0, 0, 0.005, 0.01, 0.3, 3};

// Whether Calibrate takes the sine's values (SinU and SinHz) as they are: the bounds of its check
// of the edits (calibration_procedure.cpp).
bool SineReferenceAccepted(const CalibrationReference& reference);
