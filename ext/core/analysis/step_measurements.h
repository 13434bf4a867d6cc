#pragma once
// What a channel's calibration steps measured, for the calibration report: the sine's
// frequency and amplitude on each wire, and the difference channel's volts in the direct and
// inverse steps. A step not analysed leaves its flag clear.

struct StepMeasurements {
    bool sine = false;
    double sineHz[2] = {};  // of the spectrum's peak, hertz
    double sineV[2] = {};   // the sine's amplitude, volts
    bool direct = false;
    double directV = 0;
    bool inverse = false;
    double inverseV = 0;
};
