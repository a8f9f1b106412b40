// The debug console task: keyboard focus, key routing to the current window,
// closing with Escape or the toggle key, and the command history.
#include "script/debugconsoletask.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/timer.h"
#include "script/consolewindow.h"
#include "render/debugfont.h"
#include "render/display.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask_internal.h"
#include "script/objectfile_load.h"
#include "script/textinput.h"

// Runs the debug console as a task: one current console, found through a shared task reference,
// owns a tree of windows, a keyboard focus and the typed-line history. Opening it or changing its
// state mostly sets flags, and the run handler acts on them by taking or giving back the focus,
// keeping the selection on a leaf window and sending keys there. Init must come before a console
// is loaded, because it registers the type, the handlers and the parameter list. Load then
// restores a saved console or makes a fresh one, and Quit undoes the registration.
static uint16_t consoletask_type = QTASK_TYPE_UNDEFINED;
static ParamList* consoletask_params;
// Held as a reference and not as a plain pointer, so that a deleted console reads as null in
// DebugConsoleTask_Get instead of dangling.
static QTaskRef* consoletask_current;
// Set by DebugConsoleTask_Load only around its own Task_Create call. It tells the create handler
// to add a root window; a console read from a file is created with it clear and brings its own
// windows.
static int consoletask_createRoot;
// Goes up by one per console created, which keeps the channel names apart: "Debug console 0", then
// "Debug console 1".
static int consoletask_counter;

// Drops the module's reference to the console task.
static void ConsoleTask_Forget() {
    if (consoletask_current != nullptr) {
        Task_ReleaseRef(consoletask_current);
        consoletask_current = nullptr;
    }
}

// Null when there is no console, so each caller tests the result before it touches a field.
DebugConsoleTask* DebugConsoleTask_Get() {
    return reinterpret_cast<DebugConsoleTask*>(QTaskRef_GetTask(consoletask_current));
}

// The pointer starts as null, and callers read null as a console without windows.
static DebugConsoleWindow* ConsoleTask_Root(DebugConsoleTask* console) {
    DebugConsoleWindow* root = nullptr;
    DebugConsoleWindow_GetChildren(&console->task, &root, nullptr);
    return root;
}

DebugConsoleWindow* DebugConsoleTask_GetCurrentWindow() {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    return console != nullptr ? reinterpret_cast<DebugConsoleWindow*>(QTaskRef_GetTask(console->currentWindow)) : nullptr;
}

// The console owns one reference to its current window; the old one is released before a new one
// is taken. Selecting a window also clears maximised, so code that wants a maximised console must
// set that flag after the selection. A null window only clears the selection and leaves both flags
// alone.
void DebugConsoleTask_SelectWindow(QTask* window) {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    if (console == nullptr) {
        return;
    }
    if (console->currentWindow != nullptr) {
        Task_ReleaseRef(console->currentWindow);
        console->currentWindow = nullptr;
    }
    if (window != nullptr) {
        console->currentWindow = Task_NewRef(window);
        console->windowSelected = 1;
        console->maximised = 0;
    }
}

// --- History -------------------------------------------------------------------

int DebugConsoleTask_GetHistoryCount() {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    return console != nullptr ? console->historyCount : 0;
}

// An empty slot below the count also gives "", so the result can be printed without a null test.
const char* DebugConsoleTask_GetHistoryItem(int index) {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    if (console == nullptr || index < 0 || index >= console->historyCount || console->history[index] == nullptr) {
        return "";
    }
    return console->history[index];
}

