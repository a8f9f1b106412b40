// The draw command's camera-filter and lens-flare natives: the four camera
// filters drawn over the scene's viewport when the scene calls them (made on
// the first frame, kept for the scene and ticked between frames), their
// settings, and lens flares with their items under a directional light.
#include <cstdio>
#include <map>
#include <string>

#include "core/param.h"
#include "core/qtask.h"
#include "environment/dirlight.h"
#include "game/game.h"
#include "render/camerafilter.h"
#include "render/lensflare.h"
#include "render/rendermode.h"
#include "render/screen.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/cubeworld.h"

namespace {

struct ToolFilterState {
    bool texturesLoaded = false;
    CubeWorld* world = nullptr;
    int frames = 0;
    // The scene's tasks by kind and name, made the first time a frame asks.
    std::map<std::string, QTask*> tasks;
};
ToolFilterState tool_filters;

float Tool_FilterReal(int index, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(index, ctx)); }

std::string Tool_FilterName(int index, ScriptCallContext* ctx) {
    char name[512];
    Script_GetStringArg(index, ctx, name, sizeof(name));
    return name;
}

// The screen, the camera filters, the parameter types, the directional
// light and the lens flares are up through the program's start-up; a flare
// needs only a world to look through.
void Tool_FlaresReady() {
    ToolFilterState& s = tool_filters;
    if (s.world == nullptr) {
        s.world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    }
    // Flares take the current world as their owner and look through it.
    Game_SetCurrentWorld(s.world);
}

// The scene's task of that kind and name, or NULL when it has not been made.
QTask* Tool_FindTask(const char* kind, const std::string& name) {
    auto found = tool_filters.tasks.find(std::string(kind) + ":" + name);
    return found != tool_filters.tasks.end() ? found->second : nullptr;
}

void Tool_KeepTask(const char* kind, const std::string& name, QTask* task) {
    tool_filters.tasks[std::string(kind) + ":" + name] = task;
}

// The scene's task of that kind under the name of argument 0, made by `make` the first time.
template <typename Make>
QTask* Tool_NamedTask(ScriptCallContext* ctx, const char* kind, Make make) {
    const std::string name = Tool_FilterName(0, ctx);
    QTask* task = Tool_FindTask(kind, name);
    if (task == nullptr) {
        task = make();
        Tool_KeepTask(kind, name, task);
    }
    return task;
}

void Tool_DrawFilter(QTask* task) { Task_SendEvent(task, Screen_GetDrawEvent(), nullptr); }

/*
LineFilter_Draw(name, r, g, b, depth, noise): the named line filter (colour
0..1), its noise set and drawn over the viewport.
*/
ScriptValue* Tool_NativeLineFilter(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 6, 6, "LineFilter_Draw")) {
        return Script_SetEmptyValue(result);
    }
    LineFilter* filter = reinterpret_cast<LineFilter*>(Tool_NamedTask(ctx, "line", [ctx] {
        return &LineFilter_Create(nullptr, Tool_FilterReal(1, ctx), Tool_FilterReal(2, ctx), Tool_FilterReal(3, ctx),
                                  Tool_FilterReal(4, ctx))
                    ->task;
    }));
    LineFilter_SetNoise(filter, Tool_FilterReal(5, ctx));
    Tool_DrawFilter(&filter->task);
    return Script_SetEmptyValue(result);
}

/*
WideScreenFilter_Draw(name, r, g, b, depth, width, height, x, y, bar):
letterbox bars (colour 0..128) over the rectangle, queued on the viewport.
*/
ScriptValue* Tool_NativeWideScreenFilter(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 10, 10, "WideScreenFilter_Draw")) {
        return Script_SetEmptyValue(result);
    }
    WideScreenFilter* filter = reinterpret_cast<WideScreenFilter*>(Tool_NamedTask(ctx, "widescreen", [ctx] {
        return &WideScreenFilter_Create(nullptr, Tool_FilterReal(1, ctx), Tool_FilterReal(2, ctx),
                                        Tool_FilterReal(3, ctx), Tool_FilterReal(4, ctx), Tool_FilterReal(5, ctx),
                                        Tool_FilterReal(6, ctx), Tool_FilterReal(7, ctx), Tool_FilterReal(8, ctx),
                                        Tool_FilterReal(9, ctx))
                    ->task;
    }));
    WideScreenFilter_SetBarHeight(filter, Tool_FilterReal(9, ctx));
    Tool_DrawFilter(&filter->task);
    return Script_SetEmptyValue(result);
}

/*
BandFilter_Draw(name, depth, r, g, b, period, interval, maximum noise): the
named band filter (made with the camera number of the moment), its colour
set and drawn.
*/
ScriptValue* Tool_NativeBandFilter(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 8, 8, "BandFilter_Draw")) {
        return Script_SetEmptyValue(result);
    }
    BandFilter* filter = reinterpret_cast<BandFilter*>(Tool_NamedTask(ctx, "band", [ctx] {
        return &BandFilter_Create(nullptr, Tool_FilterReal(1, ctx), Tool_FilterReal(2, ctx), Tool_FilterReal(3, ctx),
                                  Tool_FilterReal(4, ctx), Script_GetIntArg(5, ctx), Script_GetIntArg(6, ctx),
                                  Tool_FilterReal(7, ctx))
                    ->task;
    }));
    CameraFilter_SetColour(filter, Tool_FilterReal(2, ctx), Tool_FilterReal(3, ctx), Tool_FilterReal(4, ctx));
    Tool_DrawFilter(&filter->task);
    return Script_SetEmptyValue(result);
}

