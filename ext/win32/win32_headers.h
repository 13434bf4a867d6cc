#pragma once
// The Win32 and common-control headers of the Windows dialog, in one place. Only ext/win32/
// (besides platform/) sees the system's headers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <commctrl.h>
