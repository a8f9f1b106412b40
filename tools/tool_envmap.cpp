// The draw command's environment-map natives: rigid world objects placed
// under a world root of the tool's own, one map record, its render and its
// saving.
#include <cstdio>
#include <cstring>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/envmap.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "world/objectsystem.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/rigidobj.h"

namespace {

constexpr int TOOL_ENVMAP_OBJECTS = 64;

QTask* tool_envmapRoot;
RigidDynCubeObj* tool_envmapObjects[TOOL_ENVMAP_OBJECTS];
Envmap tool_envmap;

bool Tool_EnvmapArgs(ScriptCallContext* ctx, int count, const char* call) {
    if (Script_GetArgCount(ctx) != count) {
        Script_Error("%s takes %d arguments, not %d, in line %d", call, count, Script_GetArgCount(ctx),
                     Script_GetArgLine(0, ctx));
        return false;
    }
    return true;
}

/*
WorldObj_Place(id, model, x, y, z, ax, ay, az, sx, sy, sz): the rigid world
object number id (0..63) of the named model, made under the world root the
first time and placed again by every later call (scenes run every frame).
*/
ScriptValue* Tool_NativeWorldObjPlace(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "WorldObj_Place";
    if (!Tool_EnvmapArgs(ctx, 11, call)) {
        return Script_SetEmptyValue(result);
    }
    Tool_ModelsUsed();
    int32_t id = Script_GetIntArg(0, ctx);
    char name[256];
    Script_GetStringArg(1, ctx, name, sizeof(name));
    VirModel* model = MTP_GetVirModel(name);
    if (id < 0 || id >= TOOL_ENVMAP_OBJECTS || model == nullptr) {
        Script_Error("%s in line %d: %s", call, Script_GetArgLine(0, ctx),
                     model == nullptr ? "no such model" : "object number out of range (0 to 63)");
        return Script_SetEmptyValue(result);
    }
    if (tool_envmapRoot == nullptr) {
        tool_envmapRoot = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        World_SetRoot(tool_envmapRoot);
    }
    RigidDynCubeObj*& object = tool_envmapObjects[id];
    if (object == nullptr) {
        object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_GetTypeID(), tool_envmapRoot, nullptr));
    }
    Tool_PlaceRigidObject(object, model, ctx, 2);
    return Script_SetEmptyValue(result);
}

// Envmap_Set(type, size, x, y, z): the map record: 1 cube, 0 plane (looking
// along the camera's forward axis), size pixels, taken from (x, y, z);
// every object that draws into maps takes part.
ScriptValue* Tool_NativeEnvmapSet(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_EnvmapArgs(ctx, 5, "Envmap_Set")) {
        return Script_SetEmptyValue(result);
    }
    tool_envmap.type = Script_GetIntArg(0, ctx);
    tool_envmap.size = Script_GetIntArg(1, ctx);
    tool_envmap.position = Vec3d{Script_GetRealArg(2, ctx), Script_GetRealArg(3, ctx), Script_GetRealArg(4, ctx)};
    Matrix_SetIdentity(&tool_envmap.orientation);
    tool_envmap.viewScale = 1.0f;
    tool_envmap.enumFlags = ENVMAP_ENUM_COLLECT;
    if (tool_envmap.type != ENVMAP_CUBE && tool_envmap.type != ENVMAP_PLANE) {
        Script_Error("Envmap_Set in line %d: type %d is neither 0 (plane) nor 1 (cube)", Script_GetArgLine(0, ctx),
                     tool_envmap.type);
        tool_envmap.type = ENVMAP_CUBE;
    }
    return Script_SetEmptyValue(result);
}

// Envmap_Render(): renders the map from the placed objects; 1 when rendered.
ScriptValue* Tool_NativeEnvmapRender(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Tool_ModelsUsed();
    const float plane[3] = {static_cast<float>(tool_envmap.position.x), static_cast<float>(tool_envmap.position.y),
                            static_cast<float>(tool_envmap.position.z)};
    Envmap_Render(&tool_envmap, plane, 0.0f);
    return Script_SetIntValue(result, tool_envmap.rendered);
}

// Envmap_Save(base): a cube map's faces as base_0.bmp .. base_5.bmp.
ScriptValue* Tool_NativeEnvmapSave(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    char base[1024];
    Script_GetStringArg(0, ctx, base, sizeof(base));
    if (std::strlen(base) > ENVMAP_MAX_BASE_NAME) {
        Script_Error("Envmap_Save in line %d: Environmental map: file name is too long", Script_GetArgLine(0, ctx));
        return Script_SetEmptyValue(result);
    }
    Envmap_Save(&tool_envmap, base);
    return Script_SetEmptyValue(result);
}

}  // namespace

void Tool_RegisterEnvmapNatives() {
    Script_RegisterFunction("WorldObj_Place", Tool_NativeWorldObjPlace, -1);
    Script_RegisterFunction("Envmap_Set", Tool_NativeEnvmapSet, -1);
    Script_RegisterFunction("Envmap_Render", Tool_NativeEnvmapRender, 0);
    Script_RegisterFunction("Envmap_Save", Tool_NativeEnvmapSave, 1);
}

void Tool_ReleaseEnvmap() {
    if (tool_envmap.texture != nullptr) {
        Envmap_Release(&tool_envmap);
    }
    tool_envmap = {};
    if (tool_envmapRoot != nullptr) {
        // The objects borrowed their models: they are not theirs to let go.
        for (RigidDynCubeObj*& object : tool_envmapObjects) {
            if (object != nullptr) {
                object->model.model = nullptr;
                object = nullptr;
            }
        }
        World_SetRoot(nullptr);
        Task_Delete(tool_envmapRoot);
        tool_envmapRoot = nullptr;
    }
}
