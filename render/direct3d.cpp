// The render mode "Direct3D": opens the graphics device for a display mode
// with its fallbacks, presents, recovers from a lost device, toggles
// fullscreen on Alt+Enter, clears, enumerates modes, captures the front
// buffer and sets the gamma ramp.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/pc_error.h"
#include "core/timer.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/viewport.h"
#include "script/debugconsole.h"

// Layer state beyond the shared record.
static GfxPresentParams direct3d_params;
// Direct3D_SetMode picks this index before its first device attempt. Direct3D_CreateDevice then
// uses it for the depth format search and for both creation calls.
static uint32_t direct3d_adapter;
static GfxAdapterIdentifier direct3d_identifier;
static GfxCaps direct3d_caps;
// This format and the depth format below are rewritten by each Direct3D_CreateDevice attempt, so
// after fallbacks they describe the last attempt, not the first wish.
static int32_t direct3d_backBufferFormat;
static int32_t direct3d_depthFormat;
// Stays 1 only when the mixed vertex processing device could be created; the software path sets it
// to 0, and that also switches vertex shaders off in Direct3D_SetMode.
static int32_t direct3d_hardwareVP;
static int32_t direct3d_shadersUsable;
static int32_t direct3d_depth16;
static int32_t direct3d_forceSoftwareVP;
static int32_t direct3d_shadersOff;
static int32_t direct3d_layerSkip;
// Set at the end of Direct3D_HandleLost and cleared by a successful Direct3D_TryReset or by
// Direct3D_UnsetMode. While it is 1 the lost callbacks are not run again.
static int32_t direct3d_deviceLost;
// The window hook raises this and Direct3D_SwapBuffers acts on it, because the Reset has to happen
// between two scenes and not in the middle of a message.
static int32_t direct3d_toggleRequested;
static int32_t direct3d_toggleTarget;  // 1: the pending toggle goes to fullscreen, 0: to a window
static int32_t direct3d_altHeld;
static int32_t direct3d_depthTestValue = 1;
// Holds left, top, right and bottom edges, not a position and a size; width and height are taken
// as differences when the window is put back.
static int32_t direct3d_savedRect[4];
static int32_t direct3d_savedRectValid;
static uint32_t direct3d_lastPresent;
static Direct3DBlitHook direct3d_blitHook;
// The slot number given by RenderMode_Create, or -1 before Direct3D_Init and after Direct3D_Quit.
// The window hook ignores messages while it is negative.
static int32_t direct3d_mode = -1;

// The display-disabled flag of the application: set on a dedicated server
// and while a Reset keeps failing.
static int Direct3D_DisplayDisabled() { return App_IsGraphicsEnabled() ? 0 : 1; }
// The application keeps an enabled flag, so the sense is inverted here just as in the reader
// above; both must change together.
static void Direct3D_SetDisplayDisabled(int flag) { App_SetGraphicsEnabled(flag ? 0 : 1); }

int Direct3D_IsHardwareVP() { return direct3d_hardwareVP; }
int Direct3D_VertexShadersUsable() { return direct3d_shadersUsable; }
int Direct3D_Is16BitDepth() { return direct3d_depth16; }
int Direct3D_LayerSkip() { return direct3d_layerSkip; }
int Direct3D_IsDeviceLost() { return direct3d_deviceLost; }
int32_t Direct3D_GetDepthTestValue() { return direct3d_depthTestValue; }
const GfxCaps* Direct3D_GetCaps() { return &direct3d_caps; }
int32_t Direct3D_GetDepthFormat() { return direct3d_depthFormat; }
const GfxAdapterIdentifier* Direct3D_GetAdapterIdentifier() { return &direct3d_identifier; }
int32_t Direct3D_GetBackBufferFormat() { return direct3d_backBufferFormat; }
const GfxPresentParams* Direct3D_GetPresentParams() { return &direct3d_params; }
int32_t Direct3D_GetModeIndex() { return direct3d_mode; }
void Direct3D_SetBlitHook(Direct3DBlitHook hook) { direct3d_blitHook = hook; }
// Integer division rounds an odd level down to an even one, since the probe tests even counts: 5
// becomes 4 and 1 becomes 0. The value takes effect at the next device creation, not on the
// running device.
void Direct3D_SetAntialiasing(int32_t level) { Direct3D.antialiasing = (level / 2) * 2; }
// Read while Direct3D_SetMode works out whether shaders are usable, so a change after that waits
// for the next mode set.
void Direct3D_SetVertexShadersOff(int32_t flag) { direct3d_shadersOff = flag; }
void Direct3D_GetMultiSampleLimits(int32_t* limit16, int32_t* limit32) {
    *limit16 = Direct3D.multiSampleLimit16;
    *limit32 = Direct3D.multiSampleLimit32;
}

// The caller must supply at least 64 bytes. The text itself takes 38 characters, braces and dashes
// included, plus the terminator.
void Direct3D_FormatGuid(char* out, const GfxGuid* guid) {
    std::snprintf(out, 64, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid->data1, guid->data2,
                  guid->data3, guid->data4[0], guid->data4[1], guid->data4[2], guid->data4[3], guid->data4[4],
                  guid->data4[5], guid->data4[6], guid->data4[7]);
}

