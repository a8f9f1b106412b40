// Column views: the view and its columns, filling, sorting, the choice by
// pointer and keys, the slide bar and the drawing.
#include "menus/columnview.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/flow.h"
#include "core/flowclock.h"
#include "core/indexedpool.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/text.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "menus/slidebar.h"
#include "net/netlog.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "sound/soundinst.h"

namespace {

// Shows rows of text in columns that a script fills, a click or the keys choose from, and a slide
// bar scrolls. The columns are child tasks that own the cells, while the view owns a list of row
// numbers, so sorting reorders that list and leaves the cells where they are. The view reaches its
// columns through events sent in child order, which is also their order from left to right.
// Filling works on the view whose script is running, held in one shared pointer that is set around
// each script and put back afterwards. The view type has to be registered before the column type,
// because the column handlers hang on events made there.
uint16_t columnview_type = QTASK_TYPE_UNDEFINED;
uint16_t columnview_columnType = QTASK_TYPE_UNDEFINED;
uint16_t columnview_addItemEvent = QTASK_EVENT_UNDEFINED;
uint16_t columnview_deleteEntryEvent = QTASK_EVENT_UNDEFINED;
uint16_t columnview_sortEntriesEvent = QTASK_EVENT_UNDEFINED;
uint16_t columnview_drawEntriesEvent = QTASK_EVENT_UNDEFINED;
ParamList* columnview_params;
ParamList* columnview_columnParams;
ParamEnumeration columnview_dataTypes;
// Set once the enumeration is initialised, so that unregistering frees it at most once.
bool columnview_dataTypesReady;

// The view whose scripts (or whose sort) run; NULL otherwise.
ColumnView* columnview_current;

// Its height gives the row height; afterwards the same text object is given one cell's text after
// another while drawing.
const char columnview_measure[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The order matches the storage array in ColumnView_RegisterSymbols. A view whose unique name is
// "list" gets "list.nActiveID" and "list.isUpdate".
const char* const columnview_variables[2] = {"%s.nActiveID", "%s.isUpdate"};

// Ids a script names a view by (LevelQTaskID).
constexpr int32_t COLUMNVIEW_MAX_LEVEL_ID = 4096;

// Event records. `at` is the position among the columns of the column the
// record is being sent to, set by the view before each send.
struct ColumnViewAddRecord {
    // Written by ColumnView_SendToColumns, so a record sent through it must have this field. The
    // column whose position equals `column` acts on the record.
    int32_t at;
    int32_t column;
    int32_t row;
    int32_t translate;
    const char* text;
};

// Has no `at`: the same index goes to all the columns, so ColumnView_Clear sends it with a loop of
// its own.
struct ColumnViewDeleteRecord {
    int32_t index;
};

struct ColumnViewSortRecord {
    int32_t at;
    int32_t column;
    int32_t direction;
    // The view whose row list the chosen column reorders; the column itself supplies just the sort
    // keys.
    ColumnView* view;
};

// One record passes through the columns in child order and carries the left edge from one to the
// next, so a column that failed to advance x would have its neighbour drawn over it.
struct ColumnViewDrawRecord {
    int32_t first;     // first visible display position
    int32_t visible;   // rows that fit
    int32_t selected;  // display position of the selected row
    IndexedPool* rows;
    int32_t rowHeight;
    int32_t x;  // the running left edge on the screen, advanced by each column's width
    int32_t y;  // top of the first row on the screen
    TextObj* text;
    float alpha;
};

// What the quick sort's compare reads: the qsort compare takes no context.
struct ColumnViewSortContext {
    // Set just before the sort and cleared just after it. ColumnView_CompareRows reads it without
    // a NULL test, so the compare must not be used outside that span.
    const ColumnViewColumn* column;
    int32_t direction;
} columnview_sort;

void ColumnView_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

// The range test comes first, so that TaskType_IsA is asked only with a type id below the limit.
// Children that are not columns are passed over and take up no column position.
bool ColumnView_IsColumn(const QTask* task) {
    return task != nullptr && columnview_columnType < QTASK_MAX_TYPES && TaskType_IsA(task->type, columnview_columnType);
}

// Sends an event to the view's columns in child order, telling each its position.
template <typename Record>
void ColumnView_SendToColumns(ColumnView* view, uint16_t event, Record* record) {
    // Counts columns, not children: for the children column, window, column the positions sent are
    // 0 and 1.
    int32_t at = 0;
    for (QTask* child = Task_GetFirstChild(&view->window.task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (!ColumnView_IsColumn(child)) {
            continue;
        }
        record->at = at++;
        Task_SendEvent(child, event, record);
    }
}

// Evaluates one of the view's expressions with the view current; 0 when it is not set.
double ColumnView_Evaluate(ColumnView* view, LevelExpression* expression) {
    if (!LevelExpression_IsValid(expression)) {
        return 0.0;
    }
    // The previous view is put back rather than NULL, so that when one view's script leads to
    // another view's script, the first can go on adding rows to its own view.
    ColumnView* previous = columnview_current;
    columnview_current = view;
    double value = LevelExpression_Evaluate(expression, &view->window.task);
    columnview_current = previous;
    return value;
}

// A script value rounded to the nearest row (NaN counts as 0).
int32_t ColumnView_Round(double value) { return Param_RealToInt(std::floor(value + 0.5)); }

// NULL when the column holds no cell at this index, as when a script added a row but no item for
// this column. Callers must allow for it.
const ColumnViewCell* ColumnView_CellAt(const ColumnViewColumn* column, int32_t index) {
    if (column->cells == nullptr || index < 0 || index >= IndexedPool_Count(column->cells)) {
        return nullptr;
    }
    return static_cast<const ColumnViewCell*>(IndexedPool_Get(column->cells, index));
}

/*
ColumnView_ShownText: what a cell shows. A translated cell is looked up in
the current language each time, so that a language change shows at once and
no cell keeps a text of a table that has been let go.
*/
const char* ColumnView_ShownText(const ColumnViewCell* cell) {
    // A key for which the current language has no text falls through and is shown as it stands.
    if (cell->translate) {
        if (const char* text = Language_GetText(cell->text)) {
            return text;
        }
    }
    return cell->text;
}

const char* ColumnView_CellText(const ColumnViewColumn* column, int32_t index) {
    const ColumnViewCell* cell = ColumnView_CellAt(column, index);
    if (cell == nullptr) {
        // A missing cell counts as empty text, so that sorting can compare it: as a number it is
        // 0.
        return "";
    }
    return ColumnView_ShownText(cell);
}

// A numeric cell: the decimal number its text starts with, 0 when it starts with none.
double ColumnView_CellNumber(const char* text) {
    // "12 ms" gives 12 and "abc" gives 0. A text that reads as NaN is turned into 0, because NaN
    // is neither less nor greater than anything and would leave the sort without a consistent
    // order.
    double value = std::strtod(text, nullptr);
    return std::isnan(value) ? 0.0 : value;
}

int ColumnView_CompareRows(const void* a, const void* b) {
    // The sort hands over pointers to item pointers, not to the items, hence the two dereferences
    // to reach the row number.
    const int32_t rowA = **static_cast<const int32_t* const*>(a);
    const int32_t rowB = **static_cast<const int32_t* const*>(b);
    const char* textA = ColumnView_CellText(columnview_sort.column, rowA);
    const char* textB = ColumnView_CellText(columnview_sort.column, rowB);
    int order = 0;
    if (columnview_sort.column->dataType == COLUMNVIEW_DATATYPE_NUMERICSTRING) {
        const double x = ColumnView_CellNumber(textA);
        const double y = ColumnView_CellNumber(textB);
        // Compared rather than subtracted: a difference such as 0.4 would be cut to 0 as an int
        // and make the two rows look equal.
        order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        const int natural = Text_CompareNatural(textA, textB, 1);
        // Reduced to -1, 0 or 1, so that the change of sign below cannot overflow whatever size
        // the natural compare returns.
        order = natural < 0 ? -1 : (natural > 0 ? 1 : 0);
    }
    // With the cells 2 and 10 the order is -1: direction 1 keeps 2 first, direction -1 turns it
    // into 1 and puts 10 first. Equal cells give 0 both ways, so their order among themselves is
    // left to the sort.
    return columnview_sort.direction < 0 ? -order : order;
}

// ---------------------------------------------------------------------------
// Columns

void ColumnViewColumn_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(columnview_columnType, QTASK_EVENT_CREATE, task, data);
    ColumnViewColumn* c = reinterpret_cast<ColumnViewColumn*>(task);
    c->cells = IndexedPool_Create(16, sizeof(ColumnViewCell), alignof(ColumnViewCell), 0, 1);
    // A sort by direction 0 turns this round, so on a new column it gives -1, descending, unless a
    // sort by another column has set it to -1 in the meantime.
    c->direction = 1;
    c->width = 100;
    c->dataType = COLUMNVIEW_DATATYPE_BASICSTRING;
}

void ColumnViewColumn_OnDelete(QTask* task, void*) {
    ColumnViewColumn* c = reinterpret_cast<ColumnViewColumn*>(task);
    IndexedPool_Destroy(c->cells);
    // The handlers for adding, deleting and sorting see NULL as a column without cells, so a later
    // event finds nothing to touch.
    c->cells = nullptr;
}

void ColumnViewColumn_OnAddItem(QTask* task, void* data) {
    ColumnViewColumn* c = reinterpret_cast<ColumnViewColumn*>(task);
    const ColumnViewAddRecord* r = static_cast<const ColumnViewAddRecord*>(data);
    // The event reaches all the columns and the one at the wanted position takes it. A column
    // number that matches none is dropped without a word.
    if (r->at != r->column || c->cells == nullptr) {
        return;
    }
    // The cell's index comes from the order of adding, and the row list refers to cells by that
    // index. A script therefore has to give each new row one item in each column, in step, for the
    // cells of a row to line up.
    ColumnViewCell* cell = static_cast<ColumnViewCell*>(IndexedPool_Alloc(c->cells));
    // The text is copied, so the caller's string need not outlive the call. Longer text is cut to
    // the cell's size and still ends in a 0; NULL becomes an empty text.
    std::snprintf(cell->text, sizeof(cell->text), "%s", r->text != nullptr ? r->text : "");
    cell->translate = r->translate;
}

void ColumnViewColumn_OnDeleteEntry(QTask* task, void* data) {
    ColumnViewColumn* c = reinterpret_cast<ColumnViewColumn*>(task);
    const int32_t index = static_cast<const ColumnViewDeleteRecord*>(data)->index;
    // Tested against this column's own count, since a column may hold fewer cells than the view
    // has rows.
    if (c->cells != nullptr && index >= 0 && index < IndexedPool_Count(c->cells)) {
        IndexedPool_FreeItem(c->cells, index);
    }
}

/*
ColumnViewColumn_OnSortEntries: the column sorted by takes the direction's
sign (or turns its own round for 0; only the sign is kept, so that turning
it round can never overflow) and orders the view's rows by its cells;
every other column is set to -1, so that a later sort by it with 0 starts
ascending.
*/
void ColumnViewColumn_OnSortEntries(QTask* task, void* data) {
    ColumnViewColumn* c = reinterpret_cast<ColumnViewColumn*>(task);
    const ColumnViewSortRecord* r = static_cast<const ColumnViewSortRecord*>(data);
    if (r->at != r->column) {
        c->direction = -1;
        return;
    }
    // Direction 5 is kept as 1 and -7 as -1; 0 on a column last sorted at 1 gives -1.
    c->direction = r->direction > 0 ? 1 : r->direction < 0 ? -1 : -c->direction;
    if (r->view == nullptr || r->view->rows == nullptr) {
        return;
    }
    columnview_sort.column = c;
    columnview_sort.direction = c->direction;
    // Reorders row numbers only. With the cells "c", "a", "b" the list 0, 1, 2 becomes 1, 2, 0,
    // and the other columns follow because they look up their cells through the same list.
    IndexedPool_Sort(r->view->rows, ColumnView_CompareRows);
    columnview_sort.column = nullptr;
}

// Draws the column's cells of the visible rows and moves the running edge past it.
void ColumnViewColumn_OnDrawEntries(QTask* task, void* data) {
    ColumnViewColumn* c = reinterpret_cast<ColumnViewColumn*>(task);
    ColumnViewDrawRecord* r = static_cast<ColumnViewDrawRecord*>(data);
    const int32_t count = r->rows != nullptr ? IndexedPool_Count(r->rows) : 0;
    for (int32_t i = 0; i < r->visible && r->text != nullptr; i++) {
        const int32_t position = r->first + i;
        if (position < 0 || position >= count) {
            // Positions only grow, so the first one past the end finishes the loop; a row that
            // merely lacks a cell here is skipped below and leaves a gap.
            break;
        }
        // From display position to row number: this step is what makes a sort show.
        const int32_t row = *static_cast<const int32_t*>(IndexedPool_Get(r->rows, position));
        const ColumnViewCell* cell = ColumnView_CellAt(c, row);
        if (cell == nullptr) {
            continue;
        }
        if (position == r->selected) {
            TextObj_SetRGB(r->text, 115.2f, 115.2f, 128.0f);
        } else {
            TextObj_SetRGB(r->text, 51.2f, 76.8f, 128.0f);
        }
        TextObj_SetText(r->text, ColumnView_ShownText(cell));
        // With y 50 and a row height of 13, the third visible row (i = 2) is drawn at 76.
        TextObj_SetPosition(r->text, static_cast<float>(r->x), static_cast<float>(r->y + i * r->rowHeight));
        // Colour, place and alpha are set again for each cell, because all the columns share the
        // one text object.
        TextObj_SetAlpha(r->text, r->alpha);
        TextObj_SetFlags(r->text, 0, TEXTOBJ_VERTEX_ALPHA);
        TextObj_Draw(r->text);
    }
    // Done even when nothing was drawn, so that the next column keeps its place.
    r->x += c->width;
}

void ColumnViewColumn_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = columnview_columnParams; }

// ---------------------------------------------------------------------------
// The view

void ColumnView_OnCreate(QTask* task, void* data) {
    // The base handler runs first, so that the values written below are the ones that stay.
    MenuWindow_OnCreate(task, data);
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    v->window.width = 100;
    v->window.height = 100;
    v->window.hAlign = ALIGNMODE_CENTRE;
    v->window.vAlign = 1;
    // Reached by Tab: the keys act on the view only while it holds the Tab focus.
    v->window.tabStop = 1;
    v->fontName[0] = '\0';
    LevelExpression_Init(&v->onRun);
    LevelExpression_Init(&v->collectScript);
    LevelExpression_Init(&v->getDataScript);
    LevelExpression_Init(&v->setDataScript);
    LevelExpression_Init(&v->selectScript);
    LevelExpression_Init(&v->focusScript);
    LevelExpression_Init(&v->enabledScript);
    v->rows = IndexedPool_Create(32, sizeof(int32_t), alignof(int32_t), 0, 1);
    v->text = nullptr;
    v->font = nullptr;
    v->rowHeight = 1;
    v->selected = -1;
    // The selection as last announced, and the storage behind the script variable nActiveID.
    // ColumnView_OnRun notices a new selection by its difference from `selected`.
    v->activeId = -1;
    v->lastClick = -1;
    v->update = 0;
    v->firstVisible = 0;
    v->relayout = 0;
    v->hasScrollBar = 0;
    v->keyFocus = 0;
    v->symbolsRegistered = 0;
    // The slide bar and the list area are made without a parent. They are not among the view's
    // children, so the view has to pass them their events and geometry and delete them itself.
    SlideBar* bar = SlideBar_New(nullptr);
    bar->horizontal = 0;
    v->slideBar = &bar->window.task;
    v->listArea = reinterpret_cast<MenuWindow*>(MenuWindow_New(nullptr, v->window.manager));
    v->symbolName[0] = '\0';
}

void ColumnView_RemoveSymbols(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    if (!v->symbolsRegistered) {
        return;
    }
    // The longer suffix, ".nActiveID", has 10 characters, so 16 more than the name's buffer hold
    // any name with it. A longer variable name would need more room here and in
    // ColumnView_RegisterSymbols.
    char name[sizeof(v->symbolName) + 16];
    for (const char* format : columnview_variables) {
        // Built from the name stored at registration, not from the task's present one, so that
        // what is removed is what was registered.
        std::snprintf(name, sizeof(name), format, v->symbolName);
        Script_RemoveSymbol(name);
    }
    v->symbolsRegistered = 0;
}

void ColumnView_RegisterSymbols(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    // Drops the names of an earlier registration before symbolName is overwritten; after that they
    // could no longer be built.
    ColumnView_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, v->symbolName, sizeof(v->symbolName));
    // The script side is given addresses inside the view, so the symbols have to be removed before
    // the view's memory goes, which ColumnView_OnDelete does.
    int32_t* storage[2] = {&v->activeId, &v->update};
    char name[sizeof(v->symbolName) + 16];
    for (int i = 0; i < 2; i++) {
        std::snprintf(name, sizeof(name), columnview_variables[i], v->symbolName);
        Script_RegisterTaskIntVariable(name, storage[i]);
    }
    v->symbolsRegistered = 1;
}

