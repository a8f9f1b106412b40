// Task trees: creation, deletion order, walks that survive deletions,
// moving, finders, pooled instances, references and task lists.
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/qtask.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "engine_test.h"

namespace {

// The header has to stay the first member: the task system hands out QTask pointers, and the
// handlers cast them straight back to Named. Types used with these helpers are therefore created
// with sizeof(Named).
struct Named {
    QTask header;
    const char* name;
    int value;
};

// Handlers append one line per event, and tests compare the whole list, so order and missing
// events both matter.
std::vector<std::string> g_trace;
// What the Poke handler of a named task should do to the tree.
std::string g_deleteOnPoke;
// Task that gets deleted when the one named in g_deleteOnPoke handles Poke or Run. It may be that
// same task.
QTask* g_victim;

const char* NameOf(QTask* task) { return reinterpret_cast<Named*>(task)->name; }

// The data pointer is the last argument of Task_Create. Only the pointer is stored, so the name
// must outlive the task, as string literals do.
void TraceCreate(QTask* task, void* data) {
    reinterpret_cast<Named*>(task)->name = static_cast<const char*>(data);
}
void TracePrepare(QTask* task, void*) { g_trace.push_back(std::string("PrepareDelete ") + NameOf(task)); }
void TraceDelete(QTask* task, void*) { g_trace.push_back(std::string("Delete ") + NameOf(task)); }
void TraceRun(QTask* task, void*) {
    g_trace.push_back(std::string("Run ") + NameOf(task));
    // The name is logged and compared before the deletion, because the victim can be the task
    // being handled and must not be read afterwards.
    if (g_deleteOnPoke == NameOf(task)) {
        Task_Delete(g_victim);
    }
}
void TracePoke(QTask* task, void*) {
    // A visit is logged as the bare name, which keeps it distinguishable from the prefixed
    // deletion lines.
    g_trace.push_back(NameOf(task));
    if (g_deleteOnPoke == NameOf(task)) {
        Task_Delete(g_victim);
    }
}
void TraceParentChanged(QTask* task, void* data) {
    // The event data points to a variable holding the old parent, which is null for a task that
    // had none.
    QTask* old = *static_cast<QTask**>(data);
    g_trace.push_back(std::string("ParentChanged ") + NameOf(task) + " from " + (old ? NameOf(old) : "none"));
}

class TreeTest : public EngineTest {
protected:
    uint16_t type, sub, poke;
    void SetUp() override {
        EngineTest::SetUp();
        // These globals outlive a single test, so leftovers from an earlier one would spoil the
        // trace or trigger a deletion.
        g_trace.clear();
        g_deleteOnPoke.clear();
        g_victim = nullptr;
        type = TaskType_Create(0, sizeof(Named), "Named", QTask_GetTypeID());
        // SubNamed gets no handlers of its own. Its tasks are still named and traced, because it
        // inherits those of Named.
        sub = TaskType_Create(0, sizeof(Named), "SubNamed", type);
        poke = TaskEvent_Create(type, "Poke");
        TaskType_SetHandler(type, QTASK_EVENT_CREATE, TraceCreate);
        TaskType_SetHandlerNoArg(type, QTASK_EVENT_PREPAREDELETE, TracePrepare);
        TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, TraceDelete);
        TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, TraceRun);
        TaskType_SetHandler(type, QTASK_EVENT_PARENTCHANGED, TraceParentChanged);
        TaskType_SetHandler(type, poke, TracePoke);
    }
    // A type of 0 selects Named. The cast only drops const to fit the data argument, and
    // TraceCreate reads the name as const again.
    QTask* Make(const char* name, QTask* parent, uint16_t t = 0) {
        return Task_Create(t ? t : type, parent, const_cast<char*>(name));
    }
    // Lists direct children from first to last. Each must have the Named layout, since its name is
    // read.
    std::vector<std::string> Children(QTask* parent) {
        std::vector<std::string> names;
        for (QTask* child = Task_GetFirstChild(parent); child; child = Task_GetNextSibling(child)) {
            names.push_back(NameOf(child));
        }
        return names;
    }
};

using Trace = std::vector<std::string>;

}  // namespace

