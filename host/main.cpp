/*
 * Installs the stop signals and opens the logs, then either prints the usage text when no argument
 * is given or parses the arguments and returns the parser's exit code, closing the logs on every
 * path.
 */
#include "log/log_api.h"
#include "log/log_sinks.h"
#include "options/options.h"
#include "platform/stop_request.h"

int main(int argc, char** argv) {
    platform::InstallStopSignals();
    LogInitConsole();
    LogOpen(kLogSlotHost, "PC.log");
    LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
    HOST_LOG(LOG_INFO, "VEXOIO Version 1.0.09.7020\n");

    std::string programDir = ProgramDirectory();
    if (argc < 2) {
        PrintUsage(argv[0]);
        LogCloseAll();
        return 0;
    }
    static ParsedOptions options;
    ParseOptions(argc, argv, programDir, options);
    if (options.exitCode != 0) {
        LogCloseAll();
        return options.exitCode;
    }
    LogCloseAll();
    return 0;
}
