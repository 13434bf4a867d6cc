#include "platform/thread_name.h"

#include <windows.h>

#include "wide_text.h"

namespace platform {

// SetThreadDescription came with Windows 10 1607: looked up, so that older systems run on.
void SetCurrentThreadName(const char* name) {
    if (!name) return;
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
    if (!describe) return;
    describe(::GetCurrentThread(), win32::Widen(name).c_str());
}

}  // namespace platform
