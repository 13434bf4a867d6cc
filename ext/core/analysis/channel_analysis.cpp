#include "analysis/channel_analysis.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <string>

#include "common/tirm_fixed_point.h"
#include "plugin/ext_log.h"
#include "analysis/sine_thresholds.h"

namespace {

// Tests of a wire; a failed test clears its bit in the wire's flag word.
enum AnalysisFlag : uint16_t {
    FLAG_FREQUENCY = 1,
    FLAG_AMPLITUDE = 2,  // the sine's amplitude, the DC voltage
    FLAG_NOISE = 4,      // the strongest other component
    FLAG_ZERO = 8,
    FLAG_PEAK_NOISE = 16,
    FLAG_SYMMETRY = 32,
    FLAG_SCALE = 64,
    FLAG_POLARITY = 128,
    FLAG_RANGE = 256,  // a coefficient beyond what its ROM word holds
};
constexpr uint16_t kAllPassed = 0xFFFF;

// The channel's texts are shown from fixed 1024-byte buffers.
constexpr size_t kTextLimit = 1023;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Appends what fits of piece within kTextLimit bytes, never splitting a UTF-8 character.
void AppendBounded(std::string& text, const std::string& piece) {
    if (text.size() >= kTextLimit) return;
    size_t room = kTextLimit - text.size();
    if (piece.size() <= room) {
        text += piece;
        return;
    }
    while (room > 0 && (static_cast<unsigned char>(piece[room]) & 0xC0) == 0x80) --room;
    text.append(piece, 0, room);
}

void DropLast(std::string& text, char last) {
    if (!text.empty() && text.back() == last) text.pop_back();
}

void AppendResult(ChannelRecord& channel, const std::string& piece) {
    AppendBounded(channel.resultText, piece);
    ExtLogString(EXT_LOG_INFO, __LINE__, kDlgFile, piece.c_str());
}

// Which tests of a wire failed, and what each failure shows.
struct WireVerdict {
    uint16_t flags = kAllPassed;
    std::string pieces[16];