// The first depth format the adapter offers with the back-buffer format.
static int32_t Direct3D_FindDepthFormat(PlatGfx* d3d, uint32_t adapter, int32_t backBuffer) {
    // The order is the preference. The first two formats carry stencil bits, and Direct3D_Clear
    // relies on exactly these two to decide whether the stencil is cleared as well.
    for (int32_t format : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8}) {
        if (Plat_GfxCheckDeviceFormat(d3d, adapter, D3DDEVTYPE_HAL, backBuffer, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                      format) == GFX_OK) {
            return format;
        }
    }
    // The 16-bit format is the last resort and is returned without asking the adapter, so a
    // failure shows up later, at device creation.
    return D3DFMT_D16;
}

/*
Direct3D_ProbeMultiSample: the largest even sample count up to 14 that both
the colour and the depth format take, for each back-buffer format.
*/
static void Direct3D_ProbeMultiSample() {
    // Remembers whether the graphics object was created just for this probe. On opening the mode
    // there may be none yet, and Direct3D_SetMode makes its own later.
    bool own = false;
    if (Direct3D.d3d == nullptr) {
        Direct3D.d3d = Plat_GfxCreate(D3D_SDK_VERSION);
        own = true;
    }
    if (Direct3D.d3d == nullptr) {
        return;  // no graphics library: no multisampling
    }
    const int32_t formats[2] = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    int32_t* limits[2] = {&Direct3D.multiSampleLimit16, &Direct3D.multiSampleLimit32};
    for (int i = 0; i < 2; i++) {
        int32_t depth = Direct3D_FindDepthFormat(Direct3D.d3d, 0, formats[i]);
        *limits[i] = 0;
        for (int32_t n = 2; n <= 14; n += 2) {
            // Both formats are asked about for full screen, because Direct3D_CreateDevice requests
            // samples only there. The search ends at the first refusal: with 2 and 4 accepted and
            // 6 refused, the limit is 4 and 8 is not tried.
            if (Plat_GfxCheckDeviceMultiSampleType(Direct3D.d3d, 0, D3DDEVTYPE_HAL, formats[i], 0, n) != GFX_OK ||
                Plat_GfxCheckDeviceMultiSampleType(Direct3D.d3d, 0, D3DDEVTYPE_HAL, depth, 0, n) != GFX_OK) {
                break;
            }
            *limits[i] = n;
        }
    }
    if (own) {
        Plat_GfxRelease(Direct3D.d3d);
        Direct3D.d3d = nullptr;
    }
}

/*
Direct3D_Open: the device layer is part of the program, so there is no
library to load; the multisample limits are probed unless the display is
disabled.
*/
static int Direct3D_Open(void* argument) {
    // Opening drops an earlier blit hook, so Direct3D_SetBlitHook has to be called after the mode
    // is opened; until then Direct3D_Blit does nothing.
    direct3d_blitHook = nullptr;
    if (Direct3D_DisplayDisabled()) {
        return 0;
    }
    Direct3D_ProbeMultiSample();
    return 1;
}

static int Direct3D_Close(void* argument) { return 0; }

// The first adapter whose identifier as text contains the wanted text.
static uint32_t Direct3D_ChooseAdapter(PlatGfx* d3d, const char* wanted, GfxAdapterIdentifier* identifier) {
    uint32_t count = Plat_GfxGetAdapterCount(d3d);
    for (uint32_t i = 0; i < count; i++) {
        GfxAdapterIdentifier candidate{};
        // An adapter that cannot be identified is passed over, but its index still counts, so the
        // returned number remains valid for the graphics object.
        if (Plat_GfxGetAdapterIdentifier(d3d, i, D3DENUM_NO_WHQL_LEVEL, &candidate) != GFX_OK) {
            continue;
        }
        char text[64];
        Direct3D_FormatGuid(text, &candidate.deviceIdentifier);
        if (std::strstr(text, wanted) != nullptr) {
            *identifier = candidate;
            return i;
        }
    }
    // Without a match the first adapter is used and its identifier is filled in, so a stale or
    // foreign adapter text in a mode still leads to a device attempt.
    Plat_GfxGetAdapterIdentifier(d3d, 0, D3DENUM_NO_WHQL_LEVEL, identifier);
    return 0;
}

