// Mission score: rating, keeping the best record, the score table and the
// menu widget that shows a stored table.
#include "menus/missionscore.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/input.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "game/loadingscreen.h"
#include "game/mission.h"
#include "humans/human.h"
#include "menus/language.h"
#include "menus/listbox.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"

// Turns a mission's counters into a rank and a ready-made table of texts, and decides whether the
// result replaces the one kept in the profile. MissionScore_Record copies a Human's counters into
// a record, and MissionScore_Keep rates it with MissionScore_Compute against the level's settings
// task and stores it together with those targets. MissionScoreScreen_New fills and lays out the
// cells once, so drawing only replays stored texts and positions. For the menu,
// MenuStatsScreen_SetActiveMissionID raises a shared flag, and the widget's next run handler swaps
// its table for the newly chosen mission's. The Register functions have to run first, as tasks are
// created and recognised by the type numbers they fill in.
uint16_t MissionScoreSettings_Type = QTASK_TYPE_UNDEFINED;
uint16_t MissionScoreScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t MenuStatsScreen_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Indexed by the category constants, which are also the second index of the targets. The order
// must stay in step with both, or a parameter would be stored under another category's name.
constexpr const char* MISSIONSCORE_CATEGORY_NAMES[MISSIONSCORE_CATEGORIES] = {
    "Time Required (secs)", "Times Spotted Limit", "Number of Loads Allowed", "Health Required (%)",
    "Accuracy Required (%)"};
// Indexed by rank, from the easiest (0) to the best (2), the same as the first index of the
// targets.
constexpr const char* MISSIONSCORE_RANK_NAMES[MISSIONSCORE_RANKS] = {"Bodyguard", "Secret Agent", "VARNEX Operative"};
// The table's rows below the header, and the category each shows.
constexpr int MISSIONSCORE_TABLE_CATEGORIES[4] = {MISSIONSCORE_TIME, MISSIONSCORE_SPOTTED, MISSIONSCORE_HEALTH,
                                                  MISSIONSCORE_ACCURACY};
// Indexed by table row. Entry 0 keeps the indices aligned with the rows; the header text itself is
// set separately in MissionScoreScreen_Fill.
constexpr const char* MISSIONSCORE_ROW_KEYS[MISSIONSCORESCREEN_ROWS] = {
    "Category", "Time To Complete Mission", "Times Spotted", "Health", "Accuracy", "Rank"};
// Records count time in steps while time targets are in seconds, so every comparison and every
// formatted time goes through this factor.
constexpr int MISSIONSCORE_STEPS_PER_SECOND = 30;
constexpr int MISSIONSCORE_KEY_SPACE = 0x39;
// Applied to the title font's measured size both in the layout and when the underline is placed.
// The two must agree, or the lines would no longer fall in the gap between title and table.
constexpr float MISSIONSCORE_TITLE_SCALE = 0.5f;
constexpr float MISSIONSCORE_TOP = 0.45f;
constexpr const char* MENUSTATS_DEFAULT_FONT = "LOCAL:common/fonts/font4.fnt";
constexpr const char* MENUSTATS_TITLE_FONT = "LOCAL:common/fonts/font3.fnt";
// Sets all four creation flags: inside the menu the table is bare cells at the widget's own
// corner, since MenuWindow_DrawBox already supplies a box.
constexpr int32_t MENUSTATS_FLAGS = MISSIONSCORESCREEN_CALLER_VIEWPORT | MISSIONSCORESCREEN_NO_BOX |
                                    MISSIONSCORESCREEN_PLACED | MISSIONSCORESCREEN_NO_TITLE;

// Both lists are created in the Register functions, handed out by the parameter-list handlers and
// freed in the Unregister functions.
ParamList* missionscore_settingsParams;
ParamList* menustats_params;
// The 15 parameter names, "Category (Rank)": the list keeps pointers to them.
char missionscore_paramNames[MISSIONSCORE_RANKS * MISSIONSCORE_CATEGORIES][64];
// Shared buffer behind MissionScore_RankKey: a "RankN" result is overwritten by the next such
// call, so use or copy it at once.
char missionscore_rankKey[32];
// The choice and its changed flag exist once for the whole program, not per widget. The setter
// raises the flag, and the widget's run handler clears it.
int32_t menustats_missionID;
int32_t menustats_changed;

// --- Settings -----------------------------------------------------------------------------

void MissionScoreSettings_Create(QTask* task, void*) {
    // The cast relies on the QTask being the first member of the struct; the other task types here
    // depend on the same layout.
    MissionScoreSettings* settings = reinterpret_cast<MissionScoreSettings*>(task);
    // Zero is a live target, not "off": MissionScore_IsUsed switches a category off only for a
    // negative value. A level that leaves these zeros therefore demands, for example, a mission
    // without being spotted.
    std::memset(settings->targets, 0, sizeof(settings->targets));
}

// The event's data points to the caller's list pointer, which is filled in here.
void MissionScoreSettings_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = missionscore_settingsParams;
}

// A target as the rating compares it: converted to an integer (truncated).
int32_t MissionScore_Target(const float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES], int rank, int category) {
    // A target of 89.9 compares as 89, so a health of 89 passes it.
    return static_cast<int32_t>(targets[rank][category]);
}

