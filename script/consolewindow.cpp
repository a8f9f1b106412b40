// Debug console windows: splits, leaves, their drawing into the console's
// row strings, the command line and the window commands.
#include "script/consolewindow.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/textinput.h"

// Keeps console windows as a binary tree of tasks: a window with two window children is a split,
// any other is a leaf showing one channel. The draw event goes down the tree, each split dividing
// its area until the leaves fill their rows, while a keystroke edits one leaf's line. Enter passes
// that line to ConsoleWindow_Execute, and the handlers learn which window they act on from
// consolewindow_running. Deletion is only requested by a command and carried out by the next run
// event. DebugConsoleWindow_Init must come first, since it creates the type and events the rest
// relies on.
static uint16_t consolewindow_type = QTASK_TYPE_UNDEFINED;
static uint16_t consolewindow_drawEvent = QTASK_EVENT_UNDEFINED;
static uint16_t consolewindow_keyEvent = QTASK_EVENT_UNDEFINED;
// Built by DebugConsoleWindow_Init and freed by DebugConsoleWindow_Quit.
// ConsoleWindow_GetParameterList hands out this same pointer, so a receiver must not free it.
static ParamList* consolewindow_params;
static DebugConsoleWindow* consolewindow_running;  // window of the command line being run
// 1 while the window commands are registered as global commands; ConsoleWindow_Execute matches
// them without regard to case only then.
static int consolewindow_commandsOn;

// Doubles as the type test: null and tasks of another type both give null. The cast relies on the
// task being the first member of DebugConsoleWindow.
static DebugConsoleWindow* ConsoleWindow_Cast(QTask* task) {
    return task != nullptr && task->type == consolewindow_type ? reinterpret_cast<DebugConsoleWindow*>(task) : nullptr;
}

// Collects window children in sibling order and skips tasks of other types, stopping at two.
// Either output may be null, and one without a matching child is set to null, so callers can pass
// uninitialised pointers.
int DebugConsoleWindow_GetChildren(QTask* window, DebugConsoleWindow** first, DebugConsoleWindow** second) {
    DebugConsoleWindow* found[2] = {nullptr, nullptr};
    int count = 0;
    for (QTask* child = window != nullptr ? Task_GetFirstChild(window) : nullptr; child != nullptr && count < 2;
         child = Task_GetNextSibling(child)) {
        if (DebugConsoleWindow* w = ConsoleWindow_Cast(child)) {
            found[count++] = w;
        }
    }
    if (first != nullptr) {
        *first = found[0];
    }
    if (second != nullptr) {
        *second = found[1];
    }
    return count;
}

// Only a window with exactly two window children counts as a split, so the descent ends at a
// window with none or one. Null stays null.
DebugConsoleWindow* DebugConsoleWindow_GetEndLeaf(DebugConsoleWindow* window, int last) {
    DebugConsoleWindow* children[2];
    while (window != nullptr && DebugConsoleWindow_GetChildren(&window->task, &children[0], &children[1]) == 2) {
        window = children[last ? 1 : 0];
    }
    return window;
}

/*
DebugConsoleWindow_GetNeighbour: climb while the window is the parent's
second child (next) or first child (previous), then descend into the other
child's first (next) or last (previous) leaf; the window itself at the ends.
*/
DebugConsoleWindow* DebugConsoleWindow_GetNeighbour(DebugConsoleWindow* window, int previous) {
    DebugConsoleWindow* at = window;
    while (at != nullptr) {
        DebugConsoleWindow* parent = ConsoleWindow_Cast(at->task.parent);
        DebugConsoleWindow* children[2];
        if (parent == nullptr || DebugConsoleWindow_GetChildren(&parent->task, &children[0], &children[1]) != 2) {
            // The climb ran out of parents, so the answer is the window asked about and not the
            // ancestor reached by climbing.
            return window;
        }
        // The child lying in the wanted direction. With a root split into A and a split of B and
        // C, next from A finds the inner split here and descends to B. Next from C is already that
        // child twice over, climbs to the root and ends with C itself.
        DebugConsoleWindow* same = children[previous ? 0 : 1];
        if (at != same) {
            return DebugConsoleWindow_GetEndLeaf(same, previous ? 1 : 0);
        }
        at = parent;
    }
    return window;
}

