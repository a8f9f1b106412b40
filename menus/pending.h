// Services of menus, HUD and options that the engine core calls before the menus subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

// --- Registration -----------------------------------------------------------------
extern uint16_t ColumnView_Type;
extern uint16_t ColumnViewColumn_Type;
void ColumnView_Register();
void ColumnViewColumn_Register();
void ColumnViewColumn_Unregister();
void ColumnView_Unregister();
// The column view being filled by a script: until the column view exists the
// rows are kept here (the browser and the tool read them back).
constexpr int32_t COLUMNVIEW_MAX_COLUMNS = 8;
void ColumnView_Clear();
void ColumnView_AddItem(int32_t data, const char* const* columns, int32_t count);
int32_t ColumnView_GetRowCount();
int32_t ColumnView_GetRowData(int32_t row);
const char* ColumnView_GetText(int32_t row, int32_t column);
// The selected row, -1 none; a selection out of the rows is cleared.
int32_t ColumnView_GetSelection();
void ColumnView_SetSelection(int32_t row);

// --- The status screen (HUD) ------------------------------------------------------------------
// The script's network statistics switch (no effect until the multiplayer HUD).
void StatusScreen_RegisterNetstats();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void StatusScreen_RemoveNetstats();