// Rank 0's target alone switches a category on or off, for all ranks. A negative target in rank 1
// or 2 does not disable the check there; it is compared like any other number.
bool MissionScore_IsUsed(const float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES], int category) {
    return category != MISSIONSCORE_LOADS && targets[0][category] >= 0.0f;
}

// hits x 100 / shots, 0 without a shot.
int32_t MissionScore_Accuracy(const MissionScoreRecord* record) {
    // Integer division rounds down: 2 hits from 3 shots give 66. More hits than shots give more
    // than 100, which only the table caps, not the rating.
    return record->shotsFired != 0 ? record->hits * 100 / record->shotsFired : 0;
}

// One category's check against one rank's target.
bool MissionScore_Check(const MissionScoreRecord* record,
                        const float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES], int rank, int category) {
    // Time and times spotted are upper limits, health and accuracy lower ones; meeting the target
    // exactly passes in all four.
    int32_t target = MissionScore_Target(targets, rank, category);
    switch (category) {
    case MISSIONSCORE_TIME:
        // The division drops a started second, to the player's advantage: with a target of 120, a
        // time of 3629 steps still counts as 120 seconds and passes, while 3630 steps make 121 and
        // fail.
        return target >= record->time / MISSIONSCORE_STEPS_PER_SECOND;
    case MISSIONSCORE_SPOTTED:
        return target >= record->timesSpotted;
    case MISSIONSCORE_HEALTH:
        return target <= record->health;
    case MISSIONSCORE_ACCURACY:
        // A player who never fired cannot miss an accuracy target, however high. Without this test
        // the accuracy of 0 would fail any target above 0.
        return record->shotsFired == 0 || target <= MissionScore_Accuracy(record);
    default:
        return true;
    }
}

