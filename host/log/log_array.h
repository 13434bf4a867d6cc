#pragma once
// Typed array dumps and the rendering of board messages as log lines.
//
// Element type codes: low nibble = element size, high nibble = representation
// (0 hexadecimal, 1 unsigned decimal, 2 characters, 3 signed decimal):
//   0x01 0x02 0x04  " 0x" + 2/4/8 hex digits       0x11 0x12 0x14  " " + 3/5/10 decimal digits
//   0x31 0x32 0x34  " " + sign + 3/5/10 digits     0x21            " '" + the characters + "'"
// Any other code renders like 0x01. The LogArray/LogArrayLines C functions are in log_api.h.
#include <cstddef>
#include <cstdint>

constexpr uint8_t kArrayHex8 = 0x01;
constexpr uint8_t kArrayHex16 = 0x02;
constexpr uint8_t kArrayHex32 = 0x04;
constexpr uint8_t kArrayChars = 0x21;

// Bytes one element of the type occupies in the array.
size_t ArrayElementSize(uint8_t type);

// Builds the text of one LogArray line (prefix, elements), cut to fit a log line.
// Returns its length; out must hold at least outSize bytes and is zero-terminated.
size_t FormatArrayText(char* out, size_t outSize, const char* prefix, const void* array, uint8_t type,
                       uint16_t count);

// Logs a message that a board sent and nobody claimed (its source word already carries the
// board index): a debug text (destination bits 16..31 == 0x0B10) as a board line, anything
// else as a dump of 32-bit words with the prefix given at dumpLevel. Only the first `size`
// bytes are read; fields or text past them are rendered from what lies inside.
void LogBoardMessage(const uint8_t* message, size_t size, int dumpLevel = 3, const char* dumpPrefix = "<--");

// The debug text alone: renders it when the message is one (returns true), else returns false.
bool LogBoardDebugText(const uint8_t* message, size_t size);
