// Rain and snow around the camera: one pattern of at most 80 drops (or
// flakes) over a square of 10895.36 units and three stacked bands of 24576
// units, repeated over the squares of a 12 x 12 grid that follows the
// camera. Every drop is drawn as several camera-facing quads offset by a
// fixed random pattern; in each square the drops below the ground, found by
// vertical traces at the grid points, are left out. Built and drawn only
// under the Direct3D render mode.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct CubeWorld;
struct Texture;
struct PlatGfxVertexBuffer;

constexpr int32_t RAIN_MAX_DROPS = 80;
constexpr int32_t RAIN_MAX_DENSITY = 32;          // quads per drop
constexpr int32_t RAIN_GRID = 12;                 // distinct points per axis
constexpr int32_t RAIN_WINDOW = 10;               // points per axis of the drawn window
constexpr int32_t RAIN_BANDS = 3;
constexpr float RAIN_SQUARE = 10895.36f;          // 2.66 m
constexpr float RAIN_BAND = 24576.0f;             // 6 m
constexpr float RAIN_FALL_RAIN = 2048.0f;         // per update
constexpr float RAIN_FALL_SNOW = 204.8f;
constexpr float RAIN_SPAWN_STEP = 307.2f;         // fall distance per new drop
constexpr float RAIN_FADE = 1.0f / 60.0f;         // intensity per update
constexpr int32_t RAIN_QUAD_VERTICES = 6;
constexpr int32_t RAIN_QUARTER_VERTICES = RAIN_MAX_DROPS * RAIN_MAX_DENSITY * RAIN_QUAD_VERTICES;
constexpr int32_t RAIN_VERTICES = 4 * RAIN_QUARTER_VERTICES;   // 61440

struct RainDrop {
    float x, y;          // in the square, 0 .. RAIN_SQUARE
    float height;        // phase, 0 .. RAIN_BAND up from the bottom of a band
    int32_t driftTimer;
    float driftX, driftY;
    int32_t tiles;       // bit 0 flips on each wrap on x, bit 1 on y
};

struct RainGridPoint {
    double x, y;
    double ground;       // the trace's hit height, or its end height
    float depth;         // view depth
    int32_t clip;        // clip code
};

// The heights of the drops written into one quarter of the vertex buffer,
// in the order written (descending).
struct RainQuarter {
    int32_t count;
    float heights[RAIN_MAX_DROPS];
};

struct RainVertex {
    float x, y, z;       // view-oriented
    uint32_t colour;     // A R G B
    float u, v;
};

struct Rain {
    DynCubeObj base;
    CubeWorld* world;            // traced for the ground under the grid points
    int32_t dropCount;
    RainDrop drops[RAIN_MAX_DROPS];
    RainGridPoint grid[2 * RAIN_GRID][2 * RAIN_GRID];   // [y][x]; each point stored four times
    RainQuarter quarters[4];
    int32_t origin[2];           // the camera's grid index modulo 12, x and y
    float spawn;                 // fall distance not yet turned into drops
    int32_t snow;                // 1 snow, 0 rain
    Texture* texture;            // the drop texture, or NULL
    float transform[4][4];       // the draw transform; translation set per square
    double traceLength, heightOffset;
    float intensity;             // 0 .. 1
    uint8_t on;                  // fade target
    float alpha, red, green, blue;
    uint32_t packed;             // A R G B
    PlatGfxVertexBuffer* vertexBuffer;
    int32_t listed;              // 1 while in the world's always-drawn list
    int32_t density;             // quads per drop, 1 .. 32
    int32_t drawCalls, quads;    // the frame's statistics
};

// Registration: the quad offsets, the type, the device callbacks, the console.
void Rain_Register();
void Rain_Unregister();
uint16_t Rain_GetTypeID();
// A rain (rainFlag set) or snow in the world's always-drawn list; its ground
// traces start heightOffset above the camera and end extraLength below it.
Rain* Rain_Create(CubeWorld* world, Texture* texture, int32_t rainFlag, double heightOffset, double extraLength);
void Rain_Destroy(Rain* rain, CubeWorld* world);
void Rain_Update(Rain* rain);
void Rain_SetOn(Rain* rain, int32_t on);
void Rain_Stop(Rain* rain);
void Rain_SetAlpha(Rain* rain, float alpha);
void Rain_SetColour(Rain* rain, float red, float green, float blue);
int32_t Rain_SetDensity(Rain* rain, int32_t density);
Rain* Rain_GetCurrent();
// The drawing switch: while 0 the squares are not drawn (the map computer
// clears it while it is open). 1 at start.
extern int32_t RainSwitch;
void Rain_SetDrawEnabled(int32_t value);
int32_t Rain_IsDrawEnabled();

// --- Parts of the frame's drawing, for tests and tools --------------------------------------
// The 32 quad offsets made at registration.
const Vec3* Rain_GetOffsets();
// The clip code of a point against the active view, and its view depth.
int32_t Rain_ClipCode(const Vec3d* point, float* depth);
// Writes the rain's quads (RAIN_VERTICES room) and its quarter lists for the active view.
void Rain_FillVertices(Rain* rain, RainVertex* vertices);
