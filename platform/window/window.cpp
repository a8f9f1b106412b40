// Window layer over SDL2: the main window, window events translated into
// window messages, the message box, the single-instance lock, the quit
// signals and the clocks.
#include "platform/window.h"
#include "platform/input.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

struct PlatWindow {
    SDL_Window* sdl;
    PlatWindowProc proc;
    // The offscreen driver draws into a surface made once at the window's first
    // size: a later resize changes what SDL reports, never the surface itself.
    bool fixedSurface;
    int surfaceWidth, surfaceHeight;
};

// ---------------------------------------------------------------------------
// Message box

static int plat_boxQuiet;
static int plat_videoUp;

void Plat_SetMessageBoxQuiet(int quiet) { plat_boxQuiet = quiet; }

/*
Plat_MessageBox: a modal box only where a display can show one; the text
always reaches standard error too, so headless runs and logs keep it.
*/
void Plat_MessageBox(const char* caption, const char* text) {
    const char* c = caption ? caption : "";
    const char* t = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", c, t);
    std::fflush(stderr);
    if (plat_boxQuiet) {
        return;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool offscreen = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (offscreen || !display) {
        return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c, t, nullptr);
}

/*
Plat_MessageBoxOkCancel: the same rules as Plat_MessageBox; a run that
cannot show a box (headless, quiet, or the box failing) answers OK so that
it carries on.
*/
int Plat_MessageBoxOkCancel(const char* caption, const char* text) {
    const char* c = caption ? caption : "";
    const char* t = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", c, t);
    std::fflush(stderr);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool offscreen = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (plat_boxQuiet || offscreen || !display) {
        return 1;
    }
    const SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_WARNING, nullptr, c, t, 2, buttons, nullptr};
    int pressed = 1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        return 1;
    }
    return pressed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Single-instance lock

static int plat_lockFd = -1;
static char plat_lockError[640];

/*
Plat_AcquireInstanceLock: an exclusive flock on the lock file. Only a lock
held by another process answers 0; every other failure answers -1 and
leaves its reason for Plat_GetInstanceLockError, so that the caller does not
mistake a broken lock file for a second instance.
*/
int Plat_AcquireInstanceLock(const char* name) {
    plat_lockError[0] = '\0';
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] == '\0' || access(dir, W_OK) != 0) {
        dir = "/tmp";
    }
    char path[512];
    int n = std::snprintf(path, sizeof(path), "%s/%s.lock", dir, name ? name : "lock");
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        std::snprintf(plat_lockError, sizeof(plat_lockError), "lock file name too long: %s/%s.lock", dir,
                      name ? name : "lock");
        return -1;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::snprintf(plat_lockError, sizeof(plat_lockError), "cannot open %s: %s", path, std::strerror(errno));
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return 0;
        }
        std::snprintf(plat_lockError, sizeof(plat_lockError), "cannot lock %s: %s", path, std::strerror(error));
        return -1;
    }
    plat_lockFd = fd;
    return 1;
}

const char* Plat_GetInstanceLockError() { return plat_lockError; }

void Plat_ReleaseInstanceLock() {
    if (plat_lockFd >= 0) {
        flock(plat_lockFd, LOCK_UN);
        close(plat_lockFd);
        plat_lockFd = -1;
    }
}

// ---------------------------------------------------------------------------
// Quit signals

static volatile sig_atomic_t plat_quitSignal;
static bool plat_quitDelivered;

static void Plat_OnQuitSignal(int signal) { plat_quitSignal = 1; }

void Plat_InstallQuitSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = Plat_OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Plat_QuitRequested() { return plat_quitSignal != 0; }

// ---------------------------------------------------------------------------
// Window

int Plat_InitVideo() {
    if (plat_videoUp) {
        return 1;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Video: %s\n", SDL_GetError());
        return 0;
    }
    // Without a display the window system falls back to a driver that shows
    // nothing. That is only wanted when it was asked for by name.
    const char* current = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    bool headless = current != nullptr && (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0);
    if (headless && (requested == nullptr || std::strcmp(requested, current) != 0)) {
        std::fprintf(stderr, "Video: no display (only the %s driver could start)\n", current);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    plat_videoUp = 1;
    return 1;
}

int Plat_IsVideoUp() { return plat_videoUp; }

int Plat_GetDesktopSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (!plat_videoUp || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        return 0;
    }
    *width = mode.w;
    *height = mode.h;
    return 1;
}