TEST_F(TreeTest, DeleteSendsChildrenFirstFromTheLast) {
    QTask* p = Make("P", nullptr);
    Make("C1", p);
    QTask* c2 = Make("C2", p);
    Make("G", c2);
    int count = Task_GetCount();
    Task_Delete(p);
    // A task gets PrepareDelete before its children go and Delete after they are gone. C2 and its
    // child G are finished completely before C1 is started.
    EXPECT_EQ(g_trace, (Trace{"PrepareDelete P", "PrepareDelete C2", "PrepareDelete G", "Delete G", "Delete C2",
                              "PrepareDelete C1", "Delete C1", "Delete P"}));
    // The four are P, C1, C2 and G.
    EXPECT_EQ(Task_GetCount(), count - 4);
    Task_Delete(nullptr);
}

TEST_F(TreeTest, CreateFirstAndDeleteChildren) {
    QTask* p = Make("P", nullptr);
    Make("B", p);
    Task_CreateFirst(type, p, const_cast<char*>("A"));
    EXPECT_EQ(Children(p), (Trace{"A", "B"}));
    // P itself survives, so the trace has no line for it. B goes before A because deletion starts
    // at the last child.
    Task_DeleteChildren(p);
    EXPECT_EQ(Children(p), Trace{});
    EXPECT_EQ(g_trace, (Trace{"PrepareDelete B", "Delete B", "PrepareDelete A", "Delete A"}));
    Task_Delete(p);
}

TEST_F(TreeTest, BroadcastVisitsDepthFirst) {
    QTask* r = Make("R", nullptr);
    QTask* a = Make("A", r);
    Make("A1", a);
    Make("A2", a);
    Make("B", r);
    Make("Bs", r, sub);
    Task_BroadcastEvent(r, poke, nullptr);
    EXPECT_EQ(g_trace, (Trace{"R", "A", "A1", "A2", "B", "Bs"}));
    g_trace.clear();
    // Same walk, but the starting task R does not receive the event.
    Task_BroadcastEventToChildren(r, poke, nullptr);
    EXPECT_EQ(g_trace, (Trace{"A", "A1", "A2", "B", "Bs"}));
    g_trace.clear();
    Task_BroadcastEventToType(r, poke, sub, nullptr);
    EXPECT_EQ(g_trace, (Trace{"Bs"}));
    // Zero means that each finished broadcast gave back the walk level it had taken.
    EXPECT_EQ(QTask_GetWalkDepth(), 0);
    Task_Delete(r);
}

// Each row rebuilds the tree R with children A, B and C, where A has the child A1. One handler
// deletes the victim while the broadcast is under way, and the visited list shows which tasks
// still got the event.
TEST_F(TreeTest, BroadcastSurvivesDeletionsByHandlers) {
    struct Case {
        const char* deleter;  // whose handler deletes
        const char* victim;
        Trace visited;
    };
    const Case cases[] = {
        {"A", "A", {"R", "A", "B", "C"}},          // itself: its children are skipped
        {"A", "B", {"R", "A", "A1", "C"}},         // its next sibling: skipped
        {"A1", "A", {"R", "A", "A1", "B", "C"}},   // its parent, mid-walk
        {"A1", "B", {"R", "A", "A1", "C"}},        // its parent's next sibling
        {"R", "R", {"R"}},                         // the root of the walk
        {"B", "C", {"R", "A", "A1", "B"}},         // the last child
    };
    for (const Case& c : cases) {
        g_trace.clear();
        QTask* r = Make("R", nullptr);
        QTask* a = Make("A", r);
        Make("A1", a);
        QTask* b = Make("B", r);
        Make("C", r);
        // Must stay parallel to names below: A1 is fetched as the only child of A, and C as the
        // last child of R.
        QTask* byName[] = {r, a, Task_GetFirstChild(a), b, Task_GetLastChild(r)};
        const char* names[] = {"R", "A", "A1", "B", "C"};
        for (int i = 0; i < 5; i++) {
            // The std::string makes this compare text; two plain char pointers would compare
            // addresses.
            if (c.victim == std::string(names[i])) {
                g_victim = byName[i];
            }
        }
        g_deleteOnPoke = c.deleter;
        // When R is the victim, the broadcast deletes the whole tree, and the cleanup below must
        // not delete it again.
        bool rootDeleted = (g_victim == r);
        Task_BroadcastEventNoArg(r, poke);
        Trace visited;
        for (const std::string& line : g_trace) {
            // rfind with position 0 matches only at the start of the line, so "Delete A1" is
            // dropped and "A1" is kept.
            if (line.rfind("PrepareDelete", 0) != 0 && line.rfind("Delete", 0) != 0) {
                visited.push_back(line);
            }
        }
        EXPECT_EQ(visited, c.visited) << c.deleter << " deletes " << c.victim;
        // The level must be given back even when the root of the walk was deleted during it.
        EXPECT_EQ(QTask_GetWalkDepth(), 0);
        g_deleteOnPoke.clear();
        if (!rootDeleted) {
            Task_Delete(r);
        }
    }
}

