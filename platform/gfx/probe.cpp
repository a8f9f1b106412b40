// Graphics probe: opens and closes a hidden window with the OpenGL context
// that the device layer draws through.
#include "platform/probe.h"

#include <SDL.h>

static int plat_graphicsProbe = -1;  // -1 until asked

int Plat_CanOpenGraphicsDevice() {
    if (plat_graphicsProbe >= 0) {
        return plat_graphicsProbe;
    }
    plat_graphicsProbe = 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Leave the video subsystem as it was found.
    const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!videoWasUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return plat_graphicsProbe;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window != nullptr) {
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context != nullptr) {
            plat_graphicsProbe = 1;
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    if (!videoWasUp) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return plat_graphicsProbe;
}
