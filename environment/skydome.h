// The sky dome: a hemisphere of vertex-coloured triangles drawn around the
// viewer before everything else, closed below by a skirt and a floor in the
// horizon's colour. A zenith colour, two colours at the dome
// angle and two near the horizon; each pair is blended around the dome, the
// second colour of a pair lying toward azimuth 0, so that one side of the
// sky can be brighter than the other. The dome keeps its own vertex and index
// buffers (default pool) and rebuilds them when the device is restored.
#pragma once

#include <cstdint>

struct PlatGfxVertexBuffer;
struct PlatGfxIndexBuffer;
struct Vec3;

constexpr int32_t SKYDOME_RINGS = 15;               // at 84, 78, ..., 0 degrees
constexpr int32_t SKYDOME_RING_VERTICES = 20;
// The zenith, the rings, a skirt copying the horizon ring below it, and the
// centre of the floor that closes the skirt (last), so that wherever the
// ground leaves a gap (a discard area's hole) the sky shows, not the frame's
// clear colour.
constexpr int32_t SKYDOME_VERTICES = 1 + (SKYDOME_RINGS + 1) * SKYDOME_RING_VERTICES + 1;   // 322
constexpr int32_t SKYDOME_FLOOR_VERTEX = SKYDOME_VERTICES - 1;
constexpr int32_t SKYDOME_TRIANGLES =
    SKYDOME_RING_VERTICES + SKYDOME_RINGS * 2 * SKYDOME_RING_VERTICES + SKYDOME_RING_VERTICES;   // 640
constexpr int32_t SKYDOME_INDICES = 3 * SKYDOME_TRIANGLES;   // 1920
constexpr float SKYDOME_RADIUS = 8000.0f;
constexpr float SKYDOME_SKIRT_Z = -4000.0f;

// A vertex as the buffer holds it (position, then diffuse colour).
struct SkyDomeVertex {
    float x, y, z;
    uint32_t colour;   // red << 16 | green << 8 | blue
};
static_assert(sizeof(SkyDomeVertex) == 16, "the dome's vertex stride is 16 bytes");

struct SkyDome {
    float colours[6][3];   // c0, c1: zenith (away, near side); c2, c3: at the dome angle; c4, c5: lower half
    float angle;           // elevation where the upper blend ends (radians)
    PlatGfxVertexBuffer* vertexBuffer;
    PlatGfxIndexBuffer* indexBuffer;
    SkyDome* next;         // the live domes, which the device callbacks release and restore
};

// A dome with its buffers (none while the renderer has no device), start
// colours and angle pi/8.
SkyDome* SkyDome_Create();
// Releases the buffers and frees the dome (NULL: nothing).
void SkyDome_Delete(SkyDome* dome);
// Stores the colours (each three floats, 0..1; the zenith colour goes to c0
// and c1) and refills the vertex buffer.
void SkyDome_SetColours(SkyDome* dome, const float* c5, const float* zenith, const float* c2, const float* c3,
                        const float* c4);
void SkyDome_SetAngle(SkyDome* dome, float radians);
// The sun direction that turns the dome (the vector is read at each draw,
// not copied; NULL: no turn).
void SkyDome_SetSunDirection(const Vec3* direction);
const Vec3* SkyDome_GetSunDirection();
// Draws the dome centred on the viewer, turned toward the sun.
void SkyDome_Draw(SkyDome* dome);

// The dome's geometry as its buffers receive it.
void SkyDome_BuildVertices(const SkyDome* dome, SkyDomeVertex* out);   // SKYDOME_VERTICES entries
void SkyDome_BuildIndices(uint16_t* out);                               // SKYDOME_INDICES entries
// The packed colour of a ring vertex at elevation e (radians) and around-ring
// factor f (1 at azimuth 0, 0 at azimuth pi).
uint32_t SkyDome_RingColour(const SkyDome* dome, float elevation, float f);
// The turn about the vertical axis for a sun direction (NULL: 0).
float SkyDome_TurnAngle(const Vec3* sun);
