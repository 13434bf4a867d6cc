#include "log/log_file_name.h"

#include <cstring>

#include "log/control_chars.h"

namespace {

bool RefusedInName(char c) {
    return std::strchr("/\\:<>\"|?*", c) != nullptr;
}

}  // namespace

std::string NetLogFileName(const char* address) {
    std::string name = address ? address : "";
    if (size_t colon = name.find(':'); colon != std::string::npos) name[colon] = '-';
    name.resize(BlankControls(name.data(), name.size(), '_'));
    const std::string given = name;
    for (size_t i = 0; i < name.size(); ++i) {
        bool dotRun = given[i] == '.' &&
                      ((i > 0 && given[i - 1] == '.') || (i + 1 < given.size() && given[i + 1] == '.'));
        if (RefusedInName(given[i]) || dotRun) name[i] = '_';
    }
    return name + ".log";
}
