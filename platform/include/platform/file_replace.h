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

// Removes what replaces in the directory left behind when their process died before it could
// clean up: regular files named "<file>.tmp-<pid>-<n>" whose process <pid> no longer runs.
// Nothing else is touched: not another name, not a file of a process that still runs (its
// replace may be under way). Returns how many were removed.
int RemoveLeftoverTemporaries(const std::string& directory);

// Testing: called once the temporary file is complete and flushed, just before the rename.
// Returning false stops the replace there as a crash would: the temporary file is left behind,
// the file at path is untouched, and the replace reports failure. An empty function removes the
// hook. Set it only while no replace runs.
using ReplaceInterruption = std::function<bool(const std::string& temporaryPath, const std::string& path)>;
void SetReplaceInterruptionForTesting(ReplaceInterruption interruption);

// Testing: whether a replace waits until the bytes are on the disk before its rename (the
// default). A fuzzer that replaces files thousands of times a second turns the wait off: on a
// disk each one costs about a millisecond, and what the fuzzer examines is the program's
// handling of the files, not the disk's. Set it only while no replace runs.
void SetReplaceWaitsForTheDiskForTesting(bool waits);

}  // namespace platform
