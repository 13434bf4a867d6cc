#pragma once
// Parsing of the command line into ParsedOptions, and the usage text.
#include <string>

#include "options/board_config.h"

// The program directory: the executable's own directory, with its trailing separator.
std::string ProgramDirectory();

// Resets `out` to the defaults (FileDLL = programDir joined with "VEXO.dll") and parses
// argv[1..argc-1]. Every faulty option is reported (ERROR) and parsing goes on; the last
// rejection decides out.exitCode. A non-zero code is followed by
// "Some errors in options, stop executing\n". The argument words must outlive `out`.
void ParseOptions(int argc, const char* const* argv, const std::string& programDir, ParsedOptions& out);

// Prints the usage text, one INFO line per line; programPath is the first command-line word.
void PrintUsage(const char* programPath);
