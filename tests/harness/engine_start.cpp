// Build support: the program's start-up and shutdown lists under a test's parts.
#include "engine_start.h"

#include <cstdlib>

#include "core/app.h"
#include "render/direct3d.h"
#include "render/display.h"

namespace tv {

/*
Engine_Settings: what the rows of the parts read before they run. Sound is
never played aloud: the sound layer's default device is the silent null
driver unless another is named; the output (that device, or the loopback
that mixes into memory on request) is the caller's Sound_SetOutput.
*/
static void Engine_Settings(unsigned parts) {
    if ((parts & ENGINE_PERIPHERALS) != 0) {
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
}

/*
Engine_Start: the start-up list under the parts. The display's callback pool
is emptied by Display_Init once per run; a start without the devices part
never runs it, yet the object layer links its frame-end callback into that
pool, and unlinking does not free a node. Each such start is a run of its
own, so its pool starts empty as Display_Init leaves it: a process that
brings the object layer up again and again (a fuzz entry recovering from a
fatal error, a test suite) would otherwise use up the pool's nodes.
*/
void Engine_Start(unsigned parts) {
    if ((parts & STEP_PART_OBJECT_LAYER) != 0 && (parts & STEP_PART_DEVICES) == 0) {
        Display_InitCallbacks();
    }
    Engine_Settings(parts);
    App_StartEngine(parts);
}

void Engine_Stop(unsigned parts) {
    if ((parts & ENGINE_DEVICES) != 0) {
        Display_UnsetMode(nullptr);
    }
    App_StopEngine(parts);
}

unsigned Engine_ProfileParts(AppProfile profile) { return App_GetProfileParts(profile); }

void Engine_StartProfile(AppProfile profile) {
    Engine_Settings(Engine_ProfileParts(profile));
    App_StartProfile(profile);
}

void Engine_StopProfile(AppProfile profile) {
    if ((Engine_ProfileParts(profile) & ENGINE_DEVICES) != 0) {
        Display_UnsetMode(nullptr);
    }
    App_StopProfile(profile);
}

/*
Engine_Window: one window for the process. The software rasteriser draws in
the calling thread, so that no driver thread is left for the leak checker to
stop at exit; windows made and destroyed again and again would each leave
the driver's blocks behind.
*/
PlatWindow* Engine_Window() {
    static PlatWindow* window = [] {
        setenv("LP_NUM_THREADS", "0", 0);
        App_SetFullscreen(0);
        return App_CreateHeadlessWindow("test", 640, 480, nullptr);
    }();
    return window;
}

bool Engine_StartDisplay(int width, int height, unsigned parts) {
    PlatWindow* window = Engine_Window();
    App_SetWindow(window);
    App_SetFullscreen(0);
    Engine_Start(parts | ENGINE_DEVICES);
    if (window == nullptr) {
        return false;
    }
    App_SetWindowedMode(width, height);
    return Direct3D.device != nullptr;
}

void Engine_StopDisplay(unsigned parts) {
    Engine_Stop(parts | ENGINE_DEVICES);
    App_SetWindow(nullptr);
}

}  // namespace tv
