// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"

void TileTerrain_Free(CubeWorld* world) {}
void TileTerrain_ClearEditState(CubeWorld* world) {}
void TileTerrain_ClearStatus(CubeWorld* world) {}
QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point) { return nullptr; }
void Occlusion_BeginFrame() {}
