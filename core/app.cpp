// The application record.
#include "core/app.h"

#include <cstdio>
#include <cstring>

static AppState app_state;

/*
App_ResetState: the defaults the program starts with.
*/
void App_ResetState() {
    std::memset(&app_state, 0, sizeof(app_state));
    app_state.commandLine = "";
    app_state.fileSystemConfig = "filesys.cfg";
    std::snprintf(app_state.windowTitle, sizeof(app_state.windowTitle), "%s", "Tessavoor");
    app_state.active = 1;
    app_state.fullscreen = 1;
    app_state.intro = 1;
    app_state.compileScripts = 1;
    app_state.objectLightmapsEnabled = 1;
    app_state.terrainLightmapsEnabled = 1;
    app_state.port = -1;
    std::snprintf(app_state.playerName, sizeof(app_state.playerName), "%s", "MR_NOT_NAMED");
}

AppState* App_GetState() {
    if (app_state.commandLine == nullptr) {
        App_ResetState();
    }
    return &app_state;
}

const char* App_GetCommandLine() { return App_GetState()->commandLine; }

void App_SetCommandLine(const char* commandLine) {
    App_GetState()->commandLine = commandLine ? commandLine : "";
}

const char* App_GetTitle() { return App_GetState()->windowTitle; }

void App_SetTitle(const char* title) {
    AppState* app = App_GetState();
    std::snprintf(app->windowTitle, sizeof(app->windowTitle), "%s", title ? title : "");
}

int App_GetCrashOnFatal() { return App_GetState()->crashOnFatal; }