// Depth-first search that answers the first matching leaf. The starting task may be a plain
// container that is no window; its window children are then searched.
DebugConsoleWindow* DebugConsoleWindow_FindByConsoleID(QTask* task, int32_t consoleID) {
    DebugConsoleWindow* children[2];
    int count = DebugConsoleWindow_GetChildren(task, &children[0], &children[1]);
    DebugConsoleWindow* window = ConsoleWindow_Cast(task);
    // Only leaves are compared. A split keeps a channel ID of its own, but it draws no text, so
    // matching it would give a window that shows nothing.
    if (window != nullptr && count != 2) {
        return window->consoleID == consoleID ? window : nullptr;
    }
    for (int i = 0; i < count; i++) {
        if (DebugConsoleWindow* found = DebugConsoleWindow_FindByConsoleID(&children[i]->task, consoleID)) {
            return found;
        }
    }
    return nullptr;
}

// Sets the shown ID and its editable copy together. If only consoleID changed, the next
// ConsoleWindow_UpdateInternalData would take the old copy for an edit and switch the window back.
void DebugConsoleWindow_SetConsoleID(DebugConsoleWindow* window, int32_t consoleID) {
    window->consoleID = consoleID;
    window->consoleIDParam = consoleID;
}

DebugConsoleWindow* DebugConsoleWindow_New(QTask* parent, int32_t consoleID) {
    DebugConsoleWindow* window = ConsoleWindow_Cast(Task_Create(consolewindow_type, parent, nullptr));
    if (window != nullptr) {
        // Done after Task_Create so that it replaces the current console's ID, which
        // ConsoleWindow_Create puts in.
        DebugConsoleWindow_SetConsoleID(window, consoleID);
    }
    return window;
}

// Counts the window and its unbroken chain of window ancestors, so a root window is level 1 and
// null is 0. The first ancestor of another type ends the count.
int DebugConsoleWindow_GetLevel(DebugConsoleWindow* window) {
    int level = 0;
    for (QTask* at = window != nullptr ? &window->task : nullptr; ConsoleWindow_Cast(at) != nullptr; at = at->parent) {
        level++;
    }
    return level;
}

/*
DebugConsoleWindow_GetTreeDepth: walks the subtree through the parent links
rather than by recursion or the walk stack, since a saved state may nest
windows without bound before it is refused.
*/
int DebugConsoleWindow_GetTreeDepth(QTask* task) {
    int deepest = 0;
    int level = 0;
    QTask* at = Task_GetFirstChild(task);
    while (at != nullptr && at != task) {
        // The starting task itself is not counted. For a child window A holding B and C, the level
        // goes 1 at A, 2 at B, back to 1, 2 at C, then down to 0 on the way up, and the answer is
        // 2.
        bool window = ConsoleWindow_Cast(at) != nullptr;
        if (window) {
            level++;
            deepest = std::max(deepest, level);
        }
        // Tasks of other types are stepped over without looking inside, so windows below them do
        // not add to the depth.
        QTask* child = window ? Task_GetFirstChild(at) : nullptr;
        if (child != nullptr) {
            at = child;
            continue;
        }
        // Up until a sibling is found, leaving the levels passed.
        while (at != task) {
            // Undoes the increment made on entering this window. It must happen before moving to a
            // sibling as well as before climbing, or siblings would count as nested.
            if (ConsoleWindow_Cast(at) != nullptr) {
                level--;
            }
            QTask* next = Task_GetNextSibling(at);
            if (next != nullptr) {
                at = next;
                break;
            }
            at = at->parent;
        }
    }
    return deepest;
}

// The children land one level below the window, so the strict comparison keeps the deepest of them
// at DEBUGCONSOLEWINDOW_MAX_DEPTH.
bool DebugConsoleWindow_CanSplit(DebugConsoleWindow* window) {
    return DebugConsoleWindow_GetLevel(window) < DEBUGCONSOLEWINDOW_MAX_DEPTH;
}

/*
ConsoleWindow_Split: two children showing the window's channel. A window at
the last level is not split; the refusal is said on its channel.
*/
static bool ConsoleWindow_Split(DebugConsoleWindow* window, int vertical) {
    if (!DebugConsoleWindow_CanSplit(window)) {
        if (DebugConsole_Push(window->consoleID)) {
            DebugConsole_Printf("Can't split: windows nest at most %d deep.\n", DEBUGCONSOLEWINDOW_MAX_DEPTH);
            DebugConsole_Pop();
        }
        return false;
    }
    DebugConsoleWindow_New(&window->task, window->consoleID);
    DebugConsoleWindow_New(&window->task, window->consoleID);
    // The direction is stored on the parent, which divides its area in ConsoleWindow_Draw. The
    // children start with their own setting at 0.
    window->isVerticalSplit = vertical;
    return true;
}

