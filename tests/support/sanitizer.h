#pragma once
// Whether this build runs under the address or the thread sanitizer, which keep the fault
// signals (SIGSEGV, SIGBUS, SIGFPE) to themselves and end a faulting process their own way.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerKeepsFaults = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerKeepsFaults = true;
#else
inline constexpr bool kSanitizerKeepsFaults = false;
#endif
#else
inline constexpr bool kSanitizerKeepsFaults = false;
#endif
