// The serializer parameter types: SerializeArray (raw bytes),
// SerializeStruct (a nested record), SerializeList (an intrusive list of
// records of one kind) and SerializeQTaskRef (a weak task reference found
// again by its address). Each has a print and a read handler only.
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/serialize.h"

// Each id is -1 until the matching Register call stores what ParamType_Create returned, and
// Unregister sets it back to -1. ParamList_AddSerializeArray and ParamList_AddSerializeStruct pass
// on the id as it is at that moment, so the types must be registered before field lists that use
// them are built.
static int serialize_arrayType = -1;
static int serialize_structType = -1;
static int serialize_listType = -1;
static int serialize_refType = -1;
// Slots are handed out by address and never move. A SerializeList field carries such an address in
// its entry's extra pointer, so a slot has to stay in use as long as a field list refers to it.
static SerializeListType serialize_listTypes[SERIALIZELIST_MAX_TYPES];

int SerializeArray_GetType() { return serialize_arrayType; }
int SerializeStruct_GetType() { return serialize_structType; }
int SerializeList_GetType() { return serialize_listType; }
int SerializeQTaskRef_GetType() { return serialize_refType; }

// Copies a composed value into the print context's output within its room;
// the caller sees a full output as a cut value and prints again with more.
static void Serialize_Emit(ParamPrintContext* context, const ObjText* text) {
    if (context->output == nullptr || context->room <= 0) {
        return;
    }
    // The room includes the terminator: with 10 characters and a room of 8, 7 are copied and the
    // terminator goes into output[7].
    int32_t n = text->length < context->room - 1 ? text->length : context->room - 1;
    std::memcpy(context->output, text->data, static_cast<size_t>(n));
    context->output[n] = '\0';
}

// This counts all arguments of the call, not those still unread; subtract the cursor's index to
// get the rest.
static int Serialize_CursorArgs(const ParamCursor* cursor) {
    return cursor->args != nullptr ? ParamArgs_Count(cursor->args) : 0;
}

// ---------------------------------------------------------------------------
// SerializeArray

static int32_t SerializeArray_Size(const ParamListEntry* entry) {
    // The extra pointer is not an address here: it carries the byte size itself, as
    // ParamList_AddSerializeArray stored it. A size that is not positive, or is 2^30 or more,
    // counts as 0, so the field prints as "0, 0" and accepts only zero counts.
    intptr_t size = entry != nullptr ? reinterpret_cast<intptr_t>(entry->extra) : 0;
    return size > 0 && size < (intptr_t{1} << 30) ? static_cast<int32_t>(size) : 0;
}

// Writes the number of whole 4-byte words, the number of leftover bytes, then the values. The 6
// bytes 01 02 03 04 AB CD become "1, 2, 0x01020304, 0xAB, 0xCD".
static void SerializeArray_Print(void* value, void* data) {
    ParamPrintContext* context = static_cast<ParamPrintContext*>(data);
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    int32_t size = SerializeArray_Size(context->entry);
    int32_t words = size / 4;
    int32_t rest = size % 4;
    ObjText text;
    // A word takes 12 characters (", 0x" and 8 digits) and a leftover byte takes 6; the 32 covers
    // the two counts and the terminator.
    ObjText_Init(&text, 32 + words * 12 + rest * 6);
    ObjText_Printf(&text, "%d, %d", words, rest);
    // ", 0x" and the hex digits written directly: a formatted print per
    // word was most of the cost of writing a saved state with large arrays.
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    // The room for every item is made once; they are written in place.
    ObjText_Reserve(&text, words * 12 + rest * 6);
    // Taken only after the reserve, because a buffer that grows may move.
    char* out = text.data + text.length;
    for (int32_t i = 0; i < words; i++) {
        // Read as big-endian so that the digits follow the order of the bytes in memory whatever
        // the host's byte order; the read handler stores words the same way.
        const uint32_t w = Byte_ReadU32BE(bytes + i * 4);
        out[0] = ',';
        out[1] = ' ';
        out[2] = '0';
        out[3] = 'x';
        for (int d = 0; d < 8; d++) {
            // The shift runs from 28 down to 0, so the highest digit comes first: for 0x01020304,
            // d = 1 shifts by 24 and gives '1'.
            out[4 + d] = lower[(w >> (28 - 4 * d)) & 15u];
        }
        out += 12;
    }
    for (int32_t i = 0; i < rest; i++) {
        const uint8_t b = bytes[words * 4 + i];
        out[0] = ',';
        out[1] = ' ';
        out[2] = '0';
        out[3] = 'x';
        out[4] = upper[b >> 4];
        out[5] = upper[b & 15u];
        out += 6;
    }
    *out = '\0';
    // The direct writes did not touch the length. Serialize_Emit copies by length, so without this
    // line only the two counts would come out.
    text.length = static_cast<int32_t>(out - text.data);
    Serialize_Emit(context, &text);
    ObjText_Free(&text);
}

