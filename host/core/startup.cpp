#include "core/startup.h"

#include <memory>

#include "core/bringup.h"
#include "core/ext_host.h"
#include "core/host_state.h"
#include "core/run_loop.h"
#include "log/log_api.h"
#include "log/log_sinks.h"
#include "options/options.h"
#include "platform/fatal_signal.h"
#include "platform/file_replace.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/stop_request.h"

namespace {

// Ends the program after a failed start-up step: teardown, logs flushed, the step's code.
int EndWith(HostState& host, int code) {
    // Teardown writes log lines itself, so the logs are closed only after it.
    Teardown(host);
    LogCloseAll();
    return code;
}

// A process killed while it replaced one of its files (the ROM image, a settings file) leaves the
// temporary file beside it for good; the next start removes those of processes that are gone.
void RemoveLeftovers(const std::string& directory) {
    int removed = platform::RemoveLeftoverTemporaries(directory);
    if (removed > 0)
        HOST_LOG(LOG_INFO, "Removed %d temporary file(s) left in '%s' by ended processes\n", removed,
                 directory.c_str());
}

}  // namespace

int RunVexoio(int argc, const char* const* argv) {
    platform::InstallStopSignals();
    platform::SetFatalSignalHook(LogWriteOutAtCrash);  // what the console showed reaches the files
    platform::SetForcedEndHook(LogWriteOutAtCrash);    // also when the system ends the session
    LogInitConsole();
    LogOpen(kLogSlotHost, "PC.log");
    LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
    HOST_LOG(LOG_INFO, "VEXOIO Version 1.0.09.7020\n");

    std::string programDir = ProgramDirectory();
    RemoveLeftovers(".");  // the extensions' files lie in the working directory
    RemoveLeftovers(platform::PathJoin(programDir, "vexoextdlls"));  // and their settings beside them
    if (argc < 2) {
        PrintUsage(argv[0]);
        LogCloseAll();
        return 0;
    }

    auto host = std::make_unique<HostState>();
    ParseOptions(argc, argv, programDir, host->options);
    if (host->options.exitCode != 0) {
        LogCloseAll();
        return host->options.exitCode;
    }
    SetActiveHost(host.get());
    platform::keyboard::Begin();

    int code = CreateCompleteEvents(*host);
    if (code == 0) code = BindLibrary(*host);
    if (code == 0) code = LoadExtensions(*host, programDir);
    // A plug-in with windows loads the window libraries, and with them the system no longer tells
    // the console's handler of log-off and shutdown: a window of the host's own hears them.
    if (code == 0) platform::WatchTheSessionEnd();
    if (code == 0) code = MakeImageIfAsked(*host);
    if (code != 0) {
        code = EndWith(*host, code);
        platform::keyboard::End();
        SetActiveHost(nullptr);
        return code;
    }

    ReadPciList(*host);
    bool broughtUp = AttachAndLoadBoards(*host) && ConnectOrSetUpBuffers(*host);
    if (broughtUp && host->BoardCount() > 0) RunLoop(*host);
    if (!broughtUp) DestroyExtensions(*host);
    code = EndWith(*host, 0);
    platform::keyboard::End();
    SetActiveHost(nullptr);
    return code;
}
