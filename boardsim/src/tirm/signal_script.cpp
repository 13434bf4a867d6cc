#include "tirm/signal_script.h"

#include <cmath>
#include <numbers>

#include "common/tirm_message.h"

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

SignalSamples::SignalSamples(const SignalStep& step, uint64_t first, double phase, double hzOverride) {
    const double t = static_cast<double>(first) / kTirmSampleRate;
    v_ = VoltagesAt(step, t, phase, hzOverride);
    if (step.kind != SignalStep::Kind::Sine) return;
    sine_ = true;
    const double hz = hzOverride > 0 ? hzOverride : step.hz;
    const double angle = 2 * std::numbers::pi * hz * t + phase;
    amplitude_ = std::numbers::sqrt2 * step.volts;
    sin_ = std::sin(angle);
    cos_ = std::cos(angle);
    const double between = 2 * std::numbers::pi * hz / kTirmSampleRate;
    stepSin_ = std::sin(between);
    stepCos_ = std::cos(between);
}

void SignalSamples::Step() {
    if (!sine_) return;
    const double s = sin_ * stepCos_ + cos_ * stepSin_;
    cos_ = cos_ * stepCos_ - sin_ * stepSin_;
    sin_ = s;
    v_.u[0] = v_.u[1] = amplitude_ * sin_;
}

}  // namespace boardsim
