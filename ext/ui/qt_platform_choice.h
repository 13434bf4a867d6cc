#pragma once
// Which Qt platform the dialog asks for. Without any display setting (DISPLAY, WAYLAND_DISPLAY,
// QT_QPA_PLATFORM all unset or empty) it runs offscreen, not visible. Otherwise it asks for the
// platforms the settings name and falls back to offscreen, so that a display that cannot be
// opened never makes Qt end the host process.
#include <optional>
#include <string>

namespace tirm_ui {

struct PlatformChoice {
    std::string platforms;   // the -platform argument: names separated by ';', "offscreen" last
    bool noDisplay = false;  // nothing asks for a screen
};

PlatformChoice ChoosePlatform(const std::optional<std::string>& qpaPlatform,
                              const std::optional<std::string>& waylandDisplay,
                              const std::optional<std::string>& display);
// The same from the process environment.
PlatformChoice ChoosePlatformFromEnvironment();

// Whether Qt's plug-in of the platform ("offscreen", "xcb", ...) lies in one of the places Qt
// looks in. Call it before the application object exists: Qt ends the process when it finds no
// platform at all.
bool PlatformPluginPresent(const std::string& name);

}  // namespace tirm_ui
