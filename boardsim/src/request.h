#pragma once
// An accepted asynchronous request, with copies of everything it needs: the host may free its
// arguments as soon as VEXOIOCtl has returned.
#include <cstdint>
#include <string>

#include "common/vexo_ioctl.h"
#include "fault.h"
#include "firmware_module.h"
#include "net_address.h"
#include "program_loader.h"

namespace boardsim {

struct Request {
    uint32_t code = 0;
    SetPciRequest pci{};
    NetAddress net;
    LoadSource load;
    uint32_t loadFlags = 0;
    bool faulted = false;  // the bench's fault for the code applies
    FaultSpec fault;
};

}  // namespace boardsim
