// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"

void TileTerrain_Free(CubeWorld* world) {}
void TileTerrain_ClearEditState(CubeWorld* world) {}
void TileTerrain_ClearStatus(CubeWorld* world) {}
QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point) { return nullptr; }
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
uint16_t SectorInteriorObject_Type = QTASK_TYPE_UNDEFINED;
void SectorInteriorObject_Register() {
    SectorInteriorObject_Type =
        TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "SectorInteriorObject", RigidDynCubeObj_Type);
}
void SectorInteriorObject_Unregister() { TaskType_DeleteAndClear(&SectorInteriorObject_Type); }
int Sector_RegisterObject(QTask* object, QTask* candidate, CubeWorld* world, const Vec3d* point) { return 0; }
void Sector_RemoveObject(QTask* object) {}
