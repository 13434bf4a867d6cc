/*
 * Reads and changes the process environment; a variable set to empty text still yields a string,
 * an unset one nullopt.
 */
#include "platform/environment.h"

#include <stdlib.h>

namespace platform {

std::optional<std::string> GetEnv(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool SetEnv(const std::string& name, const std::string& value) {
    // The 1 replaces an existing value.
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnv(const std::string& name) {
    return ::unsetenv(name.c_str()) == 0;
}

}  // namespace platform
