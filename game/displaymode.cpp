// The game's display mode from the active profile.
#include "game/displaymode.h"

#include <cstdio>

#include "core/app.h"
#include "menus/config.h"
#include "render/direct3d.h"
#include "render/display.h"

// Starts from fixed defaults, which an active profile replaces together with the adapter name, and
// sets the clear colour before handing the mode over.
void Game_SetDisplayModeFromProfile() {
    if (App_GetWindow() == nullptr) {
        return;
    }
    DisplayMode mode{};
    mode.width = 1024;
    mode.height = 768;
    mode.bits = 32;
    if (const PlayerProfile* profile = Config_GetActivePlayerProfile()) {
        mode.width = profile->width;
        mode.height = profile->height;
        mode.bits = profile->depth;
        // Copies at most 127 characters, or fewer if adapterId is smaller, and always terminates;
        // without a profile adapterId stays zeroed.
        std::snprintf(mode.adapterId, sizeof(mode.adapterId), "%.127s", profile->deviceName);
    }
    mode.flagWord = 1;
    mode.flagA = 1;
    mode.flagB = 1;
    mode.renderMode = Direct3D_GetModeIndex();
    Display_SetClearColour(170, 132, 132);
    Display_SetMode(&mode);
}