// --- Handlers ------------------------------------------------------------------

static void ConsoleWindow_Create(QTask* task, void*) {
    DebugConsoleWindow* window = reinterpret_cast<DebugConsoleWindow*>(task);
    window->scratch[0] = 0;
    window->commandLine[0] = 0;
    // A new window shows whichever console is current at that moment, unless its creator sets
    // another ID afterwards.
    DebugConsoleWindow_SetConsoleID(window, DebugConsole_GetCurrentID());
    window->isVerticalSplit = 0;
    window->splitWindow = 0;
    window->splitPosition = 0;
    window->deleteRequested = 0;
    window->isCurrent = 0;
    window->cursorPosition = 0;
    window->isCommandLine = 1;
    window->lastKeyTime = Timer_GetTime();
    // -1 means that no history entry is being shown, so the next step back starts from the end of
    // the history.
    window->historyPosition = -1;
}

static void ConsoleWindow_Run(QTask* task, void*) {
    DebugConsoleWindow* window = reinterpret_cast<DebugConsoleWindow*>(task);
    // The kill command runs inside a window's own keystroke handler, and ConsoleWindow_RunLine
    // still writes to that window once the command returns. Deleting here instead keeps the window
    // alive until then. Nothing may touch it after Task_Delete, hence the immediate return.
    if (window->deleteRequested) {
        Task_Delete(task);
        return;
    }
    uint32_t now = Timer_GetTime();
    // Restarts the blink period. ConsoleWindow_Draw shows the cursor while the difference is below
    // 250, so with a last key at 1000 it is visible up to 1249, hidden from 1250, and the period
    // starts again once the difference passes 500.
    if (Timer_Diff(now, window->lastKeyTime) > 500) {
        window->lastKeyTime = now;
    }
    // Passes the run event down the tree; the blinking and the delayed deletion of the child
    // windows depend on it.
    Task_RunChildren(task);
}

static int32_t ConsoleWindow_LimitSplit(int64_t position);

static void ConsoleWindow_UpdateInternalData(QTask* task, void*) {
    DebugConsoleWindow* window = reinterpret_cast<DebugConsoleWindow*>(task);
    // A saved state may hold any split position.
    window->splitPosition = ConsoleWindow_LimitSplit(window->splitPosition);
    // A difference means the parameter was edited or loaded. It is taken over only if that console
    // exists; otherwise the parameter is set back to the channel still shown.
    if (window->consoleIDParam != window->consoleID) {
        if (DebugConsole_Exists(window->consoleIDParam)) {
            window->consoleID = window->consoleIDParam;
        } else {
            window->consoleIDParam = window->consoleID;
        }
    }
    // Acts on the push button only while there is no window child, so later updates do not split
    // again while the button value stays set. A refused split clears the button, which keeps the
    // refusal from being printed at every update.
    if (window->splitWindow && DebugConsoleWindow_GetChildren(task, nullptr, nullptr) == 0 &&
        !ConsoleWindow_Split(window, window->isVerticalSplit)) {
        window->splitWindow = 0;
    }
}

static void ConsoleWindow_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = consolewindow_params; }

// Copies at most width characters of text into row, blank-filling the rest
// of the width.
static void ConsoleWindow_PutRow(char* row, int32_t width, const char* text) {
    int32_t n = 0;
    for (; n < width && text[n] != 0; n++) {
        row[n] = text[n];
    }
    // The width must not be negative, as it would turn into a huge size; ConsoleWindow_FillRows
    // returns early for that. No terminator is written, because windows further right share the
    // same row string.
    std::memset(row + n, ' ', static_cast<size_t>(width - n));
}

