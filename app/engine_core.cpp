// The engine core's start-up list: everything below the task system, brought
// up in one fixed order and taken down again in the reverse one.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/diagnostics.h"
#include "app/playerfolder.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/core.h"
#include "core/crash.h"
#include "core/file.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/mathlib.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/steplist.h"
#include "core/timer.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/network.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "script/telnet.h"
#include "script/textinput.h"
#include "sound/sounddef.h"

constexpr int32_t CORE_CHANNEL_LINES = 100;
constexpr uint32_t CORE_RENDER_SCRATCH = 524288;

// The failure handlers: message boxes, or standard error when quiet; the
// warning and debug handlers are the program's diagnostics (app/diagnostics),
// which also feed the warning log and the console. Installed once here for
// every profile.
static void Core_SetupHandlers() {
    PC_ClearHandlers();
    PC_SetupMessageHandlers();
    Diag_InstallHandlers();
    Plat_SetMessageBoxQuiet(PC_IsQuiet());
}

static void Core_InstallCrashHandler() { CrashHandler_Install(); }
static void Core_RemoveCrashHandler() { CrashHandler_Remove(); }

static void Core_SetLocale() {
    char country[APP_COUNTRY_SIZE];
    Plat_GetLocaleCountryName(country, sizeof(country));
    App_SetLocaleCountry(country);
    App_ClearActivationCallback();
}

static void Core_InitConsoles() {
    DebugConsole_Init();
    Core_GetChannels()->defaultChannel = DebugConsole_GetDefaultID();
    Console_ClearCommandLists();
}

static void Core_QuitConsoles() {
    Console_FreeCommandTables();
    DebugConsole_Quit();
    Core_GetChannels()->defaultChannel = 0;
}

static void Core_AllocChannels() {
    CoreChannels* channels = Core_GetChannels();
    channels->renderInfoLog = DebugConsole_Alloc("RenderInfo Log", CORE_CHANNEL_LINES);
    channels->renderInfo = DebugConsole_Alloc("RenderInfo", CORE_CHANNEL_LINES);
    channels->soundInfoLog = DebugConsole_Alloc("SoundInfo Log", CORE_CHANNEL_LINES);
    channels->soundInfo = DebugConsole_Alloc("SoundInfo", CORE_CHANNEL_LINES);
}

static void Core_FreeChannels() {
    CoreChannels* channels = Core_GetChannels();
    for (int32_t* channel : {&channels->renderInfoLog, &channels->renderInfo, &channels->soundInfoLog,
                             &channels->soundInfo}) {
        if (*channel != 0) {
            DebugConsole_DeAlloc(*channel);
            *channel = 0;
        }
    }
}

// The file layer, with the program's network poll as its loading poll.
static void Core_InitFiles() {
    File_Init();
    File_SetLoadingPoll(App_PollNetworkWhileLoading);
}

static void Core_QuitFiles() {
    File_Quit();
    File_SetLoadingPoll(nullptr);
}

// The size of the render scratch block the next start allocates.
static uint32_t core_renderScratch = CORE_RENDER_SCRATCH;

void Core_SetRenderScratchSize(uint32_t bytes) { core_renderScratch = bytes != 0 ? bytes : CORE_RENDER_SCRATCH; }

static void Core_InitRenderScratch() { RenderScratch_Init(core_renderScratch); }

static void Core_CloseNetwork() {
    NetManager_Log("Network_Close()\n");
    Network_ClearSockets();
    Network_FreeInterfaceList();
    Network_FreeBannedList();
    NetManager_CloseLog();
}

static void Core_CreateTelnetChannel() {
    Telnet_CreateChannel();
    Core_GetChannels()->telnet = Telnet_GetChannel();
}

static void Core_FreeTelnet() {
    if (Telnet_IsRunning()) {
        Telnet_Stop();
    }
    Telnet_FreeChannel();
    Core_GetChannels()->telnet = 0;
}

