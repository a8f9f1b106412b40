// The display front: display method ids, opening every render mode,
// setting display modes with the window placement, frames, screenshots, the
// display callback lists and the screen-grab frame writer.
#include "render/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/offscreen.h"
#include "render/viewport.h"
#include "script/debugconsole.h"
#include "world/screengrab.h"

DisplayMethods Display_Methods;
DisplayCallback* Display_ModeChangeList;
DisplayCallback* Display_FrameEndList;
DisplayCallback* Display_FrameFlushList;

static uint8_t display_initialised;
static uint8_t display_modeSet;
static DisplayMode display_current;
static char display_lastAdapterId[DISPLAY_TEXT];
static DisplayMode display_modes[DISPLAY_MAX_MODES];
static int32_t display_modeCount;
static uint32_t display_frameCount;
static uint8_t display_clear[3];
static DisplayCallback display_callbackPool[DISPLAY_CALLBACKS];
static SnapshotPrimitive display_snapshot;

/*
Display_CallInEveryMode: the RenderMode_ForEach callback that opens each
render mode.
*/
static void Display_CallInEveryMode(const RenderModeInfo* mode, void* user) {
    RenderMode_CallMethodIfSet(mode->index, *static_cast<int32_t*>(user), nullptr);
}

/*
Display_Init: the method ids and both render modes. Once per run.
*/
void Display_Init() {
    if (display_initialised) {
        PC_Fatal("Display can only be opened once!");
    }
    display_lastAdapterId[0] = '\0';
    Display_Methods.open = RenderMode_CreateMethod("DisplayOpen");
    Display_Methods.close = RenderMode_CreateMethod("DisplayClose");
    Display_Methods.setMode = RenderMode_CreateMethod("DisplaySetMode");
    Display_Methods.unsetMode = RenderMode_CreateMethod("DisplayUnsetMode");
    Display_Methods.restore = RenderMode_CreateMethod("DisplayRestore");
    Display_Methods.vsync = RenderMode_CreateMethod("DisplayVSync");
    Display_Methods.swapBuffers = RenderMode_CreateMethod("DisplaySwapBuffers");
    Display_Methods.clear = RenderMode_CreateMethod("DisplayClear");
    Display_Methods.enumerate = RenderMode_CreateMethod("Enum");
    Display_Methods.getGfxCaps = RenderMode_CreateMethod("GetGFXCaps");
    display_modeSet = 0;
    display_modeCount = 0;
    display_current.renderMode = -1;
    Display_InitCallbacks();
    Display_Methods.clipWindow = RenderMode_CreatePrimitive("ClipWindowPrimitive");
    Display_Methods.blit = RenderMode_CreatePrimitive("BlitPrimitive");
    Display_Methods.snapshot = RenderMode_CreatePrimitive("SnapshotPrimitive");
    Direct3D_Init();
    OffscreenBuffer_Init();
    RenderMode_ForEach(Display_CallInEveryMode, &Display_Methods.open);
    // The failure handlers are the program's: the engine core's first step
    // installed them (message boxes, or standard error with `quiet`, and the
    // warning log); installing them again here would drop the warning log.
    display_initialised = 1;
}

/*
Display_Close: closes every render mode and gives back what Display_Init
claimed: the method ids (none left: -1), the enumerated modes and the mode
record, so that the next Display_Init starts as the first one did.
*/
void Display_Close() {
    RenderMode_ForEach(Display_CallInEveryMode, &Display_Methods.close);
    Direct3D_Quit();
    OffscreenBuffer_Quit();
    for (int32_t* id : {&Display_Methods.open, &Display_Methods.close, &Display_Methods.setMode,
                        &Display_Methods.unsetMode, &Display_Methods.restore, &Display_Methods.vsync,
                        &Display_Methods.swapBuffers, &Display_Methods.clear, &Display_Methods.enumerate,
                        &Display_Methods.getGfxCaps, &Display_Methods.clipWindow, &Display_Methods.blit,
                        &Display_Methods.snapshot}) {
        RenderMode_FreeMethod(*id);
        *id = -1;
    }
    display_modeSet = 0;
    display_modeCount = 0;
    display_current = DisplayMode{};
    display_current.renderMode = -1;
    display_lastAdapterId[0] = '\0';
    display_initialised = 0;
}

