// tessavoor-tool display and draw: the graphics adapter and its modes, and
// scenes drawn headless into a Targa image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/mathlib.h"
#include "core/mem.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/debugfont.h"
#include "render/draw3d.h"
#include "render/offscreen.h"
#include "render/viewport.h"
#include "core/resource.h"
#include "render/texture.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/viewportqtask.h"

/*
Tool_Display: the adapter and its modes as the display's enumeration sees
them. One line per fact:
  adapter N DRIVER DESCRIPTION
  mode WIDTH HEIGHT BITS
*/
int Tool_Display(int argc, char** argv) {
    if (argc != 0) {
        return Tool_UsageError("display");
    }
    DisplayAdapter adapters[8];
    int32_t count = 0;
    DisplayAdapterEnum enumeration{adapters, &count, 8};
    RenderMode_Select(Direct3D_GetModeIndex());
    Display_Enum(0, &enumeration);
    RenderMode_Deselect();
    if (count == 0) {
        std::fprintf(stderr, "tessavoor-tool: no graphics adapter\n");
        return 1;
    }
    for (int32_t i = 0; i < count; i++) {
        std::printf("adapter %d %s %s\n", i, adapters[i].driver, adapters[i].description);
    }
    const DisplayMode* modes = Display_GetModeList();
    for (int32_t i = 0; i < *Display_GetModeCount(); i++) {
        std::printf("mode %d %d %d\n", modes[i].width, modes[i].height, modes[i].bits);
    }
    return 0;
}

bool Tool_OpenDisplay(int width, int height) {
    App_SetFullscreen(0);
    PlatWindow* window = App_CreateHeadlessWindow("tessavoor-tool", width, height, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: no window for the display\n");
        return false;
    }
    App_SetWindow(window);
    App_SetWindowedMode(width, height);
    return true;
}

static int tool_sceneErrors;

static void Tool_SceneError(const char* text, void* user) {
    tool_sceneErrors++;
    std::fprintf(stderr, "%s\n", text);
}

static ScriptValue* Tool_NativeSetClearColour(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    Display_SetClearColour(Script_GetIntArg(0, ctx), Script_GetIntArg(1, ctx), Script_GetIntArg(2, ctx));
    return Script_SetEmptyValue(result);
}

// Reads n real arguments from `first` on as floats.
static void Tool_GetFloats(ScriptCallContext* ctx, int first, int n, float* out) {
    for (int i = 0; i < n; i++) {
        out[i] = static_cast<float>(Script_GetRealArg(first + i, ctx));
    }
}

// Draw2D_Segment(ax, ay, adepth, bx, by, bdepth, r, g, b, alpha)
static ScriptValue* Tool_NativeSegment(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    float a[3], b[3], colour[3], alpha;
    Tool_GetFloats(ctx, 0, 3, a);
    Tool_GetFloats(ctx, 3, 3, b);
    Tool_GetFloats(ctx, 6, 3, colour);
    Tool_GetFloats(ctx, 9, 1, &alpha);
    Draw2D_Segment(a, b, colour, alpha);
    return Script_SetEmptyValue(result);
}

using Tool_LineFn = void (*)(const Vec3d*, const float*, const Vec3d*, const float*, float, float);

// Draw3D_Line and Draw3D_Line2(ax, ay, az, ar, ag, ab, bx, by, bz, br, bg, bb, alphaA, alphaB).
static ScriptValue* Tool_CallLine(Tool_LineFn line, ScriptValue* result, ScriptCallContext* ctx) {
    Vec3d a{Script_GetRealArg(0, ctx), Script_GetRealArg(1, ctx), Script_GetRealArg(2, ctx)};
    Vec3d b{Script_GetRealArg(6, ctx), Script_GetRealArg(7, ctx), Script_GetRealArg(8, ctx)};
    float colourA[3], colourB[3], alphas[2];
    Tool_GetFloats(ctx, 3, 3, colourA);
    Tool_GetFloats(ctx, 9, 3, colourB);
    Tool_GetFloats(ctx, 12, 2, alphas);
    line(&a, colourA, &b, colourB, alphas[0], alphas[1]);
    return Script_SetEmptyValue(result);
}

