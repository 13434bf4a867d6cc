#pragma once
// The simulator's inspection request for a TIRM channel's true wires and its ROM record, asked
// of the library that the host in this process has loaded (loading the same file again gives
// the same library, with its boards).
#include <cstdint>
#include <optional>
#include <string>

#include "boardsim/sim_codes.h"
#include "platform/module.h"

namespace tirm_e2e {

class SimulatorInspection {
  public:
    explicit SimulatorInspection(const std::string& libraryPath);
    ~SimulatorInspection();
    SimulatorInspection(const SimulatorInspection&) = delete;
    SimulatorInspection& operator=(const SimulatorInspection&) = delete;

    bool Ready() const { return entry_ != nullptr; }
    // The channel at that address of the board's map, or nothing when the library refuses.
    std::optional<boardsim::SimTirmChannel> Channel(uint32_t board, uint32_t address) const;

  private:
    platform::Module module_;
    void* entry_ = nullptr;
};

// What a calibration of the channel should find.
struct TrueCoefficients {
    double Mul0, Sub1, MulU;
};
TrueCoefficients TrueCoefficientsOf(const boardsim::SimTirmChannel& channel);

// The coefficients that the ROM words stand for: Mul0 = word / 32768, Sub1 the signed word,
// MulU = word / 65536.
struct RomCoefficients {
    double Mul0, Sub1, MulU;
};
RomCoefficients DecodeRom(uint16_t mul0, uint16_t sub1, uint16_t mulU);

}  // namespace tirm_e2e
