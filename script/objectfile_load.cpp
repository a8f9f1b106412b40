// Object files: the Task_DeclareParameters and Task_New natives, the loader
// that runs one under a parent task, and the level loaders.
#include "script/objectfile_load.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/unwind.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

constexpr int OBJECTFILE_NAME_ARG = 256;   // declaration names and type names
constexpr int OBJECTFILE_TYPE_ARG = 100;   // Task_New's type name
constexpr int OBJECTFILE_NOTE_ARG = 64;    // Task_New's note
constexpr int OBJECTFILE_PATH = 260;

// One declared parameter of a task type: its name and parameter type.
struct ObjDeclaration {
    ListNode node;
    int32_t type;
    char* name;
};

// A deferred after-load event: the task that finished an outermost statement.
// The weak reference to it is the node's own, linked on the task's reference
// list like a pool reference (so deleting the task clears it), but not drawn
// from the reference pool: a level of thousands of top-level statements
// would otherwise use up the pool before its events are delivered.
struct ObjDeferred {
    ListNode node;
    PoolNode task;
};

static ListHeader objfile_declarations[QTASK_MAX_TYPES];
static bool objfile_declarationsReady;
// A type's declaration replaced while values are being read (a
// Task_DeclareParameters among a Task_New's arguments) is retired here, not
// freed, until the outermost read ends: the reads in progress go on over
// the declaration they started with.
static ListHeader objfile_retiredDeclarations;
static int objfile_readsInProgress;

// Loader state.
struct ObjLoaderState {
    char fileName[OBJECTFILE_PATH];
    int32_t reading;
    int32_t line;
    int32_t createFirst;
    QTask* firstTask;
    int32_t depth;
    uint32_t load;  // which load is running, 0 outside any
    // The running load's own after-load queue: its statements' events wait
    // there for the end of that file and are delivered by that load alone,
    // so a file loaded from an after-load handler (a sub-level) never
    // delivers the pending events of the file around it.
    ListHeader* deferred;
    char* fault;    // NULL: a fault is fatal; else the first fault's text goes here
    size_t faultSize;
};
static ObjLoaderState objfile_loader = {"", 1, 0, 0, nullptr, 0, 0, nullptr, nullptr, 0};
static uint32_t objfile_loadCount;
static int objfile_ignoreIds;
static int objfile_keepNotes;

int ObjectFile_IsLoading() { return objfile_loader.load != 0 ? 1 : 0; }

