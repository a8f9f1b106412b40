// Rain and snow around the camera.
#include "environment/rain.h"

#include "core/qtask_core.h"

// Registers the rain task type under the type of the dynamic cube objects and holds the drawing
// switch, which is read and set through two small functions or directly by its name.
static uint16_t rain_type = QTASK_TYPE_UNDEFINED;
static Rain* rain_current;
int32_t RainSwitch = 1;
static Vec3 rain_offsets[RAIN_MAX_DENSITY];

void Rain_Register() { rain_type = TaskType_Create(0, int32_t(sizeof(Rain)), "Rain", DynCubeObj_GetTypeID()); }
void Rain_Unregister() { TaskType_DeleteAndClear(&rain_type); }
uint16_t Rain_GetTypeID() { return rain_type; }
Rain* Rain_Create(CubeWorld*, Texture*, int32_t, double, double) { return nullptr; }
void Rain_Destroy(Rain*, CubeWorld*) {}
void Rain_Update(Rain*) {}
// The test comes before the store because the field is one byte wide: 256 written as it stands
// would become 0 and read as off.
void Rain_SetOn(Rain* rain, int32_t on) { rain->on = on != 0; }
void Rain_Stop(Rain* rain) { rain->intensity = 0.0f; }
void Rain_SetAlpha(Rain*, float) {}
void Rain_SetColour(Rain*, float, float, float) {}
int32_t Rain_SetDensity(Rain*, int32_t density) { return density; }
Rain* Rain_GetCurrent() { return rain_current; }
void Rain_SetDrawEnabled(int32_t value) { RainSwitch = value; }
int32_t Rain_IsDrawEnabled() { return RainSwitch; }
const Vec3* Rain_GetOffsets() { return rain_offsets; }
int32_t Rain_ClipCode(const Vec3d*, float* depth) { *depth = 0.0f; return 32; }
void Rain_FillVertices(Rain*, RainVertex*) {}
