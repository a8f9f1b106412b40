// Task types, events, the handler table with its inheritance, fast-event
// masks and class flags.
#include <string>
#include <vector>

#include "core/qtask.h"
#include "engine_test.h"

namespace {

// Handlers are plain function pointers with no state of their own, so what they record goes into
// this shared list. Tests compare the whole list, so one call too many fails them just as a
// missing call does.
std::vector<std::string> g_calls;

// Each body pushes a different string, which makes the four functions distinguishable both by
// address, for the look-up tests, and by what they log when called.
void H0(QTask*, void*) { g_calls.push_back("h0"); }
void H1(QTask*, void*) { g_calls.push_back("h1"); }
void H2(QTask*, void*) { g_calls.push_back("h2"); }
void H3(QTask*, void*) { g_calls.push_back("h3"); }

// Builds the chain QTask, A, B, C, each type the parent of the next, and one event that starts
// with no handler on any of them. A test then only has to set handlers and look at what reaches
// the other types.
class QTaskTypeTest : public EngineTest {
protected:
    // Ids come from the lowest free slot and QTask holds 0, so a, b and c rise in that order.
    // Tests on shared names and on enumeration order depend on this.
    uint16_t a, b, c, e;
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
        uint16_t root = QTask_GetTypeID();
        a = TaskType_Create(0, sizeof(QTask) + 8, "A", root);
        b = TaskType_Create(0, sizeof(QTask) + 8, "B", a);
        c = TaskType_Create(0, sizeof(QTask) + 8, "C", b);
        e = TaskEvent_Create(root, "Poke");
    }
    // Returns the handler in effect for the type, whether set on it or inherited. To tell the two
    // apart, a test has to ask TaskType_IsHandlerExplicit.
    QTaskHandler H(uint16_t type) { return QTask_GetHandler(e, type); }
};

}  // namespace

TEST_F(QTaskTypeTest, InheritanceFollowsNearestExplicitAncestor) {
    // One set on B travels down to C, which has no handler of its own, but not up to A.
    TaskType_SetHandler(b, e, H1);
    EXPECT_EQ(H(b), H1);
    EXPECT_EQ(H(c), H1);
    EXPECT_EQ(H(a), nullptr);
    // The order matters: A is set while B is already explicit, so H0 must stop at B. C then gets
    // its own H2 before B changes to H3, so C must keep H2.
    TaskType_SetHandler(a, e, H0);
    TaskType_SetHandler(c, e, H2);
    TaskType_SetHandler(b, e, H3);
    EXPECT_EQ(H(a), H0);
    EXPECT_EQ(H(b), H3);
    EXPECT_EQ(H(c), H2);
    EXPECT_TRUE(TaskType_IsHandlerExplicit(b, e));
}

TEST_F(QTaskTypeTest, ExplicitNullBlocksPropagation) {
    // Setting null counts as an explicit choice, not as removing one. H0, set on A afterwards,
    // stops at B, and C behind it stays without a handler as well.
    TaskType_SetHandler(b, e, nullptr);
    TaskType_SetHandler(a, e, H0);
    EXPECT_EQ(H(a), H0);
    EXPECT_EQ(H(b), nullptr);
    EXPECT_EQ(H(c), nullptr);
}

TEST_F(QTaskTypeTest, TypeCreatedLaterInheritsButNotExplicitly) {
    TaskType_SetHandler(b, e, H1);
    // D takes over B's handler at creation but is not marked explicit. That mark decides whether
    // the later set of H3 on B may replace it.
    uint16_t d = TaskType_Create(0, sizeof(QTask), "D", b);
    EXPECT_EQ(H(d), H1);
    EXPECT_FALSE(TaskType_IsHandlerExplicit(d, e));
    TaskType_SetHandler(b, e, H3);
    EXPECT_EQ(H(d), H3);  // a later set on the parent reaches it
}

TEST_F(QTaskTypeTest, BaseHandlerCallsReachTheRunningTypesParent) {
    TaskType_SetHandler(a, e, H0);
    TaskType_SetHandler(b, e, H1);
    // C inherits B's handler; B's handler asks for its own base, A.
    TaskType_CallBaseHandler(b, e, nullptr, nullptr);
    // Here the event comes first and the type second, the reverse of TaskType_CallBaseHandler. C's
    // parent is B, so H1 runs and adds "h1" after the "h0" from the call above.
    TaskType_CallBaseHandler2(e, c, nullptr, nullptr);
    TaskType_CallBaseHandler(a, e, nullptr, nullptr);  // parent QTask has none
    TaskType_CallBaseHandler(QTask_GetTypeID(), e, nullptr, nullptr);  // no parent at all
    EXPECT_EQ(g_calls, (std::vector<std::string>{"h0", "h1"}));
}

