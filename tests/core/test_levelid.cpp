// Level task ids and their ranges, unique names, task notes and level
// expressions.
#include <cstring>
#include <string>

#include "core/mem.h"
#include "param_test.h"

namespace {

// Gives each test four task types and a root task, so that ids, names, notes and expressions can
// be checked on small trees. A, B and R derive from the plain QTask type and RC derives from R,
// which lets the range test tell a type's own range from an inherited one. Tests define ids
// through the LevelQTaskID functions and look them up both ways, by task and by id. The expression
// tests rest on the same ids, because a name such as A_5 joins the type name and the id.
class LevelIdTest : public ParamTest {
protected:
    uint16_t typeA, typeB, typeRanged, typeChild;
    QTask* root;

    void SetUp() override {
        ParamTest::SetUp();
        typeA = TaskType_Create(0, sizeof(QTask), "A", QTask_GetTypeID());
        typeB = TaskType_Create(0, sizeof(QTask), "B", QTask_GetTypeID());
        typeRanged = TaskType_Create(0, sizeof(QTask), "R", QTask_GetTypeID());
        // The last argument is the parent type, so typeRanged must have been created before this
        // line.
        typeChild = TaskType_Create(0, sizeof(QTask), "RC", typeRanged);
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the root task goes first, while the base fixture is still up.
        Task_Delete(root);
        ParamTest::TearDown();
    }
    // A null parent means root, so a task hangs below root unless the test names another parent.
    QTask* New(uint16_t type, QTask* parent = nullptr) { return Task_Create(type, parent ? parent : root, nullptr); }
    // The name is written to a local buffer and returned as a std::string, so the result outlives
    // the buffer.
    std::string Name(QTask* task) {
        char name[QTASK_UNIQUE_NAME_SIZE];
        QTask_GetUniqueName(task, name, sizeof(name));
        return name;
    }
};

// Handler for the unique name event. data is the caller's character buffer, which must have room
// for the ten bytes of the name and its terminator.
void CustomName(QTask*, void* data) { std::strcpy(static_cast<char*>(data), "Custom_77"); }

}  // namespace

TEST_F(LevelIdTest, DefineKeepsADefinedIdAndMovesAnUndefinedOne) {
    QTask* t = New(typeA);
    EXPECT_EQ(LevelQTaskID_Define(t, 3), 1);
    // Id 3 is still flagged as defined, so this second call must not move the task: Find keeps
    // giving 3 and slot 7 stays empty.
    LevelQTaskID_Define(t, 7);
    EXPECT_EQ(LevelQTaskID_Find(t), 3);
    EXPECT_EQ(LevelQTaskID_GetTask(7), nullptr);
    // Clearing the flag keeps the link between id and task. FindDefined now gives -1 while Find
    // still gives 3, and from here on Define may move the task to 7.
    LevelQTaskID_ClearDefinedFlag(3);
    EXPECT_EQ(LevelQTaskID_FindDefined(t), -1);
    EXPECT_EQ(LevelQTaskID_Find(t), 3);
    LevelQTaskID_Define(t, 7);
    EXPECT_EQ(LevelQTaskID_Find(t), 7);
    EXPECT_EQ(LevelQTaskID_GetTask(3), nullptr);
    EXPECT_TRUE(LevelQTaskID_IsDefined(7));

    // Another live task holding a defined id is fatal; a deleted one is not.
    QTask* other = New(typeB);
    EXPECT_FATAL(LevelQTaskID_Define(other, 7), "LevelQTaskID 7 already defined");
    Task_Delete(t);
    EXPECT_EQ(LevelQTaskID_GetTask(7), nullptr);
    // The slot is free again although the flag of id 7 was not cleared before the deletion; losing
    // the task is enough.
    EXPECT_EQ(LevelQTaskID_Define(other, 7), 1);
    EXPECT_EQ(LevelQTaskID_GetTask(7), other);
}

