#pragma once
// The processor's hint for a spin loop (x86 "pause", ARM "yield"): the spinning core backs off
// the shared cache line and, with simultaneous multithreading, leaves its sibling the pipeline.
// A plain call where the processor has no such hint.

namespace platform {

void CpuRelax();

}  // namespace platform