    void Fail(AnalysisFlag flag, std::string piece) {
        flags &= static_cast<uint16_t>(~flag);
        pieces[std::countr_zero(static_cast<unsigned>(flag))] = std::move(piece);
    }
    bool Passed(uint16_t bits) const { return (flags & bits) == bits; }
};

// The pieces of each wire in the order of their bits: frequency, amplitude or voltage, noise,
// zero, peak noise, symmetry, scale, polarity.
std::string FailureText(const WireVerdict& wire0, const WireVerdict& wire1) {
    std::string text;
    const WireVerdict* wires[2] = {&wire0, &wire1};
    for (unsigned w = 0; w < 2; ++w) {
        std::string pieces;
        for (unsigned bit = 0; bit < 16; ++bit)
            if (!(wires[w]->flags & (1u << bit))) AppendBounded(pieces, wires[w]->pieces[bit]);
        if (pieces.empty()) continue;
        DropLast(pieces, ';');
        AppendBounded(text, Format("На проводе %u: %s ", w, pieces.c_str()));
    }
    DropLast(text, ' ');
    return text;
}

bool Fail(ChannelRecord& channel, const WireVerdict& wire0, const WireVerdict& wire1) {
    channel.failureText = FailureText(wire0, wire1);
    channel.state = CS_FAILED;
    ExtLogString(EXT_LOG_ERROR, __LINE__, kDlgFile, channel.failureText.c_str());
    return false;
}

// The bin nearest to x (x = N * f / 500), within what a spectrum can have.
unsigned NearestBin(double x) {
    if (!(x > 0)) return 0;
    if (x > kBlockSamples) return kBlockSamples;
    return static_cast<unsigned>(std::floor(x + 0.5));
}

// The amplitude of bin j; bins past N/2 have none.
double AmplitudeAt(const BlockSpectrum& spectrum, unsigned j) {
    return j <= spectrum.N / 2 ? spectrum.amplitude[j] : 0.0;
}

// The first of the largest bins 1..N/2.
unsigned PeakBin(const BlockSpectrum& spectrum) {
    unsigned peak = 1;
    for (unsigned j = 2; j <= spectrum.N / 2; ++j)
        if (spectrum.amplitude[j] > spectrum.amplitude[peak]) peak = j;
    return peak;
}

struct Component {
    unsigned frequency = 0;  // whole hertz
    double amplitude = 0;    // counts
};

// The first of the largest bins 1..N/2-1 other than skipped.
constexpr unsigned kNoBin = ~0u;
Component StrongestComponent(const BlockSpectrum& spectrum, unsigned skipped) {
    unsigned best = 1;
    for (unsigned j = 2; j < spectrum.N / 2; ++j)
        if (j != skipped && spectrum.amplitude[j] > spectrum.amplitude[best]) best = j;
    return Component{BinFrequency(best, spectrum.N), spectrum.amplitude[best]};
}

// The spectra of both wires of the channel's block, trimmed to whole periods of the reference
// sine (in the DC steps too).
struct ChannelSpectra {
    BlockSpectrum wire[2];
};

void AnalyseChannelBlock(const int16_t* wire0, const int16_t* wire1, const CalibrationReference& reference,
                         PairSpectrumTransform transform, ChannelSpectra& spectra) {
    AnalyseBlockPair(wire0, wire1, kBlockSamples, reference.SinHz, spectra.wire[0], spectra.wire[1], transform);
}

// ---- the sine step ----

struct SineWire {
    unsigned frequency = 0;  // of the peak bin, whole hertz
    double a = 0;            // the sine's amplitude, counts
    double scale = 0;
    double gain = 0;  // counts per volt
    Component noise;  // the strongest other component
    double mean = 0;
    double neg = 0;  // half-peaks, counts
    double pos = 0;
    WireVerdict verdict;
};

// The peak within the frequency window, else the expected bin, and its amplitude and scale.
unsigned TestSineAmplitude(const BlockSpectrum& spectrum, const CalibrationReference& reference,
                           const SineThresholds& limits, SineWire& wire) {
    const unsigned n = spectrum.N;
    unsigned k = PeakBin(spectrum);
    wire.frequency = BinFrequency(k, n);
    if (k < NearestBin(n * limits.fLow / kTirmSampleRate) ||
        k > NearestBin(n * limits.fHigh / kTirmSampleRate)) {
        wire.verdict.Fail(FLAG_FREQUENCY, Format("Частота %2.3f Гц;", static_cast<double>(wire.frequency)));
        k = NearestBin(n * reference.SinHz / kTirmSampleRate);
    }
    wire.a = AmplitudeAt(spectrum, k);
    if (wire.a < limits.aLow || wire.a > limits.aHigh)
        wire.verdict.Fail(FLAG_AMPLITUDE, Format("Амплитуда %3.2f В;", wire.a * kVoltsPerCount));
    wire.scale = std::fabs(limits.A / (wire.a * kVoltsPerCount));
    if (std::fabs(wire.scale - 1) > reference.dScale)
        wire.verdict.Fail(FLAG_SCALE, Format("Масштаб %1.4f;", wire.scale));
    wire.gain = wire.a / limits.A;
    return k;
}

void TestSineShape(const BlockSpectrum& spectrum, const CalibrationReference& reference,
                   const SineThresholds& limits, SineWire& wire) {
    const double L = limits.L;
    wire.mean = spectrum.mean;
    if (std::fabs(wire.mean - kNominalZero) >= reference.dZero * kNominalZero)
        wire.verdict.Fail(FLAG_ZERO, Format("Смещение нуля %3.1f;", wire.mean - kNominalZero));
    wire.neg = wire.mean - spectrum.minimum;
    wire.pos = spectrum.maximum - wire.mean;
    // Half-peaks mean nothing when the sine itself was not found.
    if (!wire.verdict.Passed(FLAG_FREQUENCY | FLAG_AMPLITUDE)) return;
    const double negNoise = wire.neg - wire.a, posNoise = wire.pos - wire.a;
    if (negNoise > L || posNoise > L)
        wire.verdict.Fail(FLAG_PEAK_NOISE, Format("Пиковый шум -%3.1f/+%3.1f В;", negNoise * kVoltsPerCount,
                                                  posNoise * kVoltsPerCount));
    if (wire.pos + L < wire.neg - L || wire.neg + L < wire.pos - L)
        wire.verdict.Fail(FLAG_SYMMETRY, Format("Несимметрично -%3.1f/+%3.1f;", wire.neg, wire.pos));
}

SineWire AnalyseSineWire(const BlockSpectrum& spectrum, const CalibrationReference& reference,
                         const SineThresholds& limits) {
    SineWire wire;
    const unsigned k = TestSineAmplitude(spectrum, reference, limits, wire);
    wire.noise = StrongestComponent(spectrum, k);
    if (wire.noise.amplitude >= limits.L)
        wire.verdict.Fail(FLAG_NOISE,
                          Format("Сильный шум %2.3f Гц %3.1f В;", static_cast<double>(wire.noise.frequency),
                                 wire.noise.amplitude * kVoltsPerCount));
    TestSineShape(spectrum, reference, limits, wire);
    return wire;
}

std::string SineResultPiece(unsigned w, const SineWire& wire) {
    return Format(
        "%u[Синус %2.3f Гц %3.1f В;Масштаб %1.4f;Макс.шум %2.3f Гц %3.1f В;Ноль %3.1f;Пиков.шум "
        "-%3.1f/+%3.1f В;Симметрия -%3.1f/+%3.1f],",
        w, static_cast<double>(wire.frequency), wire.a * kVoltsPerCount, wire.scale,
        static_cast<double>(wire.noise.frequency), wire.noise.amplitude * kVoltsPerCount,
        wire.mean - kNominalZero, (wire.neg - wire.a) * kVoltsPerCount, (wire.pos - wire.a) * kVoltsPerCount,
        wire.neg, wire.pos);
}

// Whether each coefficient, rounded half up, lands inside its 16-bit ROM word (NaN does not).
bool Mul0Fits(double mul0) {
    double scaled = mul0 / 2 * 65536 + 0.5;
    return scaled >= 0 && scaled < 65536;
}
bool Sub1Fits(double sub1) {
    return sub1 + 0.5 >= -32768 && sub1 + 0.5 < 32768;
}
bool MulUFits(double mulU) {
    double scaled = mulU * 65536 + 0.5;
    return scaled >= 0 && scaled < 65536;
}

std::string RangePiece(double mul0, double sub1, double mulU) {
    return Format("Коэффициенты вне диапазона Mul0=%1.4f,Sub1=%3.1f,MulU=%1.5f;", mul0, sub1, mulU);
}

// Everything the sine step finds in a block before anything is logged or stored: the tests of
// both wires and, when they all passed, the coefficients (a coefficient that its ROM word cannot
// hold fails the range test of wire 0).
struct SineFindings {
    SineWire wires[2];
    bool testsPassed = false;  // the wires' tests: the coefficients were computed
    double mul0 = 0, sub1 = 0, mulU = 0;

