#pragma once
// "BlockTest.log": the block test's own record, kept across runs. Each event opens the file
// for appending, writes its lines exactly as given (no newline translation) and closes it
// again. A file that cannot be opened is skipped; the log lines are written regardless.
#include <ctime>
#include <string>

#include "common/printf_check.h"
#include "platform/file.h"

constexpr const char* kBlockTestFileName = "BlockTest.log";

class BlockTestFile {
  public:
    BlockTestFile() : file_(platform::File::OpenAppend(kBlockTestFileName)) {}

    void Write(const char* text);
    void Print(const char* format, ...) VEXO_PRINTF_CHECK(2, 3);

  private:
    platform::File file_;
};

// Local time in the layout "Www Mmm dd hh:mm:ss yyyy\n" (day of the month space-filled).
std::string FormatStartTime(std::time_t when);
