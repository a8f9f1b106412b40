// The program's start-up, main cycle and shutdown.
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include <cstdlib>
#include "app/playerfolder.h"
#include "app/startup.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "app/app_subsystems.h"
#include "core/commandline.h"
#include "app/flow.h"
#include "core/pc_error.h"
#include "core/pc_probe.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/qtask.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "net/netmanager.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "game/video.h"
#include "game/savegame.h"
#include "platform/window.h"
#include "render/renderobjects.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

constexpr int APP_VERSION_MAJOR = 1;
constexpr int APP_VERSION_MINOR = 0;
constexpr int APP_WINDOW_WIDTH = 640;
constexpr int APP_WINDOW_HEIGHT = 480;
constexpr size_t APP_SAVEGAME_LINE = 2 * COMMANDLINE_BUFFER;

static char app_version[32] = "0.0";
static int app_firstFlowEvent;
static int app_exitCode;
// Set before the main cycle ends when the run failed at what it was started for.
static int app_failureCode;
// The command line that replaces the program's own when a save game is named.
static char app_saveGameLine[APP_SAVEGAME_LINE];

/*
App_ChooseFirstFlowEvent: the intro normally; a join when a port and a
server address name a server; else the game at once.
*/
int App_ChooseFirstFlowEvent() {
    if (App_GetIntro()) {
        return FLOW_EVENT_INTRO;
    }
    return App_IsClient() ? FLOW_EVENT_JOIN : FLOW_EVENT_GAME;
}

const char* App_GetVersion() { return app_version; }
int App_GetFirstFlowEvent() { return app_firstFlowEvent; }
void App_RunNetworkInterrupt() { NetManager_RunNetworkInterrupt(); }
void App_PollNetworkWhileLoading(const char* text) { Game_PollNetworkWhileLoading(text); }

static ScriptValue* App_IsClientNative(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, App_IsClient());
}

// ---------------------------------------------------------------------------
// Save game named on the command line

/*
App_SaveGameArgument: the first argument of the command line (a quoted
text, or the text up to the first blank) when the line names a save game;
its length in *length and where the rest of the line begins in *rest.
*/
static const char* App_SaveGameArgument(const char* line, size_t* length, const char** rest) {
    if (line == nullptr || std::strstr(line, ".varnex2save") == nullptr) {
        return nullptr;
    }
    const char* start = line;
    const char* end;
    if (*start == '"') {
        start++;
        end = std::strchr(start, '"');
        if (end == nullptr) {
            end = start + std::strlen(start);
        }
        *rest = (*end == '"') ? end + 1 : end;
    } else {
        end = std::strchr(start, ' ');
        if (end == nullptr) {
            end = start + std::strlen(start);
        }
        *rest = end;
    }
    *length = static_cast<size_t>(end - start);
    return start;
}

int App_ParseSaveGameArgument(const char* commandLine, int numbers[4]) {
    size_t length = 0;
    const char* rest = nullptr;
    const char* argument = App_SaveGameArgument(commandLine, &length, &rest);
    if (argument == nullptr) {
        return 0;
    }
    // Bounded copy: an argument longer than the buffer is cut.
    char copy[APP_SAVEGAME_LINE];
    size_t n = length < sizeof(copy) - 1 ? length : sizeof(copy) - 1;
    std::memcpy(copy, argument, n);
    copy[n] = '\0';
    const char* name = copy;
    for (const char* p = copy; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            name = p + 1;
        }
    }
    int read = std::sscanf(name, "%d-%d-%d-%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    return read == 4 ? 1 : 0;
}

