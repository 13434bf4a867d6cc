#pragma once
// Which requests the bench's faults hit: every request of a fault's code on its board is
// counted, and the fault applies to those after its `skip` first ones, `count` of them (all
// when count is 0). Shared by the library (requests as they are accepted) and the boards'
// threads (operations inside a driver-side step, the firmware's answers).
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "bench/bench.h"

namespace boardsim {

class FaultBook {
  public:
    explicit FaultBook(const Bench& bench) : bench_(bench) {}
    FaultBook(const FaultBook&) = delete;
    FaultBook& operator=(const FaultBook&) = delete;

    // The bench's fault of board (16: the library) and code, or null; nothing is counted.
    const FaultSpec* Find(uint32_t board, uint32_t code) const;
    // Counts one request of the code; its fault when it applies to this one, else null.
    const FaultSpec* Take(uint32_t board, uint32_t code);

  private:
    const Bench& bench_;
    std::mutex m_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> seen_;
};

}  // namespace boardsim
