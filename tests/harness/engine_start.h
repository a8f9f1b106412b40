// Build support: the engine start-up list that tests, benchmarks and fuzz
// entries share, so that a new subsystem joins the list in one place.
#pragma once

namespace tv {

// The parts of the engine the helper brings up, in the order it starts them.
enum EnginePart : unsigned {
    ENGINE_MEM = 1u << 0,           // memory manager (Mem_FreeAll on stop)
    ENGINE_WARNING_LOG = 1u << 1,   // warning log (nothing to stop)
    ENGINE_FILES = 1u << 2,         // file layer
    ENGINE_RESOURCES = 1u << 3,     // resource manager
    ENGINE_CONSOLES = 1u << 4,      // debug consoles and empty command lists
    ENGINE_SCRIPT = 1u << 5,        // script symbols
    ENGINE_TASKS = 1u << 6,         // task system
    ENGINE_OBJECT_LAYER = 1u << 7,  // object types, object layer and delayed runs
};

// Everything a test of the engine core expects to be running.
constexpr unsigned ENGINE_CORE = ENGINE_MEM | ENGINE_WARNING_LOG | ENGINE_FILES | ENGINE_RESOURCES |
                                 ENGINE_CONSOLES | ENGINE_SCRIPT | ENGINE_TASKS;

// Starts the named parts, in the fixed order above.
void Engine_Start(unsigned parts);
// Stops the named parts in the reverse order; with ENGINE_MEM every block
// still held is freed last.
void Engine_Stop(unsigned parts);

}  // namespace tv
