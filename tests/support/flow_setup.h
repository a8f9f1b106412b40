// Test and benchmark support: the registrations the Flow root task needs
// before it can be created, without the rest of the start-up list. Shared by
// the Flow tests and the Flow benchmark, so that a module that replaces one
// of these stand-ins changes one list.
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

// Needs memory, files, resources, script symbols and the task system running.
inline void RegisterFlowPrerequisites() {
    Screen_Register();
    SoundSys_Register();
    InputPort_Register();
    DynCubeObj_Register();
    tv::Engine_Start(tv::ENGINE_PARAMS);
    RunDelayed_Init();
    MagicObjConfigContainer_Register();
    LODSettings_Register();
    AmmoType_Register();
    WeaponType_Register();
    HumanPlayerConfig_Register();
    HumanAIConfig_Register();
    NetManager_Register();
    IntroScreen_Register();
    Game_Register();
    // The options, with one render device, so that the root task's
    // Config_Load finds a device to fit the profile to.
    GfxOptions_Register();
    Config_Register();
    Config_AddRenderDevice("{FLOW-TEST-DEVICE}", "Flow test device");
    Config_AddDisplayMode(1024, 768, 32, "{FLOW-TEST-DEVICE}");
    Flow_Init();
    // The main-menu event loads the main menu (its script and archives are
    // provided in the game folder by ProvideMainMenu).
    MenuWindow_Register();
    MenuManager_Register();
    Cursor_Register();
    MenuScreen_Register();
}

// Ends what the Flow tests started: the root task, the Flow type and its
// time and sleep hooks, pauses left open, and the registrations the tests
// undo themselves.
inline void UnregisterFlowPrerequisites() {
    if (Flow_GetRoot() != nullptr) {
        Task_Delete(&Flow_GetRoot()->header);
    }
    MenuScreen_Unregister();
    Cursor_Unregister();
    MenuManager_Unregister();
    MenuWindow_Unregister();
    Flow_Unregister();
    NetManager_Unregister();
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    while (Flow_GetPauseNesting() > 0) {
        Flow_ResumeTiming();
    }
    Config_Unregister();
    GfxOptions_ClearDevices();
    LODSettings_Unregister();
    MagicObjConfigContainer_Unregister();
    HumanAIConfig_Unregister();
    RunDelayed_Quit();
    tv::Engine_Stop(tv::ENGINE_PARAMS);
    DynCubeObj_Unregister();
    SoundSys_Unregister();
}

}  // namespace tv