/*
DebugConsoleTask_AddHistory: blank lines are not kept; a line already there
moves to the end; past 31 entries the oldest goes.
*/
void DebugConsoleTask_AddHistory(const char* line) {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    if (console == nullptr) {
        return;
    }
    const char* c = line;
    // The cast keeps characters above 127 from reaching isspace as negative values, for which its
    // behaviour is undefined. The scan only decides whether the line is blank; the line is stored
    // with its leading blanks.
    while (*c != 0 && std::isspace(static_cast<unsigned char>(*c))) {
        c++;
    }
    if (*c == 0) {
        return;
    }
    char** history = console->history;
    // A reference, so the changes below go straight into the console's own count.
    int32_t& count = console->historyCount;
    for (int32_t i = 0; i < count; i++) {
        // The match is exact, blanks and letter case included. With a, b, c, d stored and b
        // entered again, i is 1, the 4 - 1 - 1 = 2 pointers after it move down, and the order
        // becomes a, c, d, b. Only pointers move, so nothing is allocated or freed.
        if (history[i] != nullptr && std::strcmp(history[i], line) == 0) {
            char* entry = history[i];
            std::memmove(&history[i], &history[i + 1], sizeof(char*) * static_cast<size_t>(count - i - 1));
            history[count - 1] = entry;
            return;
        }
    }
    // At 31 entries the oldest text is freed, the other 30 pointers move down one place and the
    // new line takes index 30. The free must come first, since the move overwrites the only
    // pointer to that text.
    if (count >= DEBUGCONSOLE_HISTORY_MAX) {
        Mem_Free(history[0]);
        std::memmove(&history[0], &history[1], sizeof(char*) * static_cast<size_t>(DEBUGCONSOLE_HISTORY_MAX - 1));
        count = DEBUGCONSOLE_HISTORY_MAX;
    } else {
        count++;
    }
    // One more than the text length, so that the copy includes the terminator. The console owns
    // the copy and ConsoleTask_Delete frees it.
    size_t length = std::strlen(line) + 1;
    history[count - 1] = static_cast<char*>(Mem_Alloc(1, length));
    std::memcpy(history[count - 1], line, length);
}

// --- Accessors -----------------------------------------------------------------

int DebugConsoleTask_IsVisible() {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    return console != nullptr ? console->visible : 0;
}
void DebugConsoleTask_SetVisible(int visible) {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        console->visible = visible;
    }
}
// Also handed to the keyboard in DebugConsoleTask_Init as its "taken" query, so it must give a
// plain 0 while no console exists.
int DebugConsoleTask_IsActive() {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    return console != nullptr ? console->consoleActive : 0;
}
// Changes the flag alone. The focus is pushed or popped by the next ConsoleTask_Run, and the
// window commands stay as they are, unlike with DebugConsoleTask_Open.
void DebugConsoleTask_SetActive(int active) {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        console->consoleActive = active;
    }
}
int DebugConsoleTask_IsMaximised() {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    return console != nullptr ? console->maximised : 0;
}
void DebugConsoleTask_SetMaximised(int maximised) {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        console->maximised = maximised;
    }
}
void DebugConsoleTask_SetTitlesHidden(int hidden) {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        console->titlesHidden = hidden;
    }
}
void DebugConsoleTask_SetToggleKey(int32_t scanCode) {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        console->toggleKey = scanCode;
    }
}

// --- Windows -------------------------------------------------------------------

DebugConsoleWindow* DebugConsoleTask_FindWindow(int32_t consoleID) {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    return console != nullptr ? DebugConsoleWindow_FindByConsoleID(&console->task, consoleID) : nullptr;
}

