// Water environment maps: the loaded cube-map slots, the live map and the
// editing tools (rebuild, save, merge script).
#include "environment/water.h"

void Water_UpdateEnvmaps(Water* water) {}
void Water_ReleaseEnvmaps(Water* water) {}
Envmap* Water_ChooseEnvmap(Water* water) { return &water->liveMap; }
void Water_LoadCubeMaps(Water* water) {}
void Water_WriteMergeScript(const char* archive, int count, const char* entries, int stride) {}