TEST_F(LevelIdTest, ReverseSearchFindsTheFirstAndLastIdsOnly) {
    QTask* first = New(typeA);
    QTask* last = New(typeB);
    QTask* none = New(typeA);
    EXPECT_EQ(LevelQTaskID_Find(last), -1);
    // The two ends of the table, the highest id and 0, catch a search that starts or stops one
    // slot off.
    EXPECT_EQ(LevelQTaskID_Define(last, LEVELQTASKID_COUNT - 1), 1);
    EXPECT_EQ(LevelQTaskID_Define(first, 0), 1);
    EXPECT_EQ(LevelQTaskID_Find(last), LEVELQTASKID_COUNT - 1);
    EXPECT_EQ(LevelQTaskID_Find(first), 0);
    EXPECT_EQ(LevelQTaskID_Find(none), -1);
    // A deleted task's slot stays below the searched end; the others are still found.
    Task_Delete(last);
    EXPECT_EQ(LevelQTaskID_Find(first), 0);
    EXPECT_EQ(LevelQTaskID_Find(none), -1);
    // The task without an id takes over the slot that the deleted task left behind.
    EXPECT_EQ(LevelQTaskID_Define(none, LEVELQTASKID_COUNT - 1), 1);
    EXPECT_EQ(LevelQTaskID_Find(none), LEVELQTASKID_COUNT - 1);
}

// The id of a task comes from the table's own references only: other
// references to the task do not count, a moved id is found at its new
// place, and an id whose task was deleted is not found for a task made
// afterwards.
TEST_F(LevelIdTest, IdLookupReadsOnlyTheTablesReferences) {
    QTask* t = New(typeA);
    // One extra reference is taken before Define and one after it, so the table's own reference
    // sits between two foreign ones. Releasing either must leave the lookup unchanged.
    QTaskRef* before = Task_NewRef(t);
    EXPECT_EQ(LevelQTaskID_Find(t), -1);
    EXPECT_EQ(LevelQTaskID_Define(t, 12), 1);
    QTaskRef* after = Task_NewRef(t);
    EXPECT_EQ(LevelQTaskID_Find(t), 12);
    Task_ReleaseRef(before);
    EXPECT_EQ(LevelQTaskID_Find(t), 12);

    // With the flag still set, Define would leave the task at 12. Once it is cleared the task
    // moves to 5, and slot 12 has to be emptied as well.
    LevelQTaskID_ClearDefinedFlag(12);
    EXPECT_EQ(LevelQTaskID_Define(t, 5), 1);
    EXPECT_EQ(LevelQTaskID_Find(t), 5);
    EXPECT_EQ(LevelQTaskID_GetTask(12), nullptr);
    Task_ReleaseRef(after);
    EXPECT_EQ(LevelQTaskID_Find(t), 5);

    Task_Delete(t);
    EXPECT_EQ(LevelQTaskID_GetTask(5), nullptr);
    // The new task may be given the memory of the deleted one, so a lookup that trusted a stale
    // pointer would report id 5 for it.
    QTask* next = New(typeA);
    EXPECT_EQ(LevelQTaskID_Find(next), -1);
    EXPECT_EQ(LevelQTaskID_Define(next, 5), 1);
    EXPECT_EQ(LevelQTaskID_Find(next), 5);
    EXPECT_EQ(LevelQTaskID_FindDefined(next), 5);
}