/*
DebugConsoleTask_OpenWindow: splits the current window (or the first leaf)
and shows the channel in the first half; with no window at all, the channel
gets the root window. A window at the last level is not split: it shows the
channel itself, and the console says so on its own channel.
*/
void DebugConsoleTask_OpenWindow(int vertical, int32_t consoleID) {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    if (console == nullptr) {
        return;
    }
    DebugConsoleWindow* target = DebugConsoleTask_GetCurrentWindow();
    if (target == nullptr) {
        target = DebugConsoleWindow_GetEndLeaf(ConsoleTask_Root(console), 0);
    }
    if (target == nullptr) {
        DebugConsoleWindow* window = DebugConsoleWindow_New(&console->task, consoleID);
        DebugConsoleTask_SelectWindow(&window->task);
        return;
    }
    // Tested before any child is made, so that the tree stays within DEBUGCONSOLEWINDOW_MAX_DEPTH;
    // DebugConsoleTask_Load refuses a saved tree that is deeper.
    if (!DebugConsoleWindow_CanSplit(target)) {
        // Push directs the printing to the console's own channel. Pop is called only after a push
        // that succeeded, which keeps the two in balance.
        if (DebugConsole_Push(console->ownConsole)) {
            DebugConsole_Printf("Windows nest at most %d deep: channel %d shown in the current window.\n",
                                DEBUGCONSOLEWINDOW_MAX_DEPTH, consoleID);
            DebugConsole_Pop();
        }
        DebugConsoleTask_SelectWindow(&target->task);
        DebugConsoleWindow_SetConsoleID(target, consoleID);
        return;
    }
    // Both halves start with the channel the target showed, and the target becomes their parent.
    // If it showed channel 5 and channel 8 is asked for, the first half ends up with 8 and the
    // second keeps 5.
    DebugConsoleWindow* first = DebugConsoleWindow_New(&target->task, target->consoleID);
    DebugConsoleWindow_New(&target->task, target->consoleID);
    target->isVerticalSplit = vertical;
    DebugConsoleTask_SelectWindow(&first->task);
    DebugConsoleWindow_SetConsoleID(first, consoleID);
}

/*
DebugConsoleTask_Open: the channel's window is selected (or one is opened
for it), then the console shows maximised and takes the keyboard; the
window commands are offered while it is open.
*/
void DebugConsoleTask_Open(int32_t consoleID, int32_t toggleKey) {
    DebugConsoleTask* console = DebugConsoleTask_Get();
    // A console that is already active is left wholly alone: its selected window and its toggle
    // key do not change.
    if (console == nullptr || console->consoleActive) {
        return;
    }
    if (DebugConsoleWindow* window = DebugConsoleTask_FindWindow(consoleID)) {
        DebugConsoleTask_SelectWindow(&window->task);
    } else {
        DebugConsoleTask_OpenWindow(0, consoleID);
    }
    // These flags follow the selection on purpose: DebugConsoleTask_SelectWindow clears maximised,
    // so setting it any earlier would be lost.
    console->visible = 1;
    console->consoleActive = 1;
    console->maximised = 1;
    console->toggleKey = toggleKey;
    DebugConsoleWindow_SetCommands(1);
}

// --- Handlers ------------------------------------------------------------------

static void ConsoleTask_Create(QTask* task, void*) {
    DebugConsoleTask* console = reinterpret_cast<DebugConsoleTask*>(task);
    // The newest console becomes the current one. The reference to an earlier console is released
    // first, or it would leak.
    ConsoleTask_Forget();
    consoletask_current = Task_NewRef(task);
    char name[64];
    std::snprintf(name, sizeof(name), "Debug console %d", consoletask_counter++);
    std::snprintf(console->fontName, sizeof(console->fontName), "%s", DEBUGFONT_NAME);
    // The built-in font now; the Font name a saved console brings is taken
    // up when it is laid out.
    ConsoleTask_UseFont(DEBUGFONT_NAME);
    for (int i = 0; i < 3; i++) {
        console->backgroundColour[i] = 1.0f;
        console->cursorColour[i] = 0.0f;
    }
    console->fontColour[0] = 0.5f;
    console->fontColour[1] = 0.75f;
    console->fontColour[2] = 0.88f;
    console->backgroundAlpha = 0.5f;
    console->titlebarLifetime = 3.0f;
    // Scan code 1 closes the console in ConsoleTask_Run in any case, so until another toggle key
    // is set there is just that one closing key.
    console->toggleKey = 1;
    console->ownConsole = DebugConsole_Alloc(name, 100);
    console->titleTimeBase = Timer_GetTime();
    // The flag is cleared once used, so that one request makes one root window.
    if (consoletask_createRoot) {
        DebugConsoleWindow_New(task, DebugConsole_GetCurrentID());
        consoletask_createRoot = 0;
    }
}