void ColumnView_OnDelete(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    // A view can be deleted while it is the current one; without this, ColumnView_NewRow and
    // ColumnView_AddItem would go on using it.
    if (columnview_current == v) {
        columnview_current = nullptr;
    }
    if (v->text != nullptr) {
        TextObj_Free(v->text);
        v->text = nullptr;
    }
    if (v->slideBar != nullptr) {
        Task_Delete(v->slideBar);
        v->slideBar = nullptr;
    }
    if (v->listArea != nullptr) {
        Task_Delete(&v->listArea->task);
        v->listArea = nullptr;
    }
    // Needs the row list to find what to free, so it comes before the list itself is destroyed.
    ColumnView_Clear(v);
    LevelExpression_Free(&v->onRun);
    LevelExpression_Free(&v->collectScript);
    LevelExpression_Free(&v->getDataScript);
    LevelExpression_Free(&v->setDataScript);
    LevelExpression_Free(&v->selectScript);
    LevelExpression_Free(&v->focusScript);
    LevelExpression_Free(&v->enabledScript);
    ColumnView_RemoveSymbols(task, nullptr);
    IndexedPool_Destroy(v->rows);
    v->rows = nullptr;
}

/*
ColumnView_Layout: the rows that fit; when there are more rows, the slide
bar stands on the right edge with one position per first row and the list
area leaves its strip and 2 units free; otherwise the list area is the
whole view.
*/
void ColumnView_Layout(ColumnView* v) {
    // Starts from the full size each time, so that a strip left free for the slide bar earlier is
    // given back when the rows fit again.
    MenuWindow* area = v->listArea;
    area->manager = v->window.manager;
    area->x = v->window.x;
    area->y = v->window.y;
    area->width = v->window.width;
    area->height = v->window.height;
    const int32_t count = ColumnView_GetRowCount(v);
    const int32_t visible = ColumnView_VisibleRows(v);
    if (visible < count && v->slideBar != nullptr) {
        const int32_t barWidth = reinterpret_cast<MenuWindow*>(v->slideBar)->width;
        // With a height of 100 and rows of 12, (100 - 4) / 12 = 8 rows fit. For 20 rows the bar
        // gets 20 - 8 + 1 = 13 positions, 0 to 12, and the last one shows rows 12 to 19.
        SlideBar_SetGeometry(v->slideBar, v->window.x + v->window.width - barWidth, v->window.y, v->window.height,
                             count - visible + 1);
        // In a view 300 wide with a bar of 16, the bar starts at 284 and the list area ends at
        // 282. Clicks on the bar thus fall outside the area that selects rows.
        area->width = v->window.width - (barWidth + 2);
        v->hasScrollBar = 1;
    } else {
        v->hasScrollBar = 0;
        // Without a bar there is no way to scroll back, so the list has to start at the first row.
        v->firstVisible = 0;
    }
}