/*
App_ApplySaveGameArgument: starts the named save game. The save-game
argument is replaced by "level%d", which the Level switch reads; the rest
of the line is kept, so switches given beside the save game still work.
The current directory is left alone: the game folder is the folder the
program was started in, and the executable's own folder (a build output
folder, an installed bin folder) need not hold the game's data.
*/
int App_ApplySaveGameArgument() {
    int numbers[4] = {0, 0, 0, 0};
    const char* line = App_GetCommandLine();
    if (!App_ParseSaveGameArgument(line, numbers)) {
        return 0;
    }
    size_t length = 0;
    const char* rest = nullptr;
    App_SaveGameArgument(line, &length, &rest);
    std::snprintf(app_saveGameLine, sizeof(app_saveGameLine), "%s level%d", rest, numbers[2]);
    Flow_SetStartProfile(numbers[0]);
    Game_SetSaveSlotToLoad(numbers[3]);
    // The slot is loaded from the file named, wherever it lies.
    const char* argument = App_SaveGameArgument(line, &length, &rest);
    char file[APP_SAVEGAME_LINE];
    size_t n = length < sizeof(file) - 1 ? length : sizeof(file) - 1;
    std::memcpy(file, argument, n);
    file[n] = '\0';
    Game_SetSaveFileToLoad(file);
    App_SetCommandLine(app_saveGameLine);
    return 1;
}

// ---------------------------------------------------------------------------
// Start-up, frames and shutdown

int App_Init() {
    std::snprintf(app_version, sizeof(app_version), "%d.%d", APP_VERSION_MAJOR, APP_VERSION_MINOR);
    App_ApplySaveGameArgument();
    App_SetTitle("VARNEX2 - Quiet Lantern");
    App_SetCompiledScriptsOnly(1);
    App_InitSubsystems();
    Script_RegisterIntFunction("App_IsClient", App_IsClientNative, 0);
    Resource_AddStatic("GLOBAL:version", app_version, std::strlen(app_version) + 1);
    Task_Create(Flow_GetTypeID(), nullptr, nullptr);
    NetworkConfig_Load(NETWORKCONFIG_FILE);
    app_firstFlowEvent = App_ChooseFirstFlowEvent();
    Flow_SetRequestedEvent(app_firstFlowEvent);
    return 1;
}

void App_RunFrame() {
    FlowTask* root = Flow_GetRoot();
    if (root == nullptr) {
        App_SetRunning(0);
        return;
    }
    try {
        Task_SendEventNoArg(&root->header, QTASK_EVENT_RUN);
    } catch (const AppFrameExit&) {
        // The frame may have been left from inside a walk: its entries on
        // the walk stack belong to no walk any more.
        QTask_ResetWalkStack();
        root = Flow_GetRoot();
        if (root != nullptr) {
            root->interpolating = 0;
        }
        App_SetRunning(0);
    }
}

void App_Exit() { throw AppFrameExit{0}; }

void App_SetExitStatus(int status) { app_failureCode = status; }

void App_Shutdown() {
    if (Task_GetCount() > 0) {
        // Every run writes the multiplayer settings back, so that a fresh
        // installation gets its file with the defaults.
        NetworkConfig_Save(NETWORKCONFIG_FILE);
        if (Game_IsMultiplayer()) {
            LeaveGame();
        }
        FlowTask* root = Flow_GetRoot();
        if (root != nullptr) {
            Task_Delete(&root->header);
        }
    }
    // A video still playing ends here: its decoder thread must not outlive
    // the sound and display it feeds.
    Video_Release();
    Display_UnsetMode(nullptr);
    App_QuitSubsystems();
}

static void App_OnQuietSwitch(const char* value) { Plat_SetMessageBoxQuiet(1); }