// Only sets state. The focus is still held here and is given back by the next ConsoleTask_Run,
// which sees consoleActive at 0.
static void ConsoleTask_Close(DebugConsoleTask* console) {
    console->consoleActive = 0;
    console->visible = 0;
    console->escapeReleaseWait = 1;
    DebugConsoleWindow_SetCommands(0);
}

static void ConsoleTask_Run(QTask* task, void*) {
    DebugConsoleTask* console = reinterpret_cast<DebugConsoleTask*>(task);
    // After closing, the keyboard stays blocked until key 1 is up, so that the press that closed
    // the console does not also act elsewhere. The block is lifted for one poll to read the key's
    // real state, then set again if the key is still down. After closing with another toggle key,
    // the wait ends at the first run that finds key 1 up.
    if (console->escapeReleaseWait) {
        Keyboard_SetBlocked(0);
        Keyboard_Poll();
        if (Keyboard_IsDown(1)) {
            Keyboard_SetBlocked(1);
            Keyboard_Poll();
        } else {
            console->escapeReleaseWait = 0;
        }
    }
    // The windows run only while the console is shown or active.
    if (console->visible || console->consoleActive) {
        Task_RunChildren(task);
        // The test for 0 gives one push per activation; a second push would lose the first handle,
        // which the pop needs.
        if (console->consoleActive && console->focus == 0) {
            console->focus = TextInput_PushFocus();
        }
        DebugConsoleWindow* current = DebugConsoleTask_GetCurrentWindow();
        if (current != nullptr) {
            // Keys belong to a leaf. When the current window has been split, the selection moves
            // down to its end leaf; with no current window, the search starts from the root
            // instead.
            DebugConsoleWindow* leaf = DebugConsoleWindow_GetEndLeaf(current, 0);
            if (leaf != current) {
                DebugConsoleTask_SelectWindow(&leaf->task);
            }
        } else if (DebugConsoleWindow* root = ConsoleTask_Root(console)) {
            DebugConsoleTask_SelectWindow(&DebugConsoleWindow_GetEndLeaf(root, 0)->task);
        }
    }
    // Catches each way of becoming inactive, by a closing key or through
    // DebugConsoleTask_SetActive. If key 1 is still held, the block is set again after the pop,
    // and the wait at the top of a later run lifts it.
    if (!console->consoleActive && console->focus != 0) {
        TextInput_PopFocus(console->focus);
        console->focus = 0;
        if (console->escapeReleaseWait) {
            Keyboard_SetBlocked(1);
        }
    }
    while (console->focus != 0) {
        // Fetched anew for each key, because the key before it may have changed the selection; the
        // rest of the input then goes to the new window.
        DebugConsoleWindow* current = DebugConsoleTask_GetCurrentWindow();
        if (current == nullptr) {
            break;
        }
        uint32_t key = TextInput_GetKey(console->focus);
        if (key == 0) {
            break;
        }
        // The scan code sits in bits 8 to 15 of the key value. A key of 0x0141 gives 0x01, which
        // closes the console.
        int32_t scan = static_cast<int32_t>((key >> 8) & 0xff);
        // Tested before Alt, so the closing keys work with Alt held too and are not sent to a
        // window.
        if (scan == 1 || scan == console->toggleKey) {
            ConsoleTask_Close(console);
        } else if (key & TEXTINPUT_ALT) {
            // With Alt, codes 200 and 203 step to the neighbour in one direction, 205 and 208 in
            // the other. Other Alt combinations are dropped here and do not reach the window.
            if (scan == 208 || scan == 205 || scan == 200 || scan == 203) {
                DebugConsoleWindow* next = DebugConsoleWindow_GetNeighbour(current, scan == 200 || scan == 203);
                DebugConsoleTask_SelectWindow(&next->task);
            }
        } else {
            // The window gets the whole key value, not just the scan code.
            Task_SendEvent(&current->task, DebugConsoleWindow_GetKeystrokeEvent(), &key);
        }
    }
}

