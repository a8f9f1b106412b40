// Core start-up and shutdown, and the output channels made there.
#include "core/core.h"

#include <initializer_list>

#include "core/app.h"
#include "core/file.h"
#include "core/mathlib.h"
#include "core/crash.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/qtask_core.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "core/timer.h"
#include "net/pending.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/renderobjects.h"
#include "render/palette.h"
#include "render/texture.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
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

static int32_t core_defaultChannel;
static int32_t core_renderInfoLog;
static int32_t core_renderInfo;
static int32_t core_soundInfoLog;
static int32_t core_soundInfo;

/*
Core_Init: failure handlers, crash report, tables, memory, output channels,
files, render modes and display, resources, palettes, textures, fonts,
networking, sound, strips, input, transform context, timer, sorting and
dynamic geometry, in this order.
*/
void Core_Init() {
    PC_ClearHandlers();
    PC_SetupMessageHandlers();
    PC_SetDebugEnabled(1);
    Plat_SetMessageBoxQuiet(PC_IsQuiet());

    char country[APP_COUNTRY_SIZE];
    Plat_GetLocaleCountryName(country, sizeof(country));
    App_SetLocaleCountry(country);
    App_ClearActivationCallback();

    CrashHandler_Install();
    Math_InitTables();
    Mem_Init();
    WarningLog_Init();
    MapFile_Init();

    DebugConsole_Init();
    core_defaultChannel = DebugConsole_GetDefaultID();
    Console_ClearCommandLists();
    core_renderInfoLog = DebugConsole_Alloc("RenderInfo Log", CORE_CHANNEL_LINES);
    core_renderInfo = DebugConsole_Alloc("RenderInfo", CORE_CHANNEL_LINES);
    core_soundInfoLog = DebugConsole_Alloc("SoundInfo Log", CORE_CHANNEL_LINES);
    core_soundInfo = DebugConsole_Alloc("SoundInfo", CORE_CHANNEL_LINES);
    NetworkInfo_CreateChannels();

    File_Init();
    RenderMode_Reset();
    RenderScratch_Init(CORE_RENDER_SCRATCH);
    Display_Init();
    Resource_Init();
    Palette_Init();
    Texture_Init();
    Font_Init();
    Network_Init();

    Telnet_CreateChannel();

    Sound_Startup();
    QVertex_Init();
    DirectInput_Init();
    TextInput_Init();
    Mouse_Create();
    Joystick_InitAll();
    Viewport_ResetFrameList();
    TransContext_Init();
    Timer_Init();
    SortRender_Init();
    DynGeom_Init();
}

/*
Core_Quit: the reverse, ending with the warning log, the release of every
block still allocated and the crash handler.
*/
void Core_Quit() {
    DynGeom_Quit();
    SortRender_Quit();
    Timer_Init();
    TransContext_Quit();
    Joystick_ReleaseAll();
    Mouse_Release();
    TextInput_Quit();
    DirectInput_Shutdown();
    QVertex_Quit();
    Sound_Shutdown();

    if (Telnet_IsRunning()) {
        Telnet_Stop();
    }
    Telnet_FreeChannel();

    NetManager_Log("Network_Close()\n");
    Network_ClearSockets();
    Network_FreeInterfaceList();
    Network_FreeBannedList();

    Font_Quit();
    Texture_Quit();
    Palette_Quit();
    Resource_Quit();
    Display_Close();
    RenderScratch_Quit();

    for (int32_t* channel : {&core_renderInfoLog, &core_renderInfo, &core_soundInfoLog, &core_soundInfo}) {
        if (*channel != 0) {
            DebugConsole_DeAlloc(*channel);
            *channel = 0;
        }
    }
    for (int i = 0; i < 4; i++) {
        if (NetworkInfo_GetChannel(i) != 0) {
            DebugConsole_DeAlloc(NetworkInfo_GetChannel(i));
        }
    }
    Console_FreeCommandTables();
    DebugConsole_Quit();
    core_defaultChannel = 0;

    // The warning log is written through the file layer, so it goes before the
    // layer shuts down.
    WarningLog_Write();
    File_Quit();
    MapFile_Free();
    Mem_FreeAll();
    CrashHandler_Remove();
    App_ClearActivationCallback();
}

void Engine_Init() {
    Core_Init();
    Script_Init();
    QTask_Init();
}

void Engine_Quit() {
    QTask_Quit();
    Script_FreeSymbolTable();
    Core_Quit();
}

void RenderInfo_Init() {
    core_renderInfoLog = DebugConsole_Alloc("RenderInfo Log", CORE_CHANNEL_LINES);
    core_renderInfo = DebugConsole_Alloc("RenderInfo", CORE_CHANNEL_LINES);
}

void RenderInfo_Quit() {
    DebugConsole_DeAlloc(core_renderInfoLog);
    DebugConsole_DeAlloc(core_renderInfo);
    core_renderInfoLog = 0;
    core_renderInfo = 0;
}

int32_t RenderInfo_GetLogChannel() { return core_renderInfoLog; }
int32_t RenderInfo_GetChannel() { return core_renderInfo; }

void RenderInfo_ClearFrame() {
    DebugConsole_ClearCurrent(0);
    DebugConsole_Pop();
}

int32_t SoundInfo_GetLogChannel() { return core_soundInfoLog; }
int32_t SoundInfo_GetChannel() { return core_soundInfo; }
int32_t Core_GetDefaultChannel() { return core_defaultChannel; }
int32_t Core_GetTelnetChannel() { return Telnet_GetChannel(); }

static EditorState core_editorState = {0, 0};
EditorState* EditorState_Get() { return &core_editorState; }

bool Core_Start() {
    Engine_Init();
    return true;
}

void Core_Stop() { Engine_Quit(); }

static QTask* core_effectsParent;
QTask* Core_GetEffectsParent() { return core_effectsParent; }
void Core_SetEffectsParent(QTask* task) { core_effectsParent = task; }
