#pragma once
// What both views write and scale in a live signal view, from its snapshot: the caption, the
// lines of figures above the plots, the volts of the traces' scale and the top of the spectrum.
#include <cstdint>
#include <string>
#include <vector>

#include "live_view/signal_view_model.h"

// "Сигнал: плата B, мезонин M, канал C", the numbers as the tree shows them.
std::string SignalViewTitle(uint32_t board, uint32_t mezzanine, uint32_t channel);

// Volts with two decimals: "1.25 В".
std::string VoltsText(double volts);

// The DC levels, the time base with the samples on the screen, the rate and the trigger, and
// the spectrum's strongest line over the samples it took, a line each (the sine verdict,
// sineCheckText, goes on a line of its own below them).
std::vector<std::string> SignalFigureLines(const SignalSnapshot& shown);

// The traces in the legend, in the order the views draw them (wire 0, wire 1, difference).
inline constexpr const char* kTraceNames[] = {"Провод 0", "Провод 1", "Разница"};
// The button and key that stop and start the screen.
inline constexpr const char* kFreezeText = "Стоп (пробел)";
inline constexpr const char* kRunText = "Пуск (пробел)";
inline constexpr const char* kFrozenMark = "остановлено";
// "Развёртка: 100 мс" for the time base's control.
std::string TimeBaseText(unsigned milliseconds);

// The half-height of the traces' plot in volts: the largest magnitude of the three screens,
// at least 1 V, rounded up to a whole step of its volt ticks.
double TraceScale(const SignalSnapshot& shown);

// An axis tick at its value with its label.
struct AxisTick {
    double value;
    std::string label;
};
// Volts from -scale to +scale ("-200 В"), milliseconds of the screen from 0 ("20 мс"), the
// spectrum's hertz 0..250 ("50 Гц") and its decibels (below).
// least: the fewest intervals (a low plot asks for fewer, so that its labels do not overlap).
std::vector<AxisTick> VoltTicks(double scale, unsigned least = 4);
std::vector<AxisTick> TimeTicks(unsigned timeBaseMs);
std::vector<AxisTick> FrequencyTicks();
std::vector<AxisTick> DecibelTicks(double topDb, double bottomDb, unsigned least = 4);
// The fewest intervals for a plot of that height whose labels are lineHeight high: 4, fewer on
// a low plot, at least 1.
unsigned TickIntervalsFor(int plotHeight, int lineHeight);

// A bin's amplitude in decibels against 1 V (dBV), at least kFloorDb.
inline constexpr double kFloorDb = -120;
double Decibels(double volts);
// The spectrum's axis in dB: from the strongest bin but DC rounded up to 10 dB, down 80 dB.
inline constexpr double kSpectrumRangeDb = 80;
double SpectrumTopDb(const SignalSnapshot& shown);
// The mark of the strongest line: "50.00 Гц, 3.21 В (10.1 дБ)".
std::string PeakMarkText(const SignalSnapshot& shown);
