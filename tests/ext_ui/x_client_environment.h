#pragma once
// The environment of this process, which a host started by the test inherits, for the test's
// display (and the sanitizer's view of the system libraries that Qt's X11 platform brings);
// put back when the object goes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"

namespace ext_ui_test {

class XClientEnvironment {
  public:
    explicit XClientEnvironment(const std::string& display) {
        Set("DISPLAY", display);
        Unset("QT_QPA_PLATFORM");
        AddSuppressions("LSAN_OPTIONS", X_CLIENTS_LSAN_SUPPRESSIONS);
        AddSuppressions("TSAN_OPTIONS", X_CLIENTS_TSAN_SUPPRESSIONS);
    }
    ~XClientEnvironment() {
        for (const auto& [name, value] : saved_)
            if (value)
                platform::SetEnv(name, *value);
            else
                platform::UnsetEnv(name);
    }
    XClientEnvironment(const XClientEnvironment&) = delete;
    XClientEnvironment& operator=(const XClientEnvironment&) = delete;

  private:
    void AddSuppressions(const std::string& variable, const std::string& file) {
        std::optional<std::string> options = platform::GetEnv(variable);
        Set(variable, (options && !options->empty() ? *options + ":" : std::string()) + "suppressions=" + file);
    }
    void Save(const std::string& name) { saved_.emplace_back(name, platform::GetEnv(name)); }
    void Set(const std::string& name, const std::string& value) {
        Save(name);
        platform::SetEnv(name, value);
    }
    void Unset(const std::string& name) {
        Save(name);
        platform::UnsetEnv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ext_ui_test
