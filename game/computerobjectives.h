// Map computer objectives, log and plan screens: the objectives page with
// each objective's state, the mission log (newest first), the plan pictures
// shown instead of the map when a level defines any, the word-wrapping text
// routine every computer screen uses, and the multiplayer objective summary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qtask.h"

struct PtrArray;
struct TextObj;
struct ComputerButtonItem;
struct ComputerObjective;

// The objectives page: eight objective buttons (with the map on).
constexpr int COMPUTEROBJECTIVES_BUTTONS = 8;
// The log page shows at most this many entries.
constexpr int32_t COMPUTERLOG_PAGE_ENTRIES = 15;
// The log list starts with room for 128 entries and grows by 32.
constexpr int32_t COMPUTERLOG_CAPACITY = 128;
constexpr int32_t COMPUTERLOG_GROW = 32;
constexpr int32_t COMPUTERPLAN_GROW = 32;
constexpr int COMPUTERPLAN_NAME_SIZE = 256;
// Buttons of these pages count from this id.
constexpr int32_t COMPUTERPAGE_FIRST_BUTTON = 5;

struct ComputerObjectives {
    QTask task;
    TextObj* title;
    ComputerButtonItem* buttons[COMPUTEROBJECTIVES_BUTTONS];
    uint8_t held[COMPUTEROBJECTIVES_BUTTONS];
};

struct ComputerLog {
    QTask task;
    int32_t scroll;  // entries skipped from the newest
    TextObj* title;
    uint8_t held[2];
};

struct ComputerPlan {
    QTask task;
    char fileName[COMPUTERPLAN_NAME_SIZE];  // "Picture filename"
    TextObj* picture;                       // NULL: not loaded
};

struct ComputerPlanMenu {
    QTask task;
    int32_t index;  // the plan shown
    uint8_t held[2];
};

extern uint16_t ComputerObjectives_Type;
extern uint16_t ComputerLog_Type;
extern uint16_t ComputerPlan_Type;
extern uint16_t ComputerPlanMenu_Type;
extern PtrArray* ComputerLog_Array;

void ComputerObjectives_Register();
void ComputerObjectives_DeleteType();
void ComputerLog_Register();
void ComputerLog_DeleteArrayAndType();
void ComputerPlan_Register();
void ComputerPlan_Unregister();
void ComputerPlanMenu_Register();
void ComputerPlanMenu_DeleteType();

// --- The log list ------------------------------------------------------------------------
// Appends a copy of the text as the newest entry; the list never drops an entry.
void ComputerLog_AddLine(const char* text);
// Frees every entry.
void ComputerLog_Clear();
int32_t ComputerLog_GetCount();
// Entry i, oldest first (NULL outside the list).
const char* ComputerLog_GetLine(int32_t index);
// The log page's scroll steps: towards newer entries (not below 0) and towards
// older ones (only while more than a page lies below): the new scroll offset.
int32_t ComputerLog_ScrollNewer(int32_t scroll);
int32_t ComputerLog_ScrollOlder(int32_t scroll, int32_t count);
// The entry shown in row i (0..14) of the page at a scroll offset (-1: none).
int32_t ComputerLog_RowEntry(int32_t row, int32_t scroll, int32_t count);

// --- Plans ------------------------------------------------------------------------------
int32_t ComputerPlan_GetCount();
QTask* ComputerPlan_Get(int32_t index);
// The plan menu's steps: previous (not below 0) and next (while below count - 1).
int32_t ComputerPlanMenu_Previous(int32_t index);
int32_t ComputerPlanMenu_Next(int32_t index, int32_t count);

// --- Objectives ---------------------------------------------------------------------------
// The state of an objective as the page shows it: the language key of the
// state word ("FAILED", "COMPLETE", "INCOMPLETE") and its colour index.
// In multiplayer a completed objective reads COMPLETE only for the team it is for.
struct ComputerObjectiveState {
    const char* word;
    int32_t colour;
};
ComputerObjectiveState ComputerObjectives_State(const ComputerObjective* objective, bool multiplayer,
                                                bool localTeamIsOwner);
// The page's column: 0.3125 W with the map on, else 0.153125 W.
float ComputerObjectives_ColumnX(float width, bool mapOn);
// The multiplayer objective summary: tags of every defined objective and
// the text of the current one (both empty in single player or without a
// local player).
void ComputerObjectives_GetSummary(char* tags, size_t size, char* current, size_t currentSize);

// --- Text ---------------------------------------------------------------------------------
// Draws the text word-wrapped in a column from (x, y) in a computer text
// colour with a font file; returns the y below the last line.
float Computer_DrawWrappedText(int32_t colour, float y, float x, float depth, float columnWidth, const char* text,
                               const char* font);
// The wrapping rule, with a measure of word widths: a word starts a new line
// when it is not narrower than the room left. Calls `place` for every word
// with its x and line; returns the number of lines.
using ComputerWrapMeasure = float (*)(const char* word, size_t length, void* context);
using ComputerWrapPlace = void (*)(const char* word, size_t length, float x, int32_t line, void* context);
int32_t Computer_WrapText(const char* text, float columnWidth, ComputerWrapMeasure measure, ComputerWrapPlace place,
                          void* context);
