// The draw command's model natives: packages, the level start of the mesh
// renderer, effect textures, the infrared flag and world objects with a
// model drawn through their render method.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "environment/lightmap.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/light.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/envmap.h"
#include "render/rigidobjrender.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/cameracube.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "environment/globallight.h"

namespace {

// Set by the first Tool_ModelsUsed call. While it is false, Tool_ReleaseModels returns at once, so
// a scene that drew no models frees nothing.
bool tool_objectsUp;
// Holds prefix plus name for each loaded package. Tool_NativeMtpLoad adds to this list and to
// tool_packages together, so both keep the same length and order.
std::vector<std::string> tool_packageNames;
std::vector<MTPFile*> tool_packages;
// Created by the first Tool_BeginModelFrame and kept for later frames. It stays null until then,
// and Tool_EndModelFrame checks for that.
SortRenderList* tool_sortList;
// Lightmap textures by file name, loaded once each.
struct ToolLightmap {
    // The lookup key of Tool_GetLightmap, compared exactly as the script wrote it, so two
    // spellings of one file give two entries.
    std::string name;
    Texture texture;
    // Points at the texture member of the same object, and set.textures points at this array. The
    // object must therefore never be copied or moved, which is why the list holds heap pointers.
    Texture* textures[1];
    LightmapSet set;
};
// Owns its entries. Tool_ReleaseModels gives up each texture and then deletes the entry.
std::vector<ToolLightmap*> tool_lightmaps;

}  // namespace

// Checks a native's argument count against an inclusive range and reports the script line when it
// does not fit. It only reports: the caller must still skip its work and set an empty result when
// this returns false.
bool Tool_ModelArgs(ScriptCallContext* ctx, int minimum, int maximum, const char* call) {
    const int count = Script_GetArgCount(ctx);
    if (count < minimum || count > maximum) {
        Script_Error("%s takes %d to %d arguments, not %d, in line %d", call, minimum, maximum, count,
                     Script_GetArgLine(0, ctx));
        return false;
    }
    return true;
}

namespace {

// Script reals are narrowed to float here. Positions don't go through this, so they keep the
// precision that Script_GetRealArg gives.
float Tool_Real(int index, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(index, ctx)); }

ToolLightmap* Tool_GetLightmap(const char* name) {
    for (ToolLightmap* lightmap : tool_lightmaps) {
        if (lightmap->name == name) {
            return lightmap;
        }
    }
    // The pointers inside the entry start out null, because the addresses they need exist only
    // once the object has been allocated.
    ToolLightmap* lightmap = new ToolLightmap{name, Texture{}, {nullptr}, LightmapSet{1, nullptr, nullptr}};
    Texture_Load(name, nullptr, &lightmap->texture);
    lightmap->textures[0] = &lightmap->texture;
    lightmap->set.textures = lightmap->textures;
    tool_lightmaps.push_back(lightmap);
    return lightmap;
}

// MTP_Load(name [, prefix]): loads a package once; a scene runs every frame.
ScriptValue* Tool_NativeMtpLoad(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A wrong argument count leaves the result empty, while a package that fails to load gives 0,
    // so a script can tell the two apart.
    if (!Tool_ModelArgs(ctx, 1, 2, "MTP_Load")) {
        return Script_SetEmptyValue(result);
    }
    Tool_ModelsUsed();
    char name[256], prefixBuffer[256];
    Script_GetStringArg(0, ctx, name, sizeof(name));
    const char* prefix = Script_GetArgCount(ctx) > 1 ? Script_GetStringArg(1, ctx, prefixBuffer, sizeof(prefixBuffer))
                                                     : "LOCAL:common/";
    // The prefix is part of the key, so the same name under two prefixes counts as two packages.
    const std::string key = std::string(prefix) + name;
    for (const std::string& loaded : tool_packageNames) {
        if (loaded == key) {
            // A package already loaded answers 1, like a fresh load, and leaves the path prefix as
            // it was.
            return Script_SetIntValue(result, 1);
        }
    }
    MTP_SetPathPrefix(prefix);
    MTPFile* package = MTP_Load(name);
    // A failed load is not remembered, so the next frame's call tries again and again answers 0.
    if (package != nullptr) {
        tool_packageNames.push_back(key);
        tool_packages.push_back(package);
    }
    return Script_SetIntValue(result, package != nullptr ? 1 : 0);
}

