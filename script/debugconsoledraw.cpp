// The debug console on screen: the module font, the character grid laid out
// from the font and the display, and the per-frame drawing of the window
// tree's rows, the background and the cursor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/timer.h"
#include "render/debugfont.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/texture.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/debugconsoletask_internal.h"
#include "script/script_debugger.h"
#include "script/textbuffer.h"

// The module font and the name it was got under (one count held on it).
static Sprite* consoletask_font;
static char consoletask_fontName[256];
// The last Font name that named nothing usable, reported once.
static char consoletask_fontMissing[256];
// Set when a display mode change took the grid away: the next frame lays
// the console out again.
static int consoletask_relayout;

Sprite* DebugConsoleTask_GetFont() { return consoletask_font; }

/*
ConsoleTask_FontExists: the name is a resource or file that holds a font
(a KZFF image of form FONT that passes the font loader's checks). The name
may come from a saved state file: any other file, or a damaged font, is
refused here rather than handed to the sprite loader, which ends the
program on a file it cannot read.
*/
static bool ConsoleTask_FontExists(const char* name) {
    ResourceNode* node = nullptr;
    if (name[0] == '\0' || !(Resource_Find(name, &node) || File_Exists(name))) {
        return false;
    }
    FontEntry* entry = Font_Find(name);
    if (entry != nullptr && entry->font != nullptr) {
        return true;
    }
    size_t size = 0;
    void* data = Resource_Load(name, &size);
    bool font = data != nullptr && KZFF_CheckImage(data, size) && KZFF_GetForm(data) == KZFF_FourCC("FONT") &&
                Font_CheckImage(data, size);
    if (data != nullptr) {
        Texture_ReleaseResource(name);
    }
    return font;
}

void ConsoleTask_ReleaseFont() {
    if (consoletask_fontName[0] != '\0') {
        Font_ReleaseByName(consoletask_fontName);
    }
    consoletask_font = nullptr;
    consoletask_fontName[0] = '\0';
}

/*
ConsoleTask_UseFont: makes `name` the module font when it names a resource
or a file that loads as a font; true when it does. The count the module
holds moves to the new name.
*/
bool ConsoleTask_UseFont(const char* name) {
    if (consoletask_font != nullptr && std::strcmp(name, consoletask_fontName) == 0) {
        return true;
    }
    if (!ConsoleTask_FontExists(name)) {
        return false;
    }
    Sprite* font = Font_Get(name);
    if (font == nullptr) {
        // The cache keeps a count for the name even when nothing loaded.
        Font_ReleaseByName(name);
        return false;
    }
    ConsoleTask_ReleaseFont();
    consoletask_font = font;
    std::snprintf(consoletask_fontName, sizeof(consoletask_fontName), "%s", name);
    return true;
}

/*
ConsoleTask_ChooseFont: the font the Font name parameter names, else the
built-in debug font. A name that gives no font is said once on the
console's own channel.
*/
static void ConsoleTask_ChooseFont(DebugConsoleTask* console) {
    console->fontName[sizeof(console->fontName) - 1] = '\0';
    if (ConsoleTask_UseFont(console->fontName)) {
        consoletask_fontMissing[0] = '\0';
        return;
    }
    if (std::strcmp(console->fontName, consoletask_fontMissing) != 0) {
        std::snprintf(consoletask_fontMissing, sizeof(consoletask_fontMissing), "%s", console->fontName);
        if (DebugConsole_Push(console->ownConsole)) {
            DebugConsole_Printf("Font \"%s\" not found; using \"%s\".\n", console->fontName, DEBUGFONT_NAME);
            DebugConsole_Pop();
        }
    }
    if (std::strcmp(consoletask_fontName, DEBUGFONT_NAME) != 0 || consoletask_font == nullptr) {
        ConsoleTask_UseFont(DEBUGFONT_NAME);
    }
}