// HandiCamFilter_Draw(name, r, g, b, depth): the named camcorder filter, drawn.
ScriptValue* Tool_NativeHandiCamFilter(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 5, 5, "HandiCamFilter_Draw")) {
        return Script_SetEmptyValue(result);
    }
    QTask* filter = Tool_NamedTask(ctx, "handicam", [ctx] {
        return &HandiCamFilter_Create(nullptr, Tool_FilterReal(1, ctx), Tool_FilterReal(2, ctx),
                                      Tool_FilterReal(3, ctx), Tool_FilterReal(4, ctx))
                    ->task;
    });
    Tool_DrawFilter(filter);
    return Script_SetEmptyValue(result);
}

// CameraFilter_SetCaption(font, x fraction, y fraction, x offset, y offset)
ScriptValue* Tool_NativeSetCaption(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Tool_ModelArgs(ctx, 5, 5, "CameraFilter_SetCaption")) {
        CameraFilter_SetCaption(Tool_FilterName(0, ctx).c_str(), Tool_FilterReal(1, ctx), Tool_FilterReal(2, ctx),
                                Tool_FilterReal(3, ctx), Tool_FilterReal(4, ctx));
    }
    return Script_SetEmptyValue(result);
}

// HandiCamFilter_SetSymbol(file, x offset, y offset) and HandiCamFilter_SetTimeCodeFont(font, x offset, y offset)
ScriptValue* Tool_NativeSetSymbol(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Tool_ModelArgs(ctx, 3, 3, "HandiCamFilter_SetSymbol")) {
        HandiCamFilter_SetSymbol(Tool_FilterName(0, ctx).c_str(), Script_GetIntArg(1, ctx), Script_GetIntArg(2, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeSetTimeCodeFont(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Tool_ModelArgs(ctx, 3, 3, "HandiCamFilter_SetTimeCodeFont")) {
        HandiCamFilter_SetTimeCodeFont(Tool_FilterName(0, ctx).c_str(), Script_GetIntArg(1, ctx),
                                       Script_GetIntArg(2, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* Tool_NativeNextCameraNumber(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    CameraFilter_NextCameraNumber();
    return Script_SetIntValue(result, CameraFilter_GetCameraNumber());
}

// Lensflare_LoadTextures(prefix): the ten flare textures "<prefix><n>.tex", once per scene.
ScriptValue* Tool_NativeLoadFlareTextures(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 1, 1, "Lensflare_LoadTextures")) {
        return Script_SetEmptyValue(result);
    }
    Tool_FlaresReady();
    if (!tool_filters.texturesLoaded) {
        Lensflare_LoadTextures(Tool_FilterName(0, ctx).c_str());
        tool_filters.texturesLoaded = true;
    }
    return Script_SetEmptyValue(result);
}

// Dirlight_Create(name, dx, dy, dz, r, g, b): the named directional light
// (the stand-in record: its direction toward the light and its colour).
ScriptValue* Tool_NativeDirlightCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (!Tool_ModelArgs(ctx, 7, 7, "Dirlight_Create")) {
        return Script_SetEmptyValue(result);
    }
    Tool_FlaresReady();
    Dirlight* light = reinterpret_cast<Dirlight*>(
        Tool_NamedTask(ctx, "dirlight", [] { return Task_Create(Dirlight_GetTypeID(), nullptr, nullptr); }));
    for (int i = 0; i < 3; i++) {
        light->direction[i] = Tool_FilterReal(1 + i, ctx);
        light->frontColour[i] = Tool_FilterReal(4 + i, ctx);
    }
    return Script_SetEmptyValue(result);
}

/*
Lensflare_Create(name, dirlight): the named flare under the named
directional light, whose direction and colour it follows (Dirlight QTask
ID -1); 1 when it exists.
*/
ScriptValue* Tool_NativeLensflareCreate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Lensflare_Create";
    if (!Tool_ModelArgs(ctx, 2, 2, call)) {
        return Script_SetIntValue(result, 0);
    }
    Tool_FlaresReady();
    const std::string name = Tool_FilterName(0, ctx);
    if (Tool_FindTask("flare", name) != nullptr) {
        return Script_SetIntValue(result, 1);
    }
    const std::string lightName = Tool_FilterName(1, ctx);
    QTask* light = Tool_FindTask("dirlight", lightName);
    if (light == nullptr) {
        Script_Error("%s in line %d: no directional light '%s'", call, Script_GetArgLine(0, ctx), lightName.c_str());
        return Script_SetIntValue(result, 0);
    }
    QTask* flare = Task_Create(Lensflare_GetTypeID(), light, nullptr);
    Task_SendEvent(flare, Param_GetUpdateInternalDataEvent(), nullptr);
    Tool_KeepTask("flare", name, flare);
    return Script_SetIntValue(result, 1);
}

// The lens flare named by the call's first argument (NULL, with the error: none).
QTask* Tool_FlareArg(ScriptCallContext* ctx, const char* call) {
    const std::string name = Tool_FilterName(0, ctx);
    QTask* flare = Tool_FindTask("flare", name);
    if (flare == nullptr) {
        Script_Error("%s in line %d: no lens flare '%s'", call, Script_GetArgLine(0, ctx), name.c_str());
    }
    return flare;
}

/*
LensflareItem_Add(flare, position, size, sprite index, mirror, r, g, b): an
element of the named flare, added on the first frame only.
*/
ScriptValue* Tool_NativeLensflareItem(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "LensflareItem_Add";
    if (!Tool_ModelArgs(ctx, 8, 8, call)) {
        return Script_SetEmptyValue(result);
    }
    QTask* flare = Tool_FlareArg(ctx, call);
    if (flare == nullptr) {
        return Script_SetEmptyValue(result);
    }
    if (tool_filters.frames > 1) {
        return Script_SetEmptyValue(result);
    }
    LensflareItem* item = reinterpret_cast<LensflareItem*>(Task_Create(LensflareItem_GetTypeID(), flare, nullptr));
    item->position = Tool_FilterReal(1, ctx);
    item->size = Tool_FilterReal(2, ctx);
    item->spriteIndex = Script_GetIntArg(3, ctx);
    item->mirror = Script_GetIntArg(4, ctx) != 0 ? 1 : 0;
    for (int i = 0; i < 3; i++) {
        item->colour[i] = Tool_FilterReal(5 + i, ctx);
    }
    Task_SendEvent(&item->task, Param_GetUpdateInternalDataEvent(), nullptr);
    return Script_SetEmptyValue(result);
}

// Lensflare_Draw(name): the flare's per-frame draw (its Enter).
ScriptValue* Tool_NativeLensflareDraw(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Lensflare_Draw";
    if (!Tool_ModelArgs(ctx, 1, 1, call)) {
        return Script_SetEmptyValue(result);
    }
    QTask* flare = Tool_FlareArg(ctx, call);
    if (flare == nullptr) {
        return Script_SetEmptyValue(result);
    }
    Task_SendEvent(flare, QTASK_EVENT_ENTER, nullptr);
    return Script_SetEmptyValue(result);
}

}  // namespace

/*
Tool_BeginFilterFrame: from the second frame on every filter runs one tick
(the band filter's noise and jumps, the HandiCam's time code and blink).
*/
void Tool_BeginFilterFrame() {
    if (tool_filters.frames++ == 0) {
        return;
    }
    for (auto& entry : tool_filters.tasks) {
        if (entry.first.rfind("band:", 0) == 0 || entry.first.rfind("handicam:", 0) == 0) {
            Task_SendEvent(entry.second, QTASK_EVENT_RUN, nullptr);
        }
    }
}

void Tool_ReleaseFilters() {
    ToolFilterState& s = tool_filters;
    // Flares and their items go with the lights they stand under.
    for (auto& entry : s.tasks) {
        if (entry.first.rfind("flare:", 0) != 0) {
            Task_Delete(entry.second);
        }
    }
    s.tasks.clear();
    if (s.texturesLoaded) {
        Lensflare_FreeTextures();
        s.texturesLoaded = false;
    }
    if (s.world != nullptr) {
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(s.world);
        s.world = nullptr;
    }
    s.frames = 0;
}

void Tool_RegisterFilterNatives() {
    Script_RegisterFunction("LineFilter_Draw", Tool_NativeLineFilter, 6);
    Script_RegisterFunction("WideScreenFilter_Draw", Tool_NativeWideScreenFilter, 10);
    Script_RegisterFunction("BandFilter_Draw", Tool_NativeBandFilter, 8);
    Script_RegisterFunction("HandiCamFilter_Draw", Tool_NativeHandiCamFilter, 5);
    Script_RegisterFunction("CameraFilter_SetCaption", Tool_NativeSetCaption, 5);
    Script_RegisterFunction("HandiCamFilter_SetSymbol", Tool_NativeSetSymbol, 3);
    Script_RegisterFunction("HandiCamFilter_SetTimeCodeFont", Tool_NativeSetTimeCodeFont, 3);
    Script_RegisterFunction("CameraFilter_NextCameraNumber", Tool_NativeNextCameraNumber, 0);
    Script_RegisterFunction("Lensflare_LoadTextures", Tool_NativeLoadFlareTextures, 1);
    Script_RegisterFunction("Dirlight_Create", Tool_NativeDirlightCreate, 7);
    Script_RegisterFunction("Lensflare_Create", Tool_NativeLensflareCreate, 2);
    Script_RegisterFunction("LensflareItem_Add", Tool_NativeLensflareItem, 8);
    Script_RegisterFunction("Lensflare_Draw", Tool_NativeLensflareDraw, 1);
}
