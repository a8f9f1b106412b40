// Renderer services that the engine core calls before the renderer is built.
#pragma once

#include <cstdint>

// Palettes, textures, fonts, strips.
void Palette_Init();
void Palette_FreeMethods();
void Texture_Init();
void Texture_Quit();
void Font_Init();
void Font_Quit();
void QVertex_Init();
void QVertex_FreeMethods();

// The number of virtual models defined so far becomes the number that
// survives level changes.
void VirModel_SetStartupCount();

// Model packages: the path prefix of package names, loading by name, freeing.
struct MTPModel;
void MTP_SetPathPrefix(const char* prefix);
MTPModel* MTP_Load(const char* name);
void MTP_Free(MTPModel* package);

// --- Camera state of the frame (read by the world's drawing walk) ---------------------
#include "core/mathlib.h"
struct RenderCameraState {
    Matrix33 matrix;        // world to camera space: rows right, down, forward
    Vec3d position;
    float zoomX, zoomY;     // tangents of the half view angles
    int32_t frame;          // advanced once per rendered frame
    float nearDistance;     // 409.6 by default
    int32_t worldDrawing;   // world drawing enabled
    int32_t objectDrawing;
    int32_t originInt[3];   // the world's origin offset for the frame
    Vec3d origin;
};
RenderCameraState* Render_GetCamera();

// --- Frame services of the world's drawing -------------------------------------------
// Resets the frame's light lists and draw buffers at the start of world drawing.
void Light_ResetFrame();
// Draws the shadow volumes accumulated so far into the stencil buffer; run after every draw pass.
void ShadowVolume_RenderStencil();

// --- Virtual models ---------------------------------------------------------------------
// A magic vertex of a model: a named point (model coordinates) and its bone.
struct VirModelMagicVertex {
    float x, y, z;
    int32_t bone;
};
// The parts of a virtual model the world reads.
struct VirModel {
    int32_t magicVertexCount;
    const VirModelMagicVertex* magicVertices;
    float radius;
};
// The model of a name, loaded into a free slot; NULL when no model of that name exists.
VirModel* MTP_GetVirModel(const char* name);
