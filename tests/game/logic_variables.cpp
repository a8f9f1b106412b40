// Edit variables and mission objectives: the counting of an edit variable
// and its script variable and saved value; which objective set is current
// or pending and what its objectives report.
#include <gtest/gtest.h>

#include "game/missionobjectives.h"
#include "logic_test.h"
#include "menus/editvariable.h"

namespace {

class EditVariableTest : public tv::LogicTest {
protected:
    EditVariable* Variable(int id, int32_t start, const char* add, const char* sub) {
        EditVariable* v = New<EditVariable>(EditVariable_Type, id);
        v->value = start;
        SetText(&v->add.source, add);
        SetText(&v->sub.source, sub);
        Update(&v->base.task);
        return v;
    }
};

// Each step adds Add and subtracts Sub, each truncated toward zero; unset or broken expressions count nothing.
TEST_F(EditVariableTest, CountsByItsExpressions) {
    struct Case {
        const char* name;
        int32_t start;
        const char* add;
        const char* sub;
        int steps;
        int32_t value;
    };
    const Case cases[] = {
        {"Add 1 grows by 30 in 30 steps", 7, "1", "", 30, 37},
        {"Sub 2 for 10 steps", 0, "", "2", 10, -20},
        {"2.9 adds 2", 0, "2.9", "", 3, 6},
        {"-2.9 adds -2", 0, "-2.9", "", 3, -6},
        {"Add and Sub together", 100, "3", "1", 5, 110},
        {"no expressions keep the value", 42, "", "", 30, 42},
        {"an expression that does not compile counts nothing", 5, "1 +", "", 4, 5},
        {"a value beyond 32 bits saturates, the sum wraps", 2147483647, "1e12", "", 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditVariable* v = Variable(30, c.start, c.add, c.sub);
        Run(&v->base.task, c.steps);
        EXPECT_EQ(v->value, c.value);
        Task_Delete(&v->base.task);
    }
}

// "%s.nValue" is the value itself: written by a script, the next expression sees it in the same step.
TEST_F(EditVariableTest, ScriptVariableIsTheValue) {
    EditVariable* counter = Variable(30, 0, "1", "");
    EditVariable* mirror = Variable(31, 0, "EditVariable_30.nValue", "");
    EXPECT_EQ(Eval("EditVariable_30.nValue = 100"), 100.0);
    EXPECT_EQ(counter->value, 100);
    Run(&counter->base.task);
    Run(&mirror->base.task);
    EXPECT_EQ(mirror->value, 101);
    Task_Delete(&counter->base.task);
    ScriptSymbol* symbol = nullptr;
    EXPECT_EQ(Script_FindSymbol("EditVariable_30.nValue", &symbol), 0) << "the variable goes with its task";
}

// A variable whose level task id passed to another task still takes its script variable with it,
// so that no script writes into a deleted task.
TEST_F(EditVariableTest, VariableGoesWithTheTaskAfterItsIdMoved) {
    EditVariable* v = Variable(30, 0, "1", "");
    QTask* other = Task_Create(QTask_GetTypeID(), root, nullptr);
    LevelQTaskID_ClearDefinedFlag(30);
    LevelQTaskID_Define(other, 30);
    ASSERT_EQ(LevelQTaskID_Find(&v->base.task), -1);
    Task_Delete(&v->base.task);
    ScriptSymbol* symbol = nullptr;
    EXPECT_EQ(Script_FindSymbol("EditVariable_30.nValue", &symbol), 0);
}

// The saved state is the value reached, under "Initial value".
TEST_F(EditVariableTest, SavedGameKeepsTheValueReached) {
    EditVariable* v = Variable(30, 5, "1", "");
    Run(&v->base.task, 20);
    SaveAndRestore([&] { Run(&v->base.task, 7); });
    EXPECT_NE(ReadState().find("DefineTaskState(30, \"EditVariable\", 0, 30, 25);"), std::string::npos)
        << ReadState();
    EXPECT_EQ(v->value, 25);
}

class ObjectiveTest : public tv::LogicTest {
protected:
    DefineComputerObjective* Set(int id, const char* valid) {
        DefineComputerObjective* set = New<DefineComputerObjective>(DefineComputerObjective_Type, id);
        SetText(&set->validExpr.source, valid);
        return set;
    }
    static void Objective(DefineComputerObjective* set, int n, const char* complete, const char* failed) {
        SetText(&set->objectives[n].completeExpr.source, complete);
        SetText(&set->objectives[n].failedExpr.source, failed);
    }
};

// A set without "Objectives Valid" is current; a set found not valid is pending; the values are
// narrowed to 8 bits and sign-extended, and both flags may be set at once.
TEST_F(ObjectiveTest, ValidSetIsCurrentAndReportsItsObjectives) {
    DefineComputerObjective* always = Set(60, "");
    Objective(always, 0, "1", "0");
    Objective(always, 1, "0.5", "257");
    Objective(always, 2, "255", "1 +");
    Objective(always, 7, "1", "1");
    Update(&always->task);
    DefineComputerObjective* later = Set(61, "0");
    Update(&later->task);
    EXPECT_EQ(ComputerObjective_GetCurrent(0), nullptr);
    Run(&always->task);
    Run(&later->task);
    EXPECT_EQ(ComputerObjective_GetCurrentSet(), always);
    EXPECT_EQ(ComputerObjective_GetPendingSet(), later);
    struct Expect {
        int n;
        int32_t complete;
        int32_t failed;
    };
    for (const Expect& e : {Expect{0, 1, 0}, Expect{1, 0, 1}, Expect{2, -1, 0}, Expect{3, 0, 0}, Expect{7, 1, 1}}) {
        SCOPED_TRACE(e.n);
        ASSERT_NE(ComputerObjective_GetCurrent(e.n), nullptr);
        EXPECT_EQ(ComputerObjective_GetCurrent(e.n)->isComplete, e.complete);
        EXPECT_EQ(ComputerObjective_GetCurrent(e.n)->isFailed, e.failed);
        EXPECT_EQ(ComputerObjective_GetCurrent(e.n)->link, -1);
    }
    EXPECT_EQ(ComputerObjective_GetPending(0), &later->objectives[0]);
    EXPECT_EQ(ComputerObjective_GetCurrent(8), nullptr);
    EXPECT_EQ(ComputerObjective_GetCurrent(-1), nullptr);
}

// A set stays current after its validity turns false (it becomes the pending one as well); deleting
// any set clears both until the next step.
TEST_F(ObjectiveTest, DeletingASetClearsBoth) {
    DefineComputerObjective* first = Set(60, "1");
    Update(&first->task);
    DefineComputerObjective* second = Set(61, "0");
    Update(&second->task);
    Run(&first->task);
    Run(&second->task);
    Task_Delete(&second->task);
    EXPECT_EQ(ComputerObjective_GetCurrentSet(), nullptr);
    EXPECT_EQ(ComputerObjective_GetPendingSet(), nullptr);
    Run(&first->task);
    EXPECT_EQ(ComputerObjective_GetCurrentSet(), first);
    SetText(&first->validExpr.source, "0");
    Update(&first->task);
    Run(&first->task);
    EXPECT_EQ(ComputerObjective_GetCurrentSet(), first);
    EXPECT_EQ(ComputerObjective_GetPendingSet(), first);
    Task_Delete(&first->task);
    EXPECT_EQ(ComputerObjective_GetCurrentSet(), nullptr);
}
}  // namespace
