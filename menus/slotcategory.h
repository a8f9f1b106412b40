// Slot categories: one category of ten numbered slots of a slot selector.
// Each slot holds a value or is empty (-1); the owner's three callbacks
// decide whether a slot may be used, give its text and act on a click.
#pragma once

#include <cstdint>

#include "core/qtask.h"

constexpr int SLOTCATEGORY_SLOTS = 10;
constexpr int SLOTCATEGORY_NAME_SIZE = 32;
constexpr int SLOTCATEGORY_TEXT_SIZE = 60;
// The longest line FormatSlot gives (characters, without the terminator).
constexpr int SLOTCATEGORY_LINE_LENGTH = 59;

struct SlotCategory;
using SlotClickCallback = void (*)(QTask* selector, SlotCategory* category, int32_t* value, int32_t index);
using SlotEnabledTest = int (*)(int32_t value);
using SlotTextCallback = void (*)(int32_t value, char text[SLOTCATEGORY_TEXT_SIZE]);

struct SlotCategory {
    QTask task;
    int32_t key;
    char name[SLOTCATEGORY_NAME_SIZE];
    int32_t slots[SLOTCATEGORY_SLOTS];  // -1: empty
    SlotClickCallback click;
    SlotEnabledTest enabled;
    SlotTextCallback text;
};

// Creation data of a SlotCategory.
struct SlotCategoryCreateData {
    char name[SLOTCATEGORY_NAME_SIZE];
    int32_t key;
    SlotClickCallback click;
    SlotEnabledTest enabled;
    SlotTextCallback text;
};

void SlotCategory_Register();
void SlotCategory_Unregister();
// The shutdown list's step: the type goes.
void SlotCategory_DeleteType();
uint16_t SlotCategory_GetTypeID();

SlotCategory* SlotCategory_New(const SlotCategoryCreateData* data, QTask* parent);
// The slot's value, or NULL when it is empty. Index 0 to 9 (the caller keeps it there).
int32_t* SlotCategory_GetSlot(SlotCategory* category, int index);
void SlotCategory_SetSlot(SlotCategory* category, int index, const int32_t* value);
int SlotCategory_IsSlotEmpty(const SlotCategory* category, int index);
// 1 when the slot is filled and the enabled test passes its value.
int SlotCategory_IsSlotEnabled(const SlotCategory* category, int index);
int SlotCategory_IsEmpty(const SlotCategory* category);
SlotClickCallback SlotCategory_GetClickCallback(const SlotCategory* category);
// The slot's line (at most 59 characters) and value: "N. text" and the
// slot's value when filled, "----EMPTY----" and -1 when empty,
// "Out of range:N" and -1 for an index outside 0 to 9.
int32_t SlotCategory_FormatLine(const SlotCategory* category, int index, char* line, int size);
// Gives the collecting menu text the slot's line and value.
void SlotCategory_FormatSlot(const SlotCategory* category, int index);
