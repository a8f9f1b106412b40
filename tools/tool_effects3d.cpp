// The draw command's natives for the 3D effect objects: flashes ticked
// between frames, sprite particle fields drawn around the camera each
// frame, 3D sprites, extended quad sprites, point and spot lights and free
// cameras, all made by name the first time a frame asks for them and kept
// until the scene ends.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/flash.h"
#include "render/freecamera.h"
#include "render/lightobj.h"
#include "render/particlesystem.h"
#include "render/qspriteex.h"
#include "render/sprite.h"
#include "render/sprite3d.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/camtask.h"
#include "world/qobj.h"

namespace {

// A flash and the keys it reads (kept while it may live).
struct ToolFlash {
    std::vector<FlashKey> keys;
    QTaskRef* ref = nullptr;
};
std::map<std::string, std::unique_ptr<ToolFlash>> tool_flashes;
// Sprite fields with the level each answers.
struct ToolField {
    SpriteParticleSystemDynCubeObj* field = nullptr;
    int32_t level = 255;
};
std::map<std::string, ToolField> tool_fields;
ParticleSystemOwner tool_fieldOwner;
std::map<std::string, QSpriteEx*> tool_qsprites;
std::map<std::string, PointlightDynCubeObj*> tool_pointlights;
std::map<std::string, SpotlightDynCubeObj*> tool_spotlights;
std::map<std::string, FreeCamera*> tool_freeCameras;
std::vector<Sprite3D*> tool_frameSprites;
TransContext tool_freeCameraContext;

float Tool_Fx3DReal(int index, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(index, ctx)); }

std::string Tool_Fx3DName(int index, ScriptCallContext* ctx) {
    char name[512];
    Script_GetStringArg(index, ctx, name, sizeof(name));
    return name;
}

Vec3d Tool_Fx3DPoint(int first, ScriptCallContext* ctx) {
    return Vec3d{Script_GetRealArg(first, ctx), Script_GetRealArg(first + 1, ctx), Script_GetRealArg(first + 2, ctx)};
}

void Tool_Fx3DReady() { Tool_EffectsReady(); }

// The extended sprite of a file, loaded once; NULL (with a script error) when it cannot be.
QSpriteEx* Tool_Fx3DSprite(const std::string& file, const char* call, ScriptCallContext* ctx) {
    auto found = tool_qsprites.find(file);
    if (found != tool_qsprites.end()) {
        return found->second;
    }
    QSpriteEx* sprite = QSpriteEx_Load(file.c_str());
    if (sprite == nullptr) {
        Script_Error("%s in line %d: cannot load sprite '%s'", call, Script_GetArgLine(0, ctx), file.c_str());
        return nullptr;
    }
    tool_qsprites[file] = sprite;
    return sprite;
}

FlashTask* Tool_FindFlash(const std::string& name) {
    auto found = tool_flashes.find(name);
    return found != tool_flashes.end() ? reinterpret_cast<FlashTask*>(QTaskRef_GetTask(found->second->ref)) : nullptr;
}

/*
Flash_Create(name, x, y, z, then per key r, g, b, duration, radius): a
flash made the first time a frame asks for it; 1 while it lives.
*/
ScriptValue* Tool_NativeFlashCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Flash_Create";
    const int args = Script_GetArgCount(ctx);
    if (args < 9 || (args - 4) % 5 != 0) {
        Script_Error("%s in line %d: name, x, y, z and keys of r, g, b, duration, radius", call,
                     Script_GetArgLine(0, ctx));
        return Script_SetIntValue(result, 0);
    }
    Tool_Fx3DReady();
    const std::string name = Tool_Fx3DName(0, ctx);
    if (tool_flashes.count(name) != 0) {
        return Script_SetIntValue(result, Tool_FindFlash(name) != nullptr ? 1 : 0);
    }
    auto flash = std::make_unique<ToolFlash>();
    for (int first = 4; first < args; first += 5) {
        FlashKey key{};
        for (int i = 0; i < 3; i++) {
            key.colour[i] = Tool_Fx3DReal(first + i, ctx);
        }
        key.duration = Script_GetIntArg(first + 3, ctx);
        key.radius = Tool_Fx3DReal(first + 4, ctx);
        flash->keys.push_back(key);
    }
    const Vec3d at = Tool_Fx3DPoint(1, ctx);
    FlashTask* task = FlashTask_Create(Tool_EffectsWorld(), &at, flash->keys.data(),
                                       static_cast<int32_t>(flash->keys.size()));
    flash->ref = Task_NewRef(&task->task);
    tool_flashes[name] = std::move(flash);
    return Script_SetIntValue(result, 1);
}

