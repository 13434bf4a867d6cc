// Fuzz target: FormatPrintf and FormatLogText must give what snprintf gives for every format
// and argument list the input describes. The input never is a format itself: its bytes only
// choose among formats whose arguments are known, so that snprintf is always called properly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "printf_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    printfcheck::ByteChoices choices(data + 1, size - 1);
    printfcheck::Case c = data[0] & 1 ? printfcheck::SeveralConversionsCase(choices)
                                      : printfcheck::SingleConversionCase(choices);
    printfcheck::Outcome o = printfcheck::Compare(c);
    if (!o.same) {
        std::fprintf(stderr, "%s\n", o.description.c_str());
        std::abort();
    }
    return 0;
}
