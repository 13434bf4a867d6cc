#pragma once
// The fixed line layout shared by every log line, and the line builder that hands a line to
// the sinks. Layout (54-character prefix, then the text, then CR LF):
//   level(5) ':' board(3) ':' source(5) ':' whole(10) '.' fraction(3) ':' file(16, right-aligned)
//   '(' line(4) ')' ':' text CR LF
#include <cstddef>
#include <cstdint>

constexpr uint8_t kHostBoardByte = 0x0B;     // board byte of lines written by the host PC
constexpr size_t kLogLineBufferSize = 1024;  // line, CR LF and a terminating zero
constexpr size_t kLogPrefixLength = 54;
constexpr size_t kLogMaxText = kLogLineBufferSize - kLogPrefixLength - 3;  // 967

// Names of the columns; values above the last index show the last name ("?????").
const char* LogLevelName(uint32_t level);
const char* LogSourceName(uint32_t source);

// Builds one line into out (at least kLogLineBufferSize bytes) and returns its length up to
// and including the LF; out is zero-terminated. A text longer than kLogMaxText is cut at a
// UTF-8 character boundary. Every control character inside the text (CR and LF among them,
// see control_chars.h) becomes a space.
size_t FormatLogLine(char* out, uint32_t source, const char* file, uint8_t boardByte, uint32_t whole,
                     uint32_t fraction, uint32_t level, uint16_t line, const char* text);

// LogLine for a caller that has put the text (textLength <= kLogMaxText bytes) into buffer (kLogLineBufferSize bytes) behind the room for the prefix: the
// prefix, CR LF and a zero are written around it and the line is sent. Levels and sources
// are limited as by LogLine; control characters are blanked here. Returns the length of the line.
int LogLineInPlace(char* buffer, size_t textLength, uint32_t source, const char* file, uint8_t boardByte,
                   uint32_t whole, uint32_t fraction, uint32_t level, uint16_t line);

// Every CR and LF in the text becomes a space.
void BlankLineBreaks(char* text, size_t length);
// Copies the text with every CR and LF written as a space.
void CopyLogText(char* to, const char* text, size_t length);

// Builds the line and sends it to the file slots and the console. Returns its length.
int LogLine(uint32_t source, const char* file, uint8_t boardByte, uint32_t whole, uint32_t fraction,
            uint32_t level, uint16_t line, const char* text);

// Largest length <= limit at which text (of length len) can be cut without splitting a UTF-8
// character.
size_t Utf8CutLength(const char* text, size_t len, size_t limit);
// Length of text without a UTF-8 character that is cut off at its end.
size_t Utf8CompleteLength(const char* text, size_t len);
