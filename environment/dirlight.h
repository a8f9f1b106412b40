// Directional lights: a sun or moon whose direction and colours follow its
// DirlightKeyframe children over the time of day. Each light owns one of the
// renderer's directional light records (published once per viewport and
// frame, in creation order), may cast hard (stencil) shadows, and draws a
// sun or moon sprite far away along its direction.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CubeWorld;
struct FirstPersonView;
struct Lightsource;

// The sprite lies this far along the light direction (100 km in world units).
constexpr double DIRLIGHT_SPRITE_DISTANCE = 409600000.0;
constexpr int32_t DIRLIGHT_TEXTURE_NAME = 32;
// The sprite textures' folder.
constexpr const char* DIRLIGHT_TEXTURE_FOLDER = "LOCAL:common/textures/";

// The light takes part in the world's per-frame Enter (its sprite) through
// the always-drawn list, so it begins with a cube-object record (draw queue
// 5); only the links, the draw queue and the Enter data of that record are used.
struct Dirlight {
    DynCubeObj obj;
    CubeWorld* world;
    float direction[3];         // toward the light, unit length; (0, 0, 1) at creation
    float frontColour[3];
    float backColour[3];
    Lightsource* light;         // the renderer's record; NULL until first published
    uint8_t coloured;           // Sun/Moon Colored: sprite in the front colour (else white)
    uint8_t affectsTerrain;
    uint8_t affectsObjects;
    uint8_t hardShadows;
    float radiosityIntensity;
    float shadowIntensity;      // 0.25
    float minTime, maxTime, currentTime;
    char textureName[DIRLIGHT_TEXTURE_NAME];   // Sun/Moon Texture: a bare file name
    Texture sprite;
    int32_t textureLoaded;
    float size;                 // Sun/Moon Size: sprite side in pixels, 1 .. 100
};

struct DirlightKeyframe {
    QTask task;
    float beta, gamma;          // Angle
    float direction[3];         // computed from the angles
    float frontColour[3];
    float backColour[3];
    float time;
    float previousTime;
};

void Dirlight_Register();
void Dirlight_Unregister();
uint16_t Dirlight_GetTypeID();
uint16_t DirlightKeyframe_GetTypeID();
// Direction and colours for the light's current time.
void Dirlight_Evaluate(Dirlight* light);
// Every light whose current time differs takes the time and is evaluated.
void Dirlight_SetTimeAll(float time);
int32_t Dirlight_Count();
Dirlight* Dirlight_Get(int32_t index);
// The record published last (the current directional light), or NULL.
Lightsource* Dirlight_GetCurrentRecord();
// The per-viewport routine: the camera's time, then every light published.
void Dirlight_ViewportRoutine(FirstPersonView* camera);
// The hard-shadows switch the shadow renderer reads, from the option, the
// light's own switch and whether our device's depth-stencil format and
// stencil operations allow stencil shadows.
int32_t Dirlight_HardShadowSwitch(int32_t option, int32_t lightSwitch, int32_t stencilSupported);
// The direction turned from a toward b by the fraction f about a x b (both
// unit length); opposite directions turn about an axis perpendicular to a.
void Dirlight_TurnDirection(const float* a, const float* b, float f, float* out);
// Draws the light's sprite at the active view; 1 when a quad was drawn.
int Dirlight_DrawSprite(Dirlight* light);
// 1 when a Sun/Moon Texture name is a bare file name (no "..", separator or device).
int Dirlight_IsBareFileName(const char* name);

// The directional light's activation, as the shadow tools call it: the
// shadow flag becomes (shadows option on, the light's own shadow switch on
// and stencil shadows supported); the strength and the direction (three
// floats pointing toward the light, kept by the caller) go to the shadow code.
void Dirlight_Activate(const float* direction, float strength, int32_t shadowSwitch, int32_t shadowsOption);
