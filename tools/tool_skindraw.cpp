// The draw command's natives for skinned and spline-bent objects: a bone
// object posed by two numbers (a morph weight and the bend of its bones) and
// a spline segment bent along an arc, each drawn through its render method.
#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/d3dmesh.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/boneobj.h"
#include "world/splinesegment.h"

namespace {

constexpr int32_t TOOL_SPLINE_SEGMENTS = 4;

alignas(16) BoneRecord tool_bones[MESH_MAX_BONES];

// The bone and spline types are up through the program's start-up.
void Tool_SkinTypesReady() { Tool_ModelsUsed(); }

// The model a call names ("" for none), or false after an error naming the call.
bool Tool_SkinModel(ScriptCallContext* ctx, int minimum, int maximum, const char* call, VirModel** model) {
    const int count = Script_GetArgCount(ctx);
    if (count < minimum || count > maximum) {
        Script_Error("%s takes %d to %d arguments, not %d, in line %d", call, minimum, maximum, count,
                     Script_GetArgLine(0, ctx));
        return false;
    }
    char name[256];
    Script_GetStringArg(0, ctx, name, sizeof(name));
    *model = name[0] != '\0' ? MTP_GetVirModel(name) : nullptr;
    if (name[0] != '\0' && *model == nullptr) {
        Script_Error("%s in line %d: no model '%s'", call, Script_GetArgLine(0, ctx), name);
        return false;
    }
    return true;
}

float Tool_SkinReal(int index, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(index, ctx)); }

// The level choice reads the world camera: it follows the scene's active context.
void Tool_SkinCamera() {
    const TransContext* context = TransContext_GetActive();
    RenderCameraState* camera = Render_GetCamera();
    std::memcpy(camera->matrix.m, context->rotation, sizeof(camera->matrix.m));
    camera->position = context->position;
}

// Position (args 1-3) and orientation (args 4-6, degrees) of a model object.
void Tool_SkinPlace(ModelObj* object, uint16_t type, VirModel* model, ScriptCallContext* ctx) {
    object->base.obj.task.type = type;
    object->base.obj.position = Vec3d{Script_GetRealArg(1, ctx), Script_GetRealArg(2, ctx), Script_GetRealArg(3, ctx)};
    const float toRadians = static_cast<float>(MATH_PI / 180.0);
    Matrix_FromAngles(&object->orientation, Tool_SkinReal(4, ctx) * toRadians, Tool_SkinReal(5, ctx) * toRadians,
                      Tool_SkinReal(6, ctx) * toRadians);
    object->scale = Vec3{1, 1, 1};
    object->model = model;
    object->trailing[0] = 1;  // a world object
    object->trailing[2] = 1;
    object->base.obj.radius = VirModel_GetRadius(model);
}

void Tool_SkinDraw(QTask* task, int32_t method) {
    Tool_SkinCamera();
    MeshDrawRecord record{task, nullptr, 0, nullptr, 0, 0, 1, 0};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, &record);
}

/*
BoneObj_Draw(model, x, y, z, ax, ay, az, morph, bend): a bone object of the
skinned model with morph target 0 at the weight `morph` and every bone but
the root turned by `bend` degrees about the model's x axis at its rest
position.
*/
ScriptValue* Tool_NativeBoneObjDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    VirModel* model = nullptr;
    if (!Tool_SkinModel(ctx, 9, 9, "BoneObj_Draw", &model)) {
        return Script_SetEmptyValue(result);
    }
    Tool_SkinTypesReady();
    static BoneDynCubeObj object;
    std::memset(&object, 0, sizeof(object));
    Tool_SkinPlace(&object.model, BoneDynCubeObj_GetTypeID(), model, ctx);
    const float morph = Tool_SkinReal(7, ctx);
    std::memcpy(&object.words[0], &morph, sizeof(morph));
    const Mesh* mesh = model != nullptr ? VirModel_GetLevelMesh(model, 0) : nullptr;
    const D3DMeshRenderData* data = mesh != nullptr ? D3DMesh_GetRenderData(mesh) : nullptr;
    if (data != nullptr && data->skinning != nullptr) {
        const float angle = Tool_SkinReal(8, ctx) * static_cast<float>(MATH_PI / 180.0);
        const int32_t count = data->skinning->boneCount < MESH_MAX_BONES ? data->skinning->boneCount : MESH_MAX_BONES;
        for (int32_t b = 0; b < count; b++) {
            BoneRecord& bone = tool_bones[b];
            std::memset(&bone, 0, sizeof(bone));
            const float* rest = data->skinning->boneRest + 3 * b;
            bone.position = Vec3{rest[0], rest[1], rest[2]};
            Matrix_FromAngles(&bone.rotation, b > 0 ? angle : 0.0f, 0.0f, 0.0f);
        }
        object.bones = tool_bones;
        object.boneCount = count;
    }
    Tool_SkinDraw(&object.model.base.obj.task, MeshRender_GetDrawBoneMesh());
    return Script_SetEmptyValue(result);
}

/*
SplineObj_Draw(model, x, y, z, ax, ay, az, a, b, bend, straight): a spline
segment over the model's x range [a, b] bent along an arc that turns by
`bend` degrees about the model's z axis in four segments; with `straight`
the model keeps the object's orientation.
*/
ScriptValue* Tool_NativeSplineObjDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    VirModel* model = nullptr;
    if (!Tool_SkinModel(ctx, 11, 11, "SplineObj_Draw", &model)) {
        return Script_SetEmptyValue(result);
    }
    Tool_SkinTypesReady();
    static SplineObjSegment object;
    std::memset(&object, 0, sizeof(object));
    Tool_SkinPlace(&object.rigid.model, SplineObjSegment_Type, model, ctx);
    const float a = Tool_SkinReal(7, ctx);
    const float b = Tool_SkinReal(8, ctx);
    const float bend = Tool_SkinReal(9, ctx) * static_cast<float>(MATH_PI / 180.0);
    object.spanCount = TOOL_SPLINE_SEGMENTS;
    object.extentMin = a;
    object.extentMax = b;
    object.straight = Script_GetIntArg(10, ctx) != 0 ? 1 : 0;
    for (int32_t k = 0; k <= TOOL_SPLINE_SEGMENTS; k++) {
        const float s = static_cast<float>(k) / TOOL_SPLINE_SEGMENTS;
        const float theta = bend * s;
        if (bend == 0.0f) {
            object.points[k] = Vec3{a + (b - a) * s, 0, 0};
        } else {
            const float radius = (b - a) / bend;
            object.points[k] = Vec3{a + radius * std::sin(theta), radius * (1.0f - std::cos(theta)), 0};
        }
        Matrix_FromAngles(&object.frames[k], 0.0f, 0.0f, theta);
    }
    Tool_SkinDraw(&object.rigid.model.base.obj.task, MeshRender_GetDrawSplineMesh());
    return Script_SetEmptyValue(result);
}

}  // namespace

void Tool_RegisterSkinNatives() {
    Script_RegisterFunction("BoneObj_Draw", Tool_NativeBoneObjDraw, -1);
    Script_RegisterFunction("SplineObj_Draw", Tool_NativeSplineObjDraw, -1);
}
