/*
 * Converts an OutFile to and from its byte form: a header, a table with one entry for each
 * section, then the bytes of the sections. Encoder and decoder use the same fixed header offsets,
 * so a change to one needs the same change in the other. The limits on processor type, section
 * count and address range are checked when decoding, not when encoding.
 */
#include "boardsim/out_file.h"

#include "files/byte_io.h"

namespace boardsim {

namespace {
constexpr std::string_view kMagic = "VXOF";
constexpr size_t kSectionEntrySize = 12;
}  // namespace

// The sum wraps at 32 bits. The cast matters where char is signed: a byte 0xFF has to add 255, not
// -1.
uint32_t ByteSum(std::string_view bytes) {
    uint32_t sum = 0;
    for (char c : bytes) sum += static_cast<uint8_t>(c);
    return sum;
}

bool LooksLikeOutFile(std::string_view bytes) {
    // Input under four bytes gives a shorter piece that compares unequal, so any length may be
    // passed.
    return bytes.substr(0, 4) == kMagic;
}

std::string EncodeOutFile(const OutFile& out) {
    std::string data;
    std::string table;
    // Offsets in the table count from the start of the file. With two sections of 100 and 8 bytes
    // the data starts at header + 24, and the second section lies at header + 124.
    size_t offset = kOutFileHeaderSize + kSectionEntrySize * out.sections.size();
    for (const auto& s : out.sections) {
        PutU32(table, s.address);
        PutU32(table, static_cast<uint32_t>(s.bytes.size()));
        // Has to come before the append, while data.size() is still the start of this section.
        PutU32(table, static_cast<uint32_t>(offset + data.size()));
        data.append(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
    }
    std::string file(kMagic);
    PutU32(file, kOutFileVersion);
    PutU32(file, out.cpuType);
    PutU32(file, out.entryPoint);
    PutName(file, out.programName, kProgramNameField);
    PutU32(file, static_cast<uint32_t>(out.sections.size()));
    PutU32(file, ByteSum(data));
    return file + table + data;
}

bool DecodeOutFile(std::string_view bytes, OutFile& out, std::string& why) {
    // Nothing of an earlier decode remains. Use out just when the result is true, as header fields
    // may be set before a later check fails.
    out = OutFile();
    if (!LooksLikeOutFile(bytes)) {
        why = "not an out file";
        return false;
    }
    // The reads at fixed offsets below rely on this check.
    if (bytes.size() < kOutFileHeaderSize) {
        why = "out file shorter than its header";
        return false;
    }
    if (GetU32(bytes, 4) != kOutFileVersion) {
        why = "unknown out file version " + std::to_string(GetU32(bytes, 4));
        return false;
    }
    out.cpuType = GetU32(bytes, 8);
    if (out.cpuType < 1 || out.cpuType > 3) {
        why = "unknown processor type " + std::to_string(out.cpuType);
        return false;
    }
    out.entryPoint = GetU32(bytes, 12);
    if (!GetName(bytes, 16, kProgramNameField, out.programName)) {
        why = "program name not terminated";
        return false;
    }
    uint32_t count = GetU32(bytes, 32);
    if (count < 1 || count > kMaxSections) {
        why = "section count " + std::to_string(count) + " outside 1..64";
        return false;
    }
    // The count is already limited here, so the product stays small.
    size_t dataStart = kOutFileHeaderSize + kSectionEntrySize * count;
    if (bytes.size() < dataStart) {
        why = "section table cut off";
        return false;
    }
    // The checksum covers the bytes behind the table, not the header or the table itself.
    if (ByteSum(bytes.substr(dataStart)) != GetU32(bytes, 36)) {
        why = "checksum wrong";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = kOutFileHeaderSize + kSectionEntrySize * i;
        // Held in 64 bits so that the sums below cannot wrap and slip past the limits.
        uint64_t address = GetU32(bytes, entry);
        uint64_t size = GetU32(bytes, entry + 4);
        uint64_t offset = GetU32(bytes, entry + 8);
        if (size == 0 || offset < dataStart || offset + size > bytes.size() ||
            address + size > 0x100000000ull) {
            why = "section " + std::to_string(i) + " outside the file or the address space";
            out = OutFile();
            return false;
        }
        Section s;
        s.address = static_cast<uint32_t>(address);
        s.bytes.assign(reinterpret_cast<const uint8_t*>(bytes.data()) + offset,
                       reinterpret_cast<const uint8_t*>(bytes.data()) + offset + size);
        out.sections.push_back(std::move(s));
    }
    return true;
}

}  // namespace boardsim
