// The application record: the process-wide facts that the command-line
// switches and the start-up set; the window procedure with its chain of
// message callbacks; the program's start-up, frame and shutdown.
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr int APP_ADDRESS_SIZE = 17;   // 16 characters and the terminator
constexpr int APP_NAME_SIZE = 65;      // 64 characters and the terminator
constexpr int APP_COUNTRY_SIZE = 256;
constexpr int APP_MAX_WINPROC_CALLBACKS = 16;

using AppActivationCallback = void (*)(int active, void* user);
// A window-message callback: returns 0 to consume the message, non-zero to
// pass it on along the chain.
using AppWinProcCallback = PlatWindowProc;

struct AppState {
    void* instance;
    PlatWindow* window;
    const char* commandLine;
    const char* fileSystemConfig;
    char windowTitle[256];
    uint8_t running;
    int32_t active;
    AppActivationCallback activationCallback;
    void* activationUser;
    int32_t fullscreen;
    int32_t windowInput;
    int32_t dedicatedServer;
    int32_t noGraphics;
    int32_t listenServer;
    int32_t editor;
    int32_t intro;
    int32_t compileScripts;
    int32_t compiledScriptsOnly;
    int32_t objectLightmapsEnabled;
    int32_t objectLightmapsSuppressed;
    int32_t terrainLightmapsEnabled;
    int32_t terrainLightmapsSuppressed;
    int32_t depthBiasMode;
    int32_t trackNumber;
    int32_t crashOnFatal;
    char serverAddress[APP_ADDRESS_SIZE];
    char playerName[APP_NAME_SIZE];
    char joinPassword[APP_NAME_SIZE];
    int32_t port;
    char localeCountry[APP_COUNTRY_SIZE];
    // Window styles for the display: popup (fullscreen) and framed.
    uint32_t fullscreenStyle;
    uint32_t windowedStyle;
};

AppState* App_GetState();
// The defaults the program starts with (before the switches are scanned).
void App_ResetState();

// --- Window procedure and message callbacks ---------------------------------------
intptr_t App_WindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void App_RegisterWinProcCallback(AppWinProcCallback callback);
void App_UnregisterWinProcCallback(AppWinProcCallback callback);
// Empties the callback pool and list.
void App_ClearWinProcCallbacks();
int App_GetWinProcCallbackCount();

// --- Running and activation ----------------------------------------------------------
void App_SetRunning(int flag);
int App_IsRunning();
void App_SetActive(int flag);
int App_IsActive();
void App_SetActivationCallback(AppActivationCallback callback, void* user);
void App_ClearActivationCallback();
AppActivationCallback App_GetActivationCallback();

// --- Queries and setters with a meaning of their own ----------------------------------
int App_IsClient();
int App_IsGraphicsEnabled();
void App_SetGraphicsEnabled(int flag);
void App_SetDedicated(int flag);
int App_IsDedicated();
int App_UseObjectLightmaps();
int App_UseTerrainLightmaps();

// --- Plain getters and setters -----------------------------------------------------------
void* App_GetInstance();
void App_SetInstance(void* instance);
PlatWindow* App_GetWindow();
void App_SetWindow(PlatWindow* window);
const char* App_GetCommandLine();
void App_SetCommandLine(const char* commandLine);
const char* App_GetFileSystemConfig();
void App_SetFileSystemConfig(const char* name);
const char* App_GetTitle();
// Stores the title and, when the window exists, shows it on the window.
void App_SetTitle(const char* title);
int App_IsFullscreen();
void App_SetFullscreen(int flag);
int App_GetWindowInput();
// 1 until the Window switch clears it: the screen-capture keys act only while it is set.
int App_GetGrabKeys();
void App_SetGrabKeys(int flag);
void App_SetWindowInput(int flag);
int App_IsListenServer();
void App_SetListenServer(int flag);
int App_IsEditor();
void App_SetEditor(int flag);
int App_GetIntro();
void App_SetIntro(int flag);
int App_GetCompileScripts();
void App_SetCompileScripts(int flag);
int App_GetCompiledScriptsOnly();
void App_SetCompiledScriptsOnly(int flag);
void App_SetObjectLightmapsEnabled(int flag);
void App_SetObjectLightmapsSuppressed(int flag);
int App_GetObjectLightmapsEnabled();
int App_GetObjectLightmapsSuppressed();
void App_SetTerrainLightmapsEnabled(int flag);
void App_SetTerrainLightmapsSuppressed(int flag);
int App_GetTerrainLightmapsEnabled();
int App_GetTerrainLightmapsSuppressed();
int App_GetDepthBiasMode();
void App_SetDepthBiasMode(int mode);
int App_GetTrackNumber();
void App_SetTrackNumber(int track);
int App_GetCrashOnFatal();
void App_SetCrashOnFatal(int flag);
const char* App_GetServerAddress();
void App_SetServerAddress(const char* text);  // cut to 16 characters
const char* App_GetPlayerName();
void App_SetPlayerName(const char* text);     // cut to 64 characters
const char* App_GetJoinPassword();
void App_SetJoinPassword(const char* text);   // cut to 64 characters
int App_GetPort();
void App_SetPort(int port);
const char* App_GetLocaleCountry();
void App_SetLocaleCountry(const char* text);
uint32_t App_GetFullscreenStyle();
uint32_t App_GetWindowedStyle();

// --- Program start-up, frames and shutdown (core/app_main.cpp) --------------------------
// The window entry: returns the exit code.
int App_Main(const char* commandLine);
int App_Init();
void App_RunFrame();
// Leaves the current frame at once (as flow event 11); the main cycle ends.
[[noreturn]] void App_Exit();
// The exit status App_Main returns when the cycle ends by itself: a run that
// ends because it could not do what it was started for reports a failure.
void App_SetExitStatus(int status);
void App_Shutdown();
const char* App_GetVersion();
void App_RunNetworkInterrupt();
void App_PollNetworkWhileLoading(const char* text);
// The first flow event the start-up requests (2, 10 or 4).
int App_GetFirstFlowEvent();
// The first flow event that the switches and the intro flag call for.
int App_ChooseFirstFlowEvent();
// Save game named on the command line: when the line names one, fills the
// four numbers and returns 1; 0 otherwise. The file name is the argument's
// part after the last '/', '\\' or ':'.
int App_ParseSaveGameArgument(const char* commandLine, int numbers[4]);
// Applies a save game named on the command line (chdir to the executable's
// folder, start profile, save slot, "level%d"). Returns 1 when one was found.
int App_ApplySaveGameArgument();

// The internal exception that carries a frame exit (App_Exit and the quit
// flow events) back to App_RunFrame.
struct AppFrameExit {
    int code;
};