    bool Passed() const { return (wires[0].verdict.flags & wires[1].verdict.flags) == kAllPassed; }
};

// Mul0, Sub1 and MulU from the wires' zero levels and gains.
void FindSineCoefficients(SineFindings& found) {
    const SineWire(&wires)[2] = found.wires;
    const double X0 = wires[0].gain, X1 = wires[1].gain;
    found.mul0 = X1 / X0;
    found.sub1 = wires[1].mean - wires[0].mean * X1 / X0;
    found.mulU = 1 / X1;
    if (!Mul0Fits(found.mul0) || !Sub1Fits(found.sub1) || !MulUFits(found.mulU))
        found.wires[0].verdict.Fail(FLAG_RANGE, RangePiece(found.mul0, found.sub1, found.mulU));
}

SineFindings FindSine(const int16_t* wire0, const int16_t* wire1, const CalibrationReference& reference,
                      PairSpectrumTransform transform) {
    const SineThresholds limits = SineThresholdsFor(reference);
    ChannelSpectra spectra;
    AnalyseChannelBlock(wire0, wire1, reference, transform, spectra);
    SineFindings found{{AnalyseSineWire(spectra.wire[0], reference, limits),
                        AnalyseSineWire(spectra.wire[1], reference, limits)}};
    found.testsPassed = found.Passed();
    if (found.testsPassed) FindSineCoefficients(found);
    return found;
}

void LogSineCoefficients(const SineFindings& found) {
    const SineWire(&wires)[2] = found.wires;
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "C0=%f,X0=%f,C1=%f,X1=%f", wires[0].mean, wires[0].gain,
                 wires[1].mean, wires[1].gain);
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "Mul0=%f,Sub1=%f,MulU=%f", found.mul0, found.sub1,
                 found.mulU);
}

