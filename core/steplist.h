// Ordered registration lists: a table of rows, each a step's name, its call
// and the call that undoes it, run forwards at start-up and undone backwards
// at shutdown, reporting each name to an optional trace hook before the call.
//
// Every entry point (the game, the dedicated server, the tool, tests,
// benchmarks and fuzz entries) walks the same lists. What an entry point
// brings up is its profile: a set of the parts below. Each row names the
// part it belongs to and runs only while that part is in the active set; a
// row that runs a list of its own belongs to every part, so that the walk
// reaches the rows inside it.
#pragma once

#include <cstddef>
#include <cstdint>

enum StepPart : uint32_t {
    STEP_PART_REPORTS = 1u << 0,       // failure handlers, crash report, map file, the warning log's file
    STEP_PART_MEM = 1u << 1,           // memory manager and the math tables
    STEP_PART_WARNING_LOG = 1u << 2,   // the warning table
    STEP_PART_CONSOLES = 1u << 3,      // debug consoles and empty command lists
    STEP_PART_CHANNELS = 1u << 4,      // the render, sound, network and telnet output channels
    STEP_PART_FILES = 1u << 5,         // file layer
    STEP_PART_RESOURCES = 1u << 6,     // resource manager
    STEP_PART_DEVICES = 1u << 7,       // display, textures, fonts, timer, sorting
    STEP_PART_SCRIPT = 1u << 8,        // script symbols
    STEP_PART_TASKS = 1u << 9,         // task system
    STEP_PART_OBJECT_LAYER = 1u << 10, // root object layer and delayed runs
    STEP_PART_PARAMS = 1u << 11,       // parameters, core types and their loaders, id registry, saved state
    STEP_PART_TYPES = 1u << 12,        // the engine's other modules, types and events (render objects, world types)
    STEP_PART_GAME = 1u << 13,         // the game's registrations (app/app_subsystems.cpp), which read the game folder
    STEP_PART_PERIPHERALS = 1u << 14,  // network, sound, keyboard, text input, mouse and joysticks
};
constexpr uint32_t STEP_PARTS_ALL = (1u << 15) - 1;

struct StepListRow {
    const char* name;
    void (*run)();   // NULL: a step of the undoing only
    void (*undo)();  // NULL: nothing to undo
    uint32_t parts = STEP_PART_TYPES;
};

// Called with each step's name before its call (NULL: no trace).
using StepListTrace = void (*)(const char* step);

// The parts the walks run (STEP_PARTS_ALL until set).
void StepList_SetParts(uint32_t parts);
uint32_t StepList_GetParts();
// Whether a row of these parts runs under the active set.
bool StepList_Wanted(uint32_t parts);

// Runs the rows' calls in order, skipping rows without one and rows of
// parts outside the active set.
void StepList_Run(const StepListRow* rows, size_t count, StepListTrace trace);
// Runs the rows' undoing calls in reverse order, with the same skips.
void StepList_Undo(const StepListRow* rows, size_t count, StepListTrace trace);