// A number of steps as "%d:%02d:%02d" (hours, minutes, seconds).
void MissionScore_FormatTime(int32_t steps, char* out, size_t size) {
    // Hours are not wrapped, minutes and seconds are: 111690 steps are 3723 seconds, written as
    // "1:02:03".
    int32_t seconds = steps / MISSIONSCORE_STEPS_PER_SECOND;
    std::snprintf(out, size, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// --- Score screen -------------------------------------------------------------------------

void MissionScoreScreen_SetCell(MissionScoreScreen* screen, int row, int column, const char* text, bool failed) {
    // Text longer than the cell is cut off by snprintf. White is 128 in each channel, and a failed
    // value turns red by dropping green and blue to 0.
    MissionScoreCell& cell = screen->cells[row][column];
    std::snprintf(cell.text, sizeof(cell.text), "%s", text);
    cell.red = 128.0f;
    cell.green = failed ? 0.0f : 128.0f;
    cell.blue = failed ? 0.0f : 128.0f;
}

// A label cell: the language text of the key followed by ":".
void MissionScoreScreen_SetLabel(MissionScoreScreen* screen, int row, const char* key) {
    // Labels go in column 0 and are never marked as failed; only the Achieved column uses red.
    char text[MISSIONSCORESCREEN_CELL_TEXT];
    std::snprintf(text, sizeof(text), "%s:", Language_GetText(key));
    MissionScoreScreen_SetCell(screen, row, 0, text, false);
}

/*
MissionScoreScreen_Fill: the cells of the table for a record rated against
the targets. The Target column shows the next better rank's targets (none
once rank 2 is reached); an Achieved value whose check against them failed
is red; a category that is switched off leaves its row empty.
*/
void MissionScoreScreen_Fill(MissionScoreScreen* screen, const MissionScoreRecord* record,
                             const float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES]) {
    int32_t pass[MISSIONSCORE_CATEGORIES];
    // Must come first: the rank picks the target column, and the pass flags picked here belong to
    // that same column's rank.
    screen->rank = MissionScore_Compute(record, targets, pass);
    // Unranked (-1) aims at rank 0, rank 0 at 1 and rank 1 at 2; rank 2 has nothing above it and
    // gives -1.
    screen->targetRank = screen->rank < MISSIONSCORE_RANKS - 1 ? screen->rank + 1 : -1;
    // Empties every text, so a row skipped below and a missing Target column measure as zero width
    // and draw nothing. The layout still leaves the skipped row's height free.
    std::memset(screen->cells, 0, sizeof(screen->cells));
    MissionScoreScreen_SetCell(screen, 0, 0, Language_GetText("Category"), false);
    MissionScoreScreen_SetCell(screen, 0, 1, Language_GetText("Achieved"), false);
    if (screen->targetRank >= 0) {
        MissionScoreScreen_SetCell(screen, 0, 2, Language_GetText("Target"), false);
    }
    char text[MISSIONSCORESCREEN_CELL_TEXT];
    for (int i = 0; i < 4; i++) {
        int row = i + 1;
        int category = MISSIONSCORE_TABLE_CATEGORIES[i];
        if (!MissionScore_IsUsed(targets, category)) {
            continue;
        }
        MissionScoreScreen_SetLabel(screen, row, MISSIONSCORE_ROW_KEYS[row]);
        // For a record without a time all flags are 0, so each category in use shows red. At rank
        // 2 all the shown flags are 1 and nothing is red.
        bool failed = pass[category] == 0;
        // With no target rank the 0 only keeps the array index valid; the text made from it is not
        // put in the table.
        int32_t target = screen->targetRank >= 0 ? MissionScore_Target(targets, screen->targetRank, category) : 0;
        char targetText[MISSIONSCORESCREEN_CELL_TEXT] = "";
        switch (category) {
        case MISSIONSCORE_TIME:
            MissionScore_FormatTime(record->time, text, sizeof(text));
            // The formatter expects steps, so the target in seconds is scaled up first: 120
            // becomes 3600 steps and prints as "0:02:00".
            MissionScore_FormatTime(target * MISSIONSCORE_STEPS_PER_SECOND, targetText, sizeof(targetText));
            break;
        case MISSIONSCORE_SPOTTED:
            std::snprintf(text, sizeof(text), "%i", record->timesSpotted);
            std::snprintf(targetText, sizeof(targetText), "%i", target);
            break;
        case MISSIONSCORE_HEALTH:
            std::snprintf(text, sizeof(text), "%i%%", record->health);
            std::snprintf(targetText, sizeof(targetText), "%i%%", target);
            break;
        default: {
            int32_t accuracy = MissionScore_Accuracy(record);
            // Shows words instead of a misleading 0%, in keeping with the rating, which lets a
            // record without shots pass.
            if (record->shotsFired == 0) {
                std::snprintf(text, sizeof(text), "%s", Language_GetText("Not Available"));
            } else {
                std::snprintf(text, sizeof(text), "%i%%", accuracy < 100 ? accuracy : 100);
            }
            std::snprintf(targetText, sizeof(targetText), "%i%%", target);
            break;
        }
        }
        MissionScoreScreen_SetCell(screen, row, 1, text, failed);
        if (screen->targetRank >= 0) {
            MissionScoreScreen_SetCell(screen, row, 2, targetText, false);
        }
    }
    // The rank row is filled whatever categories are switched off.
    MissionScoreScreen_SetLabel(screen, MISSIONSCORESCREEN_ROWS - 1, MISSIONSCORE_ROW_KEYS[MISSIONSCORESCREEN_ROWS - 1]);
    // The rank key may sit in the shared buffer, so it is translated within the same expression
    // and then copied into the cell.
    MissionScoreScreen_SetCell(screen, MISSIONSCORESCREEN_ROWS - 1, 1,
                               Language_GetText(MissionScore_RankKey(screen->rank, record->difficulty)), false);
}

// Gives 0 for a missing font or an empty text, so a table whose font did not load still gets a
// valid, if narrow, layout.
int32_t MissionScore_TextWidth(const Sprite* font, const char* text) {
    return font != nullptr && text[0] != '\0' ? Font_GetStringWidth(font, text) : 0;
}

/*
MissionScoreScreen_Layout: each column as wide as its widest cell, 30
pixels between columns, one cell-font line a row; with a title, the table
starts 16 + 7 pixels below it. Placed at the given corner, else centred on
half the screen width with its top at 0.45 of the screen height.
*/
void MissionScoreScreen_Layout(MissionScoreScreen* screen, int32_t x, int32_t y) {
    // Measures the texts already in the cells, so it has to run after MissionScoreScreen_Fill and
    // after the fonts are set.
    int32_t widths[MISSIONSCORESCREEN_COLUMNS] = {};
    for (const auto& row : screen->cells) {
        for (int c = 0; c < MISSIONSCORESCREEN_COLUMNS; c++) {
            int32_t w = MissionScore_TextWidth(screen->cellFont, row[c].text);
            widths[c] = w > widths[c] ? w : widths[c];
        }
    }
    // Both gaps count even when the Target column is empty: widths of 100, 60 and 0 make a table
    // 220 wide, with columns starting at 0, 130 and 220 from its left edge.
    float tableWidth = static_cast<float>(widths[0] + widths[1] + widths[2] + 2 * MISSIONSCORESCREEN_COLUMN_GAP);
    float lineHeight = screen->cellFont != nullptr ? static_cast<float>(Font_GetHeight(screen->cellFont)) : 0.0f;
    float titleHeight = 0.0f;
    float titleWidth = 0.0f;
    if (screen->titled && screen->titleFont != nullptr) {
        titleHeight = static_cast<float>(Font_GetHeight(screen->titleFont)) * MISSIONSCORE_TITLE_SCALE;
        titleWidth = static_cast<float>(MissionScore_TextWidth(screen->titleFont, screen->title)) * MISSIONSCORE_TITLE_SCALE;
    }
    float top = static_cast<float>(y);
    float left = static_cast<float>(x);
    if (!screen->placed) {
        left = 0.5f * static_cast<float>(MenuWindow_ScreenWidth()) - 0.5f * tableWidth;
        top = MISSIONSCORE_TOP * static_cast<float>(MenuWindow_ScreenHeight());
    }
    screen->x = left;
    screen->y = top;
    // The wider of table and title, so that the box and the lines under the title cover both.
    screen->width = tableWidth > titleWidth ? tableWidth : titleWidth;
    screen->titleX = left;
    screen->titleY = top;
    // The gap is added for any titled screen, even if the title font is missing and the title
    // height is therefore 0.
    float tableTop = screen->titled ? top + titleHeight + MISSIONSCORESCREEN_TITLE_GAP : top;
    for (int r = 0; r < MISSIONSCORESCREEN_ROWS; r++) {
        float cx = left;
        for (int c = 0; c < MISSIONSCORESCREEN_COLUMNS; c++) {
            screen->cells[r][c].x = cx;
            screen->cells[r][c].y = tableTop + lineHeight * static_cast<float>(r);
            cx += static_cast<float>(widths[c] + MISSIONSCORESCREEN_COLUMN_GAP);
        }
    }
    // Taking the top away again leaves title, gap and six rows: with a title height of 16 and
    // lines of 20 that is 16 + 23 + 120 = 159.
    screen->height = tableTop + lineHeight * MISSIONSCORESCREEN_ROWS - top;
}

// Makes a text object for this one draw and frees it at once, so nothing is kept between frames. A
// missing font, an empty text or a failed creation simply draws nothing.
void MissionScoreScreen_DrawText(Sprite* font, const char* text, float x, float y, float red, float green,
                                 float blue) {
    if (font == nullptr || text[0] == '\0') {
        return;
    }
    TextObj* object = TextObj_Create(font, x, y, text);
    if (object == nullptr) {
        return;
    }
    TextObj_SetRGB(object, red, green, blue);
    TextObj_Draw(object);
    TextObj_Free(object);
}

void MissionScoreScreen_OnDraw(QTask* task, void*) { MissionScoreScreen_Draw(task); }

// A new press of Space closes the table.
void MissionScoreScreen_OnRun(QTask* task, void*) {
    // Requires the key to have been up before, so a Space still held down when the table appears
    // does not close it straight away.
    if (Keyboard_IsDown(MISSIONSCORE_KEY_SPACE) && !Keyboard_WasDown(MISSIONSCORE_KEY_SPACE)) {
        // Has to stay the last use of the task in this handler.
        Task_Delete(task);
    }
}

void MissionScoreScreen_OnDelete(QTask* task, void*) {
    MissionScoreScreen* screen = reinterpret_cast<MissionScoreScreen*>(task);
    // By name: a font that did not load is counted too.
    if (screen->titleFontName[0] != '\0') {
        // The same non-empty test decided in MissionScoreScreen_New whether Font_Get was called,
        // so gets and releases stay paired. Changing a name after creation would break that
        // pairing.
        Font_ReleaseByName(screen->titleFontName);
    }
    if (screen->cellFontName[0] != '\0') {
        Font_ReleaseByName(screen->cellFontName);
    }
    screen->titleFont = nullptr;
    screen->cellFont = nullptr;
}

// --- MenuStatsScreen ----------------------------------------------------------------------------


QTask* MenuStatsScreen_GetScore(MenuStatsScreen* stats) { return QTaskRef_GetTask(stats->scoreScreen); }

// The table can already be gone, because its own run handler deletes it on Space; that is why the
// widget holds a reference and looks the task up. The reference is released only after the lookup
// and cleared so that it is not released twice.
void MenuStatsScreen_DeleteScore(MenuStatsScreen* stats) {
    if (QTask* screen = MenuStatsScreen_GetScore(stats)) {
        Task_Delete(screen);
    }
    Task_ReleaseRef(stats->scoreScreen);
    stats->scoreScreen = nullptr;
}

void MenuStatsScreen_OnCreate(QTask* task, void* data) {
    // The base handler goes first, so the size and alignment set below are the ones that remain.
    MenuWindow_OnCreate(task, data);
    MenuStatsScreen* stats = reinterpret_cast<MenuStatsScreen*>(task);
    stats->window.width = 100;
    stats->window.height = 100;
    stats->window.hAlign = ALIGNMODE_CENTRE;
    stats->window.vAlign = 1;
    stats->scoreScreen = nullptr;
    // Width, height and font are only defaults here, as all three are also exposed as saved
    // parameters.
    std::snprintf(stats->font, sizeof(stats->font), "%s", MENUSTATS_DEFAULT_FONT);
}

void MenuStatsScreen_OnDelete(QTask* task, void*) {
    // The table is created without a parent, so the widget has to delete it itself.
    MenuStatsScreen_DeleteScore(reinterpret_cast<MenuStatsScreen*>(task));
}

/*
MenuStatsScreen_OnRun: when another mission was chosen, the table is made
again from the active profile's stored record of it, with the targets
stored beside it; no record shows nothing.
*/
void MenuStatsScreen_OnRun(QTask* task, void* data) {
    MenuWindow_OnRun(task, data);
    MenuStatsScreen* stats = reinterpret_cast<MenuStatsScreen*>(task);
    if (!menustats_changed) {
        return;
    }
    // Cleared before the lookup, so a mission without a record is looked up once and not on every
    // run.
    menustats_changed = 0;
    // The old table goes before the new record is known; otherwise a mission without a record
    // would keep showing the previous mission's figures.
    MenuStatsScreen_DeleteScore(stats);
    const MissionScoreRecord* record = Config_FindMissionScore(menustats_missionID);
    if (record == nullptr) {
        return;
    }
    const MenuWindow& w = stats->window;
    // Uses the targets stored in the record, not those of a level, so the table can be rebuilt in
    // the menu while the mission's level is not loaded. The record is copied inside, so its
    // pointer need not outlive this call.
    QTask* screen = MissionScoreScreen_New(MENUSTATS_FLAGS, nullptr, record, &record->targets[0][0],
                                           MenuWindow_ToScreenX(w.x), MenuWindow_ToScreenY(w.y), w.width, w.height,
                                           MENUSTATS_TITLE_FONT, stats->font);
    if (screen != nullptr) {
        stats->scoreScreen = Task_NewRef(screen);
    }
}

void MenuStatsScreen_OnDraw(QTask* task, void* data) {
    MenuStatsScreen* stats = reinterpret_cast<MenuStatsScreen*>(task);
    MenuManager* manager = stats->window.manager;
    // Without a manager the widget counts as fully faded in.
    float fade = manager != nullptr ? static_cast<float>(manager->drawnFade) : 16.0f;
    // Only the upper half of the fade shows: 16 gives 1, 12 gives 0.5, and 8 or less gives 0 after
    // the clamp below.
    float alpha = (fade - 8.0f) / 8.0f;
    alpha = alpha > 0.0f ? alpha : 0.0f;
    // The table's draw function takes no alpha, so the table waits until the fade is practically
    // complete instead of fading in with the box.
    if (alpha >= 0.99f) {
        if (QTask* screen = MenuStatsScreen_GetScore(stats)) {
            // Called directly because the table is not a child of the widget and the event sent
            // below goes to the children only.
            MissionScoreScreen_Draw(screen);
        }
    }
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), data);
    MenuWindow_DrawBox(&stats->window, 0.5f, alpha, 0);
}

