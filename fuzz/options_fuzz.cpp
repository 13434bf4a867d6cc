// Fuzz target: the command line. The input's zero bytes separate the words; every word list is
// parsed, and what comes out must stay within the tables and codes the host relies on.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "log/log_sinks.h"
#include "options/options.h"

namespace {

void Discard(const void*, size_t) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (LogSetConsoleWriter(Discard, false), true);
    (void)quiet;
    std::vector<std::string> words = fuzzinput::Pieces(data, size, 64);
    std::vector<const char*> argv{"vexoio"};
    for (const auto& w : words) argv.push_back(w.c_str());
    ParsedOptions out;
    ParseOptions(static_cast<int>(argv.size()), argv.data(), "/opt/vexo/", out);
    Check(out.boardCount <= kMaxBoards);
    Check(out.exitCode >= 0 && out.exitCode <= 2);
    for (uint32_t b = 0; b < out.boardCount; ++b) {
        const BoardConfig& c = out.boards[b];
        Check(c.IP && c.ImageFile && c.OutFile);
        Check(c.CpuType >= CPU_TMS6713 && c.CpuType <= CPU_TMS6424);
        Check(c.BlockTestMode <= 2);
        Check(c.BufSize <= kMaxBufSize);
        Check(c.MesSize >= kMinMesSize && c.MesSize <= kMaxMesSize);
    }
    return 0;
}