/*
ConsoleWindow_FillRows: the title (when titles are drawn) and the channel's
last lines, blank-filled to the area; answers the number of text rows.
*/
static int32_t ConsoleWindow_FillRows(DebugConsoleWindow* window, const ConsoleDrawInfo* info) {
    int32_t y = info->y;
    int32_t height = info->height;
    // A division pushed to its limit leaves one child with no width or height, so empty areas are
    // normal here.
    if (height <= 0 || info->width <= 0) {
        return 0;
    }
    DebugConsole_Push(window->consoleID);
    if (DebugConsole_GetCurrent() == nullptr) {
        // The channel is gone: the area is blank.
        DebugConsole_Pop();
        for (int32_t i = 0; i < height; i++) {
            std::memset(info->rows[y + i] + info->x, ' ', static_cast<size_t>(info->width));
        }
        return 0;
    }
    char line[1024];
    if (info->drawTitles) {
        const char* name = DebugConsole_GetName();
        std::snprintf(line, sizeof(line), "- %s%s%s -", name != nullptr ? name : "", window->isCurrent ? " [Active]" : "",
                      info->maximised ? " [Maximised]" : "");
        char* row = info->rows[y] + info->x;
        ConsoleWindow_PutRow(row, info->width, line);
        // Turns the blanks after the title into a rule. A title of 8 characters in a width of 20
        // gets 12 dashes; one longer than the area was already cut and gets none.
        for (int32_t n = static_cast<int32_t>(std::strlen(line)); n < info->width; n++) {
            row[n] = '-';
        }
        y++;
        height--;
    }
    DebugConsole* console = DebugConsole_GetCurrent();
    int32_t count = DebugConsole_GetLineCount();
    int32_t first = std::max(0, count - height);
    int32_t shown = std::min(height, count);
    for (int32_t i = 0; i < height; i++) {
        line[0] = 0;
        if (i < shown) {
            DebugConsole_GetLineText(DebugConsole_GetLine(console, first + i, 0), line, sizeof(line));
        }
        ConsoleWindow_PutRow(info->rows[y + i] + info->x, info->width, line);
    }
    DebugConsole_Pop();
    // The title row is not included in the count, which ConsoleWindow_Draw relies on when it
    // places the command line.
    return shown;
}

static void ConsoleWindow_Draw(QTask* task, void* data) {
    DebugConsoleWindow* window = reinterpret_cast<DebugConsoleWindow*>(task);
    const ConsoleDrawInfo* info = static_cast<const ConsoleDrawInfo*>(data);
    DebugConsoleWindow* children[2];
    if (DebugConsoleWindow_GetChildren(task, &children[0], &children[1]) == 2) {
        // Both parts start as the full area. When maximised they stay that way, and each leaf
        // decides for itself whether it is the one to draw.
        ConsoleDrawInfo parts[2] = {*info, *info};
        if (!info->maximised) {
            int32_t extent = window->isVerticalSplit ? info->width : info->height;
            // splitPosition is an offset from the middle. A width of 81 with position 5 gives 40 +
            // 5 = 45 columns to the first child and the remaining 36 to the second, starting at x
            // + 45. The clamp keeps both sizes from going negative when the area is small compared
            // with the stored position.
            int32_t c = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{extent / 2} + window->splitPosition, 0, int64_t{extent}));
            if (window->isVerticalSplit) {
                parts[0].width = c;
                parts[1].x += c;
                parts[1].width = extent - c;
            } else {
                parts[0].height = c;
                parts[1].y += c;
                parts[1].height = extent - c;
            }
        }
        window->isCurrent = 0;
        Task_SendEvent(&children[0]->task, consolewindow_drawEvent, &parts[0]);
        Task_SendEvent(&children[1]->task, consolewindow_drawEvent, &parts[1]);
        return;
    }
    // Set before the maximised check so that a window that is not drawn still loses its flag, and
    // before ConsoleWindow_FillRows, which prints it in the title.
    window->isCurrent = info->currentWindow == task && info->consoleActive;
    if (info->maximised && info->currentWindow != task) {
        return;
    }
    // At least 1, so that with an empty channel the command line goes below the title and not over
    // it.
    int32_t n = std::max(1, ConsoleWindow_FillRows(window, info));
    // All leaves share one result, and only the current window fills it in.
    if (window->isCurrent && info->result != nullptr) {
        ConsoleDrawResult* result = info->result;
        result->x = info->x;
        result->y = info->y;
        result->width = info->width;
        result->height = info->height;
        if (window->isCommandLine) {
            result->cursorVisible = Timer_Diff(Timer_GetTime(), window->lastKeyTime) < 250;
            result->cursorColumn = info->x + window->cursorPosition;
            result->cursorRow = info->y + n;
        }
    }
    // With a title on row y, the text fills rows y + 1 to y + n, so y + n is the last text row and
    // the command line is laid over its start. The height check matters when only the title fits:
    // n is still 1, and the copy would land below the area.
    if (info->height > n && info->width > 0 && window->isCommandLine && info->drawTitles) {
        char* row = info->rows[info->y + n] + info->x;
        // Cut to the width of the area; the copy brings no terminator, so the rest of the row
        // stays as it was.
        size_t length = std::min(std::strlen(window->commandLine), static_cast<size_t>(info->width));
        std::memcpy(row, window->commandLine, length);
    }
}