void MenuStatsScreen_OnInitData(QTask* task, void*) {
    // The table does not come back by itself after this; the changed flag has to be raised again
    // by choosing a mission.
    MenuStatsScreen_DeleteScore(reinterpret_cast<MenuStatsScreen*>(task));
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void MenuStatsScreen_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = menustats_params; }

ScriptValue* MenuStatsScreen_NativeSetActive(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Any other number of arguments leaves the choice alone, and the script still gets 1.
    if (Script_GetArgCount(ctx) == 1) {
        MenuStatsScreen_SetActiveMissionID(Script_GetIntArg(0, ctx));
    }
    return Script_SetIntValue(result, 1);
}

ScriptValue* MenuStatsScreen_NativeGetActive(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, menustats_missionID);
}

/*
MenuStatsScreen_NativeFillListBox: the list box being filled gets every
mission of the played order that the active profile has a record of, under
its name's language text with the mission id as key; the first becomes the
chosen mission.
*/
ScriptValue* MenuStatsScreen_NativeFillListBox(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    // Clears the earlier choice first, so that a profile without records ends up with mission 0
    // and no pending rebuild.
    menustats_missionID = 0;
    menustats_changed = 0;
    bool first = true;
    for (int i = 0; i < Mission_GetListCount(); i++) {
        const MissionListItem* item = Mission_GetListItem(i);
        // Tested in this order because the later parts, and the name used below, read through the
        // pointers checked first.
        if (item == nullptr || item->mission == nullptr || Config_FindMissionScore(item->missionID) == nullptr) {
            continue;
        }
        ListBox_AddItem(item->missionID, Language_GetText(item->mission->name));
        if (first) {
            // Going through the setter also raises the changed flag, so the first mission's table
            // appears on the widget's next run without a click.
            MenuStatsScreen_SetActiveMissionID(item->missionID);
            first = false;
        }
    }
    return Script_SetIntValue(result, 1);
}

}  // namespace

