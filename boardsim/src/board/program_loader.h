#pragma once
// The checks and the unpacking of a load request: which program ends up on the board and
// which bytes go where in its memory, or the words of the failed result.
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_memory.h"
#include "boardsim/out_file.h"
#include "common/vexo_ioctl.h"
#include "firmware/firmware_module.h"

namespace boardsim {

struct LoadSource {
    enum class Kind { File, Memory, Flash } kind = Kind::File;
    std::string path;   // File
    std::string bytes;  // Memory: copied when the request was accepted
};

struct LoadPlan {
    VEXOResult error{};  // all zero: the load works
    ProgramInfo program;
    std::vector<Section> sections;
};

// code is VEXOIOCTL_LOAD_OUTFILE or VEXOIOCTL_LOAD_IMAGEFILE.
LoadPlan PlanLoad(uint32_t code, const LoadSource& source, uint32_t loadFlags, uint32_t boardCpu,
                  bool flashHoldsImage, const BoardMemory& memory);

}  // namespace boardsim
