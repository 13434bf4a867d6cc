// Fuzz target: the simulator's out and image files, as a load sees them. The first byte chooses
// the kind, the board's processor and its exchange buffer; the rest is the file. Checked: a file
// that decodes is encoded to bytes that decode to the same program, and a load either fails
// with a result or places only sections that lie in the board's memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/board_memory.h"
#include "board/program_loader.h"
#include "boardsim/image_file.h"
#include "boardsim/out_file.h"
#include "common/vexo_ioctl.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameSections(const std::vector<boardsim::Section>& a, const std::vector<boardsim::Section>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].address != b[i].address || a[i].bytes != b[i].bytes) return false;
    return true;
}

void CheckOutRoundTrip(std::string_view bytes) {
    boardsim::OutFile out;
    std::string why;
    if (!boardsim::DecodeOutFile(bytes, out, why)) {
        Check(!why.empty());
        return;
    }
    boardsim::OutFile again;
    Check(boardsim::DecodeOutFile(boardsim::EncodeOutFile(out), again, why));
    Check(again.cpuType == out.cpuType && again.entryPoint == out.entryPoint &&
          again.programName == out.programName && SameSections(again.sections, out.sections));
}

void CheckImageRoundTrip(std::string_view bytes) {
    boardsim::ImageFile image;
    std::string why;
    if (!boardsim::DecodeImageFile(bytes, image, why)) {
        Check(!why.empty());
        return;
    }
    boardsim::ImageFile again;
    Check(boardsim::DecodeImageFile(boardsim::EncodeImageFile(image), again, why));
    Check(again.cpuType == image.cpuType && again.parts.size() == image.parts.size());
    for (size_t i = 0; i < image.parts.size(); ++i)
        Check(again.parts[i].kind == image.parts[i].kind && again.parts[i].bytes == image.parts[i].bytes &&
              (image.parts[i].kind == boardsim::ImagePartKind::Out ||
               again.parts[i].loadAddress == image.parts[i].loadAddress));
}

void CheckLoad(uint32_t code, std::string bytes, uint32_t cpu, const boardsim::BoardMemory& memory) {
    boardsim::LoadSource source;
    source.kind = boardsim::LoadSource::Kind::Memory;
    source.bytes = std::move(bytes);
    boardsim::LoadPlan plan = boardsim::PlanLoad(code, source, 0, cpu, false, memory);
    const VEXOResult& e = plan.error;
    if (e.VEXOIOCtlErr | e.VEXOError | e.VEXODriverError | e.WinSockErr | e.WinAPIErr) return;
    for (const auto& s : plan.sections)
        Check(memory.Contains(s.address, static_cast<uint32_t>(s.bytes.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t choice = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    uint32_t cpu = 1 + (choice >> 1) % 3;
    static const boardsim::BoardMemory small(0x80000000, 0x1000), large(0x00100000, 0x10000);
    const boardsim::BoardMemory& memory = (choice & 0x80) ? large : small;
    if (choice & 1) {
        CheckImageRoundTrip(bytes);
        CheckLoad(VEXOIOCTL_LOAD_IMAGEFILE, std::string(bytes), cpu, memory);
    } else {
        CheckOutRoundTrip(bytes);
        CheckLoad(VEXOIOCTL_LOAD_OUTFILE, std::string(bytes), cpu, memory);
    }
    return 0;
}