int Display_IsInitialised() { return display_initialised; }

/*
Display_FindClosestMode: the enumerated mode of the request's depth whose
area is nearest, the first on ties. With no mode of that depth the first
enumerated mode's size; with no mode at all the request stays as it is.
*/
void Display_FindClosestMode(DisplayMode* request) {
    if (display_modeCount == 0) {
        return;
    }
    int64_t area = static_cast<int64_t>(request->width) * request->height;
    const DisplayMode* best = nullptr;
    int64_t bestDifference = 0;
    for (int32_t i = 0; i < display_modeCount; i++) {
        const DisplayMode& mode = display_modes[i];
        if (mode.bits != request->bits) {
            continue;
        }
        int64_t difference = static_cast<int64_t>(mode.width) * mode.height - area;
        difference = difference < 0 ? -difference : difference;
        if (best == nullptr || difference < bestDifference) {
            best = &mode;
            bestDifference = difference;
        }
    }
    if (best == nullptr) {
        best = &display_modes[0];
    }
    request->width = best->width;
    request->height = best->height;
}

static void Display_Unset(void* argument) {
    RenderMode_CallMethod(display_current.renderMode, Display_Methods.unsetMode, argument);
    display_current.renderMode = -1;
    RenderMode_Deselect();
    display_modeSet = 0;
}

/*
Display_PlaceWindow: fullscreen covers the screen; windowed centres the
client area. The frame of the window's style is added around it.
*/
static void Display_PlaceWindow(const DisplayMode* request) {
    PlatWindow* window = App_GetWindow();
    if (window == nullptr) {
        return;
    }
    int screenWidth = 0;
    int screenHeight = 0;
    Plat_GetScreenSize(&screenWidth, &screenHeight);
    int x = 0;
    int y = 0;
    int width = screenWidth;
    int height = screenHeight;
    if (!App_IsFullscreen()) {
        width = request->width;
        height = request->height;
        x = (screenWidth - width) / 2;
        y = (screenHeight - height) / 2;
    }
    // The window system draws the frame of the window's style around the
    // client area itself, so the client rectangle is placed as it is.
    Plat_SetWindowRect(window, x, y, width, height);
    Plat_FocusWindow(window);
}

void Display_SetMode(DisplayMode* request) {
    Display_FindClosestMode(request);
    if (display_modeSet) {
        if (request->adapterId[0] == '\0') {
            std::memcpy(request->adapterId, display_lastAdapterId, DISPLAY_TEXT);
        }
        if (request->width == display_current.width && request->height == display_current.height &&
            request->bits == display_current.bits && request->renderMode == display_current.renderMode &&
            request->flagB == display_current.flagB &&
            std::strncmp(request->adapterId, display_current.adapterId, DISPLAY_TEXT) == 0) {
            return;
        }
    }
    Display_RunCallbacks(Display_ModeChangeList);
    if (display_modeSet) {
        Display_Unset(request);
    }
    Display_PlaceWindow(request);
    RenderMode_Select(request->renderMode);
    RenderMode_CallMethod(request->renderMode, Display_Methods.setMode, request);
    display_modeSet = 1;
    std::memcpy(display_lastAdapterId, display_current.adapterId, DISPLAY_TEXT);
}

void Display_UnsetMode(void* argument) {
    if (display_modeSet) {
        Display_Unset(argument);
    }
}

int Display_EnumMatching(const DisplayMode* pattern, int mask, DisplayModeFn callback) {
    int matches = 0;
    for (int32_t i = 0; i < display_modeCount; i++) {
        const DisplayMode& mode = display_modes[i];
        if (((mask & 1) && mode.width != pattern->width) || ((mask & 2) && mode.height != pattern->height) ||
            ((mask & 4) && mode.bits != pattern->bits) || ((mask & 8) && mode.renderMode != pattern->renderMode)) {
            continue;
        }
        if (callback != nullptr) {
            callback(&mode);
        }
        matches++;
    }
    return matches;
}

int32_t Display_Enum(int32_t kind, void* argument) {
    int32_t result = 0;
    DisplayEnumCall call{kind, &result, argument};
    int32_t mode = RenderMode_GetCurrent();
    if (mode >= 0) {
        RenderMode_CallMethodIfSet(mode, Display_Methods.enumerate, &call);
    }
    return result;
}