TEST_F(TreeTest, RunChildrenSurvivesDeletingTheNextChild) {
    QTask* r = Make("R", nullptr);
    Make("A", r);
    // B is the sibling after A, so a loop that fetched its next pointer before calling A's handler
    // would go on into a deleted task. The expected trace goes from A straight to C.
    g_victim = Make("B", r);
    Make("C", r);
    g_deleteOnPoke = "A";
    Task_RunChildren(r);
    EXPECT_EQ(g_trace, (Trace{"Run A", "PrepareDelete B", "Delete B", "Run C"}));
    Task_Delete(r);
}

TEST_F(TreeTest, WalkDeeperThanTheStackIsFatal) {
    QTask* root = Make("root", nullptr);
    QTask* at = root;
    // Together with root this makes a chain of 41 tasks, and a depth-first walk has to go down
    // through all of them.
    for (int i = 0; i < 40; i++) {
        at = Make("deep", at);
    }
    EXPECT_FATAL(Task_BroadcastEventNoArg(root, poke), "TaskWalkStack overflow");
}

TEST_F(TreeTest, SetParentAndMoves) {
    QTask* p = Make("P", nullptr);
    QTask* q = Make("Q", nullptr);
    QTask* a = Make("A", p);
    QTask* b = Make("B", p);
    QTask* loose = Make("L", nullptr);
    Task_SetParent(a, p);  // same parent: nothing
    EXPECT_EQ(g_trace, Trace{});
    Task_SetParent(a, q);
    Task_SetParent(loose, p);
    EXPECT_EQ(g_trace, (Trace{"ParentChanged A from P", "ParentChanged L from none"}));
    // A newly attached child goes to the end, so L follows B.
    EXPECT_EQ(Children(p), (Trace{"B", "L"}));
    g_trace.clear();
    Task_MoveBefore(loose, b);  // within the same parent: no event
    EXPECT_EQ(Children(p), (Trace{"L", "B"}));
    EXPECT_EQ(g_trace, Trace{});
    // B leaves P for Q here, so unlike the move above this one reports the old parent.
    Task_MoveAfter(b, a);  // to another parent
    EXPECT_EQ(Children(q), (Trace{"A", "B"}));
    EXPECT_EQ(g_trace, (Trace{"ParentChanged B from P"}));
    EXPECT_EQ(b->parent, q);
    g_trace.clear();
    // A null parent turns A into a root, and the event is still sent.
    Task_SetParent(a, nullptr);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(g_trace, (Trace{"ParentChanged A from Q"}));
    Task_Detach(b);
    EXPECT_EQ(Children(q), Trace{});
    EXPECT_EQ(b->parent, nullptr);
    // L is left out because it is still a child of P and goes with it. A and B have no parent by
    // now and need their own deletion.
    for (QTask* t : {p, q, a, b}) {
        Task_Delete(t);
    }
}

TEST_F(TreeTest, Finders) {
    QTask* r = Make("R", nullptr);
    QTask* a = Make("A", r);
    QTask* s1 = Make("S1", r, sub);
    QTask* b = Make("B", r);
    QTask* s2 = Make("S2", r, sub);
    QTask* leaf = Make("leaf", s2, type);
    EXPECT_EQ(Task_FindChild(r, sub), s1);
    EXPECT_EQ(Task_FindLastChild(r, sub), s2);
    EXPECT_EQ(Task_FindChild(r, type), a);  // exact type only: S1 is not found as Named
    EXPECT_EQ(Task_FindLastChild(r, type), b);
    // The search starts after the given task, so S1 does not find itself, and S2 below finds
    // nothing.
    EXPECT_EQ(Task_FindNextSibling(s1, sub), s2);
    EXPECT_EQ(Task_FindNextSibling(s2, sub), nullptr);
    EXPECT_EQ(Task_FindPrevSibling(s2, sub), s1);
    EXPECT_EQ(Task_FindPrevSibling(a, sub), nullptr);
    EXPECT_EQ(Task_FindAncestor(leaf, sub), s2);
    // The match is exact and starts at the parent: leaf is a Named but is not returned, S2 is a
    // SubNamed and is passed over, and R is the answer.
    EXPECT_EQ(Task_FindAncestor(leaf, type), r);
    uint16_t unrelated = TaskType_Create(0, sizeof(QTask), "Unrelated", 0);
    EXPECT_EQ(Task_FindAncestor(leaf, unrelated), nullptr);
    EXPECT_EQ(Task_FindAncestorDerived(leaf, type), s2);  // SubNamed derives from Named
    Task_Delete(r);
}

