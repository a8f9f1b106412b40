// The application record: the process-wide facts that the command-line
// switches and the start-up set.
#pragma once

#include <cstdint>

struct AppState {
    const char* commandLine;
    const char* fileSystemConfig;
    char windowTitle[256];
    uint8_t running;
    int32_t active;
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
    char serverAddress[17];
    char playerName[65];
    char joinPassword[65];
    int32_t port;
    char localeCountry[256];
};

AppState* App_GetState();
void App_ResetState();
const char* App_GetCommandLine();
void App_SetCommandLine(const char* commandLine);
const char* App_GetTitle();
void App_SetTitle(const char* title);
int App_GetCrashOnFatal();