/*
Direct3D_CreateDevice: one attempt at a bit depth and size (-1: the mode's).
*/
static GfxResult Direct3D_CreateDevice(const DisplayMode* mode, int bits, int width, int height) {
    // The parameters are rebuilt from zero for each attempt, so nothing of a failed one remains.
    // They stay in the static record because Direct3D_TryReset passes the same record to Reset
    // later.
    direct3d_params = GfxPresentParams{};
    direct3d_params.backBufferWidth = static_cast<uint32_t>(width == -1 ? mode->width : width);
    direct3d_params.backBufferHeight = static_cast<uint32_t>(height == -1 ? mode->height : height);
    direct3d_params.backBufferFormat = bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    direct3d_params.backBufferCount = 1;
    direct3d_params.deviceWindow = App_GetWindow();
    direct3d_params.windowed = App_IsFullscreen() ? 0 : 1;
    direct3d_params.enableAutoDepthStencil = 1;
    // The search depends on the back-buffer format, so it is repeated per attempt: falling back
    // from 32 to 16 bits may also change the depth format.
    direct3d_depthFormat = Direct3D_FindDepthFormat(Direct3D.d3d, direct3d_adapter, direct3d_params.backBufferFormat);
    direct3d_params.autoDepthStencilFormat = direct3d_depthFormat;
    direct3d_params.fullScreenRefreshRate = 0;
    direct3d_params.presentationInterval =
        App_IsFullscreen() ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;
    // Direct3D allows multisampling only with the discard swap effect, so flipping is chosen just
    // for full screen without antialiasing.
    direct3d_params.swapEffect =
        (App_IsFullscreen() && Direct3D.antialiasing == 0) ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_DISCARD;
    // A lockable back buffer and multisampling exclude each other in Direct3D. A window or a mode
    // marked lockable therefore gets the lockable flag and no samples, whatever the antialiasing
    // level.
    if (direct3d_params.windowed || mode->lockable) {
        direct3d_params.multiSampleType = 0;
        direct3d_params.flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    } else {
        int32_t limit = bits == 16 ? Direct3D.multiSampleLimit16 : Direct3D.multiSampleLimit32;
        direct3d_params.flags = 0;
        // The smaller of the wish and the probed limit: level 8 with a limit of 4 asks for 4,
        // level 2 with the same limit asks for 2.
        direct3d_params.multiSampleType = Direct3D.antialiasing < limit ? Direct3D.antialiasing : limit;
    }
    direct3d_backBufferFormat = direct3d_params.backBufferFormat;
    GfxResult result = D3DERR_NOTAVAILABLE;
    // Mixed processing is tried first; a refusal, or an adapter marked for software, falls through
    // to the software device below. The caller sees a failure only when that second call fails
    // too.
    if (!direct3d_forceSoftwareVP) {
        result = Plat_GfxCreateDevice(Direct3D.d3d, direct3d_adapter, D3DDEVTYPE_HAL, App_GetWindow(),
                                      D3DCREATE_MIXED_VERTEXPROCESSING, &direct3d_params, &Direct3D.device);
        if (result == GFX_OK) {
            direct3d_hardwareVP = 1;
            return result;
        }
    }
    result = Plat_GfxCreateDevice(Direct3D.d3d, direct3d_adapter, D3DDEVTYPE_HAL, App_GetWindow(),
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &direct3d_params, &Direct3D.device);
    direct3d_hardwareVP = 0;
    return result;
}

static void Direct3D_AdjustRect(uint32_t style, int32_t* rect);

static int Direct3D_ClipWindow(void* argument) {
    GfxResult result = Plat_GfxDeviceSetClipStatus(Direct3D.device, 0x1F, 0x3F);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't set clipping window", result);
    }
    return 0;
}

// Takes the request over as the current mode, then finds an adapter, creates the device and sets
// it up. It leaves with a scene open, which the first Direct3D_SwapBuffers expects to end.
// Failures on the way are fatal, except for the device attempts, which have fallbacks.
static int Direct3D_SetMode(void* argument) {
    if (Direct3D_DisplayDisabled()) {
        return 0;
    }
    DisplayMode* request = static_cast<DisplayMode*>(argument);
    DisplayMode* current = Display_GetMode();
    *current = *request;
    // A search for an empty text would match the first readable adapter, since strstr finds an
    // empty text anywhere; the zero identifier gives the chooser a full text to compare.
    if (current->adapterId[0] == '\0') {
        GfxGuid zero{};
        Direct3D_FormatGuid(current->adapterId, &zero);
    }
    Direct3D.d3d = Plat_GfxCreate(D3D_SDK_VERSION);
    if (Direct3D.d3d == nullptr) {
        PC_Fatal("The graphics device could not be opened");
    }
    direct3d_adapter = Direct3D_ChooseAdapter(Direct3D.d3d, current->adapterId, &direct3d_identifier);
    // Adapters of this vendor skip the mixed attempt in Direct3D_CreateDevice. As vertex shaders
    // need that kind of device, they are reported as unusable there too.
    direct3d_forceSoftwareVP = direct3d_identifier.vendorId == 0x1039 ? 1 : 0;
    direct3d_layerSkip = (direct3d_identifier.vendorId == 0x102B &&
                          (direct3d_identifier.deviceId == 0x0525 || direct3d_identifier.deviceId == 0x2527))
                             ? 1
                             : 0;

    // Each row is bits, width and height, with -1 for the mode's own size. The depths 32 and 16
    // are tried twice in turn before the size is given up for 640 by 480 at 16 bits.
    static constexpr int ATTEMPTS[5][3] = {{32, -1, -1}, {16, -1, -1}, {32, -1, -1}, {16, -1, -1}, {16, 640, 480}};
    GfxResult result = D3DERR_NOTAVAILABLE;
    for (int attempt = 0; attempt < 5; attempt++) {
        // The current mode must follow the last fallback, because the viewport, the window limits
        // and the snapshot take their size from it and not from the presentation parameters.
        if (attempt == 4) {
            current->width = 640;
            current->height = 480;
        }
        result = Direct3D_CreateDevice(current, ATTEMPTS[attempt][0], ATTEMPTS[attempt][1], ATTEMPTS[attempt][2]);
        if (result == GFX_OK) {
            break;
        }
    }
    if (result != GFX_OK) {
        // Where the driver gave no 3.3 core context, that reason is named too.
        const char* reason = Plat_GfxGetLastError();
        PC_Fatal("%s\n\nDirectX error message: %s\nFile: %s Line: %d%s%s", direct3d_identifier.description,
                 Direct3D_ErrorName(result), "pc_direct3d", __LINE__, reason[0] != '\0' ? "\n" : "", reason);
    }
    result = Plat_GfxDeviceGetCaps(Direct3D.device, &direct3d_caps);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't get device caps", result);
    }
    // The doubling modulate operation and two textures at once are hard requirements: a device
    // without either ends the program here.
    if ((direct3d_caps.textureOpCaps & D3DTEXOPCAPS_MODULATE2X) == 0 || direct3d_caps.maxSimultaneousTextures < 2) {
        PC_Fatal("The device on adapter %s is not capable of running VARNEX2", direct3d_identifier.description);
    }
    direct3d_shadersUsable = ((direct3d_caps.vertexShaderVersion >> 8) >= 1 && direct3d_caps.maxStreams >= 2 &&
                              direct3d_shadersOff == 0 && direct3d_hardwareVP)
                                 ? 1
                                 : 0;
    direct3d_depth16 = direct3d_depthFormat == D3DFMT_D16 ? 1 : 0;
    GfxDisplayMode shown{};
    if (Plat_GfxDeviceGetDisplayMode(Direct3D.device, &shown) == GFX_OK) {
        // The rate goes back to the caller through the request; if the display mode cannot be
        // read, the requested value stays.
        request->refreshRate = static_cast<int32_t>(shown.refreshRate);
    }
    GfxViewport viewport{0, 0, static_cast<uint32_t>(current->width), static_cast<uint32_t>(current->height), 0.06f,
                         1.0f};
    result = Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't set viewport", result);
    }
    Direct3D_ClipWindow(nullptr);
    // The window may shrink to 100 by 100 and grow to the mode's size with
    // the frame of its style; the window system asks for no minimum and
    // maximum, so the limits are given with the mode.
    int32_t limits[4] = {0, 0, current->width, current->height};
    // The client rectangle is grown by the frame and the outer size is read back as differences.
    // With 800 by 600 and a frame of 4 left, 30 top, 4 right and 4 bottom it becomes -4, -30, 804,
    // 604, so the maximum is 808 by 634.
    Direct3D_AdjustRect(App_IsFullscreen() ? PLAT_STYLE_POPUP : 0, limits);
    Plat_SetWindowSizeLimits(App_GetWindow(), 100, 100, limits[2] - limits[0], limits[3] - limits[1]);
    // These callbacks run with a finished device and viewport, but before the dynamic buffers are
    // created below and before the first scene begins, so they cannot rely on either.
    Direct3D_RunCallbacks(Direct3D.modeSetList);
    Direct3D_CreateDynamicBuffers();
    // The message drain of the original happens in the main cycle here.
    if (Direct3D.antialiasing > 0 && current->lockable == 0) {
        if (Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_MULTISAMPLEANTIALIAS, 1) < 0) {
            PC_Fatal("Direct3D: Could not set antialiasing mode");
        }
    }
    result = Plat_GfxDeviceBeginScene(Direct3D.device);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("BeginScene failed.", result);
    }
    Direct3D_ResetStateCache();
    return 0;
}

