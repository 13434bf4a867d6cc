#pragma once
// An accepted asynchronous request, with copies of everything it needs: the host may free its
// arguments as soon as VEXOIOCtl has returned, but for the buffers a request writes into (the
// destination of READBLOCK, the record of a driver-side step), which must live until the
// result has come. The buffers of the copies are taken from and given back to the board's
// spares (BoardRunner), so that a request of the same size allocates nothing; a block operation
// that runs while it is accepted needs no copy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/net_address.h"
#include "blockops/block_operation.h"
#include "blockops/vexo_test_step.h"
#include "board/program_loader.h"
#include "common/vexo_ioctl.h"
#include "faults/fault.h"
#include "firmware/firmware_module.h"

namespace boardsim {

struct Request {
    uint32_t code = 0;
    SetPciRequest pci{};
    NetAddress net;
    LoadSource load;
    uint32_t loadFlags = 0;
    // Block operations: the area, a copy of the host's data (all but READ) and, for READ, the
    // host buffer the data go to when the operation runs.
    uint32_t blockAddress = 0;
    uint32_t blockSize = 0;
    std::vector<uint8_t> blockData;
    void* readDestination = nullptr;
    // A block operation that ran while it was accepted (BoardRunner::PostBlock): its outcome,
    // reported by the board's thread in its turn.
    std::optional<BlockOutcome> ranAtOnce;
    // Driver-side steps: the inputs of the host's record and the record the outputs go to.
    TestStepInputs test;
    VEXOTestRequest* record = nullptr;
    const FaultSpec* fault = nullptr;  // the bench's fault for the code, when it applies
};

}  // namespace boardsim
