// The debug console task: one overlay that owns the keyboard focus, the
// command history and the window tree of output channels.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/viewport.h"

struct DebugConsoleWindow;
struct Sprite;
struct TextObj;

constexpr int DEBUGCONSOLE_HISTORY_SLOTS = 32;
constexpr int DEBUGCONSOLE_HISTORY_MAX = 31;

struct DebugConsoleTask {
    QTask task;
    char fontName[256];
    int32_t titlesHidden;
    int32_t escapeReleaseWait;
    int32_t maximised;
    int32_t viewportSetUp;
    int32_t autoSave;
    int32_t save;  // push button
    int32_t visible;
    int32_t consoleActive;
    Viewport viewport;  // the whole screen, one draw queue
    int32_t windowSelected;
    int32_t columns;
    int32_t rows;
    TextObj** rowObjects;
    char** rowStrings;
    int32_t ownConsole;
    float backgroundColour[3];
    float cursorColour[3];
    float fontColour[3];
    float backgroundAlpha;
    QTaskRef* currentWindow;
    int32_t focus;
    uint32_t titleTimeBase;
    float titlebarLifetime;  // seconds
    char* history[DEBUGCONSOLE_HISTORY_SLOTS];
    int32_t historyCount;
    int32_t toggleKey;  // scan code
};

void DebugConsoleTask_Init();
void DebugConsoleTask_Quit();
uint16_t DebugConsoleTask_GetTypeID();
DebugConsoleTask* DebugConsoleTask_Get();

QTask* DebugConsoleTask_Load(QTask* parent);
// Test seam: the file the state goes to and comes from ("debugconsole.qsc"
// in the current folder unless set; NULL restores it). Not copied.
void DebugConsoleTask_SetStateFile(const char* name);
void DebugConsoleTask_Save(QTask* task, int force);
void DebugConsoleTask_Free();
void DebugConsoleTask_OpenWindow(int vertical, int32_t consoleID);
DebugConsoleWindow* DebugConsoleTask_FindWindow(int32_t consoleID);
DebugConsoleWindow* DebugConsoleTask_GetCurrentWindow();
// Console active: the console takes the keyboard.
int DebugConsoleTask_IsActive();
int DebugConsoleTask_IsMaximised();
void DebugConsoleTask_SetMaximised(int maximised);
void DebugConsoleTask_SelectWindow(QTask* window);
int DebugConsoleTask_GetHistoryCount();
// "" when index is not below the count.
const char* DebugConsoleTask_GetHistoryItem(int index);
void DebugConsoleTask_AddHistory(const char* line);
int DebugConsoleTask_IsVisible();
void DebugConsoleTask_SetVisible(int visible);
void DebugConsoleTask_SetActive(int active);
void DebugConsoleTask_SetTitlesHidden(int hidden);
void DebugConsoleTask_SetToggleKey(int32_t scanCode);
// Opens the console as the player's console key does: the channel's window
// (made when there is none) becomes current, the console shows maximised
// and takes the keyboard, the window commands enter the command table, and
// the key closes it again.
void DebugConsoleTask_Open(int32_t consoleID, int32_t toggleKey);

// The module font (one for all consoles), NULL when none is loaded.
Sprite* DebugConsoleTask_GetFont();
// The character grid from the font and the display: a text object and a
// blank row string per row, and the viewport. Nothing without a font or
// while the render device is lost.
void DebugConsoleTask_Layout(DebugConsoleTask* console);
void DebugConsoleTask_FreeRows(DebugConsoleTask* console);
// The per-frame drawing, run by the display after the frame's viewports.
void DebugConsoleTask_Draw();
