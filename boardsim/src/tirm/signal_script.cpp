/*
 * Turns one step of a reference signal into the voltages on a channel's two wires at a given time,
 * and supplies the built-in script.
 */
#include "tirm/signal_script.h"

#include <cmath>
#include <numbers>

namespace boardsim {

SignalScript DefaultSignalScript() {
    return {
        {SignalStep::Kind::Sine, 50, 220},
        {SignalStep::Kind::Dc, 0, 96},
        {SignalStep::Kind::Dc, 0, -96},
    };
}

WireVoltages VoltagesAt(const SignalStep& step, double t, double phase, double hzOverride) {
    WireVoltages v;
    switch (step.kind) {
        case SignalStep::Kind::Zero:
            break;
        case SignalStep::Kind::Sine: {
            double hz = hzOverride > 0 ? hzOverride : step.hz;
            // volts is an RMS value: 220 swings between about -311 and +311.
            double u = std::numbers::sqrt2 * step.volts * std::sin(2 * std::numbers::pi * hz * t + phase);
            v.u[0] = v.u[1] = u;
            break;
        }
        case SignalStep::Kind::Dc:
            v.u[0] = step.volts / 2;
            v.u[1] = -step.volts / 2;
            break;
    }
    return v;
}

}  // namespace boardsim