// Flash_GetColour(name, channel) and Flash_GetRadius(name): the light's now (0 once the flash has ended).
ScriptValue* Tool_NativeFlashGetColour(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    FlashTask* flash = Tool_FindFlash(Tool_Fx3DName(0, ctx));
    const int32_t channel = Script_GetIntArg(1, ctx);
    if (flash == nullptr || channel < 0 || channel > 2) {
        return Script_SetRealValue(result, 0.0);
    }
    return Script_SetRealValue(result, flash->light->colour[channel]);
}

ScriptValue* Tool_NativeFlashGetRadius(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    FlashTask* flash = Tool_FindFlash(Tool_Fx3DName(0, ctx));
    return Script_SetRealValue(result, flash != nullptr ? flash->light->radius : 0.0);
}

int32_t Tool_FieldLevel(ParticleSystemDynCubeObj* system) {
    for (auto& entry : tool_fields) {
        if (&entry.second.field->system == system) {
            return entry.second.level;
        }
    }
    return 255;
}

/*
ParticleField_Create(name, sprite, count, cell size, grid radius, particle
size, flags): a sprite particle field around the camera, made once; drawn
every frame after the scene ran. ParticleField_SetLevel(name, level 0..255).
*/
ScriptValue* Tool_NativeFieldCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "ParticleField_Create";
    if (!Tool_ModelArgs(ctx, 7, 7, call)) {
        return Script_SetIntValue(result, 0);
    }
    Tool_Fx3DReady();
    const std::string name = Tool_Fx3DName(0, ctx);
    if (tool_fields.count(name) != 0) {
        return Script_SetIntValue(result, 1);
    }
    const int32_t count = Script_GetIntArg(2, ctx);
    const int32_t cell = Script_GetIntArg(3, ctx);
    const int32_t grid = Script_GetIntArg(4, ctx);
    // The field's one cell is allocated whole and its grid walked every frame.
    if (count < 1 || count > 65536 || cell < 1 || cell > (1 << 20) || (cell & (cell - 1)) != 0 || grid < 0 ||
        grid > 16) {
        Script_Error("%s in line %d: %d particles, cell %d, grid %d (1..65536, a power of two, 0..16)", call,
                     Script_GetArgLine(0, ctx), count, cell, grid);
        return Script_SetIntValue(result, 0);
    }
    QSpriteEx* sprite = Tool_Fx3DSprite(Tool_Fx3DName(1, ctx), call, ctx);
    if (sprite == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    QSpriteEx_SetFlags(sprite, Script_GetIntArg(6, ctx));
    ToolField& entry = tool_fields[name];
    entry.field = SpriteParticleSystem_Create(count, cell, grid, &tool_fieldOwner, sprite, Tool_FieldLevel,
                                              Tool_Fx3DReal(5, ctx));
    return Script_SetIntValue(result, 1);
}

ScriptValue* Tool_NativeFieldSetLevel(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    auto found = tool_fields.find(Tool_Fx3DName(0, ctx));
    if (found != tool_fields.end()) {
        found->second.level = Script_GetIntArg(1, ctx);
    }
    return Script_SetEmptyValue(result);
}

/*
Sprite3D_Draw(sprite, x, y, z, width, height, frame, flags, queue): a 3D
sprite of this frame at a world point, drawn through its Enter handler.
*/
ScriptValue* Tool_NativeSprite3DDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Sprite3D_Draw";
    if (!Tool_ModelArgs(ctx, 9, 9, call)) {
        return Script_SetEmptyValue(result);
    }
    Tool_Fx3DReady();
    QSpriteEx* sprite = Tool_Fx3DSprite(Tool_Fx3DName(0, ctx), call, ctx);
    if (sprite == nullptr) {
        return Script_SetEmptyValue(result);
    }
    const Vec3d at = Tool_Fx3DPoint(1, ctx);
    const float colour[3] = {1, 1, 1};
    Sprite3D* s = Sprite3D_Create(Tool_EffectsWorld(), &at, Tool_Fx3DReal(4, ctx), Tool_Fx3DReal(5, ctx), colour,
                                  &sprite->sprite, Script_GetIntArg(6, ctx));
    s->flags = static_cast<uint32_t>(Script_GetIntArg(7, ctx));
    s->base.drawQueue = Script_GetIntArg(8, ctx);
    Task_SendEvent(&s->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    tool_frameSprites.push_back(s);
    return Script_SetEmptyValue(result);
}