DisplayMode* Display_GetMode() { return &display_current; }

float Display_GetAspectRatio() {
    if (display_current.width == 0) {
        return 1.0f;  // no mode yet: nothing to divide by
    }
    return static_cast<float>(display_current.height * 4) / static_cast<float>(display_current.width * 3);
}

int Display_IsModeSet() { return display_modeSet; }

void Display_SetClearColour(int red, int green, int blue) {
    display_clear[0] = static_cast<uint8_t>(red);
    display_clear[1] = static_cast<uint8_t>(green);
    display_clear[2] = static_cast<uint8_t>(blue);
}

void Display_GetClearColour(int* red, int* green, int* blue) {
    *red = display_clear[0];
    *green = display_clear[1];
    *blue = display_clear[2];
}

// Calls a display method of the current mode, when a mode is set and the
// mode answers it.
static void Display_CallIfSet(int32_t method) {
    if (display_modeSet && RenderMode_GetCurrent() >= 0) {
        RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, nullptr);
    }
}

void Display_Clear() { Display_CallIfSet(Display_Methods.clear); }
void Display_VSync() { Display_CallIfSet(Display_Methods.vsync); }

void Display_Present() {
    Display_CallIfSet(Display_Methods.swapBuffers);
    display_frameCount++;
}

void Display_SwapBuffers() {
    Display_CallIfSet(Display_Methods.swapBuffers);
    display_frameCount++;
    Display_CallIfSet(Display_Methods.clear);
    RenderScratch_Reset();
    Display_RunCallbacks(Display_FrameEndList);
}

// The id of the "RenderInfo" channel (-1 when there is none).
static int32_t Display_RenderInfoChannel() {
    for (int32_t id = DebugConsole_GetFirstID(); id != -1; id = DebugConsole_GetNextID(id)) {
        DebugConsole* console = DebugConsole_Find(id);
        if (console == nullptr) {
            break;
        }
        if (std::strcmp(console->name, "RenderInfo") == 0) {
            return id;
        }
    }
    return -1;
}

/*
Display_FlushFrame: the queued primitives of every viewport, the flush
callbacks, and a fresh "RenderInfo" channel for the next frame's lines.
*/
void Display_FlushFrame() {
    Viewport_FlushAll();
    Display_RunCallbacks(Display_FrameFlushList);
    int32_t channel = Display_RenderInfoChannel();
    if (channel != -1 && DebugConsole_Push(channel)) {
        DebugConsole_ClearCurrent(0);
        DebugConsole_Pop();
    }
}

void Display_Snapshot(uint8_t* buffer) {
    display_snapshot.header.next = nullptr;
    display_snapshot.header.method = Display_Methods.snapshot;
    display_snapshot.buffer = buffer;
    if (RenderMode_GetCurrent() >= 0) {
        RenderMode_RunPrimitive(&display_snapshot.header);
    }
}

uint32_t Display_GetFrameCount() { return display_frameCount; }
DisplayMode* Display_GetModeList() { return display_modes; }
int32_t* Display_GetModeCount() { return &display_modeCount; }

// ---------------------------------------------------------------------------
// Display callbacks: one pool of 32 nodes for the three lists; unlinking
// does not free a node, so 32 registrations are the budget of a run.

void Display_InitCallbacks() {
    std::memset(display_callbackPool, 0, sizeof(display_callbackPool));
    Display_ModeChangeList = Display_FrameEndList = Display_FrameFlushList = nullptr;
}

void Display_RegisterCallback(DisplayCallback** list, DisplayCallbackFn function) {
    for (DisplayCallback& node : display_callbackPool) {
        if (node.function == nullptr) {
            node.function = function;
            node.next = *list;
            *list = &node;
            return;
        }
    }
    PC_Fatal("No more Display callbacks available.");
}

int Display_UnregisterCallback(DisplayCallback** list, DisplayCallbackFn function) {
    for (DisplayCallback** link = list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->function == function) {
            *link = (*link)->next;
            return 1;
        }
    }
    return 0;
}

void Display_RunCallbacks(DisplayCallback* list) {
    for (DisplayCallback* node = list; node != nullptr;) {
        DisplayCallback* next = node->next;  // a callback may unlink itself
        node->function();
        node = next;
    }
}

