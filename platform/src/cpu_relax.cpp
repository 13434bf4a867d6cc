/*
 * Executes the processor's spin-wait hint for the compiler and architecture at hand; for other
 * targets the function body is empty.
 */
#include "platform/cpu_relax.h"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace platform {

void CpuRelax() {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_pause();
#elif defined(_MSC_VER) && defined(_M_ARM64)
    __yield();
#elif defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

}  // namespace platform