/*
Direct3D_HandleLost: once per loss, the managed resources go, stages 0 and
1 are unbound and the lost callbacks release the default-pool resources.
*/
static void Direct3D_HandleLost() {
    if (direct3d_deviceLost) {
        return;
    }
    GfxResult result = Plat_GfxDeviceResourceManagerDiscardBytes(Direct3D.device, 0);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't evict textures", result);
    }
    // A bound texture is still referenced by the device. The stages are emptied before the
    // callbacks, so that releasing a resource really frees it; Direct3D refuses a Reset while
    // default-pool resources remain.
    Plat_GfxDeviceSetTexture(Direct3D.device, 0, nullptr);
    Plat_GfxDeviceSetTexture(Direct3D.device, 1, nullptr);
    Direct3D_RunCallbacks(Direct3D.lostList);
    // Set last, so Direct3D_IsDeviceLost still answers 0 while the lost callbacks run.
    direct3d_deviceLost = 1;
}

// Expects Direct3D_HandleLost to have run first. A failure disables the display and leaves the
// loss flag set, so a later frame can try again. On success the resources are restored before the
// display is enabled and the flag cleared, so restore callbacks still see a lost device.
static int Direct3D_TryReset() {
    if (Plat_GfxDeviceReset(Direct3D.device, &direct3d_params) != GFX_OK) {
        Direct3D_SetDisplayDisabled(1);
        return 0;
    }
    Direct3D_RunCallbacks(Direct3D.restoreList);
    Direct3D_ResetStateCache();
    Direct3D_SetDisplayDisabled(0);
    direct3d_deviceLost = 0;
    return 1;
}

// The rectangle of a window whose client area is (x, y, width, height),
// grown by the frame of the style.
static void Direct3D_AdjustRect(uint32_t style, int32_t* rect) {
    int left, top, right, bottom;
    Plat_GetWindowFrame(App_GetWindow(), style, &left, &top, &right, &bottom);
    rect[0] -= left;
    rect[1] -= top;
    rect[2] += right;
    rect[3] += bottom;
}