/*
QSpriteEx_Draw(sprite, x, y, r, g, b, flags, sort key): the sprite's frame
placed at (x, y) after the alignment its flags ask for, in one colour.
*/
ScriptValue* Tool_NativeQSpriteExDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "QSpriteEx_Draw";
    if (!Tool_ModelArgs(ctx, 8, 8, call)) {
        return Script_SetEmptyValue(result);
    }
    Tool_Fx3DReady();
    QSpriteEx* sprite = Tool_Fx3DSprite(Tool_Fx3DName(0, ctx), call, ctx);
    if (sprite == nullptr) {
        return Script_SetEmptyValue(result);
    }
    sprite->flags = 0;
    sprite->offsetX = sprite->offsetY = 0.0f;
    QSpriteEx_SetFlags(sprite, Script_GetIntArg(6, ctx));
    QSpriteEx_SetAlignment(sprite);
    QSpriteEx_SetPosition(sprite, Tool_Fx3DReal(1, ctx), Tool_Fx3DReal(2, ctx));
    QSpriteEx_SetColour(sprite, Tool_Fx3DReal(3, ctx), Tool_Fx3DReal(4, ctx), Tool_Fx3DReal(5, ctx));
    QSpriteEx_SetSortKey(sprite, Script_GetIntArg(7, ctx));
    QSpriteEx_Draw(sprite);
    return Script_SetEmptyValue(result);
}