// A mode change frees every loaded font: the handle is got again.
static Sprite* ConsoleTask_RefreshFont() {
    if (consoletask_fontName[0] == '\0') {
        return nullptr;
    }
    consoletask_font = Font_Get(consoletask_fontName);
    Font_ReleaseByName(consoletask_fontName);
    return consoletask_font;
}

void DebugConsoleTask_FreeRows(DebugConsoleTask* console) {
    for (int32_t i = 0; i < console->rows; i++) {
        if (console->rowObjects != nullptr) {
            TextObj_Free(console->rowObjects[i]);
        }
        if (console->rowStrings != nullptr) {
            Mem_Free(console->rowStrings[i]);
        }
    }
    if (console->rowObjects != nullptr) {
        Mem_Free(console->rowObjects);
        console->rowObjects = nullptr;
    }
    if (console->rowStrings != nullptr) {
        Mem_Free(console->rowStrings);
        console->rowStrings = nullptr;
    }
    if (console->viewportSetUp) {
        Viewport_Free(&console->viewport);
        console->viewportSetUp = 0;
    }
    console->rows = 0;
    console->columns = 0;
}

/*
DebugConsoleTask_Layout: rows = screen height / line height and columns =
screen width / the width of a blank, both truncated; a text object at the
left edge of every row and a blank row string of columns + 1 bytes.
*/
void DebugConsoleTask_Layout(DebugConsoleTask* console) {
    consoletask_relayout = 0;
    if (Direct3D_IsDeviceLost() || !Display_IsModeSet() || RenderMode_GetCurrent() < 0) {
        return;
    }
    ConsoleTask_ChooseFont(console);
    Sprite* font = ConsoleTask_RefreshFont();
    if (font == nullptr) {
        return;
    }
    int32_t lineHeight = Font_GetHeight(font);
    int32_t spaceWidth = Font_GetStringWidth(font, " ");
    const DisplayMode* mode = Display_GetMode();
    if (lineHeight <= 0 || spaceWidth <= 0 || mode->width <= 0 || mode->height <= 0) {
        return;
    }
    int32_t rows = static_cast<int32_t>(static_cast<float>(mode->height) / static_cast<float>(lineHeight));
    int32_t columns = static_cast<int32_t>(static_cast<float>(mode->width) / static_cast<float>(spaceWidth));
    if (rows <= 0 || columns <= 0) {
        return;
    }
    console->rowObjects = static_cast<TextObj**>(Mem_Alloc(alignof(TextObj*), sizeof(TextObj*) * rows));
    console->rowStrings = static_cast<char**>(Mem_Alloc(alignof(char*), sizeof(char*) * rows));
    for (int32_t i = 0; i < rows; i++) {
        console->rowObjects[i] = TextObj_Create(font, 0.0f, static_cast<float>(i * lineHeight), "");
        console->rowStrings[i] = static_cast<char*>(Mem_Alloc(1, static_cast<size_t>(columns) + 1));
        std::memset(console->rowStrings[i], ' ', static_cast<size_t>(columns));
        console->rowStrings[i][columns] = '\0';
    }
    console->rows = rows;
    console->columns = columns;
    Viewport_Setup(&console->viewport, 1);
    ViewportRect rect{0.0f, 0.0f, static_cast<float>(mode->width), static_cast<float>(mode->height)};
    Viewport_SetRect(&console->viewport, &rect);
    console->viewportSetUp = 1;
}

// The console's rows go with the fonts when the display mode changes; the
// next frame lays them out for the new mode.
void ConsoleTask_ModeChange() {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        // Also a console laid out before there was a display gets its grid.
        DebugConsoleTask_FreeRows(console);
        consoletask_relayout = 1;
    }
    consoletask_font = nullptr;
}

static float ConsoleTask_Scale(float component) { return std::min(component, 1.0f) * 128.0f; }

