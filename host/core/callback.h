#pragma once
// The function the library calls for every completed request and for its own events.
#include <cstdint>
#include <string>

#include "common/vexo_ioctl.h"

struct HostState;

extern "C" uint32_t VEXO_CALL LibraryCallback(uint32_t board, uint32_t code, void* in, uint32_t inSize,
                                              void* out, uint32_t outSize, uint32_t* realOutSize);

// The same, on a given host (LibraryCallback uses the active host).
uint32_t HandleLibraryCallback(HostState& host, uint32_t board, uint32_t code, void* in, uint32_t inSize,
                               void* out, uint32_t outSize, uint32_t* realOutSize);

// One ERROR line with the five words of a result record.
void LogVEXOResult(const VEXOResult& result);
void LogVEXOResult(const void* record, uint32_t size);

// Name line of a result code ("VEXOIOCTL_CONNECT_RESULT\n"), or null for other codes.
const char* ResultName(uint32_t code);
// "board %u (index=%u)" or "board %u (ip=%s)".
std::string BoardName(const HostState& host, uint32_t board);
