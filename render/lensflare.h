// Lens flares: a sun glare drawn as a row of textured quads on the line from
// the sun's screen position through the viewport centre to the mirrored
// point. A Lensflare task gives the sun direction and colour (or follows a
// directional light); its LensflareItem children are the glare elements.
// The flare fades with the sun's visibility, tested by a line of sight
// through the world every frame.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/qtask.h"

struct CubeWorld;
struct Texture;

// The number of flare textures and the file name format of each.
constexpr int LENSFLARE_TEXTURES = 10;
// The sun lies this far along its direction from the camera (world units).
constexpr double LENSFLARE_SUN_DISTANCE = 409600000.0;
// A sun nearer than this depth counts as not visible.
constexpr float LENSFLARE_MIN_DEPTH = 10000.0f;
// The depth of the flare's quads: just in front of the near distance.
constexpr float LENSFLARE_DEPTH = 409.59f;
// The strip flags of every quad: linear filtering, depth test without
// writes, additive blending.
constexpr uint32_t LENSFLARE_QUAD_FLAGS = 0x1040008u;
// Nothing is drawn while the visibility is below this.
constexpr float LENSFLARE_MIN_VISIBILITY = 0.01f;

struct Lensflare {
    QTask task;
    ListNode link;          // in the flare list
    CubeWorld* owner;       // the world context at creation
    float direction[3];     // toward the sun
    float colour[3];
    int32_t dirlightId;     // level task id of the directional light; -1: the parent
    int32_t reserved[4];
    float visibility;       // 0..1, faded every frame
    float screenX, screenY; // the sun's last projected screen position
};

struct LensflareItem {
    QTask task;
    CubeWorld* owner;
    float size;             // pixels
    float position;         // 0 at the sun, 1 at the mirrored point
    float colour[3];
    Texture* texture;       // the flare texture slot; NULL: none
    int32_t spriteIndex;    // 0..9
    int32_t mirror;         // boolean: four mirrored quarters
};

void Lensflare_Register();
void Lensflare_Unregister();
uint16_t Lensflare_GetTypeID();
uint16_t LensflareItem_GetTypeID();

// Loads the flare textures named "<prefix><n>.tex" for n = 0..9; a missing
// file leaves its slot empty.
void Lensflare_LoadTextures(const char* prefix);
// Frees every loaded flare texture.
void Lensflare_FreeTextures();
// The flare texture slot n, or NULL when n is out of range or not loaded.
Texture* Lensflare_GetTexture(int32_t n);

// The global switch (on at start).
int32_t Lensflare_IsEnabled();
void Lensflare_SetEnabled(int32_t on);

// Sends UpdateInternalData to every flare of the world, so that flares that
// follow a directional light take its new direction.
void Lensflare_UpdateAll(CubeWorld* world);