// The coefficients into the ROM words and back, so that the DC steps work with the
// coefficients the ROM will hold.
void StoreSineCoefficients(ChannelRecord& channel, const SineFindings& found) {
    channel.rom = MezRomRecord{Mul0Word(found.mul0), Sub1Word(found.sub1), MulUWord(found.mulU)};
    channel.Mul0 = DecodeMul0(channel.rom.mul0);
    channel.Sub1 = DecodeSub1(channel.rom.sub1);
    channel.MulU = DecodeMulU(channel.rom.mulU);
    AppendResult(channel, Format("S[В/деление %1.5f]", channel.MulU));
}

// ---- the DC steps ----

struct DcWire {
    Component noise;  // the strongest component but the mean
    double mean = 0;
    double neg = 0;  // half-peaks, counts
    double pos = 0;
    WireVerdict verdict;
};

DcWire AnalyseDcWire(const BlockSpectrum& spectrum, double P) {
    DcWire wire;
    wire.noise = StrongestComponent(spectrum, kNoBin);
    if (wire.noise.amplitude >= P)
        wire.verdict.Fail(FLAG_NOISE,
                          Format("Сильный шум %2.3f Гц %3.1f В;", static_cast<double>(wire.noise.frequency),
                                 wire.noise.amplitude * kVoltsPerCount));
    wire.mean = spectrum.mean;
    wire.neg = wire.mean - spectrum.minimum;
    wire.pos = spectrum.maximum - wire.mean;
    if (wire.neg >= P || wire.pos >= P)
        wire.verdict.Fail(FLAG_PEAK_NOISE, Format("Пиковый шум -%3.1f/+%3.1f В;", wire.neg * kVoltsPerCount,
                                                  wire.pos * kVoltsPerCount));
    return wire;
}

// What the difference channel measured: B counts of UW, V volts.
struct DcMeasurement {
    double B = 0;
    double V = 0;
    double scale = 0;  // direct step: |U / V|
};

// The channel's MulU after the voltage test and the direct step's scale test or the inverse
// step's polarity test; unchanged when a test fails.
double RefinedMulU(const ChannelRecord& channel, const CalibrationReference& reference, bool inverse,
                   const DcMeasurement& m, double P, WireVerdict& wire0) {
    const double U = reference.U, d = reference.dScale;
    if (std::fabs(m.V) < (1 - d) * U || std::fabs(m.V) > (1 + d) * U) {
        wire0.Fail(FLAG_AMPLITUDE, Format("Напряжение %3.1fВ;", m.V));
        return channel.MulU;
    }
    if (!inverse) {
        if (std::fabs(m.scale - 1) > d) {
            wire0.Fail(FLAG_SCALE, Format("Масштаб %1.4f;", m.scale));
            return channel.MulU;
        }
        return std::fabs(U / m.B);
    }
    const double E = std::fabs(m.V + channel.expectedDc);
    if (E / kVoltsPerCount > 2 * P) {
        wire0.Fail(FLAG_POLARITY, Format("Нет переполюсовки %3.1fВ/%3.1fВ;", channel.expectedDc, m.V));
        return channel.MulU;
    }
    // The mean of the direct and the reversed volts per count.
    return (std::fabs(m.V) + std::fabs(channel.expectedDc)) / (2 * std::fabs(m.B));
}

void LogDcResults(ChannelRecord& channel, bool inverse, const DcWire (&wires)[2], const DcMeasurement& m) {
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile,
                 inverse ? "INVERT Mez=%u Chan=%u" : "DIRECT Mez=%u Chan=%u", channel.mezzanine,
                 channel.number);
    for (unsigned w = 0; w < 2; ++w)
        AppendResult(channel, Format("%u[Макс.шум %2.3f Гц %3.1f В;Пиков.шум -%3.1f/+%3.1f В],", w,
                                     static_cast<double>(wires[w].noise.frequency),
                                     wires[w].noise.amplitude * kVoltsPerCount, wires[w].neg * kVoltsPerCount,
                                     wires[w].pos * kVoltsPerCount));
    if (inverse)
        AppendResult(channel, Format("S[Напряжение %3.1f В;В/деление %1.5f],", m.V, channel.MulU));
    else
        AppendResult(channel, Format("S[Напряжение %3.1f В;Масштаб %1.4f;В/деление %1.3f],", m.V, m.scale,
                                     channel.MulU));
}

}  // namespace