static void ConsoleTask_Delete(QTask* task, void*) {
    DebugConsoleTask* console = reinterpret_cast<DebugConsoleTask*>(task);
    ConsoleTask_ReleaseFont();
    DebugConsoleTask_FreeRows(console);
    DebugConsole_DeAlloc(console->ownConsole);
    if (console->currentWindow != nullptr) {
        Task_ReleaseRef(console->currentWindow);
        console->currentWindow = nullptr;
    }
    // Another console may have become current since this one was made; its reference must survive
    // this deletion.
    if (QTaskRef_GetTask(consoletask_current) == task) {
        ConsoleTask_Forget();
    }
    // A console deleted while active still holds its focus, which has to be popped here because no
    // further run will do it.
    if (console->focus != 0) {
        TextInput_PopFocus(console->focus);
        console->focus = 0;
    }
    // Walks all the slots and not just historyCount of them, so an entry beyond the count is freed
    // as well.
    for (char*& entry : console->history) {
        if (entry != nullptr) {
            Mem_Free(entry);
            entry = nullptr;
        }
    }
}

// The sender passes the address of a ParamList pointer to fill in. The list is shared by all
// consoles and stays owned by this module.
static void ConsoleTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = consoletask_params; }

static const char* const CONSOLETASK_STATE_FILE = "debugconsole.qsc";
static const char* consoletask_stateFile = CONSOLETASK_STATE_FILE;

// Where the console's state is loaded from and saved to (NULL: the usual file).
void DebugConsoleTask_SetStateFile(const char* name) {
    consoletask_stateFile = name != nullptr ? name : CONSOLETASK_STATE_FILE;
}

// Says on the console's own channel (and as a warning) why its saved state
// was not used.
static void ConsoleTask_Report(QTask* task, const char* reason) {
    PC_Warning("%s: %s; the debug console starts afresh.", consoletask_stateFile, reason);
    DebugConsoleTask* console = reinterpret_cast<DebugConsoleTask*>(task);
    if (console != nullptr && DebugConsole_Push(console->ownConsole)) {
        DebugConsole_Printf("%s: %s; starting afresh.\n", consoletask_stateFile, reason);
        DebugConsole_Pop();
    }
}

