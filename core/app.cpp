// The application record, the window procedure and its chain of message
// callbacks.
#include "core/app.h"

#include <cstdio>
#include <cstring>

#include "core/list.h"
#include "core/pc_error.h"

// Keeps the program's settings and run state in one static record and routes window messages. The
// record gets its defaults on first use, through App_GetState, so accessors work before any
// explicit reset. A message goes first to the registered callbacks in their order, while the
// program runs, and then to the built-in handling unless a callback consumed it. A reset also
// empties the callback list, so it belongs before the modules register theirs.
static AppState app_state;
// Tells a record that holds its defaults from one that is merely zeroed, where fields such as the
// port would be wrong.
static bool app_stateSet;

// Window-message callback pool: a node is free while its callback is NULL;
// the registered nodes form one list in registration order.
struct AppWinProcNode {
    // Must stay the first member: list walks cast a ListNode pointer straight to the
    // AppWinProcNode around it.
    ListNode node;
    AppWinProcCallback callback;
};
// Fixed storage, so registering allocates nothing. Zeroed memory means that all nodes are free.
static AppWinProcNode app_winProcPool[APP_MAX_WINPROC_CALLBACKS];
static ListHeader app_winProcList;
// 1 between the Alt key's down and up messages; F4 closes the program only while it is set.
static int app_altHeld;

/*
App_CopyText: bounded copy that always terminates; longer texts are cut.
*/
static void App_CopyText(char* destination, size_t size, const char* source) {
    // A size of 8 keeps 7 characters and the terminator. NULL gives an empty text, and the "%s"
    // keeps percent signs in the source from being read as a format.
    std::snprintf(destination, size, "%s", source ? source : "");
}

/*
App_ResetState: the defaults the window entry sets before it scans the
switches.
*/
void App_ResetState() {
    // Whatever is not assigned below becomes 0 or NULL, including the window, the running flag and
    // the activation callback. A repeated reset forgets those pointers without releasing anything.
    std::memset(&app_state, 0, sizeof(app_state));
    app_state.commandLine = "";
    app_state.fileSystemConfig = "filesys.cfg";
    App_CopyText(app_state.windowTitle, sizeof(app_state.windowTitle), "Tessavoor");
    app_state.active = 1;
    app_state.fullscreen = 1;
    app_state.intro = 1;
    app_state.compileScripts = 1;
    app_state.objectLightmapsEnabled = 1;
    app_state.terrainLightmapsEnabled = 1;
    // Not a usable port: App_IsClient needs one above 0, so the program is no client until a port
    // and an address are set.
    app_state.port = -1;
    App_CopyText(app_state.playerName, sizeof(app_state.playerName), "MR_NOT_NAMED");
    app_state.fullscreenStyle = 0x96080000u;
    app_state.windowedStyle = 0x10CE0000u;
    // Without this the next App_GetState would reset again and wipe what the setters had stored.
    app_stateSet = true;
    App_ClearWinProcCallbacks();
}

// The pointer refers to static storage and stays valid for the life of the process, but a reset
// changes the contents under it.
AppState* App_GetState() {
    if (!app_stateSet) {
        App_ResetState();
    }
    return &app_state;
}

// ---------------------------------------------------------------------------
// Window-message callbacks

void App_ClearWinProcCallbacks() {
    // Zeroing the pool also wipes the links in its nodes, so the list header must be initialised
    // again in the same step.
    std::memset(app_winProcPool, 0, sizeof(app_winProcPool));
    List_Init(&app_winProcList);
    app_altHeld = 0;
}

// The callback must not be NULL, because NULL marks a free node. Registering the same one twice
// takes two nodes, and it is then called twice per message.
void App_RegisterWinProcCallback(AppWinProcCallback callback) {
    // Forces the first-use reset to happen now. If it came later, it would clear the callback
    // registered here.
    App_GetState();
    for (AppWinProcNode& node : app_winProcPool) {
        if (node.callback == nullptr) {
            node.callback = callback;
            List_AddTail(&node.node, &app_winProcList);
            return;
        }
    }
    // Reached only when all APP_MAX_WINPROC_CALLBACKS nodes are taken.
    PC_Fatal("Failed to register WinProc callback.");
}

// Removes the first match only, so a callback registered twice needs two calls. One that is not
// registered is ignored.
void App_UnregisterWinProcCallback(AppWinProcCallback callback) {
    App_GetState();
    LIST_FOREACH(node, &app_winProcList) {
        AppWinProcNode* entry = reinterpret_cast<AppWinProcNode*>(node);
        if (entry->callback == callback) {
            List_Remove(node);
            // Frees the node for reuse and also makes a message pass already under way in
            // App_WindowProc skip it.
            entry->callback = nullptr;
            // Leaves at once, since the walk must not go on from a node that has just been
            // unlinked.
            return;
        }
    }
}

int App_GetWinProcCallbackCount() {
    App_GetState();
    return List_Count(&app_winProcList);
}