ScriptValue* Tool_NativeInitModels(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Tool_ModelsUsed();
    InitModels();
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeLoadEffectTextures(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Tool_ModelsUsed();
    // The glow texture stands for the whole set: if it is there, the effect textures are taken as
    // loaded, and a scene that calls this every frame loads them once.
    if (D3DMesh_GetEffectTexture(D3DMESH_EFFECT_GLOW) == nullptr) {
        D3DMesh_LoadEffectTextures();
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeSetInfrared(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Tool_ModelArgs(ctx, 1, 1, "D3DMesh_SetInfrared")) {
        D3DMesh_SetInfrared(Script_GetIntArg(0, ctx));
    }
    return Script_SetEmptyValue(result);
}

// Fog_Set(red, green, blue, density, enabled): the level's fog settings.
ScriptValue* Tool_NativeFogSet(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Tool_ModelArgs(ctx, 5, 5, "Fog_Set")) {
        Environment_Fog = FogSettings{{Tool_Real(0, ctx), Tool_Real(1, ctx), Tool_Real(2, ctx)}, Tool_Real(3, ctx),
                                      Script_GetIntArg(4, ctx)};
    }
    return Script_SetEmptyValue(result);
}

// The world camera the level choice reads follows the scene's active context.
void Tool_SyncCamera() {
    const TransContext* context = TransContext_GetActive();
    RenderCameraState* camera = Render_GetCamera();
    // Copies as many bytes as the camera's matrix holds, so the context's rotation must keep the
    // same size and element order.
    std::memcpy(camera->matrix.m, context->rotation, sizeof(camera->matrix.m));
    camera->position = context->position;
    camera->zoomX = context->horizontalTangent;
    camera->zoomY = context->verticalTangent;
}

/*
ModelObj_Draw(model, x, y, z, ax, ay, az, sx, sy, sz [, lightmap]): a rigid
world object of the named model ("" for none: the "missing" model) at a
world position, turned by the angles (degrees; Rz(az) Ry(ay) Rx(ax)) and
scaled per axis, with a lightmap texture file for lightmapped models, drawn
through its render method with transparent groups deferred.
*/
ScriptValue* Tool_NativeModelObjDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "ModelObj_Draw";
    if (!Tool_ModelArgs(ctx, 10, 11, call)) {
        return Script_SetEmptyValue(result);
    }
    Tool_ModelsUsed();
    char name[256];
    Script_GetStringArg(0, ctx, name, sizeof(name));
    // An empty name leaves the model null on purpose, while a name that finds no model is an error
    // and draws nothing.
    VirModel* model = name[0] != '\0' ? MTP_GetVirModel(name) : nullptr;
    if (name[0] != '\0' && model == nullptr) {
        Script_Error("%s in line %d: no model '%s'", call, Script_GetArgLine(0, ctx), name);
        return Script_SetEmptyValue(result);
    }
    // The one static object is cleared on every call, so no lightmap or placement is left over
    // from the previous draw. Clearing also wipes the type, which has to be set again before the
    // draw.
    static RigidDynCubeObj object;
    std::memset(&object, 0, sizeof(object));
    object.model.base.obj.task.type = RigidDynCubeObj_GetTypeID();
    Tool_PlaceRigidObject(&object, model, ctx, 1);
    if (Script_GetArgCount(ctx) > 10) {
        // The name buffer is reused for the lightmap's file name, which is fine here because the
        // model has already been looked up.
        ToolLightmap* lightmap = Tool_GetLightmap(Script_GetStringArg(10, ctx, name, sizeof(name)));
        for (void*& set : object.lightmapSets) {
            // All of the object's lightmap slots share the one set, so whichever slot is read
            // finds the same texture.
            set = &lightmap->set;
        }
    }
    // Must come before the render method is called, since the scene may have changed its active
    // context since the last draw.
    Tool_SyncCamera();
    MeshDrawRecord record{&object.model.base.obj.task, nullptr, 0, nullptr, 0, 0, 1, 0};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MeshRender_GetDrawRigidMesh(), &record);
    return Script_SetEmptyValue(result);
}

}  // namespace

