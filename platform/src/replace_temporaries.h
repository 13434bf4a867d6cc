#pragma once
// The temporary files of a file replace, as both systems name, find and clear them. What is
// the same on every system lives in replace_temporaries.cpp; the system calls are the
// file_replace.cpp of each system.
#include <string>

namespace platform::replace {

// The next name "<path>.tmp-<pid>-<n>" of this process (n counts up across threads).
std::string NextTemporaryName(const std::string& path, unsigned long pid);

// The process number of a name "<file>.tmp-<pid>-<n>" (both numbers decimal, <file> not
// empty), or 0 when the name is no such thing.
unsigned long TemporaryOwner(const std::string& name);

// Whether the bytes must be on the disk before the rename (the testing switch).
bool WaitsForTheDisk();

// The testing hook between the flush and the rename: true when it stops the replace there.
bool InterruptedBeforeRename(const std::string& temporaryPath, const std::string& path);

// Per system: whether the process with that number still runs (one the caller may not look
// at runs too), and the removal of a plain file that leaves links, directories and devices
// alone.
bool ProcessRuns(unsigned long pid);
bool RemoveIfRegularFile(const std::string& path);

}  // namespace platform::replace
