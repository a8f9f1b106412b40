// Slot categories of a slot selector.
#include "menus/slotcategory.h"

#include <cstdio>
#include <cstring>

#include "menus/menutext.h"

// Stores ten values per category in a task and hands questions about them to the owner's
// callbacks. Creation copies the callbacks and empties the slots, the slot functions read and
// write by index, and the format functions turn a slot into a menu line and its value. The value
// -1 marks an empty slot throughout, so it cannot be stored as a real one.
static uint16_t slotcategory_type = QTASK_TYPE_UNDEFINED;

// SlotCategory_OnCreate: the key, name and callbacks of the creation data; every slot empty.
static void SlotCategory_OnCreate(QTask* task, void* data) {
    SlotCategory* c = reinterpret_cast<SlotCategory*>(task);
    c->key = 0;
    c->name[0] = '\0';
    c->click = nullptr;
    c->enabled = nullptr;
    c->text = nullptr;
    const SlotCategoryCreateData* d = static_cast<const SlotCategoryCreateData*>(data);
    if (d != nullptr) {
        c->key = d->key;
        // The precision stops reading after 31 characters, so a source name that fills its whole
        // array needs no terminator.
        std::snprintf(c->name, sizeof(c->name), "%.*s", SLOTCATEGORY_NAME_SIZE - 1, d->name);
        c->click = d->click;
        c->enabled = d->enabled;
        c->text = d->text;
    }
    for (int32_t& slot : c->slots) {
        slot = -1;
    }
}

void SlotCategory_Register() {
    slotcategory_type = TaskType_Create(0, sizeof(SlotCategory), "SlotCategory", QTask_GetTypeID());
    TaskType_SetHandler(slotcategory_type, QTASK_EVENT_CREATE, SlotCategory_OnCreate);
    TaskType_SetHandlerNoArg(slotcategory_type, QTASK_EVENT_RUN, QTask_Nothing);
}

void SlotCategory_Unregister() { TaskType_DeleteAndClear(&slotcategory_type); }
void SlotCategory_DeleteType() { TaskType_DeleteAndClear(&slotcategory_type); }
uint16_t SlotCategory_GetTypeID() { return slotcategory_type; }

// The cast only satisfies Task_Create's parameter; OnCreate reads the data and does not change it.
SlotCategory* SlotCategory_New(const SlotCategoryCreateData* data, QTask* parent) {
    return reinterpret_cast<SlotCategory*>(
        Task_Create(slotcategory_type, parent, const_cast<SlotCategoryCreateData*>(data)));
}

// The pointer leads into the category itself, so writing through it changes the slot.
int32_t* SlotCategory_GetSlot(SlotCategory* c, int index) {
    return c->slots[index] == -1 ? nullptr : &c->slots[index];
}

// Storing -1 empties the slot.
void SlotCategory_SetSlot(SlotCategory* c, int index, const int32_t* value) { c->slots[index] = *value; }

int SlotCategory_IsSlotEmpty(const SlotCategory* c, int index) { return c->slots[index] == -1 ? 1 : 0; }

// Without an enabled test no slot counts as enabled.
int SlotCategory_IsSlotEnabled(const SlotCategory* c, int index) {
    if (c->slots[index] == -1 || c->enabled == nullptr) {
        return 0;
    }
    return c->enabled(c->slots[index]) != 0 ? 1 : 0;
}

int SlotCategory_IsEmpty(const SlotCategory* c) {
    for (int32_t slot : c->slots) {
        if (slot != -1) {
            return 0;
        }
    }
    return 1;
}

SlotClickCallback SlotCategory_GetClickCallback(const SlotCategory* c) { return c->click; }

/*
SlotCategory_FormatLine: the line a slot selector shows for a slot, cut to
59 characters; the text callback writes the slot's own text into a buffer
of 60 characters.
*/
int32_t SlotCategory_FormatLine(const SlotCategory* c, int index, char* line, int size) {
    char buffer[SLOTCATEGORY_TEXT_SIZE + 32];
    int32_t value = -1;
    if (index < 0 || index >= SLOTCATEGORY_SLOTS) {
        std::snprintf(buffer, sizeof(buffer), "Out of range:%d", index);
    } else if (c->slots[index] == -1) {
        std::snprintf(buffer, sizeof(buffer), "----EMPTY----");
    } else {
        // Starts zeroed and has its last byte set again after the callback, so the text ends even
        // if none was written or the buffer was filled.
        char text[SLOTCATEGORY_TEXT_SIZE] = {};
        if (c->text != nullptr) {
            c->text(c->slots[index], text);
            text[SLOTCATEGORY_TEXT_SIZE - 1] = '\0';
        }
        std::snprintf(buffer, sizeof(buffer), "%d. %s", index, text);
        value = c->slots[index];
    }
    // The number and ". " come before up to 59 characters of text, so a full line is longer than
    // 59 and is cut here.
    buffer[SLOTCATEGORY_LINE_LENGTH] = '\0';
    if (line != nullptr && size > 0) {
        std::snprintf(line, static_cast<size_t>(size), "%s", buffer);
    }
    return value;
}

// Passes the value along with the line; an empty slot therefore arrives as -1.
void SlotCategory_FormatSlot(const SlotCategory* c, int index) {
    char line[SLOTCATEGORY_LINE_LENGTH + 1];
    int32_t value = SlotCategory_FormatLine(c, index, line, sizeof(line));
    MenuText_SetActiveText(line, value);
}
