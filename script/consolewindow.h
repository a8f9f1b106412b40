// Debug console windows: a tree of two-way splits under the console task.
// A window with two window children is a split that divides its area; any
// other window is a leaf showing the last lines of one output channel under
// a title, with an optional command line.
#pragma once

#include <cstdint>

#include "core/qtask.h"

constexpr int DEBUGCONSOLEWINDOW_LINE_SIZE = 128;
// Window levels under the console task (the root window is level 1). Every
// level of the tree takes walk-stack entries in the runs, broadcasts and
// saves that pass through it (two in a broadcast), and the stack (64) must
// hold the tree above the console too; 16 levels of halving already leave
// windows under a cell on any screen.
constexpr int DEBUGCONSOLEWINDOW_MAX_DEPTH = 16;
// The furthest a split's division moves from the middle, in cells, and the
// most one grow or shrink takes: past any screen's width in cells, so every
// division a screen can show is reached, and far from 32-bit overflow.
constexpr int32_t DEBUGCONSOLEWINDOW_MAX_SPLIT = 8192;

struct DebugConsoleWindow {
    QTask task;
    int32_t isVerticalSplit;  // a split: 1 divides the width, 0 the height
    int32_t consoleID;        // the channel shown
    int32_t deleteRequested;  // deleted at the next Run
    int32_t splitWindow;      // push button
    int32_t splitPosition;    // offset of the division from the middle, cells
    int32_t consoleIDParam;   // edited value, checked by UpdateInternalData
    int32_t isCommandLine;
    int32_t isCurrent;
    char scratch[DEBUGCONSOLEWINDOW_LINE_SIZE];
    char commandLine[DEBUGCONSOLEWINDOW_LINE_SIZE];
    uint32_t lastKeyTime;
    int32_t cursorPosition;
    int32_t historyPosition;  // -1 while not browsing
};

// What the current window reports back from a draw (zeroed per frame).
struct ConsoleDrawResult {
    int32_t x, y, width, height;  // cells
    int32_t cursorVisible;
    int32_t cursorColumn;
    int32_t cursorRow;
};

// The data of DrawConsoleWindow: the screen's row strings and the area.
struct ConsoleDrawInfo {
    char** rows;
    int32_t x, y, width, height;  // cells
    int32_t drawTitles;
    int32_t consoleActive;
    int32_t maximised;
    QTask* currentWindow;
    ConsoleDrawResult* result;
};

void DebugConsoleWindow_Init();
void DebugConsoleWindow_Quit();
void DebugConsoleWindow_SetCommands(int on);
uint16_t DebugConsoleWindow_GetTypeID();
uint16_t DebugConsoleWindow_GetDrawEvent();
uint16_t DebugConsoleWindow_GetKeystrokeEvent();

// The first and second window children (others skipped); returns how many, 0 to 2.
int DebugConsoleWindow_GetChildren(QTask* window, DebugConsoleWindow** first, DebugConsoleWindow** second);
DebugConsoleWindow* DebugConsoleWindow_GetEndLeaf(DebugConsoleWindow* window, int last);
DebugConsoleWindow* DebugConsoleWindow_GetNeighbour(DebugConsoleWindow* window, int previous);
DebugConsoleWindow* DebugConsoleWindow_FindByConsoleID(QTask* task, int32_t consoleID);
DebugConsoleWindow* DebugConsoleWindow_New(QTask* parent, int32_t consoleID);
// The window's level: 1 for a window whose parent is not a window.
int DebugConsoleWindow_GetLevel(DebugConsoleWindow* window);
// The deepest window level under the task (0: no windows).
int DebugConsoleWindow_GetTreeDepth(QTask* task);
// True when the window may split: its children stay within the levels.
bool DebugConsoleWindow_CanSplit(DebugConsoleWindow* window);
void DebugConsoleWindow_SetConsoleID(DebugConsoleWindow* window, int32_t consoleID);
