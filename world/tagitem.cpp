// Tag items and the attachment events.
#include "world/tagitem.h"

#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"

// Named values are kept as child tasks: six value types derive from one base type, and a table row
// for each drives registration, Create and the parameter lists. TagItem_Register fills the type
// ids, the update event and the lists that the rest of the code reads, so it has to run before
// items are created; TagItem_Unregister takes them down again. Lookups walk a task's direct
// children by name, and the get-or-create calls build on them. Edits and loads travel the other
// way, from an item to its parent's UpdateTagItem handler. The attachment events have their own
// init and quit and share no state with the items.
uint16_t TagItem_Type = QTASK_TYPE_UNDEFINED;
uint16_t TagItemInt32_Type = QTASK_TYPE_UNDEFINED;
uint16_t TagItemReal32_Type = QTASK_TYPE_UNDEFINED;
uint16_t TagItemString16_Type = QTASK_TYPE_UNDEFINED;
uint16_t TagItemString256_Type = QTASK_TYPE_UNDEFINED;
uint16_t TagItemBool8_Type = QTASK_TYPE_UNDEFINED;
uint16_t TagItemPushButton_Type = QTASK_TYPE_UNDEFINED;
uint16_t UpdateTagItem_Event = QTASK_EVENT_UNDEFINED;
uint16_t Attach_Event = QTASK_EVENT_UNDEFINED;
uint16_t UpdateAttachment_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr uint8_t TAGITEM_PARAM_FLAGS = 7;
// Has to match the rows of tagitem_kinds and the entries of tagitem_kindListHandlers. A larger
// count would leave the extra rows null, and TagItem_Register would call a null paramType.
constexpr int TAGITEM_VALUE_TYPES = 6;

// Holds the Name parameter alone; the list of each value type starts as a copy of it, so it is
// built first.
ParamList* tagitem_baseList;

// One row per value type: its name, size, value parameter and the type id it fills in.
struct TagItemKind {
    const char* name;
    int32_t size;
    // Called in TagItem_Register and TagItem_ValueCreate, not when the table is initialised.
    int (*paramType)();
    const char* valueName;
    // Points at the public id variable, so the row follows the id as registration sets it and
    // unregistration clears it.
    uint16_t* type;
    // Owned by the row: null until TagItem_Register builds it, freed and set back to null by
    // TagItem_Unregister.
    ParamList* list;
};
TagItemKind tagitem_kinds[TAGITEM_VALUE_TYPES] = {
    {"TagItemInt32", int32_t(sizeof(TagItemInt32)), ParamType_GetInt32, "Value", &TagItemInt32_Type, nullptr},
    {"TagItemReal32", int32_t(sizeof(TagItemReal32)), ParamType_GetReal32, "Value", &TagItemReal32_Type, nullptr},
    {"TagItemString16", int32_t(sizeof(TagItemString16)), ParamType_GetString16, "Value", &TagItemString16_Type,
     nullptr},
    {"TagItemString256", int32_t(sizeof(TagItemString256)), ParamType_GetString256, "Value", &TagItemString256_Type,
     nullptr},
    {"TagItemBool8", int32_t(sizeof(TagItemBool8)), ParamType_GetBool8, "Value", &TagItemBool8_Type, nullptr},
    {"TagItemPushButton", int32_t(sizeof(TagItemPushButton)), ParamType_GetPushButton, "Do it!",
     &TagItemPushButton_Type, nullptr},
};

// Every value field sits right after the base record.
constexpr size_t TAGITEM_VALUE_OFFSET = sizeof(TagItem);
// The parameter lists, Create and TagItem_ReadValue all reach the value through this one offset,
// so a field or padding slipped in before it must stop the build.
static_assert(offsetof(TagItemInt32, value) == TAGITEM_VALUE_OFFSET);
static_assert(offsetof(TagItemString256, value) == TAGITEM_VALUE_OFFSET);

// The plain TagItem type has no row and gives null, so callers need a fallback: value type 0 in
// Create, the shared list in TagItem_GetParameterList.
const TagItemKind* TagItem_KindOf(uint16_t type) {
    for (const TagItemKind& kind : tagitem_kinds) {
        if (*kind.type == type) return &kind;
    }
    return nullptr;
}

// Create of each value type: its value type, an empty name and a cleared first value word.
void TagItem_ValueCreate(QTask* task, void*) {
    TagItem* item = reinterpret_cast<TagItem*>(task);
    const TagItemKind* kind = TagItem_KindOf(task->type);
    item->valueType = kind != nullptr ? kind->paramType() : 0;
    // A zero first byte is enough for an empty string. The rest of the name, and of a longer text
    // value, is not written here.
    std::memset(item->name, 0, 4);
    std::memset(reinterpret_cast<char*>(item) + TAGITEM_VALUE_OFFSET, 0,
                kind != nullptr && kind->size - TAGITEM_VALUE_OFFSET < 4 ? 1 : 4);
}

