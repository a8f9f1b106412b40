// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"

void Occlusion_BeginFrame() {}

#include "core/qtask.h"

uint16_t BspGenerationSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t BspGenerationList_Event = QTASK_EVENT_UNDEFINED;
void BspGeneration_InitEvents() {
    BspGenerationSize_Event = TaskEvent_Create(QTask_GetTypeID(), "BspGenerationSize");
    BspGenerationList_Event = TaskEvent_Create(QTask_GetTypeID(), "BspGenerationList");
}
void BspGeneration_QuitEvents() {
    TaskEvent_DeleteAndClear(&BspGenerationList_Event);
    TaskEvent_DeleteAndClear(&BspGenerationSize_Event);
}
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
void BspTree_Register() { BspGeneration_InitEvents(); }
void BspTree_Unregister() { BspGeneration_QuitEvents(); }
void OcclusionDraw_Init() {}
void OcclusionDraw_Quit() {}
void Rain_Register() {}
void Rain_Unregister() {}
void LightmapDraw_Init() {}
void LightmapDraw_Quit() {}
void WaterRender_Init() {}
void WaterRender_Quit() {}
void EnvironmentRender_AddCallbacks() {}
void EnvironmentRender_RemoveCallbacks() {}
void EnvironmentRender_Setup() {}
void EnvironmentRender_Shutdown() {}