TEST_F(TreeTest, SendEventUpStopsAtFirstHandler) {
    // Quiet derives from the base task type and not from Named, so it has no Poke handler to
    // inherit.
    uint16_t quiet = TaskType_Create(0, sizeof(Named), "Quiet", QTask_GetTypeID());
    TaskType_SetHandler(quiet, QTASK_EVENT_CREATE, TraceCreate);
    QTask* top = Make("top", nullptr);
    QTask* mid = Make("mid", top);
    QTask* low = Task_Create(quiet, mid, const_cast<char*>("low"));
    QTask* bottom = Task_Create(quiet, low, const_cast<char*>("bottom"));
    Task_SendEventUp(bottom, poke, nullptr);
    // The event climbs from bottom through low, is handled by mid and does not reach top.
    EXPECT_EQ(g_trace, (Trace{"mid"}));
    Task_Delete(top);
}

TEST_F(EngineTest, PooledTypeOverflowsToAllocatorAndZeroesFields) {
    // The first argument is the number of pooled instances, so the third live task has to come
    // from the allocator.
    uint16_t pooled = TaskType_Create(2, sizeof(Named), "Pooled", QTask_GetTypeID());
    QTask* t1 = Task_Create(pooled, nullptr, nullptr);
    QTask* t2 = Task_Create(pooled, nullptr, nullptr);
    // Taken after the two pooled tasks exist, so the difference below measures t3 alone.
    int live = Mem_GetLiveCount();
    QTask* t3 = Task_Create(pooled, nullptr, nullptr);
    EXPECT_EQ(t1->pooled, 1);
    EXPECT_EQ(t2->pooled, 1);
    EXPECT_EQ(t3->pooled, 0);
    EXPECT_EQ(Mem_GetLiveCount(), live + 1);
    // Leaves a value in the slot that must be gone when the slot is reused.
    reinterpret_cast<Named*>(t2)->value = 1234;
    Task_Delete(t2);
    Task_Delete(t3);
    EXPECT_EQ(Mem_GetLiveCount(), live);
    QTask* again = Task_Create(pooled, nullptr, nullptr);
    EXPECT_EQ(again, t2);  // back from the front of the free list
    EXPECT_EQ(again->pooled, 1);
    EXPECT_EQ(reinterpret_cast<Named*>(again)->value, 0);
    EXPECT_EQ(reinterpret_cast<Named*>(again)->name, nullptr);
    // Both pool slots are taken again, by t1 and again, so this one is allocated.
    QTask* fresh = Task_Create(pooled, nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<Named*>(fresh)->value, 0);  // allocator memory reads 0xAB until cleared
    for (QTask* t : {t1, again, fresh}) {
        Task_Delete(t);
    }
}

TEST_F(TreeTest, ReferencesReadNullAfterDeletion) {
    QTask* p = Make("P", nullptr);
    QTask* child = Make("C", p);
    EXPECT_EQ(Task_NewRef(nullptr), nullptr);
    QTaskRef* toChild = Task_NewRef(child);
    QTaskRef* toParent = Task_NewRef(p);
    EXPECT_EQ(QTaskRef_GetTask(toChild), child);
    // Deleting P takes its child along, so both references lose their targets.
    Task_Delete(p);
    EXPECT_EQ(QTaskRef_GetTask(toChild), nullptr);
    EXPECT_EQ(QTaskRef_GetTask(toParent), nullptr);
    // Dead targets do not free their references; the count drops only when the holder releases
    // them.
    int refs = QTaskRef_GetLiveCount();
    Task_ReleaseRef(toChild);
    Task_ReleaseRef(toParent);
    EXPECT_EQ(QTaskRef_GetLiveCount(), refs - 2);
}

