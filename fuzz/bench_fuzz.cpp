// Fuzz target: the simulator's bench file, its TIRM sections included. Any text is either taken
// or refused with a reason; a refusal names a line and a position inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/bench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    boardsim::Bench bench;
    std::string error;
    if (!boardsim::ParseBench(text, "bench.ini", bench, error) && error.empty()) std::abort();
    return 0;
}
