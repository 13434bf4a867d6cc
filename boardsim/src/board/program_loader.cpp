/*
 * Turns a load request into a plan, which holds either the program's description and sections or
 * the error words to report. PlanLoad takes the bytes from flash, a file or the request itself,
 * decodes them as an out file or an image, and checks the result against the board's CPU type and
 * memory. It writes nothing to the memory, which serves here for its size and its address ranges.
 */
#include "board/program_loader.h"

#include "boardsim/image_file.h"
#include "boardsim/sim_codes.h"
#include "platform/file.h"

namespace boardsim {

namespace {

// Starts from a fresh plan, so sections gathered before the failure are not handed on. The second
// word carries a load error or the CPU type found in the file, the third the system's error from
// reading the file.
LoadPlan Failed(uint32_t simError, uint32_t vexoError = 0, uint32_t apiError = 0) {
    LoadPlan plan;
    plan.error.VEXOIOCtlErr = simError;
    plan.error.VEXOError = vexoError;
    plan.error.WinAPIErr = apiError;
    return plan;
}

// The program kept in the flash of a board whose bench says that the flash holds one.
LoadPlan FlashProgram(uint32_t boardCpu) {
    LoadPlan plan;
    plan.program.name = "flashboot";
    plan.program.cpuType = boardCpu;
    plan.program.entryPoint = 0x00000400;
    plan.program.origin = "flash";
    Section s;
    // The section starts at the entry point set above, so the two have to change together.
    s.address = 0x400;
    s.bytes.assign(64, 0xA5);
    plan.sections.push_back(std::move(s));
    return plan;
}

// The largest file of the kind that a board can take: its tables and, at most, the board's whole
// memory. Anything larger is refused before it is read.
uint64_t LargestLoadFile(uint32_t code, const BoardMemory& memory) {
    constexpr uint64_t kOutTables = kOutFileHeaderSize + 12u * kMaxSections;
    // Each file in an image may itself be an out file with a full set of tables, so the allowance
    // for those is multiplied by the number of files along with the image's own entries.
    constexpr uint64_t kImageTables = kImageHeaderSize + (kImageEntrySize + kOutTables) * kMaxImageFiles;
    uint64_t memoryBytes = static_cast<uint64_t>(kL2Size) + memory.BufferSize();
    return memoryBytes + (code == VEXOIOCTL_LOAD_OUTFILE ? kOutTables : kImageTables);
}

bool FitsMemory(const std::vector<Section>& sections, const BoardMemory& memory) {
    for (const auto& s : sections)
        if (!memory.Contains(s.address, static_cast<uint32_t>(s.bytes.size()))) return false;
    return true;
}

}  // namespace

LoadPlan PlanLoad(uint32_t code, const LoadSource& source, uint32_t loadFlags, uint32_t boardCpu,
                  bool flashHoldsImage, const BoardMemory& memory) {
    LoadPlan plan;
    if (source.kind == LoadSource::Kind::Flash) {
        if (!flashHoldsImage) return Failed(SIMERR_FLASH_EMPTY);
        plan = FlashProgram(boardCpu);
        plan.program.loadFlags = loadFlags;
        // The flash program returns here, past the decoding and the memory check that file and
        // memory sources go through.
        return plan;
    }
    std::string bytes;
    if (source.kind == LoadSource::Kind::File) {
        platform::FileReadError why;
        if (!platform::ReadWholeFile(source.path, LargestLoadFile(code, memory), bytes, &why))
            return Failed(SIMERR_FILE_READ, 0, why.systemError);
    } else {
        bytes = source.bytes;
    }

    std::string why;
    if (code == VEXOIOCTL_LOAD_OUTFILE) {
        // Checked from the general to the particular, so that a file of the wrong kind, a damaged
        // one and one for another CPU each give their own error.
        if (!LooksLikeOutFile(bytes)) return Failed(SIMERR_FILE_KIND, LOADERR_NOT_OUTFILE);
        OutFile out;
        if (!DecodeOutFile(bytes, out, why)) return Failed(SIMERR_FILE_INVALID, LOADERR_DAMAGED);
        if (out.cpuType != boardCpu) return Failed(SIMERR_FILE_CPU, out.cpuType);
        plan.program = {out.programName, out.cpuType, out.entryPoint, loadFlags, "out file"};
        plan.sections = std::move(out.sections);
    } else {
        if (!LooksLikeImageFile(bytes)) return Failed(SIMERR_FILE_KIND, LOADERR_NOT_IMAGE);
        ImageFile image;
        if (!DecodeImageFile(bytes, image, why)) return Failed(SIMERR_FILE_INVALID, LOADERR_DAMAGED);
        if (image.cpuType != boardCpu) return Failed(SIMERR_FILE_CPU, image.cpuType);
        plan.program = {image.programName, image.cpuType, image.entryPoint, loadFlags, "image"};
        for (auto& part : image.parts) {
            if (part.kind == ImagePartKind::Out) {
                OutFile out;
                DecodeOutFile(part.bytes, out, why);  // checked by DecodeImageFile
                // The sections of the out files and the raw parts go into one list in the order of
                // the image's parts.
                for (auto& s : out.sections) plan.sections.push_back(std::move(s));
            } else {
                Section s;
                s.address = part.loadAddress;
                s.bytes.assign(part.bytes.begin(), part.bytes.end());
                plan.sections.push_back(std::move(s));
            }
        }
    }
    // Checked once for both formats, after the sections are complete, so one bad section refuses
    // the whole program before the caller gets any of it.
    if (!FitsMemory(plan.sections, memory)) return Failed(SIMERR_FILE_INVALID, LOADERR_OUTSIDE_MEMORY);
    return plan;
}

}  // namespace boardsim