namespace {

#define CORE_STEP(fn, undo, part) StepListRow{#fn, fn, undo, part}

/*
core_steps: the engine core. The warning log is written through the file
layer into the player's folder, so its undo-only row stands after the rows
of both: it runs before they are undone. The memory manager's undoing releases every block
still allocated; the crash handler goes last.
*/
constexpr StepListRow core_steps[] = {
    StepListRow{"PC_SetupMessageHandlers", Core_SetupHandlers, nullptr, STEP_PART_REPORTS},
    StepListRow{"App_SetLocaleCountry", Core_SetLocale, App_ClearActivationCallback, STEP_PART_REPORTS},
    StepListRow{"CrashHandler_Install", Core_InstallCrashHandler, Core_RemoveCrashHandler, STEP_PART_REPORTS},
    CORE_STEP(Math_InitTables, nullptr, STEP_PART_MEM),
    CORE_STEP(Mem_Init, Mem_FreeAll, STEP_PART_MEM),
    CORE_STEP(WarningLog_Init, nullptr, STEP_PART_WARNING_LOG),
    CORE_STEP(MapFile_Init, MapFile_Free, STEP_PART_REPORTS),
    StepListRow{"DebugConsole_Init", Core_InitConsoles, Core_QuitConsoles, STEP_PART_CONSOLES},
    StepListRow{"DebugConsole_Alloc RenderInfo SoundInfo", Core_AllocChannels, Core_FreeChannels, STEP_PART_CHANNELS},
    CORE_STEP(NetworkInfo_CreateChannels, NetworkInfo_FreeChannels, STEP_PART_CHANNELS),
    StepListRow{"File_Init", Core_InitFiles, Core_QuitFiles, STEP_PART_FILES},
    CORE_STEP(PlayerFolder_Start, PlayerFolder_Stop, STEP_PART_FILES),
    StepListRow{"WarningLog_Write", nullptr, WarningLog_Write, STEP_PART_REPORTS},
    CORE_STEP(RenderMode_Reset, RenderMode_Quit, STEP_PART_DEVICES),
    StepListRow{"RenderScratch_Init", Core_InitRenderScratch, RenderScratch_Quit, STEP_PART_DEVICES},
    CORE_STEP(Display_Init, Display_Close, STEP_PART_DEVICES),
    CORE_STEP(Resource_Init, Resource_Quit, STEP_PART_RESOURCES),
    CORE_STEP(Palette_Init, Palette_Quit, STEP_PART_DEVICES),
    CORE_STEP(Texture_Init, Texture_Quit, STEP_PART_DEVICES),
    CORE_STEP(Font_Init, Font_Quit, STEP_PART_DEVICES),
    CORE_STEP(Network_Init, Core_CloseNetwork, STEP_PART_PERIPHERALS),
    StepListRow{"Telnet_CreateChannel", Core_CreateTelnetChannel, Core_FreeTelnet, STEP_PART_CHANNELS},
    CORE_STEP(Sound_Startup, Sound_Shutdown, STEP_PART_PERIPHERALS),
    CORE_STEP(QVertex_Init, QVertex_Quit, STEP_PART_DEVICES),
    CORE_STEP(DirectInput_Init, DirectInput_Shutdown, STEP_PART_PERIPHERALS),
    CORE_STEP(TextInput_Init, TextInput_Quit, STEP_PART_PERIPHERALS),
    CORE_STEP(Mouse_Create, Mouse_Release, STEP_PART_PERIPHERALS),
    CORE_STEP(Joystick_InitAll, Joystick_ReleaseAll, STEP_PART_PERIPHERALS),
    CORE_STEP(Viewport_ResetFrameList, nullptr, STEP_PART_DEVICES),
    CORE_STEP(TransContext_Init, TransContext_Quit, STEP_PART_DEVICES),
    CORE_STEP(Timer_Init, Timer_Init, STEP_PART_DEVICES),
    CORE_STEP(SortRender_Init, SortRender_Quit, STEP_PART_DEVICES),
    CORE_STEP(DynGeom_Init, DynGeom_Quit, STEP_PART_DEVICES),
};

#undef CORE_STEP

}  // namespace

static StepListTrace core_trace;

void Core_SetTrace(StepListTrace trace) { core_trace = trace; }

void Core_Init() { StepList_Run(core_steps, std::size(core_steps), core_trace); }

void Core_Quit() { StepList_Undo(core_steps, std::size(core_steps), core_trace); }

void Engine_Init() {
    Core_Init();
    if (StepList_Wanted(STEP_PART_SCRIPT)) {
        Script_Init();
        if (StepList_Wanted(STEP_PART_REPORTS)) {
            Diag_InstallScriptHandlers();  // the script start-up cleared them
        }
    }
    if (StepList_Wanted(STEP_PART_TASKS)) {
        QTask_Init();
        // The task system's script constant: the type number no type has.
        Script_RegisterIntConstant("QTASK_TYPE_UNDEFINED", QTASK_TYPE_UNDEFINED);
    }
}

void Engine_Quit() {
    if (StepList_Wanted(STEP_PART_TASKS)) {
        QTask_Quit();
    }
    if (StepList_Wanted(STEP_PART_SCRIPT)) {
        Script_FreeSymbolTable();
    }
    Core_Quit();
}