// Moves the slide bar so that the selected row is among the visible ones.
void ColumnView_KeepSelectionVisible(ColumnView* v) {
    if (!v->hasScrollBar || v->selected < 0) {
        return;
    }
    const int32_t visible = ColumnView_VisibleRows(v);
    const int32_t first = SlideBar_GetIndex(v->slideBar);
    if (v->selected < first) {
        SlideBar_SetIndex(v->slideBar, v->selected);
    } else if (v->selected >= first + visible) {
        // Puts the selection on the last visible line: with 8 rows visible and row 10 selected,
        // the first row becomes 10 - 8 + 1 = 3, which shows 3 to 10.
        SlideBar_SetIndex(v->slideBar, v->selected - visible + 1);
    }
    // Read back from the bar rather than computed, so that the rows drawn agree with the position
    // the bar really took.
    v->firstVisible = SlideBar_GetIndex(v->slideBar);
}

// Double click or Enter: the select script, unless "Is Enabled" refuses the row.
void ColumnView_Act(ColumnView* v) {
    if (!LevelExpression_IsValid(&v->selectScript)) {
        return;
    }
    // Without an enabled script all rows may be chosen. With one, a result of exactly 0 refuses;
    // the row stays selected but its script does not run.
    if (LevelExpression_IsValid(&v->enabledScript) && ColumnView_Evaluate(v, &v->enabledScript) == 0.0) {
        NetManager_Log("Selection DISABLED\n");
        return;
    }
    ColumnView_Evaluate(v, &v->selectScript);
}