void Display_RegisterModeChangeCallback(DisplayCallbackFn f) { Display_RegisterCallback(&Display_ModeChangeList, f); }
int Display_UnregisterModeChangeCallback(DisplayCallbackFn f) { return Display_UnregisterCallback(&Display_ModeChangeList, f); }
void Display_RegisterFrameEndCallback(DisplayCallbackFn f) { Display_RegisterCallback(&Display_FrameEndList, f); }
int Display_UnregisterFrameEndCallback(DisplayCallbackFn f) { return Display_UnregisterCallback(&Display_FrameEndList, f); }
void Display_RegisterFrameFlushCallback(DisplayCallbackFn f) { Display_RegisterCallback(&Display_FrameFlushList, f); }
int Display_UnregisterFrameFlushCallback(DisplayCallbackFn f) { return Display_UnregisterCallback(&Display_FrameFlushList, f); }

// ---------------------------------------------------------------------------
// Screen-grab frame writer

static int32_t screengrab_frame;
static int32_t screengrab_step = 100000;

uint16_t ScreenGrab_GetTypeID() { return ScreenGrab_Type; }

int ScreenGrab_IsGrabbing() { return (ScreenGrab_SequenceFlag != 0 || ScreenGrab_SingleFlag != 0) ? 1 : 0; }

void ScreenGrab_StartNumbering() { screengrab_step = 100000; }
void ScreenGrab_ResetNumbering() {
    screengrab_frame = 0;
    screengrab_step = 100000;
}

/*
ScreenGrab_WriteFrame: the frame as an uncompressed 24-bit Targa image with
the top row first, under the first free number. A new sequence starts at
the next free multiple of 100000.
*/
void ScreenGrab_WriteFrame(const char* folder) {
    if (!ScreenGrab_IsGrabbing()) {
        return;
    }
    if (ScreenGrab_SingleFlag) {
        ScreenGrab_SingleFlag = 0;
    }
    char base[256];
    std::snprintf(base, sizeof(base), "%s", folder != nullptr ? folder : "LOCAL:grab");
    size_t length = std::strlen(base);
    while (length > 0 && (base[length - 1] == '\\' || base[length - 1] == '/')) {
        base[--length] = '\0';
    }
    char name[300];
    std::snprintf(name, sizeof(name), "%s/empty.dat", base);
    FileHandle* probe = File_Open("w", name);
    if (probe == nullptr) {
        return;  // the folder cannot be written: no frame
    }
    File_Close(probe);
    // A new sequence opens the next block of 100000 after the current one;
    // within a sequence the frames count up by one. Names in use are skipped.
    if (screengrab_step == 100000) {
        screengrab_frame -= screengrab_frame % 100000;
        screengrab_frame += 100000;
    }
    for (;;) {
        std::snprintf(name, sizeof(name), "%s/A%07d.tga", base, screengrab_frame);
        FileHandle* existing = File_Open("r", name);
        if (existing == nullptr) {
            break;
        }
        File_Close(existing);
        screengrab_frame += screengrab_step;
    }
    screengrab_step = 1;
    screengrab_frame += 1;

    int32_t width = display_current.width;
    int32_t height = display_current.height;
    if (width <= 0 || height <= 0) {
        return;  // no mode set: nothing to capture
    }
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    uint8_t* pixels = static_cast<uint8_t*>(Mem_Alloc(4, bytes));
    std::memset(pixels, 0, bytes);
    Display_Snapshot(pixels);
    ScreenGrab_WriteTarga(name, pixels, width, height);
    Mem_Free(pixels);
}

/*
ScreenGrab_WriteTarga: the one Targa writer of frames: an 18-byte header
(no id, no colour map, type 2, width and height, 24 bits, top-left origin)
and the pixels as the snapshot delivers them.
*/
int ScreenGrab_WriteTarga(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
    FileHandle* file = File_Open("w", path);
    if (file == nullptr) {
        return 0;
    }
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>((width >> 8) & 0xFF),
                                static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>((height >> 8) & 0xFF),
                                24, 0x20};
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // A device answers non-zero for a whole write.
    bool ok = File_Write(file, header, sizeof(header)) != 0 && File_Write(file, pixels, bytes) != 0;
    File_Close(file);
    return ok ? 1 : 0;
}
