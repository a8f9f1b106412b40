// Parameter types: the 64-entry registry with its type tree and inherited
// handlers, the 16 parameter events, the read cursor and the wrappers that
// call one handler of one type.
#include "core/param.h"

#include <cstring>
#include <initializer_list>

#include "core/pc_error.h"
#include "core/qtask.h"

// Holds a fixed table of parameter types and a fixed set of event numbers, and sends each print,
// read, size or count request to the handler stored under that type and event. Param_Init has to
// run before any type is created, because it resets the table and takes the event numbers under
// which handlers are stored. A read passes from Param_Read into the type's handler, which checks
// the cursor with ParamCursor_Require and fetches values through the ParamArgs functions, and
// these forward to the reader table lent by Param_SetArgReader. The conversions from seconds to
// steps all saturate instead of overflowing.
static ParamType param_types[PARAM_MAX_TYPES];
static bool param_eventTaken[PARAM_MAX_EVENTS];

// Param_ValidEvent rejects the undefined number, so outside Param_Init and Param_Quit the wrappers
// find no handler and do nothing.
static int param_printEvent = PARAM_EVENT_UNDEFINED;
static int param_readEvent = PARAM_EVENT_UNDEFINED;
static int param_getEvent = PARAM_EVENT_UNDEFINED;
static int param_setEvent = PARAM_EVENT_UNDEFINED;
static int param_sizeEvent = PARAM_EVENT_UNDEFINED;
static int param_countEvent = PARAM_EVENT_UNDEFINED;
static uint16_t param_getParameterListEvent = QTASK_EVENT_UNDEFINED;
static uint16_t param_updateInternalDataEvent = QTASK_EVENT_UNDEFINED;

// Frees the range records and generated names (the parameter-list module).
void ParamList_FreeGlobals();
void ParamList_ResetGlobals();

static bool Param_ValidType(int index) { return index >= 0 && index < PARAM_MAX_TYPES && param_types[index].inUse; }
static bool Param_ValidEvent(int event) { return event >= 0 && event < PARAM_MAX_EVENTS; }

/*
==================
Param_Init

Runs once before any parameter type exists; takes the six events 0 to 5.
==================
*/
void Param_Init() {
    for (ParamType& type : param_types) {
        type = ParamType{};
        // A value-initialised record has parent 0, which would name slot 0 as its parent; -1 marks
        // a root.
        type.parent = -1;
    }
    for (bool& taken : param_eventTaken) {
        taken = false;
    }
    ParamList_ResetGlobals();
    param_getParameterListEvent = TaskEvent_Create(QTask_GetTypeID(), "GetParameterList");
    param_updateInternalDataEvent = TaskEvent_Create(QTask_GetTypeID(), "UpdateInternalData");
    // Each call takes the lowest free number, so the order of these six lines decides which event
    // gets which number.
    param_printEvent = ParamEvent_Alloc();
    param_readEvent = ParamEvent_Alloc();
    param_getEvent = ParamEvent_Alloc();
    param_setEvent = ParamEvent_Alloc();
    param_sizeEvent = ParamEvent_Alloc();
    param_countEvent = ParamEvent_Alloc();
}

void Param_Quit() {
    ParamList_FreeGlobals();
    for (int* event : {&param_printEvent, &param_readEvent, &param_getEvent, &param_setEvent, &param_sizeEvent,
                       &param_countEvent}) {
        ParamEvent_Free(*event);
        *event = PARAM_EVENT_UNDEFINED;
    }
    TaskEvent_DeleteAndClear(&param_getParameterListEvent);
    TaskEvent_DeleteAndClear(&param_updateInternalDataEvent);
}

// ---------------------------------------------------------------------------
// Types

int ParamType_Create(int parent, const char* name) {
    // The first free slot is taken, so a type's index depends on the order of creation. In an
    // empty table the built-in Int32 lands in slot 6 and Bitfield in slot 19, where it starts with
    // a copy of slot 6's handlers. A parent that is not in use gives a root type.
    for (int i = 0; i < PARAM_MAX_TYPES; i++) {
        ParamType& type = param_types[i];
        if (type.inUse) {
            continue;
        }
        if (parent >= 0 && Param_ValidType(parent)) {
            // Copies the whole record to get the handlers as they are now; name, parent and inUse
            // are then overwritten below.
            type = param_types[parent];
        } else {
            type = ParamType{};
            parent = -1;
        }
        type.name = name;
        type.parent = parent;
        type.inUse = 1;
        return i;
    }
    PC_Fatal("Unable to allocate parameter type");
}

// Only releases the slot. Derived types keep their copied handlers and their parent index.
void ParamType_Delete(int index) {
    if (index >= 0 && index < PARAM_MAX_TYPES) {
        param_types[index].inUse = 0;
    }
}

