#pragma once
// Marks a loop-heavy function to be compiled twice, for the baseline processor and for one
// with AVX2 and FMA, the copy chosen when the program starts. Only where the tool chain can
// choose at load time (GCC on x86-64 ELF); everywhere else the baseline copy alone. Not under
// ThreadSanitizer: the choice runs while the program is being loaded, before its run time is
// ready, and its instrumented code would crash there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define VEXO_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VEXO_VECTOR_CLONES
#endif

// Before a loop whose arrays never overlap (distinct parts of one array included): lets the
// vectorizer take it without checking at run time.
#if defined(__GNUC__) && !defined(__clang__)
#define VEXO_NO_OVERLAP _Pragma("GCC ivdep")
#else
#define VEXO_NO_OVERLAP
#endif
