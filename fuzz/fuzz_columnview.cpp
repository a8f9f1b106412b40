// Fuzz entry: arbitrary texts, as servers report them, in a column view,
// sorted by each of its columns. The program starts once through its own
// start-up lists. The first byte gives the number of columns (1 to 4, the
// low two bits) and which are numeric (the next four bits); the rest is
// split at line feeds into cell texts, filled by the view's collect script
// a row at a time (a last short row leaves cells without a row). Each
// column is then sorted with direction 0, 1 and -1: the rows must stay a
// permutation of the row indices and be in order by that column's cells
// (natural text order or the numbers the texts start with). The view is
// deleted after; nothing of it may be left behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/text.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "menus/columnview.h"
#include "menus/menuwindow.h"
#include "script/script_symbols.h"

namespace {

std::vector<std::string> columnviewfuzz_texts;
int32_t columnviewfuzz_columns = 1;

ScriptValue* ColumnViewFuzz_Fill(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    int32_t row = -1;
    for (size_t i = 0; i < columnviewfuzz_texts.size(); i++) {
        const int32_t column = int32_t(i % size_t(columnviewfuzz_columns));
        // A row only when all of its cells follow; the rest are cells without a row.
        if (column == 0 && i + size_t(columnviewfuzz_columns) <= columnviewfuzz_texts.size()) row = ColumnView_NewRow();
        ColumnView_AddItem(column, row, 0, columnviewfuzz_texts[i].c_str());
    }
    return Script_SetIntValue(r, 1);
}

void ColumnViewFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_columnview");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    Script_RegisterIntFunction("ColumnViewFuzz_Fill", ColumnViewFuzz_Fill, 0);
}

double ColumnViewFuzz_Number(const char* text) {
    const double value = std::strtod(text, nullptr);
    return std::isnan(value) ? 0.0 : value;
}

// The cell text of a row as the view compares it ("" for a row without a cell in this column).
std::string ColumnViewFuzz_Cell(const ColumnView* view, int32_t column, int32_t row) {
    for (int32_t p = 0; p < ColumnView_GetRowCount(view); p++) {
        if (ColumnView_GetRowIndex(view, p) == row) return ColumnView_GetText(view, p, column);
    }
    return "";
}

void ColumnViewFuzz_CheckOrder(const ColumnView* view, int32_t column, bool numeric, int32_t direction) {
    const int32_t count = ColumnView_GetRowCount(view);
    std::vector<bool> seen(size_t(count), false);
    for (int32_t p = 0; p < count; p++) {
        const int32_t row = ColumnView_GetRowIndex(view, p);
        if (row < 0 || row >= count || seen[size_t(row)]) __builtin_trap();
        seen[size_t(row)] = true;
    }
    for (int32_t p = 1; p < count; p++) {
        const char* a = ColumnView_GetText(view, p - 1, column);
        const char* b = ColumnView_GetText(view, p, column);
        int order = 0;
        if (numeric) {
            const double x = ColumnViewFuzz_Number(a);
            const double y = ColumnViewFuzz_Number(b);
            order = x < y ? -1 : (x > y ? 1 : 0);
        } else {
            const int natural = Text_CompareNatural(a, b, 1);
            order = natural < 0 ? -1 : (natural > 0 ? 1 : 0);
        }
        if (order * direction > 0) __builtin_trap();
    }
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (ColumnViewFuzz_Start(), true);
    (void)started;
    if (size < 1 || size > 16384) return 0;
    columnviewfuzz_columns = (data[0] & 3) + 1;
    const int numericMask = (data[0] >> 2) & 15;
    columnviewfuzz_texts.clear();
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    size_t at = 0;
    while (at <= length && columnviewfuzz_texts.size() < 512) {
        const void* end = std::memchr(text + at, '\n', length - at);
        const size_t stop = end != nullptr ? size_t(static_cast<const char*>(end) - text) : length;
        // A cell is a C text: a zero byte ends it early.
        columnviewfuzz_texts.emplace_back(std::string(text + at, stop - at).c_str());
        at = stop + 1;
    }
    ColumnView* view = ColumnView_New(nullptr, nullptr, columnviewfuzz_columns, "ColumnViewFuzz_Fill()");
    for (int32_t c = 0; c < columnviewfuzz_columns; c++) {
        ColumnView_GetColumn(view, c)->dataType =
            (numericMask >> c) & 1 ? COLUMNVIEW_DATATYPE_NUMERICSTRING : COLUMNVIEW_DATATYPE_BASICSTRING;
    }
    Task_SendEventNoArg(&view->window.task, MenuWindow_GetInitDataEvent());
    const int32_t rows = int32_t(columnviewfuzz_texts.size()) / columnviewfuzz_columns;
    if (ColumnView_GetRowCount(view) != rows) __builtin_trap();
    // The cells as filled, to check that a sort keeps every row's cells together.
    std::vector<std::string> before;
    for (int32_t r = 0; r < rows; r++) before.push_back(ColumnViewFuzz_Cell(view, 0, r));
    for (int32_t c = 0; c < columnviewfuzz_columns; c++) {
        const bool numeric = (numericMask >> c) & 1;
        ColumnView_Sort(view, c, 0);
        ColumnViewFuzz_CheckOrder(view, c, numeric, ColumnView_GetColumn(view, c)->direction);
        ColumnView_Sort(view, c, 1);
        ColumnViewFuzz_CheckOrder(view, c, numeric, 1);
        ColumnView_Sort(view, c, -1);
        ColumnViewFuzz_CheckOrder(view, c, numeric, -1);
    }
    for (int32_t r = 0; r < rows; r++) {
        if (ColumnViewFuzz_Cell(view, 0, r) != before[size_t(r)]) __builtin_trap();
    }
    ColumnView_Clear(view);
    if (ColumnView_GetRowCount(view) != 0) __builtin_trap();
    Task_Delete(&view->window.task);
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