/*
App_WindowProc: every message is first offered to the callbacks (only while
the program runs: during shutdown their owners may be gone); the program
itself handles destroy, Alt+F4, the screen saver and activation.
*/
intptr_t App_WindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The record is read directly below, so its defaults must be in place first.
    App_GetState();
    if (app_state.running) {
        // A callback may unregister itself or any other: the chain is taken
        // as it stands now, and a node is only called while it still holds
        // the callback it held then (one unregistered meanwhile is skipped,
        // the rest of the chain still runs).
        AppWinProcNode* chain[APP_MAX_WINPROC_CALLBACKS];
        AppWinProcCallback callbacks[APP_MAX_WINPROC_CALLBACKS];
        int count = 0;
        LIST_FOREACH(node, &app_winProcList) {
            if (count == APP_MAX_WINPROC_CALLBACKS) {
                break;
            }
            chain[count] = reinterpret_cast<AppWinProcNode*>(node);
            callbacks[count] = chain[count]->callback;
            count++;
        }
        for (int i = 0; i < count; i++) {
            // A result of 0 consumes the message: neither the later callbacks nor the switch below
            // see it. Any other result passes it on.
            if (callbacks[i] != nullptr && chain[i]->callback == callbacks[i] &&
                callbacks[i](window, message, wParam, lParam) == 0) {
                return 0;
            }
        }
    }
    switch (message) {
        case WM_CREATE:
            return 0;
        case WM_DESTROY:
            // Also stops the callbacks from being offered the messages that follow.
            app_state.running = 0;
            return 0;
        case WM_ACTIVATEAPP:
            // Float-to-integer conversions truncate in C++ whatever the
            // floating-point state, so there is no rounding mode to restore.
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_MENU) {
                app_altHeld = 1;
            } else if (wParam == VK_F4 && app_altHeld) {
                // Posted as a message, so closing by key takes the same path as the destruction of
                // the window.
                Plat_PostMessage(WM_DESTROY, 0, 0);
            }
            // System keys end here and do not reach Plat_DefWindowProc, so its default handling of
            // them is skipped.
            return 0;
        case WM_SYSKEYUP:
            if (wParam == VK_MENU) {
                app_altHeld = 0;
            }
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of this value internally, so they are masked off:
            // 0xF142 compares as 0xF140. Returning without the default handler keeps the screen
            // saver from starting.
            if ((wParam & ~static_cast<uintptr_t>(0xF)) == SC_SCREENSAVE) {
                return 1;
            }
            return Plat_DefWindowProc(window, message, wParam, lParam);
        default:
            return Plat_DefWindowProc(window, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Running and activation

void App_SetRunning(int flag) { App_GetState()->running = static_cast<uint8_t>(flag); }
int App_IsRunning() { return App_GetState()->running; }

// Stores the state before the call, so a callback that asks App_IsActive sees the new value. It is
// called each time, even when the flag has not changed.
void App_SetActive(int flag) {
    AppState* app = App_GetState();
    app->active = static_cast<int8_t>(flag);
    if (app->activationCallback != nullptr) {
        app->activationCallback(flag, app->activationUser);
    }
}

int App_IsActive() { return App_GetState()->active; }

// There is one slot, so a new callback replaces the old one. The user pointer is handed back as
// given and must stay valid until it is replaced or cleared.
void App_SetActivationCallback(AppActivationCallback callback, void* user) {
    AppState* app = App_GetState();
    app->activationCallback = callback;
    app->activationUser = user;
}

void App_ClearActivationCallback() { App_SetActivationCallback(nullptr, nullptr); }
AppActivationCallback App_GetActivationCallback() { return App_GetState()->activationCallback; }

// ---------------------------------------------------------------------------
// Queries

int App_IsClient() {
    AppState* app = App_GetState();
    // Both parts are needed: port 0 or -1, or an empty address, means no client.
    return (app->port > 0 && app->serverAddress[0] != '\0') ? 1 : 0;
}

int App_IsGraphicsEnabled() { return App_GetState()->noGraphics == 0; }
// The record holds the inverse, so a zeroed record has graphics on.
void App_SetGraphicsEnabled(int flag) { App_GetState()->noGraphics = (flag == 0) ? 1 : 0; }

// Turning the flag on also turns graphics off. Turning it off leaves graphics as they are;
// App_SetGraphicsEnabled brings them back.
void App_SetDedicated(int flag) {
    AppState* app = App_GetState();
    app->dedicatedServer = flag;
    if (flag != 0) {
        app->noGraphics = 1;
    }
}

int App_IsDedicated() { return App_GetState()->dedicatedServer; }

// Two flags are kept so that a temporary suppression can be lifted without losing the enabled
// setting.
int App_UseObjectLightmaps() {
    AppState* app = App_GetState();
    return app->objectLightmapsEnabled && !app->objectLightmapsSuppressed;
}

int App_UseTerrainLightmaps() {
    AppState* app = App_GetState();
    return app->terrainLightmapsEnabled && !app->terrainLightmapsSuppressed;
}

// ---------------------------------------------------------------------------
// Plain getters and setters

void* App_GetInstance() { return App_GetState()->instance; }
void App_SetInstance(void* instance) { App_GetState()->instance = instance; }
PlatWindow* App_GetWindow() { return App_GetState()->window; }
// Only records the pointer; whoever destroys the window must then set NULL here.
void App_SetWindow(PlatWindow* window) { App_GetState()->window = window; }
const char* App_GetCommandLine() { return App_GetState()->commandLine; }
// Keeps the pointer, not a copy, so the text must outlive its use. NULL is stored as an empty
// text, so readers need no check.
void App_SetCommandLine(const char* commandLine) { App_GetState()->commandLine = commandLine ? commandLine : ""; }
const char* App_GetFileSystemConfig() { return App_GetState()->fileSystemConfig; }
void App_SetFileSystemConfig(const char* name) { App_GetState()->fileSystemConfig = name ? name : ""; }
const char* App_GetTitle() { return App_GetState()->windowTitle; }

// The window gets the stored, possibly shortened title, so the two agree. With no window yet, the
// title is only recorded.
void App_SetTitle(const char* title) {
    AppState* app = App_GetState();
    App_CopyText(app->windowTitle, sizeof(app->windowTitle), title);
    if (app->window != nullptr) {
        Plat_SetWindowTitle(app->window, app->windowTitle);
    }
}

int App_IsFullscreen() { return App_GetState()->fullscreen; }
void App_SetFullscreen(int flag) { App_GetState()->fullscreen = flag; }
int App_GetWindowInput() { return App_GetState()->windowInput; }
// Lives outside the record, so App_ResetState does not restore it to 1.
static int app_grabKeys = 1;
int App_GetGrabKeys() { return app_grabKeys; }
void App_SetGrabKeys(int flag) { app_grabKeys = flag; }
void App_SetWindowInput(int flag) { App_GetState()->windowInput = flag; }
int App_IsListenServer() { return App_GetState()->listenServer; }
void App_SetListenServer(int flag) { App_GetState()->listenServer = flag; }
int App_IsEditor() { return App_GetState()->editor; }
void App_SetEditor(int flag) { App_GetState()->editor = flag; }
int App_GetIntro() { return App_GetState()->intro; }
void App_SetIntro(int flag) { App_GetState()->intro = flag; }
int App_GetCompileScripts() { return App_GetState()->compileScripts; }
void App_SetCompileScripts(int flag) { App_GetState()->compileScripts = flag; }
int App_GetCompiledScriptsOnly() { return App_GetState()->compiledScriptsOnly; }
void App_SetCompiledScriptsOnly(int flag) { App_GetState()->compiledScriptsOnly = flag; }
void App_SetObjectLightmapsEnabled(int flag) { App_GetState()->objectLightmapsEnabled = flag; }
void App_SetObjectLightmapsSuppressed(int flag) { App_GetState()->objectLightmapsSuppressed = flag; }
int App_GetObjectLightmapsEnabled() { return App_GetState()->objectLightmapsEnabled; }
int App_GetObjectLightmapsSuppressed() { return App_GetState()->objectLightmapsSuppressed; }
void App_SetTerrainLightmapsEnabled(int flag) { App_GetState()->terrainLightmapsEnabled = flag; }
void App_SetTerrainLightmapsSuppressed(int flag) { App_GetState()->terrainLightmapsSuppressed = flag; }
int App_GetTerrainLightmapsEnabled() { return App_GetState()->terrainLightmapsEnabled; }
int App_GetTerrainLightmapsSuppressed() { return App_GetState()->terrainLightmapsSuppressed; }
int App_GetDepthBiasMode() { return App_GetState()->depthBiasMode; }
void App_SetDepthBiasMode(int mode) { App_GetState()->depthBiasMode = mode; }
int App_GetTrackNumber() { return App_GetState()->trackNumber; }
void App_SetTrackNumber(int track) { App_GetState()->trackNumber = track; }
int App_GetCrashOnFatal() { return App_GetState()->crashOnFatal; }
void App_SetCrashOnFatal(int flag) { App_GetState()->crashOnFatal = flag; }
const char* App_GetServerAddress() { return App_GetState()->serverAddress; }
// An empty or NULL text clears the address, after which App_IsClient returns 0.
void App_SetServerAddress(const char* text) {
    App_CopyText(App_GetState()->serverAddress, sizeof(app_state.serverAddress), text);
}
const char* App_GetPlayerName() { return App_GetState()->playerName; }
void App_SetPlayerName(const char* text) { App_CopyText(App_GetState()->playerName, sizeof(app_state.playerName), text); }
const char* App_GetJoinPassword() { return App_GetState()->joinPassword; }
void App_SetJoinPassword(const char* text) {
    App_CopyText(App_GetState()->joinPassword, sizeof(app_state.joinPassword), text);
}
int App_GetPort() { return App_GetState()->port; }
void App_SetPort(int port) { App_GetState()->port = port; }
const char* App_GetLocaleCountry() { return App_GetState()->localeCountry; }
void App_SetLocaleCountry(const char* text) {
    App_CopyText(App_GetState()->localeCountry, sizeof(app_state.localeCountry), text);
}
// The two styles have no setter here; they hold the values given by App_ResetState.
uint32_t App_GetFullscreenStyle() { return App_GetState()->fullscreenStyle; }
uint32_t App_GetWindowedStyle() { return App_GetState()->windowedStyle; }
