// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"


#include "core/qtask.h"

// Zero unpacks to red, green and blue of 0, so every texel reads as black; the set pointer is
// never dereferenced.
uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v) { return 0; }

#include "world/rigidobj.h"


// For Water this yields environment_WaterType, Water_Register and Water_Unregister. Register
// overwrites the stored id, so pair each call with Unregister before registering again.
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
    // The null table goes with the zero count set above, so callers must check the count before
    // indexing.
    return nullptr;
}

// Returns at once for either preview value, leaving the terrain untouched.
void Terrain_StartLightmapCalculation(Terrain* terrain, int preview) {}
void LightmapDraw_Init() {}
void LightmapDraw_Quit() {}
void WaterRender_Init() {}
void WaterRender_Quit() {}
