#include "osc_files.h"

// Closing only, until the recording itself lands.
void CloseOscFiles(ChannelRecord& channel) {
    for (auto& file : channel.files) file.Close();
}
