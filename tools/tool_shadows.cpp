// The draw command's shadow natives: the directional light's activation,
// shadow volumes of the packages' shadow-volume meshes drawn from their
// Enter event, and the world's draw slots with the stencil after each.
#include <cstring>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "environment/pending.h"
#include "render/mtp.h"
#include "render/shadowvolume.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/cameracube.h"

namespace {

bool tool_shadowsUp;
// The light's record: its direction toward the light.
float tool_lightDirection[3];

float Tool_ShadowReal(int index, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(index, ctx)); }

bool Tool_ShadowArgs(ScriptCallContext* ctx, int count, const char* call) {
    if (Script_GetArgCount(ctx) != count) {
        Script_Error("%s takes %d arguments, not %d, in line %d", call, count, Script_GetArgCount(ctx),
                     Script_GetArgLine(0, ctx));
        return false;
    }
    return true;
}

void Tool_ShadowsReady() {
    Tool_ObjectsReady();
    if (!tool_shadowsUp) {
        tool_shadowsUp = true;
        ShadowVolume_Register();
    }
}

// Dirlight_Activate(x, y, z, strength, shadow switch): the sun points toward (x, y, z).
ScriptValue* Tool_NativeDirlightActivate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ShadowArgs(ctx, 5, "Dirlight_Activate")) {
        return Script_SetEmptyValue(result);
    }
    Tool_ShadowsReady();
    for (int i = 0; i < 3; i++) {
        tool_lightDirection[i] = Tool_ShadowReal(i, ctx);
    }
    Dirlight_Activate(tool_lightDirection, Tool_ShadowReal(3, ctx), Script_GetIntArg(4, ctx), 1);
    return Script_SetEmptyValue(result);
}

/*
ShadowVolume_Draw(mesh, x, y, z, ax, ay, az, cast length): a shadow volume
of the named shadow-volume mesh at a world position, turned by the angles
(degrees; Rz(az) Ry(ay) Rx(ax)), extruded from its Enter event.
*/
ScriptValue* Tool_NativeShadowVolumeDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "ShadowVolume_Draw";
    if (!Tool_ShadowArgs(ctx, 8, call)) {
        return Script_SetEmptyValue(result);
    }
    Tool_ShadowsReady();
    char name[256];
    Script_GetStringArg(0, ctx, name, sizeof(name));
    ShadowVolumeMesh* mesh = MTP_FindShadowVolume(name);
    if (mesh == nullptr) {
        Script_Error("%s in line %d: no shadow volume '%s'", call, Script_GetArgLine(0, ctx), name);
        return Script_SetEmptyValue(result);
    }
    static ShadowVolume object;
    std::memset(&object, 0, sizeof(object));
    object.base.obj.task.type = ShadowVolume_GetTypeID();
    object.base.obj.position = Vec3d{Script_GetRealArg(1, ctx), Script_GetRealArg(2, ctx), Script_GetRealArg(3, ctx)};
    const float toRadians = static_cast<float>(MATH_PI / 180.0);
    Matrix_FromAngles(&object.orientation, Tool_ShadowReal(4, ctx) * toRadians, Tool_ShadowReal(5, ctx) * toRadians,
                      Tool_ShadowReal(6, ctx) * toRadians);
    object.base.drawQueue = SHADOWVOLUME_DEFAULT_SLOT;
    object.mesh = mesh;
    object.info = ShadowInfo{SHADOWVOLUME_MIN_CAST, Tool_ShadowReal(7, ctx), 0, 1, nullptr};
    Task_SendEvent(&object.base.obj.task, QTASK_EVENT_ENTER, nullptr);
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeRunDrawSlots(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Tool_ShadowsReady();
    World_RunDrawSlots();
    return Script_SetEmptyValue(result);
}

}  // namespace

void Tool_RegisterShadowNatives() {
    Script_RegisterFunction("Dirlight_Activate", Tool_NativeDirlightActivate, 5);
    Script_RegisterFunction("ShadowVolume_Draw", Tool_NativeShadowVolumeDraw, 8);
    Script_RegisterFunction("World_RunDrawSlots", Tool_NativeRunDrawSlots, 0);
}
