// A shared object that loads but has no VEXOIOCtl: the host must refuse it with exit code 5.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t VEXOVersionOnly() {
    return 0x11040023;
}
