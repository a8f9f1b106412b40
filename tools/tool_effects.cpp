// The draw command's effect natives: polygon lists built triangle by
// triangle and drawn through their sorted render method, the global light
// colour they take, and 2D particle systems that live across the frames of
// a scene, ticked once between frames.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "render/particle2d.h"
#include "render/polylist.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/cubeworld.h"
#include "environment/globallight.h"

namespace {

bool tool_effectsUp;
CubeWorld* tool_effectsWorld;
int tool_effectFrames;

// The triangles of the list being built, and the lists of this frame with
// the triangles they draw (kept until the frame is drawn).
struct ToolTriangle {
    float positions[3][3];
    float colour[3];
    float alpha;
    Texture* texture;
};
struct ToolPolyList {
    std::vector<ToolTriangle> triangles;
    std::vector<PolyListPolygon> polygons;
    PolyListDynCubeObj* object;
};
std::vector<ToolTriangle> tool_pendingTriangles;
std::vector<ToolPolyList*> tool_frameLists;
std::map<std::string, Texture*> tool_effectTextures;
std::map<std::string, Sprite*> tool_effectSprites;
// Particle systems by the scene's names; a system that deleted itself is gone from its reference.
std::map<std::string, QTaskRef*> tool_systems;

float Tool_EffectReal(int index, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(index, ctx)); }

std::string Tool_EffectName(int index, ScriptCallContext* ctx) {
    char name[512];
    Script_GetStringArg(index, ctx, name, sizeof(name));
    return name;
}

Texture* Tool_EffectTexture(const std::string& name) {
    auto found = tool_effectTextures.find(name);
    if (found != tool_effectTextures.end()) {
        return found->second;
    }
    Texture* texture = static_cast<Texture*>(Mem_Alloc(alignof(Texture), sizeof(Texture)));
    *texture = Texture{};
    Texture_Load(name.c_str(), nullptr, texture);
    tool_effectTextures[name] = texture;
    return texture;
}

Sprite* Tool_EffectSprite(const std::string& name) {
    auto found = tool_effectSprites.find(name);
    if (found != tool_effectSprites.end()) {
        return found->second;
    }
    Sprite* sprite = static_cast<Sprite*>(Mem_Alloc(alignof(Sprite), sizeof(Sprite)));
    *sprite = Sprite{};
    if (Sprite_Load(sprite, name.c_str()) == nullptr) {
        Mem_Free(sprite);
        sprite = nullptr;
    }
    tool_effectSprites[name] = sprite;
    return sprite;
}

Particle2DSystem* Tool_FindSystem(const std::string& name) {
    auto found = tool_systems.find(name);
    return found != tool_systems.end() ? reinterpret_cast<Particle2DSystem*>(QTaskRef_GetTask(found->second)) : nullptr;
}

// GlobalLight_SetColour(r, g, b): the colour flat polygon lists take.
ScriptValue* Tool_NativeGlobalLightColour(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Tool_ModelArgs(ctx, 3, 3, "GlobalLight_SetColour")) {
        for (int i = 0; i < 3; i++) {
            GlobalLight_Colour[i] = Tool_EffectReal(i, ctx);
        }
    }
    return Script_SetEmptyValue(result);
}

/*
PolyList_Triangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, r, g, b, alpha
[, texture]): a triangle of the next polygon list, relative to its
position; colour 0..1; a texture file or none.
*/
ScriptValue* Tool_NativePolyListTriangle(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 13, 14, "PolyList_Triangle")) {
        return Script_SetEmptyValue(result);
    }
    ToolTriangle triangle{};
    for (int v = 0; v < 3; v++) {
        for (int axis = 0; axis < 3; axis++) {
            triangle.positions[v][axis] = Tool_EffectReal(3 * v + axis, ctx);
        }
    }
    for (int i = 0; i < 3; i++) {
        triangle.colour[i] = Tool_EffectReal(9 + i, ctx);
    }
    triangle.alpha = Tool_EffectReal(12, ctx);
    if (Script_GetArgCount(ctx) > 13) {
        Tool_EffectsReady();
        triangle.texture = Tool_EffectTexture(Tool_EffectName(13, ctx));
    }
    tool_pendingTriangles.push_back(triangle);
    return Script_SetEmptyValue(result);
}

