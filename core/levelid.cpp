// Level task ids with their ranges, unique task names and task notes.
#include "core/levelid.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"

static QTaskRef* levelid_refs[LEVELQTASKID_COUNT];
static uint8_t levelid_defined[LEVELQTASKID_COUNT];
// Which object-file load last gave each id (0: none) and in which line, so
// that an id given twice by one file is reported.
static uint32_t levelid_fileLoad[LEVELQTASKID_COUNT];
static int32_t levelid_fileLine[LEVELQTASKID_COUNT];
static ListHeader levelid_ranges;
static ListHeader levelid_notes[QTASKNOTE_BUCKETS];
static bool levelid_ready = false;
// The id each reference of the table stands for: the reverse search (every
// task's creation and deletion asks it) reads the few references the task
// holds instead of the table.
static std::unordered_map<const QTaskRef*, int> levelid_refIds;

// Puts a reference in an id's slot (NULL: empties it), releasing the one there.
static void LevelQTaskID_SetRef(int id, QTaskRef* ref) {
    if (levelid_refs[id] != nullptr) {
        levelid_refIds.erase(levelid_refs[id]);
        Task_ReleaseRef(levelid_refs[id]);
    }
    levelid_refs[id] = ref;
    if (ref != nullptr) {
        levelid_refIds[ref] = id;
    }
}

static bool LevelQTaskID_Valid(int id) { return id >= 0 && id < LEVELQTASKID_COUNT; }

static bool LevelQTaskID_EventValid(uint16_t event) { return event < QTASK_MAX_EVENTS; }

void LevelQTaskID_Init() {
    std::memset(levelid_refs, 0, sizeof(levelid_refs));
    levelid_refIds.clear();
    std::memset(levelid_defined, 0, sizeof(levelid_defined));
    std::memset(levelid_fileLoad, 0, sizeof(levelid_fileLoad));
    std::memset(levelid_fileLine, 0, sizeof(levelid_fileLine));
    List_Init(&levelid_ranges);
    for (ListHeader& bucket : levelid_notes) {
        List_Init(&bucket);
    }
    levelid_ready = true;
}

void LevelQTaskID_Quit() {
    if (!levelid_ready) {
        return;
    }
    while (!List_IsEmpty(&levelid_ranges)) {
        Mem_Free(List_RemHead(&levelid_ranges));
    }
    for (int id = 0; id < LEVELQTASKID_COUNT; id++) {
        LevelQTaskID_SetRef(id, nullptr);
        levelid_defined[id] = 0;
    }
}

// ---------------------------------------------------------------------------
// Ids

QTask* LevelQTaskID_GetTask(int id) {
    if (!levelid_ready || !LevelQTaskID_Valid(id)) {
        return nullptr;
    }
    return QTaskRef_GetTask(levelid_refs[id]);
}

int LevelQTaskID_Find(QTask* task) {
    if (task == nullptr || !levelid_ready) {
        return -1;
    }
    // The lowest id among the task's references that are the table's.
    int found = -1;
    LIST_FOREACH(node, &task->refs) {
        auto at = levelid_refIds.find(reinterpret_cast<const QTaskRef*>(node));
        if (at != levelid_refIds.end() && (found < 0 || at->second < found)) {
            found = at->second;
        }
    }
    return found;
}

int LevelQTaskID_FindDefined(QTask* task) {
    int id = LevelQTaskID_Find(task);
    return (id >= 0 && levelid_defined[id]) ? id : -1;
}

int LevelQTaskID_IsDefined(int id) { return LevelQTaskID_Valid(id) ? levelid_defined[id] : 0; }

void LevelQTaskID_ClearDefinedFlag(int id) {
    if (LevelQTaskID_Valid(id)) {
        levelid_defined[id] = 0;
    }
}

// True when the task is the root or lies below it.
static bool LevelQTaskID_IsInSubtree(QTask* task, QTask* root) {
    for (QTask* t = task; t != nullptr; t = t->parent) {
        if (t == root) {
            return true;
        }
    }
    return false;
}

/*
LevelQTaskID_ClearDefined: one pass over the table, each live task checked
against the subtree by its parent chain, instead of a table scan per task.
*/
void LevelQTaskID_ClearDefined(QTask* task) {
    if (task == nullptr || !levelid_ready) {
        return;
    }
    for (int id = 0; id < LEVELQTASKID_COUNT; id++) {
        QTask* holder = LevelQTaskID_GetTask(id);
        if (holder != nullptr && LevelQTaskID_IsInSubtree(holder, task)) {
            levelid_defined[id] = 0;
        }
    }
    QTaskNote_FreeDeleted();
}

