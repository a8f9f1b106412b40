// Renderer services that the engine core calls before the renderer is built.
#pragma once

#include <cstdint>

#include <cstddef>

// Fonts, strips.
struct Sprite;
// The font branch of the sprite loader: a KZFF image of form FONT.
Sprite* Sprite_LoadFont(Sprite* sprite, const void* data, size_t size, const char* name);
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
