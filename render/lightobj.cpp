// Point and spot light objects and their lists.
#include "render/lightobj.h"

#include <cstring>

#include "core/indexedpool.h"
#include "core/qtask.h"
#include "render/light.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"

namespace {

// Both ids stay undefined until LightObj_Register runs, so no light can be created before it.
uint16_t lightobj_pointType = QTASK_TYPE_UNDEFINED;
uint16_t lightobj_spotType = QTASK_TYPE_UNDEFINED;
// Every live light of each kind: one pointer per element.
IndexedPool* lightobj_points;
IndexedPool* lightobj_spots;

// The frame's drawing visits the light's cube: the light joins the frame's list.
void Pointlight_Enter(QTask* task, void*) {
    // The cast relies on the task being the first thing in the light object. Light_AddPoint copies
    // three doubles starting at x, so x, y and z have to lie next to each other.
    PointlightDynCubeObj* light = reinterpret_cast<PointlightDynCubeObj*>(task);
    Light_AddPoint(&light->base.obj.position.x, light->colour, light->radius);
}

// The cone is handed on as a full angle in radians. Light_AddSpot stores the cosine of its half,
// so a cone of 1.0 becomes cos(0.5), about 0.878.
void Spotlight_Enter(QTask* task, void*) {
    SpotlightDynCubeObj* light = reinterpret_cast<SpotlightDynCubeObj*>(task);
    Light_AddSpot(&light->base.obj.position.x, light->colour, light->radius, light->direction, light->cone);
}

// One handler serves both kinds because points and spots share one stack of codes. Every Enter
// needs its Leave, even when the light was refused: with eleven points entered the depth is 11 but
// only 10 codes are listed, so the first Leave lowers just the depth and the second takes a code
// off.
void LightObj_Leave(QTask*, void*) { Light_PopEntry(); }

// The asker's camera-target record: the light's place and reach, and its kind's name.
void LightObj_FillTarget(const DynCubeObj* base, float radius, const char* name, void* data) {
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    if (record == nullptr) {
        return;
    }
    record->position = base->obj.position;
    Matrix_SetIdentity(&record->orientation);
    record->radius = radius;
    // The name buffer belongs to the asker and is optional. It must hold the name and its
    // terminator, 11 bytes for "Pointlight", as no length is checked.
    if (record->name != nullptr) {
        std::memcpy(record->name, name, std::strlen(name) + 1);
    }
}

void Pointlight_GetCameraTarget(QTask* task, void* data) {
    PointlightDynCubeObj* light = reinterpret_cast<PointlightDynCubeObj*>(task);
    LightObj_FillTarget(&light->base, light->radius, "Pointlight", data);
}

void Spotlight_GetCameraTarget(QTask* task, void* data) {
    SpotlightDynCubeObj* light = reinterpret_cast<SpotlightDynCubeObj*>(task);
    LightObj_FillTarget(&light->base, light->radius, "Spotlight", data);
}

// The parent id is read here, so the DynCubeObj type has to be registered first. Enter and target
// differ by kind, while Leave is shared.
uint16_t LightObj_DefineType(const char* name, int32_t size, QTaskHandler enter, QTaskHandler target) {
    uint16_t type = TaskType_Create(0, size, name, DynCubeObj_GetTypeID());
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, enter);
    TaskType_SetHandler(type, QTASK_EVENT_LEAVE, LightObj_Leave);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, target);
    return type;
}

// A new light of a type: its DynCubeObj part cleared and its list entry taken.
template <typename Light>
Light* LightObj_New(uint16_t type, IndexedPool* list, const float colour[3], float radius) {
    Light* light = reinterpret_cast<Light*>(Task_Create(type, nullptr, nullptr));
    DynCubeObj_Init(&light->base);
    // The light keeps the address of its list element and the element points back at the light.
    // LightObj_Free can then release the element without a search, provided elements never move.
    light->slot = static_cast<Light**>(IndexedPool_Alloc(list));
    *light->slot = light;
    std::memcpy(light->colour, colour, sizeof(light->colour));
    light->radius = radius;
    return light;
}

// Files a new light at its position with its radius.
template <typename Light>
void LightObj_File(Light* light, CubeWorld* owner, const Vec3d* position) {
    // Position and radius are stored before the insertion, so the world receives a complete
    // object. Without an owner the light is only listed, not placed in a world.
    light->base.obj.position = *position;
    light->base.obj.radius = light->radius;
    if (owner != nullptr) {
        CubeWorld_Insert(&light->base, position, owner, light->radius);
    }
}

template <typename Light>
void LightObj_SetRadius(Light* light, CubeWorld* owner, float radius) {
    light->radius = radius;
    light->base.obj.radius = radius;
    if (owner != nullptr) {
        // A local copy is passed, so the move does not read its target from the object it is
        // updating. The place stays the same; only the reach changes.
        const Vec3d position = light->base.obj.position;
        CubeWorld_Move(&position, &light->base, owner, radius);
    }
}

