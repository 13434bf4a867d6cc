// Writes the sample firmware of the simulator into a directory: two small out files (one per
// processor), a data file, the image inis that list them and the images made from those.
#include <cstdio>
#include <string>

#include "boardsim/out_file.h"
#include "files/image_maker.h"
#include "platform/file.h"

namespace {

// The entry point equals the start of the text section, so the two addresses have to change
// together.
boardsim::OutFile DemoProgram(uint32_t cpu, const char* name) {
    boardsim::OutFile out;
    out.cpuType = cpu;
    out.entryPoint = 0x00000100;
    out.programName = name;
    boardsim::Section text;  // code at the reset vector
    text.address = 0x00000100;
    // Adding cpu makes the code of the two programs differ: processor 1 starts with 1, 8, 15 and
    // processor 2 with 2, 9, 16.
    for (uint32_t i = 0; i < 256; ++i) text.bytes.push_back(static_cast<uint8_t>((i * 7 + cpu) & 0xFF));
    boardsim::Section data;  // initialised data
    data.address = 0x00010000;
    const char greeting[] = "vexo demo firmware";
    // sizeof counts the terminating zero, so the section holds 19 bytes.
    data.bytes.assign(greeting, greeting + sizeof greeting);
    out.sections = {text, data};
    return out;
}

// Reports a failure itself and returns false, so that main can chain the calls and needs no
// message of its own.
bool Write(const std::string& path, const std::string& bytes) {
    platform::File f = platform::File::CreateTruncate(path);
    if (!f.IsOpen() || !f.Write(bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when a file or image fails and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    std::string tables;
    // The values 0 to 255 four times over.
    for (uint32_t i = 0; i < 1024; ++i) tables.push_back(static_cast<char>(i & 0xFF));
    // The Cpu number and the file names must agree with the Write calls below. The tables at
    // 0x00020000 lie clear of the program's sections, which end below 0x00010013.
    const char* ini6713 =
        "; Image of the demo firmware for TMS6713 boards\n"
        "[Image]\n"
        "Cpu=1\n"
        "[Files]\n"
        "Out=vexo_demo.out\n"
        "Data=vexo_tables.bin, 0x00020000\n";
    const char* ini6412 =
        "; Image of the demo firmware for TMS6412 boards\n"
        "[Image]\n"
        "Cpu=2\n"
        "[Files]\n"
        "Out=vexo_demo_6412.out\n"
        "Data=vexo_tables.bin, 0x00020000\n";
    // The chain stops at the first failure and leaves the files already written in place. All five
    // files must exist before the loop below, as the images are made from them.
    bool ok = Write(dir + "vexo_demo.out", boardsim::EncodeOutFile(DemoProgram(1, "vexodemo"))) &&
              Write(dir + "vexo_demo_6412.out", boardsim::EncodeOutFile(DemoProgram(2, "vexodemo64"))) &&
              Write(dir + "vexo_tables.bin", tables) && Write(dir + "vexo_demo.ini", ini6713) &&
              Write(dir + "vexo_demo_6412.ini", ini6412);
    if (!ok) return 1;
    for (const char* name : {"vexo_demo", "vexo_demo_6412"}) {
        auto outcome = boardsim::MakeImage(dir + name + ".ini", dir + name + ".img");
        if (outcome.error != 0) {
            // The first image that fails ends the run, so the second is then not attempted.
            std::fprintf(stderr, "%s.img: error %u: %s\n", name, outcome.error, outcome.reason.c_str());
            return 1;
        }
    }
    return 0;
}
