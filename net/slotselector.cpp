// The slot selector and its script functions.
#include "net/slotselector.h"

#include <cstdio>

#include "menus/language.h"
#include "menus/menutext.h"
#include "script/script_symbols.h"

// Keeps one current slot selector and answers questions about it, from scripts and from code
// alike. Script functions are thin shells: they read an argument and call the public functions,
// which look at the current selector and its chosen category and leave slot work to that category.
// Categories are child tasks of their selector and are found by key. The type must be registered
// before a selector is created, and without a current selector the queries give their empty
// answers instead of failing.
uint16_t SlotSelector_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Points at the selector without owning it: creation and SlotSelector_MakeCurrent set it, and
// deleting that selector or unregistering clears it.
SlotSelector* slotselector_current = nullptr;

// The newest selector takes over as current, and the one before it is not remembered. The
// callbacks are cleared first, so a selector created without data holds null ones.
void SlotSelector_OnCreate(QTask* task, void* data) {
    SlotSelector* s = reinterpret_cast<SlotSelector*>(task);
    s->activeCategory = nullptr;
    s->picked = nullptr;
    s->isEnabled = nullptr;
    s->getText = nullptr;
    if (data != nullptr) SlotSelector_SetCallbacks(s, static_cast<const SlotSelectorCreateData*>(data));
    slotselector_current = s;
}

void SlotSelector_OnDelete(QTask* task, void* data) {
    SlotSelector* s = reinterpret_cast<SlotSelector*>(task);
    s->activeCategory = nullptr;
    // Only the current selector clears the pointer; deleting an older one leaves the newer one in
    // charge.
    if (slotselector_current == s) slotselector_current = nullptr;
    TaskType_CallBaseHandler(SlotSelector_Type, QTASK_EVENT_DELETE, task, data);
}

// Tests the type before callers cast a child to SlotCategory; while the category type is
// unregistered, nothing counts as one.
bool SlotSelector_IsCategory(QTask* task) {
    return task != nullptr && SlotCategory_GetTypeID() != QTASK_TYPE_UNDEFINED &&
           TaskType_IsA(task->type, SlotCategory_GetTypeID());
}

// The chosen category of the current selector, NULL none.
SlotCategory* SlotSelector_Active() {
    return slotselector_current != nullptr ? slotselector_current->activeCategory : nullptr;
}

bool SlotSelector_InRange(int32_t slot) { return slot >= 0 && slot < SLOTCATEGORY_SLOTS; }

// A missing argument becomes -1, which SlotSelector_InRange rejects as a slot but
// SlotSelector_IsCategoryEmpty looks up like any other key.
int32_t SlotSelector_IntArg(ScriptCallContext* ctx) {
    return Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : -1;
}

ScriptValue* Native_SetActiveCategory(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) SlotSelector_SelectCategory(Script_GetIntArg(0, ctx));
    return Script_SetEmptyValue(result);
}

ScriptValue* Native_Deactivate(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    SlotSelector_Deselect();
    return Script_SetEmptyValue(result);
}

ScriptValue* Native_IsCategorySelected(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, SlotSelector_Active() != nullptr ? 1 : 0);
}

ScriptValue* Native_IsThisCategorySelected(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const SlotCategory* active = SlotSelector_Active();
    // Exactly one argument is needed; with none or two the answer is 0 whatever is chosen.
    const int on = Script_GetArgCount(ctx) == 1 && active != nullptr && active->key == Script_GetIntArg(0, ctx);
    return Script_SetIntValue(result, on ? 1 : 0);
}

ScriptValue* Native_IsCategoryEmpty(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, SlotSelector_IsCategoryEmpty(SlotSelector_IntArg(ctx)));
}

ScriptValue* Native_IsSlotVisible(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, SlotSelector_IsSlotVisible(SlotSelector_IntArg(ctx)));
}

ScriptValue* Native_IsSlotEnabled(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, SlotSelector_IsSlotEnabled(SlotSelector_IntArg(ctx)));
}

ScriptValue* Native_SetSlotText(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    SlotSelector_SetSlotText(SlotSelector_IntArg(ctx));
    return Script_SetEmptyValue(result);
}

