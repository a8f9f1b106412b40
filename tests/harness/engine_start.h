// Build support: tests, benchmarks and fuzz entries bring the engine up
// through the program's own start-up lists, naming the parts they need.
#pragma once

#include "core/steplist.h"

namespace tv {

// The parts of the start-up a test may ask for (core/steplist.h); each
// brings its rows of the program's lists, in the program's order.
enum EnginePart : unsigned {
    ENGINE_MEM = STEP_PART_MEM,                    // memory manager (Mem_FreeAll on stop)
    ENGINE_WARNING_LOG = STEP_PART_WARNING_LOG,    // warning table (nothing to stop)
    ENGINE_FILES = STEP_PART_FILES,                // file layer
    ENGINE_RESOURCES = STEP_PART_RESOURCES,        // resource manager
    ENGINE_CONSOLES = STEP_PART_CONSOLES,          // debug consoles and empty command lists
    ENGINE_SCRIPT = STEP_PART_SCRIPT,              // script symbols
    ENGINE_TASKS = STEP_PART_TASKS,                // task system
    ENGINE_PARAMS = STEP_PART_PARAMS,              // parameters, core types, object files, id registry, saved state
    // root object layer and delayed runs, with the parameter system
    ENGINE_OBJECT_LAYER = STEP_PART_OBJECT_LAYER | STEP_PART_PARAMS,
};

// Everything a test of the engine core expects to be running.
constexpr unsigned ENGINE_CORE = ENGINE_MEM | ENGINE_WARNING_LOG | ENGINE_FILES | ENGINE_RESOURCES |
                                 ENGINE_CONSOLES | ENGINE_SCRIPT | ENGINE_TASKS;

// Runs the program's start-up list with only the named parts.
void Engine_Start(unsigned parts);
// Runs the program's shutdown list with only the named parts; with
// ENGINE_MEM every block still held is freed last.
void Engine_Stop(unsigned parts);

}  // namespace tv
