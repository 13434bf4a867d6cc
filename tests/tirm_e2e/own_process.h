#pragma once
// Each end-to-end case runs in a process of its own, laid out as an installed vexoio: the
// program finds its library and its extensions beside the running executable, the plug-in keeps
// its settings beside itself, Qt binds the dialog to the first thread that made an application
// object, and the working directory is the process's. The case's first process lays out a fresh
// directory and runs the same case again from a link (or copy) of the test program there; the
// second process does the work.
//
// Layout under the run's directory:
//   bin/tirm_e2e_tests           the test program
//   bin/VEXO.dll                 the built simulator
//   bin/vexoextdlls/ExtTIRM.dll  the built plug-in, and its settings ExtTIRM.ini
//   bench.ini                    the simulated bench (VEXOSIM_CONFIG)
//   mezrom.ini                   the simulated channels' ROM records ([Tirm] RomFile)
//   run/                         the working directory: logs, "tirm.rom", "calibrated", oscillograms
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tirm_e2e {

struct RunLayout {
    std::filesystem::path root;
    std::filesystem::path Bin() const { return root / "bin"; }
    std::filesystem::path Library() const { return Bin() / "VEXO.dll"; }
    std::filesystem::path Extensions() const { return Bin() / "vexoextdlls"; }
    std::filesystem::path Settings() const { return Extensions() / "ExtTIRM.ini"; }
    std::filesystem::path Bench() const { return root / "bench.ini"; }
    std::filesystem::path RomFile() const { return root / "mezrom.ini"; }
    std::filesystem::path Run() const { return root / "run"; }
};

struct RunSetup {
    std::string settings;    // ExtTIRM.ini
    uint32_t speed = 1;      // [Tirm] Speed: frames per second in units of 500
    std::string benchExtra;  // further sections of the bench file
    std::string romRecords;  // the ROM file's contents (empty: every record erased)
};

// In the case's own (second) process: its layout. Nothing in the first process.
std::optional<RunLayout> OwnProcessLayout();

// In the first process: lays out a run and runs the current case in its own process there,
// waiting at most timeoutMs. A case that failed there, or did not end, fails here, with what its
// process wrote.
void RunCurrentCaseInOwnProcess(const RunSetup& setup, uint32_t timeoutMs);

}  // namespace tirm_e2e
