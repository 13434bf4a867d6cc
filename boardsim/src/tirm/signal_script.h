#pragma once
// The reference signal that the operator connects to a TIRM channel, step by step. Each
// acquisition start connects the next step of the script (after the last step the first one
// follows again); a ROM read or write starts the script over.
//
//   sine HZ VOLTS   the same sine on both wires, amplitude sqrt(2) * VOLTS (the dialog's sine
//                   voltage, in the convention of the analysis)
//   dc VOLTS        a DC voltage between the wires: u0 - u1 = VOLTS, u0 = +VOLTS/2, u1 = -VOLTS/2
//   zero            nothing connected: 0 V on both wires
#include <cstdint>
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

// The voltages of frames first, first + 1, ... of a step (kTirmSampleRate frames a second), as
// VoltagesAt gives them. A sine turns by a fixed rotation from frame to frame instead of a sine
// per frame; it starts exact at the first frame, and over the few hundred frames of a message
// the rotation strays by some 1e-13 of the amplitude, far below a converter count.
class SignalSamples {
  public:
    SignalSamples(const SignalStep& step, uint64_t first, double phase, double hzOverride = 0);
    const WireVoltages& Voltages() const { return v_; }
    void Step();

  private:
    bool sine_ = false;
    double amplitude_ = 0;
    double sin_ = 0, cos_ = 0;          // of the current frame's angle
    double stepSin_ = 0, stepCos_ = 0;  // of the angle between frames
    WireVoltages v_;
};

}  // namespace boardsim
