// The slot selector: a two-level menu of numbered categories with ten slots
// each (the shop, the radio menu). The menu scripts ask the current selector
// through script functions which category is chosen, what a slot shows and
// whether it may be used, and report the slot the player clicked; the
// selector routes each question to the callbacks of the chosen category.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "menus/slotcategory.h"

extern uint16_t SlotSelector_Type;

struct SlotSelector {
    QTask task;
    SlotCategory* activeCategory;  // the chosen category, NULL none
    SlotClickCallback picked;      // copied into every category created later
    SlotEnabledTest isEnabled;
    SlotTextCallback getText;
};

// Creation data: the three callbacks, in this order.
struct SlotSelectorCreateData {
    SlotClickCallback picked;
    SlotEnabledTest isEnabled;
    SlotTextCallback getText;
};

// Start-up: the task type and the script functions; shutdown removes both.
void SlotSelector_Register();
void SlotSelector_Unregister();

// A new selector under parent; it becomes the current one.
SlotSelector* SlotSelector_New(const SlotSelectorCreateData* data, QTask* parent);
// The selector every script function and the functions below work on (NULL none).
SlotSelector* SlotSelector_GetCurrent();
void SlotSelector_MakeCurrent(SlotSelector* selector);
// Categories created from now on take these callbacks; earlier ones keep theirs.
void SlotSelector_SetCallbacks(SlotSelector* selector, const SlotSelectorCreateData* callbacks);
// The current selector's category with that key (NULL none).
SlotCategory* SlotSelector_FindCategory(int32_t key);
// Makes the category with that key the chosen one, creating it (name cut to
// 31 characters, the selector's callbacks) when the current selector has
// none. NULL without a current selector.
SlotCategory* SlotSelector_SetCategory(int32_t key, const char* name);
// Chooses the category with that key; nothing happens when none has it.
void SlotSelector_SelectCategory(int32_t key);
// The chosen category's key; -1 when none is chosen or no selector is current.
int32_t SlotSelector_GetActiveKey();
void SlotSelector_Deselect();

// The script functions' work, for the menus and for callers in code.
int SlotSelector_IsSlotVisible(int32_t slot);
int SlotSelector_IsSlotEnabled(int32_t slot);
int SlotSelector_IsCategoryEmpty(int32_t key);
// The slot's line ("N. text", "----EMPTY----", "Out of range:N", or "No
// active category") into the menu's current text line.
void SlotSelector_SetSlotText(int32_t slot);
void SlotSelector_SetSlotCategoryName();
// A click: the chosen category's picked callback for a filled slot 0 to 9;
// the choice of category ends in every case.
void SlotSelector_ItemClicked(int32_t slot);