TEST_F(LevelIdTest, IdsOutsideTheTableAreRefusedWithFileAndLine) {
    QTask* t = New(typeA);
    // 4096 is the first id above the table and -2 the first negative one that does not mean "no
    // id". The last value is the smallest int, written as a subtraction because 2147483648 does
    // not fit an int literal.
    const struct {
        int id;
    } cases[] = {{4096}, {4097}, {100000}, {-2}, {-2147483647 - 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(LevelQTaskID_DefineAt(t, c.id, "objects.qsc", 12), 0) << c.id;
        // An ASSERT, because calling back() on an empty vector is undefined.
        ASSERT_FALSE(reports().warnings.empty());
        EXPECT_NE(reports().warnings.back().find("line 12 of file 'objects.qsc'"), std::string::npos)
            << reports().warnings.back();
        EXPECT_EQ(LevelQTaskID_Define(t, c.id), 0);
        EXPECT_EQ(LevelQTaskID_GetTask(c.id), nullptr);
        EXPECT_EQ(LevelQTaskID_IsDefined(c.id), 0);
    }
    EXPECT_EQ(LevelQTaskID_Find(t), -1);
    // -1 is a file's "no id": nothing is defined and nothing reported.
    size_t warnings = reports().warnings.size();
    EXPECT_EQ(LevelQTaskID_DefineAt(t, -1, "objects.qsc", 3), 0);
    EXPECT_EQ(reports().warnings.size(), warnings);
}

TEST_F(LevelIdTest, RangesAllocateDownwardAndMinusOneWhenFull) {
    // The upper bound is exclusive: the range holds the 100 ids from 100 to 199.
    LevelQTaskID_DeclareRange(typeRanged, 100, 200);
    QTask* first = New(typeRanged);
    // This type has no range of its own and draws from the one declared for its parent type.
    QTask* second = New(typeChild);
    EXPECT_EQ(LevelQTaskID_Allocate(first), 199);
    EXPECT_EQ(LevelQTaskID_Allocate(second), 198);
    // Two ids are gone, so 98 remain: i = 0 gives 197 and i = 97 gives 100. The next request finds
    // the range full and gets -1, not an id from elsewhere.
    for (int i = 0; i < 98; i++) {
        ASSERT_EQ(LevelQTaskID_Allocate(New(typeRanged)), 197 - i);
    }
    EXPECT_EQ(LevelQTaskID_Allocate(New(typeRanged)), -1);
    // Tasks with no range answered take the highest id outside every range.
    QTask* plain = New(typeA);
    EXPECT_EQ(LevelQTaskID_Allocate(plain), 4095);
    EXPECT_TRUE(LevelQTaskID_IsAllowed(150, first));
    EXPECT_FALSE(LevelQTaskID_IsAllowed(4000, first));
    EXPECT_FALSE(LevelQTaskID_IsAllowed(150, plain));
    EXPECT_TRUE(LevelQTaskID_IsAllowed(4000, plain));
    // A child of a ranged task is asked through its ancestor.
    QTask* below = New(typeA, first);
    EXPECT_TRUE(LevelQTaskID_IsAllowed(120, below));
    // Probes both edges of the half-open range: 99 is outside, 100 inside, 200 outside again.
    EXPECT_TRUE(LevelQTaskID_IsOutsideRanges(99));
    EXPECT_FALSE(LevelQTaskID_IsOutsideRanges(100));
    EXPECT_TRUE(LevelQTaskID_IsOutsideRanges(200));
}

TEST_F(LevelIdTest, AllocationSkipsDeclaredRangesAndFindsFreeSlots) {
    // This range covers the top of the table, 4000 to 4095, so the downward search for an unranged
    // task has to begin at 3999.
    LevelQTaskID_DeclareRange(typeRanged, 4000, 4096);
    QTask* t = New(typeA);
    EXPECT_EQ(LevelQTaskID_Allocate(t), 3999);
    // FindFree searches upwards from 0, unlike Allocate, so the id just taken at 3999 does not
    // affect it.
    EXPECT_EQ(LevelQTaskID_FindFree(), 0);
    QTask* zero = New(typeA);
    LevelQTaskID_Define(zero, 0);
    EXPECT_EQ(LevelQTaskID_FindFree(), 1);
    Task_Delete(zero);
    EXPECT_EQ(LevelQTaskID_FindFree(), 0);
    QTask* in = New(typeB);
    // With 1 as last argument the limits 10 and 20 are binding and the highest id below 20 is
    // taken. With 0, as further down, the result is 3998, the next free id outside the declared
    // range.
    EXPECT_EQ(LevelQTaskID_AllocateIn(in, 10, 20, 1), 19);
    QTask* anywhere = New(typeB);
    EXPECT_EQ(LevelQTaskID_AllocateIn(anywhere, 10, 20, 0), 3998);
}

TEST_F(LevelIdTest, ClearDefinedCoversTheSubtree) {
    QTask* parent = New(typeA);
    QTask* child = New(typeB, parent);
    QTask* grandchild = New(typeB, child);
    QTask* outside = New(typeA);
    LevelQTaskID_Define(parent, 1);
    LevelQTaskID_Define(child, 2);
    LevelQTaskID_Define(grandchild, 3);
    // A sibling of the cleared subtree, which must keep its flag.
    LevelQTaskID_Define(outside, 4);
    LevelQTaskID_ClearDefined(parent);
    EXPECT_FALSE(LevelQTaskID_IsDefined(1));
    EXPECT_FALSE(LevelQTaskID_IsDefined(2));
    EXPECT_FALSE(LevelQTaskID_IsDefined(3));
    EXPECT_TRUE(LevelQTaskID_IsDefined(4));
    // Clearing drops the flags but not the links, so id 3 still leads to its task.
    EXPECT_EQ(LevelQTaskID_GetTask(3), grandchild);
}

TEST_F(LevelIdTest, UniqueNames) {
    QTask* t = New(typeA);
    // A task without an id is named with -1 after the underscore.
    EXPECT_EQ(Name(t), "A_-1");
    LevelQTaskID_Define(t, 12);
    EXPECT_EQ(Name(t), "A_12");
    // The lookup goes by the number after the underscore and ignores the type name, so
    // "Anything_12" and "A_012" both find the task. A number outside the table, one too large for
    // an int, a missing underscore, missing digits or trailing letters find nothing.
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"A_12", true},   {"Anything_12", true}, {"_12", true},  {"A_012", true}, {"A_4096", false},
        {"A_99999999999999", false}, {"A12", false}, {"A_", false}, {"A_12x", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QTask_FindByUniqueName(c.name), c.found ? t : nullptr) << c.name;
    }
    // A handler on the type replaces the default name, although the task still has id 12.
    TaskType_SetHandler(typeA, QTask_GetUniqueQTaskNameEvent(), CustomName);
    EXPECT_EQ(Name(t), "Custom_77");
}