/*
SerializeArray_Read: the two counts must describe no more bytes than the
field holds and no more values than the call has; anything else is refused
before a byte is stored.
*/
static void SerializeArray_Read(void* value, void* data) {
    ParamCursor* cursor = static_cast<ParamCursor*>(data);
    ParamCursor_Require(cursor, 2);
    // Held in 64 bits so that the size test cannot wrap: 1073741824 words times 4 would be 0 in 32
    // bits and would pass.
    int64_t words = ParamArgs_Int(cursor->index, cursor->args);
    int64_t bytes = ParamArgs_Int(cursor->index + 1, cursor->args);
    int32_t size = SerializeArray_Size(cursor->entry);
    // Counts that describe fewer bytes than the field holds are accepted, and the bytes after them
    // keep their old contents. The code below relies on PC_Fatal not returning.
    if (words < 0 || bytes < 0 || words * 4 + bytes > size) {
        PC_Fatal("SerializeArray: %lld words and %lld bytes do not fit %d bytes in line %d of file '%s'",
                 static_cast<long long>(words), static_cast<long long>(bytes), size, cursor->line,
                 cursor->fileName != nullptr ? cursor->fileName : "");
    }
    cursor->index += 2;
    // The second check covers the values themselves, counted from behind the two counts: "1, 2"
    // needs three more.
    ParamCursor_Require(cursor, static_cast<int>(words + bytes));
    uint8_t* out = static_cast<uint8_t*>(value);
    for (int64_t i = 0; i < words; i++) {
        Byte_WriteU32BE(out, static_cast<uint32_t>(ParamArgs_Int(cursor->index++, cursor->args)));
        out += 4;
    }
    for (int64_t i = 0; i < bytes; i++) {
        *out++ = static_cast<uint8_t>(ParamArgs_Int(cursor->index++, cursor->args));
    }
}

// ---------------------------------------------------------------------------
// SerializeStruct

static void SerializeStruct_Print(void* value, void* data) {
    ParamPrintContext* context = static_cast<ParamPrintContext*>(data);
    const ParamList* fields = context->entry != nullptr ? static_cast<const ParamList*>(context->entry->extra) : nullptr;
    ObjText text;
    ObjText_Init(&text, 256);
    // No count is written, so the text can only be read back with the same fields in the same
    // order. Each field gets the start of the record, not its own address; its entry supplies the
    // offset.
    for (int i = 0; fields != nullptr && i < fields->count; i++) {
        if (i > 0) {
            ObjText_Append(&text, ", ");
        }
        ObjText_AppendParam(&text, &fields->entries[i], value, context->quote);
    }
    Serialize_Emit(context, &text);
    ObjText_Free(&text);
}

static void SerializeStruct_Read(void* value, void* data) {
    ParamCursor* cursor = static_cast<ParamCursor*>(data);
    const ParamList* fields = cursor->entry != nullptr ? static_cast<const ParamList*>(cursor->entry->extra) : nullptr;
    for (int i = 0; fields != nullptr && i < fields->count; i++) {
        const ParamListEntry* field = &fields->entries[i];
        // The copy changes only the entry, so that a nested handler finds its own field's extra
        // pointer while the outer cursor keeps the entry of the whole record.
        ParamCursor inner = *cursor;
        inner.entry = field;
        Param_Read(field->type, &inner, static_cast<char*>(value) + field->offset);
        // The index is carried back after each field, so the next one starts where this one
        // stopped, however many arguments it used.
        cursor->index = inner.index;
    }
}

// ---------------------------------------------------------------------------
// SerializeList

static void* SerializeList_DefaultCreate(SerializeListType* type) {
    void* element = Mem_Alloc(8, static_cast<size_t>(type->elementSize));
    // The zero fill matters to the read handlers: SerializeQTaskRef_Read releases any reference
    // that is not NULL, so stray bytes in a new element would be taken for one. A custom create
    // function has to clear such fields too.
    std::memset(element, 0, static_cast<size_t>(type->elementSize));
    return element;
}

// Gives back the element's block alone. A list type whose elements hold references or other memory
// needs its own free function.
static void SerializeList_DefaultFree(SerializeListType* type, void* element) { Mem_Free(element); }

void SerializeList_FreeElements(SerializeListType* type, ListHeader* list) {
    while (!List_IsEmpty(list)) {
        // The node is unlinked before it is freed, so the list never points at freed memory. Node
        // and element share one address because the links come first in an element.
        ListNode* node = List_RemHead(list);
        if (type != nullptr) {
            type->free(type, node);
        }
    }
}