/*
DebugConsoleTask_Draw: the root window writes the leaves' text into the row
strings; the rows are then drawn as text over the current window's
background, with the cursor, in the console's own full-screen viewport.
Titles and command lines stay for the Titlebar lifetime after the console
stops being active. Everything is drawn at once, in one run of strips: a
full console is thousands of glyphs, more than the frame's scratch memory
holds beside the HUD and menus, so none of it is queued there.
*/
void DebugConsoleTask_Draw() {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    if (console == nullptr) {
        return;
    }
    uint32_t now = Timer_GetTime();
    if (!console->visible && !console->consoleActive) {
        console->titleTimeBase = now;
        return;
    }
    ScriptDebugger_UpdateWatch();
    if (consoletask_relayout && console->rows == 0) {
        DebugConsoleTask_Layout(console);
    }
    DebugConsoleWindow* root = nullptr;
    if (console->rows == 0 || DebugConsoleWindow_GetChildren(&console->task, &root, nullptr) == 0) {
        return;
    }
    Sprite* font = consoletask_font;
    if (font == nullptr) {
        return;
    }
    if (console->consoleActive) {
        console->titleTimeBase = now;
    }
    ConsoleDrawResult result{};
    ConsoleDrawInfo info{};
    info.rows = console->rowStrings;
    info.x = 0;
    info.y = 0;
    info.width = console->columns;
    info.height = console->rows;
    // Titles show while the console is active and for the lifetime after.
    float lifetime = console->titlebarLifetime * 1000.0f;
    bool recent = static_cast<float>(Timer_Diff(now, console->titleTimeBase)) < lifetime;
    info.drawTitles = (console->consoleActive || recent) && !console->titlesHidden;
    info.consoleActive = console->consoleActive;
    info.maximised = console->maximised;
    DebugConsoleWindow* current = DebugConsoleTask_GetCurrentWindow();
    info.currentWindow = current != nullptr ? &current->task : nullptr;
    info.result = &result;
    Task_SendEvent(&root->task, DebugConsoleWindow_GetDrawEvent(), &info);

    for (int32_t i = 0; i < console->rows; i++) {
        TextObj_SetText(console->rowObjects[i], console->rowStrings[i]);
    }
    float cellWidth = static_cast<float>(Font_GetStringWidth(font, " "));
    float lineHeight = static_cast<float>(Font_GetHeight(font));
    Viewport_Submit(&console->viewport, 1);
    QVertex_BeginImmediateRun();
    if (result.width != 0 && result.height != 0 && console->windowSelected && console->consoleActive) {
        Draw2D_RectAlpha(static_cast<float>(result.x) * cellWidth, static_cast<float>(result.y) * lineHeight,
                         static_cast<float>(result.width) * cellWidth, static_cast<float>(result.height) * lineHeight,
                         ConsoleTask_Scale(console->backgroundColour[0]), ConsoleTask_Scale(console->backgroundColour[1]),
                         ConsoleTask_Scale(console->backgroundColour[2]), console->backgroundAlpha, TEXTOBJ_VERTEX_ALPHA,
                         -1);
    }
    for (int32_t i = 0; i < console->rows; i++) {
        TextObj* row = console->rowObjects[i];
        TextObj_SetRGB(row, ConsoleTask_Scale(console->fontColour[0]), ConsoleTask_Scale(console->fontColour[1]),
                       ConsoleTask_Scale(console->fontColour[2]));
        TextObj_SetQueue(row, -1);
        TextObj_Draw(row);
    }
    if (result.cursorVisible) {
        Draw2D_Rect(static_cast<float>(result.cursorColumn) * cellWidth, static_cast<float>(result.cursorRow) * lineHeight,
                    2.0f, lineHeight + 1.0f, ConsoleTask_Scale(console->cursorColour[0]),
                    ConsoleTask_Scale(console->cursorColour[1]), ConsoleTask_Scale(console->cursorColour[2]), 0, -1);
    }
    QVertex_EndImmediateRun();
    Viewport_FlushAll();
}
