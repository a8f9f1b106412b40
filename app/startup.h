// The engine's start-up and shutdown lists, and the profiles through which
// every entry point brings the engine up.
//
// The program's start-up list (app_subsystems.cpp) is walked by all of them:
// its first row, TaskTypes_RegisterAll, runs the task-type list, whose first
// row, ObjectSystem_Init, runs the render-object list, whose first row,
// Core_Init, runs the engine core's list. A profile is the set of parts
// (core/steplist.h) an entry point brings up; rows of other parts are skipped.
#pragma once

#include <cstdint>

#include "core/steplist.h"
#include "platform/window.h"

// Who starts the engine.
enum AppProfile {
    APP_PROFILE_GAME,       // the program with its window: every part
    APP_PROFILE_DEDICATED,  // the dedicated server: every part, no window, no lock
    APP_PROFILE_TOOL,       // tessavoor-tool's level and game commands: every part, no window, failures on
                            // standard error, sound into memory
    APP_PROFILE_TOOL_ENGINE,   // its model and object commands: the engine without the game's registrations
    APP_PROFILE_TOOL_DISPLAY,  // its drawing commands: files, resources, script and the display's devices
    APP_PROFILE_TOOL_FILES,    // its file commands: files, resources and script, nothing of the game folder
};

// The parts each profile brings up.
uint32_t App_GetProfileParts(AppProfile profile);

// Runs the start-up list under a set of parts; App_StopEngine runs the
// shutdown list under the same set. The game's App_Init and App_Shutdown
// run them with every part; tests, benchmarks and fuzz entries with the
// parts they need.
void App_StartEngine(uint32_t parts);
void App_StopEngine(uint32_t parts);

// A profile's whole start-up: its settings (the tool's quiet failures and
// sound into memory), then App_StartEngine with its parts.
void App_StartProfile(AppProfile profile);
void App_StopProfile(AppProfile profile);

// --- The lists' composite rows ------------------------------------------------------------
// The engine core: failure handlers, crash report, tables, memory, output
// channels, files, render modes and display, resources, palettes, textures,
// fonts, networking, sound, strips, input, transform context, timer, sorting
// and dynamic geometry, in this order; Core_Quit undoes it in reverse.
void Core_Init();
void Core_Quit();
// Called with each row's name as the engine core's list runs or undoes it
// (NULL: no trace).
void Core_SetTrace(StepListTrace trace);
// The size in bytes of the render scratch block (the frame's queued
// primitive records) that the devices' start allocates: 524288 unless set
// (0: that size again). Read at each start; a benchmark that queues more
// in a frame than the game does sets it before the start.
void Core_SetRenderScratchSize(uint32_t bytes);
// The engine start-up of the render-object initialisation: Core_Init,
// Script_Init and QTask_Init in this order; Engine_Quit undoes it.
void Engine_Init();
void Engine_Quit();

// The object system's start-up: the render objects (and with them the
// engine core), the events Deactivate, Activate and GetState, the animation
// triggers and the LZ codec in compression slot 0.
void ObjectSystem_Init();
void ObjectSystem_Quit();

// The render-object layer: the engine core, then the render modules and the
// render, world, sound and effect object types in their fixed order.
void RenderObjects_Init();
// The render modules and object types (the sixth row of RenderObjects_Init).
void RenderObjects_RegisterTypes();
void RenderObjects_UnregisterTypes();
void RenderObjects_Quit();

// Called with each step's name as the render-object list runs it, and again
// for each undoing step at shutdown (NULL: no trace).
using RenderObjectsTrace = void (*)(const char* step);
void RenderObjects_SetTrace(RenderObjectsTrace trace);

// The program's own start in this process without its instance lock and
// message boxes, for the tool's play, tests and benchmarks: the command line
// (kept by pointer while the program runs), the settings and switches as the
// program's entry reads them, sound mixed into memory, and (unless the
// command line asks for the dedicated server) a window of the given size on
// SDL's offscreen driver unless another is set. App_Init is the caller's.
// False when no window could be opened.
bool App_StartHeadless(const char* commandLine, int width, int height);

// A window of the given size for a run without a screen: on SDL's offscreen
// driver unless SDL_VIDEODRIVER names another, fullscreen as the program's
// state says, its messages to `proc`. NULL when none could be made.
PlatWindow* App_CreateHeadlessWindow(const char* title, int width, int height, PlatWindowProc proc);
// A windowed mode of the given size of the Direct3D render mode on the
// program's window, as the game sets its own once the devices are up.
void App_SetWindowedMode(int width, int height);