// The level's objects are gone: so are the notes of the deleted ones.
void LevelQTaskID_ClearAllDefined() {
    std::memset(levelid_defined, 0, sizeof(levelid_defined));
    QTaskNote_FreeDeleted();
}

void LevelQTaskID_ClearDeletedDefined() {
    for (int id = 0; id < LEVELQTASKID_COUNT; id++) {
        if (LevelQTaskID_GetTask(id) == nullptr) {
            levelid_defined[id] = 0;
        }
    }
}

/*
==================
LevelQTaskID_Define

A task that already holds a defined id keeps it. An id outside the table is
refused: object files and saved states carry ids as plain numbers.
==================
*/
static int LevelQTaskID_DefineChecked(QTask* task, int id) {
    int old = LevelQTaskID_Find(task);
    if (old >= 0) {
        if (levelid_defined[old]) {
            return 1;
        }
        LevelQTaskID_SetRef(old, nullptr);
    }
    QTask* holder = LevelQTaskID_GetTask(id);
    if (levelid_defined[id] && holder != nullptr) {
        PC_Fatal("LevelQTaskID %d already defined", id);
    }
    if (holder != nullptr && holder != task) {
        // The task that held the id loses it, and with it the script symbols
        // named after it: they go now, while their names still follow from the
        // id (the new holder registers the same names; a task without an id
        // removes none when it is deleted).
        const uint16_t remove = QTask_GetRemoveLevelScriptSymbolsEvent();
        if (LevelQTaskID_EventValid(remove)) {
            Task_SendEventNoArg(holder, remove);
        }
    }
    LevelQTaskID_SetRef(id, Task_NewRef(task));
    levelid_defined[id] = 1;
    return 1;
}

int LevelQTaskID_Define(QTask* task, int id) {
    if (task == nullptr || !levelid_ready) {
        return 0;
    }
    if (!LevelQTaskID_Valid(id)) {
        PC_Warning("LevelQTaskID %d out of range (0 to %d)", id, LEVELQTASKID_COUNT - 1);
        return 0;
    }
    return LevelQTaskID_DefineChecked(task, id);
}

int LevelQTaskID_DefineAt(QTask* task, int id, const char* fileName, int line) {
    // -1 is how files say "no id".
    if (task == nullptr || !levelid_ready || id == -1) {
        return 0;
    }
    if (!LevelQTaskID_Valid(id)) {
        PC_Warning("LevelQTaskID %d out of range in line %d of file '%s'", id, line,
                   fileName != nullptr ? fileName : "");
        return 0;
    }
    return LevelQTaskID_DefineChecked(task, id);
}

/*
==================
LevelQTaskID_DefineFromFile

An object-file statement's id: the id is taken for the new task even when
another task holds it (its defined flag is cleared first), as a level file
replaces what an earlier file placed. Within one load, though, an id given
twice is a mistake in the file that would otherwise pass unnoticed: the
later task takes the id, and a warning names both lines so that whoever
edits the level can mend it.
==================
*/
int LevelQTaskID_DefineFromFile(QTask* task, int id, const char* fileName, int line, uint32_t load) {
    if (task == nullptr || !levelid_ready || id == -1) {
        return 0;
    }
    const char* file = fileName != nullptr ? fileName : "";
    if (!LevelQTaskID_Valid(id)) {
        return LevelQTaskID_DefineAt(task, id, file, line);
    }
    if (load != 0 && levelid_fileLoad[id] == load) {
        PC_Warning("LevelQTaskID %d given again in line %d of file '%s' (first in line %d): the later task takes it",
                   id, line, file, levelid_fileLine[id]);
    }
    levelid_defined[id] = 0;
    if (!LevelQTaskID_DefineChecked(task, id)) {
        return 0;
    }
    if (LevelQTaskID_GetTask(id) == task) {
        levelid_fileLoad[id] = load;
        levelid_fileLine[id] = line;
    }
    return 1;
}

// Asks the task for its id ranges.
static void LevelQTaskID_AskRanges(QTask* task, LevelQTaskRangeAnswer* answer) {
    *answer = LevelQTaskRangeAnswer{};
    uint16_t event = QTask_GetLevelQTaskRangeEvent();
    if (LevelQTaskID_EventValid(event)) {
        Task_SendEvent(task, event, answer);
    }
    if (answer->count < 0) {
        answer->count = 0;
    }
    if (answer->count > LEVELQTASKID_MAX_RANGES) {
        answer->count = LEVELQTASKID_MAX_RANGES;
    }
}