static ScriptValue* Tool_NativeLine(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Tool_CallLine(Draw3D_Line, result, ctx);
}

static ScriptValue* Tool_NativeLine2(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Tool_CallLine(Draw3D_Line2, result, ctx);
}

// Textures the scene bound, one per stage, released when the scene ends.
static Texture tool_stageTextures[DIRECT3D_STAGES];

/*
Tool_NativeSetTexture: Device_SetTexture(stage, "file") loads a texture
file (as Texture_Load reads it) once per stage and binds it there.
*/
static ScriptValue* Tool_NativeSetTexture(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    int32_t stage = Script_GetIntArg(0, ctx);
    char name[512];
    Script_GetStringArg(1, ctx, name, sizeof(name));
    if (stage < 0 || stage >= DIRECT3D_STAGES) {
        Tool_SceneError("Device_SetTexture: stage out of range", nullptr);
        return Script_SetEmptyValue(result);
    }
    Texture* texture = &tool_stageTextures[stage];
    if (texture->deviceTexture == nullptr) {
        Texture_Load(name, nullptr, texture);
    }
    Direct3D_SetTexture(static_cast<uint32_t>(stage), static_cast<PlatGfxTexture*>(texture->bindTexture));
    return Script_SetEmptyValue(result);
}

static void Tool_ReleaseStageTextures() {
    for (Texture& texture : tool_stageTextures) {
        if (texture.deviceTexture != nullptr) {
            Texture_DeAlloc(&texture);
        }
    }
}

// The engine functions that scenes may call, under their own names.
static void Tool_RegisterSceneNatives() {
    Script_RegisterFunction("Display_SetClearColour", Tool_NativeSetClearColour, 3);
    Script_RegisterFunction("Draw2D_Segment", Tool_NativeSegment, 10);
    Script_RegisterFunction("Draw3D_Line", Tool_NativeLine, 14);
    Script_RegisterFunction("Draw3D_Line2", Tool_NativeLine2, 14);
    Script_RegisterFunction("Device_SetTexture", Tool_NativeSetTexture, 2);
    Tool_RegisterDeviceNatives();
    Tool_RegisterDraw2DNatives();
    Tool_RegisterMeshNatives();
    Tool_RegisterSkinNatives();
    Tool_RegisterEnvmapNatives();
    Tool_RegisterShadowNatives();
    Tool_RegisterEffectNatives();
    Tool_RegisterFilterNatives();
    Tool_RegisterWeaponNatives();
}

// Writes the frame through the screen grabs' writer: 24-bit, top row first.
bool Tool_WriteTarga(const char* path, const uint8_t* pixels, int width, int height) {
    return ScreenGrab_WriteTarga(path, pixels, width, height) != 0;
}