TEST_F(LevelIdTest, NotesFollowTheirTasks) {
    QTask* t = New(typeA);
    EXPECT_STREQ(QTaskNote_GetText(t), "");
    QTaskNote_Set(t, "remember");
    EXPECT_STREQ(QTaskNote_GetText(t), "remember");
    char out[65];
    // The get handler receives the address of the destination pointer, so the pointer needs a
    // variable of its own.
    char* destination = out;
    ParamType_CallHandler(ParamType_GetQTaskNote(), Param_GetGetEvent(), t, &destination);
    EXPECT_STREQ(out, "remember");
    QTask* u = New(typeA);
    QTaskNote_Set(u, "other");
    // Deleting one task must take away its own note and leave the other's.
    Task_Delete(t);
    EXPECT_STREQ(QTaskNote_GetText(u), "other");
    QTaskNote_Set(u, "");
    EXPECT_EQ(QTaskNote_Find(u), nullptr);
}

// --- Level expressions ----------------------------------------------------------------

TEST_F(LevelIdTest, ExpressionExpandsThisAndIsExistsAndRecompilesWhenATaskGoes) {
    QTask* a = New(typeA);
    QTask* b = New(typeB);
    LevelQTaskID_Define(a, 5);
    LevelQTaskID_Define(b, 12);
    int32_t isRun = 1;
    // The script variable is bound by address under the name that "this.isRun" expands to for task
    // 5.
    Script_RegisterIntVariable("A_5.isRun", &isRun);

    LevelExpression e;
    LevelExpression_Init(&e);
    const char* text = "this.isRun && B_12.isExists";
    // The text is a Mem_Alloc copy and not the literal, because LevelExpression_Free disposes of
    // source and sets it to null.
    e.source = static_cast<char*>(Mem_Alloc(1, std::strlen(text) + 1));
    std::strcpy(e.source, text);
    EXPECT_EQ(LevelExpression_Evaluate(&e, a), 1.0);
    ASSERT_NE(e.expanded, nullptr);
    // "this" turned into the task's own name, B_12.isExists into the constant 1, and the blanks
    // are gone.
    EXPECT_STREQ(e.expanded, "A_5.isRun&&1");
    EXPECT_EQ(e.referenceCount, 1);
    EXPECT_EQ(QTaskRef_GetTask(e.references[0]), b);
    EXPECT_TRUE(LevelExpression_IsValid(&e));

    // The constant 1 is now out of date. The reference held on the deleted task is what lets the
    // next evaluation notice this and expand the source again, this time to 0 with no reference.
    Task_Delete(b);
    EXPECT_EQ(LevelExpression_Evaluate(&e, a), 0.0);
    EXPECT_STREQ(e.expanded, "A_5.isRun&&0");
    EXPECT_EQ(e.referenceCount, 0);
    isRun = 0;
    EXPECT_EQ(LevelExpression_Evaluate(&e, a), 0.0);
    LevelExpression_Free(&e);
    EXPECT_EQ(e.source, nullptr);
    EXPECT_EQ(e.compiled, nullptr);
}

