// Sectors: buildings and their rooms. A SectorObject is a building: a rigid
// object whose model carries rooms (Sector tasks, made from the model's
// magic-object definitions and kept in the building's interior container).
// Objects standing inside a building register with the room whose floor and
// ceiling enclose them and are drawn when the portal walk reaches the room
// (environment/portal.h). SectorInteriorObject is the base of such objects.
// The building answers the world queries for all of its rooms.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/shadowvolume.h"
#include "world/cameracube.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct IndexedPool;
struct QTask;
struct VirModel;

// Portal ids index the rooms' open counters.
constexpr int32_t SECTOR_MAX_PORTAL_ID = 64;
// The vertical traces that locate a point start this far above it when asked (0.1 m).
constexpr double SECTOR_RAISE = 409.6;
// Draw queues of registered objects, rooms, ordinary objects and buildings.
constexpr int32_t SECTOR_DRAW_QUEUE_ROOM = 12;
constexpr int32_t SECTOR_DRAW_QUEUE_PLAIN = 5;
constexpr int32_t SECTOR_DRAW_QUEUE_BUILDING = 3;
// The query mask of interior objects (the rigid-object class bit).
constexpr uint32_t SECTOR_INTERIOR_MASK = 0x8000000u;

// A screen rectangle (screen units), as the seen-rectangle pools hold them.
struct SectorRect {
    float x0, y0, x1, y1;
};

// What the object drawing reads of a room: whether it was reached this frame
// and the rectangles through which it was seen (contiguous).
struct SectorView {
    int32_t visible;
    int32_t rectCount;
    const SectorRect* rects;
};

// A room.
struct Sector {
    RigidDynCubeObj rigid;
    IndexedPool* registered;  // slots of one QTask*: the objects registered here
    IndexedPool* seen;        // SectorRect: where the room was seen this frame
    int8_t portalOpen[SECTOR_MAX_PORTAL_ID];
    int32_t drawn;            // 1 once queued for drawing this frame
    int32_t frameStamp;       // the portal frame in which the room was last queued
    SectorView view;          // the drawing's copy of the seen rectangles
    SectorRect* viewRects;
    int32_t viewCapacity;
};

// A building.
struct SectorObject {
    Sector sector;
    QTask* interior;             // the interior container (outside the task tree): the rooms
    float ambient[3];            // indoor ambient colour
    float interiorCentre[3];     // object space
    float interiorRadius;
    ShadowVolumeBuild shadow;
    // Saved by the building's walk for its rooms' drawing (frame buffers).
    const int32_t* savedLights;
    int32_t savedLightCount;
    int32_t savedPlaneStart;     // first of its saved clip-plane sets in the frame buffer
    int32_t savedPlaneCount;
};

// The GetSector record (the camera-sector record of the viewport).
using GetSectorRecord = CameraSectorRecord;

extern uint16_t Sector_Type;
extern uint16_t SectorObject_Type;
extern uint16_t SectorInteriorObject_Type;
extern uint16_t RegisterInterior_Event;
extern uint16_t RemoveInterior_Event;
// The interior-drawing switch: interior objects outside every room are drawn
// while it is on.
extern int32_t Sector_InteriorDrawing;

// The three types, the two events and the registration pool; and their release.
void Sector_Register();
void Sector_Unregister();

Sector* Sector_From(QTask* task);
SectorObject* SectorObject_From(QTask* task);
bool Sector_IsRoom(const QTask* task);      // a Sector or derived
bool Sector_IsBuilding(const QTask* task);  // a SectorObject or derived

// Registration of objects with rooms.
int Sector_RegisterObject(QTask* object, QTask* candidate, CubeWorld* world, const Vec3d* point);
void Sector_RemoveObject(QTask* object);
void Sector_ReRegisterObject(QTask* object, CubeWorld* world, const Vec3d* point);
// Frees every registration with the room and clears its objects' registration.
void Sector_UnregisterAll(Sector* room);
// The objects registered with a room, in slot order.
int32_t Sector_GetObjectCount(const Sector* room);
QTask* Sector_GetObject(const Sector* room, int32_t index);
// The objects registered with a building (its own slots), for the object drawing.
int32_t SectorObject_GetObjectCount(QTask* object);
QTask* SectorObject_GetObject(QTask* object, int32_t index);

// The GetSector answer of a building (the event handler).
void SectorObject_GetSectorHandler(QTask* task, void* data);

// Models.
void Sector_SetModel(VirModel* model, Sector* room);
void SectorObject_SetModel(VirModel* model, SectorObject* building);
void SectorObject_UpdateAttachments(SectorObject* building);
// The interior sphere from the spheres (x, y, z, radius) as the building's
// model gives them: pairs merge until one is left (count >= 1).
void Sector_MergeSpheres(float (*spheres)[4], int32_t count, float out[4]);
void SectorObject_ComputeInteriorSphere(SectorObject* building);

// Portal counters and centres.
void Sector_ChangePortalCount(int open, Sector* room, int32_t portalId);
void Sector_SetPortalOpen(int open, Sector* room, int32_t portalId);
void Sector_GetPortalCentre(QTask* object, int32_t portalId, Vec3d* out);

// The seen rectangles and the drawing's view of a room.
void Sector_ClearSeen(Sector* room);
void Sector_AddSeenRect(Sector* room, const SectorRect* rect);
void Sector_MarkDrawn(Sector* room);
// The view of an object's sector word (NULL when it is no room).
const SectorView* Sector_GetView(QTask* sector);
