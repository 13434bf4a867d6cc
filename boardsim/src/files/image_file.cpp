/*
 * Writes and reads an image: a fixed header, a table with one entry per part, then the bytes of
 * the parts. Encoding builds the table and the data side by side and joins them at the end.
 * Decoding checks each length before it reads behind it, then examines the parts one by one.
 */
#include "boardsim/image_file.h"

#include "boardsim/out_file.h"
#include "files/byte_io.h"

namespace boardsim {

namespace {
constexpr std::string_view kMagic = "VXIM";
}  // namespace

bool LooksLikeImageFile(std::string_view bytes) {
    // For fewer than four bytes substr returns what there is, which cannot match.
    return bytes.substr(0, 4) == kMagic;
}

std::string EncodeImageFile(const ImageFile& image) {
    std::string table;
    std::string data;
    size_t offset = kImageHeaderSize + kImageEntrySize * image.parts.size();
    for (const auto& p : image.parts) {
        PutU32(table, static_cast<uint32_t>(p.kind));
        PutU32(table, p.kind == ImagePartKind::Data ? p.loadAddress : 0);
        PutU32(table, static_cast<uint32_t>(p.bytes.size()));
        // The part's bytes are appended only after its entry, so data.size() is where they will
        // begin. Parts of 10 and 6 bytes get offset and offset + 10.
        PutU32(table, static_cast<uint32_t>(offset + data.size()));
        PutName(table, p.name, kImageEntryNameField);
        data += p.bytes;
    }
    std::string file(kMagic);
    PutU32(file, kImageFileVersion);
    PutU32(file, image.cpuType);
    PutU32(file, image.entryPoint);
    PutName(file, image.programName, kProgramNameField);
    PutU32(file, static_cast<uint32_t>(image.parts.size()));
    PutU32(file, ByteSum(data));
    return file + table + data;
}

bool DecodeImageFile(std::string_view bytes, ImageFile& image, std::string& why) {
    image = ImageFile();
    if (!LooksLikeImageFile(bytes)) {
        why = "not an image file";
        return false;
    }
    if (bytes.size() < kImageHeaderSize) {
        why = "image shorter than its header";
        return false;
    }
    if (GetU32(bytes, 4) != kImageFileVersion) {
        why = "unknown image version " + std::to_string(GetU32(bytes, 4));
        return false;
    }
    image.cpuType = GetU32(bytes, 8);
    image.entryPoint = GetU32(bytes, 12);
    if (!GetName(bytes, 16, kProgramNameField, image.programName)) {
        why = "program name not terminated";
        return false;
    }
    uint32_t count = GetU32(bytes, 32);
    // The count is bounded before it sizes the table, and at least one part is needed for the
    // check of the first part at the end.
    if (count < 1 || count > kMaxImageFiles) {
        why = "file count " + std::to_string(count) + " outside 1..64";
        return false;
    }
    size_t dataStart = kImageHeaderSize + kImageEntrySize * count;
    if (bytes.size() < dataStart) {
        why = "file table cut off";
        return false;
    }
    // The sum covers everything behind the table, including bytes that no entry refers to, but not
    // the header or the table; the entries get their own checks below.
    if (ByteSum(bytes.substr(dataStart)) != GetU32(bytes, 36)) {
        why = "checksum wrong";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = kImageHeaderSize + kImageEntrySize * i;
        ImagePart part;
        uint32_t kind = GetU32(bytes, entry);
        // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010,
        // not 0x10.
        uint64_t size = GetU32(bytes, entry + 8);
        uint64_t offset = GetU32(bytes, entry + 12);
        if (kind != 1 && kind != 2) {
            why = "file " + std::to_string(i) + " of unknown kind " + std::to_string(kind);
            image = ImageFile();
            return false;
        }
        // A part may end exactly at the end of the file.
        if (offset < dataStart || offset + size > bytes.size() ||
            !GetName(bytes, entry + 16, kImageEntryNameField, part.name)) {
            why = "file " + std::to_string(i) + " outside the image";
            image = ImageFile();
            return false;
        }
        part.kind = static_cast<ImagePartKind>(kind);
        part.loadAddress = GetU32(bytes, entry + 4);
        part.bytes = std::string(bytes.substr(offset, size));
        if (part.kind == ImagePartKind::Out) {
            // Decoded only as a check; the part keeps its packed bytes.
            OutFile out;
            std::string inner;
            if (!DecodeOutFile(part.bytes, out, inner)) {
                why = "packed file '" + part.name + "': " + inner;
                image = ImageFile();
                return false;
            }
        } else if (part.loadAddress + size > 0x100000000ull) {
            // An end of exactly 0x100000000 is still allowed, so a part may fill the last byte of
            // the address space.
            why = "data file '" + part.name + "' beyond the address space";
            image = ImageFile();
            return false;
        }
        image.parts.push_back(std::move(part));
    }
    if (image.parts.front().kind != ImagePartKind::Out) {
        why = "first file is not an out file";
        image = ImageFile();
        return false;
    }
    return true;
}

}  // namespace boardsim