TEST_F(LevelIdTest, ExpansionForms) {
    QTask* a = New(typeA);
    LevelQTaskID_Define(a, 5);
    // A comment is cut up to its line break. White space stays just where it parts two words, so
    // "a b" is kept but "1 // note\n+ 2" becomes "1+2". Quoted text is copied untouched, and
    // naming A_5 twice yields one reference.
    const struct {
        const char* source;
        const char* expanded;
        int references;
    } cases[] = {
        {"x // note\ny", "x\ny", 0},
        {"1 // note\n+ 2", "1+2", 0},
        {"A_5.isExists", "1", 1},
        {"this.isExists", "1", 0},
        {"B_6.isExists", "0", 0},
        {"\"A_5.isExists\"", "\"A_5.isExists\"", 0},
        {"3 + 4", "3+4", 0},
        {"A_5.isRun + A_5.isDone", "A_5.isRun+A_5.isDone", 1},
        {"a b", "a b", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        QTaskRef* refs[LEVELEXPRESSION_MAX_REFS] = {};
        int32_t count = 0;
        char* expanded = LevelExpression_Expand(c.source, a, refs, &count);
        EXPECT_STREQ(expanded, c.expanded) << c.source;
        EXPECT_EQ(count, c.references) << c.source;
        for (int i = 0; i < count; i++) {
            // Expand hands over both the references and the returned string, so the caller
            // releases each of them.
            Task_ReleaseRef(refs[i]);
        }
        Mem_Free(expanded);
    }
}

TEST_F(LevelIdTest, ReferencesAreCappedAtSixteen) {
    std::string text;
    for (int i = 0; i < 20; i++) {
        QTask* t = New(typeB);
        LevelQTaskID_Define(t, 100 + i);
        // Builds "B_100.v+B_101.v+" and so on up to B_119.v: twenty different tasks, four more
        // than an expression can hold references to.
        text += (i ? "+B_" : "B_") + std::to_string(100 + i) + ".v";
    }
    LevelExpression e;
    LevelExpression_Init(&e);
    e.source = static_cast<char*>(Mem_Alloc(1, text.size() + 1));
    std::strcpy(e.source, text.c_str());
    LevelExpression_Compile(&e, root);
    EXPECT_EQ(e.referenceCount, 16);
    LevelExpression_Free(&e);
}

TEST_F(LevelIdTest, MalformedExpressionsEvaluateToZero) {
    QTask* a = New(typeA);
    LevelQTaskID_Define(a, 5);
    // Unbalanced brackets, missing operands, unknown names, an id too large for an int and a
    // division by zero must all end as 0.0 without leaving the script error flag set.
    const char* sources[] = {
        "",          "((",        "1 +",        "\"unclosed",  "this.",    ")",          "1 ? 2",
        "B_99999999999999999999.isExists", "this.isRun &&", "//only a comment", "&&&&", "1 = 2",
        "NoSuchName", "NoSuchCall(1, 2", "1 2", "1 / 0",
    };
    for (const char* source : sources) {
        LevelExpression e;
        LevelExpression_Init(&e);
        e.source = static_cast<char*>(Mem_Alloc(1, std::strlen(source) + 1));
        std::strcpy(e.source, source);
        EXPECT_EQ(LevelExpression_Evaluate(&e, a), 0.0) << source;
        // Evaluated again: compiled again, still 0, and silent.
        EXPECT_EQ(LevelExpression_Evaluate(&e, a), 0.0) << source;
        EXPECT_EQ(Script_GetErrorFlag(), 0);
        LevelExpression_Free(&e);
    }
    LevelExpression empty;
    // An expression without a source evaluates to 0 and does not count as valid.
    LevelExpression_Init(&empty);
    EXPECT_EQ(LevelExpression_Evaluate(&empty, a), 0.0);
    EXPECT_FALSE(LevelExpression_IsValid(&empty));
    LevelExpression_Free(&empty);
}
