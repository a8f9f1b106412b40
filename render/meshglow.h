// Glow sprites of meshes: camera-facing quads queued by the mesh drawing into
// the depth-sorted list and drawn in one dynamic-geometry batch.
#pragma once

#include <cstdint>

struct DynGeomBatchInfo;

// One glow point: camera-relative position in device units, size in world
// units, colour 0..1.
struct MeshGlowItem {
    float position[3];
    float size;
    float red, green, blue;
};

// Adds the item's quad to the glow batch; a null item draws the batch.
void MeshGlow_Draw(void* item);
// The glow batch's state callback.
void MeshGlow_SetStates(DynGeomBatchInfo* info);
// The four corners the item gets (12 floats) and its colour, for tests.
void MeshGlow_ComputeQuad(const MeshGlowItem* item, float* corners, uint32_t* colour);
