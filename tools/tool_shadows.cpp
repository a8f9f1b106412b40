// The draw command's shadow natives: the directional light's activation,
// shadow volumes of the packages' shadow-volume meshes drawn from their
// Enter event, and the world's draw slots with the stencil after each.
#include <cstring>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/mtp.h"
#include "render/polylist.h"
#include "render/shadow.h"
#include "render/texture.h"
#include "render/shadowvolume.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "environment/dirlight.h"

namespace {

// The simple shadow's sources (what the human's record holds) and its texture.
struct ToolGroundShadow {
    Shadow* shadow = nullptr;
    Vec3d position{};
    int32_t enabled = 1;
    float height = 0.0f;
    float up[3] = {0.0f, -1.0f, 0.0f};
    Texture texture{};
    bool textureLoaded = false;
} tool_groundShadow;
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

void Tool_ShadowsReady() { Tool_EffectsReady(); }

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

/*
Shadow_Draw(x, y, z, height, maximum height, size, texture): the simple
ground shadow of an object standing at a world position (made on the first
call, with the ground's normal pointing up), drawn through MagicObjEnter
and queued in the frame's sorted list.
*/
ScriptValue* Tool_NativeShadowDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ShadowArgs(ctx, 7, "Shadow_Draw")) {
        return Script_SetEmptyValue(result);
    }
    Tool_ShadowsReady();
    ToolGroundShadow& g = tool_groundShadow;
    g.position = Vec3d{Script_GetRealArg(0, ctx), Script_GetRealArg(1, ctx), Script_GetRealArg(2, ctx)};
    g.height = Tool_ShadowReal(3, ctx);
    if (!g.textureLoaded) {
        char name[256];
        Texture_Load(Script_GetStringArg(6, ctx, name, sizeof(name)), nullptr, &g.texture);
        g.textureLoaded = true;
    }
    if (g.shadow == nullptr) {
        g.shadow = Shadow_Create(&g.position, nullptr, &g.enabled, &g.enabled, &g.height, g.up, Tool_ShadowReal(4, ctx),
                                 Tool_ShadowReal(5, ctx), &g.texture);
    }
    Task_SendEvent(&g.shadow->task, MagicObjEnter_Event, nullptr);
    PolyListDynCubeObj_Enter(&g.shadow->list->base.obj.task, nullptr);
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
    Script_RegisterFunction("Shadow_Draw", Tool_NativeShadowDraw, 7);
}

void Tool_ReleaseShadows() {
    ToolGroundShadow& g = tool_groundShadow;
    if (g.shadow != nullptr) {
        Task_Delete(&g.shadow->task);
        g.shadow = nullptr;
    }
    if (g.textureLoaded) {
        Texture_DeAlloc(&g.texture);
        g.textureLoaded = false;
    }
}
