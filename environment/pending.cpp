// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"

void TileTerrain_ClearEditState(CubeWorld* world) {}
void TileTerrain_ClearStatus(CubeWorld* world) {}
QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point) { return nullptr; }

#include "core/qtask.h"

uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v) { return 0; }

#include "world/rigidobj.h"

uint16_t SectorObject_Type = QTASK_TYPE_UNDEFINED;
int32_t Sector_InteriorDrawing = 1;
void Sector_Register() {
    SectorObject_Type = TaskType_Create(0, sizeof(RigidDynCubeObj), "SectorObject", RigidDynCubeObj_GetTypeID());
}
void Sector_Unregister() {
    TaskType_DeleteAndClear(&SectorObject_Type);
}
int32_t SectorObject_GetObjectCount(QTask* object) { return 0; }
QTask* SectorObject_GetObject(QTask* object, int32_t index) { return nullptr; }
FogSettings Environment_Fog = {{0.0f, 0.0f, 0.0f}, 0.0f, 0};
float GlobalLight_Colour[3] = {0.0f, 0.0f, 0.0f};
void Forest_DropMesh(const Mesh* mesh) {}
static QTask* environment_sectorTasks[8];
static const SectorView* environment_sectorViews[8];
static const SectorView* environment_outdoorView;
const SectorView* Sector_GetView(QTask* sector) {
    for (int i = 0; sector != nullptr && i < 8; i++) {
        if (environment_sectorTasks[i] == sector) return environment_sectorViews[i];
    }
    return nullptr;
}
void Sector_SetView(QTask* sector, const SectorView* view) {
    for (int i = 0; i < 8; i++) {
        if (environment_sectorTasks[i] == sector || (view != nullptr && environment_sectorTasks[i] == nullptr)) {
            environment_sectorTasks[i] = view != nullptr ? sector : nullptr;
            environment_sectorViews[i] = view;
            return;
        }
    }
}
const SectorView* Sector_GetOutdoorView() { return environment_outdoorView; }
void Sector_SetOutdoorView(const SectorView* view) { environment_outdoorView = view; }
int Sector_FilterPasses(uint16_t type) { return 1; }
uint16_t SectorInteriorObject_Type = QTASK_TYPE_UNDEFINED;
void SectorInteriorObject_Register() {
    SectorInteriorObject_Type =
        TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "SectorInteriorObject", RigidDynCubeObj_Type);
}
void SectorInteriorObject_Unregister() { TaskType_DeleteAndClear(&SectorInteriorObject_Type); }
int Sector_RegisterObject(QTask* object, QTask* candidate, CubeWorld* world, const Vec3d* point) { return 0; }
void Sector_RemoveObject(QTask* object) {}
#include "render/shadowvolume.h"
void Dirlight_Activate(const float* direction, float strength, int32_t shadowSwitch, int32_t shadowsOption) {
    Shadow_SetState(shadowsOption && shadowSwitch && Shadow_StencilSupported() ? 1 : 0, strength, direction);
}

#include "game/pending.h"

static uint16_t environment_dirlightType = QTASK_TYPE_UNDEFINED;
static void Dirlight_Create(QTask* task, void*) {
    Dirlight* light = reinterpret_cast<Dirlight*>(task);
    light->setting = 5;
    light->world = Game_GetCurrentWorld();
    light->direction[0] = light->direction[1] = 0.0f;
    light->direction[2] = 1.0f;
    light->colour[0] = light->colour[1] = light->colour[2] = 0.0f;
}
void Dirlight_Register() {
    environment_dirlightType = TaskType_Create(0, sizeof(Dirlight), "Dirlight", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(environment_dirlightType, QTASK_EVENT_CREATE, Dirlight_Create);
}
void Dirlight_Unregister() { TaskType_DeleteAndClear(&environment_dirlightType); }
uint16_t Dirlight_GetTypeID() { return environment_dirlightType; }

#define ENVIRONMENT_STANDIN_DEFINE(name)                                                      \
    static uint16_t environment_##name##Type = QTASK_TYPE_UNDEFINED;                         \
    void name##_Register() {                                                                 \
        environment_##name##Type = TaskType_Create(0, sizeof(QTask), #name, QTask_GetTypeID()); \
    }                                                                                        \
    void name##_Unregister() { TaskType_DeleteAndClear(&environment_##name##Type); }
ENVIRONMENT_STANDIN_TYPES(ENVIRONMENT_STANDIN_DEFINE)
#undef ENVIRONMENT_STANDIN_DEFINE

Hazinglayer** Hazinglayers_TakeGathered(int32_t start, int32_t* count) {
    *count = 0;
    return nullptr;
}

void Terrain_StartLightmapCalculation(Terrain* terrain, int preview) {}
void TerrainRender_Draw(Terrain* terrain) {}