/*
Direct3D_ToggleFullscreen: the window style, the presentation parameters
and a Reset for the side the request asked for. A failed Reset leaves the
request set and the next frame tries the same side again (not the other
way, which would undo the toggle); the window rectangle is saved only on
the first try, while the window still has it.
*/
static void Direct3D_ToggleFullscreen() {
    PlatWindow* window = App_GetWindow();
    const int fullscreen = direct3d_toggleTarget;
    // Must be computed before the flag is changed below. On the first try to full screen the flag
    // is 0 and the target 1, so this is false and the rectangle is saved. If that Reset fails, the
    // next try finds 1 and 1 and leaves the saved rectangle alone.
    const bool retry = (App_IsFullscreen() ? 1 : 0) == fullscreen;
    App_SetFullscreen(fullscreen);
    if (fullscreen && retry) {
        Plat_SetWindowStyle(window, App_GetFullscreenStyle(), 1);
    } else if (fullscreen) {
        int x, y, width, height;
        Plat_GetWindowRect(window, &x, &y, &width, &height);
        // Position and size become edges: a window at 100, 50 of 800 by 600 is kept as 100, 50,
        // 900, 650.
        direct3d_savedRect[0] = x;
        direct3d_savedRect[1] = y;
        direct3d_savedRect[2] = x + width;
        direct3d_savedRect[3] = y + height;
        direct3d_savedRectValid = 1;
        Plat_SetWindowStyle(window, App_GetFullscreenStyle(), 1);
    } else {
        Plat_SetWindowStyle(window, App_GetState()->windowedStyle, 0);
    }
    // A wanted Reset needs the same release of resources as a real loss. On a retry the loss flag
    // is already set and this returns at once.
    Direct3D_HandleLost();
    // The stored parameters are changed in place, so these values also apply to a later recovery
    // from a lost device, not just to this toggle.
    direct3d_params.windowed = fullscreen ? 0 : 1;
    direct3d_params.presentationInterval = fullscreen ? D3DPRESENT_INTERVAL_ONE : 0;
    if (Direct3D_TryReset()) {
        direct3d_toggleRequested = 0;
    }
    if (!fullscreen) {
        // A program that started in full screen has no rectangle to return to, so one is made from
        // the mode: 1024 by 768 gives 10, 30, 1034, 798, which turns back into a client size of
        // 1024 by 768.
        if (!direct3d_savedRectValid) {
            const DisplayMode* mode = Display_GetMode();
            direct3d_savedRect[0] = 10;
            direct3d_savedRect[1] = 30;
            direct3d_savedRect[2] = mode->width + 10;
            direct3d_savedRect[3] = mode->height + 30;
            direct3d_savedRectValid = 1;
        }
        // The window system adds the frame around the client rectangle.
        Plat_SetWindowRect(window, direct3d_savedRect[0], direct3d_savedRect[1],
                           direct3d_savedRect[2] - direct3d_savedRect[0], direct3d_savedRect[3] - direct3d_savedRect[1]);
    }
}

/*
Direct3D_SwapBuffers: ends the scene, presents, reports the time since the
last present on "RenderInfo", then recovers a lost device or performs a
requested fullscreen toggle, and opens the next scene.
*/
static int Direct3D_SwapBuffers(void* argument) {
    if (Direct3D.device == nullptr) {
        Direct3D_ResetStateCache();
        return 0;
    }
    // The scene opened by the previous call or by Direct3D_SetMode ends here. Presenting and a
    // Reset must both lie outside a scene, and the next one begins at the end of this method.
    Plat_GfxDeviceEndScene(Direct3D.device);
    GfxResult presented = Plat_GfxDevicePresent(Direct3D.device);
    uint32_t now = Timer_GetTime();
    for (int32_t id = DebugConsole_GetFirstID(); id != -1; id = DebugConsole_GetNextID(id)) {
        DebugConsole* console = DebugConsole_Find(id);
        if (console != nullptr && std::strcmp(console->name, "RenderInfo") == 0) {
            if (DebugConsole_Push(id)) {
                // The unsigned difference stays right when the timer wraps: from 0xFFFFFFFB to 5
                // it gives 10. The first report after start counts from 0, as no present has
                // happened yet.
                DebugConsole_Printf("Present time %d ms\n", static_cast<int>(now - direct3d_lastPresent));
                DebugConsole_Pop();
            }
            break;
        }
    }
    direct3d_lastPresent = now;
    // A loss comes before a pending toggle, so the toggle waits for a later frame unless this
    // Reset already used its parameters.
    if (presented == D3DERR_DEVICELOST) {
        Direct3D_HandleLost();
        // A toggle whose Reset failed is done once a Reset with its parameters succeeds.
        if (Direct3D_TryReset() && direct3d_toggleRequested && (App_IsFullscreen() ? 1 : 0) == direct3d_toggleTarget &&
            direct3d_params.windowed == (direct3d_toggleTarget ? 0 : 1)) {
            direct3d_toggleRequested = 0;
        }
    } else if (direct3d_toggleRequested) {
        Direct3D_ToggleFullscreen();
    }
    GfxResult result = Plat_GfxDeviceBeginScene(Direct3D.device);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("BeginScene failed", result);
    }
    Direct3D_ResetStateCache();
    return 0;
}