int ObjectFile_GetLoadPlace(const char** file, int* line) {
    bool loading = objfile_loader.depth > 0;
    *file = loading ? objfile_loader.fileName : "";
    *line = loading ? objfile_loader.line : 0;
    return loading ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Declarations

static void ObjectFile_InitDeclarations() {
    if (!objfile_declarationsReady) {
        for (ListHeader& list : objfile_declarations) {
            List_Init(&list);
        }
        List_Init(&objfile_retiredDeclarations);
        objfile_declarationsReady = true;
    }
}

static void ObjectFile_FreeDeclarations(ListHeader* list) {
    while (!List_IsEmpty(list)) {
        ObjDeclaration* declaration = reinterpret_cast<ObjDeclaration*>(List_RemHead(list));
        Mem_Free(declaration->name);
        Mem_Free(declaration);
    }
}

static void ObjectFile_ClearDeclarations(int type) {
    ListHeader* list = &objfile_declarations[type];
    if (objfile_readsInProgress == 0) {
        ObjectFile_FreeDeclarations(list);
        return;
    }
    while (!List_IsEmpty(list)) {
        List_AddTail(List_RemHead(list), &objfile_retiredDeclarations);
    }
}

// Marks a read of declared values in progress for as long as it lives, a
// fatal error's unwinding included; the last one frees what was retired.
struct ObjDeclarationReader {
    ObjDeclarationReader() { objfile_readsInProgress++; }
    ~ObjDeclarationReader() {
        if (--objfile_readsInProgress == 0) {
            ObjectFile_FreeDeclarations(&objfile_retiredDeclarations);
        }
    }
    ObjDeclarationReader(const ObjDeclarationReader&) = delete;
    ObjDeclarationReader& operator=(const ObjDeclarationReader&) = delete;
};

void ObjectFile_ClearAllDeclarations() {
    ObjectFile_InitDeclarations();
    for (int type = 0; type < QTASK_MAX_TYPES; type++) {
        ObjectFile_ClearDeclarations(type);
    }
}

int ObjectFile_GetDeclarationCount(uint16_t type) {
    if (type >= QTASK_MAX_TYPES || !objfile_declarationsReady) {
        return 0;
    }
    return List_Count(&objfile_declarations[type]);
}

// ---------------------------------------------------------------------------
// Deferred after-load events

static void ObjectFile_QueueDeferred(QTask* task, ListHeader* queue) {
    ObjDeferred* node = static_cast<ObjDeferred*>(Mem_Alloc(8, sizeof(ObjDeferred)));
    node->task.node.ptNext = nullptr;
    node->task.node.ptPrev = nullptr;
    PoolNode_Relink(&node->task, &task->refs, task);
    List_AddTail(&node->node, queue);
}

// Takes the first queued event off a queue and frees it, unlinking its task
// reference (or the cleared list a deleted task left it on); its task, or
// NULL when the task was deleted meanwhile.
static QTask* ObjectFile_TakeDeferred(ListHeader* queue) {
    ObjDeferred* node = reinterpret_cast<ObjDeferred*>(List_RemHead(queue));
    QTask* task = static_cast<QTask*>(node->task.data);
    PoolNode_Relink(&node->task, nullptr, nullptr);
    Mem_Free(node);
    return task;
}

// The task after `task` in a pre-order walk of the subtree of `root`, or NULL at its end.
static QTask* ObjectFile_NextInTree(QTask* task, QTask* root) {
    if (QTask* child = Task_GetFirstChild(task)) {
        return child;
    }
    for (QTask* t = task; t != nullptr && t != root; t = t->parent) {
        if (QTask* sibling = Task_GetNextSibling(t)) {
            return sibling;
        }
    }
    return nullptr;
}

/*
ObjDeferredQueue: one load's after-load events. Delivering gives each
queued task that still exists UpdateInternalDataAfterLoad over its whole
subtree, in the order the statements finished. The subtree is the one the
statement built, taken before the first handler runs: a handler that loads
a file below its task (a sub-level) delivers that file's events itself, and
a walk over the grown subtree would give them a second time, once more for
every file around it. A task deleted by an earlier handler is passed over.
Whatever is still queued when the queue goes (a load left by a fatal
error, in its run or in an after-load handler) is dropped undelivered:
those tasks belong to a load that did not finish.
*/
class ObjDeferredQueue {
public:
    ObjDeferredQueue() { List_Init(&list_); }
    ~ObjDeferredQueue() {
        while (!List_IsEmpty(&list_)) {
            ObjectFile_TakeDeferred(&list_);
        }
    }
    ObjDeferredQueue(const ObjDeferredQueue&) = delete;
    ObjDeferredQueue& operator=(const ObjDeferredQueue&) = delete;

    ListHeader* List() { return &list_; }
    void Deliver() {
        while (!List_IsEmpty(&list_)) {
            if (QTask* root = ObjectFile_TakeDeferred(&list_)) {
                DeliverTree(root);
            }
        }
    }
    // The after-load event to each task of the subtree as it stands now.
    static void DeliverTree(QTask* root) {
        ObjDeferredQueue tree;
        for (QTask* t = root; t != nullptr; t = ObjectFile_NextInTree(t, root)) {
            ObjectFile_QueueDeferred(t, tree.List());
        }
        while (!List_IsEmpty(tree.List())) {
            if (QTask* task = ObjectFile_TakeDeferred(tree.List())) {
                Task_SendEventNoArg(task, QTask_GetUpdateInternalDataAfterLoadEvent());
            }
        }
    }

private:
    ListHeader list_;
};

/*
ObjectFile_FinishStatement: an outermost statement has finished. Within a
load its event waits for the end of the file, when the whole tree exists;
a statement that a running script executes on its own is complete now, so
its event is delivered at once rather than held until some later file.
*/
static void ObjectFile_FinishStatement(QTask* task) {
    if (objfile_loader.load != 0 && objfile_loader.deferred != nullptr) {
        ObjectFile_QueueDeferred(task, objfile_loader.deferred);
    } else {
        ObjDeferredQueue::DeliverTree(task);
    }
}

// ---------------------------------------------------------------------------
// Natives

// One declared pair as the file wrote it, kept for the drift check.
struct ObjDeclaredPair {
    std::string name;
    std::string typeText;
    int32_t paramType;  // -1: not a registered parameter type
    int32_t line;
};

// The line of a declaration's argument for a warning: the argument's own
// line in a source file, else the loader's current line (a compiled image
// keeps no lines).
static int ObjectFile_DeclarationLine(int argument, ScriptCallContext* ctx) {
    int line = Script_GetArgLine(argument, ctx);
    return line > 0 ? line : objfile_loader.line;
}

/*
ObjectFile_WarnDrift: compares a file's declaration of a task type with the
parameter list the type registers, and warns about every difference that
loses a value: a declared name the type has no field for (a renamed or
removed parameter, whose values are skipped), a declared parameter type
unrelated to the field's (skipped as well), an unknown parameter type or a
name without its type (the whole declaration is dropped, so the type reads
nothing), and, beside such a difference, each field the writer saves that
the file does not declare (it keeps its default). A file the writer
produced from the current program declares exactly the saved fields and
gets no warning. The warnings only say what the load does; they change
nothing in it.
*/
static void ObjectFile_WarnDrift(uint16_t type, const char* typeName, const std::vector<ObjDeclaredPair>& pairs,
                                 const char* unpaired, int unpairedLine, int line) {
    const char* file = objfile_loader.fileName;
    const ParamList* list = ParamList_GetForType(type);
    std::vector<const ParamListEntry*> declared;
    size_t skipped = 0;  // pairs of a known parameter type that reach no field
    size_t retyped = 0;  // pairs whose type cannot read the field
    for (const ObjDeclaredPair& pair : pairs) {
        if (pair.paramType < 0) {
            PC_Warning("Object file '%s', line %d: type \"%s\" declares parameter \"%s\" of unknown parameter "
                       "type \"%s\"; its tasks read no values",
                       file, pair.line, typeName, pair.name.c_str(), pair.typeText.c_str());
            continue;
        }
        const ParamListEntry* entry = ParamList_FindEntry(list, pair.name.c_str());
        if (entry == nullptr) {
            PC_Warning("Object file '%s', line %d: type \"%s\" has no parameter \"%s\"; its values are skipped",
                       file, pair.line, typeName, pair.name.c_str());
            skipped++;
            continue;
        }
        declared.push_back(entry);
        if (!ParamType_ShareAncestor(entry->type, pair.paramType)) {
            retyped++;
            PC_Warning("Object file '%s', line %d: type \"%s\" declares parameter \"%s\" as \"%s\", but it is "
                       "\"%s\"; its values are skipped",
                       file, pair.line, typeName, pair.name.c_str(), pair.typeText.c_str(),
                       ParamType_GetName(entry->type));
        }
    }
    if (unpaired != nullptr) {
        PC_Warning("Object file '%s', line %d: type \"%s\" declares parameter \"%s\" without a parameter type; its "
                   "tasks read no values",
                   file, unpairedLine, typeName, unpaired);
    }
    if (list == nullptr || unpaired != nullptr || declared.size() + skipped < pairs.size()) {
        // Nothing to compare with, or a dropped declaration: its warning
        // said already that the type reads no values.
        return;
    }
    if (skipped == 0 && retyped == 0) {
        // A declaration may name only some of the saved fields (hand-written
        // levels leave the rest at their defaults). Fields left out are
        // drift only beside a name or type the type no longer has: the file
        // was then written for another version of it.
        return;
    }
    for (int e = 0; e < list->count; e++) {
        const ParamListEntry* entry = &list->entries[e];
        if ((entry->flags & PARAM_FLAG_SAVE) == 0 || entry->name == nullptr) {
            continue;
        }
        // A declared name reaches the first entry of that name.
        const ParamListEntry* first = ParamList_FindEntry(list, entry->name);
        if (std::find(declared.begin(), declared.end(), first) == declared.end()) {
            PC_Warning("Object file '%s', line %d: type \"%s\" does not declare parameter \"%s\" (\"%s\"); its "
                       "tasks keep its default",
                       file, line, typeName, entry->name, ParamType_GetName(entry->type));
        }
    }
}

/*
Task_DeclareParameters (type name, then pairs of parameter name and
parameter type name): replaces the type's declaration. A pair naming an
unknown parameter type, or a name left without its type, leaves the type
with no declaration at all. Each argument is evaluated once; a declaration
that has drifted from the type's registered list is reported.
*/
static ScriptValue* ObjectFile_NativeDeclare(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    ObjectFile_InitDeclarations();
    char typeName[OBJECTFILE_NAME_ARG];
    Script_SetIntValue(result, 0);
    int count = Script_GetArgCount(ctx);
    if (count < 1) {
        return result;
    }
    typeName[0] = '\0';
    Script_GetStringArg(0, ctx, typeName, sizeof(typeName));
    uint16_t type = TaskType_FindNoFail(typeName);
    if (type >= QTASK_MAX_TYPES) {
        return result;
    }
    ObjectFile_ClearDeclarations(type);
    bool bad = ((count - 1) % 2) != 0;
    std::vector<ObjDeclaredPair> pairs;
    for (int i = 1; i + 1 < count; i += 2) {
        char name[OBJECTFILE_NAME_ARG];
        char text[OBJECTFILE_NAME_ARG];
        name[0] = '\0';
        text[0] = '\0';
        Script_GetStringArg(i, ctx, name, sizeof(name));
        Script_GetStringArg(i + 1, ctx, text, sizeof(text));
        int paramType = ParamType_Find(text);
        pairs.push_back({name, text, paramType, ObjectFile_DeclarationLine(i, ctx)});
        if (paramType < 0) {
            bad = true;
            continue;
        }
        ObjDeclaration* declaration = static_cast<ObjDeclaration*>(Mem_Alloc(8, sizeof(ObjDeclaration)));
        declaration->type = paramType;
        declaration->name = ObjectFile_CopyText(name);
        List_AddTail(&declaration->node, &objfile_declarations[type]);
    }
    // A name left without its type is named when it is written as a
    // literal: it is not evaluated, as the load never reads it.
    const bool unpaired = ((count - 1) % 2) != 0;
    const char* literal = unpaired ? ParamArgs_Literal(count - 1, ctx) : nullptr;
    ObjectFile_WarnDrift(type, typeName, pairs, unpaired ? (literal != nullptr ? literal : "?") : nullptr,
                         unpaired ? ObjectFile_DeclarationLine(count - 1, ctx) : 0, ObjectFile_DeclarationLine(0, ctx));
    if (bad) {
        ObjectFile_ClearDeclarations(type);
    }
    return result;
}

// Records the first fault of a load that does not end the program on one.
static void ObjectFile_Fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Arguments a declared type occupies when it is skipped: its count, or 1
// when it has no count handler. A type whose count depends on the values
// (a list with its length first) reads them through the cursor it is
// handed as the value.
static int ObjectFile_SkipCount(int type, ParamCursor* cursor) {
    if (ParamType_GetHandler(type, Param_GetCountEvent()) == nullptr) {
        return 1;
    }
    int32_t count = 0;
    ParamType_CallHandler(type, Param_GetCountEvent(), cursor, &count);
    return count > 0 ? count : 0;
}

/*
ObjectFile_ReadValues: reads the declared values of a new task from the
arguments from index 3 on and returns the index after them. A declared name
without a field of a related type, or a type that cannot read, is skipped.
*/
static int ObjectFile_ReadValues(QTask* task, ScriptCallContext* ctx, int line) {
    int index = 3;
    ParamList* list = ParamList_GetForType(task->type);
    if (list == nullptr) {
        return index;
    }
    objfile_loader.reading = 0;
    // The values' expressions may replace this very declaration: the read
    // walks the entries it started with, which stay until it ends.
    ObjDeclarationReader reader;
    // Kept on the stack for the usual few; a longer declaration has its
    // room taken once.
    constexpr int kLocalDeclarations = 32;
    const ObjDeclaration* local[kLocalDeclarations];
    std::vector<const ObjDeclaration*> longer;
    const ObjDeclaration** declarations = local;
    const int declarationCount = List_Count(&objfile_declarations[task->type]);
    if (declarationCount > kLocalDeclarations) {
        longer.resize(static_cast<size_t>(declarationCount));
        declarations = longer.data();
    }
    int taken = 0;
    LIST_FOREACH(node, &objfile_declarations[task->type]) {
        declarations[taken++] = reinterpret_cast<const ObjDeclaration*>(node);
    }
    for (int d = 0; d < taken; d++) {
        const ObjDeclaration* declaration = declarations[d];
        ParamCursor probe = {index, ctx, objfile_loader.fileName, line, nullptr};
        if (objfile_loader.fault != nullptr &&
            static_cast<int64_t>(index) + ObjectFile_SkipCount(declaration->type, &probe) > Script_GetArgCount(ctx)) {
            // A load that goes on past faults keeps what was read so far.
            ObjectFile_Fault("Too few parameters in line %d of file '%s'", line, objfile_loader.fileName);
            break;
        }
        ParamListEntry* entry = ParamList_FindEntry(list, declaration->name);
        bool readable = ParamType_GetHandler(declaration->type, Param_GetReadEvent()) != nullptr;
        if (entry != nullptr && readable && ParamType_ShareAncestor(entry->type, declaration->type)) {
            ParamCursor cursor = {index, ctx, objfile_loader.fileName, line, entry};
            Param_Read(declaration->type, &cursor, reinterpret_cast<char*>(task) + entry->offset);
            index = cursor.index;
        } else {
            ParamCursor cursor = {index, ctx, objfile_loader.fileName, line, nullptr};
            index += ObjectFile_SkipCount(declaration->type, &cursor);
        }
    }
    objfile_loader.reading = 1;
    return index;
}

static void ObjectFile_Fault(const char* format, ...) {
    if (objfile_loader.fault == nullptr || objfile_loader.fault[0] != '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(objfile_loader.fault, objfile_loader.faultSize, format, args);
    va_end(args);
}

/*
Task_New (id, type name, note, values..., children...): creates one task
under the native's context task, reads its declared values, then evaluates
the remaining arguments with the new task as the context, so that nested
Task_New calls create its children.
*/
static ScriptValue* ObjectFile_NativeNew(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    ObjectFile_InitDeclarations();
    int ownLine = Script_GetArgLine(0, ctx);
    if (ownLine <= 0 && !ctx->fromVM) {
        // Written without arguments: the call's own line.
        ownLine = Script_GetCallLine();
    }
    if (!objfile_loader.reading && objfile_loader.fault != nullptr) {
        ObjectFile_Fault("Too few parameters in line %d of file '%s'", ownLine > 0 ? ownLine : objfile_loader.line,
                         objfile_loader.fileName);
        return Script_SetIntValue(result, 0);
    }
    if (!objfile_loader.reading) {
        // This call stands where a value of the enclosing statement was
        // expected: that statement has too few values. Name this call's line.
        PC_Fatal("Too few parameters in line %d of file '%s'", ownLine > 0 ? ownLine : objfile_loader.line,
                 objfile_loader.fileName);
    }
    QTask* parent = reinterpret_cast<QTask*>(value);
    objfile_loader.depth++;
    objfile_loader.line = ownLine;
    int line = ownLine;
    if (objfile_loader.depth > OBJECTFILE_MAX_NESTING) {
        // As an unknown type: nothing is made, the values and children are left unread.
        if (objfile_loader.fault == nullptr) {
            PC_Fatal("Tasks nest more than %d deep in line %d of file '%s'", OBJECTFILE_MAX_NESTING, line,
                     objfile_loader.fileName);
        }
        ObjectFile_Fault("Tasks nest more than %d deep in line %d of file '%s'", OBJECTFILE_MAX_NESTING, line,
                         objfile_loader.fileName);
        objfile_loader.depth--;
        return Script_SetIntValue(result, Script_GetArgCount(ctx));
    }

    int32_t id = Script_GetIntArg(0, ctx);
    if (objfile_ignoreIds) {
        id = -1;
    }
    char typeName[OBJECTFILE_TYPE_ARG];
    char note[OBJECTFILE_NOTE_ARG];
    typeName[0] = '\0';
    note[0] = '\0';
    Script_GetStringArg(1, ctx, typeName, sizeof(typeName));
    Script_GetStringArg(2, ctx, note, sizeof(note));

    uint16_t type = TaskType_FindNoFail(typeName);
    if (type == QTASK_TYPE_UNDEFINED && objfile_loader.fault == nullptr) {
        // A file the program trusts (a level, a menu) names the statement.
        PC_Fatal("QTask type \"%s\" not defined in line %d of file '%s'", typeName, line,
                 objfile_loader.fileName);
    }
    if (type == QTASK_TYPE_UNDEFINED) {
        // Nothing is made, and the values and children are left unread.
        ObjectFile_Fault("Unknown task type \"%s\" in line %d of file '%s'", typeName, line, objfile_loader.fileName);
        objfile_loader.depth--;
        return Script_SetIntValue(result, Script_GetArgCount(ctx));
    }
    QTask* task;
    if (objfile_loader.createFirst) {
        objfile_loader.createFirst = 0;
        task = Task_CreateFirst(type, parent, nullptr);
    } else {
        task = Task_Create(type, parent, nullptr);
    }
    if (objfile_loader.firstTask == nullptr) {
        objfile_loader.firstTask = task;
    }
    // Ids outside the table are refused (with a warning): such a task gets
    // no id and so publishes no symbols.
    int hasId = LevelQTaskID_DefineFromFile(task, id, objfile_loader.fileName, line, objfile_loader.load);
    int index = ObjectFile_ReadValues(task, ctx, line);

    if (hasId) {
        Task_SendEventNoArg(task, QTask_GetRegisterLevelScriptSymbolsEvent());
    }
    int32_t fromFile = 1;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), &fromFile);
    if (objfile_keepNotes && note[0] != '\0') {
        QTaskNote_Set(task, note);
    }

    Script_SetSymbolContext("Task_New", task);
    int count = Script_GetArgCount(ctx);
    for (int i = index; i < count; i++) {
        Script_GetIntArg(i, ctx);
    }
    Script_SetSymbolContext("Task_New", parent);

    objfile_loader.depth--;
    if (objfile_loader.depth == 0) {
        ObjectFile_FinishStatement(task);
    }
    return Script_SetIntValue(result, count > index ? count : index);
}

