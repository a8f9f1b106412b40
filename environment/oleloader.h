// OLELoader: the task a level's object file places to give the level a tile
// terrain. It holds the terrain's base file name, loads the terrain into the
// current world when its parameters are applied and unloads it (with the
// terrain-editing tasks that depend on it) when it is deleted or reloaded.
#pragma once

#include <cstdint>

#include "core/qtask.h"

constexpr int32_t OLELOADER_NAME_SIZE = 256;

struct OLELoader {
    QTask task;
    char terrainFilename[OLELOADER_NAME_SIZE];   // "Terrain filename": base name without extension
    uint8_t autoLoad;                            // "AutoLoad"
    uint8_t load;                                // "Load" (push button)
    uint8_t unload;                              // "Unload" (push button)
    int32_t created;                             // 1 from creation on
    // 1 while the named terrain's ".tex" was not found; the name is kept so
    // that saving the level does not lose it, and the warning shows once.
    int32_t missing;
};

void OLELoader_Load(OLELoader* loader);
void OLELoader_Unload(OLELoader* loader);
void OLELoader_Register();
void OLELoader_Unregister();
uint16_t OLELoader_GetTypeID();