static int Direct3D_UnsetMode(void* argument) {
    // A failing Reset also disables the display, but then a device still exists and has to be
    // released. The loss flag tells that case from a dedicated server, where there is nothing to
    // undo.
    if (Direct3D_DisplayDisabled() && !direct3d_deviceLost) {
        return 0;
    }
    if (Direct3D.device != nullptr) {
        Plat_GfxDeviceEndScene(Direct3D.device);
        // Textures, shader, streams, indices and render target are detached first, so that the
        // device holds no references when the owners release their resources below.
        for (uint32_t stage = 0; stage < 8; stage++) {
            Plat_GfxDeviceSetTexture(Direct3D.device, stage, nullptr);
        }
        Plat_GfxDeviceSetVertexShader(Direct3D.device, D3DFVF_XYZ);
        Plat_GfxDeviceSetStreamSource(Direct3D.device, 0, nullptr, 0);
        Plat_GfxDeviceSetStreamSource(Direct3D.device, 1, nullptr, 0);
        Plat_GfxDeviceSetIndices(Direct3D.device, nullptr, 0);
        Plat_GfxDeviceSetRenderTarget(Direct3D.device, nullptr, nullptr);
    }
    // Buffers and callback resources go before the device because they were made by it; releasing
    // them afterwards would work on a device that no longer exists.
    Direct3D_ReleaseDynamicBuffers();
    Direct3D_RunCallbacks(Direct3D.releaseList);
    if (Direct3D.device != nullptr) {
        // The release call returns the references still left, so the loop ends when the count
        // reaches zero, even if other code took extra references. The graphics object below is
        // released the same way.
        while (Plat_GfxDeviceRelease(Direct3D.device) > 0) {
        }
        Direct3D.device = nullptr;
    }
    if (Direct3D.d3d != nullptr) {
        while (Plat_GfxRelease(Direct3D.d3d) > 0) {
        }
        Direct3D.d3d = nullptr;
    }
    if (direct3d_deviceLost) {
        // The device is gone, so is its loss: the display may be used again.
        direct3d_deviceLost = 0;
        Direct3D_SetDisplayDisabled(0);
    }
    return 0;
}

static int Direct3D_Clear(void* argument) {
    if (Direct3D.device == nullptr) {
        return 0;
    }
    uint32_t flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // Direct3D rejects a stencil clear on a depth format without stencil bits, and a rejected
    // clear is fatal here, so the flag is added just for the two formats that have them.
    if (direct3d_depthFormat == D3DFMT_D24S8 || direct3d_depthFormat == D3DFMT_D24X4S4) {
        flags |= D3DCLEAR_STENCIL;
    }
    int red, green, blue;
    Display_GetClearColour(&red, &green, &blue);
    // Packs the parts as 0x00RRGGBB: 255, 128, 0 gives 0xFF8000. The parts are added, so each must
    // lie in 0 to 255 or it would spill into its neighbour.
    uint32_t colour = (static_cast<uint32_t>(red) << 16) + (static_cast<uint32_t>(green) << 8) + static_cast<uint32_t>(blue);
    GfxResult result = Plat_GfxDeviceClear(Direct3D.device, flags, colour, 1.0f, 0);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't clear screen", result);
    }
    return 0;
}

/*
Direct3D_EnumModes: adapter names and every mode of non-zero size into the
display front's list, up to its 1000 records; every adapter is counted.
*/
static int Direct3D_EnumModes(void* argument) {
    if (Direct3D_DisplayDisabled() || argument == nullptr) {
        return 0;
    }
    DisplayEnumCall* call = static_cast<DisplayEnumCall*>(argument);
    DisplayAdapterEnum* enumeration = static_cast<DisplayAdapterEnum*>(call->argument);
    if (enumeration == nullptr || enumeration->count == nullptr) {
        return 0;
    }
    // A separate object is used and released at the end, so modes can be listed before any mode is
    // set and without touching the device in use.
    PlatGfx* d3d = Plat_GfxCreate(D3D_SDK_VERSION);
    if (d3d == nullptr) {
        return 0;
    }
    DisplayMode* list = Display_GetModeList();
    int32_t* listCount = Display_GetModeCount();
    uint32_t adapters = Plat_GfxGetAdapterCount(d3d);
    for (uint32_t i = 0; i < adapters && static_cast<int32_t>(i) < enumeration->maximum; i++) {
        GfxAdapterIdentifier identifier{};
        Plat_GfxGetAdapterIdentifier(d3d, i, D3DENUM_NO_WHQL_LEVEL, &identifier);
        DisplayAdapter& entry = enumeration->adapters[i];
        std::snprintf(entry.description, sizeof(entry.description), "%.127s", identifier.description);
        std::snprintf(entry.driver, sizeof(entry.driver), "%.127s", identifier.driver);
        uint32_t modes = Plat_GfxGetAdapterModeCount(d3d, i);
        for (uint32_t m = 0; m < modes; m++) {
            GfxDisplayMode mode{};
            GfxResult result = Plat_GfxEnumAdapterModes(d3d, i, m, &mode);
            if (result != GFX_OK) {
                DIRECT3D_FATAL("Couldn't enumerate display modes.", result);
            }
            // When the list is full the remaining modes are skipped one by one instead of ending
            // the loops, so later adapters still get their names filled in.
            if (mode.width == 0 || mode.height == 0 || *listCount >= DISPLAY_MAX_MODES) {
                continue;
            }
            DisplayMode& record = list[(*listCount)++];
            std::memset(&record, 0, sizeof(record));
            record.width = static_cast<int32_t>(mode.width);
            record.height = static_cast<int32_t>(mode.height);
            record.bits = Direct3D_FormatBits(mode.format);
            record.renderMode = direct3d_mode;
            record.flagWord = 1;
            std::memcpy(record.adapterDescription, entry.description, DISPLAY_TEXT);
            std::memcpy(record.adapterId, entry.driver, DISPLAY_TEXT);
        }
        (*enumeration->count)++;
    }
    Plat_GfxRelease(d3d);
    return 0;
}