/*
PolyList_Draw(x, y, z, ax, ay, az, drawFlags, flatColour, cull, drawWorld):
a polygon list of the triangles given since the last one, at a world
position turned by the angles (degrees; Rz(az) Ry(ay) Rx(ax)), queued in
the frame's sorted list through its Enter handler. drawWorld 0 draws it as
a first-person effect.
*/
ScriptValue* Tool_NativePolyListDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 10, 10, "PolyList_Draw")) {
        return Script_SetEmptyValue(result);
    }
    Tool_EffectsReady();
    ToolPolyList* list = new ToolPolyList{};
    list->triangles.swap(tool_pendingTriangles);
    for (ToolTriangle& t : list->triangles) {
        PolyListPolygon polygon{};
        for (int v = 0; v < 3; v++) {
            polygon.positions[v] = t.positions[v];
            polygon.colours[v] = t.colour;
            polygon.uv[2 * v] = v == 1 ? 1.0f : 0.0f;
            polygon.uv[2 * v + 1] = v == 2 ? 1.0f : 0.0f;
            polygon.alpha[v] = t.alpha;
        }
        polygon.texture = t.texture;
        list->polygons.push_back(polygon);
    }
    const Vec3d position{Script_GetRealArg(0, ctx), Script_GetRealArg(1, ctx), Script_GetRealArg(2, ctx)};
    const float toRadians = static_cast<float>(MATH_PI / 180.0);
    Matrix33 orientation;
    Matrix_FromAngles(&orientation, Tool_EffectReal(3, ctx) * toRadians, Tool_EffectReal(4, ctx) * toRadians,
                      Tool_EffectReal(5, ctx) * toRadians);
    const PolyListCreateValues values{Script_GetIntArg(6, ctx), {0, 0}};
    list->object = PolyListDynCubeObj_Create(nullptr, &position, &orientation, list->polygons.data(),
                                             static_cast<int32_t>(list->polygons.size()), Script_GetIntArg(7, ctx), 0,
                                             Script_GetIntArg(8, ctx), tool_effectsWorld, &values);
    list->object->drawWorld = Script_GetIntArg(9, ctx);
    Task_SendEvent(&list->object->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    tool_frameLists.push_back(list);
    return Script_SetEmptyValue(result);
}

/*
Particle2D_Create(name, sprite, gx, gy, gz, r, g, b, halfWidth, halfHeight,
maxDistance, flags, frameDelay, scaleGrowth, lightFactor, poolSize): a
particle system under the scene's name, made the first time a frame asks
for it (later calls find it); 1 while it exists, 0 when it could not be made.
*/
ScriptValue* Tool_NativeParticleCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Particle2D_Create";
    if (!Tool_ModelArgs(ctx, 16, 16, call)) {
        return Script_SetIntValue(result, 0);
    }
    Tool_EffectsReady();
    const std::string name = Tool_EffectName(0, ctx);
    if (tool_systems.count(name) != 0) {
        return Script_SetIntValue(result, Tool_FindSystem(name) != nullptr ? 1 : 0);
    }
    const int32_t pool = Script_GetIntArg(15, ctx);
    if (pool < 1 || pool > PARTICLE2D_MAX_PARTICLES) {
        Script_Error("%s in line %d: pool size %d is not 1 to %d", call, Script_GetArgLine(0, ctx), pool,
                     PARTICLE2D_MAX_PARTICLES);
        return Script_SetIntValue(result, 0);
    }
    const std::string spriteName = Tool_EffectName(1, ctx);
    const Sprite* sprite = Tool_EffectSprite(spriteName);
    if (sprite == nullptr) {
        Script_Error("%s in line %d: cannot load sprite '%s'", call, Script_GetArgLine(0, ctx), spriteName.c_str());
        return Script_SetIntValue(result, 0);
    }
    const Vec3 gravity{Tool_EffectReal(2, ctx), Tool_EffectReal(3, ctx), Tool_EffectReal(4, ctx)};
    const float colour[3] = {Tool_EffectReal(5, ctx), Tool_EffectReal(6, ctx), Tool_EffectReal(7, ctx)};
    Particle2DSystem* system =
        Particle2D_Create(nullptr, tool_effectsWorld, sprite, &gravity, colour, Tool_EffectReal(8, ctx),
                          Tool_EffectReal(9, ctx), Tool_EffectReal(10, ctx), Script_GetIntArg(11, ctx),
                          Script_GetIntArg(12, ctx), Tool_EffectReal(13, ctx), Tool_EffectReal(14, ctx), pool, nullptr);
    if (system == nullptr) {
        Script_Error("%s in line %d: the particle system was not made", call, Script_GetArgLine(0, ctx));
        return Script_SetIntValue(result, 0);
    }
    // The scene emits as it pleases: the system lives until the scene ends.
    Particle2D_SetDeleteWhenEmpty(system, 0);
    tool_systems[name] = Task_NewRef(&system->base.obj.task);
    return Script_SetIntValue(result, 1);
}