void ColumnView_ReleaseKeys(ColumnView* v) {
    // Called before the manager is told to move on, so that the keyboard is already free when
    // another item may claim it.
    if (v->window.manager != nullptr) {
        MenuManager_SetKeyboardOwner(v->window.manager, nullptr);
    }
    v->keyFocus = 0;
}

/*
ColumnView_TakeKeys: while the view holds the keyboard it reads the whole
key queue. Tab and Escape hand the keyboard back (the codes after them stay
queued for the manager).
*/
void ColumnView_TakeKeys(ColumnView* v) {
    MenuManager* m = v->window.manager;
    const int32_t count = ColumnView_GetRowCount(v);
    for (int32_t code = Keyboard_PopChar(); code != 0; code = Keyboard_PopChar()) {
        switch (code) {
            case KEYCHAR_TAB:
                ColumnView_ReleaseKeys(v);
                if (m != nullptr) {
                    MenuManager_NextEditItem(m);
                }
                // Returns instead of leaving the switch, which would go on reading the queue.
                return;
            case KEYCHAR_ESCAPE:
                ColumnView_ReleaseKeys(v);
                if (m != nullptr) {
                    MenuManager_EndEditItems(m);
                }
                return;
            case KEYCHAR_RETURN:
                ColumnView_Act(v);
                break;
            case KEYCHAR_DOWN:
                // With nothing selected (-1) the first Down selects row 0, provided there is one.
                // At the last row the selection stays.
                if (v->selected + 1 < count) {
                    v->selected++;
                }
                // Set even when the selection did not move, so that a key press brings the
                // selected row back into view after the bar was scrolled away from it.
                v->relayout = 1;
                ColumnView_PlaySound("menu_sel2");
                break;
            case KEYCHAR_UP:
                if (v->selected > 0) {
                    v->selected--;
                }
                v->relayout = 1;
                ColumnView_PlaySound("menu_sel2");
                break;
            default:
                // Other codes are taken off the queue and dropped.
                break;
        }
    }
}

