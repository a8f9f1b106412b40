// Build support: tests, benchmarks and fuzz entries bring the engine up
// through the program's own start-up lists, naming the parts they need.
//
// Every part runs its rows of the program's lists (app/engine_core.cpp,
// app/renderobjects_list.cpp, app/tasktypes.cpp, app/app_subsystems.cpp) in
// the program's order, and Engine_Stop runs their undoing rows in reverse.
// Nothing here calls a row itself: what a test needs beyond the rows is a
// setting read by a row (set before the walk) or an ordinary call after it.
#pragma once

#include "app/startup.h"
#include "core/steplist.h"

namespace tv {

// The parts of the start-up a test may ask for (core/steplist.h).
enum EnginePart : unsigned {
    // Failure handlers of the program (message boxes, or standard error when
    // quiet; they replace a test's own), the locale, the crash handler, the
    // map file and, at stop, the warning log written to the player folder.
    ENGINE_REPORTS = STEP_PART_REPORTS,
    // The math tables and the memory manager; the stop frees every block still held.
    ENGINE_MEM = STEP_PART_MEM,
    // The warning table (nothing to stop).
    ENGINE_WARNING_LOG = STEP_PART_WARNING_LOG,
    // The debug consoles and empty console command lists.
    ENGINE_CONSOLES = STEP_PART_CONSOLES,
    // The consoles' output channels: RenderInfo, SoundInfo, the network's
    // and the telnet channel.
    ENGINE_CHANNELS = STEP_PART_CHANNELS,
    // The file layer and the player folder (the game folder unless told otherwise).
    ENGINE_FILES = STEP_PART_FILES,
    // The resource manager.
    ENGINE_RESOURCES = STEP_PART_RESOURCES,
    // The render modes and their scratch memory, the display (its methods in
    // both render modes, no mode set: see Engine_StartDisplay), palettes,
    // textures, fonts, the vertex queue, the viewport frame list, transform
    // contexts, the timer, the sorted render list and dynamic geometry.
    ENGINE_DEVICES = STEP_PART_DEVICES,
    // The script symbols (and, with ENGINE_REPORTS, the script's handlers).
    ENGINE_SCRIPT = STEP_PART_SCRIPT,
    // The task system.
    ENGINE_TASKS = STEP_PART_TASKS,
    // Parameters, the core types and the object-file natives, the id
    // registry and the saved-state events and types.
    ENGINE_PARAMS = STEP_PART_PARAMS,
    // The root object layer (first-person layer) and delayed runs, with the
    // parameter system.
    ENGINE_OBJECT_LAYER = STEP_PART_OBJECT_LAYER | STEP_PART_PARAMS,
    // The engine's other modules, types and events: the render modules and
    // render, world, sound and effect object types, the task types of the
    // world and the editor, the console tasks and the debugger.
    ENGINE_TYPES = STEP_PART_TYPES,
    // The game's registrations (app/app_subsystems.cpp): missions, menus,
    // options, weapons, humans, the network game... They read the game
    // folder (the current folder's weapons/weapons.res and the rest).
    ENGINE_GAME = STEP_PART_GAME,
    // Networking, sound, keyboard, text input, mouse and joysticks. Sound
    // is silent: the default device is the null driver unless
    // ALSOFT_DRIVERS names another; Sound_SetOutput(PLAT_AUDIO_LOOPBACK)
    // before the start mixes it into memory on request instead.
    ENGINE_PERIPHERALS = STEP_PART_PERIPHERALS,
};

// Everything a test of the engine core expects to be running.
constexpr unsigned ENGINE_CORE = ENGINE_MEM | ENGINE_WARNING_LOG | ENGINE_FILES | ENGINE_RESOURCES |
                                 ENGINE_CONSOLES | ENGINE_SCRIPT | ENGINE_TASKS;
// Every part: the whole start-up of the program.
constexpr unsigned ENGINE_ALL = STEP_PARTS_ALL;

// Runs the program's start-up list with only the named parts.
void Engine_Start(unsigned parts);
// Runs the program's shutdown list with only the named parts; with
// ENGINE_MEM every block still held is freed last. With ENGINE_DEVICES a
// display mode still set is unset first, as the program's shutdown does.
void Engine_Stop(unsigned parts);

// The parts a profile of the program brings up (App_GetProfileParts).
unsigned Engine_ProfileParts(AppProfile profile);
// A profile's whole start-up, with its settings (App_StartProfile: the
// tool's profiles mix sound into memory), and its stop.
void Engine_StartProfile(AppProfile profile);
void Engine_StopProfile(AppProfile profile);

// The harness's window: one for the whole process, made on first use on
// SDL's offscreen driver unless SDL_VIDEODRIVER names another, drawn by the
// software rasteriser in the calling thread. NULL when none could be made.
PlatWindow* Engine_Window();
// Engine_Start with the named parts and the devices on the harness's
// window, then a windowed mode of width x height of the Direct3D render
// mode, as the game sets its own. True when the device opened.
bool Engine_StartDisplay(int width, int height, unsigned parts);
// Engine_Stop of the same parts (the mode is unset first); the program's
// window is the harness's no longer.
void Engine_StopDisplay(unsigned parts);

}  // namespace tv