SineThresholds SineThresholdsFor(const CalibrationReference& reference) {
    SineThresholds limits;
    limits.A = std::numbers::sqrt2 * reference.SinU;
    limits.aLow = (1 - reference.dScale) * limits.A / kVoltsPerCount;
    limits.aHigh = (1 + reference.dScale) * limits.A / kVoltsPerCount;
    limits.L = reference.PeakNoiseU / kVoltsPerCount + (limits.aHigh - limits.aLow);
    limits.fLow = reference.SinHz * (1 - reference.dHz);
    limits.fHigh = reference.SinHz * (1 + reference.dHz);
    return limits;
}

SineVerdict JudgeSinus(const int16_t* wire0, const int16_t* wire1, const CalibrationReference& reference,
                       PairSpectrumTransform transform) {
    const SineFindings found = FindSine(wire0, wire1, reference, transform);
    if (found.Passed()) return SineVerdict{true, {}};
    return SineVerdict{false, FailureText(found.wires[0].verdict, found.wires[1].verdict)};
}

bool AnalyseSinus(ChannelRecord& channel, const CalibrationReference& reference,
                  PairSpectrumTransform transform) {
    const SineFindings found =
        FindSine(channel.samples[STREAM_W0], channel.samples[STREAM_W1], reference, transform);
    const SineWire(&wires)[2] = found.wires;
    channel.resultText.clear();
    channel.failureText.clear();
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "SINUS Mez=%u Chan=%u", channel.mezzanine, channel.number);
    for (unsigned w = 0; w < 2; ++w) AppendResult(channel, SineResultPiece(w, wires[w]));
    channel.measured = StepMeasurements{};
    channel.measured.sine = true;
    for (unsigned w = 0; w < 2; ++w) {
        channel.measured.sineHz[w] = wires[w].frequency;
        channel.measured.sineV[w] = wires[w].a * kVoltsPerCount;
    }

    if (found.testsPassed) LogSineCoefficients(found);
    if (!found.Passed()) return Fail(channel, wires[0].verdict, wires[1].verdict);
    StoreSineCoefficients(channel, found);
    channel.state = CS_SINE_DONE;
    return true;
}

bool AnalyseDc(ChannelRecord& channel, const CalibrationReference& reference, bool inverse,
               PairSpectrumTransform transform) {
    const double P = reference.PeakNoiseU / kVoltsPerCount;
    ChannelSpectra spectra;
    AnalyseChannelBlock(channel.samples[STREAM_W0], channel.samples[STREAM_W1], reference, transform, spectra);
    DcWire wires[2] = {AnalyseDcWire(spectra.wire[0], P), AnalyseDcWire(spectra.wire[1], P)};
    DcMeasurement m;
    m.B = wires[0].mean * channel.Mul0 - (wires[1].mean - channel.Sub1);
    m.V = m.B * channel.MulU;
    if (!inverse) {
        m.scale = std::fabs(reference.U / m.V);
        channel.expectedDc = m.V > 0 ? reference.U : -reference.U;
    }
    const double mulU = RefinedMulU(channel, reference, inverse, m, P, wires[0].verdict);
    if (MulUFits(mulU))
        channel.MulU = mulU;
    else
        wires[0].verdict.Fail(FLAG_RANGE, RangePiece(channel.Mul0, channel.Sub1, mulU));
    channel.rom.mulU = MulUWord(channel.MulU);
    LogDcResults(channel, inverse, wires, m);
    (inverse ? channel.measured.inverse : channel.measured.direct) = true;
    (inverse ? channel.measured.inverseV : channel.measured.directV) = m.V;

    if ((wires[0].verdict.flags & wires[1].verdict.flags) != kAllPassed)
        return Fail(channel, wires[0].verdict, wires[1].verdict);
    channel.state = inverse ? CS_INVERT_DONE : CS_DIRECT_DONE;
    return true;
}