/*
Tool_Draw: opens the display headless at W x H x 32 windowed; each frame
swaps, runs the scene on the tree interpreter and flushes; then presents
and writes the frame.
*/
int Tool_Draw(int argc, char** argv) {
    const char* scene = nullptr;
    const char* out = nullptr;
    int width = 320;
    int height = 240;
    int frames = 2;
    bool offscreen = false;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--offscreen") == 0) {
            offscreen = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!Tool_ParseSize(argv[++i], 1, 8192, &width, &height)) {
                std::fprintf(stderr, "tessavoor-tool draw: bad --size '%s' (WIDTHxHEIGHT, each a whole number from 1 to 8192)\n",
                             argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            if (!Tool_ParseInt(argv[++i], 1, 100000, &frames)) {
                std::fprintf(stderr, "tessavoor-tool draw: bad frame count '%s' (a whole number, 1 to 100000)\n",
                             argv[i]);
                return 2;
            }
        } else if (scene == nullptr) {
            scene = argv[i];
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            scene = nullptr;
            break;
        }
    }
    if (scene == nullptr || out == nullptr) {
        return Tool_UsageError("draw");
    }
    tool_sceneErrors = 0;
    Script_SetErrorHandler(Tool_SceneError, nullptr);
    Script_SetWarningHandler(Tool_SceneError, nullptr);
    Tool_RegisterSceneNatives();
    App_SetCompileScripts(0);
    ScriptProgram* program = Script_Load(scene);
    if (program == nullptr || tool_sceneErrors != 0) {
        if (tool_sceneErrors == 0) {
            std::fprintf(stderr, "tessavoor-tool: cannot load scene: %s\n", scene);
        }
        if (program != nullptr) {
            Script_Free(program);
        }
        return 1;
    }

    if (!Tool_OpenDisplay(width, height)) {
        Script_Free(program);
        return 1;
    }
    // The scene's viewport: the whole frame with the draw queues of the
    // game's viewports (the depth buckets of the sorted sprites), drawn in
    // the OffscreenBuffer mode into a memory image with --offscreen.
    static Viewport frameViewport;
    Viewport_Setup(&frameViewport, VIEWPORTQTASK_QUEUES);
    ViewportRect rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    Viewport_SetRect(&frameViewport, &rect);
    OffscreenImage image{};
    int32_t offscreenMode = OffscreenBuffer_GetMode();
    if (offscreen) {
        frameViewport.renderMode = offscreenMode;
        OffscreenBuffer_AllocImage(&image, width, height);
    }
    int result = 0;
    for (int frame = 0; frame < frames && result == 0; frame++) {
        Display_SwapBuffers();
        Viewport_Submit(&frameViewport, 1);
        if (offscreen) {
            RenderMode_Push(offscreenMode);
            OffscreenBuffer_SetTarget(&image);
            int red, green, blue;
            Display_GetClearColour(&red, &green, &blue);
            for (int32_t i = 0; i < width * height; i++) {
                image.pixels[i] = 0xFF000000u | (static_cast<uint32_t>(red & 0xFF) << 16) |
                                  (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
            }
        }
        Tool_BeginModelFrame();
        Tool_BeginEffectsFrame();
        Tool_BeginFilterFrame();
        Script_Run(program);
        Tool_EndEffectsFrame();
        Tool_EndModelFrame();
        if (offscreen) {
            // The clear colour a scene sets applies from its own frame on.
            RenderMode_Pop();
        }
        Display_FlushFrame();
        if (tool_sceneErrors != 0) {
            result = 1;
        }
    }
    Script_Free(program);
    if (result == 0) {
        if (!offscreen) {
            width = Display_GetMode()->width;
            height = Display_GetMode()->height;
        }
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
        if (offscreen) {
            for (size_t i = 0; i < static_cast<size_t>(width) * height; i++) {
                pixels[3 * i] = static_cast<uint8_t>(image.pixels[i]);
                pixels[3 * i + 1] = static_cast<uint8_t>(image.pixels[i] >> 8);
                pixels[3 * i + 2] = static_cast<uint8_t>(image.pixels[i] >> 16);
            }
        } else {
            Display_Present();
            Display_Snapshot(pixels.data());
        }
        if (!Tool_WriteTarga(out, pixels.data(), width, height)) {
            std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", out);
            result = 1;
        }
    }
    if (offscreen) {
        RenderMode_Push(offscreenMode);
        Tool_ReleaseWeapons();
        Tool_ReleaseDraw2D();
        Tool_ReleaseShadows();
        Tool_ReleaseEffects();
        Tool_ReleaseFilters();
        RenderMode_Pop();
        OffscreenBuffer_FreeImage(&image);
    } else {
        Tool_ReleaseWeapons();
        Tool_ReleaseDraw2D();
        Tool_ReleaseShadows();
        Tool_ReleaseEffects();
        Tool_ReleaseFilters();
    }
    Viewport_ResetFrameList();
    Viewport_Free(&frameViewport);
    Tool_ReleaseStageTextures();
    Tool_ReleaseEnvmap();
    Tool_ReleaseModels();
    // The window and the window system stay up until the process ends: taking
    // them down unloads the OpenGL driver, whose own blocks are then reported
    // as leaks of a library that is no longer there.
    Display_UnsetMode(nullptr);
    return result;
}
