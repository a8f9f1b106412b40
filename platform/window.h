// Window, messages, message box, single-instance lock and clocks.
//
// The engine sees one top-level window and a queue of window messages shaped
// like the ones its handlers were written for: a message number, a wParam and
// an lParam, with the numeric values below. The platform layer translates the
// window system's events into them.
#pragma once

#include <cstdint>

// An open top-level window (opaque to the engine).
struct PlatWindow;

// One window message.
struct PlatMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A window procedure: returns the message's result.
using PlatWindowProc = intptr_t (*)(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Message numbers.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

// WM_SYSCOMMAND commands (compared after masking the low 4 bits).
constexpr uintptr_t SC_SCREENSAVE = 0xF140;

// Virtual key codes carried in wParam of the key messages.
constexpr uintptr_t VK_BACK = 0x08;
constexpr uintptr_t VK_TAB = 0x09;
constexpr uintptr_t VK_RETURN = 0x0D;
constexpr uintptr_t VK_SHIFT = 0x10;
constexpr uintptr_t VK_CONTROL = 0x11;
constexpr uintptr_t VK_MENU = 0x12;
constexpr uintptr_t VK_PAUSE = 0x13;
constexpr uintptr_t VK_CAPITAL = 0x14;
constexpr uintptr_t VK_ESCAPE = 0x1B;
constexpr uintptr_t VK_SPACE = 0x20;
constexpr uintptr_t VK_PRIOR = 0x21;
constexpr uintptr_t VK_NEXT = 0x22;
constexpr uintptr_t VK_END = 0x23;
constexpr uintptr_t VK_HOME = 0x24;
constexpr uintptr_t VK_LEFT = 0x25;
constexpr uintptr_t VK_UP = 0x26;
constexpr uintptr_t VK_RIGHT = 0x27;
constexpr uintptr_t VK_DOWN = 0x28;
constexpr uintptr_t VK_INSERT = 0x2D;
constexpr uintptr_t VK_DELETE = 0x2E;
constexpr uintptr_t VK_F1 = 0x70;
constexpr uintptr_t VK_F4 = 0x73;

// --- Message box ---------------------------------------------------------------
// Shows a modal error box with the given caption and text. Without a display,
// or once Plat_SetMessageBoxQuiet(1) was called, the text goes to standard
// error instead; the text is also always written to standard error.
void Plat_MessageBox(const char* caption, const char* text);
void Plat_SetMessageBoxQuiet(int quiet);
// A box with OK and Cancel: 1 for OK, 0 for Cancel. Without a display, or
// when quiet, the text goes to standard error and the answer is OK.
int Plat_MessageBoxOkCancel(const char* caption, const char* text);

// --- Single-instance lock ---------------------------------------------------------
// Takes the lock named `name` (a lock file in $XDG_RUNTIME_DIR, else /tmp).
// Returns 1 when taken, 0 when another process holds it, -1 when the lock
// file cannot be made or locked. The lock goes with the process, also on a crash.
int Plat_AcquireInstanceLock(const char* name);
void Plat_ReleaseInstanceLock();
// Why the last Plat_AcquireInstanceLock returned -1: the lock file and the
// system's reason; empty after a success or a lock held elsewhere.
const char* Plat_GetInstanceLockError();

// --- Window --------------------------------------------------------------------------
// Starts the window system. Returns 0 when no display can be opened.
int Plat_InitVideo();
void Plat_QuitVideo();
// 1 while the window system is up.
int Plat_IsVideoUp();
// The desktop's size; 0 (and nothing written) when the window system is
// down or does not know it.
int Plat_GetDesktopSize(int* width, int* height);
// Size of the screen the window opens on; 640 by 480 when unknown.
void Plat_GetScreenSize(int* width, int* height);
// Creates the main window, visible, at (x, y) with the given client size:
// framed, or borderless when `popup` is set. Sends WM_CREATE through `proc`.
// NULL on failure.
PlatWindow* Plat_CreateWindow(const char* title, int x, int y, int width, int height, int popup,
                              PlatWindowProc proc);
void Plat_DestroyWindow(PlatWindow* window);
void Plat_SetWindowTitle(PlatWindow* window, const char* title);
// The window title as the window system holds it ("" for NULL).
const char* Plat_GetWindowTitle(PlatWindow* window);
void Plat_ShowCursor(int show);

// --- Placement, styles and the OpenGL context -------------------------------------
// Window style bit that makes the window a borderless popup (the fullscreen
// style); without it the window is framed.
constexpr uint32_t PLAT_STYLE_POPUP = 0x80000000u;
// Places the window's client area at (x, y) with the given size and shows it.
void Plat_SetWindowRect(PlatWindow* window, int x, int y, int width, int height);
// The client area's position and size.
void Plat_GetWindowRect(PlatWindow* window, int* x, int* y, int* width, int* height);
// The frame the window system adds around a client area of a window with the
// style: the widths of the left, top, right and bottom edges (0 for a popup).
void Plat_GetWindowFrame(PlatWindow* window, uint32_t style, int* left, int* top, int* right, int* bottom);
// Framed or borderless after the style; `fullscreen` covers the screen.
void Plat_SetWindowStyle(PlatWindow* window, uint32_t style, int fullscreen);
void Plat_SetWindowSizeLimits(PlatWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight);
void Plat_FocusWindow(PlatWindow* window);
// Display modes of the screen the window opens on: size, bits per pixel
// and refresh rate. Returns how many were written (at most `max`).
struct PlatDisplayMode {
    int width;
    int height;
    int bits;
    int refresh;
};
int Plat_GetDisplayModes(PlatDisplayMode* modes, int max);
// Refresh rate of the screen in hertz (0 when unknown).
int Plat_GetRefreshRate();
// Makes an OpenGL context on the window: core profile at least major.minor,
// depth 24, stencil 8, double-buffered, and makes it current. Returns 1 on
// success; 0 with the version asked for and what the driver gave in `error`.
int Plat_CreateGLContext(PlatWindow* window, int major, int minor, char* error, int errorSize);
void Plat_DeleteGLContext(PlatWindow* window);
// 1 while a context exists (destroying the window deletes it).
int Plat_HasGLContext();
// Entry point of the current OpenGL library (NULL when unknown).
void* Plat_GetGLProcAddress(const char* name);
// Shows the back buffer of the window's context.
void Plat_SwapWindow(PlatWindow* window);
// 0 presents at once, 1 waits for the vertical retrace.
void Plat_SetSwapInterval(int interval);
// Size of the window's drawable area in pixels.
void Plat_GetDrawableSize(PlatWindow* window, int* width, int* height);

// --- Messages ----------------------------------------------------------------------------
// Takes the next message: posted messages first, then translated window
// events. A SIGINT or SIGTERM yields one WM_QUIT with exit code 0.
// Returns 0 when the queue is empty.
int Plat_PeekMessage(PlatMessage* message);
// Queues a message for the main cycle (the window is implied: there is one).
void Plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// The default handling of a message the application does not handle itself.
intptr_t Plat_DefWindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Installs the SIGINT and SIGTERM handlers (they only set a flag).
void Plat_InstallQuitSignals();
// 1 once SIGINT or SIGTERM arrived.
int Plat_QuitRequested();

// --- Clocks and process ----------------------------------------------------------------
// Counts per second of the high-resolution counter; 1 when there is one.
int Plat_QueryCounterFrequency(uint64_t* countsPerSecond);
// The high-resolution counter; 1 on success.
int Plat_QueryCounter(uint64_t* count);
// Milliseconds of the monotonic clock, wrapping at 2^32.
uint32_t Plat_GetTickCount();
// Milliseconds of a monotonic clock since its first use, wrapping at 2^32.
uint32_t Plat_GetMilliseconds();
// Nanoseconds of the monotonic clock.
uint64_t Plat_GetNanoseconds();
void Plat_Sleep(uint32_t milliseconds);
// Folder of the running executable ("" when unknown), without a trailing '/'.
const char* Plat_GetExecutableDir();
// Changes the working directory; 1 on success.
int Plat_SetCurrentDirectory(const char* path);
// English name of the user's country from the locale settings ("" when unknown).
void Plat_GetLocaleCountryName(char* out, int size);
// Ends the process at once with the exit code.
[[noreturn]] void Plat_ExitProcess(int code);
