// Neutral stand-ins for the services of menus, HUD and options, until the menus subsystem is built.
#include "menus/pending.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "script/script_symbols.h"

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t ColumnView_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnViewColumn_Type = QTASK_TYPE_UNDEFINED;

void StatusScreen_RegisterNetstats() { Script_RegisterFunction("netstats", Pending_NoResult, 0); }

namespace {
struct PendingColumnRow {
    int32_t data;
    std::string columns[COLUMNVIEW_MAX_COLUMNS];
};
std::vector<PendingColumnRow> pending_columnRows;
int32_t pending_columnSelection = -1;
}  // namespace

void ColumnView_Clear() {
    pending_columnRows.clear();
    pending_columnSelection = -1;
}

void ColumnView_AddItem(int32_t data, const char* const* columns, int32_t count) {
    PendingColumnRow row;
    row.data = data;
    for (int32_t i = 0; i < count && i < COLUMNVIEW_MAX_COLUMNS; i++) row.columns[i] = columns[i] != nullptr ? columns[i] : "";
    pending_columnRows.push_back(row);
}

int32_t ColumnView_GetRowCount() { return int32_t(pending_columnRows.size()); }

int32_t ColumnView_GetRowData(int32_t row) {
    return row >= 0 && row < ColumnView_GetRowCount() ? pending_columnRows[size_t(row)].data : -1;
}

const char* ColumnView_GetText(int32_t row, int32_t column) {
    if (row < 0 || row >= ColumnView_GetRowCount() || column < 0 || column >= COLUMNVIEW_MAX_COLUMNS) return "";
    return pending_columnRows[size_t(row)].columns[column].c_str();
}

int32_t ColumnView_GetSelection() {
    return pending_columnSelection < ColumnView_GetRowCount() ? pending_columnSelection : -1;
}

void ColumnView_SetSelection(int32_t row) { pending_columnSelection = row >= 0 && row < ColumnView_GetRowCount() ? row : -1; }

void ColumnView_Register() {
    ColumnView_Type = TaskType_Create(0, sizeof(QTask), "ColumnView", QTask_GetTypeID());
}

void ColumnViewColumn_Register() {
    ColumnViewColumn_Type = TaskType_Create(0, sizeof(QTask), "ColumnViewColumn", QTask_GetTypeID());
}

void ColumnViewColumn_Unregister() {
    TaskType_DeleteAndClear(&ColumnViewColumn_Type);
}

void ColumnView_Unregister() {
    ColumnView_Clear();
    pending_columnRows.shrink_to_fit();
    TaskType_DeleteAndClear(&ColumnView_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.

void StatusScreen_RemoveNetstats() { Script_RemoveSymbol("netstats"); }
