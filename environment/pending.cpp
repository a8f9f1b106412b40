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
uint16_t SectorObject_Type = QTASK_TYPE_UNDEFINED;
int32_t Sector_InteriorDrawing = 1;
namespace {
struct SectorInteriorObj {
    RigidDynCubeObj rigid;
    SectorRecord* sector;
};
}  // namespace
void Sector_Register() {
    SectorInteriorObject_Type = TaskType_Create(0, sizeof(SectorInteriorObj), "SectorInteriorObject",
                                                RigidDynCubeObj_GetTypeID());
    SectorObject_Type = TaskType_Create(0, sizeof(RigidDynCubeObj), "SectorObject", RigidDynCubeObj_GetTypeID());
}
void Sector_Unregister() {
    TaskType_DeleteAndClear(&SectorObject_Type);
    TaskType_DeleteAndClear(&SectorInteriorObject_Type);
}
SectorRecord* SectorInteriorObject_GetSector(QTask* object) {
    if (object == nullptr || !TaskType_IsA(object->type, SectorInteriorObject_Type)) {
        return nullptr;
    }
    return reinterpret_cast<SectorInteriorObj*>(object)->sector;
}
void SectorInteriorObject_SetSector(QTask* object, SectorRecord* sector) {
    if (object != nullptr && TaskType_IsA(object->type, SectorInteriorObject_Type)) {
        reinterpret_cast<SectorInteriorObj*>(object)->sector = sector;
    }
}
int32_t SectorObject_GetObjectCount(QTask* object) { return 0; }
QTask* SectorObject_GetObject(QTask* object, int32_t index) { return nullptr; }
