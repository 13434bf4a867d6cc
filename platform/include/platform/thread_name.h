#pragma once
// A name for the calling thread, as debuggers, profilers and the process's thread list show it:
// the library's and the plug-in's threads say what they are, so that the CPU a recording costs
// can be told apart thread by thread.
namespace platform {

// Linux keeps the first 15 bytes; a system without thread names ignores it.
void SetCurrentThreadName(const char* name);

}  // namespace platform