// Puts the cursor at the end of the text as stored, which may be shorter than the entry given.
static void ConsoleWindow_ShowEntry(DebugConsoleWindow* window, const char* text) {
    std::snprintf(window->commandLine, sizeof(window->commandLine), "%s", text);
    window->cursorPosition = static_cast<int32_t>(std::strlen(window->commandLine));
}

static void ConsoleWindow_Execute(const char* line);

static void ConsoleWindow_RunLine(DebugConsoleWindow* window) {
    // Makes the window's channel current, so that command output and the command table looked up
    // by ConsoleWindow_Execute belong to this console.
    DebugConsole_Push(window->consoleID);
    char line[DEBUGCONSOLEWINDOW_LINE_SIZE];
    std::snprintf(line, sizeof(line), "%s", window->commandLine);
    // Set only for the duration of the command. The handlers are also reachable as global
    // commands, and a pointer left behind would let them act on a window that may be gone.
    consolewindow_running = window;
    DebugConsoleTask_AddHistory(line);
    ConsoleWindow_Execute(line);
    consolewindow_running = nullptr;
    // The window is still used after the command has run, so no handler may delete it directly.
    window->commandLine[0] = 0;
    window->cursorPosition = 0;
    DebugConsole_Pop();
    window->historyPosition = -1;
}

static void ConsoleWindow_Keystroke(QTask* task, void* data) {
    DebugConsoleWindow* window = reinterpret_cast<DebugConsoleWindow*>(task);
    if (!window->isCommandLine) {
        return;
    }
    // Values below 256 are characters; bits 8 to 15 carry a scan code. For example 0xC800 gives
    // scan code 200 and no character.
    uint32_t key = *static_cast<const uint32_t*>(data);
    int32_t scan = static_cast<int32_t>((key >> 8) & 0xff);
    int32_t length = static_cast<int32_t>(std::strlen(window->commandLine));
    // The memmove sizes below are computed from length minus cursor, so a cursor outside the text
    // would give a wrong or negative size.
    window->cursorPosition = std::clamp(window->cursorPosition, 0, length);
    // Restarts the blink period, so the cursor is visible right after each key.
    window->lastKeyTime = Timer_GetTime();
    int32_t count = DebugConsoleTask_GetHistoryCount();
    switch (scan) {
    case 1:
        window->commandLine[0] = 0;
        window->cursorPosition = 0;
        window->historyPosition = -1;
        return;
    case 200:
        // Starting one past the end makes the first step back show the last entry. With 3 entries
        // the steps show 2, 1 and 0, then stay at 0; with none, nothing is shown.
        if (window->historyPosition == -1) {
            window->historyPosition = count;
        }
        if (window->historyPosition > 0) {
            window->historyPosition--;
            ConsoleWindow_ShowEntry(window, DebugConsoleTask_GetHistoryItem(window->historyPosition));
        }
        return;
    case 203:
        if (window->cursorPosition > 0) {
            window->cursorPosition--;
        }
        return;
    case 205:
        if (window->cursorPosition < length) {
            window->cursorPosition++;
        }
        return;
    case 208:
        // Goes forward only after a step back, and stops at the last entry without clearing the
        // line.
        if (window->historyPosition >= 0 && window->historyPosition < count - 1) {
            window->historyPosition++;
            ConsoleWindow_ShowEntry(window, DebugConsoleTask_GetHistoryItem(window->historyPosition));
        }
        return;
    case 211:
        if (length > 0 && window->cursorPosition < length) {
            // Closes the gap over the character at the cursor, terminator included. With "abcd"
            // and the cursor at 1 it moves 3 bytes, "cd" and the terminator, leaving "acd".
            std::memmove(window->commandLine + window->cursorPosition, window->commandLine + window->cursorPosition + 1,
                         static_cast<size_t>(length - window->cursorPosition));
        }
        return;
    default:
        break;
    }
    // Scan codes without an action above end here. This also keeps the value within the range that
    // the character tests below accept.
    if (key >= 256) {
        return;
    }
    int c = static_cast<int>(key);
    if (c == 8) {
        if (window->cursorPosition > 0) {
            // The extra byte is the terminator; without it the shortened text would keep its old
            // end.
            std::memmove(window->commandLine + window->cursorPosition - 1, window->commandLine + window->cursorPosition,
                         static_cast<size_t>(length - window->cursorPosition + 1));
            window->cursorPosition--;
        }
    } else if (c == 13) {
        ConsoleWindow_RunLine(window);
    } else if (length <= 126 && (std::isalnum(c) || std::ispunct(c) || std::isspace(c))) {
        window->scratch[0] = static_cast<char>(c);
        window->scratch[1] = 0;
        // Shifts the tail and its terminator one place right to open a gap at the cursor; at the
        // end of the line only the terminator moves.
        std::memmove(window->commandLine + window->cursorPosition + 1, window->commandLine + window->cursorPosition,
                     static_cast<size_t>(length - window->cursorPosition + 1));
        window->commandLine[window->cursorPosition] = window->scratch[0];
        window->cursorPosition++;
    }
}

