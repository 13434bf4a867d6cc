#pragma once
// Where the bench file is: the file named by VEXOSIM_CONFIG, else the library's own path with
// its extension replaced by ".ini" (VEXO.ini beside VEXO.dll).
#include <string>

namespace boardsim {

struct BenchLocation {
    std::string path;
    bool required = false;  // named by the environment: a missing file is an error
};

BenchLocation LocateBench();
// "dir/VEXO.dll" -> "dir/VEXO.ini"; a name without extension gets ".ini" appended.
std::string WithIniExtension(const std::string& path);

}  // namespace boardsim
