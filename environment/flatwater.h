// Flat water: an endless flat sea, the plane z = Z Pos drawn from the camera
// out to a fixed distance in scrolling texture layers (FlatWaterLayer
// children) under a distance fog. It is not filed in the cube world: it sits
// in the world's always-drawn list and tells the world its level, so that
// the drawing walk skips cubes wholly below the sea. The plane is drawn in
// screen space: its visible part is found as a polygon on the screen and
// each polygon point is cast back onto the plane for its texture
// coordinates, depth and fog.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/qvertex.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CubeWorld;

// The strip flag words of a layer and of the fog on top (see QVertex_RegisterStrip).
constexpr uint32_t FLATWATER_LAYER_FLAGS = 0x51420000u;
constexpr uint32_t FLATWATER_FOG_FLAGS = 0x51400000u;
// A camera nearer the plane than this (world units) draws nothing.
constexpr double FLATWATER_MIN_HEIGHT = 409.6;
// Points nearer than this depth (world units) take it for their depth and fog.
constexpr float FLATWATER_MIN_DEPTH = 4096.0f;
// Rays whose cosine with the plane's normal is below this never meet it.
constexpr float FLATWATER_PARALLEL = 0.00001f;
// The polygon: the screen rectangle cut by two lines has at most 6 corners;
// 10 rows across it (the far line and 9 more toward the viewer) and one row
// through each corner, two points a row.
constexpr int32_t FLATWATER_ROWS = 10;
constexpr int32_t FLATWATER_MAX_CORNERS = 8;
constexpr int32_t FLATWATER_MAX_POINTS = 2 * (FLATWATER_ROWS + FLATWATER_MAX_CORNERS);
constexpr int32_t FLATWATER_NAME = 256;
// "LOCAL:" and a whole Texture File Name.
constexpr int32_t FLATWATER_PATH = FLATWATER_NAME + 8;
constexpr float FLATWATER_UNITS_PER_METRE = 4096.0f;

struct FlatWater {
    DynCubeObj obj;
    CubeWorld* world;
    double zPos;              // Z Pos: level of the plane (world units)
    float distance;           // Distance (metres)
    float fogAmount;          // Fog Amount, 0 .. 1 (kept and saved only)
    float fogColour[3];       // Fog Color, each 0 .. 1
};

struct FlatWaterLayer {
    QTask task;
    Texture texture;
    int32_t textureLoaded;
    char loadedName[FLATWATER_PATH];   // the path last looked up ("LOCAL:" and the file name)
    char fileName[FLATWATER_NAME];     // Texture File Name, kept as the designer wrote it
    int32_t notFound;                  // 1 while the named file is not there
    int32_t refused;                   // 1 while the name would leave the game folder
    float scale;                       // Scale: texture repetitions per world unit
    float xSpeed, ySpeed;              // X Speed, Y Speed, -1 .. 1 per tick
    float alpha;                       // Alpha, 0 .. 1
    float colour[3];                   // Color, each 0 .. 1
    float scrollU, scrollV;            // scroll offsets, within [0, 1]
};

// One point of the visible polygon with what it carries into every strip.
struct FlatWaterPoint {
    float x, y;          // screen pixels
    float depth;         // along the view axis, world units, at least FLATWATER_MIN_DEPTH
    float cut[3];        // the plane point relative to the camera (world units)
    float fogAlpha;      // 0 .. 1
};

void FlatWater_Register();
void FlatWater_Unregister();
uint16_t FlatWater_GetTypeID();
uint16_t FlatWaterLayer_GetTypeID();

// The level the worlds' floor height points at, and the mean Color of the
// layers of the flat water updated last.
double FlatWater_GetLevel();
const float* FlatWater_GetMeanColour();

// The plane's visible part at the active transform context and the current
// viewport, as strip points in strip order (pairs across the polygon from
// the far line toward the viewer); returns their count, 0 when nothing of
// the plane is seen (the camera too near the plane, or the plane wholly off
// the screen). `out` holds FLATWATER_MAX_POINTS.
int32_t FlatWater_BuildPolygon(const FlatWater* water, FlatWaterPoint* out);
// The fog alpha of a point at view depth `depth` under the global haze value.
float FlatWater_FogAlpha(float depth, float haze);
// The vertices of one layer's strip from the polygon points.
void FlatWater_LayerVertices(const FlatWaterLayer* layer, const FlatWaterPoint* points, int32_t count,
                             const Vec3d* camera, QVertex* out);