ScriptValue* Native_SetSlotCategoryName(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    SlotSelector_SetSlotCategoryName();
    return Script_SetEmptyValue(result);
}

ScriptValue* Native_ItemClicked(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    SlotSelector_ItemClicked(SlotSelector_IntArg(ctx));
    return Script_SetEmptyValue(result);
}

// One row per script function; integer picks the registration call and is true for the functions
// that return their answer through Script_SetIntValue.
struct SlotSelectorNative {
    const char* name;
    ScriptNative fn;
    int32_t argCount;
    bool integer;
};
// Registering and unregistering both walk this table, so a function added here is also removed at
// shutdown. Each row passes -1 as its count, and the functions that read an argument test the
// count themselves.
constexpr SlotSelectorNative slotselector_natives[] = {
    {"SlotSelector_SetActiveCategory", Native_SetActiveCategory, -1, false},
    {"SlotSelector_Deactivate", Native_Deactivate, -1, false},
    {"SlotSelector_isCategorySelected", Native_IsCategorySelected, -1, true},
    {"SlotSelector_isThisCategorySelected", Native_IsThisCategorySelected, -1, true},
    {"SlotSelector_isCategoryEmpty", Native_IsCategoryEmpty, -1, true},
    {"SlotSelector_isSlotVisible", Native_IsSlotVisible, -1, true},
    {"SlotSelector_isSlotEnabled", Native_IsSlotEnabled, -1, true},
    {"SlotSelector_SetSlotText", Native_SetSlotText, -1, false},
    {"SlotSelector_SetSlotCategoryName", Native_SetSlotCategoryName, -1, false},
    {"SlotSelector_ItemClicked", Native_ItemClicked, -1, false},
};

}  // namespace

void SlotSelector_Register() {
    SlotSelector_Type = TaskType_Create(0, int32_t(sizeof(SlotSelector)), "SlotSelector", QTask_GetTypeID());
    TaskType_SetHandler(SlotSelector_Type, QTASK_EVENT_CREATE, SlotSelector_OnCreate);
    TaskType_SetHandler(SlotSelector_Type, QTASK_EVENT_DELETE, SlotSelector_OnDelete);
    TaskType_SetHandlerNoArg(SlotSelector_Type, QTASK_EVENT_RUN, QTask_Nothing);
    for (const SlotSelectorNative& n : slotselector_natives) {
        if (n.integer) {
            Script_RegisterIntFunction(n.name, n.fn, n.argCount);
        } else {
            Script_RegisterFunction(n.name, n.fn, n.argCount);
        }
    }
}

void SlotSelector_Unregister() {
    for (const SlotSelectorNative& n : slotselector_natives) Script_RemoveSymbol(n.name);
    // Makes later calls see no selector, even if one was never deleted.
    slotselector_current = nullptr;
    TaskType_DeleteAndClear(&SlotSelector_Type);
}

SlotSelector* SlotSelector_New(const SlotSelectorCreateData* data, QTask* parent) {
    return reinterpret_cast<SlotSelector*>(
        Task_Create(SlotSelector_Type, parent, const_cast<SlotSelectorCreateData*>(data)));
}

SlotSelector* SlotSelector_GetCurrent() { return slotselector_current; }
// Null is allowed and leaves no current selector, a state the functions that use it test for.
void SlotSelector_MakeCurrent(SlotSelector* selector) { slotselector_current = selector; }

void SlotSelector_SetCallbacks(SlotSelector* selector, const SlotSelectorCreateData* callbacks) {
    selector->picked = callbacks->picked;
    selector->isEnabled = callbacks->isEnabled;
    selector->getText = callbacks->getText;
}

// Walks the direct children in order and checks the type before the cast, since a child of another
// type has no key to read. With duplicate keys the first child wins.
SlotCategory* SlotSelector_FindCategory(int32_t key) {
    if (slotselector_current == nullptr) return nullptr;
    for (QTask* child = Task_GetFirstChild(&slotselector_current->task); child != nullptr;
         child = Task_GetNextSibling(child)) {
        if (SlotSelector_IsCategory(child) && reinterpret_cast<SlotCategory*>(child)->key == key) {
            return reinterpret_cast<SlotCategory*>(child);
        }
    }
    return nullptr;
}

