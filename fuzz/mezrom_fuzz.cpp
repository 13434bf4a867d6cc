// Fuzz target: the simulator's ROM records file. The input is the file; its first six bytes
// (taken away from the file) also give a board, a channel address and a record to write.
// Checked: a file the store takes keeps a written record for the next store that reads the
// file, and the records it held beside it; a file it refuses is never overwritten.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/file_replace.h"
#include "tirm/mezrom_store.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::filesystem::path& Directory() {
    static std::filesystem::path dir;
    return dir;
}

void RemoveDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(Directory(), ec);
}

const std::string& RomPath() {
    static const std::string path = [] {
        // Every input stores a record, which replaces the file: in memory where there is such a
        // place, and never waiting for the disk (a millisecond a replace on a disk, where the
        // fuzzer looks at the store's handling of the file, not at the disk).
        platform::SetReplaceWaitsForTheDiskForTesting(false);
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::random_device random;
        Directory() = base / ("mezrom_fuzz." + std::to_string(random()));
        std::filesystem::create_directories(Directory());
        std::atexit(RemoveDirectory);
        return (Directory() / "roms.ini").string();
    }();
    return path;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool SameRecord(const MezRomRecord& a, const MezRomRecord& b) {
    return a.mul0 == b.mul0 && a.sub1 == b.sub1 && a.mulU == b.mulU;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const std::string& path = RomPath();
    uint32_t board = data[0] & 0x0F;
    uint16_t address = static_cast<uint16_t>(((data[0] >> 4) << 8 | data[1]) & 0xFFF);
    MezRomRecord record;
    record.mul0 = static_cast<uint16_t>(data[2] << 8 | data[3]);
    record.sub1 = static_cast<int16_t>(data[4] << 8 | data[5]);
    record.mulU = static_cast<uint16_t>(data[3] << 8 | data[2]);
    std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    WriteFile(path, text);

    boardsim::MezRomStore store(path);
    uint16_t neighbour = address ^ 1;
    MezRomRecord kept = store.Read(board, neighbour);
    bool written = store.Write(board, address, record);
    Check(SameRecord(store.Read(board, address), record));
    if (!store.Problem().empty()) {
        Check(!written && ReadFile(path) == text);
        return 0;
    }
    Check(written);
    boardsim::MezRomStore again(path);
    Check(again.Problem().empty());
    Check(SameRecord(again.Read(board, address), record));
    Check(SameRecord(again.Read(board, neighbour), kept));
    return 0;
}