// --- Commands ------------------------------------------------------------------

static void ConsoleWindow_CmdCls(int, char**, void*) { DebugConsole_ClearCurrent(1); }

static void ConsoleWindow_CmdList(int, char**, void*) {
    DebugConsole_Print("\nID   Channel\n");
    for (int32_t id = DebugConsole_GetFirstID(); id != -1; id = DebugConsole_GetNextID(id)) {
        DebugConsole* console = DebugConsole_Find(id);
        DebugConsole_Printf("%-4d %s\n", id, console != nullptr ? console->name : "");
    }
}

static void ConsoleWindow_CmdSetID(int argc, char** argv, void*) {
    DebugConsoleWindow* window = consolewindow_running;
    // There is no window when the command was run by something other than a line typed in one.
    if (window == nullptr) {
        return;
    }
    if (argc < 2) {
        DebugConsole_Print("Syntax error\n");
        return;
    }
    int32_t id = static_cast<int32_t>(std::strtol(argv[1], nullptr, 10));
    if (!DebugConsole_Exists(id)) {
        DebugConsole_Print("Invalid console ID\n");
        return;
    }
    DebugConsoleWindow_SetConsoleID(window, id);
}

static void ConsoleWindow_CmdSplit(int, char** argv, void*) {
    if (consolewindow_running != nullptr) {
        // One handler serves both names, and the command word as typed decides the direction.
        ConsoleWindow_Split(consolewindow_running, std::strcmp(argv[0], "splitv") == 0);
    }
}

// Removes both halves of the split, not just the window typed in. The parent then has no window
// children and becomes a leaf again, showing its own channel.
static void ConsoleWindow_CmdKill(int, char**, void*) {
    DebugConsoleWindow* window = consolewindow_running;
    if (window == nullptr) {
        return;
    }
    DebugConsoleWindow* parent = ConsoleWindow_Cast(window->task.parent);
    if (parent == nullptr) {
        DebugConsole_Print("Can't kill root window.\n");
        return;
    }
    // Without this, the next split of the parent would start off-centre at the old position.
    parent->splitPosition = 0;
    // Moves the selection to the parent, which survives, before the children are marked for
    // deletion.
    DebugConsoleTask_SelectWindow(&parent->task);
    DebugConsoleWindow* children[2];
    int count = DebugConsoleWindow_GetChildren(&parent->task, &children[0], &children[1]);
    for (int i = 0; i < count; i++) {
        children[i]->deleteRequested = 1;
    }
}

// A split position held within the furthest a division moves.
static int32_t ConsoleWindow_LimitSplit(int64_t position) {
    // Callers pass 64-bit sums, so the limit is applied before the value is narrowed.
    return static_cast<int32_t>(std::clamp<int64_t>(position, -DEBUGCONSOLEWINDOW_MAX_SPLIT, DEBUGCONSOLEWINDOW_MAX_SPLIT));
}

