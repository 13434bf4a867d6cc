/*
 * Answers a query about one channel by working its wires out afresh from the bench and reading its
 * ROM record from the store, so no running channel object is involved. Every check comes before
 * the output is written, and the reported size stays 0 unless the call succeeds.
 */
#include "tirm/tirm_inspection.h"

#include <cstring>

#include "boardsim/sim_codes.h"
#include "tirm/wire_model.h"

namespace boardsim {

uint32_t InspectTirmChannel(const TirmBench& bench, MezRomStore& roms, uint32_t board, const void* in,
                            uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize) {
    if (realOutSize) *realOutSize = 0;
    if (board >= VEXO_MAX_BOARDS) return RET_NO_ROOM;
    uint32_t address = 0;
    // The input must be exactly the 4 address bytes, while the output buffer may be larger than
    // the record.
    if (!in || inSize != sizeof address || !out || outSize < sizeof(SimTirmChannel)) return RET_BAD_ARGUMENTS;
    std::memcpy(&address, in, sizeof address);
    // Tested before the cast to 16 bits, which would turn 0x10005 into channel 5.
    if (address > 0xFFF || !bench.boards[board].HasChannel(static_cast<uint16_t>(address)))
        return RET_BAD_ARGUMENTS;
    uint16_t channel = static_cast<uint16_t>(address);
    ChannelWires wires = TrueWires(bench, board, channel);
    const TirmChannelSetup* setup = bench.ChannelSetup(board, channel);
    TirmChannelFaults faults = setup ? setup->faults : TirmChannelFaults{};
    MezRomRecord rom = roms.Read(board, channel);

    SimTirmChannel c{};
    c.zero0 = wires.wires.zero[0];
    c.gain0 = wires.wires.gain[0];
    c.zero1 = wires.wires.zero[1];
    c.gain1 = wires.wires.gain[1];
    // A noise fault replaces the bench's noise even when its value is 0.
    c.noise = faults.noise.value_or(bench.noise);
    c.phase = wires.phase;
    c.romMul0 = rom.mul0;
    c.romSub1 = static_cast<uint16_t>(rom.sub1);
    c.romMulU = rom.mulU;
    // 0xFFFF reports that no wire is broken.
    c.brokenWire = faults.brokenWire ? static_cast<uint16_t>(*faults.brokenWire) : 0xFFFF;
    c.silentRom = faults.silentRom ? 1 : 0;
    c.silentWrite = faults.silentWrite ? 1 : 0;
    c.scriptSteps = static_cast<uint32_t>(bench.ScriptOf(board, channel).size());
    std::memcpy(out, &c, sizeof c);
    if (realOutSize) *realOutSize = sizeof c;
    return RET_OK;
}

}  // namespace boardsim
