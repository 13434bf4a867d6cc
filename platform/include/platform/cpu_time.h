#pragma once
// Processor time (user and system together, in seconds) that programs have used: for the
// measurements of how much CPU the program takes while it idles.

namespace platform {

// The calling process so far, all its threads.
double ProcessCpuSeconds();
// The child processes of the calling process that have ended and been waited for, added up;
// negative when the system does not tell.
double EndedChildrenCpuSeconds();

}  // namespace platform
