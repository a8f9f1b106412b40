// Graphics probe: asks the window system for the OpenGL library that the
// device layer draws through.
#include "platform/gfx.h"

#include <SDL.h>

static int plat_graphicsProbe = -1;  // -1 until asked

/*
==================
Plat_CanOpenGraphicsDevice

The answer is whether a 3.3 core context can be made. The video
subsystem stays up when the answer is yes, since the window is made right
after.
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
    // A hidden window is never mapped, so it cannot disturb the program's
    // own; the answer is yes only when it takes a 3.3 core context.
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window != nullptr) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context != nullptr) {
            plat_graphicsProbe = 1;
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    if (plat_graphicsProbe == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return plat_graphicsProbe;
}