/*
Direct3D_Snapshot: the front buffer as blue, green, red bytes, top row
first, width by height of the current mode.
*/
static int Direct3D_Snapshot(void* argument) {
    SnapshotPrimitive* record = static_cast<SnapshotPrimitive*>(argument);
    // The caller's buffer must hold width times height times 3 bytes, for example 921600 for 640
    // by 480; its size is not passed in and so cannot be checked.
    if (Direct3D.device == nullptr || record == nullptr || record->buffer == nullptr) {
        return 0;
    }
    const DisplayMode* mode = Display_GetMode();
    PlatGfxSurface* surface = nullptr;
    // Direct3D copies the front buffer only into a 32-bit surface of this format, whatever depth
    // the display has, so the loop below can count on 4 bytes per pixel.
    GfxResult result = Plat_GfxDeviceCreateImageSurface(Direct3D.device, static_cast<uint32_t>(mode->width),
                                                        static_cast<uint32_t>(mode->height), D3DFMT_A8R8G8B8, &surface);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Failed to create front buffer.", result);
    }
    result = Plat_GfxDeviceGetFrontBuffer(Direct3D.device, surface);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Failed to acquire front buffer.", result);
    }
    GfxLockedRect rect{};
    result = Plat_GfxSurfaceLockRect(surface, &rect, D3DLOCK_NO_DIRTY_UPDATE);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Failed to lock front buffer.", result);
    }
    uint8_t* out = record->buffer;
    for (int32_t y = 0; y < mode->height; y++) {
        // Rows are found through the pitch, as a locked surface may have padding after its last
        // pixel. The output has no padding.
        const uint8_t* row = static_cast<const uint8_t*>(rect.bits) + static_cast<size_t>(y) * rect.pitch;
        for (int32_t x = 0; x < mode->width; x++) {
            uint32_t pixel;
            // Alpha is dropped and the low byte comes first: a pixel 0xFF112233 is written as 33,
            // 22, 11.
            std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
            *out++ = static_cast<uint8_t>(pixel & 0xFF);
            *out++ = static_cast<uint8_t>((pixel >> 8) & 0xFF);
            *out++ = static_cast<uint8_t>((pixel >> 16) & 0xFF);
        }
    }
    result = Plat_GfxSurfaceUnlockRect(surface);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Failed to unlock front buffer.", result);
    }
    Plat_GfxSurfaceRelease(surface);
    return 0;
}

static int Direct3D_Blit(void* argument) {
    if (direct3d_blitHook != nullptr && argument != nullptr) {
        direct3d_blitHook(argument);
    }
    return 0;
}

static int Direct3D_Empty(void* argument) { return 0; }

void Direct3D_SetGamma(float exponent) {
    // The ramp acts on the whole screen and not just on a window, so it is left alone outside full
    // screen.
    if (Direct3D.device == nullptr || !App_IsFullscreen()) {
        return;
    }
    GfxGammaRamp ramp;
    for (int i = 0; i < 256; i++) {
        // Exponent 1 gives a nearly straight ramp: entry 128 is 32767 and entry 255 is 65279, as
        // the divisor is 256. Exponent 2 lowers entry 128 to 16383. A negative exponent is not
        // allowed, since entry 0 would become infinite and not fit 16 bits.
        uint16_t value = static_cast<uint16_t>(std::pow(static_cast<float>(i) / 256.0f, exponent) * 65535.0f);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    Plat_GfxDeviceSetGammaRamp(Direct3D.device, D3DSGR_NO_CALIBRATION, &ramp);
}

// Answers from the adapter's identity alone, so it can be asked before a device exists. A
// dedicated server gets 1 without touching graphics, and a missing graphics library gives 0.
int Direct3D_NeedsSoftwareVertexProcessing() {
    if (App_IsDedicated()) {
        return 1;
    }
    // Borrows the object of the running mode or makes a temporary one; the comparison further down
    // releases it only in the second case.
    PlatGfx* d3d = Direct3D.d3d != nullptr ? Direct3D.d3d : Plat_GfxCreate(D3D_SDK_VERSION);
    if (d3d == nullptr) {
        return 0;
    }
    GfxAdapterIdentifier identifier{};
    uint32_t adapter = Direct3D_ChooseAdapter(d3d, Display_GetMode()->adapterId, &identifier);
    // The chooser does not report a failed read of its fallback adapter, so the identifier is read
    // once more here to make that failure fatal.
    GfxResult result = Plat_GfxGetAdapterIdentifier(d3d, adapter, D3DENUM_NO_WHQL_LEVEL, &identifier);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't get adapter identifier", result);
    }
    GfxCaps caps{};
    result = Plat_GfxGetDeviceCaps(d3d, adapter, D3DDEVTYPE_HAL, &caps);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't get device caps", result);
    }
    if (d3d != Direct3D.d3d) {
        Plat_GfxRelease(d3d);
    }
    uint32_t vendor = identifier.vendorId;
    uint32_t device = identifier.deviceId;
    if (vendor == 0x1002) {
        // For this vendor software processing is the rule and the two device ranges are the
        // exceptions: 0x4145 returns 0, 0x4148 returns 1.
        bool exempt = (device >= 0x4144 && device <= 0x4147) || (device >= 0x4E44 && device <= 0x4E47);
        return exempt ? 0 : 1;
    }
    if (vendor == 0x10DE && device >= 0x0170 && device <= 0x0179) {
        return 1;
    }
    return 0;
}

