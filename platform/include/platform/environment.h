#pragma once
#include <optional>
#include <string>

namespace platform {

// The process environment.
std::optional<std::string> GetEnv(const std::string& name);
// Sets (replacing) or removes a variable; false when the system refused.
bool SetEnv(const std::string& name, const std::string& value);
bool UnsetEnv(const std::string& name);

}  // namespace platform