/*
Particle2D_Emit(name, dx, dy, dz, px, py, pz, speedMin, speedMax, spread,
life, angularSpeed, angle, scale, startDelay, lifetime): one particle of
the named system; 1 when it was added, 0 when the pool is full.
*/
ScriptValue* Tool_NativeParticleEmit(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Particle2D_Emit";
    if (!Tool_ModelArgs(ctx, 16, 16, call)) {
        return Script_SetIntValue(result, 0);
    }
    const std::string name = Tool_EffectName(0, ctx);
    Particle2DSystem* system = Tool_FindSystem(name);
    if (system == nullptr) {
        Script_Error("%s in line %d: no particle system '%s'", call, Script_GetArgLine(0, ctx), name.c_str());
        return Script_SetIntValue(result, 0);
    }
    const Vec3 direction{Tool_EffectReal(1, ctx), Tool_EffectReal(2, ctx), Tool_EffectReal(3, ctx)};
    const Vec3d position{Script_GetRealArg(4, ctx), Script_GetRealArg(5, ctx), Script_GetRealArg(6, ctx)};
    const Particle2D* particle =
        Particle2D_Emit(&direction, system, &position, Tool_EffectReal(7, ctx), Tool_EffectReal(8, ctx),
                        Tool_EffectReal(9, ctx), Tool_EffectReal(10, ctx), Tool_EffectReal(11, ctx),
                        Tool_EffectReal(12, ctx), Tool_EffectReal(13, ctx),
                        static_cast<int16_t>(Script_GetIntArg(14, ctx)), Tool_EffectReal(15, ctx));
    return Script_SetIntValue(result, particle != nullptr ? 1 : 0);
}

void Tool_DeleteFrameLists() {
    for (ToolPolyList* list : tool_frameLists) {
        Task_Delete(&list->object->base.obj.task);
        delete list;
    }
    tool_frameLists.clear();
}

}  // namespace

void Tool_EffectsReady() {
    if (tool_effectsUp) {
        return;
    }
    Tool_ModelsUsed();
    tool_effectsUp = true;
    tool_effectsWorld = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
}

/*
Tool_BeginEffectsFrame: the lists of the last frame are gone; from the
second frame on every particle system runs one tick.
*/
CubeWorld* Tool_EffectsWorld() { return tool_effectsWorld; }

void Tool_BeginEffectsFrame() {
    Tool_DeleteFrameLists();
    tool_pendingTriangles.clear();
    Tool_BeginEffect3DFrame(tool_effectFrames == 0);
    if (tool_effectFrames++ == 0) {
        return;
    }
    for (auto& entry : tool_systems) {
        QTask* system = QTaskRef_GetTask(entry.second);
        if (system != nullptr) {
            Task_SendEvent(system, QTASK_EVENT_RUN, nullptr);
        }
    }
}

// Every particle system draws its particles after the scene ran.
void Tool_EndEffectsFrame() {
    Tool_EndEffect3DFrame();
    for (auto& entry : tool_systems) {
        QTask* system = QTaskRef_GetTask(entry.second);
        if (system != nullptr) {
            Task_SendEvent(system, QTASK_EVENT_ENTER, nullptr);
        }
    }
}

void Tool_ReleaseEffects() {
    Tool_ReleaseEffects3D();
    Tool_DeleteFrameLists();
    for (auto& entry : tool_systems) {
        if (QTask* system = QTaskRef_GetTask(entry.second)) {
            Task_Delete(system);
        }
        Task_ReleaseRef(entry.second);
    }
    tool_systems.clear();
    for (auto& entry : tool_effectSprites) {
        if (entry.second != nullptr) {
            Sprite_Free(entry.second);
            Mem_Free(entry.second);
        }
    }
    tool_effectSprites.clear();
    for (auto& entry : tool_effectTextures) {
        Texture_DeAlloc(entry.second);
        Mem_Free(entry.second);
    }
    tool_effectTextures.clear();
    if (tool_effectsUp) {
        CubeWorld_Free(tool_effectsWorld);
        tool_effectsWorld = nullptr;
        tool_effectsUp = false;
    }
    tool_effectFrames = 0;
}

void Tool_RegisterEffectNatives() {
    Script_RegisterFunction("GlobalLight_SetColour", Tool_NativeGlobalLightColour, 3);
    Script_RegisterFunction("PolyList_Triangle", Tool_NativePolyListTriangle, -1);
    Script_RegisterFunction("PolyList_Draw", Tool_NativePolyListDraw, 10);
    Script_RegisterFunction("Particle2D_Create", Tool_NativeParticleCreate, 16);
    Script_RegisterFunction("Particle2D_Emit", Tool_NativeParticleEmit, 16);
    Tool_RegisterEffect3DNatives();
}