/*
Direct3D_WindowHook: Alt+Enter asks for the fullscreen toggle, the size
limits follow the mode, and losing the window makes the program inactive.
*/
intptr_t Direct3D_WindowHook(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The hook is registered at Direct3D_Init, long before a mode is set, so messages are left
    // alone until this render mode is current and has its graphics object. Both exits return 1.
    if (RenderMode_GetCurrent() != direct3d_mode || direct3d_mode < 0 || Direct3D.d3d == nullptr) {
        return 1;
    }
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wParam == VK_MENU) {
                direct3d_altHeld = 1;
            } else if (wParam == VK_RETURN && direct3d_altHeld && !direct3d_toggleRequested) {
                // The side is fixed when the key is pressed. A failed Reset has already changed
                // the application's flag, so working the side out again later would turn the
                // toggle round. Further key repeats are ignored while a request is pending.
                direct3d_toggleTarget = App_IsFullscreen() ? 0 : 1;
                direct3d_toggleRequested = 1;
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam == VK_MENU) {
                direct3d_altHeld = 0;
            }
            break;
        case WM_ACTIVATE: {
            // The low word is 0 when the window is deactivated and the high word is non-zero when
            // it is minimized. So 0x00010001, activated but minimized, counts as inactive. The
            // application is told only when its state really changes.
            bool inactive = (wParam & 0xFFFF) == 0 || ((wParam >> 16) & 0xFFFF) != 0;
            if (inactive && App_IsActive()) {
                App_SetActive(0);
            } else if (!inactive && !App_IsActive()) {
                App_SetActive(1);
            }
            break;
        }
        default:
            break;
    }
    return 1;
}

static void Direct3D_ClipOn(void* argument) {
    GfxResult result = Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_CLIPPING, 1);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't set renderstate", result);
    }
}

static void Direct3D_ClipOff(void* argument) {
    GfxResult result = Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_CLIPPING, 0);
    if (result != GFX_OK) {
        DIRECT3D_FATAL("Couldn't set renderstate", result);
    }
}

// The device's own warnings and fatal errors (an unknown state value, a
// shader that does not compile) reach the engine's reports.
static void Direct3D_DeviceWarning(const char* text) { PC_Warning("%s", text); }
// The text is passed as an argument and not as the format, so a percent sign in a shader message
// does no harm. The noreturn mark holds only as long as PC_Fatal does not return.
[[noreturn]] static void Direct3D_DeviceFatal(const char* text) { PC_Fatal("%s", text); }

/*
Direct3D_Init: the render mode's slot and handlers, the callback pool, the
state switches with the two clipping entries, the window hook, and the
layer's own restore and lost callbacks for the dynamic buffers.
*/
void Direct3D_Init() {
    // The slot must exist before the handlers can be attached to it, and the window hook and mode
    // records compare against this number.
    direct3d_mode = RenderMode_Create("Direct3D");
    RenderMode_SetMethod(direct3d_mode, Display_Methods.open, Direct3D_Open);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.close, Direct3D_Close);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.setMode, Direct3D_SetMode);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.unsetMode, Direct3D_UnsetMode);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.vsync, Direct3D_Empty);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.swapBuffers, Direct3D_SwapBuffers);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.clear, Direct3D_Clear);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.enumerate, Direct3D_EnumModes);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.getGfxCaps, Direct3D_Empty);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.clipWindow, Direct3D_ClipWindow);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.blit, Direct3D_Blit);
    RenderMode_SetMethod(direct3d_mode, Display_Methods.snapshot, Direct3D_Snapshot);
    // The statics are set again here, so an Init after a Quit does not inherit a pending toggle, a
    // held Alt key or an old window rectangle.
    direct3d_depthTestValue = 1;
    direct3d_savedRectValid = 0;
    direct3d_toggleRequested = 0;
    direct3d_altHeld = 0;
    // Empties the callback lists, so it has to come before the layer adds its own two callbacks
    // below; in the other order they would be lost.
    Direct3D_ClearCallbacks();
    StateSwitch_AllocAll();
    StateSwitch_Register(Direct3D_ClipSwitch, Direct3D_ClipOn);
    StateSwitch_Register(Direct3D_ClipSwitch, Direct3D_ClipOff);
    App_RegisterWinProcCallback(Direct3D_WindowHook);
    // These two cover a Reset. The first creation is done by Direct3D_SetMode and the final
    // release by Direct3D_UnsetMode, both by direct calls.
    Direct3D_AddRestoreCallback(Direct3D_CreateDynamicBuffers);
    Direct3D_AddLostCallback(Direct3D_ReleaseDynamicBuffers);
    Plat_GfxSetReportHandlers(Direct3D_DeviceWarning, Direct3D_DeviceFatal);
}

// Takes back the registrations of Direct3D_Init but does not release the device; that is the work
// of Direct3D_UnsetMode, which has to run before.
void Direct3D_Quit() {
    Direct3D_RemoveRestoreCallback(Direct3D_CreateDynamicBuffers);
    Direct3D_RemoveLostCallback(Direct3D_ReleaseDynamicBuffers);
    App_UnregisterWinProcCallback(Direct3D_WindowHook);
    if (Direct3D_ClipSwitch != nullptr) {
        // The two clipping entries are cleared while the switch still exists, before all switches
        // are freed below.
        Direct3D_ClipSwitch->slots[0] = nullptr;
        Direct3D_ClipSwitch->slots[1] = nullptr;
        Direct3D_ClipSwitch->count = 0;
    }
    StateSwitch_FreeAll();
    Plat_GfxSetReportHandlers(nullptr, nullptr);
    RenderMode_Free(direct3d_mode);
    direct3d_mode = -1;
}