// The name matters only on creation: a second call with key 3 and another name just chooses the
// existing category 3 under its old name.
SlotCategory* SlotSelector_SetCategory(int32_t key, const char* name) {
    if (slotselector_current == nullptr) return nullptr;
    SlotCategory* category = SlotSelector_FindCategory(key);
    if (category == nullptr) {
        SlotCategoryCreateData data{};
        std::snprintf(data.name, sizeof(data.name), "%s", name != nullptr ? name : "");
        data.key = key;
        data.click = slotselector_current->picked;
        data.enabled = slotselector_current->isEnabled;
        data.text = slotselector_current->getText;
        category = SlotCategory_New(&data, &slotselector_current->task);
    }
    slotselector_current->activeCategory = category;
    return category;
}

void SlotSelector_SelectCategory(int32_t key) {
    if (slotselector_current == nullptr) return;
    SlotCategory* active = slotselector_current->activeCategory;
    if (active != nullptr && active->key == key) return;
    SlotCategory* category = SlotSelector_FindCategory(key);
    // An unknown key keeps the earlier choice: with 2 chosen and no category 7, asking for 7
    // leaves 2.
    if (category != nullptr) slotselector_current->activeCategory = category;
}

int32_t SlotSelector_GetActiveKey() {
    const SlotCategory* active = SlotSelector_Active();
    return active != nullptr ? active->key : -1;
}

void SlotSelector_Deselect() {
    if (slotselector_current != nullptr) slotselector_current->activeCategory = nullptr;
}

int SlotSelector_IsSlotVisible(int32_t slot) {
    const SlotCategory* active = SlotSelector_Active();
    // The range test stands before the category call, so an out-of-range slot answers 0 without
    // reaching SlotCategory_IsSlotEmpty.
    return active != nullptr && SlotSelector_InRange(slot) && !SlotCategory_IsSlotEmpty(active, slot) ? 1 : 0;
}

int SlotSelector_IsSlotEnabled(int32_t slot) {
    const SlotCategory* active = SlotSelector_Active();
    return active != nullptr && SlotSelector_InRange(slot) && SlotCategory_IsSlotEnabled(active, slot) ? 1 : 0;
}

int SlotSelector_IsCategoryEmpty(int32_t key) {
    const SlotCategory* category = SlotSelector_FindCategory(key);
    // A key no category has counts as empty, and so does every key while no selector is current.
    return category == nullptr || SlotCategory_IsEmpty(category) ? 1 : 0;
}

void SlotSelector_SetSlotText(int32_t slot) {
    const SlotCategory* active = SlotSelector_Active();
    if (active == nullptr) {
        MenuText_SetActiveText("No active category", -1);
        return;
    }
    // The slot is passed on without a range test, because an out-of-range number has a line of its
    // own.
    SlotCategory_FormatSlot(active, slot);
}

void SlotSelector_SetSlotCategoryName() {
    const SlotCategory* active = SlotSelector_Active();
    if (active == nullptr) {
        MenuText_SetActiveText("(No category selected)", -1);
        return;
    }
    MenuText_SetActiveText(Language_GetText(active->name), -1);
}

void SlotSelector_ItemClicked(int32_t slot) {
    SlotSelector* selector = slotselector_current;
    SlotCategory* active = SlotSelector_Active();
    if (active != nullptr && SlotSelector_InRange(slot)) {
        // The callback gets the address of the slot's value, so it can change the value in place;
        // null here means there is nothing to pick.
        int32_t* value = SlotCategory_GetSlot(active, slot);
        SlotClickCallback picked = SlotCategory_GetClickCallback(active);
        if (value != nullptr && picked != nullptr) picked(&selector->task, active, value, slot);
    }
    // The callback may have made another selector current: end the choice of the one clicked.
    if (selector != nullptr) selector->activeCategory = nullptr;
}