TEST_F(TreeTest, DeleteRefDeletesOnlyLiveTargets) {
    QTask* a = Make("A", nullptr);
    QTaskRef* owned = Task_NewRef(a);
    QTaskRef* other = Task_NewRef(a);
    Task_DeleteRef(&owned);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(g_trace, (Trace{"PrepareDelete A", "Delete A"}));
    int count = Task_GetCount();
    Task_DeleteRef(&other);  // target already gone: nothing deleted
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Task_GetCount(), count);
    Task_DeleteRef(&other);  // NULL variable: nothing
}

TEST_F(TreeTest, RefSetTaskMovesBetweenTasks) {
    QTask* a = Make("A", nullptr);
    QTask* b = Make("B", nullptr);
    QTaskRef* ref = Task_NewRef(a);
    QTaskRef_SetTask(ref, b);
    // The reference no longer belongs to A, so this deletion must leave it alone.
    Task_Delete(a);
    EXPECT_EQ(QTaskRef_GetTask(ref), b);
    Task_Delete(b);
    EXPECT_EQ(QTaskRef_GetTask(ref), nullptr);
    QTask* c = Make("C", nullptr);
    QTaskRef_SetTask(ref, c);  // from the cleared list back onto a task
    EXPECT_EQ(QTaskRef_GetTask(ref), c);
    Task_ReleaseRef(ref);
    Task_Delete(c);
}

TEST_F(TreeTest, ReferencePoolIsBounded) {
    QTask* a = Make("A", nullptr);
    int live = QTaskRef_GetLiveCount();
    // Starts from the references already live, so the loop fills exactly the remaining room.
    for (int i = live; i < QTASK_MAX_REFS; i++) {
        Task_NewRef(a);
    }
    EXPECT_FATAL(Task_NewRef(a), "Pool 'QTaskRef' is full");
}

TEST_F(TreeTest, TaskLists) {
    QTask* a = Make("A", nullptr);
    QTask* b = Make("B", nullptr);
    QTask* c = Make("C", nullptr);
    QTaskList* list = QTaskList_New(2);
    QTaskList_Add(list, a);
    QTaskList_Add(list, b);
    EXPECT_FATAL(QTaskList_Add(list, c), "QTaskList is full");
    // B is already listed, so nothing is added and the full list raises no fatal error.
    QTaskList_AddUnique(list, b);
    EXPECT_EQ(list->count, 2);
    // Removal closes the gap: B moves from index 1 to 0.
    QTaskList_Remove(list, a);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->items[0], b);
    EXPECT_EQ(QTaskList_RemoveIfPresent(list, c), 0);
    int index = -1;
    EXPECT_TRUE(QTaskList_Find(list, b, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(QTaskList_RemoveIfPresent(list, b), 1);
    EXPECT_FALSE(QTaskList_Find(list, b, nullptr));
    // The list does not own its tasks, which are deleted separately below.
    QTaskList_Delete(list);
    QTaskList_Delete(nullptr);
    for (QTask* t : {a, b, c}) {
        Task_Delete(t);
    }
}

TEST_F(TreeTest, CubeWorldDump) {
    uint16_t sound = TaskType_Create(0, sizeof(DynCubeObj), "SoundDefSound", QTask_GetTypeID());
    uint16_t named = type;
    // Plain stack objects, not created tasks: only the types and links read by the dump are filled
    // in.
    DynCubeObj door{};
    DynCubeObj bell{};
    DynCubeObj door2{};
    door.obj.task.type = named;
    door2.obj.task.type = named;
    bell.obj.task.type = sound;
    CubeNode child{};
    CubeNode top{};
    top.objects = &door;
    child.objects = &bell;
    bell.next = &door2;
    door2.prev = &bell;
    top.children[3] = &child;
    char buffer[512] = {};
    // The size is one short of the zeroed buffer, so the text stays terminated even if the stream
    // fills up.
    FILE* file = fmemopen(buffer, sizeof(buffer) - 1, "w");
    uint32_t total = 0;
    CubeWorld_PrintTree(&top, 0, file, &total);
    // Closing flushes the stream; before that the buffer may lack the text.
    std::fclose(file);
    // Each level indents by one space, and a node's summary follows its children. The top has one
    // object of its own, door, and two below it.
    EXPECT_STREQ(buffer,
                 "Level 0\nNamed\nChild: 3\n Level 1\n SoundDefSound\n Named\n Level: 1 Tasks: 2 ChildTasks: 0\n"
                 "Level: 0 Tasks: 1 ChildTasks: 2\n");
    EXPECT_EQ(total, 3u);
}