// A saved file is compiled again when the program runs from the compile cache.
static void ObjectFile_Saved(const char* fileName) {
    if (App_GetCompileScripts()) {
        Script_Precompile(fileName);
    }
}

static const ObjectFileReader objfile_scriptReader = {Script_GetLineBufferSize, ObjectFile_Saved};

void ObjectFile_RegisterNatives() {
    ObjectFile_SetReader(&objfile_scriptReader);
    ObjectFile_ClearAllDeclarations();
    Task_SetLoaderState("", 1, 0, 0);
    objfile_loader.depth = 0;
    objfile_loader.load = 0;
    objfile_loader.deferred = nullptr;
    objfile_ignoreIds = 0;
    objfile_keepNotes = 0;
    Script_RegisterIntFunction("Task_New", ObjectFile_NativeNew, -1);
    Script_RegisterFunction("Task_DeclareParameters", ObjectFile_NativeDeclare, -1);
}

void ObjectFile_RemoveNatives() {
    Script_RemoveSymbol("Task_DeclareParameters");
    Script_RemoveSymbol("Task_New");
    Task_SetSaveObjectFileError(nullptr);
    ObjectFile_ClearAllDeclarations();
    ObjectFile_SetReader(nullptr);
}

// ---------------------------------------------------------------------------
// Loading