static void SerializeList_Print(void* value, void* data) {
    ParamPrintContext* context = static_cast<ParamPrintContext*>(data);
    const SerializeListType* type =
        context->entry != nullptr ? static_cast<const SerializeListType*>(context->entry->extra) : nullptr;
    ListHeader* list = static_cast<ListHeader*>(value);
    ObjText text;
    ObjText_Init(&text, 1024);
    // The count comes first and tells the reader how many records follow: two elements with a
    // single integer field, 5 and 7, give "2, 5, 7".
    ObjText_Printf(&text, "%d", List_Count(list));
    LIST_FOREACH(node, list) {
        if (type != nullptr) {
            // No separator is added here because Serialize_WriteParameters puts ", " before every
            // entry, including the first.
            Serialize_WriteParameters(type->elementList, node, &text);
        }
    }
    Serialize_Emit(context, &text);
    ObjText_Free(&text);
}

/*
SerializeList_Read: the old elements go first; a count larger than the
values left in the call is refused before any element is made.
*/
static void SerializeList_Read(void* value, void* data) {
    ParamCursor* cursor = static_cast<ParamCursor*>(data);
    SerializeListType* type = cursor->entry != nullptr ? static_cast<SerializeListType*>(cursor->entry->extra) : nullptr;
    ListHeader* list = static_cast<ListHeader*>(value);
    SerializeList_FreeElements(type, list);
    ParamCursor_Require(cursor, 1);
    int32_t count = ParamArgs_Int(cursor->index++, cursor->args);
    // A count of zero or less uses up one argument and leaves the list empty, since the old
    // elements are already gone.
    if (count <= 0 || type == nullptr) {
        return;
    }
    // The index is already past the count. With 10 arguments and the index at 4, at most 6
    // elements are accepted, which limits how many a bad count can create; whether each record is
    // complete is not tested here.
    if (count > Serialize_CursorArgs(cursor) - cursor->index) {
        PC_Fatal("Too few parameters in line %d of file '%s'", cursor->line,
                 cursor->fileName != nullptr ? cursor->fileName : "");
    }
    for (int32_t i = 0; i < count; i++) {
        ListNode* element = static_cast<ListNode*>(type->create(type));
        element->ptNext = nullptr;
        element->ptPrev = nullptr;
        // The element joins the list before its fields are read, so afterRead sees it both linked
        // and filled in.
        List_AddTail(element, list);
        // Serialize_ReadParameters takes a reader rather than a cursor, so the index is handed
        // over and copied back afterwards. No anchor is known here, hence the -1 and the empty
        // type name.
        SerializeReader reader = {cursor->args, cursor->index, -1, ""};
        Serialize_ReadParameters(type->elementList, element, &reader);
        cursor->index = reader.index;
        if (type->afterRead != nullptr) {
            type->afterRead(type, element);
        }
    }
}

// Takes the first slot not in use and returns its address. The element list is kept by pointer, so
// it must outlive the type. Passing NULL for create or free selects the defaults, while a NULL
// afterRead means no call.
SerializeListType* SerializeList_CreateType(const char* name, ParamList* elementList, int elementSize,
                                            SerializeListCreateFn create, SerializeListFreeFn free,
                                            SerializeListAfterReadFn afterRead) {
    for (SerializeListType& type : serialize_listTypes) {
        if (type.inUse) {
            continue;
        }
        type.elementList = elementList;
        // An element is never smaller than its links, because SerializeList_Read writes them into
        // every new element.
        type.elementSize = elementSize > static_cast<int>(sizeof(ListNode)) ? elementSize : sizeof(ListNode);
        std::snprintf(type.name, sizeof(type.name), "%s", name != nullptr ? name : "");
        type.inUse = 1;
        type.create = create != nullptr ? create : SerializeList_DefaultCreate;
        type.free = free != nullptr ? free : SerializeList_DefaultFree;
        type.afterRead = afterRead;
        return &type;
    }
    // Reached only when all SERIALIZELIST_MAX_TYPES slots are in use.
    PC_Fatal("Failed to create new SerializeList type.");
}

// Only marks the slot as free; elements and the element list are left alone. The next
// SerializeList_CreateType may reuse the slot, so free the elements of lists of this type first.
void SerializeList_DeleteType(SerializeListType* type) {
    if (type != nullptr) {
        type->inUse = 0;
    }
}

// ---------------------------------------------------------------------------
// SerializeQTaskRef