/*
ConsoleWindow_CmdResize: grow or shrink by a number of rows or columns (1
when none is given). A number beyond the furthest a division moves is
refused with a line rather than multiplied into an overflow; the division
stays within that range however often it is moved.
*/
static void ConsoleWindow_CmdResize(int argc, char** argv, void*) {
    DebugConsoleWindow* window = consolewindow_running;
    if (window == nullptr) {
        return;
    }
    // The command word is matched without regard to case.
    int64_t amount = std::tolower(static_cast<unsigned char>(argv[0][0])) == 'g' ? 1 : -1;
    if (argc >= 2) {
        // strtoll sets errno only on failure, so a leftover ERANGE would refuse a valid number.
        errno = 0;
        long long number = std::strtoll(argv[1], nullptr, 10);
        if (errno == ERANGE || number < -DEBUGCONSOLEWINDOW_MAX_SPLIT || number > DEBUGCONSOLEWINDOW_MAX_SPLIT) {
            DebugConsole_Printf("%s: the number of rows/columns must be from %d to %d.\n", argv[0],
                                -DEBUGCONSOLEWINDOW_MAX_SPLIT, DEBUGCONSOLEWINDOW_MAX_SPLIT);
            return;
        }
        // A negative number reverses the command: "grow -3" does the same as "shrink 3". Zero
        // leaves the division where it is.
        amount *= number;
    }
    DebugConsoleWindow* parent = ConsoleWindow_Cast(window->task.parent);
    if (parent == nullptr) {
        DebugConsole_Print("Can't resize root window.\n");
        return;
    }
    DebugConsoleWindow* children[2];
    DebugConsoleWindow_GetChildren(&parent->task, &children[0], &children[1]);
    // A higher position enlarges the first child, so the sign is turned round for the second. At
    // position 10, "grow 5" typed in the second child gives 5, and typed in the first gives 15.
    parent->splitPosition =
        ConsoleWindow_LimitSplit(int64_t{parent->splitPosition} + (children[0] == window ? amount : -amount));
}

static void ConsoleWindow_CmdMaximise(int, char**, void*) {
    if (consolewindow_running != nullptr) {
        DebugConsoleTask_SetMaximised(!DebugConsoleTask_IsMaximised());
    }
}

// One row of the table that serves both the registration as global commands and the matching
// without regard to case.
struct ConsoleWindowCommand {
    const char* name;
    const char* usage;
    const char* help;
    ConsoleCommandHandler handler;
};

// Two handlers are shared and tell their commands apart by the typed word: "splitv" by an exact
// comparison, "grow" by its first letter. Renaming an entry means changing that test too.
static const ConsoleWindowCommand consolewindow_commands[] = {
    {"list", "", "Display a list of all available channels.", ConsoleWindow_CmdList},
    {"setid", "<console ID>", "Set console ID for current window.", ConsoleWindow_CmdSetID},
    {"split", "", "Split window horizontally.", ConsoleWindow_CmdSplit},
    {"splitv", "", "Split window vertically.", ConsoleWindow_CmdSplit},
    {"kill", "", "Kill current window.", ConsoleWindow_CmdKill},
    {"shrink", "[number of rows/columns]", "Shrink current window.", ConsoleWindow_CmdResize},
    {"grow", "[number of rows/columns]", "Grow current window.", ConsoleWindow_CmdResize},
    {"z", "", "Maximise/restore current window size.", ConsoleWindow_CmdMaximise},
};

/*
ConsoleWindow_Execute: a line typed in a window. The window commands are
also found when typed in another case ("SPLITV" runs the split command),
unless some command has that exact name; the handler sees the word as typed,
so "SPLITV" splits horizontally. Everything else is an ordinary command line.
*/
static void ConsoleWindow_Execute(const char* line) {
    const ConsoleWindowCommand* found = nullptr;
    int argc = 0;
    char** argv = nullptr;
    // With the window commands off, nothing is tokenized and the line goes straight to
    // Console_Execute.
    if (consolewindow_commandsOn) {
        Console_Tokenize(line, &argc, &argv);
    }
    if (argc > 0) {
        ConsoleCommandTable* table = Console_GetCurrentTable();
        // A lower-case window command normally counts as exact, being in the global table, and so
        // runs through Console_Execute. In a console marked localOnly the global table is skipped,
        // so the same word is matched below and the window commands keep working there.
        bool exact = Console_FindCommand(argv[0], &table->commands) != nullptr ||
                     (!table->localOnly && Console_FindCommand(argv[0], Console_GetGlobalCommands()) != nullptr);
        for (const ConsoleWindowCommand& command : consolewindow_commands) {
            if (!exact && found == nullptr && strcasecmp(command.name, argv[0]) == 0) {
                found = &command;
            }
        }
        // This path does not go through Console_Execute, so the echo has to be printed here.
        if (found != nullptr && table->echo) {
            DebugConsole_Print(line);
            DebugConsole_Print("\n");
        }
    }
    if (found != nullptr) {
        found->handler(argc, argv, nullptr);
    } else {
        Console_Execute(line);
    }
    // Freed only after the handler has run, since its arguments lie in this block; a handler must
    // not keep pointers to them.
    if (argv != nullptr) {
        Mem_Free(argv);
    }
}