// --- Rating and records -----------------------------------------------------------------------

/*
MissionScore_Compute: the best rank whose every used check passes, tried
from rank 2 down; the pass flags are those of the better rank that failed
(all set when rank 2 passed), so that they describe the targets the table
shows. A record without a time is unranked with no check passed.
*/
int MissionScore_Compute(const MissionScoreRecord* record,
                         const float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES],
                         int32_t pass[MISSIONSCORE_CATEGORIES]) {
    int32_t flags[MISSIONSCORE_CATEGORIES];
    // Needs its own exit: a time of 0 would otherwise meet every time target from 0 upwards and
    // could earn a rank for a mission that was not played.
    if (record->time == 0) {
        if (pass != nullptr) {
            std::memset(pass, 0, sizeof(flags));
        }
        return MISSIONSCORE_UNRANKED;
    }
    // What the caller gets if rank 2 passes at the first try. The loads entry is 0 here and in the
    // loop, as that category is never checked.
    int32_t better[MISSIONSCORE_CATEGORIES] = {1, 1, 0, 1, 1};
    int result = MISSIONSCORE_UNRANKED;
    for (int rank = MISSIONSCORE_RANKS - 1; rank >= 0; rank--) {
        bool all = true;
        // Goes on after a failed check, because the table needs the result of every category and
        // not just the first miss. With all categories switched off nothing can fail, and any
        // record with a time gets rank 2.
        for (int c = 0; c < MISSIONSCORE_CATEGORIES; c++) {
            flags[c] = c == MISSIONSCORE_LOADS ? 0 : 1;
            if (MissionScore_IsUsed(targets, c) && !MissionScore_Check(record, targets, rank, c)) {
                flags[c] = 0;
                all = false;
            }
        }
        if (all) {
            result = rank;
            break;
        }
        // Reached only when this rank failed, so it always holds the flags of the last failed
        // rank. With time targets of 300, 200 and 100 and a time of 150 seconds, rank 2 fails and
        // its flags are saved; rank 1 then passes and leaves the loop, and the time stays marked
        // as missed against 100.
        std::memcpy(better, flags, sizeof(better));
    }
    if (pass != nullptr) {
        std::memcpy(pass, better, sizeof(better));
    }
    return result;
}

