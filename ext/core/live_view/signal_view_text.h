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

// The DC levels, the sample count and the spectrum's strongest line, a line each (the sine
// verdict, sineCheckText, goes on a line of its own below them).
std::vector<std::string> SignalFigureLines(const SignalSnapshot& shown);

// The half-height of the traces' plot in volts: the largest magnitude of the three traces, at
// least 1 V.
double TraceScale(const SignalSnapshot& shown);

// The height of the spectrum's plot: its strongest bin but DC (at least 1e-9 V).
double SpectrumTop(const SignalSnapshot& shown);
