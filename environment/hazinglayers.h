// Haze layers: horizontal slabs of fog between two heights inside an
// axis-aligned box of the world (low fog in a valley, smoke over a town).
// EditHazinglayer is the object level designers place; it keeps one
// Hazinglayers world object filed in the cube world as a box. The layers
// near the camera are staged each frame through the camera-cube and draw
// events; drawn objects take a copy of the staged layers into the frame's
// table, and the fog of a point comes from the length of the sight line
// inside each layer plus a distance term.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/editorobj.h"
#include "world/qobj.h"

struct CubeWorld;

// Entries of the frame's table of layer copies, and of the staging area.
constexpr int32_t HAZINGLAYERS_TABLE = 10000;
constexpr int32_t HAZINGLAYERS_STAGING = 1024;
// An eye above (below) a layer sees it fade in over this share of its thickness.
constexpr double HAZINGLAYERS_EDGE_FADE = 0.3;

struct Hazinglayers {
    DynCubeObj base;            // filed in the cube world as a box
    CubeWorld* world;
    QTask* owner;
    float density;
    double minHeight, maxHeight;   // world units
    float colour[3];
    uint8_t gathered;           // 1 while staged through the camera cubes
    Vec3d boxMin, boxMax;
};

struct EditHazinglayer {
    EditorRigidObj base;
    Hazinglayers* layer;        // the layer it keeps, or NULL
    Vec3d position;             // "Position"
    Vec3d boxMin, boxMax;
    int32_t level;              // "Level": cube level of the box
    float density;              // "Density"
    double minZ, maxZ;          // "Min Z", "Max Z", relative to the position's height
};

void Hazinglayers_Register();
void Hazinglayers_Unregister();
uint16_t Hazinglayers_GetTypeID();
void EditHazinglayer_Register();
void EditHazinglayer_Unregister();
uint16_t EditHazinglayer_GetTypeID();

// A layer of the current level's world, filed as the box; colour: three
// floats, or NULL for black.
Hazinglayers* Hazinglayers_Create(const Vec3d* boxMin, const Vec3d* boxMax, const float* colour, QTask* owner,
                                  float density, double minHeight, double maxHeight);
void Hazinglayers_Update(Hazinglayers* layer, const Vec3d* boxMin, const Vec3d* boxMax, const float* colour,
                         QTask* owner, float density, double minHeight, double maxHeight);
// Takes the layer out of the cube world and deletes it.
void Hazinglayers_Destroy(Hazinglayers* layer);

// --- The frame's layers ------------------------------------------------------------------
// Copies the staged layers into the frame's table from `start` on (never past
// its end): where the copy starts, and how many in *count; the entries after
// them are free again.
Hazinglayers** Hazinglayers_TakeGathered(int32_t start, int32_t* count);
// The number of table entries in use.
int32_t Hazinglayers_GetInUse();
// Starts a frame: the table and the staging area are empty.
void Hazinglayers_ResetGathered();
int32_t Hazinglayers_GetStagedCount();

// The fog gathered along the segment from the eye to the target through the
// layers (NULL entries are skipped): the amount, and the layers' colour
// weighted by their amounts.
void Hazinglayers_FogAlongSegment(const Vec3d* eye, const Vec3d* target, Hazinglayers* const* layers, int32_t count,
                                  float* amount, float* colour);
// The fog factor (0..1) of the point seen from the frame's camera: the layers
// (NULL: those staged this frame, copied once per frame) plus the distance
// term of the distance with the weight.
void Hazinglayers_FogFactor(Hazinglayers* const* layers, int32_t count, float* factor, const Vec3d* point,
                            float distance, float weight);
// The box of an edit layer at the position and cube level: aligned to and as
// large as twice the level's half size.
void EditHazinglayer_Box(const Vec3d* position, int32_t level, Vec3d* boxMin, Vec3d* boxMax);
