// Platform probes.
#include "core/pc_probe.h"

#include "platform/gfx.h"

static PC_DirectXProbe pc_directXProbe;
static CPUFeatures pc_cpuFeatures;

void PC_SetDirectXProbe(PC_DirectXProbe probe) { pc_directXProbe = probe; }

/*
==================
PC_GetDirectXVersion

The libraries of the old probe have one counterpart here: the graphics
device either opens (8.1, all that the game asks for) or does not (0).
==================
*/
int PC_GetDirectXVersion() {
    if (pc_directXProbe != nullptr) {
        return pc_directXProbe();
    }
    return Plat_CanOpenGraphicsDevice() ? 0x801 : 0;
}

/*
==================
PC_DetectCPUFeatures

The compiler's processor checks ask CPUID and also whether the operating
system saves the vector state, which covers both steps of the old probe.
Every 64-bit x86 processor has CPUID, MMX, SSE and SSE2.
==================
*/
void PC_DetectCPUFeatures() {
    pc_cpuFeatures = CPUFeatures{};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    pc_cpuFeatures.hasCPUID = 1;
    pc_cpuFeatures.hasMMX = __builtin_cpu_supports("mmx") ? 1 : 0;
    pc_cpuFeatures.hasSSE = __builtin_cpu_supports("sse") ? 1 : 0;
    pc_cpuFeatures.hasSSE2 = __builtin_cpu_supports("sse2") ? 1 : 0;
#endif
}

const CPUFeatures* PC_GetCPUFeatures() { return &pc_cpuFeatures; }

void PC_SetTruncatingRounding() {}

int PC_CompareFileTime(uint64_t a, uint64_t b) {
    return (a < b) ? -1 : (a > b) ? 1 : 0;
}