template <typename Light>
void LightObj_Free(Light* light, IndexedPool* list, CubeWorld* owner) {
    if (light == nullptr) {
        return;
    }
    // The order matters: the world lets go of the light while it still exists, and its slot is
    // read before the task is deleted.
    if (owner != nullptr) {
        CubeWorld_Remove(owner, &light->base);
    }
    IndexedPool_FreeElement(list, light->slot);
    Task_Delete(&light->base.obj.task);
}

template <typename Light>
Light* LightObj_At(const IndexedPool* list, int32_t index) {
    if (list == nullptr || index < 0 || index >= IndexedPool_Count(list)) {
        return nullptr;
    }
    // The pool returns the element's address, and the element holds the light's pointer, hence the
    // extra dereference.
    return *static_cast<Light**>(IndexedPool_Get(list, index));
}

}  // namespace

void LightObj_Register() {
    lightobj_pointType = LightObj_DefineType("PointlightDynCubeObj", sizeof(PointlightDynCubeObj), Pointlight_Enter,
                                             Pointlight_GetCameraTarget);
    lightobj_spotType = LightObj_DefineType("SpotlightDynCubeObj", sizeof(SpotlightDynCubeObj), Spotlight_Enter,
                                            Spotlight_GetCameraTarget);
    lightobj_points = IndexedPool_Create(LIGHTOBJ_LIST_STEP, sizeof(void*), alignof(void*), LIGHTOBJ_LIST_STEP, 0);
    lightobj_spots = IndexedPool_Create(LIGHTOBJ_LIST_STEP, sizeof(void*), alignof(void*), LIGHTOBJ_LIST_STEP, 0);
}

// Lights should be freed before this, since freeing one needs its list. The lists hold pointers
// only, so destroying them deletes no light. The cleared pointers make the counts 0 and the
// lookups NULL afterwards.
void LightObj_Unregister() {
    if (lightobj_spots != nullptr) {
        IndexedPool_Destroy(lightobj_spots);
        lightobj_spots = nullptr;
    }
    if (lightobj_points != nullptr) {
        IndexedPool_Destroy(lightobj_points);
        lightobj_points = nullptr;
    }
    TaskType_DeleteAndClear(&lightobj_spotType);
    TaskType_DeleteAndClear(&lightobj_pointType);
}

uint16_t Pointlight_GetTypeID() { return lightobj_pointType; }
uint16_t Spotlight_GetTypeID() { return lightobj_spotType; }

PointlightDynCubeObj* Pointlight_Create(CubeWorld* owner, const Vec3d* position, const float colour[3], float radius) {
    PointlightDynCubeObj* light =
        LightObj_New<PointlightDynCubeObj>(lightobj_pointType, lightobj_points, colour, radius);
    LightObj_File(light, owner, position);
    return light;
}

SpotlightDynCubeObj* Spotlight_Create(CubeWorld* owner, const Vec3d* position, const float colour[3], float radius,
                                      const float direction[3], float cone) {
    SpotlightDynCubeObj* light = LightObj_New<SpotlightDynCubeObj>(lightobj_spotType, lightobj_spots, colour, radius);
    // Direction and cone are set before the light is filed, so the world never holds a spot
    // without them. The direction is copied as given, without normalising.
    std::memcpy(light->direction, direction, sizeof(light->direction));
    light->cone = cone;
    LightObj_File(light, owner, position);
    return light;
}

void Pointlight_SetRadius(PointlightDynCubeObj* light, CubeWorld* owner, float radius) {
    LightObj_SetRadius(light, owner, radius);
}
void Spotlight_SetRadius(SpotlightDynCubeObj* light, CubeWorld* owner, float radius) {
    LightObj_SetRadius(light, owner, radius);
}

// The list must match the light's kind, because the slot is an element of that pool.
void Pointlight_Free(PointlightDynCubeObj* light, CubeWorld* owner) { LightObj_Free(light, lightobj_points, owner); }
void Spotlight_Free(SpotlightDynCubeObj* light, CubeWorld* owner) { LightObj_Free(light, lightobj_spots, owner); }

int32_t Pointlight_GetCount() { return lightobj_points != nullptr ? IndexedPool_Count(lightobj_points) : 0; }
int32_t Spotlight_GetCount() { return lightobj_spots != nullptr ? IndexedPool_Count(lightobj_spots) : 0; }
PointlightDynCubeObj* Pointlight_Get(int32_t index) { return LightObj_At<PointlightDynCubeObj>(lightobj_points, index); }
SpotlightDynCubeObj* Spotlight_Get(int32_t index) { return LightObj_At<SpotlightDynCubeObj>(lightobj_spots, index); }
