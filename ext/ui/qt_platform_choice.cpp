/*
 * Builds the platform list for Qt from three settings and checks on disk that a platform's plug-in
 * exists. A set QT_QPA_PLATFORM replaces the choice made from the two display settings.
 */
#include "qt_platform_choice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/environment.h"

namespace tirm_ui {

namespace {

constexpr const char* kOffscreen = "offscreen";

bool IsSet(const std::optional<std::string>& value) {
    return value && !value->empty();
}

}  // namespace

PlatformChoice ChoosePlatform(const std::optional<std::string>& qpaPlatform,
                              const std::optional<std::string>& waylandDisplay,
                              const std::optional<std::string>& display) {
    std::string platforms;
    if (IsSet(qpaPlatform)) {
        platforms = *qpaPlatform;
    } else {
        if (IsSet(waylandDisplay)) platforms = "wayland";
        if (IsSet(display)) platforms += platforms.empty() ? "xcb" : ";xcb";
    }
    // With both displays set the result is "wayland;xcb;offscreen"; a list that already ends in
    // offscreen is left as it is.
    if (platforms.empty()) return {kOffscreen, true};
    if (platforms != kOffscreen && !platforms.ends_with(";offscreen")) platforms += ";offscreen";
    return {platforms, false};
}

PlatformChoice ChoosePlatformFromEnvironment() {
    return ChoosePlatform(platform::GetEnv("QT_QPA_PLATFORM"), platform::GetEnv("WAYLAND_DISPLAY"),
                          platform::GetEnv("DISPLAY"));
}

// For "xcb" it looks for libqxcb.so. The directory from the environment is searched directly,
// while Qt's library paths get "/platforms" appended.
bool PlatformPluginPresent(const std::string& name) {
    QStringList places;
    if (std::optional<std::string> own = platform::GetEnv("QT_QPA_PLATFORM_PLUGIN_PATH"); IsSet(own))
        places << QString::fromStdString(*own);
    for (const QString& path : QCoreApplication::libraryPaths())
        places << path + QStringLiteral("/platforms");
    QString file = QStringLiteral("libq%1.so").arg(QString::fromStdString(name));
    for (const QString& place : places)
        if (QFileInfo(QDir(place), file).isFile()) return true;
    return false;
}

}  // namespace tirm_ui
