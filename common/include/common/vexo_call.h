#pragma once
// The calling convention of every function that crosses a module boundary: VEXOIOCtl, the
// library's callback, VEXOExtIOCtl, pAppIOCtl and the log functions handed to extensions. The
// board maker's library and extensions may come from other compilers, so it is named rather
// than left to each compiler's default: the C default (cdecl), which 32-bit Windows compilers
// all share under this name.
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define VEXO_CALL __cdecl
#else
#define VEXO_CALL
#endif