void DebugConsoleWindow_SetCommands(int on) {
    // Compares truth values, so 1 followed by 2 is no change. Repeated calls therefore do not
    // register or remove the commands twice.
    if ((on != 0) == (consolewindow_commandsOn != 0)) {
        return;
    }
    for (const ConsoleWindowCommand& command : consolewindow_commands) {
        if (on) {
            Console_AddGlobalCommand(command.name, command.usage, command.help, command.handler, nullptr);
        } else {
            Console_RemoveGlobalCommand(command.name);
        }
    }
    consolewindow_commandsOn = on != 0;
}

// --- Registration --------------------------------------------------------------

void DebugConsoleWindow_Init() {
    // The type and both events must exist before the handlers are attached, as the calls below use
    // their IDs.
    consolewindow_type = TaskType_Create(0, sizeof(DebugConsoleWindow), "DebugConsoleWindow", QTask_GetTypeID());
    consolewindow_drawEvent = TaskEvent_Create(QTask_GetTypeID(), "DrawConsoleWindow");
    consolewindow_keyEvent = TaskEvent_Create(QTask_GetTypeID(), "HandleConsoleKeystroke");
    TaskType_SetHandlerNoArg(consolewindow_type, QTASK_EVENT_CREATE, ConsoleWindow_Create);
    TaskType_SetHandlerNoArg(consolewindow_type, QTASK_EVENT_RUN, ConsoleWindow_Run);
    TaskType_SetHandler(consolewindow_type, consolewindow_drawEvent, ConsoleWindow_Draw);
    TaskType_SetHandler(consolewindow_type, consolewindow_keyEvent, ConsoleWindow_Keystroke);
    TaskType_SetHandler(consolewindow_type, Param_GetUpdateInternalDataEvent(), ConsoleWindow_UpdateInternalData);
    TaskType_SetHandler(consolewindow_type, Param_GetParameterListEvent(), ConsoleWindow_GetParameterList);
    TaskType_SetHandler(consolewindow_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    consolewindow_params = ParamList_Create(5);
    // Bound to the editable copy and not to consoleID itself, so that
    // ConsoleWindow_UpdateInternalData can refuse a console that does not exist.
    ParamList_Add(consolewindow_params, "Console ID", ParamType_GetInt32(), offsetof(DebugConsoleWindow, consoleIDParam), 7,
                  nullptr);
    ParamList_Add(consolewindow_params, "isCommandLine", ParamType_GetBool8(), offsetof(DebugConsoleWindow, isCommandLine), 7,
                  nullptr);
    ParamList_Add(consolewindow_params, "Split position", ParamType_GetInt32(), offsetof(DebugConsoleWindow, splitPosition), 7,
                  nullptr);
    ParamList_Add(consolewindow_params, "isVerticalSplit", ParamType_GetBool8(),
                  offsetof(DebugConsoleWindow, isVerticalSplit), 7, nullptr);
    ParamList_Add(consolewindow_params, "Split window", ParamType_GetPushButton(), offsetof(DebugConsoleWindow, splitWindow), 6,
                  nullptr);
    // Registered apart from the command table, so it stays available while the window commands are
    // switched off.
    Console_AddGlobalCommand("cls", "", "Clear window.", ConsoleWindow_CmdCls, nullptr);
}

// Takes everything down in roughly the reverse order of DebugConsoleWindow_Init: commands first,
// so that none can be started during the teardown, and the task type last. The parameter list
// pointer is cleared so that a second call does not free it again.
void DebugConsoleWindow_Quit() {
    DebugConsoleWindow_SetCommands(0);
    Console_RemoveGlobalCommand("cls");
    if (consolewindow_params != nullptr) {
        ParamList_Free(consolewindow_params);
        consolewindow_params = nullptr;
    }
    TaskEvent_DeleteAndClear(&consolewindow_keyEvent);
    TaskEvent_DeleteAndClear(&consolewindow_drawEvent);
    if (consolewindow_type != QTASK_TYPE_UNDEFINED) {
        TaskType_DeleteAndClear(&consolewindow_type);
    }
}

// This and the two event getters give the undefined values until DebugConsoleWindow_Init has run,
// so callers should ask after that and not keep an earlier answer.
uint16_t DebugConsoleWindow_GetTypeID() { return consolewindow_type; }
uint16_t DebugConsoleWindow_GetDrawEvent() { return consolewindow_drawEvent; }
uint16_t DebugConsoleWindow_GetKeystrokeEvent() { return consolewindow_keyEvent; }