void TagItem_GetParameterList(QTask* task, void* data) {
    // A type-wide question (no task) gets the list every item shares.
    const TagItemKind* kind = task != nullptr ? TagItem_KindOf(task->type) : nullptr;
    *static_cast<ParamList**>(data) = kind != nullptr ? kind->list : tagitem_baseList;
}

// A type's list is also asked without a task (object-file headers): one handler per value type.
template <int K>
void TagItem_GetKindParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = tagitem_kinds[K].list;
}
// Entry K serves row K of tagitem_kinds, so both must keep the same order; swapped entries would
// give a type the list of another value.
constexpr QTaskHandler tagitem_kindListHandlers[TAGITEM_VALUE_TYPES] = {
    TagItem_GetKindParameterList<0>, TagItem_GetKindParameterList<1>, TagItem_GetKindParameterList<2>,
    TagItem_GetKindParameterList<3>, TagItem_GetKindParameterList<4>, TagItem_GetKindParameterList<5>};

// Null means there is nobody to tell: no parent, an event id outside the handler range, or a
// parent type that does not handle the event. The id is checked before it is used for the lookup.
QTaskHandler TagItem_ParentHandler(QTask* item) {
    QTask* parent = item->parent;
    if (parent == nullptr || UpdateTagItem_Event >= QTASK_MAX_EVENTS) return nullptr;
    return QTask_GetHandler(UpdateTagItem_Event, parent->type);
}

/*
TagItem_UpdateInternalData: an edit of the item is announced to its parent
once; a message whose first word is set belongs to a bulk update and
announces nothing.
*/
void TagItem_UpdateInternalData(QTask* task, void* data) {
    // Null data, or a first word of 0, counts as a single edit and is announced. Data that is not
    // null must hold at least four readable bytes.
    if (data != nullptr && *static_cast<const int32_t*>(data) != 0) return;
    QTaskHandler handler = TagItem_ParentHandler(task);
    if (handler != nullptr) handler(task->parent, task);
}

// Tells the parent about a loaded item just as an edit does, but without the bulk-update test, so
// each item that gets this event is announced.
void TagItem_AfterLoad(QTask* task, void*) {
    QTaskHandler handler = TagItem_ParentHandler(task);
    if (handler != nullptr) handler(task->parent, task);
}

// The name is cut to the field: a longer one would run past the record.
void TagItem_SetName(TagItem* item, const char* name) {
    // At most 255 characters are copied and the last byte is set separately, because strncpy
    // writes no terminator when it fills its count. A null name becomes the empty one.
    std::strncpy(item->name, name != nullptr ? name : "", TAGITEM_NAME_SIZE - 1);
    item->name[TAGITEM_NAME_SIZE - 1] = '\0';
}

// The type must be one whose record begins with TagItem, since the new task is cast to it. The
// name is set after Task_Create because TagItem_ValueCreate blanks it.
TagItem* TagItem_New(uint16_t type, const char* name, QTask* parent) {
    TagItem* item = reinterpret_cast<TagItem*>(Task_Create(type, parent, nullptr));
    TagItem_SetName(item, name);
    return item;
}

// Here size counts the terminator, so it must be at least 1: a 16-byte value keeps 15 characters,
// and a longer text is cut without notice.
void TagItem_CopyText(char* out, size_t size, const char* text) {
    std::strncpy(out, text != nullptr ? text : "", size - 1);
    out[size - 1] = '\0';
}

// Checks the type of the first item with that name only; an earlier namesake of another type gives
// null even if a later one would fit.
TagItem* TagItem_FindOfType(QTask* task, const char* name, uint16_t type) {
    TagItem* item = TagItem_Find(task, name);
    return item != nullptr && item->task.type == type ? item : nullptr;
}

}  // namespace

// Attach is created with an argument, for the record to be filled in, and UpdateAttachment without
// one. Until this has run both ids are undefined.
void AttachEvents_Init() {
    Attach_Event = TaskEvent_Create(QTask_GetTypeID(), "Attach");
    UpdateAttachment_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "UpdateAttachment");
}

void AttachEvents_Quit() {
    TaskEvent_DeleteAndClear(&UpdateAttachment_Event);
    TaskEvent_DeleteAndClear(&Attach_Event);
}

uint16_t TagItem_GetAttachEvent() { return Attach_Event; }
uint16_t TagItem_GetUpdateAttachmentEvent() { return UpdateAttachment_Event; }