static int LevelQTaskID_Clamp(int id) { return id < 0 ? 0 : (id > LEVELQTASKID_COUNT ? LEVELQTASKID_COUNT : id); }

int LevelQTaskID_Allocate(QTask* task) {
    if (task == nullptr || !levelid_ready) {
        return -1;
    }
    for (QTask* t = task; t != nullptr; t = t->parent) {
        LevelQTaskRangeAnswer answer;
        LevelQTaskID_AskRanges(t, &answer);
        if (answer.count == 0) {
            continue;
        }
        for (int i = 0; i < answer.count; i++) {
            const LevelQTaskRange* range = answer.ranges[i];
            if (range == nullptr) {
                continue;
            }
            int first = LevelQTaskID_Clamp(range->first);
            for (int id = LevelQTaskID_Clamp(range->end) - 1; id >= first; id--) {
                if (!levelid_defined[id]) {
                    LevelQTaskID_DefineChecked(task, id);
                    return LevelQTaskID_FindDefined(task);
                }
            }
        }
        return -1;
    }
    for (int id = LEVELQTASKID_COUNT - 1; id >= 0; id--) {
        if (!levelid_defined[id] && LevelQTaskID_IsOutsideRanges(id)) {
            LevelQTaskID_DefineChecked(task, id);
            return LevelQTaskID_FindDefined(task);
        }
    }
    return -1;
}

int LevelQTaskID_AllocateIn(QTask* task, int first, int end, int anywhere) {
    if (task == nullptr || !levelid_ready) {
        return -1;
    }
    if (!anywhere) {
        first = 0;
        end = LEVELQTASKID_COUNT;
    }
    first = LevelQTaskID_Clamp(first);
    for (int id = LevelQTaskID_Clamp(end) - 1; id >= first; id--) {
        if (levelid_defined[id] || (!anywhere && !LevelQTaskID_IsOutsideRanges(id))) {
            continue;
        }
        LevelQTaskID_DefineChecked(task, id);
        return LevelQTaskID_FindDefined(task);
    }
    return -1;
}

int LevelQTaskID_FindFree() {
    for (int id = 0; id < LEVELQTASKID_COUNT; id++) {
        if (LevelQTaskID_GetTask(id) == nullptr) {
            return id;
        }
    }
    return LEVELQTASKID_COUNT;
}

void LevelQTaskID_DeclareRange(uint16_t type, int first, int end) {
    if (!levelid_ready) {
        return;
    }
    auto* range = static_cast<LevelQTaskRange*>(Mem_Alloc(alignof(LevelQTaskRange), sizeof(LevelQTaskRange)));
    range->type = type;
    range->first = LevelQTaskID_Clamp(first);
    range->end = LevelQTaskID_Clamp(end);
    List_AddTail(&range->node, &levelid_ranges);
    uint16_t event = QTask_GetLevelQTaskRangeEvent();
    if (LevelQTaskID_EventValid(event) && type < QTASK_MAX_TYPES && QTask_GetHandler(event, type) == nullptr) {
        TaskType_SetHandler(type, event, LevelQTaskID_GetRangeDefault);
    }
}

static bool LevelQTaskID_InRange(const LevelQTaskRange* range, int id) { return id >= range->first && id < range->end; }

bool LevelQTaskID_IsOutsideRanges(int id) {
    if (!levelid_ready) {
        return true;
    }
    LIST_FOREACH(n, &levelid_ranges) {
        if (LevelQTaskID_InRange(reinterpret_cast<const LevelQTaskRange*>(n), id)) {
            return false;
        }
    }
    return true;
}

bool LevelQTaskID_IsAllowed(int id, QTask* task) {
    for (QTask* t = task; t != nullptr; t = t->parent) {
        LevelQTaskRangeAnswer answer;
        LevelQTaskID_AskRanges(t, &answer);
        if (answer.count == 0) {
            continue;
        }
        for (int i = 0; i < answer.count; i++) {
            if (answer.ranges[i] != nullptr && LevelQTaskID_InRange(answer.ranges[i], id)) {
                return true;
            }
        }
        return false;
    }
    return LevelQTaskID_IsOutsideRanges(id);
}

void LevelQTaskID_GetRangeDefault(QTask* task, void* data) {
    auto* answer = static_cast<LevelQTaskRangeAnswer*>(data);
    if (task == nullptr || answer == nullptr || !levelid_ready) {
        return;
    }
    LIST_FOREACH(n, &levelid_ranges) {
        auto* range = reinterpret_cast<LevelQTaskRange*>(n);
        if (answer->count >= LEVELQTASKID_MAX_RANGES) {
            break;
        }
        if (TaskType_IsA(task->type, range->type)) {
            answer->ranges[answer->count++] = range;
        }
    }
}