const char* MissionScore_RankKey(int rank, int difficulty) {
    if (rank < 0 || rank >= MISSIONSCORE_RANKS) {
        return "Unranked";
    }
    // Each difficulty has three consecutive keys: difficulty 1 with rank 2 gives 3 + 2 + 1, so
    // "Rank6". The result lives in the shared buffer until the next call.
    std::snprintf(missionscore_rankKey, sizeof(missionscore_rankKey), "Rank%d", difficulty * 3 + rank + 1);
    return missionscore_rankKey;
}

MissionScoreSettings* MissionScore_FindSettings() {
    QTask* level = Level_GetCurrent();
    // Before registration there is no type number to compare with, so the search is not started.
    if (level == nullptr || MissionScoreSettings_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    // Looks at direct children only and takes the first match; a second settings task in the level
    // has no effect.
    for (QTask* child = Task_GetFirstChild(level); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child->type == MissionScoreSettings_Type) {
            return reinterpret_cast<MissionScoreSettings*>(child);
        }
    }
    return nullptr;
}

void MissionScore_FromHuman(const Human* human, MissionScoreRecord* record) {
    // Clears the targets and any field not set below, so the record has no leftover stack contents
    // when it is stored.
    std::memset(record, 0, sizeof(*record));
    record->difficulty = human->eGameDifficulty;
    record->missionID = human->iMissionID;
    record->timesSpotted = human->nSpotted;
    record->shotsFired = human->nShots;
    record->counterA = human->nKills;
    record->hits = human->nHits;
    record->counterB = human->nGameLoads;
    record->time = human->nTime;
    record->counterC = human->nTimesAlarmTriggered;
    record->health = human->nHealth;
}

/*
MissionScore_Keep: keeps the better of the stored record and this one,
both rated against the level's current targets. A lower difficulty, or a
lower rank, never replaces the stored record; an equal rank does. A record
without a time (a mission only just started) is never stored, so that
starting a mission does not list it as unranked.
*/
int MissionScore_Keep(const MissionScoreRecord* record) {
    MissionScoreSettings* settings = MissionScore_FindSettings();
    // The null test has to precede the read of the time. A level without a settings task keeps no
    // scores at all.
    if (record == nullptr || settings == nullptr || record->time == 0) {
        return 0;
    }
    const MissionScoreRecord* old = Config_FindMissionScore(record->missionID);
    if (old != nullptr) {
        // Both conditions count: a higher difficulty does not make up for a lower rank, so rank 1
        // at difficulty 1 does not replace rank 2 at difficulty 0. With equal difficulty and rank
        // the newer record wins, even with a slower time.
        if (record->difficulty < old->difficulty ||
            MissionScore_Compute(record, settings->targets, nullptr) < MissionScore_Compute(old, settings->targets, nullptr)) {
            return 0;
        }
    }
    // The targets are passed along so that the statistics menu can later rate the record without
    // the level.
    Config_StoreMissionScore(record, &settings->targets[0][0]);
    return 1;
}

void MissionScore_Record(QTask* human) {
    // The type test protects the cast below, which would otherwise read another task's memory as a
    // Human's counters.
    if (human == nullptr || !TaskType_IsA(human->type, Human_GetTypeID())) {
        return;
    }
    MissionScoreRecord record;
    MissionScore_FromHuman(reinterpret_cast<const Human*>(human), &record);
    MissionScore_Keep(&record);
}

void MissionScoreScreen_DeleteKept() { Game_DeleteMissionScoreScreen(); }

// --- Score screen -----------------------------------------------------------------------------