// The event and base type come first, since the handlers and the value types refer to them. The
// parameter events and parameter types used below must already exist.
void TagItem_Register() {
    UpdateTagItem_Event = TaskEvent_Create(QTask_GetTypeID(), "UpdateTagItem");
    TagItem_Type = TaskType_Create(0, int32_t(sizeof(TagItem)), "TagItem", QTask_GetTypeID());
    TaskType_SetHandler(TagItem_Type, QTASK_EVENT_CREATE, QTask_Nothing);
    TaskType_SetHandlerNoArg(TagItem_Type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandlerNoArg(TagItem_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(TagItem_Type, Param_GetUpdateInternalDataEvent(), TagItem_UpdateInternalData);
    TaskType_SetHandlerNoArg(TagItem_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), TagItem_AfterLoad);
    TaskType_SetAllowSaveAll(TagItem_Type);
    tagitem_baseList = ParamList_Create(1);
    ParamList_Add(tagitem_baseList, "Name", ParamType_GetString256(), int(offsetof(TagItem, name)),
                  TAGITEM_PARAM_FLAGS, nullptr);
    for (int k = 0; k < TAGITEM_VALUE_TYPES; k++) {
        TagItemKind& kind = tagitem_kinds[k];
        *kind.type = TaskType_Create(0, kind.size, kind.name, TagItem_Type);
        TaskType_SetHandler(*kind.type, QTASK_EVENT_CREATE, TagItem_ValueCreate);
        TaskType_SetHandler(*kind.type, Param_GetParameterListEvent(), tagitem_kindListHandlers[k]);
        // Each type gets a list of its own because its value entry differs, and TagItem_Unregister
        // frees each one separately.
        kind.list = ParamList_CopyExtend(tagitem_baseList, 2);
        // One offset serves all six types. The push button differs only in its label and parameter
        // type.
        ParamList_Add(kind.list, kind.valueName, kind.paramType(), int(TAGITEM_VALUE_OFFSET), TAGITEM_PARAM_FLAGS,
                      nullptr);
    }
    TaskType_SetHandlerNoArg(TagItemInt32_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandlerNoArg(TagItemReal32_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(TagItem_Type, Param_GetParameterListEvent(), TagItem_GetParameterList);
}

// Goes from the derived to the base: the value types are deleted while TagItem_Type still exists,
// and the shared list is freed after the lists made from it.
void TagItem_Unregister() {
    for (TagItemKind& kind : tagitem_kinds) {
        ParamList_Free(kind.list);
        kind.list = nullptr;
        TaskType_DeleteAndClear(kind.type);
    }
    ParamList_Free(tagitem_baseList);
    tagitem_baseList = nullptr;
    TaskType_DeleteAndClear(&TagItem_Type);
    TaskEvent_DeleteAndClear(&UpdateTagItem_Event);
}

uint16_t TagItem_GetUpdateEvent() { return UpdateTagItem_Event; }

static bool TagItem_IsTagItem(const QTask* task) {
    // The first test keeps lookups from matching anything while the types are not registered.
    // TaskType_IsA then accepts the base type and the value types derived from it.
    return TagItem_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, TagItem_Type);
}

// The search begins with the given child itself, so a caller moving on must pass the next sibling;
// passing the current item would return it again.
TagItem* TagItem_Next(QTask* child) {
    for (QTask* t = child; t != nullptr; t = Task_GetNextSibling(t)) {
        if (TagItem_IsTagItem(t)) return reinterpret_cast<TagItem*>(t);
    }
    return nullptr;
}

TagItem* TagItem_First(QTask* task) { return task != nullptr ? TagItem_Next(Task_GetFirstChild(task)) : nullptr; }

// The comparison is exact and case-sensitive, and among duplicates the first child wins. A null
// task finds nothing, but the name must not be null.
TagItem* TagItem_Find(QTask* task, const char* name) {
    for (TagItem* item = TagItem_First(task); item != nullptr; item = TagItem_Next(Task_GetNextSibling(&item->task))) {
        if (std::strcmp(item->name, name) == 0) return item;
    }
    return nullptr;
}

void TagItem_DeleteAll(QTask* task) {
    TagItem* item = TagItem_First(task);
    while (item != nullptr) {
        // The next item is fetched before the deletion, because afterwards the sibling link of
        // this one can no longer be read.
        TagItem* next = TagItem_Next(Task_GetNextSibling(&item->task));
        Task_Delete(&item->task);
        item = next;
    }
}

// The value is written straight into the record after creation, so this code does not call the
// parent's UpdateTagItem handler. The other Create functions work the same way.
TagItemInt32* TagItem_CreateInt32(const char* name, QTask* parent, int32_t value) {
    TagItemInt32* item = reinterpret_cast<TagItemInt32*>(TagItem_New(TagItemInt32_Type, name, parent));
    item->value = value;
    return item;
}

TagItemReal32* TagItem_CreateReal32(const char* name, QTask* parent, float value) {
    TagItemReal32* item = reinterpret_cast<TagItemReal32*>(TagItem_New(TagItemReal32_Type, name, parent));
    item->value = value;
    return item;
}

TagItemReal32* TagItem_AddReal32(const char* name, QTask* parent, float value) {
    return TagItem_CreateReal32(name, parent, value);
}

TagItemString16* TagItem_CreateString16(const char* name, QTask* parent, const char* text) {
    TagItemString16* item = reinterpret_cast<TagItemString16*>(TagItem_New(TagItemString16_Type, name, parent));
    TagItem_CopyText(item->value, sizeof(item->value), text);
    return item;
}

TagItemString256* TagItem_CreateString256(const char* name, QTask* parent, const char* text) {
    TagItemString256* item = reinterpret_cast<TagItemString256*>(TagItem_New(TagItemString256_Type, name, parent));
    TagItem_CopyText(item->value, sizeof(item->value), text);
    return item;
}

TagItemBool8* TagItem_CreateBool8(const char* name, QTask* parent, uint8_t value) {
    TagItemBool8* item = reinterpret_cast<TagItemBool8*>(TagItem_New(TagItemBool8_Type, name, parent));
    item->value = value;
    return item;
}

TagItemPushButton* TagItem_CreatePushButton(const char* name, QTask* parent) {
    TagItemPushButton* item = reinterpret_cast<TagItemPushButton*>(TagItem_New(TagItemPushButton_Type, name, parent));
    item->value = 0;
    return item;
}

// The numeric get-or-create operations read the value field of whichever
// tag item has the name, as the records share its place; the text ones read
// an item of their own type only, since another type's value holds no
// terminating zero where the text would end.
template <typename T>
T TagItem_ReadValue(const TagItem* item) {
    T value;
    // Copied bytewise since the item may be of another type; the bits are reinterpreted, not
    // converted. An Int32 read of a Real32 item holding 1.0 gives 1065353216.
    std::memcpy(&value, reinterpret_cast<const char*>(item) + TAGITEM_VALUE_OFFSET, sizeof(T));
    return value;
}

// The default is used only to create a missing item. Without create, a missing item gives 0
// whatever the default is, and an existing item keeps its value.
int32_t TagItem_GetInt32(const char* name, QTask* task, int create, int32_t defaultValue) {
    TagItem* item = TagItem_Find(task, name);
    if (item != nullptr) return TagItem_ReadValue<int32_t>(item);
    return create ? TagItem_CreateInt32(name, task, defaultValue)->value : 0;
}

float TagItem_GetReal32(const char* name, QTask* task, int create, float defaultValue) {
    TagItem* item = TagItem_Find(task, name);
    if (item != nullptr) return TagItem_ReadValue<float>(item);
    return create ? TagItem_CreateReal32(name, task, defaultValue)->value : 0.0f;
}

// The returned text is the item's own storage, so it changes with the item and must not be used
// after the item is deleted. A missing item without create gives a constant empty string.
const char* TagItem_GetString16(const char* name, QTask* task, int create, const char* defaultText) {
    TagItem* item = TagItem_FindOfType(task, name, TagItemString16_Type);
    if (item != nullptr) return reinterpret_cast<TagItemString16*>(item)->value;
    return create ? TagItem_CreateString16(name, task, defaultText)->value : "";
}

const char* TagItem_GetString256(const char* name, QTask* task, int create, const char* defaultText) {
    TagItem* item = TagItem_FindOfType(task, name, TagItemString256_Type);
    if (item != nullptr) return reinterpret_cast<TagItemString256*>(item)->value;
    return create ? TagItem_CreateString256(name, task, defaultText)->value : "";
}

// Reads one byte only: an Int32 item holding 256 reads as 0 on a little-endian machine.
uint8_t TagItem_GetBool8(const char* name, QTask* task, int create, uint8_t defaultValue) {
    TagItem* item = TagItem_Find(task, name);
    if (item != nullptr) return TagItem_ReadValue<uint8_t>(item);
    return create ? TagItem_CreateBool8(name, task, defaultValue)->value : 0;
}

// Only makes sure that an item of that name exists when create is set. The result is 0 in every
// case, so a press is not reported here.
int TagItem_TouchPushButton(const char* name, QTask* task, int create) {
    if (TagItem_Find(task, name) == nullptr && create) TagItem_CreatePushButton(name, task);
    return 0;
}