/*
Pointlight_Create(name, x, y, z, r, g, b, radius) and Spotlight_Create(name,
x, y, z, r, g, b, radius, dx, dy, dz, cone): lights made once, filed in the
scene's world; Pointlight_SetRadius(name, radius); Pointlight_GetRadius(name)
and Light_GetPointCount() read them back.
*/
ScriptValue* Tool_NativePointlightCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 8, 8, "Pointlight_Create")) {
        return Script_SetEmptyValue(result);
    }
    Tool_Fx3DReady();
    const std::string name = Tool_Fx3DName(0, ctx);
    if (tool_pointlights.count(name) == 0) {
        const Vec3d at = Tool_Fx3DPoint(1, ctx);
        const float colour[3] = {Tool_Fx3DReal(4, ctx), Tool_Fx3DReal(5, ctx), Tool_Fx3DReal(6, ctx)};
        tool_pointlights[name] = Pointlight_Create(Tool_EffectsWorld(), &at, colour, Tool_Fx3DReal(7, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeSpotlightCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 12, 12, "Spotlight_Create")) {
        return Script_SetEmptyValue(result);
    }
    Tool_Fx3DReady();
    const std::string name = Tool_Fx3DName(0, ctx);
    if (tool_spotlights.count(name) == 0) {
        const Vec3d at = Tool_Fx3DPoint(1, ctx);
        const float colour[3] = {Tool_Fx3DReal(4, ctx), Tool_Fx3DReal(5, ctx), Tool_Fx3DReal(6, ctx)};
        const float direction[3] = {Tool_Fx3DReal(8, ctx), Tool_Fx3DReal(9, ctx), Tool_Fx3DReal(10, ctx)};
        tool_spotlights[name] = Spotlight_Create(Tool_EffectsWorld(), &at, colour, Tool_Fx3DReal(7, ctx), direction,
                                                 Tool_Fx3DReal(11, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativePointlightSetRadius(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    auto found = tool_pointlights.find(Tool_Fx3DName(0, ctx));
    if (found != tool_pointlights.end()) {
        Pointlight_SetRadius(found->second, Tool_EffectsWorld(), Tool_Fx3DReal(1, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativePointlightGetRadius(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    auto found = tool_pointlights.find(Tool_Fx3DName(0, ctx));
    return Script_SetRealValue(result, found != tool_pointlights.end() ? found->second->radius : 0.0);
}

ScriptValue* Tool_NativeLightGetPointCount(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, Pointlight_GetCount());
}

/*
FreeCamera_Set(name, x, y, z, ax, ay, az, zoom, active): a free camera (made
once) at a world position turned by the angles (degrees). FreeCamera_Apply():
runs every free camera; when one offered this frame's view, the scene's
camera becomes that view (1), else nothing changes (0).
*/
ScriptValue* Tool_NativeFreeCameraSet(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 9, 9, "FreeCamera_Set")) {
        return Script_SetEmptyValue(result);
    }
    Tool_Fx3DReady();
    const std::string name = Tool_Fx3DName(0, ctx);
    FreeCamera*& camera = tool_freeCameras[name];
    if (camera == nullptr) {
        camera = FreeCamera_Create(nullptr);
    }
    camera->position = Tool_Fx3DPoint(1, ctx);
    const float toRadians = static_cast<float>(MATH_PI / 180.0);
    Matrix_FromAngles(&camera->orientation, Tool_Fx3DReal(4, ctx) * toRadians, Tool_Fx3DReal(5, ctx) * toRadians,
                      Tool_Fx3DReal(6, ctx) * toRadians);
    camera->zoom = Tool_Fx3DReal(7, ctx);
    camera->active = Script_GetIntArg(8, ctx) != 0 ? 1 : 0;
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeFreeCameraApply(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Tool_Fx3DReady();
    FirstPersonView* view = AnimCam_GetViewRecord();
    FirstPerson_ResetView(view);
    view->offering = nullptr;
    for (auto& entry : tool_freeCameras) {
        Task_SendEvent(&entry.second->task, QTASK_EVENT_RUN, nullptr);
    }
    if (view->offering == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    TransContext_Setup(&tool_freeCameraContext, &view->orientation, &view->position, view->fieldOfView);
    TransContext_SetActive(&tool_freeCameraContext);
    return Script_SetIntValue(result, 1);
}

}  // namespace

void Tool_RegisterEffect3DNatives() {
    Script_RegisterFunction("Flash_Create", Tool_NativeFlashCreate, -1);
    Script_RegisterFunction("Flash_GetColour", Tool_NativeFlashGetColour, 2);
    Script_RegisterFunction("Flash_GetRadius", Tool_NativeFlashGetRadius, 1);
    Script_RegisterFunction("ParticleField_Create", Tool_NativeFieldCreate, 7);
    Script_RegisterFunction("ParticleField_SetLevel", Tool_NativeFieldSetLevel, 2);
    Script_RegisterFunction("Sprite3D_Draw", Tool_NativeSprite3DDraw, 9);
    Script_RegisterFunction("QSpriteEx_Draw", Tool_NativeQSpriteExDraw, 8);
    Script_RegisterFunction("Pointlight_Create", Tool_NativePointlightCreate, 8);
    Script_RegisterFunction("Spotlight_Create", Tool_NativeSpotlightCreate, 12);
    Script_RegisterFunction("Pointlight_SetRadius", Tool_NativePointlightSetRadius, 2);
    Script_RegisterFunction("Pointlight_GetRadius", Tool_NativePointlightGetRadius, 1);
    Script_RegisterFunction("Light_GetPointCount", Tool_NativeLightGetPointCount, 0);
    Script_RegisterFunction("FreeCamera_Set", Tool_NativeFreeCameraSet, 9);
    Script_RegisterFunction("FreeCamera_Apply", Tool_NativeFreeCameraApply, 0);
}

// Between frames: last frame's 3D sprites go back to their pool and every flash runs one tick.
void Tool_BeginEffect3DFrame(bool firstFrame) {
    for (Sprite3D* s : tool_frameSprites) {
        Sprite3D_Free(s, Tool_EffectsWorld());
    }
    tool_frameSprites.clear();
    if (firstFrame) {
        return;
    }
    for (auto& entry : tool_flashes) {
        if (QTask* flash = QTaskRef_GetTask(entry.second->ref)) {
            Task_SendEvent(flash, QTASK_EVENT_RUN, nullptr);
        }
    }
}

// After the scene ran: every field draws its cells around the active camera.
void Tool_EndEffect3DFrame() {
    for (auto& entry : tool_fields) {
        Task_SendEvent(&entry.second.field->system.base.obj.task, QTASK_EVENT_ENTER, nullptr);
    }
}

void Tool_ReleaseEffects3D() {
    for (Sprite3D* s : tool_frameSprites) {
        Sprite3D_Free(s, Tool_EffectsWorld());
    }
    tool_frameSprites.clear();
    for (auto& entry : tool_flashes) {
        if (QTask* flash = QTaskRef_GetTask(entry.second->ref)) {
            Task_Delete(flash);
        }
        Task_ReleaseRef(entry.second->ref);
    }
    tool_flashes.clear();
    for (auto& entry : tool_fields) {
        Task_Delete(&entry.second.field->system.base.obj.task);
    }
    tool_fields.clear();
    for (auto& entry : tool_pointlights) {
        Pointlight_Free(entry.second, Tool_EffectsWorld());
    }
    tool_pointlights.clear();
    for (auto& entry : tool_spotlights) {
        Spotlight_Free(entry.second, Tool_EffectsWorld());
    }
    tool_spotlights.clear();
    for (auto& entry : tool_freeCameras) {
        Task_Delete(&entry.second->task);
    }
    tool_freeCameras.clear();
    for (auto& entry : tool_qsprites) {
        QSpriteEx_Free(entry.second);
    }
    tool_qsprites.clear();
}
