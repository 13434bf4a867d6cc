#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Replaces the file at path with the given bytes so that no reader and no crash ever finds it
// truncated or half written: the bytes go to a new temporary file beside it (same directory,
// name "<file>.tmp-..."), are flushed to the disk, and the temporary file is renamed over the
// path. The file is created when missing. On any failure the temporary file is removed, the
// file at path is left as it was, and the result is false.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Testing: called once the temporary file is complete and flushed, just before the rename.
// Returning false stops the replace there as a crash would: the temporary file is left behind,
// the file at path is untouched, and the replace reports failure. An empty function removes the
// hook. Set it only while no replace runs.
using ReplaceInterruption = std::function<bool(const std::string& temporaryPath, const std::string& path)>;
void SetReplaceInterruptionForTesting(ReplaceInterruption interruption);

}  // namespace platform
