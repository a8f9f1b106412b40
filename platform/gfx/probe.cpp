// Graphics probe: asks the window system for the OpenGL library that the
// device layer draws through.
#include "platform/gfx.h"

#include <SDL.h>

static int plat_graphicsProbe = -1;  // -1 until asked

/*
==================
Plat_CanOpenGraphicsDevice

No window is made here: one made and destroyed just before the program's
own window can leave that one unmapped. The video subsystem stays up when
the answer is yes, since the window is made right after.
==================
*/
int Plat_CanOpenGraphicsDevice() {
    if (plat_graphicsProbe >= 0) {
        return plat_graphicsProbe;
    }
    plat_graphicsProbe = 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return plat_graphicsProbe;
    }
    if (SDL_GL_LoadLibrary(nullptr) == 0) {
        plat_graphicsProbe = 1;
        SDL_GL_UnloadLibrary();
    } else {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return plat_graphicsProbe;
}