// ---------------------------------------------------------------------------
// Unique names

void QTask_GetUniqueName(QTask* task, char* output, size_t size) {
    if (output == nullptr || size == 0) {
        return;
    }
    output[0] = '\0';
    if (task == nullptr) {
        return;
    }
    uint16_t event = QTask_GetUniqueQTaskNameEvent();
    if (LevelQTaskID_EventValid(event) && QTask_GetHandler(event, task->type) != nullptr) {
        char name[QTASK_UNIQUE_NAME_SIZE] = {};
        Task_SendEvent(task, event, name);
        name[QTASK_UNIQUE_NAME_SIZE - 1] = '\0';
        std::snprintf(output, size, "%s", name);
        return;
    }
    std::snprintf(output, size, "%s_%d", TaskType_GetName(task->type), LevelQTaskID_Find(task));
}

QTask* QTask_FindByUniqueName(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    size_t length = std::strlen(name);
    size_t start = length;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') {
        start--;
    }
    if (start == length || start == 0 || name[start - 1] != '_') {
        return nullptr;
    }
    int id = 0;
    for (size_t i = start; i < length; i++) {
        id = id * 10 + (name[i] - '0');
        if (id >= LEVELQTASKID_COUNT) {
            return nullptr;
        }
    }
    return LevelQTaskID_GetTask(id);
}

// ---------------------------------------------------------------------------
// Notes

static ListHeader* QTaskNote_Bucket(const QTask* task) {
    return &levelid_notes[reinterpret_cast<uintptr_t>(task) % QTASKNOTE_BUCKETS];
}

static void QTaskNote_FreeNode(QTaskNote* note) {
    List_Remove(&note->node);
    PoolNode_Relink(&note->task, nullptr, nullptr);
    if (note->text != nullptr) {
        Mem_Free(note->text);
    }
    Mem_Free(note);
}

QTaskNote* QTaskNote_Find(QTask* task) {
    if (task == nullptr || !levelid_ready) {
        return nullptr;
    }
    ListHeader* bucket = QTaskNote_Bucket(task);
    ListNode* n = bucket->head;
    while (n->ptNext != nullptr) {
        ListNode* next = n->ptNext;
        auto* note = reinterpret_cast<QTaskNote*>(n);
        QTask* holder = static_cast<QTask*>(note->task.data);
        if (holder == nullptr) {
            QTaskNote_FreeNode(note);
        } else if (holder == task) {
            return note;
        }
        n = next;
    }
    return nullptr;
}

const char* QTaskNote_GetText(QTask* task) {
    QTaskNote* note = QTaskNote_Find(task);
    return (note != nullptr && note->text != nullptr) ? note->text : "";
}

void QTaskNote_Set(QTask* task, const char* text) {
    if (task == nullptr || !levelid_ready) {
        return;
    }
    QTaskNote* note = QTaskNote_Find(task);
    if (text == nullptr || text[0] == '\0') {
        if (note != nullptr) {
            QTaskNote_FreeNode(note);
        }
        return;
    }
    if (note == nullptr) {
        note = static_cast<QTaskNote*>(Mem_Alloc(alignof(QTaskNote), sizeof(QTaskNote)));
        note->task.node.ptNext = nullptr;
        note->task.node.ptPrev = nullptr;
        PoolNode_Relink(&note->task, &task->refs, task);
        note->text = nullptr;
        List_AddTail(&note->node, QTaskNote_Bucket(task));
    }
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(copy, text, length + 1);
    if (note->text != nullptr) {
        Mem_Free(note->text);
    }
    note->text = copy;
}

void QTaskNote_FreeDeleted() {
    if (!levelid_ready) {
        return;
    }
    for (ListHeader& bucket : levelid_notes) {
        ListNode* n = bucket.head;
        while (n->ptNext != nullptr) {
            ListNode* next = n->ptNext;
            auto* note = reinterpret_cast<QTaskNote*>(n);
            if (note->task.data == nullptr) {
                QTaskNote_FreeNode(note);
            }
            n = next;
        }
    }
}

void QTaskNote_FreeAll() {
    if (!levelid_ready) {
        return;
    }
    for (ListHeader& bucket : levelid_notes) {
        while (!List_IsEmpty(&bucket)) {
            QTaskNote_FreeNode(reinterpret_cast<QTaskNote*>(bucket.head));
        }
    }
}