TEST_F(QTaskTypeTest, TypeCallsAndTypeBroadcasts) {
    // Static because the handler below must convert to a plain function pointer and so cannot
    // capture a local. It outlives the test body, hence the clear.
    static std::vector<void*> tasks;
    tasks.clear();
    TaskType_SetHandler(b, e, [](QTask* task, void* data) {
        tasks.push_back(task);
        // The data pointer is read as a C string, so every call or broadcast of this event that
        // reaches B or C has to pass one.
        g_calls.push_back(static_cast<const char*>(data));
    });
    // Other sits beside A, outside B's branch. If the broadcast strayed to it, H0 would add "h0"
    // to the calls.
    uint16_t other = TaskType_Create(0, sizeof(QTask), "Other", QTask_GetTypeID());
    TaskType_SetHandler(other, e, H0);
    // C has no handler of its own, so this runs the one inherited from B. Calls made by type have
    // no instance behind them, so the task argument is null each time.
    TaskType_CallHandler(e, c, const_cast<char*>("direct"));
    TaskType_BroadcastEvent(b, e, const_cast<char*>("cast"));  // B and C, not Other
    EXPECT_EQ(g_calls, (std::vector<std::string>{"direct", "cast", "cast"}));
    EXPECT_EQ(tasks, (std::vector<void*>{nullptr, nullptr, nullptr}));
}