int ParamType_Find(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    // Names are not checked for duplicates on creation; the lowest index wins here.
    for (int i = 0; i < PARAM_MAX_TYPES; i++) {
        if (param_types[i].inUse && param_types[i].name != nullptr && std::strcmp(param_types[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

int ParamType_GetParent(int index) { return Param_ValidType(index) ? param_types[index].parent : -1; }

// Checks the range only, so the record of a slot that is not in use is returned too.
ParamType* ParamType_GetRecord(int index) {
    return (index >= 0 && index < PARAM_MAX_TYPES) ? &param_types[index] : nullptr;
}

const char* ParamType_GetName(int index) {
    return Param_ValidType(index) && param_types[index].name != nullptr ? param_types[index].name : "";
}

/*
==================
ParamType_SetHandler

Stores the handler and sets it, by the same operation, on every type in use
derived from this one, down the whole tree. The depth is bounded by the
table size, so a damaged parent chain cannot recurse without end.
==================
*/
static void ParamType_SetHandlerDepth(int index, int event, ParamHandler handler, int depth) {
    param_types[index].handlers[event] = handler;
    if (depth >= PARAM_MAX_TYPES) {
        return;
    }
    for (int i = 0; i < PARAM_MAX_TYPES; i++) {
        if (i != index && param_types[i].inUse && param_types[i].parent == index) {
            // This replaces a handler the derived type had set for itself, so base types must get
            // their handlers first. Setting Real64x3's print handler after ObjectPos has its own
            // would remove ObjectPos_Print.
            ParamType_SetHandlerDepth(i, event, handler, depth + 1);
        }
    }
}

void ParamType_SetHandler(int index, int event, ParamHandler handler) {
    if (!Param_ValidType(index) || !Param_ValidEvent(event)) {
        return;
    }
    ParamType_SetHandlerDepth(index, event, handler, 0);
}

ParamHandler ParamType_GetHandler(int index, int event) {
    if (!Param_ValidType(index) || !Param_ValidEvent(event)) {
        return nullptr;
    }
    return param_types[index].handlers[event];
}

// A type counts as derived from itself. The step limit ends the walk even if the parent links form
// a loop.
bool ParamType_DerivesFrom(int index, int base) {
    if (base < 0) {
        return false;
    }
    for (int steps = 0; index >= 0 && index < PARAM_MAX_TYPES && steps <= PARAM_MAX_TYPES; steps++) {
        if (index == base) {
            return true;
        }
        index = param_types[index].parent;
    }
    return false;
}

// Climbs from b towards its root and asks at each stop whether a derives from it. For String16 and
// String32 the first stop fails, then FixedString matches; two unrelated roots give false.
bool ParamType_ShareAncestor(int a, int b) {
    for (int steps = 0; b >= 0 && b < PARAM_MAX_TYPES && steps <= PARAM_MAX_TYPES; steps++) {
        if (ParamType_DerivesFrom(a, b)) {
            return true;
        }
        b = param_types[b].parent;
    }
    return false;
}

// A missing handler is not an error and leaves the context untouched, which is why the wrappers
// below preset their outputs.
void ParamType_CallHandler(int index, int event, void* value, void* context) {
    ParamHandler handler = ParamType_GetHandler(index, event);
    if (handler != nullptr) {
        handler(value, context);
    }
}

// ---------------------------------------------------------------------------
// Events

int ParamEvent_Alloc() {
    for (int i = 0; i < PARAM_MAX_EVENTS; i++) {
        if (!param_eventTaken[i]) {
            param_eventTaken[i] = true;
            return i;
        }
    }
    PC_Fatal("Unable to allocate parameter event");
}

void ParamEvent_Free(int number) {
    if (Param_ValidEvent(number)) {
        param_eventTaken[number] = false;
    }
}

int Param_GetPrintEvent() { return param_printEvent; }
int Param_GetReadEvent() { return param_readEvent; }
int Param_GetGetEvent() { return param_getEvent; }
int Param_GetSetEvent() { return param_setEvent; }
int Param_GetSizeEvent() { return param_sizeEvent; }
int Param_GetCountEvent() { return param_countEvent; }
uint16_t Param_GetParameterListEvent() { return param_getParameterListEvent; }
uint16_t Param_GetUpdateInternalDataEvent() { return param_updateInternalDataEvent; }

// ---------------------------------------------------------------------------
// Argument readers

static const ParamArgReader* param_args;

// Keeps the pointer, not a copy, so the record must stay alive while it is set.
void Param_SetArgReader(const ParamArgReader* reader) { param_args = reader; }

int ParamArgs_Count(const ScriptCallContext* args) {
    return param_args != nullptr && args != nullptr ? param_args->count(args) : 0;
}

int32_t ParamArgs_Int(int index, ScriptCallContext* args) {
    return param_args != nullptr && args != nullptr ? param_args->getInt(index, args) : 0;
}

double ParamArgs_Real(int index, ScriptCallContext* args) {
    return param_args != nullptr && args != nullptr ? param_args->getReal(index, args) : 0.0;
}

void ParamArgs_String(int index, ScriptCallContext* args, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    buffer[0] = '\0';
    if (param_args != nullptr && args != nullptr) {
        param_args->getString(index, args, buffer, size);
    }
    // Guarantees the terminator even when the reader filled the whole buffer.
    buffer[size - 1] = '\0';
}

// NULL also means that no reader is set, so callers need a fallback such as ParamArgs_String.
const char* ParamArgs_Literal(int index, const ScriptCallContext* args) {
    return param_args != nullptr && args != nullptr ? param_args->getLiteral(index, args) : nullptr;
}

void ParamArgs_ForEachIntConstant(ParamConstantVisitor visit, void* user) {
    if (param_args != nullptr) {
        param_args->forEachIntConstant(visit, user);
    }
}

int32_t Param_RealToInt(double value) {
    // Only NaN differs from itself. This and the two limit checks must precede the cast, which is
    // undefined for values outside the 32-bit range.
    if (value != value) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t Param_SecondsToSteps(double seconds) { return Param_RealToInt(seconds * PARAM_STEPS_PER_SECOND); }

int32_t Param_SecondsToStepsRounded(double seconds) {
    const double steps = seconds * PARAM_STEPS_PER_SECOND;
    // Half a step is added away from zero before the truncation: 0.25 seconds is 7.5 steps and
    // gives 8, -0.25 gives -8, while the plain version gives 7 and -7.
    return Param_RealToInt(steps < 0.0 ? steps - 0.5 : steps + 0.5);
}

int32_t Param_SecondsToSteps(float seconds) {
    // The product must be rounded to a float before it is widened. For 0.7f the float product is
    // 21, but a double product would be about 20.9999996 and truncate to 20.
    return Param_RealToInt(static_cast<double>(seconds * static_cast<float>(PARAM_STEPS_PER_SECOND)));
}

int32_t Param_SecondsToStepsRounded(float seconds) {
    const double steps = static_cast<double>(seconds * static_cast<float>(PARAM_STEPS_PER_SECOND));
    return Param_RealToInt(steps < 0.0 ? steps - 0.5 : steps + 0.5);
}

int32_t Param_WholeSecondsToSteps(int64_t seconds) {
    // The limit is tested before multiplying: 71582788 seconds gives 2147483640 steps and still
    // fits, while 71582789 would exceed INT32_MAX.
    if (seconds >= INT32_MAX / PARAM_STEPS_PER_SECOND + 1) {
        return INT32_MAX;
    }
    if (seconds <= INT32_MIN / PARAM_STEPS_PER_SECOND - 1) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(seconds * PARAM_STEPS_PER_SECOND);
}

// ---------------------------------------------------------------------------
// Cursor and wrappers

void ParamCursor_Require(ParamCursor* cursor, int n) {
    // Only checks and never moves the index; the read handlers advance it themselves. With 7
    // arguments, index 3 and n 5 is fatal because 8 exceeds 7.
    int count = cursor->args != nullptr ? ParamArgs_Count(cursor->args) : 0;
    // Computed in 64 bits: an index near the top of the range must not wrap.
    if (cursor->index < 0 || static_cast<int64_t>(cursor->index) + n > count) {
        PC_Fatal("Too few parameters in line %d of file '%s'", cursor->line,
                 cursor->fileName != nullptr ? cursor->fileName : "");
    }
}

int Param_Print(int type, const ParamListEntry* entry, const void* value, int quote, char* output, int room) {
    if (output == nullptr || room <= 0) {
        return 0;
    }
    output[0] = '\0';
    ParamPrintContext context = {entry, quote, output, room, 0};
    ParamType_CallHandler(type, param_printEvent, const_cast<void*>(value), &context);
    // Handlers return nothing, so the length is measured from the text. A result of room - 1 may
    // therefore be a text that was cut to fit.
    return static_cast<int>(std::strlen(output));
}

// The handler advances the cursor, so successive calls read successive arguments. A type without a
// read handler, such as Graph, leaves the cursor where it was.
void Param_Read(int type, ParamCursor* cursor, void* value) { ParamType_CallHandler(type, param_readEvent, value, cursor); }

// For text types the size depends on the value and includes the terminator: a String16 holding
// "abc" gives 4.
int32_t Param_GetSize(int type, const void* value) {
    int32_t size = 0;
    ParamType_CallHandler(type, param_sizeEvent, const_cast<void*>(value), &size);
    return size;
}

int32_t Param_GetCount(int type) {
    int32_t count = 0;
    ParamType_CallHandler(type, param_countEvent, nullptr, &count);
    return count;
}