// Reads nine arguments in a row starting at first: position, angles in degrees, then scale.
// ModelObj_Draw passes 1, so position is arguments 1 to 3, angles 4 to 6 and scale 7 to 9. The
// caller must have checked the count and set the object's type.
void Tool_PlaceRigidObject(RigidDynCubeObj* object, VirModel* model, ScriptCallContext* ctx, int first) {
    object->model.base.obj.position =
        Vec3d{Script_GetRealArg(first, ctx), Script_GetRealArg(first + 1, ctx), Script_GetRealArg(first + 2, ctx)};
    // Turns degrees into the radians that are passed on: 90 becomes about 1.5708.
    const float toRadians = static_cast<float>(MATH_PI / 180.0);
    Matrix_FromAngles(&object->model.orientation, Tool_Real(first + 3, ctx) * toRadians,
                      Tool_Real(first + 4, ctx) * toRadians, Tool_Real(first + 5, ctx) * toRadians);
    object->model.scale = Vec3{Tool_Real(first + 6, ctx), Tool_Real(first + 7, ctx), Tool_Real(first + 8, ctx)};
    object->model.model = model;
    object->model.trailing[0] = 1;
    object->model.trailing[2] = 1;
    object->lodIndex = -1;
}

/*
Tool_ModelsUsed: a scene draws models: the mesh renderer is up through the
program's start-up; the tool draws with bilinear filtering, and releases
the scene's packages and lightmaps at its end.
*/
void Tool_ModelsUsed() {
    // Natives call this on each use, so everything after the check runs only once.
    if (tool_objectsUp) {
        return;
    }
    tool_objectsUp = true;
    Direct3DRender_SetFilterMode(D3DMESH_FILTER_BILINEAR);
}

// Opens the list that collects deferred transparent groups. It has to run before the scene's
// draws, and Tool_EndModelFrame submits what they added.
void Tool_BeginModelFrame() {
    if (tool_sortList == nullptr) {
        tool_sortList = SortRender_CreateList(SORTRENDER_VIEWPORT_ITEMS);
    }
    SortRender_Open(tool_sortList);
}

void Tool_EndModelFrame() {
    // Without a list, or with one that is no longer open, there is nothing to submit, so the call
    // does nothing.
    if (tool_sortList != nullptr && SortRender_IsOpen()) {
        SortRender_Submit(tool_sortList);
    }
}

void Tool_ReleaseModels() {
    if (!tool_objectsUp) {
        return;
    }
    D3DMesh_FreeEffectTextures();
    DeinitModels();
    // Packages are freed in the reverse of their load order, so a later one goes before those
    // loaded ahead of it. The index runs from size down to 1 because an unsigned counter can't go
    // below zero.
    for (size_t i = tool_packages.size(); i > 0; i--) {
        MTP_Free(tool_packages[i - 1]);
    }
    tool_packages.clear();
    tool_packageNames.clear();
    for (ToolLightmap* lightmap : tool_lightmaps) {
        // The texture is stored inside the entry, so it must be released before the entry is
        // deleted.
        Texture_DeAlloc(&lightmap->texture);
        delete lightmap;
    }
    tool_lightmaps.clear();
}

void Tool_RegisterMeshNatives() {
    // The count is -1 for the two natives with optional arguments, which check their own range
    // through Tool_ModelArgs; the others register a fixed count.
    Script_RegisterFunction("MTP_Load", Tool_NativeMtpLoad, -1);
    Script_RegisterFunction("InitModels", Tool_NativeInitModels, 0);
    Script_RegisterFunction("D3DMesh_LoadEffectTextures", Tool_NativeLoadEffectTextures, 0);
    Script_RegisterFunction("D3DMesh_SetInfrared", Tool_NativeSetInfrared, 1);
    Script_RegisterFunction("Fog_Set", Tool_NativeFogSet, 5);
    Script_RegisterFunction("ModelObj_Draw", Tool_NativeModelObjDraw, -1);
}