// The pointer over the list area: a click selects a row, a second click on it soon after acts on it.
void ColumnView_TakeMouse(ColumnView* v) {
    MenuWindow* area = v->listArea;
    if (area == nullptr) {
        return;
    }
    int32_t mouseX = 0, mouseY = 0;
    // Sets the area's `clicked` as well as the pointer position, so it must come before the test
    // below.
    MenuWindow_GetMouseState(area, area->x, area->y, area->width, area->height, &mouseX, &mouseY);
    if (!area->clicked) {
        return;
    }
    const int32_t height = v->rowHeight > 0 ? v->rowHeight : 1;
    // With the area's top at 40, rows of 12, the pointer at 77 and first visible row 5: 37 / 12 =
    // 3, so row 8. A click below the last row gives a number past the count and is ignored.
    const int32_t row = (mouseY - area->y) / height + v->firstVisible;
    if (row < 0 || row >= ColumnView_GetRowCount(v)) {
        return;
    }
    const int32_t now = Flow_GetStepCount();
    // Compared before the selection changes, so a first click on another row can only select it.
    if (row == v->selected) {
        // Half a second counted in steps: at 60 steps a second the second click has to come fewer
        // than 30 steps after the first. A lastClick of -1 means no click since the rows were last
        // filled.
        const int32_t half = static_cast<int32_t>(Flow_GetFrequency() * 0.5);
        if (v->lastClick >= 0 && now - v->lastClick < half) {
            ColumnView_Act(v);
        }
    } else {
        v->selected = row;
    }
    v->lastClick = now;
}

void ColumnView_OnRun(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    MenuManager* m = v->window.manager;
    // 1. The run script, which may fill the rows afresh.
    if (LevelExpression_IsValid(&v->onRun)) {
        const int32_t before = ColumnView_GetRowCount(v);
        ColumnView_Evaluate(v, &v->onRun);
        // The row count decides whether a bar is needed and how many positions it has, so the
        // layout is worked out again only when the count changed.
        if (ColumnView_GetRowCount(v) != before) {
            ColumnView_Layout(v);
        }
    }
    // 2. A requested refill.
    if (v->update != 0) {
        Task_SendEventNoArg(task, MenuWindow_GetInitDataEvent());
        // Cleared after the refill, so that a collect script which itself sets isUpdate does not
        // cause a refill on every step.
        v->update = 0;
    }
    // 3. The slide bar gives the first visible row.
    if (v->hasScrollBar && v->slideBar != nullptr) {
        // Run before the pointer is read, because a click is turned into a row with this step's
        // first visible row.
        Task_SendEventNoArg(v->slideBar, QTASK_EVENT_RUN);
        v->firstVisible = SlideBar_GetIndex(v->slideBar);
    } else {
        v->firstVisible = 0;
    }
    // 4. and 5. Pointer and keys.
    ColumnView_TakeMouse(v);
    // Tested before step 6 sets it, so the view starts reading keys on the step after it gained
    // the focus.
    if (v->keyFocus) {
        ColumnView_TakeKeys(v);
    }
    // 6. The Tab focus gives the view the keyboard.
    if (v->window.tabFocus && m != nullptr) {
        // Scrolls to the selection only on gaining the focus; doing it each step would undo any
        // scrolling by the bar.
        if (!v->keyFocus) {
            v->relayout = 1;
        }
        v->keyFocus = 1;
        MenuManager_SetKeyboardOwner(m, task);
    }
    // 7. A new selection: told to the network log and the focus script.
    if (v->selected != v->activeId) {
        // Set before the scripts run, so that nActiveID already names the new row for them.
        v->activeId = v->selected;
        int enabled = 1;
        if (LevelExpression_IsValid(&v->enabledScript)) {
            enabled = ColumnView_Evaluate(v, &v->enabledScript) != 0.0;
            NetManager_Log("%s", enabled ? "Item is ENABLED\n" : "Item is DISABLED\n");
        } else {
            NetManager_Log("No item level expression\n");
        }
        // Runs for refused rows too; what a refused row goes without is the sound.
        ColumnView_Evaluate(v, &v->focusScript);
        if (enabled) {
            ColumnView_PlaySound("menu_sel2");
        }
    }
    // 8.
    if (v->relayout) {
        v->relayout = 0;
        ColumnView_KeepSelectionVisible(v);
    }
    MenuWindow_OnRun(task, nullptr);
    // The focus script may have moved the selection. Bringing activeId level means such a move is
    // not announced again on the next step.
    v->activeId = v->selected;
}

/*
ColumnView_OnInitData: the rows afresh from the collect script, the
selection from the get-data script, the layout; the slide bar, when shown,
takes the wheel.
*/
void ColumnView_OnInitData(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    ColumnView_Clear(v);
    ColumnView_Evaluate(v, &v->collectScript);
    // Rounds to the nearest row: 2.4 gives 2 and 2.5 gives 3. The result is not held against the
    // row count here, so code that reads `selected` has to test the range, as
    // ColumnView_GetSelection and the drawing do.
    v->selected = LevelExpression_IsValid(&v->getDataScript)
                      ? ColumnView_Round(ColumnView_Evaluate(v, &v->getDataScript))
                      : -1;
    // Made equal to the selection, so that a refill does not count as a new choice and run the
    // focus script.
    v->activeId = v->selected;
    // Comes after the collect script, since the layout depends on how many rows it added.
    ColumnView_Layout(v);
    if (v->hasScrollBar && v->window.manager != nullptr) {
        MenuManager_SetFocusTask(v->window.manager, v->slideBar);
    }
    v->keyFocus = 0;
    v->lastClick = -1;
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
    // The next pass through step 8 of ColumnView_OnRun scrolls to the restored selection.
    v->relayout = 1;
}

