#pragma once
// The processor time of the children that ChildProcess waited for: Windows keeps no such sum
// for a process, so ChildProcess adds each child's times when it has ended.
#include <windows.h>

namespace platform::win32 {

void AddEndedChildTimes(HANDLE process);

}  // namespace platform::win32