void Plat_QuitVideo() {
    if (plat_videoUp) {
        // Only the video part: the input layer keeps its own subsystems.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        plat_videoUp = 0;
    }
}

void Plat_GetScreenSize(int* width, int* height) {
    *width = 640;
    *height = 480;
    SDL_DisplayMode mode;
    if (plat_videoUp && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

PlatWindow* Plat_CreateWindow(const char* title, int x, int y, int width, int height, int popup,
                              PlatWindowProc proc) {
    if (!plat_videoUp) {
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_SHOWN | (popup ? SDL_WINDOW_BORDERLESS : 0);
    // The renderer draws through OpenGL into this window; where no OpenGL
    // is available the window still opens without it. The window's buffers
    // are chosen as it opens: double-buffered with 24-bit depth and 8-bit
    // stencil, so that the renderer can draw its frame straight into them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (sdl == nullptr) {
        sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    }
    if (sdl == nullptr) {
        std::fprintf(stderr, "Video: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_DisableScreenSaver();
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool fixedSurface = driver != nullptr && std::strcmp(driver, "offscreen") == 0;
    PlatWindow* window = new PlatWindow{sdl, proc, fixedSurface, width, height};
    if (proc != nullptr) {
        proc(window, WM_CREATE, 0, 0);
    }
    return window;
}

void Plat_DestroyWindow(PlatWindow* window) {
    if (window == nullptr) {
        return;
    }
    // The context goes with its window; the graphics device notices.
    Plat_DeleteGLContext(window);
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void Plat_SetWindowTitle(PlatWindow* window, const char* title) {
    if (window != nullptr) {
        SDL_SetWindowTitle(window->sdl, title ? title : "");
    }
}

const char* Plat_GetWindowTitle(PlatWindow* window) {
    return window != nullptr ? SDL_GetWindowTitle(window->sdl) : "";
}

void Plat_ShowCursor(int show) {
    if (plat_videoUp) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

// ---------------------------------------------------------------------------
// Messages

// Posted and translated messages wait here; the ring drops the newest
// message when full rather than growing without bound.
static PlatMessage plat_queue[256];
static int plat_queueHead;
static int plat_queueCount;

void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (plat_queueCount == static_cast<int>(sizeof(plat_queue) / sizeof(plat_queue[0]))) {
        return;
    }
    int at = (plat_queueHead + plat_queueCount) % static_cast<int>(sizeof(plat_queue) / sizeof(plat_queue[0]));
    plat_queue[at] = PlatMessage{message, wParam, lParam};
    plat_queueCount++;
}

static bool Plat_TakeQueued(PlatMessage* message) {
    if (plat_queueCount == 0) {
        return false;
    }
    *message = plat_queue[plat_queueHead];
    plat_queueHead = (plat_queueHead + 1) % static_cast<int>(sizeof(plat_queue) / sizeof(plat_queue[0]));
    plat_queueCount--;
    return true;
}

// Virtual key of an SDL key; 0 when the key has none.
static uintptr_t Plat_VirtualKey(SDL_Keycode key) {
    if (key >= 'a' && key <= 'z') {
        return static_cast<uintptr_t>(key - 'a' + 'A');
    }
    if (key >= '0' && key <= '9') {
        return static_cast<uintptr_t>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + static_cast<uintptr_t>(key - SDLK_F1);
    }
    switch (key) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        default: return 0;
    }
}

// Keyboard scan code (set 1) of an SDL scan code, with 0x100 for the
// extended keys; 0 when unknown. It comes from the one key table of the
// input layer, whose DIK codes are these scan codes with 0x80 for extended.
static unsigned Plat_ScanCode(SDL_Scancode code) {
    unsigned dik = Plat_ScancodeToDIK(code);
    return (dik & 0x7Fu) | ((dik & 0x80u) != 0 ? 0x100u : 0u);
}

/*
Plat_TranslateKey: key messages carry the virtual key in wParam and, in
lParam, the repeat count 1, the scan code in bits 16-23, the extended flag
in bit 24, the Alt state in bit 29, the previous state in bit 30 and the
transition in bit 31. With Alt held they are system key messages.
*/
static void Plat_TranslateKey(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || key.keysym.sym == SDLK_LALT || key.keysym.sym == SDLK_RALT;
    unsigned scan = Plat_ScanCode(key.keysym.scancode);
    uint32_t lParam = 1u | ((scan & 0xFFu) << 16);
    if (scan & 0x100u) {
        lParam |= 1u << 24;
    }
    if (alt) {
        lParam |= 1u << 29;
    }
    if (!down || key.repeat) {
        lParam |= 1u << 30;
    }
    if (!down) {
        lParam |= 1u << 31;
    }
    uint32_t message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    Plat_PostMessage(message, Plat_VirtualKey(key.keysym.sym), static_cast<intptr_t>(static_cast<int32_t>(lParam)));
    // The keys that type a control character: the window system's typed
    // text carries none, so their character message follows the key-down
    // here (text entry takes Enter as 13 and Backspace as 8). With Alt held
    // a key types no character.
    if (down && !alt) {
        bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
        uintptr_t character = 0;
        switch (key.keysym.sym) {
            case SDLK_RETURN: case SDLK_KP_ENTER: character = ctrl ? 10 : 13; break;
            case SDLK_BACKSPACE: character = ctrl ? 127 : 8; break;
            case SDLK_TAB: character = 9; break;
            case SDLK_ESCAPE: character = 27; break;
            default: break;
        }
        if (character != 0) {
            Plat_PostMessage(WM_CHAR, character, static_cast<intptr_t>(static_cast<int32_t>(lParam)));
        }
    }
}

// Typed text: one WM_CHAR per character that fits one byte (Latin-1);
// other characters are dropped.
static void Plat_TranslateText(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        unsigned code;
        int length;
        if (*p < 0x80) {
            code = *p;
            length = 1;
        } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            length = 2;
        } else {
            // A longer sequence: skip its continuation bytes.
            length = 1;
            while ((p[length] & 0xC0) == 0x80) {
                length++;
            }
            code = 0x100;
        }
        if (code < 0x100) {
            Plat_PostMessage(WM_CHAR, code, 1);
        }
        p += length;
    }
}

static intptr_t Plat_MouseLParam(int x, int y) {
    uint32_t packed = (static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16);
    return static_cast<intptr_t>(static_cast<int32_t>(packed));
}

static void Plat_TranslateEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            Plat_PostMessage(WM_DESTROY, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                Plat_PostMessage(WM_DESTROY, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                Plat_PostMessage(WM_ACTIVATE, 1, 0);
                Plat_PostMessage(WM_ACTIVATEAPP, 1, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                Plat_PostMessage(WM_ACTIVATE, 0, 0);
                Plat_PostMessage(WM_ACTIVATEAPP, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                // Inactive with the minimised flag in the high word, as the intro screen tests it.
                Plat_PostMessage(WM_ACTIVATE, 0x10000u, 0);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Plat_TranslateKey(event.key);
            break;
        case SDL_TEXTINPUT:
            Plat_TranslateText(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            Plat_PostMessage(WM_MOUSEMOVE, 0, Plat_MouseLParam(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            uint32_t message = 0;
            if (event.button.button == SDL_BUTTON_LEFT) {
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            } else if (event.button.button == SDL_BUTTON_MIDDLE) {
                message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            }
            if (message != 0) {
                Plat_PostMessage(message, 0, Plat_MouseLParam(event.button.x, event.button.y));
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            // The wheel delta (120 per notch) is the high word of wParam.
            int delta = event.wheel.y * 120;
            uintptr_t wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta)))) << 16;
            Plat_PostMessage(WM_MOUSEWHEEL, wParam, 0);
            break;
        }
        default:
            break;
    }
}

int Plat_PeekMessage(PlatMessage* message) {
    if (plat_quitSignal && !plat_quitDelivered) {
        plat_quitDelivered = true;
        *message = PlatMessage{WM_QUIT, 0, 0};
        return 1;
    }
    if (Plat_TakeQueued(message)) {
        return 1;
    }
    if (plat_videoUp) {
        SDL_Event event;
        while (plat_queueCount == 0 && SDL_PollEvent(&event)) {
            Plat_TranslateEvent(event);
        }
    }
    return Plat_TakeQueued(message) ? 1 : 0;
}

intptr_t Plat_DefWindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_CLOSE) {
        Plat_PostMessage(WM_DESTROY, 0, 0);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Clocks and process

uint64_t Plat_GetNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint32_t Plat_GetMilliseconds() {
    static uint64_t base = Plat_GetNanoseconds();
    return static_cast<uint32_t>((Plat_GetNanoseconds() - base) / 1000000ull);
}

void Plat_Sleep(uint32_t milliseconds) {
    struct timespec wait;
    wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR && !plat_quitSignal) {
    }
}

const char* Plat_GetExecutableDir() {
    static char dir[4096];
    ssize_t n = readlink("/proc/self/exe", dir, sizeof(dir) - 1);
    if (n <= 0) {
        dir[0] = '\0';
        return dir;
    }
    dir[n] = '\0';
    char* slash = std::strrchr(dir, '/');
    if (slash != nullptr) {
        *(slash == dir ? slash + 1 : slash) = '\0';
    }
    return dir;
}

int Plat_SetCurrentDirectory(const char* path) { return (path != nullptr && chdir(path) == 0) ? 1 : 0; }

/*
Plat_GetLocaleCountryName: the territory of the locale settings (LC_ALL,
LC_MESSAGES, LANG), named in English through a small table; the code
itself when the table lacks it.
*/
void Plat_GetLocaleCountryName(char* out, int size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    out[0] = '\0';
    const char* locale = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    if (locale == nullptr) {
        return;
    }
    const char* underscore = std::strchr(locale, '_');
    if (underscore == nullptr || std::strlen(underscore) < 3) {
        return;
    }
    char code[3] = {underscore[1], underscore[2], '\0'};
    static const struct {
        const char* code;
        const char* name;
    } countries[] = {
        {"US", "United States"}, {"GB", "United Kingdom"}, {"DE", "Germany"},  {"FR", "France"},
        {"ES", "Spain"},         {"IT", "Italy"},          {"NL", "Netherlands"}, {"SE", "Sweden"},
        {"FI", "Finland"},       {"NO", "Norway"},         {"DK", "Denmark"},  {"PL", "Poland"},
        {"RU", "Russia"},        {"CZ", "Czech Republic"}, {"AT", "Austria"},  {"CH", "Switzerland"},
        {"BE", "Belgium"},       {"PT", "Portugal"},       {"IE", "Ireland"},  {"CA", "Canada"},
        {"AU", "Australia"},     {"NZ", "New Zealand"},    {"JP", "Japan"},    {"CN", "China"},
        {"KR", "Korea"},         {"BR", "Brazil"},         {"MX", "Mexico"},   {"HU", "Hungary"},
    };
    const char* name = code;
    for (const auto& entry : countries) {
        if (std::strcmp(entry.code, code) == 0) {
            name = entry.name;
            break;
        }
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

void Plat_ExitProcess(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

// ---------------------------------------------------------------------------
// Placement, styles and the OpenGL context

// The context made on the window; one window, one context.
static SDL_GLContext plat_glContext;

void Plat_SetWindowRect(PlatWindow* window, int x, int y, int width, int height) {
    if (window == nullptr) {
        return;
    }
    SDL_SetWindowSize(window->sdl, width, height);
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_ShowWindow(window->sdl);
}

void Plat_GetWindowRect(PlatWindow* window, int* x, int* y, int* width, int* height) {
    *x = *y = *width = *height = 0;
    if (window != nullptr) {
        SDL_GetWindowPosition(window->sdl, x, y);
        SDL_GetWindowSize(window->sdl, width, height);
    }
}

/*
Plat_GetWindowFrame: the frame that the window system draws around a framed
window. Only a mapped framed window knows its borders; otherwise none.
*/
void Plat_GetWindowFrame(PlatWindow* window, uint32_t style, int* left, int* top, int* right, int* bottom) {
    *left = *top = *right = *bottom = 0;
    if (window == nullptr || (style & PLAT_STYLE_POPUP) != 0) {
        return;
    }
    if (SDL_GetWindowBordersSize(window->sdl, top, left, bottom, right) != 0) {
        *left = *top = *right = *bottom = 0;
    }
}

void Plat_SetWindowStyle(PlatWindow* window, uint32_t style, int fullscreen) {
    if (window == nullptr) {
        return;
    }
    SDL_SetWindowBordered(window->sdl, (style & PLAT_STYLE_POPUP) != 0 ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Plat_SetWindowSizeLimits(PlatWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    if (window != nullptr) {
        SDL_SetWindowMinimumSize(window->sdl, minWidth, minHeight);
        SDL_SetWindowMaximumSize(window->sdl, maxWidth, maxHeight);
    }
}

void Plat_FocusWindow(PlatWindow* window) {
    if (window != nullptr) {
        SDL_RaiseWindow(window->sdl);
    }
}

int Plat_GetDisplayModes(PlatDisplayMode* modes, int max) {
    if (!plat_videoUp) {
        return 0;
    }
    int count = SDL_GetNumDisplayModes(0);
    int written = 0;
    for (int i = 0; i < count && written < max; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) {
            continue;
        }
        modes[written++] = PlatDisplayMode{mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
    }
    return written;
}

int Plat_GetRefreshRate() {
    SDL_DisplayMode mode;
    if (plat_videoUp && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        return mode.refresh_rate;
    }
    return 0;
}

/*
Plat_CreateGLContext: asks for the core profile of the version; when the
driver refuses, a context of any kind is made once to learn what the driver
does give, so that the failure names both.
*/
int Plat_CreateGLContext(PlatWindow* window, int major, int minor, char* error, int errorSize) {
    if (window == nullptr) {
        std::snprintf(error, errorSize, "OpenGL %d.%d core was asked for, but there is no window", major, minor);
        return 0;
    }
    Plat_DeleteGLContext(window);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    plat_glContext = SDL_GL_CreateContext(window->sdl);
    if (plat_glContext != nullptr) {
        return 1;
    }
    std::string reason = SDL_GetError();
    SDL_GL_ResetAttributes();
    SDL_GLContext any = SDL_GL_CreateContext(window->sdl);
    const char* given = "no context at all";
    if (any != nullptr) {
        using GetStringFn = const unsigned char* (*)(unsigned int);
        auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* version = getString != nullptr ? getString(0x1F02) : nullptr;  // GL_VERSION
        if (version != nullptr) {
            reason = reinterpret_cast<const char*>(version);
            given = reason.c_str();
        }
        SDL_GL_DeleteContext(any);
    }
    std::snprintf(error, errorSize, "OpenGL %d.%d core was asked for; the driver gave %s", major, minor,
                  any != nullptr ? given : reason.c_str());
    return 0;
}

void Plat_DeleteGLContext(PlatWindow* window) {
    if (plat_glContext != nullptr) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(plat_glContext);
        plat_glContext = nullptr;
    }
}

int Plat_HasGLContext() { return plat_glContext != nullptr ? 1 : 0; }

void* Plat_GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void Plat_SwapWindow(PlatWindow* window) {
    if (window != nullptr) {
        SDL_GL_SwapWindow(window->sdl);
    }
}

void Plat_SetSwapInterval(int interval) { SDL_GL_SetSwapInterval(interval); }

void Plat_GetDrawableSize(PlatWindow* window, int* width, int* height) {
    *width = *height = 0;
    if (window != nullptr && window->fixedSurface) {
        // What the frame is presented into, whatever size the window was given since.
        *width = window->surfaceWidth;
        *height = window->surfaceHeight;
    } else if (window != nullptr) {
        SDL_GL_GetDrawableSize(window->sdl, width, height);
    }
}
