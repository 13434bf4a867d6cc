#pragma once
// The reference signal that the operator connects to a TIRM channel, step by step. Each
// acquisition start connects the next step of the script (after the last step the first one
// follows again); a ROM read or write starts the script over.
//
//   sine HZ VOLTS   the same sine on both wires, amplitude sqrt(2) * VOLTS (the dialog's sine
//                   voltage, in the convention of the analysis)
//   dc VOLTS        a DC voltage between the wires: u0 - u1 = VOLTS, u0 = +VOLTS/2, u1 = -VOLTS/2
//   zero            nothing connected: 0 V on both wires
#include <vector>

namespace boardsim {

struct SignalStep {
    enum class Kind { Zero, Sine, Dc };
    Kind kind = Kind::Zero;
    double hz = 0;     // sine only
    double volts = 0;  // sine: the dialog's sine voltage; dc: u0 - u1

    bool operator==(const SignalStep&) const = default;
};

using SignalScript = std::vector<SignalStep>;

// The sine at 50 Hz, 220 V, then +96 V, then -96 V: one whole calibration.
SignalScript DefaultSignalScript();

struct WireVoltages {
    double u[2] = {0, 0};
};

// The voltages on the two wires t seconds after the step was connected; a sine starts at
// phase (radians) and runs at hz unless the channel's fault gives another frequency.
WireVoltages VoltagesAt(const SignalStep& step, double t, double phase, double hzOverride = 0);

}  // namespace boardsim
