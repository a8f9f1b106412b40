// The flat sky: a level's sky dome and, seen from below, a flat cloud plane
// of FlatSkyLayer children (scrolling textures fading into the fog with
// distance), drawn first through the world's always-drawn list.
// FlatSkyKeyframe children give the dome colours over the time of day; the
// global light hands the time to every flat sky each frame.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/qvertex.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CubeWorld;
struct SkyDome;

// The cloud plane's strip: 13 steps of two vertices.
constexpr int32_t FLATSKY_STRIP_STEPS = 13;
constexpr int32_t FLATSKY_STRIP_VERTICES = 2 * FLATSKY_STRIP_STEPS;
// The strip's flag word (see QVertex_RegisterStrip).
constexpr uint32_t FLATSKY_STRIP_FLAGS = 0x41480008u;
// Nothing of the plane nearer than this depth is drawn; with fog amount 1
// the fade starts here (world units).
constexpr float FLATSKY_NEAR = 409.6f;
constexpr float FLATSKY_UNITS_PER_METRE = 4096.0f;
constexpr int32_t FLATSKY_NAME = 256;
// The text a layer shows for a texture that could not be found.
constexpr const char* FLATSKY_NOT_FOUND = "File not found";

struct FlatSky {
    DynCubeObj obj;
    CubeWorld* world;
    float zPos;               // Z Pos (metres)
    float distance;           // Distance (metres)
    float fogAmount;          // Fog Amount, 0 .. 1
    float fogColour[3];       // Fog Color
    SkyDome* dome;
    float domeAngle;          // SkyDome Angle (degrees, 0 .. 90)
    float top[3];             // SkyDome Top Colour
    float middle2[3];         // SkyDome Middle Colour 2 (toward azimuth 0)
    float middle1[3];         // SkyDome Middle Colour 1
    float bottom2[3];         // SkyDome Bottom Colour 2 (toward azimuth 0)
    float bottom1[3];         // SkyDome Bottom Colour 1
    uint8_t snapColours;      // SkyDome Snap Colours
    float time;
};

struct FlatSkyLayer {
    QTask task;
    Texture texture;
    int32_t textureLoaded;
    char loadedName[FLATSKY_NAME];     // the resolved name last loaded
    char fileName[FLATSKY_NAME];       // Texture File Name (kept as the designer wrote it)
    int32_t notFound;                  // 1 while the texture could not be found
    float scale;                       // Scale, 0.0001
    float xSpeed, ySpeed;              // X Speed, Y Speed, -1 .. 1
    float scrollU, scrollV;
    float alpha;                       // Alpha, 0 .. 1
    float colour[3];                   // Color
};

struct FlatSkyKeyframe {
    QTask task;
    float top[3];
    float middle2[3];
    float middle1[3];
    float bottom2[3];
    float bottom1[3];
    float time;
};

void FlatSky_Register();
void FlatSky_Unregister();
void FlatSkyKeyframe_Register();
void FlatSkyKeyframe_Unregister();
uint16_t FlatSky_GetTypeID();
uint16_t FlatSkyLayer_GetTypeID();
uint16_t FlatSkyKeyframe_GetTypeID();

// FlatSky_ApplyKeyframes on every flat sky.
void FlatSky_SetTime(float time);
// The five colours of the sky's keyframes at the time, given to its dome.
void FlatSky_ApplyKeyframes(FlatSky* sky, float time);
// The task's FlatSkyKeyframe children blended at the time; with none
// nothing is written.
void FlatSkyKeyframe_Interpolate(QTask* task, float time, float* top, float* middle2, float* middle1,
                                 float* bottom2, float* bottom1);
// The fog fade of a plane point at view depth w: 1 before the fog start F,
// then (F - F D / w) / (F - D) within [0, 0.999].
float FlatSky_FogAlpha(float w, float fogStart, float distance, float fogAmount);
// The strip as the sky would register it for a layer at the current view
// (out: FLATSKY_STRIP_VERTICES); 0 when the plane is not drawn.
int FlatSky_BuildStrip(const FlatSky* sky, const FlatSkyLayer* layer, QVertex* out);
