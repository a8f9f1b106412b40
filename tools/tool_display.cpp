// tessavoor-tool display and draw: the graphics adapter and its modes, and
// scenes drawn headless into a Targa image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/texture.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "tools/tool.h"

/*
Tool_Display: the adapter and its modes as the display's enumeration sees
them. One line per fact:
  adapter N DRIVER DESCRIPTION
  mode WIDTH HEIGHT BITS
*/
int Tool_Display(int argc, char** argv) {
    if (argc != 0) {
        std::fprintf(stderr, "usage: tessavoor-tool display\n");
        return 2;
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
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    PlatWindow* window = Plat_InitVideo() ? Plat_CreateWindow("tessavoor-tool", 0, 0, width, height, 0, nullptr) : nullptr;
    if (window == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: no window for the display\n");
        return false;
    }
    App_SetWindow(window);
    App_SetFullscreen(0);
    DisplayMode mode{};
    mode.width = width;
    mode.height = height;
    mode.flagWord = 1;
    mode.bits = 32;
    mode.flagA = 1;
    mode.flagB = 1;
    mode.renderMode = Direct3D_GetModeIndex();
    Display_SetMode(&mode);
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
    Script_RegisterFunction("Device_SetTexture", Tool_NativeSetTexture, 2);
}

// Writes the frame in the layout of the screen grabs: 24-bit, top row first.
static bool Tool_WriteTarga(const char* path, const uint8_t* pixels, int width, int height) {
    FileHandle* file = File_Open("w", path);
    if (file == nullptr) {
        return false;
    }
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>((width >> 8) & 0xFF),
                                static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>((height >> 8) & 0xFF),
                                24, 0x20};
    size_t bytes = static_cast<size_t>(width) * height * 3;
    // A device answers non-zero for a whole write.
    bool ok = File_Write(file, header, sizeof(header)) != 0 && File_Write(file, pixels, bytes) != 0;
    File_Close(file);
    return ok;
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
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
                height > 8192) {
                std::fprintf(stderr, "tessavoor-tool: bad size '%s' (WIDTHxHEIGHT, 1 to 8192)\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            if (frames < 1 || frames > 100000) {
                std::fprintf(stderr, "tessavoor-tool: bad frame count '%s'\n", argv[i]);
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
        std::fprintf(stderr, "usage: tessavoor-tool draw SCENE.qsc OUT.tga [--size WxH] [--frames N]\n");
        return 2;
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
    int result = 0;
    for (int frame = 0; frame < frames && result == 0; frame++) {
        Display_SwapBuffers();
        Script_Run(program);
        Display_FlushFrame();
        if (tool_sceneErrors != 0) {
            result = 1;
        }
    }
    Script_Free(program);
    if (result == 0) {
        Display_Present();
        const DisplayMode* current = Display_GetMode();
        std::vector<uint8_t> pixels(static_cast<size_t>(current->width) * current->height * 3);
        Display_Snapshot(pixels.data());
        if (!Tool_WriteTarga(out, pixels.data(), current->width, current->height)) {
            std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", out);
            result = 1;
        }
    }
    Tool_ReleaseStageTextures();
    // The window and the window system stay up until the process ends: taking
    // them down unloads the OpenGL driver, whose own blocks are then reported
    // as leaks of a library that is no longer there.
    Display_UnsetMode(nullptr);
    return result;
}
