/*
 * Builds one image file from the out and data files that an image ini lists. The ini is first
 * parsed into an ordered list, then each listed file is read, checked and added as a part, and
 * last of all the result is encoded and written. The target is not opened until all input has
 * passed, so bad input leaves an image that already exists as it was. A failure ends the run with
 * an error code and a reason, plus the ini line and position when one line is to blame, or zeros
 * when none is.
 */
#include "files/image_maker.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "boardsim/image_file.h"
#include "boardsim/out_file.h"
#include "common/vexo_ioctl.h"
#include "platform/file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace boardsim {

namespace {

MakeImageOutcome Outcome(uint32_t error, uint32_t line, uint32_t position, std::string reason) {
    return MakeImageOutcome{error, line, position, std::move(reason)};
}

// One file line of the ini. The entry is borrowed from the parsed ini, not owned, and gives later
// errors their line and position, so the ini must outlive the list.
struct ListedFile {
    ImagePartKind kind;
    std::string path;
    uint32_t loadAddress = 0;
    const platform::IniEntry* entry;
};

// A name from the root ("/x", and on Windows also "C:\x", "\x", "\\server\share\x") stands as
// it is; any other is taken from the ini's directory.
std::string Resolve(const std::string& iniPath, const std::string& name) {
    // No separator is put in when the two are joined, so the directory has to bring its own.
    if (std::filesystem::path(name).has_root_directory()) return name;
    return platform::DirectoryOf(iniPath) + name;
}

// Strips blanks and tabs at both ends. Text of nothing else gives an empty string, which MakeImage
// then reports as a missing file name.
std::string Trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

MakeImageOutcome MakeImage(const std::string& iniPath, const std::string& imagePath) {
    std::string text;
    platform::FileReadError why;
    if (!platform::ReadWholeFile(iniPath, platform::kMaxSettingsFileBytes, text, &why))
        return Outcome(MAKEIMAGEERR_CANT_READ_INI, 0, 0, "cannot read '" + iniPath + "': " + why.text);
    platform::IniFile ini;
    platform::IniError syntax;
    if (!ini.Parse(text, &syntax))
        return Outcome(MAKEIMAGEERR_INI_ERRORS, syntax.line, syntax.position, syntax.message);

    // Stays empty without a Cpu key; the first out file then sets the processor type for the rest.
    // It is applied after the whole ini is read, so [Image] may also stand behind [Files].
    std::optional<uint32_t> cpu;
    std::vector<ListedFile> files;
    for (const auto& section : ini.Sections()) {
        bool image = platform::IniNameEquals(section.name, "Image");
        bool list = platform::IniNameEquals(section.name, "Files");
        if (!image && !list)
            return Outcome(MAKEIMAGEERR_INI_ERRORS, section.line, section.namePosition,
                           "unknown section [" + section.name + "] (Image, Files)");
        for (const auto& e : section.entries) {
            if (image) {
                if (!platform::IniNameEquals(e.key, "Cpu"))
                    return Outcome(MAKEIMAGEERR_INI_ERRORS, e.line, e.keyPosition,
                                   "unknown key '" + e.key + "'");
                auto v = platform::ParseIniUnsigned(e.value);
                if (!v || *v < 1 || *v > 3)
                    return Outcome(MAKEIMAGEERR_INI_ERRORS, e.line, e.valuePosition, "Cpu must be 1, 2 or 3");
                cpu = *v;
                continue;
            }
            ListedFile f{ImagePartKind::Out, {}, 0, &e};
            if (platform::IniNameEquals(e.key, "Out")) {
                f.path = e.value;
            } else if (platform::IniNameEquals(e.key, "Data")) {
                f.kind = ImagePartKind::Data;
                // The last comma splits the value, so a name may hold commas itself: "a,b.bin,
                // 0x20000" gives the name "a,b.bin".
                size_t comma = e.value.rfind(',');
                auto address = comma == std::string::npos
                                   ? std::nullopt
                                   : platform::ParseIniUnsigned(e.value.substr(comma + 1));
                // The reported position is just behind the comma, where the address should begin,
                // or the start of the value when there is no comma. For "tables.bin, x" the comma
                // has index 10, so the position is valuePosition + 11.
                if (!address)
                    return Outcome(
                        MAKEIMAGEERR_INI_ERRORS, e.line,
                        e.valuePosition + static_cast<uint32_t>(comma == std::string::npos ? 0 : comma + 1),
                        "a data file needs ', address' behind its name");
                f.path = Trimmed(std::string_view(e.value).substr(0, comma));
                f.loadAddress = *address;
            } else {
                return Outcome(MAKEIMAGEERR_INI_ERRORS, e.line, e.keyPosition,
                               "unknown key '" + e.key + "' (Out, Data)");
            }
            // Catches an empty Out value as well as a Data value with nothing but blanks before
            // the comma.
            if (f.path.empty())
                return Outcome(MAKEIMAGEERR_INI_ERRORS, e.line, e.valuePosition, "file name missing");
            files.push_back(std::move(f));
        }
    }
    if (files.empty()) return Outcome(MAKEIMAGEERR_NOFILES, 0, 0, "the ini lists no files");
    if (files.size() > kMaxImageFiles) {
        // Indexes start at 0, so this is the first entry too many, and the size check above makes
        // sure that it exists.
        const auto* e = files[kMaxImageFiles].entry;
        return Outcome(MAKEIMAGEERR_INI_ERRORS, e->line, e->keyPosition, "more than 64 files");
    }
    // front() needs a list that is not empty, so this has to stay behind the empty check.
    if (files.front().kind != ImagePartKind::Out) {
        const auto* e = files.front().entry;
        return Outcome(MAKEIMAGEERR_FIRST_MUSTBE_OUT, e->line, e->keyPosition,
                       "the first file must be an out file");
    }

    ImageFile image;
    // Counts the bytes of the files read so far. It is never above kMaxImageBytes when a round of
    // the loop begins, so the unsigned subtraction that gives the next read its limit cannot wrap.
    size_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const ListedFile& f = files[i];
        const platform::IniEntry& e = *f.entry;
        ImagePart part;
        part.kind = f.kind;
        part.loadAddress = f.loadAddress;
        // The part keeps the bare file name; the directory does not go into the image.
        part.name = platform::FileNameOf(f.path);
        std::string path = Resolve(iniPath, f.path);
        // A file that would take the image beyond its limit is refused before it is read.
        if (!platform::ReadWholeFile(path, kMaxImageBytes - total, part.bytes, &why)) {
            if (why.kind == platform::FileReadError::Kind::TooLarge)
                return Outcome(MAKEIMAGEERR_CANT_SAVEIMAGE_NO_MEMORY, e.line, e.valuePosition,
                               "image above 16 MiB");
            return Outcome(MAKEIMAGEERR_CANT_READ_FILE, e.line, e.valuePosition,
                           "cannot read '" + path + "': " + why.text);
        }
        total += part.bytes.size();
        if (total > kMaxImageBytes)
            return Outcome(MAKEIMAGEERR_CANT_SAVEIMAGE_NO_MEMORY, e.line, e.valuePosition,
                           "image above 16 MiB");
        if (f.kind == ImagePartKind::Out) {
            OutFile out;
            // Hides the outer why, which is a read error, up to the end of this block and takes
            // the decoder's text instead.
            std::string why;
            if (!DecodeOutFile(part.bytes, out, why)) {
                // A first file without the out file's magic counts as the wrong kind of file. One
                // that has the magic but fails later, say on its checksum, is an invalid file, and
                // so is any later out file that does not decode.
                uint32_t error = (i == 0 && !LooksLikeOutFile(part.bytes)) ? MAKEIMAGEERR_FIRST_MUSTBE_OUT
                                                                           : MAKEIMAGEERR_INVALID_FILE;
                return Outcome(error, e.line, e.valuePosition, "'" + path + "': " + why);
            }
            // The first file, known by now to be an out file, gives the image its processor type,
            // entry point and program name. Later out files add just their bytes.
            if (i == 0) {
                image.cpuType = out.cpuType;
                image.entryPoint = out.entryPoint;
                image.programName = out.programName;
            }
            // Without a Cpu key the first file is compared with itself and passes. With Cpu=2 a
            // first file for type 1 already fails here.
            uint32_t wanted = cpu ? *cpu : image.cpuType;
            if (out.cpuType != wanted)
                return Outcome(MAKEIMAGEERR_INVALID_FILE, e.line, e.valuePosition,
                               "'" + path + "' is for processor type " + std::to_string(out.cpuType) +
                                   ", not " + std::to_string(wanted));
        } else if (part.bytes.empty() ||
                   static_cast<uint64_t>(f.loadAddress) + part.bytes.size() > 0x100000000ull) {
            // The end address is summed in 64 bits so that it cannot wrap. At load address
            // 0xFFFFFFF0 a file of 16 bytes ends exactly at 0x100000000 and is accepted; one of 17
            // bytes is refused.
            return Outcome(MAKEIMAGEERR_INVALID_FILE, e.line, e.valuePosition,
                           "'" + path + "' is empty or does not fit the address space");
        }
        image.parts.push_back(std::move(part));
    }

    std::string bytes = EncodeImageFile(image);
    platform::File out = platform::File::CreateTruncate(imagePath);
    if (!out.IsOpen())
        return Outcome(MAKEIMAGEERR_CANT_SAVEIMAGE_OPEN, 0, 0, "cannot create '" + imagePath + "'");
    if (!out.Write(bytes)) {
        // Closed before the removal, since Windows does not normally delete a file that is still
        // open.
        out.Close();
        std::error_code ignored;
        // Just a regular file is removed, so a device given as the image path is left alone. The
        // error_code forms do not throw on a file system error, and the caller still gets the
        // write error.
        if (std::filesystem::is_regular_file(imagePath, ignored))
            std::filesystem::remove(imagePath, ignored);  // no half-written image stays behind
        return Outcome(MAKEIMAGEERR_CANT_SAVEIMAGE_WRITE, 0, 0, "cannot write '" + imagePath + "'");
    }
    out.Close();
    return Outcome(MAKEIMAGEERR_OK, 0, 0, {});
}

}  // namespace boardsim
