// Column views: a menu table of rows and columns with a highlighted
// selected row, a vertical slide bar when the rows do not fit, selection by
// pointer and keys, double click or Enter to act on a row, and sorting by
// any column as text or as numbers. The columns are ColumnViewColumn child
// tasks holding the cells; the view holds the display order of the rows.
// Filler code adds rows and cells through ColumnView_NewRow and
// ColumnView_AddItem while the view's scripts run (the view is then the
// current one).
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct IndexedPool;
struct Sprite;
struct TextObj;

// The data types of a column ("Column data type"); script constants of the same names.
constexpr int32_t COLUMNVIEW_DATATYPE_BASICSTRING = 0;
constexpr int32_t COLUMNVIEW_DATATYPE_NUMERICSTRING = 1;

// A cell keeps at most 63 characters of its text and the terminating zero.
constexpr int COLUMNVIEW_CELL_SIZE = 64;
constexpr int COLUMNVIEW_FONT_SIZE = 64;
// A column is at most as wide as the menu space.
constexpr int32_t COLUMNVIEW_MAX_COLUMN_WIDTH = 640;

struct ColumnViewCell {
    char text[COLUMNVIEW_CELL_SIZE];
    int32_t translate;  // 1: the text is a language key, looked up whenever it is shown
};

struct ColumnViewColumn {
    QTask task;
    IndexedPool* cells;  // ColumnViewCell, in the order they were added
    int32_t direction;   // 1 ascending, -1 descending: the last sort by this column
    int32_t width;       // "Width", 0 to 640
    int32_t dataType;    // "Column data type"
};

struct ColumnView {
    MenuWindow window;
    char fontName[COLUMNVIEW_FONT_SIZE];
    LevelExpression onRun;
    LevelExpression collectScript;
    LevelExpression getDataScript;
    LevelExpression setDataScript;
    LevelExpression selectScript;
    LevelExpression focusScript;
    LevelExpression enabledScript;
    IndexedPool* rows;  // int32_t per display position: the row's index into the cells
    TextObj* text;      // the measuring text, also the text every cell is drawn with
    Sprite* font;
    int32_t rowHeight;
    int32_t selected;    // display position of the selected row, -1 none
    int32_t activeId;    // "%s.nActiveID": the selected row as of the end of the last step
    int32_t lastClick;   // flow step of the last click on the selected row, -1 none
    int32_t update;      // "%s.isUpdate": non-zero initialises the data again at the next run
    int32_t firstVisible;
    uint8_t relayout;
    uint8_t hasScrollBar;
    uint8_t keyFocus;
    uint8_t symbolsRegistered;
    QTask* slideBar;       // made without a parent, deleted with the view
    MenuWindow* listArea;  // the same
    char symbolName[64];
};

void ColumnView_Register();
void ColumnView_Unregister();
void ColumnViewColumn_Register();
void ColumnViewColumn_Unregister();
uint16_t ColumnView_GetTypeID();
uint16_t ColumnViewColumn_GetTypeID();
// The view as a column view, or NULL for any other task.
ColumnView* ColumnView_From(QTask* task);

// --- Filling (the view being filled is the current one) ---------------------------
// Appends a row to the current view: its index into the cells, -1 without a current view.
int32_t ColumnView_NewRow();
// Appends a cell to the column at that position among the current view's
// columns: the text (at most 63 characters) and, with translate, its
// language text as the shown text. The row is carried but not used.
void ColumnView_AddItem(int32_t column, int32_t row, int32_t translate, const char* text);
// Removes every row of the view and every cell of its columns.
void ColumnView_Clear(ColumnView* view);
// The view whose scripts run, NULL outside them.
ColumnView* ColumnView_GetCurrent();
// Sorts the view's rows by the column at that position (direction 1
// ascending, -1 descending, 0 the reverse of the column's last direction).
void ColumnView_Sort(ColumnView* view, int32_t column, int32_t direction);

// --- Reading ----------------------------------------------------------------------
int32_t ColumnView_GetRowCount(const ColumnView* view);
// The index into the cells of the row shown at the position, -1 outside the rows.
int32_t ColumnView_GetRowIndex(const ColumnView* view, int32_t position);
// The column task at that position among the view's columns, or NULL.
ColumnViewColumn* ColumnView_GetColumn(const ColumnView* view, int32_t column);
// The shown text of the cell of the row at that display position, "" when there is none.
const char* ColumnView_GetText(const ColumnView* view, int32_t position, int32_t column);
// The selected display position, -1 none (a selection past the rows reads -1).
int32_t ColumnView_GetSelection(const ColumnView* view);
void ColumnView_SetSelection(ColumnView* view, int32_t position);
// Rows that fit: (height - 4) / row height.
int32_t ColumnView_VisibleRows(const ColumnView* view);

// --- Tools and tests ---------------------------------------------------------------
// A view outside a menu script: `columns` text columns of width 100 and the
// collect script given (copied; may be NULL), compiled and ready for its
// InitDataEvent. Deleted with Task_Delete.
ColumnView* ColumnView_New(QTask* parent, MenuManager* manager, int32_t columns, const char* collectScript);