static void SerializeQTaskRef_Print(void* value, void* data) {
    ParamPrintContext* context = static_cast<ParamPrintContext*>(data);
    QTaskRef* ref = *static_cast<QTaskRef**>(value);
    QTask* task = QTaskRef_GetTask(ref);
    QTask* anchor = task;
    // The search starts at the task itself, so a task with its own level id is its own anchor;
    // otherwise the nearest ancestor with an id is used.
    while (anchor != nullptr && LevelQTaskID_Find(anchor) < 0) {
        anchor = anchor->parent;
    }
    ObjText text;
    ObjText_Init(&text, 256);
    if (anchor != nullptr) {
        Serialize_WriteTaskAddress(anchor, &text, task);
    } else {
        // Written when there is no task or no ancestor with an id. The read handler recognises the
        // negative number and takes it as a whole value, with no address after it.
        ObjText_Append(&text, "-1");
    }
    Serialize_Emit(context, &text);
    ObjText_Free(&text);
}

/*
SerializeQTaskRef_Read: whether or not the task is found, the cursor ends
after the whole address, so that the values after it are read from their
own places.
*/
static void SerializeQTaskRef_Read(void* value, void* data) {
    ParamCursor* cursor = static_cast<ParamCursor*>(data);
    QTaskRef** field = static_cast<QTaskRef**>(value);
    // The old reference is released and cleared first, so every path that finds no task leaves the
    // field NULL.
    if (*field != nullptr) {
        Task_ReleaseRef(*field);
        *field = nullptr;
    }
    ParamCursor_Require(cursor, 1);
    if (ParamArgs_Int(cursor->index, cursor->args) < 0) {
        cursor->index++;
        return;
    }
    // The address is measured before it is followed, so a malformed or cut one stops here instead
    // of leaving the cursor at an unknown place.
    if (Serialize_MeasureAddress(cursor->args, cursor->index) < 0) {
        PC_Fatal("Too few parameters in line %d of file '%s'", cursor->line,
                 cursor->fileName != nullptr ? cursor->fileName : "");
    }
    int32_t index = cursor->index;
    QTask* task = Serialize_FindAddressedTask(cursor->args, &index);
    cursor->index = index;
    if (task != nullptr) {
        *field = Task_NewRef(task);
    }
}

// ---------------------------------------------------------------------------
// Registration

static int Serialize_CreateType(const char* name, ParamHandler print, ParamHandler read) {
    int type = ParamType_Create(-1, name);
    ParamType_SetHandler(type, Param_GetPrintEvent(), print);
    ParamType_SetHandler(type, Param_GetReadEvent(), read);
    return type;
}

// Registering twice without an Unregister in between would overwrite the id, and the first type
// could no longer be deleted.
void SerializeArray_Register() {
    serialize_arrayType = Serialize_CreateType("SerializeArray", SerializeArray_Print, SerializeArray_Read);
}
void SerializeStruct_Register() {
    serialize_structType = Serialize_CreateType("SerializeStruct", SerializeStruct_Print, SerializeStruct_Read);
}
void SerializeList_Register() {
    serialize_listType = Serialize_CreateType("SerializeList", SerializeList_Print, SerializeList_Read);
}
void SerializeQTaskRef_Register() {
    serialize_refType = Serialize_CreateType("SerializeQTaskRef", SerializeQTaskRef_Print, SerializeQTaskRef_Read);
}

// The test and the reset make it harmless to unregister a type twice or one that was never
// registered.
static void Serialize_DeleteType(int* type) {
    if (*type >= 0) {
        ParamType_Delete(*type);
    }
    *type = -1;
}

void SerializeArray_Unregister() { Serialize_DeleteType(&serialize_arrayType); }
void SerializeStruct_Unregister() { Serialize_DeleteType(&serialize_structType); }
void SerializeList_Unregister() {
    Serialize_DeleteType(&serialize_listType);
    // Releases all slots at once, including those their owners did not delete, so pointers from
    // SerializeList_CreateType must not be used after this.
    for (SerializeListType& type : serialize_listTypes) {
        type.inUse = 0;
    }
}
void SerializeQTaskRef_Unregister() { Serialize_DeleteType(&serialize_refType); }

void ParamList_AddSerializeArray(ParamList* list, const char* name, int offset, uint8_t flags, int count,
                                 int elementSize) {
    // Widened before multiplying, so the product is formed at pointer width; 8 elements of 4 bytes
    // store 32.
    intptr_t size = static_cast<intptr_t>(count) * elementSize;
    ParamList_Add(list, name, serialize_arrayType, offset, flags, reinterpret_cast<void*>(size));
}

void ParamList_AddSerializeStruct(ParamList* list, const char* name, int offset, uint8_t flags, ParamList* fields) {
    // The handlers follow this pointer on each print and read, so the nested list must live as
    // long as the outer one. Its offsets count from the start of the nested record, not of the
    // outer one.
    ParamList_Add(list, name, serialize_structType, offset, flags, fields);
}