/*
App_Main: the window entry. The single-instance lock, the window and the
main cycle; a dedicated server takes no lock and opens no window.
*/
int App_Main(const char* commandLine) {
    App_ResetState();
    App_SetCommandLine(commandLine);
    App_SetDedicated(0);
    CommandLine_ScanDedicatedSwitch();
    CommandLine_ParseStoredSwitch(App_OnQuietSwitch, "quiet");
    // The player's options, saves and logs live in a folder of the player's, never in the game folder.
    PlayerFolder_Choose(PLAYERFOLDER_HOME);
    Plat_InstallQuitSignals();

    bool dedicated = App_IsDedicated() != 0;
    if (!dedicated) {
        int lock = Plat_AcquireInstanceLock("TessavoorGameMUTEX");
        if (lock == 0) {
            Plat_MessageBox("Error", "TessavoorGame is already running.");
            return 0;
        }
        if (lock != 1) {
            // Not a second instance: the lock itself failed; say what failed.
            char text[768];
            std::snprintf(text, sizeof(text), "Couldn't take the single-instance lock (%s).",
                          Plat_GetInstanceLockError());
            Plat_MessageBox("Error", text);
            return 0;
        }
    }

    App_SetInstance(nullptr);
    App_SetFileSystemConfig("filesys.cfg");
    App_SetTitle("Tessavoor");
    App_SetActive(1);

    CommandLine_ScanStartSwitches();

    if (!dedicated) {
        if (PC_GetDirectXVersion() < 0x801) {
            char text[128];
            std::snprintf(text, sizeof(text), "This application requires DirectX version %d.%d or greater to run.", 8, 1);
            Plat_MessageBox("Error", text);
            Plat_ExitProcess(1);
        }
        PlatWindow* window = nullptr;
        if (Plat_InitVideo()) {
            int screenWidth = 0;
            int screenHeight = 0;
            Plat_GetScreenSize(&screenWidth, &screenHeight);
            window = Plat_CreateWindow("Tessavoor", (screenWidth - APP_WINDOW_WIDTH) / 2,
                                       (screenHeight - APP_WINDOW_HEIGHT) / 2, APP_WINDOW_WIDTH, APP_WINDOW_HEIGHT,
                                       App_IsFullscreen(), App_WindowProc);
        }
        if (window == nullptr) {
            Plat_MessageBox("Tessavoor", "Couldn't open window");
            Plat_QuitVideo();
            Plat_ReleaseInstanceLock();
            return 0;
        }
        Plat_ShowCursor(0);
        App_SetWindow(window);
    }

    App_SetRunning(App_Init());
    PC_DetectCPUFeatures();

    app_exitCode = 0;
    app_failureCode = 0;
    while (App_IsRunning()) {
        App_RunFrame();
        if (dedicated) {
            Plat_Sleep(0);
        } else if (!App_IsActive()) {
            Plat_Sleep(2);
        }
        if (!App_IsRunning() && App_GetWindow() != nullptr) {
            Plat_DestroyWindow(App_GetWindow());
            App_SetWindow(nullptr);
        }
        PlatMessage message;
        bool quit = false;
        while (Plat_PeekMessage(&message)) {
            if (message.message == WM_QUIT) {
                App_SetRunning(0);
                app_exitCode = static_cast<int>(message.wParam);
                quit = true;
                break;
            }
            App_WindowProc(App_GetWindow(), message.message, message.wParam, message.lParam);
        }
        if (quit) {
            break;
        }
    }

    Plat_ShowCursor(1);
    // A quit signal ends a network session the way leaving it from the game does.
    NetManager_LeaveOnExit();
    App_Shutdown();
    if (App_GetWindow() != nullptr) {
        Plat_DestroyWindow(App_GetWindow());
        App_SetWindow(nullptr);
    }
    Plat_QuitVideo();
    if (!dedicated) {
        Plat_ReleaseInstanceLock();
    }
    return app_exitCode != 0 ? app_exitCode : app_failureCode;
}

bool App_StartHeadless(const char* commandLine, int width, int height) {
    App_ResetState();
    App_SetCommandLine(commandLine);
    App_SetDedicated(0);
    CommandLine_ScanDedicatedSwitch();
    // Runs side by side in folders of their own: the game folder holds the player's files unless told otherwise.
    PlayerFolder_Choose(PLAYERFOLDER_GAME);
    Plat_SetMessageBoxQuiet(1);
    Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
    App_SetInstance(nullptr);
    App_SetFileSystemConfig("filesys.cfg");
    App_SetTitle("Tessavoor");
    App_SetActive(1);
    CommandLine_ScanStartSwitches();
    if (App_IsDedicated()) {
        return true;
    }
    PlatWindow* window = App_CreateHeadlessWindow("Tessavoor", width, height, App_WindowProc);
    if (window == nullptr) {
        return false;
    }
    App_SetWindow(window);
    return true;
}

PlatWindow* App_CreateHeadlessWindow(const char* title, int width, int height, PlatWindowProc proc) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return Plat_InitVideo() ? Plat_CreateWindow(title, 0, 0, width, height, App_IsFullscreen(), proc) : nullptr;
}

void App_SetWindowedMode(int width, int height) {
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
}