TEST_F(QTaskTypeTest, FindAndIdentity) {
    EXPECT_EQ(TaskType_FindNoFail("QTask"), 0);
    // Names are matched with case. The NoFail form reports a miss by its return value, while
    // TaskType_Find raises a fatal error.
    EXPECT_EQ(TaskType_FindNoFail("qtask"), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(TaskType_Find("B"), b);
    EXPECT_FATAL(TaskType_Find("Nope"), "QTask type \"Nope\" not defined");
    EXPECT_STREQ(TaskType_GetName(c), "C");
    EXPECT_TRUE(TaskType_IsA(c, a));
    EXPECT_TRUE(TaskType_IsA(c, c));
    EXPECT_FALSE(TaskType_IsA(a, c));
    EXPECT_FALSE(TaskType_IsA(QTask_GetTypeID(), a));
    // The highest id a type can have is 510, so 511 is the first one out of range. 400 is within
    // the table but unused, and -1 checks the lower end.
    for (int id : {511, 512, -1, 400}) {
        EXPECT_FALSE(TaskType_IsDefined(id)) << id;
    }
    EXPECT_TRUE(TaskType_IsDefined(c));
}

// The look-up by name follows the types as they are made and deleted: a
// deleted type is no longer found, a name two types share finds the lower
// id, and a slot reused under another name answers to the new name only.
TEST_F(QTaskTypeTest, FindByNameFollowsTypesMadeAndDeleted) {
    EXPECT_EQ(TaskType_FindNoFail("C"), c);
    TaskType_Delete(c);
    EXPECT_EQ(TaskType_FindNoFail("C"), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(TaskType_FindNoFail("B"), b);

    // The new type takes the slot C left. Were the old name still tied to that slot, looking up
    // "C" would now return D's id.
    const uint16_t reused = TaskType_Create(0, sizeof(QTask), "D", b);
    EXPECT_EQ(reused, c);
    EXPECT_EQ(TaskType_FindNoFail("D"), reused);
    EXPECT_EQ(TaskType_FindNoFail("C"), QTASK_TYPE_UNDEFINED);

    // Two types of one name: the lower id answers, the other once it is alone.
    const uint16_t second = TaskType_Create(0, sizeof(QTask), "A", QTask_GetTypeID());
    EXPECT_GT(second, a);
    EXPECT_EQ(TaskType_FindNoFail("A"), a);
    TaskType_Delete(a);
    EXPECT_EQ(TaskType_FindNoFail("A"), second);
    // This type is younger than second but gets the lower id, so it wins the look-up: the id
    // decides, not the age.
    const uint16_t again = TaskType_Create(0, sizeof(QTask), "A", QTask_GetTypeID());
    EXPECT_EQ(again, a);  // the freed lower slot
    EXPECT_EQ(TaskType_FindNoFail("A"), again);
    TaskType_Delete(second);
    EXPECT_EQ(TaskType_FindNoFail("A"), again);

    EXPECT_EQ(TaskType_FindNoFail(""), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(TaskType_FindNoFail(nullptr), QTASK_TYPE_UNDEFINED);
}

TEST_F(QTaskTypeTest, EnumerateCountsTypesAndEvents) {
    static std::vector<std::string> names;
    names.clear();
    // The callback has no captures, so it fills a static list. Types arrive in rising id order,
    // and the return value is their number: QTask and the three from the fixture.
    int types = TaskType_Enumerate([](const TaskTypeInfo* info, void*) { names.push_back(info->name); }, nullptr);
    EXPECT_EQ(types, 4);
    EXPECT_EQ(names, (std::vector<std::string>{"QTask", "A", "B", "C"}));
    // Create, Run, Delete, PrepareDelete, ParentChanged, QTaskNotDeallocated, Poke
    EXPECT_EQ(TaskEvent_Enumerate(nullptr, nullptr), 7);
}

TEST_F(QTaskTypeTest, DeletedTypeSlotIsReusedAndOutOfRangeIdsIgnored) {
    TaskType_Delete(c);
    EXPECT_FALSE(TaskType_IsDefined(c));
    // Undefined ids must be ignored quietly by the delete and set calls, without a fatal error.
    TaskType_Delete(QTASK_TYPE_UNDEFINED);  // a module whose register never ran
    TaskEvent_Delete(QTASK_EVENT_UNDEFINED);
    TaskType_SetHandler(QTASK_TYPE_UNDEFINED, e, H0);
    EXPECT_EQ(TaskType_Create(0, sizeof(QTask), "C2", b), c);
}

TEST_F(EngineTest, TypeTableHolds511Types) {
    uint16_t last = 0;
    // Starts at 1 because QTask already has id 0. That leaves 510 types to create, the last with
    // id 510, and the shared name is no obstacle.
    for (int i = 1; i < QTASK_MAX_TYPES; i++) {
        last = TaskType_Create(0, sizeof(QTask), "T", QTask_GetTypeID());
    }
    EXPECT_EQ(last, 510);
    EXPECT_FATAL(TaskType_Create(0, sizeof(QTask), "T", 0), "Unable to allocate task type");
}

TEST_F(EngineTest, NamedEventsAreHandedOutFrom32) {
    EXPECT_STREQ(TaskEvent_GetName(32), "QTaskNotDeallocated");
    EXPECT_EQ(TaskEvent_TakesData(32), 0);
    EXPECT_EQ(TaskEvent_TakesData(QTASK_EVENT_CREATE), 1);
    EXPECT_EQ(TaskEvent_TakesData(QTASK_EVENT_RUN), 0);
    uint16_t e33 = TaskEvent_Create(0, "Same");
    uint16_t e34 = TaskEvent_Create(0, "Same");
    EXPECT_EQ(e33, 33);
    EXPECT_EQ(e34, 34);  // creating never looks a name up
    TaskEvent_Delete(33);
    // The lowest free number is handed out first, so the freed 33 is used before 35.
    EXPECT_EQ(TaskEvent_CreateNoArg(0, "Again"), 33);
    // 32 to 34 are all in use again by now, so filling starts at 35 and leaves no gap for the last
    // create.
    for (int n = 35; n < QTASK_MAX_EVENTS; n++) {
        TaskEvent_Create(0, "Fill");
    }
    EXPECT_FATAL(TaskEvent_Create(0, "One too many"), "Unable to allocate event");
}

TEST_F(EngineTest, ReusedEventNumberStartsWithoutHandlers) {
    uint16_t type = TaskType_Create(0, sizeof(QTask), "T", 0);
    uint16_t event = TaskEvent_Create(0, "Old");
    TaskType_SetHandler(type, event, H0);
    TaskEvent_Delete(event);
    uint16_t reused = TaskEvent_Create(0, "New");
    // The checks below mean something only if the number really was reused, so a different one
    // ends the test here.
    ASSERT_EQ(reused, event);
    EXPECT_EQ(QTask_GetHandler(reused, type), nullptr);
    EXPECT_FALSE(TaskType_IsHandlerExplicit(type, reused));
}

TEST_F(EngineTest, FastEventMasks) {
    uint16_t plain = TaskType_Create(0, sizeof(QTask), "Plain", 0);
    uint16_t fast = TaskType_Create(0, sizeof(QTask), "Fast", 0);
    uint16_t enter = TaskEvent_Create(0, "EnterImmediately");
    uint16_t leave = TaskEvent_Create(0, "LeaveImmediately");
    TaskEvent_SetFastSlot(7, enter);
    TaskEvent_SetFastSlot(8, leave);
    TaskType_SetHandler(fast, enter, H0);
    // A type's mask has bit n set when the event in slot n has a handler on that type. Slot 7
    // gives 0x80, so the whole is 0x8080. Plain has no handler for either event and shows 0x8000
    // alone.
    EXPECT_EQ(QTaskTypes[fast].fastEventMask, 0x8000 | (1 << 7));
    EXPECT_EQ(QTaskTypes[plain].fastEventMask, 0x8000);
    // The handler is inherited at creation, and the mask bit comes with it.
    uint16_t derived = TaskType_Create(0, sizeof(QTask), "Derived", fast);
    EXPECT_EQ(QTaskTypes[derived].fastEventMask, 0x8000 | (1 << 7));
    TaskEvent_ClearFastSlot(enter);
    EXPECT_EQ(QTaskTypes[fast].fastEventMask, 0x8000);
    // Automatic slots start at 12, although 7 has just been freed. Once 12 to 15 are taken, the
    // call returns -1.
    EXPECT_EQ(TaskEvent_AllocFastSlot(enter), 12);
    EXPECT_EQ(TaskType_CalcFastEventMask(fast), 0x8000 | (1 << 12));
    for (int slot = 13; slot < 16; slot++) {
        EXPECT_EQ(TaskEvent_AllocFastSlot(TaskEvent_Create(0, "x")), slot);
    }
    EXPECT_EQ(TaskEvent_AllocFastSlot(leave), -1);
}

// A slot holds one event and an event one slot: binding an event to a taken
// slot, or moving an event to another slot, leaves no stale binding behind
// that a later clear could free.
TEST_F(EngineTest, RebindingFastSlotsKeepsOneEventPerSlot) {
    uint16_t type = TaskType_Create(0, sizeof(QTask), "Fast", 0);
    uint16_t first = TaskEvent_Create(0, "First");
    uint16_t second = TaskEvent_Create(0, "Second");
    TaskType_SetHandler(type, second, H0);
    TaskEvent_SetFastSlot(7, first);
    // Second pushes first out of slot 7. Only second has a handler on the type, so bit 7 appears
    // with this call.
    TaskEvent_SetFastSlot(7, second);
    EXPECT_EQ(QTaskTypes[type].fastEventMask, 0x8000 | (1 << 7));
    // First no longer owns slot 7, so clearing it must leave second's bit alone.
    TaskEvent_ClearFastSlot(first);
    EXPECT_EQ(QTaskTypes[type].fastEventMask, 0x8000 | (1 << 7));
    // Moving second to slot 9 has to drop bit 7 too: the mask becomes 0x8200, not 0x8280.
    TaskEvent_SetFastSlot(9, second);
    EXPECT_EQ(QTaskTypes[type].fastEventMask, 0x8000 | (1 << 9));
    EXPECT_EQ(TaskEvent_AllocFastSlot(first), 12);
    TaskEvent_ClearFastSlot(second);
    EXPECT_EQ(QTaskTypes[type].fastEventMask, 0x8000);
}

TEST_F(EngineTest, ClassFlags) {
    EXPECT_EQ(TaskType_GetFlags(0), QTASK_CLASS_TASK);
    // Takes this bit out of the pool. Allocation hands out the lowest free bit, so 1 and 2 follow.
    TaskType_ReserveFlag(0x04000000);
    EXPECT_EQ(TaskType_AllocFlag(), 1u);
    EXPECT_EQ(TaskType_AllocFlag(), 2u);
    uint16_t base = TaskType_Create(0, sizeof(QTask), "Base", 0);
    uint16_t before = TaskType_Create(0, sizeof(QTask), "Before", base);
    // The class bit is added to whatever is set, so 0x08000000 reads back as 0x28000000 and 0 as
    // the class bit alone. Children copy the flags when they are created, so After has them and
    // Before does not.
    TaskType_SetFlags(base, 0x08000000);
    uint16_t after = TaskType_Create(0, sizeof(QTask), "After", base);
    EXPECT_EQ(TaskType_GetFlags(base), 0x28000000u);
    EXPECT_EQ(TaskType_GetFlags(before), QTASK_CLASS_TASK);  // not passed on to existing types
    EXPECT_EQ(TaskType_GetFlags(after), 0x28000000u);
    TaskType_SetFlags(base, 0);
    EXPECT_EQ(TaskType_GetFlags(base), QTASK_CLASS_TASK);
    // With all 32 bits reserved there is nothing to hand out, and 0 is the answer for that.
    TaskType_ReserveFlag(0xFFFFFFFFu);
    EXPECT_EQ(TaskType_AllocFlag(), 0u);
    TaskType_ReleaseFlag(0xFFFFFFFFu);
    EXPECT_EQ(TaskType_AllocFlag(), 1u);
    TaskType_ReleaseFlag(0xFFFFFFFFu);
}