/*
MissionScoreScreen_New: the table of a record against targets (either may
be NULL: zeros), with the title "Mission Stats" unless flag 8; its texts
are made now, in the current language.
*/
QTask* MissionScoreScreen_New(int32_t flags, QTask* parent, const MissionScoreRecord* record, const float* targets,
                              int32_t x, int32_t y, int32_t width, int32_t height, const char* titleFontName,
                              const char* cellFontName) {
    if ((record == nullptr && targets == nullptr) || MissionScoreScreen_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    // Works on local copies so that a missing argument becomes zeros: no record means a time of 0
    // and thus an unranked table, and no targets means targets of 0 in every category.
    MissionScoreRecord stats{};
    if (record != nullptr) {
        stats = *record;
    }
    float kept[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES] = {};
    if (targets != nullptr) {
        std::memcpy(kept, targets, sizeof(kept));
    }
    QTask* task = Task_Create(MissionScoreScreen_Type, parent, nullptr);
    MissionScoreScreen* screen = reinterpret_cast<MissionScoreScreen*>(task);
    // Three of the flags switch something off and are stored inverted; only the placed flag is
    // taken as it is.
    screen->ownViewport = (flags & MISSIONSCORESCREEN_CALLER_VIEWPORT) == 0;
    screen->box = (flags & MISSIONSCORESCREEN_NO_BOX) == 0;
    screen->placed = (flags & MISSIONSCORESCREEN_PLACED) != 0;
    screen->titled = (flags & MISSIONSCORESCREEN_NO_TITLE) == 0;
    // A null name becomes an empty one, which means no font here and no release when the screen is
    // deleted.
    std::snprintf(screen->titleFontName, sizeof(screen->titleFontName), "%s", titleFontName != nullptr ? titleFontName : "");
    std::snprintf(screen->cellFontName, sizeof(screen->cellFontName), "%s", cellFontName != nullptr ? cellFontName : "");
    screen->titleFont = screen->titleFontName[0] != '\0' ? Font_Get(screen->titleFontName) : nullptr;
    screen->cellFont = screen->cellFontName[0] != '\0' ? Font_Get(screen->cellFontName) : nullptr;
    screen->title[0] = '\0';
    if (screen->titled) {
        std::snprintf(screen->title, sizeof(screen->title), "%s", Language_GetText("Mission Stats"));
    }
    // Text first, positions second: the column widths come from the finished cells. A later change
    // of language or record does not reach this screen; a new one has to be made.
    MissionScoreScreen_Fill(screen, &stats, kept);
    (void)width;
    (void)height;
    MissionScoreScreen_Layout(screen, x, y);
    return task;
}

/*
MissionScoreScreen_Draw: the translucent box and its frame (unless flag 2),
the title with two lines under it, and the cells.
*/
void MissionScoreScreen_Draw(QTask* task) {
    // Tolerates null and tasks of another type, so callers can pass on whatever task they hold.
    if (task == nullptr || task->type != MissionScoreScreen_Type) {
        return;
    }
    MissionScoreScreen* screen = reinterpret_cast<MissionScoreScreen*>(task);
    if (screen->box) {
        constexpr float margin = 8.0f;
        // The box reaches 8 pixels beyond the table on each side, hence twice the margin in width
        // and height, and is drawn first so that the text lies on top of it.
        Draw2D_RectAlpha(screen->x - margin, screen->y - margin, screen->width + 2 * margin,
                         screen->height + 2 * margin, 0.0f, 0.0f, 0.0f, 0.5f, QVERTEX_VERTEX_ALPHA, 0);
        const float frame[3] = {64.0f, 64.0f, 64.0f};
        float x0 = screen->x - margin, y0 = screen->y - margin;
        float x1 = screen->x + screen->width + margin, y1 = screen->y + screen->height + margin;
        Draw2D_Line(x0, y0, 1.0f, x1, y0, 1.0f, frame, frame, 1.0f, 1.0f, 0, 0);
        Draw2D_Line(x1, y0, 1.0f, x1, y1, 1.0f, frame, frame, 1.0f, 1.0f, 0, 0);
        Draw2D_Line(x1, y1, 1.0f, x0, y1, 1.0f, frame, frame, 1.0f, 1.0f, 0, 0);
        Draw2D_Line(x0, y1, 1.0f, x0, y0, 1.0f, frame, frame, 1.0f, 1.0f, 0, 0);
    }
    if (screen->titled && screen->titleFont != nullptr) {
        MissionScoreScreen_DrawText(screen->titleFont, screen->title, screen->titleX, screen->titleY, 128.0f, 128.0f,
                                    128.0f);
        // The lines lie 4 and 7 pixels below the scaled title. The layout's gap of 16 + 7 leaves
        // 16 pixels from the second line to the first row, so moving either line means changing
        // that gap too.
        float underline = screen->titleY + static_cast<float>(Font_GetHeight(screen->titleFont)) * MISSIONSCORE_TITLE_SCALE + 4.0f;
        const float white[3] = {128.0f, 128.0f, 128.0f};
        Draw2D_Line(screen->x, underline, 1.0f, screen->x + screen->width, underline, 1.0f, white, white, 1.0f, 1.0f, 0, 0);
        Draw2D_Line(screen->x, underline + 3.0f, 1.0f, screen->x + screen->width, underline + 3.0f, 1.0f, white, white, 1.0f, 1.0f, 0, 0);
    }
    // Goes over all 18 cells; those left empty are dropped by MissionScoreScreen_DrawText.
    for (const auto& row : screen->cells) {
        for (const MissionScoreCell& cell : row) {
            MissionScoreScreen_DrawText(screen->cellFont, cell.text, cell.x, cell.y, cell.red, cell.green, cell.blue);
        }
    }
}

// When it returns 0 the two outputs are left untouched, so the caller must check the result before
// using them.
int MissionScoreScreen_GetTopAndHeight(QTask* task, float* top, float* height) {
    if (task == nullptr || task->type != MissionScoreScreen_Type) {
        return 0;
    }
    const MissionScoreScreen* screen = reinterpret_cast<const MissionScoreScreen*>(task);
    *top = screen->y;
    *height = screen->height;
    return 1;
}

// --- Registration -------------------------------------------------------------------------------

void MissionScoreSettings_Register() {
    // The type number has to exist before the handlers can be attached to it.
    MissionScoreSettings_Type =
        TaskType_Create(0, sizeof(MissionScoreSettings), "MissionScoreSettings", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(MissionScoreSettings_Type, QTASK_EVENT_CREATE, MissionScoreSettings_Create);
    TaskType_SetHandler(MissionScoreSettings_Type, Param_GetParameterListEvent(), MissionScoreSettings_GetParameterList);
    TaskType_SetHandler(MissionScoreSettings_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    missionscore_settingsParams = ParamList_Create(MISSIONSCORE_RANKS * MISSIONSCORE_CATEGORIES);
    for (int rank = 0; rank < MISSIONSCORE_RANKS; rank++) {
        for (int category = 0; category < MISSIONSCORE_CATEGORIES; category++) {
            // Each name gets its own static slot because it must live as long as the list: rank 1,
            // category 3 uses slot 1 * 5 + 3 = 8 for "Health Required (%) (Secret Agent)".
            char* name = missionscore_paramNames[rank * MISSIONSCORE_CATEGORIES + category];
            std::snprintf(name, sizeof(missionscore_paramNames[0]), "%s (%s)", MISSIONSCORE_CATEGORY_NAMES[category],
                          MISSIONSCORE_RANK_NAMES[rank]);
            // The offset follows the row-by-row layout of the array with the same index as the
            // name: slot 8 lies 32 bytes into the targets, which is targets[1][3].
            ParamList_Add(missionscore_settingsParams, name, ParamType_GetReal32(),
                          static_cast<int>(offsetof(MissionScoreSettings, targets) +
                                           sizeof(float) * static_cast<size_t>(rank * MISSIONSCORE_CATEGORIES + category)),
                          PARAM_FLAG_SAVE, nullptr);
        }
    }
}

void MissionScoreSettings_Unregister() {
    ParamList_Free(missionscore_settingsParams);
    missionscore_settingsParams = nullptr;
    TaskType_DeleteAndClear(&MissionScoreSettings_Type);
}

void MissionScoreScreen_Register() {
    MissionScoreScreen_Type = TaskType_Create(0, sizeof(MissionScoreScreen), "MissionScoreScreen", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(MissionScoreScreen_Type, QTASK_EVENT_RUN, MissionScoreScreen_OnRun);
    TaskType_SetHandlerNoArg(MissionScoreScreen_Type, QTASK_EVENT_DELETE, MissionScoreScreen_OnDelete);
    // Without a draw event the type simply gets no draw handler; the table can still be drawn by
    // calling MissionScoreScreen_Draw.
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandlerNoArg(MissionScoreScreen_Type, Screen_GetDrawEvent(), MissionScoreScreen_OnDraw);
    }
}

void MissionScoreScreen_DeleteType() { TaskType_DeleteAndClear(&MissionScoreScreen_Type); }

int MenuStatsScreen_GetActiveMissionID() { return menustats_missionID; }

void MenuStatsScreen_SetActiveMissionID(int missionID) {
    // Does not compare with the previous choice, so setting the same mission again also rebuilds
    // the table, for instance after its record has changed.
    menustats_missionID = missionID;
    menustats_changed = 1;
}

void MenuStatsScreen_Register() {
    // Derives from the menu window's type, which therefore has to be registered before this one.
    uint16_t t = TaskType_Create(0, sizeof(MenuStatsScreen), "MenuStatsScreen", MenuWindow_GetTypeID());
    MenuStatsScreen_Type = t;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, MenuStatsScreen_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, MenuStatsScreen_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, MenuStatsScreen_OnRun);
    TaskType_SetHandler(t, Screen_GetDrawEvent(), MenuStatsScreen_OnDraw);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), MenuStatsScreen_OnInitData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), MenuStatsScreen_OnGetParameterList);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The capacity matches the three parameters added below; raise it when adding another.
    menustats_params = ParamList_Create(3);
    // The offset reaches into the embedded window, so the saved value overwrites the default set
    // in MenuStatsScreen_OnCreate.
    ParamList_Add(menustats_params, "Width", ParamType_GetInt32(), offsetof(MenuStatsScreen, window.width),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(menustats_params, "Height", ParamType_GetInt32(), offsetof(MenuStatsScreen, window.height),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(menustats_params, "Font", ParamType_GetString256(), offsetof(MenuStatsScreen, font), PARAM_FLAG_SAVE,
                  nullptr);
    Script_RegisterIntFunction("MenuStatsScreen_SetActiveMissionID", MenuStatsScreen_NativeSetActive, 1);
    Script_RegisterIntFunction("MenuStatsScreen_GetActiveMissionID", MenuStatsScreen_NativeGetActive, 0);
    Script_RegisterIntFunction("MenuStatsScreen_FillListBox", MenuStatsScreen_NativeFillListBox, 0);
    // Starts with no mission chosen and no rebuild pending, also when the type is registered a
    // second time.
    menustats_missionID = 0;
    menustats_changed = 0;
}

void MenuStatsScreen_Unregister() {
    // The script functions go first, so no script can reach the widget's functions while its list
    // and type are being taken down.
    Script_RemoveSymbol("MenuStatsScreen_SetActiveMissionID");
    Script_RemoveSymbol("MenuStatsScreen_GetActiveMissionID");
    Script_RemoveSymbol("MenuStatsScreen_FillListBox");
    ParamList_Free(menustats_params);
    menustats_params = nullptr;
    TaskType_DeleteAndClear(&MenuStatsScreen_Type);
}