void ColumnView_OnChangeData(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    // The way back from the get-data script: it runs with the view current, so the script can read
    // the choice and store it.
    ColumnView_Evaluate(v, &v->setDataScript);
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

/*
ColumnView_OnUpdateInternalData: the font and its measuring text (whose
height gives the row height), the list area over the view, the seven
scripts, then the slide bar and the base handler.
*/
void ColumnView_OnUpdateInternalData(QTask* task, void* data) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    v->font = Resource_FindFont(v->window.manager, v->fontName);
    // This event can come more than once for a view, so the earlier text is freed before a new one
    // is made.
    if (v->text != nullptr) {
        TextObj_Free(v->text);
        v->text = nullptr;
    }
    if (v->font != nullptr) {
        v->text = TextObj_Create(v->font, 0.0f, 0.0f, columnview_measure);
        // One unit is left between rows: a text 12 high gives rows of 13.
        v->rowHeight = TextObj_GetHeight(v->text) + 1;
    } else {
        // Rows need a height above 0 to be counted; with no text object the columns draw nothing
        // anyway.
        v->rowHeight = 1;
    }
    if (v->listArea != nullptr) {
        v->listArea->manager = v->window.manager;
        v->listArea->x = v->window.x;
        v->listArea->y = v->window.y;
        v->listArea->width = v->window.width;
        v->listArea->height = v->window.height;
    }
    // Compiled from the source texts, so these have to be in place before this event is sent, as
    // ColumnView_New takes care to do.
    LevelExpression_Compile(&v->onRun, task);
    LevelExpression_Compile(&v->collectScript, task);
    LevelExpression_Compile(&v->getDataScript, task);
    LevelExpression_Compile(&v->setDataScript, task);
    LevelExpression_Compile(&v->selectScript, task);
    LevelExpression_Compile(&v->focusScript, task);
    LevelExpression_Compile(&v->enabledScript, task);
    if (v->slideBar != nullptr) {
        reinterpret_cast<MenuWindow*>(v->slideBar)->manager = v->window.manager;
        Task_SendEvent(v->slideBar, Param_GetUpdateInternalDataEvent(), data);
    }
    MenuWindow_OnUpdateInternalData(task, data);
}

/*
ColumnView_OnDraw: the columns' cells, then the selection bar across the
list area, the slide bar and the list area's box (highlighted while the
view holds the keyboard). Nothing is allocated.
*/
void ColumnView_OnDraw(QTask* task, void*) {
    ColumnView* v = reinterpret_cast<ColumnView*>(task);
    const int32_t fade = v->window.manager != nullptr ? v->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    // The view fades in over the 8 steps above 8: a fade of 12 gives 0.5 and 16 gives 1. Below 8
    // the result would be negative, so it is held at 0.
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
    }
    MenuWindow* area = v->listArea;
    // Follows the view if it has moved. The width is left alone, because ColumnView_Layout may
    // have narrowed it for the slide bar.
    area->x = v->window.x;
    area->y = v->window.y;
    ColumnViewDrawRecord record{};
    record.first = v->firstVisible;
    record.visible = ColumnView_VisibleRows(v);
    record.selected = v->selected;
    record.rows = v->rows;
    record.rowHeight = v->rowHeight;
    record.x = MenuWindow_ToScreenX(v->window.x + 4);
    // The 2 units above the first row are part of the 4 that ColumnView_VisibleRows takes off the
    // height.
    record.y = MenuWindow_ToScreenY(v->window.y + 2);
    record.text = v->text;
    record.alpha = alpha;
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (ColumnView_IsColumn(child)) {
            Task_SendEvent(child, columnview_drawEntriesEvent, &record);
        }
    }
    // The selection's line on the screen, negative or too large when it is scrolled out of sight;
    // then no bar is drawn.
    const int32_t shownRow = v->selected - v->firstVisible;
    if (v->selected >= 0 && v->selected < ColumnView_GetRowCount(v) && shownRow >= 0 && shownRow < record.visible) {
        // The bar goes in after the texts: what is put in first is drawn on top.
        Draw2D_RectAlpha(static_cast<float>(MenuWindow_ToScreenX(v->window.x + 2)),
                         static_cast<float>(record.y + shownRow * v->rowHeight), static_cast<float>(area->width - 4),
                         static_cast<float>(v->rowHeight), 15.36f, 35.84f, 98.56f, alpha, QVERTEX_VERTEX_ALPHA, 0);
    }
    if (v->hasScrollBar && v->slideBar != nullptr) {
        Task_SendEventNoArg(v->slideBar, Screen_GetDrawEvent());
    }
    MenuWindow_DrawBox(area, 0.5f, alpha, v->keyFocus);
}

void ColumnView_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = columnview_params; }

// ColumnView_Sort (id, column, direction): exactly three arguments naming a view by its level id.
ScriptValue* ColumnView_NativeSort(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Any misuse ends the same way, with an empty value and nothing sorted: a wrong number of
    // arguments, an id out of range, or a task that is not a column view.
    if (Script_GetArgCount(ctx) != 3) {
        return Script_SetEmptyValue(result);
    }
    const int32_t id = Script_GetIntArg(0, ctx);
    const int32_t column = Script_GetIntArg(1, ctx);
    const int32_t direction = Script_GetIntArg(2, ctx);
    if (id < 0 || id >= COLUMNVIEW_MAX_LEVEL_ID) {
        return Script_SetEmptyValue(result);
    }
    ColumnView* view = ColumnView_From(LevelQTaskID_GetTask(id));
    if (view != nullptr) {
        ColumnView_Sort(view, column, direction);
    }
    return Script_SetEmptyValue(result);
}

}  // namespace

// ---------------------------------------------------------------------------
// Filling, sorting, reading

ColumnView* ColumnView_GetCurrent() { return columnview_current; }

// Works while a view is current, that is, from within one of its scripts; otherwise it gives -1.
int32_t ColumnView_NewRow() {
    ColumnView* v = columnview_current;
    if (v == nullptr || v->rows == nullptr) {
        return -1;
    }
    // Taken before the row is added, so the first row is number 0. The number stored is the index
    // at which the columns are to hold the row's cells.
    const int32_t index = IndexedPool_Count(v->rows);
    *static_cast<int32_t*>(IndexedPool_Alloc(v->rows)) = index;
    return index;
}

void ColumnView_AddItem(int32_t column, int32_t row, int32_t translate, const char* text) {
    ColumnView* v = columnview_current;
    if (v == nullptr) {
        return;
    }
    // The leading 0 is a placeholder for `at`, which is rewritten for each column.
    ColumnViewAddRecord record{0, column, row, translate, text};
    ColumnView_SendToColumns(v, columnview_addItemEvent, &record);
}

