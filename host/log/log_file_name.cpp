#include "log/log_file_name.h"

#include <cctype>
#include <cstring>

#include "log/control_chars.h"

namespace {

bool RefusedInName(char c) {
    return std::strchr("/\\:<>\"|?*", c) != nullptr;
}

// Whether the name up to its first dot (blanks at its end aside) is one of the device names
// that Windows opens as a device in any directory and with any extension: CON, PRN, AUX, NUL,
// COM1..COM9, LPT1..LPT9, in any case.
bool IsDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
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
    if (IsDeviceName(name)) name.insert(0, 1, '_');
    return name + ".log";
}