void Task_SetUseLevelQTaskIDs(int flag) { objfile_ignoreIds = flag ? 0 : 1; }

void ObjectFile_SetKeepNotes(int flag) { objfile_keepNotes = flag ? 1 : 0; }

void Task_SetLoaderState(const char* fileName, int reading, int line, int createFirst) {
    std::snprintf(objfile_loader.fileName, sizeof(objfile_loader.fileName), "%s", fileName ? fileName : "");
    objfile_loader.reading = reading;
    objfile_loader.line = line;
    objfile_loader.createFirst = createFirst;
    objfile_loader.firstTask = nullptr;
    objfile_loader.fault = nullptr;
    objfile_loader.faultSize = 0;
}

static QTask* ObjectFile_Load(const char* name, QTask* parent, int createFirst, char* fault, size_t faultSize);

/*
Task_LoadObjectFile: runs an object file with the parent as the context of
Task_New and returns the first task it created. The loader state of a load
in progress (a handler that loads a file of its own) is restored afterwards.
*/
QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst) {
    return ObjectFile_Load(name, parent, createFirst, nullptr, 0);
}

QTask* Task_LoadObjectFileNoFail(const char* name, QTask* parent, int createFirst, char* fault, size_t faultSize) {
    if (fault == nullptr || faultSize == 0) {
        return nullptr;
    }
    fault[0] = '\0';
    return ObjectFile_Load(name, parent, createFirst, fault, faultSize);
}

