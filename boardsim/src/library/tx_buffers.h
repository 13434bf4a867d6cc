#pragma once
// Buffers for messages to boards: VEXOIOCTL_ALLOC_MES_TO_BOARD hands one out, and
// VEXOIOCTL_SEND_MES_TO_BOARD takes it back with its bytes. Only addresses handed out for that
// board are taken back; whatever is still out when the library is destroyed is freed with it.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "common/vexo_ioctl.h"

namespace boardsim {

class TxBuffers {
  public:
    // The address of a new zero-filled buffer of size bytes.
    void* Allocate(uint32_t board, uint32_t size);
    // Takes the buffer back; false when the address was not handed out for this board.
    bool Take(uint32_t board, const void* address, std::vector<uint8_t>& bytes);
    size_t Outstanding(uint32_t board);

  private:
    std::mutex m_;
    std::map<const void*, std::vector<uint8_t>> out_[VEXO_MAX_BOARDS];
};

}  // namespace boardsim
