// Billboard particles: camera-facing, textured, alpha-blended quads that
// stand on their base point and rise along the screen's up direction,
// queued in the frame's depth-sorted list. Consecutive billboards with the
// same texture share one dynamic-geometry batch and one draw.
#pragma once

#include <cstdint>

struct DynGeomBatchInfo;
struct Texture;

// One billboard: the payload of a sorted-list entry.
struct BillboardRecord {
    float centre[3];     // render units, relative to the camera
    float width;         // world units: the quad spans +-width sideways
    float height;        // world units: the quad rises by height from the centre
    Texture* sprite;
    float colour[3];     // red, green, blue, 0..1
    float topAlpha;
    float bottomAlpha;
};

// One billboard vertex (position, packed diffuse colour, one texture pair).
struct BillboardVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The sorted-list callback: adds the record's quad to the open batch,
// drawing the batch first when the texture changes; a null record draws
// the open batch.
void Billboard_Draw(void* record);
// The batch's set-up, run when it is drawn.
void Billboard_BeginBatch(DynGeomBatchInfo* info);
// The four vertices of a record at the active view (for tests).
void Billboard_ComputeQuad(const BillboardRecord* record, BillboardVertex* out);
// Packs a colour: alpha clamped to 1, each channel x 255 truncated, ARGB.
uint32_t Billboard_PackColour(float red, float green, float blue, float alpha);
// The texture-stage entry in the renderer's stage switch, and its removal.
void Billboard_Init();
void Billboard_Quit();
// Batches drawn since the count was last reset (for tests).
int32_t Billboard_GetBatchCount();
void Billboard_ResetBatchCount();
