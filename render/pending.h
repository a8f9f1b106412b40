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

// Textures and palettes: records owned by their users, filled by loading a
// file. Until the texture module defines the records, their users hold
// storage of these sizes (at least the records' own) and pass pointers.
#include <cstddef>
struct Texture;
struct Palette;
constexpr size_t TEXTURE_RECORD_SIZE = 88;
constexpr size_t PALETTE_RECORD_SIZE = 24;
void Texture_Load(const char* name, Palette* palette, Texture* texture);
void Texture_DeAlloc(Texture* texture);
void Palette_Load(const char* name, Palette* palette);
void Palette_DeAlloc(Palette* palette);

// The skeleton cache: a use of a hierarchy (no animation) or an animation
// attached to its hierarchy; the cached hierarchy copy is returned.
const uint8_t* ModelRes_Add(void* animation, const uint8_t* hierarchy, const uint8_t* boneNames);
void ModelRes_Release(const uint8_t* hierarchy);
void ModelRes_RemoveAnim(void* animation);
// Loads an animation file by resource name; the animation record.
void* Anim_Load(const char* name);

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
