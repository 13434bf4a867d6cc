#pragma once
// VEXOSIM_IOCTL_GET_TIRM_CHANNEL (boardsim/sim_codes.h): what the tests learn about a simulated
// TIRM channel. Everything but the ROM record follows from the bench alone, so the request
// needs nothing of the board's thread.
#include <cstdint>

#include "tirm/mezrom_store.h"
#include "tirm/tirm_bench.h"

namespace boardsim {

// RET_NO_ROOM for a board of 16 or more, RET_BAD_ARGUMENTS for a wrong input or output or an
// address that is no channel of the board's map.
uint32_t InspectTirmChannel(const TirmBench& bench, MezRomStore& roms, uint32_t board, const void* in,
                            uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize);

}  // namespace boardsim