/*
DebugConsoleTask_Load: the saved console when "debugconsole.qsc" yields a
console task without faults, else a fresh console with one root window. A
damaged or foreign file never ends the program: what was made of it is
deleted and the fault is reported.
*/
QTask* DebugConsoleTask_Load(QTask* parent) {
    QTask* task = nullptr;
    ResourceNode* node = nullptr;
    char reason[256] = "";
    // When neither a resource nor a file of that name exists, the reason stays empty and a fresh
    // console starts without a report.
    if (Resource_Find(consoletask_stateFile, &node) || File_Exists(consoletask_stateFile)) {
        char fault[256] = "";
        task = Task_LoadObjectFileNoFail(consoletask_stateFile, parent, 0, fault, sizeof(fault));
        // The first test that fails gives the reason. The null test must precede the type test,
        // and the type test keeps the depth walk to real console tasks.
        if (fault[0] != '\0') {
            std::snprintf(reason, sizeof(reason), "%s", fault);
        } else if (task == nullptr) {
            std::snprintf(reason, sizeof(reason), "no debug console in it");
        } else if (task->type != consoletask_type) {
            std::snprintf(reason, sizeof(reason), "it holds a %s, not a debug console", TaskType_GetName(task->type));
        } else if (int depth = DebugConsoleWindow_GetTreeDepth(task); depth > DEBUGCONSOLEWINDOW_MAX_DEPTH) {
            // Refused before anything walks the tree: its walks would
            // overrun the walk stack.
            std::snprintf(reason, sizeof(reason), "windows nest %d deep, at most %d", depth,
                          DEBUGCONSOLEWINDOW_MAX_DEPTH);
        }
        if (reason[0] != '\0' && task != nullptr) {
            Task_Delete(task);
            task = nullptr;
        }
    }
    if (task == nullptr) {
        // Raised just for this creation and lowered again afterwards, so that a later console made
        // some other way does not get an unasked root window.
        consoletask_createRoot = 1;
        task = Task_Create(consoletask_type, parent, nullptr);
        consoletask_createRoot = 0;
        if (reason[0] != '\0') {
            // Waits until the fresh console exists, since the message goes to that console's own
            // channel.
            ConsoleTask_Report(task, reason);
        }
    }
    if (task != nullptr && DebugConsoleWindow_GetChildren(task, nullptr, nullptr) == 0) {
        // A saved console without windows still shows one.
        DebugConsoleWindow_New(task, DebugConsole_GetCurrentID());
    }
    if (task != nullptr) {
        // Reaches ConsoleTask_UpdateInternalData, which builds the text rows. It comes last so
        // that the console and its windows are complete by then.
        Task_BroadcastEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    return task;
}

void DebugConsoleTask_Save(QTask* task, int force) {
    DebugConsoleTask* console = reinterpret_cast<DebugConsoleTask*>(task);
    // Without force, only a console with autoSave on is written. The save is the last operand, so
    // it is not attempted when the earlier tests fail, and the message below appears only for a
    // failed save.
    if (console != nullptr && (console->autoSave || force) && !Task_SaveObjectFile(consoletask_stateFile, task, 1, 0)) {
        if (DebugConsole_Push(console->ownConsole)) {
            DebugConsole_Printf("%s not saved: %s\n", consoletask_stateFile, Task_GetSaveObjectFileError());
            DebugConsole_Pop();
        }
    }
}

static void ConsoleTask_UpdateInternalData(QTask* task, void*) {
    DebugConsoleTask* console = reinterpret_cast<DebugConsoleTask*>(task);
    // The old rows go first because the layout makes a new set.
    DebugConsoleTask_FreeRows(console);
    DebugConsoleTask_Layout(console);
    // The "Save" push button arrives as a parameter change. It forces the save, so it works with
    // autoSave off.
    if (console->save) {
        DebugConsoleTask_Save(task, 1);
    }
}

// Saving happens here and not in ConsoleTask_Delete, which frees the history that the parameter
// list refers to.
static void ConsoleTask_PrepareDelete(QTask* task, void*) { DebugConsoleTask_Save(task, 0); }

void DebugConsoleTask_Free() {
    if (DebugConsoleTask* console = DebugConsoleTask_Get()) {
        Task_Delete(&console->task);
    }
    // Does nothing when the delete handler has already dropped the reference, since
    // ConsoleTask_Forget tests for null.
    ConsoleTask_Forget();
}

// --- Registration --------------------------------------------------------------

void DebugConsoleTask_Init() {
    // Must come first: the handlers below are attached by this type id. The size covers the whole
    // DebugConsoleTask, whose first member is the QTask, which is what allows the casts between
    // the two.
    consoletask_type = TaskType_Create(0, sizeof(DebugConsoleTask), "DebugConsoleTask", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(consoletask_type, QTASK_EVENT_CREATE, ConsoleTask_Create);
    TaskType_SetHandlerNoArg(consoletask_type, QTASK_EVENT_RUN, ConsoleTask_Run);
    TaskType_SetHandlerNoArg(consoletask_type, QTASK_EVENT_DELETE, ConsoleTask_Delete);
    TaskType_SetHandlerNoArg(consoletask_type, QTASK_EVENT_PREPAREDELETE, ConsoleTask_PrepareDelete);
    TaskType_SetHandler(consoletask_type, Param_GetUpdateInternalDataEvent(), ConsoleTask_UpdateInternalData);
    TaskType_SetHandler(consoletask_type, Param_GetParameterListEvent(), ConsoleTask_GetParameterList);
    TaskType_SetHandler(consoletask_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // Room for 12 + 32 = 44 entries. Eleven single parameters are added below, and the history
    // takes 32 numbered ones, so check this number when adding more. Each entry names its field by
    // offset, so the members can move within the struct.
    ParamList* list = ParamList_Create(12 + DEBUGCONSOLE_HISTORY_SLOTS);
    ParamList_Add(list, "Visible", ParamType_GetBool8(), offsetof(DebugConsoleTask, visible), 7, nullptr);
    ParamList_Add(list, "Console active", ParamType_GetBool8(), offsetof(DebugConsoleTask, consoleActive), 7, nullptr);
    ParamList_Add(list, "AutoSave", ParamType_GetBool8(), offsetof(DebugConsoleTask, autoSave), 7, nullptr);
    ParamList_Add(list, "Save", ParamType_GetPushButton(), offsetof(DebugConsoleTask, save), 6, nullptr);
    ParamList_Add(list, "Font name", ParamType_GetString256(), offsetof(DebugConsoleTask, fontName), 7, nullptr);
    ParamList_Add(list, "Font colour", ParamType_GetRGB(), offsetof(DebugConsoleTask, fontColour), 7, nullptr);
    ParamList_Add(list, "Background colour", ParamType_GetRGB(), offsetof(DebugConsoleTask, backgroundColour), 7, nullptr);
    ParamList_Add(list, "Cursor colour", ParamType_GetRGB(), offsetof(DebugConsoleTask, cursorColour), 7, nullptr);
    ParamList_AddRanged(list, offsetof(DebugConsoleTask, backgroundAlpha), ParamType_GetReal32(), "Background alpha", 7,
                        0.0, 1.0);
    ParamList_AddRanged(list, offsetof(DebugConsoleTask, titlebarLifetime), ParamType_GetReal32(), "Titlebar lifetime", 7,
                        0.0, 10.0);
    ParamList_Add(list, "Command History Items", ParamType_GetInt32(), offsetof(DebugConsoleTask, historyCount), 1,
                  nullptr);
    // The element size is the step from one numbered entry to the next, here one pointer per
    // history slot.
    ParamList_AddNumbered(list, offsetof(DebugConsoleTask, history), ParamType_GetVarString(), "Command History", 1,
                          nullptr, sizeof(char*), DEBUGCONSOLE_HISTORY_SLOTS);
    consoletask_params = list;
    // DebugConsoleTask_Quit has to take back these two callbacks and the keyboard query, with the
    // same function pointers.
    Display_RegisterFrameFlushCallback(DebugConsoleTask_Draw);
    Display_RegisterModeChangeCallback(ConsoleTask_ModeChange);
    Keyboard_SetTakenQuery(DebugConsoleTask_IsActive);
}

void DebugConsoleTask_Quit() {
    // The hooks go first, so that neither the keyboard nor the display calls in here while the
    // rest is taken down. No console is deleted here, only the reference to it;
    // DebugConsoleTask_Free does the deleting.
    Keyboard_SetTakenQuery(nullptr);
    Display_UnregisterModeChangeCallback(ConsoleTask_ModeChange);
    Display_UnregisterFrameFlushCallback(DebugConsoleTask_Draw);
    ConsoleTask_Forget();
    if (consoletask_params != nullptr) {
        ParamList_Free(consoletask_params);
        consoletask_params = nullptr;
    }
    // Skipped when no type was registered, so a call without DebugConsoleTask_Init does not delete
    // an undefined type.
    if (consoletask_type != QTASK_TYPE_UNDEFINED) {
        TaskType_DeleteAndClear(&consoletask_type);
    }
}

uint16_t DebugConsoleTask_GetTypeID() { return consoletask_type; }
