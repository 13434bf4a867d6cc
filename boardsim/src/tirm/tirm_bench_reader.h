#pragma once
// The TIRM sections of the bench file: [Tirm] for the whole bench, [Tirm0] .. [Tirm15] for the
// board numbers. Called by the bench reader for each such section once its keys have been
// checked for duplicates; the problem names the line and position that are wrong.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ini_file.h"
#include "tirm/tirm_bench.h"

namespace boardsim {

struct BenchProblem {
    uint32_t line = 0;
    uint32_t position = 0;
    std::string text;
};

// board: none for [Tirm]. benchPath names the bench file: a relative RomFile is taken from
// its directory.
bool ReadTirmSection(const platform::IniFile::Section& section, std::optional<uint32_t> board,
                     const std::string& benchPath, TirmBench& tirm, BenchProblem& problem);

}  // namespace boardsim
