/*
 * Asks the simulator library for a channel's gains and zeros. Both these and ROM words become
 * Mul0, Sub1 and MulU, so they can be compared. A failed load leaves the entry null, and Channel
 * then returns nothing.
 */
#include "sim_inspection.h"

#include "common/vexo_ioctl.h"

namespace tirm_e2e {

SimulatorInspection::SimulatorInspection(const std::string& libraryPath)
    : module_(platform::Module::Load(libraryPath)) {
    if (module_.IsLoaded()) entry_ = module_.Symbol("VEXOIOCtl");
}

SimulatorInspection::~SimulatorInspection() {
    module_.Free();
}

std::optional<boardsim::SimTirmChannel> SimulatorInspection::Channel(uint32_t board, uint32_t address) const {
    if (!entry_) return std::nullopt;
    auto call = reinterpret_cast<PFN_VEXOIOCtl>(entry_);
    boardsim::SimTirmChannel channel{};
    uint32_t written = 0;
    uint32_t result = call(board, boardsim::VEXOSIM_IOCTL_GET_TIRM_CHANNEL, &address, sizeof address,
                           &channel, sizeof channel, &written);
    if (result != boardsim::RET_OK) return std::nullopt;
    return channel;
}

TrueCoefficients TrueCoefficientsOf(const boardsim::SimTirmChannel& c) {
    // If each reading is zero + gain * x, Mul0 * reading0 + Sub1 equals reading1: gains 2 and 4
    // with zeros 10 and 30 give 2, 10 and MulU 0.25.
    double mul0 = c.gain1 / c.gain0;
    return {mul0, c.zero1 - c.zero0 * mul0, 1.0 / c.gain1};
}

RomCoefficients DecodeRom(uint16_t mul0, uint16_t sub1, uint16_t mulU) {
    // The int16_t cast keeps negative offsets: 0xFFFE becomes -2, not 65534.
    return {mul0 / 32768.0, static_cast<double>(static_cast<int16_t>(sub1)), mulU / 65536.0};
}

}  // namespace tirm_e2e