/*
ColumnView_Clear: each row in turn from the last frees its cell in every
column; cells that were added without a row of their own are dropped
after, so that nothing of the old rows shows under the new ones.
*/
void ColumnView_Clear(ColumnView* view) {
    if (view == nullptr || view->rows == nullptr) {
        return;
    }
    // Going from the last to the first keeps the lower indices valid while items are freed: three
    // rows go as 2, 1, 0. A sorted list needs no special care, since all the rows and cells go in
    // the end.
    for (int32_t count = IndexedPool_Count(view->rows); count > 0; count = IndexedPool_Count(view->rows)) {
        ColumnViewDeleteRecord record{count - 1};
        for (QTask* child = Task_GetFirstChild(&view->window.task); child != nullptr;
             child = Task_GetNextSibling(child)) {
            if (ColumnView_IsColumn(child)) {
                Task_SendEvent(child, columnview_deleteEntryEvent, &record);
            }
        }
        IndexedPool_FreeItem(view->rows, count - 1);
    }
    for (QTask* child = Task_GetFirstChild(&view->window.task); child != nullptr; child = Task_GetNextSibling(child)) {
        ColumnViewColumn* column = ColumnView_IsColumn(child) ? reinterpret_cast<ColumnViewColumn*>(child) : nullptr;
        if (column != nullptr && column->cells != nullptr) {
            IndexedPool_Clear(column->cells);
        }
    }
}

// The selection is a display position and is left as it is, so after a sort it can stand on
// another row. If no column has the given number, the rows keep their order.
void ColumnView_Sort(ColumnView* view, int32_t column, int32_t direction) {
    if (view == nullptr) {
        return;
    }
    ColumnView* previous = columnview_current;
    columnview_current = view;
    ColumnViewSortRecord record{0, column, direction, view};
    ColumnView_SendToColumns(view, columnview_sortEntriesEvent, &record);
    columnview_current = previous;
}

int32_t ColumnView_GetRowCount(const ColumnView* view) {
    return view != nullptr && view->rows != nullptr ? IndexedPool_Count(view->rows) : 0;
}

// From a display position to the index of the row's cells: once a sort has left the list as 1, 2,
// 0, position 0 gives 1.
int32_t ColumnView_GetRowIndex(const ColumnView* view, int32_t position) {
    if (position < 0 || position >= ColumnView_GetRowCount(view)) {
        return -1;
    }
    return *static_cast<const int32_t*>(IndexedPool_Get(view->rows, position));
}

ColumnViewColumn* ColumnView_GetColumn(const ColumnView* view, int32_t column) {
    if (view == nullptr) {
        return nullptr;
    }
    int32_t at = 0;
    for (QTask* child = Task_GetFirstChild(const_cast<QTask*>(&view->window.task)); child != nullptr;
         child = Task_GetNextSibling(child)) {
        // The counter moves on only for columns, thanks to the order of the two tests, so the
        // numbering agrees with ColumnView_SendToColumns.
        if (ColumnView_IsColumn(child) && at++ == column) {
            return reinterpret_cast<ColumnViewColumn*>(child);
        }
    }
    return nullptr;
}

// Takes the position as shown, after sorting. Anything out of range gives an empty text, not NULL.
// The result is no copy: for an untranslated cell it points into the cell and lasts as long as
// that does.
const char* ColumnView_GetText(const ColumnView* view, int32_t position, int32_t column) {
    const ColumnViewColumn* c = ColumnView_GetColumn(view, column);
    const int32_t row = ColumnView_GetRowIndex(view, position);
    return c != nullptr && row >= 0 ? ColumnView_CellText(c, row) : "";
}

int32_t ColumnView_GetSelection(const ColumnView* view) {
    if (view == nullptr || view->selected < 0 || view->selected >= ColumnView_GetRowCount(view)) {
        return -1;
    }
    return view->selected;
}

void ColumnView_SetSelection(ColumnView* view, int32_t position) {
    if (view != nullptr) {
        // An invalid position clears the selection. The focus script is not run here but on the
        // view's next run, which sees that the selection differs from activeId.
        view->selected = position >= 0 && position < ColumnView_GetRowCount(view) ? position : -1;
    }
}

// Counts whole rows only: (100 - 4) / 13 gives 7, and the rest stays blank. The view must not be
// NULL here, unlike in the functions above.
int32_t ColumnView_VisibleRows(const ColumnView* view) {
    const int32_t height = view->rowHeight > 0 ? view->rowHeight : 1;
    const int32_t rows = (view->window.height - 4) / height;
    return rows > 0 ? rows : 0;
}

// The checked way from a task to a view: NULL for no task, for another type, or while the view
// type is not registered.
ColumnView* ColumnView_From(QTask* task) {
    if (task == nullptr || columnview_type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, columnview_type)) {
        return nullptr;
    }
    return reinterpret_cast<ColumnView*>(task);
}

ColumnView* ColumnView_New(QTask* parent, MenuManager* manager, int32_t columns, const char* collectScript) {
    ColumnView* v = reinterpret_cast<ColumnView*>(Task_Create(columnview_type, parent, manager));
    // The columns have to exist before the collect script runs, since items sent to a missing
    // column are lost.
    for (int32_t i = 0; i < columns; i++) {
        Task_Create(columnview_columnType, &v->window.task, nullptr);
    }
    if (collectScript != nullptr) {
        const size_t size = std::strlen(collectScript) + 1;
        // The expression gets its own copy, so the caller's string may go after the call.
        v->collectScript.source = static_cast<char*>(Mem_Alloc(1, size));
        std::memcpy(v->collectScript.source, collectScript, size);
    }
    int32_t loading = 1;  // no relayout of a menu around it
    Task_SendEvent(&v->window.task, Param_GetUpdateInternalDataEvent(), &loading);
    return v;
}

uint16_t ColumnView_GetTypeID() { return columnview_type; }
uint16_t ColumnViewColumn_GetTypeID() { return columnview_columnType; }

