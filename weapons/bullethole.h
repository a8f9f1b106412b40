// BulletHole: the decal ring of an object. Every object that carries bullet
// holes, blood splashes and similar decals gets one BulletHole task as a
// child, holding up to 200 decals and a polygon list that draws them as
// textured quads lying just above the surface. Shot traces and hit handlers
// ask for a decal by sending CreateBulletHole to the object hit; the
// object's type decides whether and how it takes decals.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/polylist.h"

struct Texture;
struct TraceResult;
struct PtrArray;
struct IndexedPool;

// Decals per object: the ring overwrites the oldest once full.
constexpr int BULLETHOLE_DECALS = 200;
// Objects carrying decals at once: a new one evicts the least recently used.
constexpr int BULLETHOLE_MAX_TASKS = 100;
// The pool of task slots grows by this many.
constexpr int BULLETHOLE_POOL_GROWTH = 100;
// A redraw stops adding triangles past this many (200 decals need 400).
constexpr int BULLETHOLE_MAX_TRIANGLES = 499;
// Corners lie this far out along the normal (3 mm), so the quad does not fight the surface.
constexpr float BULLETHOLE_LIFT = 12.288f;
// Each corner is tested on a line this long (6 mm) along the shot through it.
constexpr double BULLETHOLE_PROBE = 24.576;
// A new decal is dropped near an existing one: within this many of its sizes...
constexpr float BULLETHOLE_NEAR_SIZES = 1.5f;
// ...and with normals whose dot product exceeds this.
constexpr float BULLETHOLE_NEAR_DOT = 0.9f;
// The in-use word of a decal.
constexpr int32_t BULLETHOLE_IN_USE = 0;
constexpr int32_t BULLETHOLE_NOT_IN_USE = -1;
// The event id the unregister step restores (none).
constexpr uint16_t BULLETHOLE_NO_EVENT = 512;

// The record of CreateBulletHole (blood decals send the same record).
struct BulletHoleRequest {
    const TraceResult* result;  // the surface hit: point, normal, light
    int32_t zero;
    Texture* texture;           // a precached texture
    float size;                 // world units
};
using BloodDecalRequest = BulletHoleRequest;

// One decal. The corners are in the decorated object's frame.
struct BulletHoleDecal {
    Vec3 normal;        // unit length unless zero
    Vec3 point;         // hit point, world space
    Vec3 corners[4];
    float shade[3];     // half the trace result's light
    int32_t inUse;      // BULLETHOLE_IN_USE or BULLETHOLE_NOT_IN_USE
    Texture* texture;
    float size;
};

struct BulletHole {
    QTask task;
    BulletHoleDecal decals[BULLETHOLE_DECALS];
    int32_t newest;     // index of the newest decal
    int32_t ring;       // the next overwrite once the ring is full
    int32_t count;      // decals stored, 1..200
    int32_t dirty;      // decals changed since the last draw
    PolyListDynCubeObj* list;  // the render child
    QTask* object;      // the decorated object
    int32_t slot;       // in BulletHole_Pool
    int32_t lastUse;    // ms on the platform clock
    int32_t triangles;  // in the last rebuild
    PolyListPolygon polygons[BULLETHOLE_DECALS * 2];
};

extern uint16_t BulletHole_Type;
extern uint16_t CreateBulletHole_Event;
// Every BulletHole task (at most 100) and the pool of their slots.
extern PtrArray* BulletHole_Array;
extern IndexedPool* BulletHole_Pool;

// The type, the event CreateBulletHole and its handlers on the rigid,
// spline-segment and skinned object types; the list and the pool.
void BulletHole_Register();
// The shutdown step: frees the list and the pool, deletes the type and the
// event (whose id goes back to 512).
void BulletHole_DeleteStoresTypeAndEvent();
uint16_t BulletHole_GetCreateEvent();
// Deletes every BulletHole task (a saved game is being loaded).
void BulletHole_DeleteAll();
// Adds a decal to the object (its position and orientation given) as
// CreateBulletHole asks; the task that holds it, NULL when dropped.
BulletHole* BulletHole_Add(QTask* object, const BulletHoleRequest* request, const Vec3d* position,
                           const Matrix33* orientation);
// The task of an object, NULL when it has none.
BulletHole* BulletHole_Find(const QTask* object);
int32_t BulletHole_GetCount();
// The render-mode method a skinned object hands its decal requests to; -1 before registration.
int32_t BulletHole_GetSkinDecalMethod();
