// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"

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

FogSettings Environment_Fog = {{0.0f, 0.0f, 0.0f}, 0.0f, 0};
float GlobalLight_Colour[3] = {0.0f, 0.0f, 0.0f};
void Forest_DropMesh(const Mesh* mesh) {}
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