// ---------------------------------------------------------------------------
// Registration

void ColumnView_Register() {
    columnview_type = TaskType_Create(0, sizeof(ColumnView), "ColumnView", MenuWindow_GetTypeID());
    const uint16_t t = columnview_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ColumnView_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, ColumnView_OnDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, ColumnView_OnRun);
    TaskType_SetHandlerNoArg(t, Screen_GetDrawEvent(), ColumnView_OnDraw);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), ColumnView_OnUpdateInternalData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ColumnView_OnGetParameterList);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), ColumnView_OnInitData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeDataEvent(), ColumnView_OnChangeData);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), ColumnView_RegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), ColumnView_RemoveSymbols);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // Made on the base task type, from which the column type is derived, and before
    // ColumnViewColumn_Register, which sets handlers for them.
    columnview_addItemEvent = TaskEvent_Create(QTask_GetTypeID(), "ColumnViewAddItem");
    columnview_deleteEntryEvent = TaskEvent_Create(QTask_GetTypeID(), "ColumnViewDeleteEntry");
    columnview_sortEntriesEvent = TaskEvent_Create(QTask_GetTypeID(), "ColumnViewSortEntries");
    columnview_drawEntriesEvent = TaskEvent_Create(QTask_GetTypeID(), "ColumnViewDrawEntries");
    ParamList* p = ParamList_Create(10);
    columnview_params = p;
    const int varString = ParamType_GetVarString();
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(ColumnView, window.width), 7, nullptr);
    ParamList_Add(p, "Height", ParamType_GetInt32(), offsetof(ColumnView, window.height), 7, nullptr);
    ParamList_Add(p, "Font Resource", ParamType_GetString32(), offsetof(ColumnView, fontName), 7, nullptr);
    // Script parameters are stored as source text; ColumnView_OnUpdateInternalData compiles them
    // afterwards.
    ParamList_Add(p, "On Run", varString, offsetof(ColumnView, onRun.source), 7, nullptr);
    ParamList_Add(p, "Collect Items Script", varString, offsetof(ColumnView, collectScript.source), 7, nullptr);
    ParamList_Add(p, "Get Data Script", varString, offsetof(ColumnView, getDataScript.source), 7, nullptr);
    ParamList_Add(p, "Set Data Script", varString, offsetof(ColumnView, setDataScript.source), 7, nullptr);
    ParamList_Add(p, "On Select Item", varString, offsetof(ColumnView, selectScript.source), 7, nullptr);
    ParamList_Add(p, "On Focus", varString, offsetof(ColumnView, focusScript.source), 7, nullptr);
    ParamList_Add(p, "Is Enabled", varString, offsetof(ColumnView, enabledScript.source), 7, nullptr);
    Script_RegisterFunction("ColumnView_Sort", ColumnView_NativeSort, -1);
}

void ColumnViewColumn_Register() {
    columnview_columnType =
        TaskType_Create(0, sizeof(ColumnViewColumn), "ColumnViewColumn", QTask_GetTypeID());
    const uint16_t t = columnview_columnType;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ColumnViewColumn_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, ColumnViewColumn_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ColumnViewColumn_OnGetParameterList);
    TaskType_SetHandler(t, columnview_addItemEvent, ColumnViewColumn_OnAddItem);
    TaskType_SetHandler(t, columnview_deleteEntryEvent, ColumnViewColumn_OnDeleteEntry);
    TaskType_SetHandler(t, columnview_sortEntriesEvent, ColumnViewColumn_OnSortEntries);
    TaskType_SetHandler(t, columnview_drawEntriesEvent, ColumnViewColumn_OnDrawEntries);
    Script_RegisterIntConstant("COLUMNVIEW_DATATYPE_BASICSTRING", COLUMNVIEW_DATATYPE_BASICSTRING);
    Script_RegisterIntConstant("COLUMNVIEW_DATATYPE_NUMERICSTRING", COLUMNVIEW_DATATYPE_NUMERICSTRING);
    Enumeration_Init(&columnview_dataTypes, EnumParam_AllScriptConstants);
    // Picks the choices by name, so a further data type needs a script constant with this prefix
    // to be offered.
    Enumeration_AddPattern(&columnview_dataTypes, "COLUMNVIEW_DATATYPE_.*");
    columnview_dataTypesReady = true;
    ParamList* p = ParamList_Create(2);
    columnview_columnParams = p;
    // The lower limit of 0 matters for drawing: a negative width would move the next column back
    // over this one.
    ParamList_AddRanged(p, offsetof(ColumnViewColumn, width), ParamType_GetInt32(), "Width", 7, 0.0,
                        static_cast<double>(COLUMNVIEW_MAX_COLUMN_WIDTH));
    ParamList_Add(p, "Column data type", EnumParam_GetInt32Type(), offsetof(ColumnViewColumn, dataType), 7,
                  &columnview_dataTypes);
}

void ColumnViewColumn_Unregister() {
    // The parameter list refers to the enumeration, so it is freed first.
    ParamList_Free(columnview_columnParams);
    columnview_columnParams = nullptr;
    if (columnview_dataTypesReady) {
        Enumeration_Free(&columnview_dataTypes);
        columnview_dataTypesReady = false;
    }
    Script_RemoveSymbol("COLUMNVIEW_DATATYPE_NUMERICSTRING");
    Script_RemoveSymbol("COLUMNVIEW_DATATYPE_BASICSTRING");
    TaskType_DeleteAndClear(&columnview_columnType);
}

void ColumnView_Unregister() {
    Script_RemoveSymbol("ColumnView_Sort");
    ParamList_Free(columnview_params);
    columnview_params = nullptr;
    TaskEvent_DeleteAndClear(&columnview_drawEntriesEvent);
    TaskEvent_DeleteAndClear(&columnview_sortEntriesEvent);
    TaskEvent_DeleteAndClear(&columnview_deleteEntryEvent);
    TaskEvent_DeleteAndClear(&columnview_addItemEvent);
    TaskType_DeleteAndClear(&columnview_type);
}