static QTask* ObjectFile_Load(const char* name, QTask* parent, int createFirst, char* fault, size_t faultSize) {
    ObjectFile_ClearAllDeclarations();
    // The context is put back afterwards: a script that calls Task_New
    // outside an object file must not create tasks under a parent that may
    // have been deleted since.
    ScriptSymbol* symbol = nullptr;
    QTask* previous = Script_FindSymbol("Task_New", &symbol) ? reinterpret_cast<QTask*>(symbol->value) : nullptr;
    Script_SetSymbolContext("Task_New", parent);
    ScriptProgram* program = Script_LoadSource(name);
    if (program == nullptr) {
        Script_SetSymbolContext("Task_New", previous);
        return nullptr;
    }
    ObjLoaderState saved = objfile_loader;
    Task_SetLoaderState(name, 1, 0, createFirst);
    objfile_loader.fault = fault;
    objfile_loader.faultSize = faultSize;
    objfile_loader.depth = 0;
    objfile_loadCount = objfile_loadCount == UINT32_MAX ? 1 : objfile_loadCount + 1;
    objfile_loader.load = objfile_loadCount;
    ObjDeferredQueue deferred;
    objfile_loader.deferred = deferred.List();
    // A fatal error inside the file leaves the load from the middle: the
    // program goes, the events its statements queued are dropped with the
    // queue (their tasks belong to a load that did not finish), and the
    // outer loader state and context return.
    // The guard covers the run only: once the program is freed, a fatal
    // error in an after-load handler must not free it again.
    {
        Unwind_Guard release([&] {
            Script_Free(program);
            objfile_loader = saved;
            Script_SetSymbolContext("Task_New", previous);
        });
        Script_Run(program);
    }
    Script_Free(program);
    QTask* first = objfile_loader.firstTask;
    objfile_loader = saved;
    Script_SetSymbolContext("Task_New", previous);
    // Only this file's events: a load its handlers start delivers its own,
    // and the events of a file around this one wait for that file's end.
    deferred.Deliver();
    return first;
}

void Level_Load(const char* name, int32_t ticksPerSecond) {
    if (Task_LoadObjectFile(name, Dynamic_GetCurrent(), 0) == nullptr) {
        PC_Fatal("Level_Load(): Couldn't load script: %s", name);
    }
    Level_ResetClock(ticksPerSecond);
}

void Level_LoadFile(const char* name, int32_t ticksPerSecond) {
    LevelQTaskID_ClearAllDefined();
    Task_LoadObjectFile(name, Level_GetCurrent(), 0);
    Level_ResetClock(ticksPerSecond);
}

void Level_LoadObjects(const char* directory, int32_t ticksPerSecond) {
    char path[OBJECTFILE_PATH * 2];
    std::snprintf(path, sizeof(path), "%s/objects.qsc", directory);
    Level_LoadFile(path, ticksPerSecond);
}

