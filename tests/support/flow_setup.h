// Test and benchmark support: the parts of the start-up the Flow root task
// needs before it can be created, and a render device for its options.
// Shared by the Flow tests and the Flow benchmark.
#pragma once

#include "app/startup.h"
#include "app/flow.h"
#include "core/inputport.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "net/netmanager.h"
#include "humans/humanplayer.h"
#include "humans/humanaiconfig.h"
#include "menus/cursor.h"
#include "menus/menumanager.h"
#include "menus/menuscreen.h"
#include "menus/menuwindow.h"
#include "menus/introscreen.h"
#include "menu_folder.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "sound/sounddef.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/qobj.h"
#include "world/magicobjconfig.h"
#include "core/rundelayed.h"
#include "world/lodsettings.h"
#include "humans/humancamera.h"
#include "humans/humansoldier.h"
#include "humans/playerweapon.h"
#include "humans/playeractivation.h"
#include "humans/humanprobe.h"
#include "humans/humanplayerinput.h"

namespace tv {

// The parts the Flow root task needs beyond the core: the consoles'
// channels, the devices (no display mode), the object layer, the engine's
// types and the game's registrations.
constexpr unsigned FLOW_PARTS =
    ENGINE_CHANNELS | ENGINE_DEVICES | ENGINE_OBJECT_LAYER | ENGINE_TYPES | ENGINE_GAME;

// Needs memory, files, resources, script symbols and the task system
// running, and the game folder's required files (ProvideRequiredScripts).
inline void RegisterFlowPrerequisites() {
    Engine_Start(FLOW_PARTS);
    // One render device, so that the root task's Config_Load finds a device
    // to fit the profile to.
    Config_AddRenderDevice("{FLOW-TEST-DEVICE}", "Flow test device");
    Config_AddDisplayMode(1024, 768, 32, "{FLOW-TEST-DEVICE}");
}

// Ends what the Flow tests started: the root task, the parts, the Flow's
// time and sleep hooks, pauses left open, and the test's device.
inline void UnregisterFlowPrerequisites() {
    if (Flow_GetRoot() != nullptr) {
        Task_Delete(&Flow_GetRoot()->header);
    }
    Engine_Stop(FLOW_PARTS);
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    while (Flow_GetPauseNesting() > 0) {
        Flow_ResumeTiming();
    }
    GfxOptions_ClearDevices();
}

}  // namespace tv
