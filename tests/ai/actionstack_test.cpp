// The action stack of an AI: installing what one script run pushed (nothing,
// one on top, a sequence), suspending and resuming pushable entries, offers
// that answer a less important event, start delays, finishing anywhere in the
// stack, clearing, the limit of 32 entries and the argument records. The
// actions are the test's own: each writes what happened to it into a log.
#include <cstring>
#include <string>
#include <vector>

#include "ai/actionstack.h"
#include "ai/humanai.h"
#include "core/qtask.h"
#include "engine_test.h"

namespace {

// What the test actions did, in order: "start A", "update A", "suspend A", "end A".
std::vector<std::string>& ActionStackLog() {
    static std::vector<std::string> log;
    return log;
}

// A test action's arguments, kept in its record: its name letter, the
// handlers its start installs, and after how many updates it finishes itself
// (0: never).
struct ActionStackArgs {
    char name;
    uint8_t hasUpdate;
    uint8_t hasEnd;
    uint8_t hasSuspend;
    uint8_t finishInStart;
    int32_t finishAfter;
    int32_t updates;
};
static_assert(sizeof(ActionStackArgs) <= AIACTION_ARGUMENT_SIZE);

ActionStackArgs* ActionStack_Args(AIActionEntry* entry) {
    return reinterpret_cast<ActionStackArgs*>(entry->record->args);
}

void ActionStack_Log(const char* what, AIActionEntry* entry) {
    ActionStackLog().push_back(std::string(what) + " " + ActionStack_Args(entry)->name);
}

void ActionStack_TestUpdate(HumanAI* ai, AIActionEntry* entry) {
    ActionStack_Log("update", entry);
    ActionStackArgs* args = ActionStack_Args(entry);
    args->updates++;
    if (args->finishAfter > 0 && args->updates >= args->finishAfter) HumanAI_FinishAction(ai, entry);
}
void ActionStack_TestEnd(HumanAI*, AIActionEntry* entry) { ActionStack_Log("end", entry); }
void ActionStack_TestSuspend(HumanAI*, AIActionEntry* entry) { ActionStack_Log("suspend", entry); }

// The start handler of every test action: installs the handlers its arguments ask for.
void ActionStack_TestStart(HumanAI* ai, AIActionEntry* entry) {
    ActionStack_Log("start", entry);
    const ActionStackArgs* args = ActionStack_Args(entry);
    entry->update = args->hasUpdate ? ActionStack_TestUpdate : nullptr;
    entry->end = args->hasEnd ? ActionStack_TestEnd : nullptr;
    entry->suspend = args->hasSuspend ? ActionStack_TestSuspend : nullptr;
    if (args->finishInStart) HumanAI_FinishAction(ai, entry);
}

// An action without a record: its start only counts itself.
int actionstack_bareStarts;
void ActionStack_BareStart(HumanAI*, AIActionEntry*) { actionstack_bareStarts++; }

// An action whose end handler finishes its own entry a second time.
int actionstack_reentrantEnds;
void ActionStack_ReentrantEnd(HumanAI* ai, AIActionEntry* entry) {
    actionstack_reentrantEnds++;
    HumanAI_FinishAction(ai, entry);
}
void ActionStack_ReentrantStart(HumanAI*, AIActionEntry* entry) { entry->end = ActionStack_ReentrantEnd; }

ActionStackArgs ActionStack_Action(char name, int32_t finishAfter = 0) {
    ActionStackArgs a{};
    a.name = name;
    a.hasUpdate = 1;
    a.hasEnd = 1;
    a.hasSuspend = 1;
    a.finishAfter = finishAfter;
    return a;
}

// One brain under a root task of its own, with its stack as creation leaves it.
class ActionStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ActionStackLog().clear();
        actionstack_bareStarts = 0;
        actionstack_reentrantEnds = 0;
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        ai_ = HumanAI_FromTask(Task_Create(HumanAI_GetTypeID(), root_, nullptr));
        ASSERT_NE(ai_, nullptr);
        PathSearch_Init(&ai_->route);  // a brain without a graph: an empty route
        tv::CapturedReports() = tv::Reports{};
    }
    void TearDown() override {
        AIScript_Context = AIScriptContext{};
        Task_Delete(root_);
    }

    // A script run of this priority that pushes these actions with these
    // flags; answers whether the run started an action.
    bool Run(int32_t priority, std::initializer_list<std::pair<ActionStackArgs, int32_t>> pushes) {
        ListHeader pending;
        List_Init(&pending);
        AIScript_Context = AIScriptContext{ai_, &pending, nullptr, priority};
        for (const auto& [args, flags] : pushes) {
            AIActionRecord* record = HumanAI_TakeActionRecord(ai_);
            EXPECT_NE(record, nullptr);
            std::memcpy(record->args, &args, sizeof(args));
            EXPECT_NE(HumanAI_PushAction(ActionStack_TestStart, record, flags), nullptr);
        }
        const bool started = HumanAI_InstallActions(ai_, &pending);
        AIScript_Context = AIScriptContext{};
        return started;
    }

    // An entry that code builds and offers, as the squad commands do.
    AIActionEntry* Offer(const ActionStackArgs& args, int32_t priority, int32_t delay = 0,
                         int32_t flags = AIACTIONFLAG_NONE) {
        AIActionEntry* entry = HumanAI_AllocAction(ai_);
        EXPECT_NE(entry, nullptr);
        entry->record = HumanAI_TakeActionRecord(ai_);
        std::memcpy(entry->record->args, &args, sizeof(args));
        entry->start = ActionStack_TestStart;
        entry->eventPriority = priority;
        entry->startDelay = delay;
        entry->flags = flags;
        HumanAI_OfferAction(ai_, entry);
        return entry;
    }

    // The stack's action names from the top down.
    std::string TopDown() {
        std::string names;
        LIST_FOREACH(node, &ai_->actions.stack) {
            AIActionEntry* entry = reinterpret_cast<AIActionEntry*>(node);
            names += entry->record != nullptr ? ActionStack_Args(entry)->name : '-';
        }
        return names;
    }
    int InUse() {
        int n = 0;
        for (const AIActionEntry& e : ai_->actions.entries) n += e.inUse;
        return n;
    }
    int FreeRecords() { return List_Count(&ai_->actions.freeRecords); }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> log = ActionStackLog();
        ActionStackLog().clear();
        return log;
    }
    using Log = std::vector<std::string>;

    QTask* root_ = nullptr;
    HumanAI* ai_ = nullptr;
};

TEST_F(ActionStackTest, CreationLeavesAnEmptyStackWithEveryRecordFree) {
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(FreeRecords(), 32);
    HumanAI_UpdateActions(ai_);  // nothing to update
    EXPECT_TRUE(TakeLog().empty());
}

// --- Installing one run's result ------------------------------------------------------------

TEST_F(ActionStackTest, ARunThatPushesNothingLeavesTheStack) {
    ASSERT_TRUE(Run(3, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    TakeLog();
    EXPECT_FALSE(Run(1, {}));
    EXPECT_EQ(TopDown(), "P");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ActionStackTest, OneNonPushableActionSuspendsAPatrolThatResumesAfterIt) {
    ASSERT_TRUE(Run(5, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"start P", "update P"}));

    ASSERT_TRUE(Run(2, {{ActionStack_Action('L', 2), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(TopDown(), "LP");
    EXPECT_EQ(TakeLog(), (Log{"suspend P", "start L"}));
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->eventPriority, 2);

    HumanAI_UpdateActions(ai_);
    HumanAI_UpdateActions(ai_);  // L finishes itself on its second update
    EXPECT_EQ(TakeLog(), (Log{"update L", "update L", "end L"}));
    EXPECT_EQ(TopDown(), "P");
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"update P"}));
}

TEST_F(ActionStackTest, ANonPushableTopIsEndedByANewAction) {
    ASSERT_TRUE(Run(5, {{ActionStack_Action('X'), AIACTIONFLAG_NONE}}));
    TakeLog();
    ASSERT_TRUE(Run(2, {{ActionStack_Action('Y'), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(TakeLog(), (Log{"end X", "start Y"}));
    EXPECT_EQ(TopDown(), "Y");
    EXPECT_EQ(InUse(), 1);
    EXPECT_EQ(FreeRecords(), 31);
}

TEST_F(ActionStackTest, APushableTopWithoutSuspendHandlerStaysWithoutACall) {
    ActionStackArgs p = ActionStack_Action('P');
    p.hasSuspend = 0;
    ASSERT_TRUE(Run(5, {{p, AIACTIONFLAG_PUSHABLE}}));
    TakeLog();
    ASSERT_TRUE(Run(2, {{ActionStack_Action('Y'), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(TakeLog(), (Log{"start Y"}));
    EXPECT_EQ(TopDown(), "YP");
}

TEST_F(ActionStackTest, ASequenceReplacesTheNonPushablePartAndRunsInPushOrder) {
    // Below: a pushable patrol P with a non-pushable X on it.
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    ASSERT_TRUE(Run(5, {{ActionStack_Action('X'), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(TopDown(), "XP");
    TakeLog();

    ASSERT_TRUE(Run(1, {{ActionStack_Action('A', 1), AIACTIONFLAG_NONE},
                        {ActionStack_Action('B', 1), AIACTIONFLAG_NONE},
                        {ActionStack_Action('C', 1), AIACTIONFLAG_PUSHABLE}}));
    // X is ended, P stays; the start handlers run last pushed first.
    EXPECT_EQ(TakeLog(), (Log{"end X", "start C", "start B", "start A"}));
    EXPECT_EQ(TopDown(), "ABCP");
    int n = 0;
    LIST_FOREACH(node, &ai_->actions.stack) {
        const AIActionEntry* entry = reinterpret_cast<AIActionEntry*>(node);
        EXPECT_EQ(entry->flags & AIACTIONFLAG_PUSHABLE, AIACTIONFLAG_PUSHABLE) << "entry " << n;
        EXPECT_EQ(entry->eventPriority, n < 3 ? 1 : 6) << "entry " << n;
        n++;
    }
    // They update in the order the script pushed them, then the patrol.
    for (int i = 0; i < 4; i++) HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"update A", "end A", "update B", "end B", "update C", "end C", "update P"}));
}

TEST_F(ActionStackTest, ASequenceWhoseLastIsNotPushableIsWhollyNotPushable) {
    ASSERT_TRUE(Run(1, {{ActionStack_Action('A'), AIACTIONFLAG_PUSHABLE},
                        {ActionStack_Action('B'), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(TopDown(), "AB");
    TakeLog();
    // The whole sequence is ended by the next action.
    ASSERT_TRUE(Run(0, {{ActionStack_Action('N'), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(TakeLog(), (Log{"end A", "end B", "start N"}));
    EXPECT_EQ(TopDown(), "N");
}

TEST_F(ActionStackTest, AnActionThatFinishesInItsStartLeavesTheStackEmpty) {
    ActionStackArgs a = ActionStack_Action('A');
    a.finishInStart = 1;
    EXPECT_TRUE(Run(0, {{a, AIACTIONFLAG_NONE}}));  // an action was started, and it is done
    EXPECT_EQ(TakeLog(), (Log{"start A", "end A"}));
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(FreeRecords(), 32);
}

TEST_F(ActionStackTest, StartingAnActionDropsTheRouteAndStopsAtTheCurrentNode) {
    ai_->nCurrentNodeIndex = 7;
    ai_->nDestinationNode = 12;
    ASSERT_TRUE(Run(0, {{ActionStack_Action('A'), AIACTIONFLAG_NONE}}));
    EXPECT_EQ(ai_->nDestinationNode, 7);
}

TEST_F(ActionStackTest, EventsMayInterruptOnlyBelowTheTopsPriority) {
    EXPECT_EQ(HumanAI_GetActionPriorityLimit(ai_), 47);  // empty: every code of the 47
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    EXPECT_EQ(HumanAI_GetActionPriorityLimit(ai_), 6);
    ASSERT_TRUE(Run(-1, {{ActionStack_Action('C'), AIACTIONFLAG_NONE}}));  // from the creation run
    EXPECT_EQ(HumanAI_GetActionPriorityLimit(ai_), -1);
    EXPECT_EQ(HumanAI_CountActions(ai_), 2);
}

// --- Offers -----------------------------------------------------------------------------------

TEST_F(ActionStackTest, AnOfferAnsweringALessImportantEventRunsOnlyItsStart) {
    ASSERT_TRUE(Run(2, {{ActionStack_Action('T'), AIACTIONFLAG_NONE}}));
    TakeLog();
    ai_->nCurrentNodeIndex = 3;
    ai_->nDestinationNode = 9;
    Offer(ActionStack_Action('O'), 5);
    // Started and ended at once; the running action is neither suspended nor ended.
    EXPECT_EQ(TakeLog(), (Log{"start O", "end O"}));
    EXPECT_EQ(TopDown(), "T");
    EXPECT_EQ(InUse(), 1);
    EXPECT_EQ(FreeRecords(), 31);
    EXPECT_EQ(ai_->nDestinationNode, 9);  // the running action's route stays
}

TEST_F(ActionStackTest, AnOfferOfAMoreImportantOrEqualEventIsStarted) {
    struct Case {
        int32_t top, offered;
    };
    for (const Case c : {Case{2, 1}, Case{2, 2}, Case{-1, -1}}) {
        SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.offered));
        HumanAI_ClearAllActions(ai_);
        ASSERT_TRUE(Run(c.top, {{ActionStack_Action('T'), AIACTIONFLAG_NONE}}));
        TakeLog();
        ai_->nCurrentNodeIndex = 3;
        ai_->nDestinationNode = 9;
        Offer(ActionStack_Action('O'), c.offered);
        EXPECT_EQ(TakeLog(), (Log{"end T", "start O"}));
        EXPECT_EQ(TopDown(), "O");
        EXPECT_EQ(ai_->nDestinationNode, 3);
    }
}

TEST_F(ActionStackTest, AnOfferOnAnEmptyStackIsStarted) {
    Offer(ActionStack_Action('O'), 40);
    EXPECT_EQ(TakeLog(), (Log{"start O"}));
    EXPECT_EQ(TopDown(), "O");
}

TEST_F(ActionStackTest, AnOfferThatStartsAnotherActionIsNotEndedInItsPlace) {
    // The offered action's start puts a further action on top; that one stays.
    ASSERT_TRUE(Run(2, {{ActionStack_Action('T'), AIACTIONFLAG_PUSHABLE}}));
    TakeLog();
    AIActionEntry* entry = HumanAI_AllocAction(ai_);
    ASSERT_NE(entry, nullptr);
    entry->eventPriority = 5;
    entry->start = [](HumanAI* ai, AIActionEntry*) {
        AIActionEntry* more = HumanAI_AllocAction(ai);
        more->record = HumanAI_TakeActionRecord(ai);
        ActionStackArgs m = ActionStack_Action('M');
        std::memcpy(more->record->args, &m, sizeof(m));
        more->start = ActionStack_TestStart;
        more->flags = AIACTIONFLAG_PUSHABLE;
        HumanAI_StartAction(ai, more);
    };
    HumanAI_OfferAction(ai_, entry);
    EXPECT_EQ(TopDown(), "MT");  // the offered entry was not pushable: M's start ended it
    EXPECT_EQ(InUse(), 2);
}

// --- Each step --------------------------------------------------------------------------------

TEST_F(ActionStackTest, ADelayedEntryLetsTheEntryBelowUpdateUntilItsDelayIsOver) {
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    AIActionEntry* squad = Offer(ActionStack_Action('S'), 1, 3);
    EXPECT_EQ(TakeLog(), (Log{"start P", "suspend P", "start S"}));
    EXPECT_EQ(TopDown(), "SP");
    for (int expected : {2, 1, 0}) {
        HumanAI_UpdateActions(ai_);
        EXPECT_EQ(TakeLog(), (Log{"update P"}));
        EXPECT_EQ(squad->startDelay, expected);
    }
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"update S"}));
}

TEST_F(ActionStackTest, OnlyTheTopmostDelayCountsDown) {
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    AIActionEntry* lower = Offer(ActionStack_Action('L'), 4, 2, AIACTIONFLAG_PUSHABLE);
    AIActionEntry* upper = Offer(ActionStack_Action('U'), 3, 1, AIACTIONFLAG_PUSHABLE);
    EXPECT_EQ(TopDown(), "ULP");
    TakeLog();
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(upper->startDelay, 0);
    EXPECT_EQ(lower->startDelay, 2);
    EXPECT_EQ(TakeLog(), (Log{"update P"}));
    HumanAI_UpdateActions(ai_);  // U is ready now and updates; L keeps its delay
    EXPECT_EQ(TakeLog(), (Log{"update U"}));
    EXPECT_EQ(lower->startDelay, 2);
}

TEST_F(ActionStackTest, AnEntryWithoutUpdateHandlerIsPassedOver) {
    ActionStackArgs k = ActionStack_Action('K');
    k.hasUpdate = 0;
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    ASSERT_TRUE(Run(2, {{k, AIACTIONFLAG_NONE}}));
    TakeLog();
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"update P"}));
    EXPECT_EQ(TopDown(), "KP");
}

// Sub-steps (the firing and reloading steps): what each does, logged like the actions.
int ActionStack_StepBusy(HumanAI*, AIActionEntry* entry) {
    ActionStack_Log("step", entry);
    return 0;
}
int ActionStack_StepDone(HumanAI*, AIActionEntry* entry) {
    ActionStack_Log("step", entry);
    return 1;
}
// Hands over to the busy step and reports itself done, as the firing step does on an empty clip.
int ActionStack_StepHandsOver(HumanAI*, AIActionEntry* entry) {
    ActionStack_Log("step", entry);
    entry->step = ActionStack_StepBusy;
    return 1;
}
int ActionStack_StepFinishes(HumanAI* ai, AIActionEntry* entry) {
    ActionStack_Log("step", entry);
    HumanAI_FinishAction(ai, entry);
    return 1;
}

/*
The sub-step of the updating entry runs once a step, just before its
update, whichever action it sits on (the squad puts the firing step on any
action, which need not know of it); done removes it, a hand-over keeps the
new one, and a sub-step that ends its action leaves nothing to update.
*/
TEST_F(ActionStackTest, TheUpdatingEntrysSubStepRunsBeforeItsUpdate) {
    const struct {
        const char* name;
        AIActionStepHandler step;
        Log firstStep;
        AIActionStepHandler after;  // the sub-step left after one step
        const char* stack;          // the stack after one step
    } cases[] = {
        {"busy", ActionStack_StepBusy, {"step A", "update A"}, ActionStack_StepBusy, "A"},
        {"done", ActionStack_StepDone, {"step A", "update A"}, nullptr, "A"},
        {"hands over", ActionStack_StepHandsOver, {"step A", "update A"}, ActionStack_StepBusy, "A"},
        {"ends its action", ActionStack_StepFinishes, {"step A", "end A"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        if (&c != &cases[0]) {  // each case on a brain of its own
            TearDown();
            SetUp();
        }
        ASSERT_TRUE(Run(3, {{ActionStack_Action('A'), AIACTIONFLAG_NONE}})) << c.name;
        AIActionEntry* entry = HumanAI_GetTopAction(ai_);
        entry->step = c.step;
        TakeLog();
        HumanAI_UpdateActions(ai_);
        EXPECT_EQ(TakeLog(), c.firstStep) << c.name;
        EXPECT_EQ(TopDown(), c.stack) << c.name;
        if (*c.stack != '\0') {
            EXPECT_EQ(entry->step, c.after) << c.name;
        }
    }
}

// A delayed entry's sub-step waits with it; the entry that updates below runs only its own.
TEST_F(ActionStackTest, ADelayedEntrysSubStepWaitsForItsDelay) {
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    AIActionEntry* squad = Offer(ActionStack_Action('S'), 1, 1);
    squad->step = ActionStack_StepBusy;
    TakeLog();
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"update P"}));
    HumanAI_UpdateActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"step S", "update S"}));
}

// --- Ending -------------------------------------------------------------------------------------

TEST_F(ActionStackTest, FinishingAnEntryInTheMiddleLeavesTheOthers) {
    ASSERT_TRUE(Run(1, {{ActionStack_Action('A'), AIACTIONFLAG_PUSHABLE},
                        {ActionStack_Action('B'), AIACTIONFLAG_PUSHABLE},
                        {ActionStack_Action('C'), AIACTIONFLAG_PUSHABLE}}));
    TakeLog();
    AIActionEntry* b = reinterpret_cast<AIActionEntry*>(ai_->actions.stack.head->ptNext);
    ASSERT_EQ(ActionStack_Args(b)->name, 'B');
    HumanAI_FinishAction(ai_, b);
    EXPECT_EQ(TakeLog(), (Log{"end B"}));
    EXPECT_EQ(TopDown(), "AC");
    EXPECT_EQ(b->inUse, 0);
    EXPECT_EQ(b->record, nullptr);
    EXPECT_EQ(FreeRecords(), 30);
    HumanAI_FinishAction(ai_, b);  // a second finish of a free entry does nothing
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(FreeRecords(), 30);
}

TEST_F(ActionStackTest, ClearingStopsAtThePushableEntryAndClearingAllEndsEvery) {
    ASSERT_TRUE(Run(6, {{ActionStack_Action('P'), AIACTIONFLAG_PUSHABLE}}));
    ASSERT_TRUE(Run(5, {{ActionStack_Action('Q'), AIACTIONFLAG_PUSHABLE}}));
    ASSERT_TRUE(Run(4, {{ActionStack_Action('X'), AIACTIONFLAG_NONE}}));
    TakeLog();
    HumanAI_ClearActionStack(ai_);
    EXPECT_EQ(TakeLog(), (Log{"end X"}));
    EXPECT_EQ(TopDown(), "QP");
    HumanAI_ClearAllActions(ai_);
    EXPECT_EQ(TakeLog(), (Log{"end Q", "end P"}));
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(FreeRecords(), 32);
}

TEST_F(ActionStackTest, AnEndHandlerRunsOnceEvenWhenItFinishesItsOwnEntry) {
    ListHeader pending;
    List_Init(&pending);
    AIScript_Context = AIScriptContext{ai_, &pending, nullptr, 0};
    ASSERT_NE(HumanAI_PushAction(ActionStack_ReentrantStart, nullptr, AIACTIONFLAG_NONE), nullptr);
    ASSERT_TRUE(HumanAI_InstallActions(ai_, &pending));
    AIScript_Context = AIScriptContext{};
    HumanAI_ClearAllActions(ai_);
    EXPECT_EQ(actionstack_reentrantEnds, 1);
    EXPECT_EQ(InUse(), 0);
}

TEST_F(ActionStackTest, WhatAStartHandlerQueuesDuringTheInstallIsNotLeftInUse) {
    ListHeader pending;
    List_Init(&pending);
    AIScript_Context = AIScriptContext{ai_, &pending, nullptr, 0};
    AIActionHandler pushing = [](HumanAI*, AIActionEntry*) {
        HumanAI_PushAction(ActionStack_BareStart, nullptr, AIACTIONFLAG_NONE);
    };
    ASSERT_NE(HumanAI_PushAction(pushing, nullptr, AIACTIONFLAG_NONE), nullptr);
    ASSERT_NE(HumanAI_PushAction(pushing, nullptr, AIACTIONFLAG_NONE), nullptr);
    ASSERT_TRUE(HumanAI_InstallActions(ai_, &pending));
    AIScript_Context = AIScriptContext{};
    EXPECT_TRUE(List_IsEmpty(&pending));
    EXPECT_EQ(actionstack_bareStarts, 0);
    EXPECT_EQ(HumanAI_CountActions(ai_), 2);
    EXPECT_EQ(InUse(), 2);
}

// --- Limits and records ------------------------------------------------------------------------

TEST_F(ActionStackTest, A33rdActionIsRefusedWithAWarning) {
    ListHeader pending;
    List_Init(&pending);
    AIScript_Context = AIScriptContext{ai_, &pending, nullptr, 0};
    for (int i = 0; i < 32; i++) {
        ASSERT_NE(HumanAI_PushAction(ActionStack_BareStart, nullptr, AIACTIONFLAG_NONE), nullptr) << i;
    }
    EXPECT_TRUE(tv::CapturedReports().warnings.empty());
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    // A record-free action and one with a record: both refused, the record given back.
    EXPECT_EQ(HumanAI_PushAction(ActionStack_BareStart, nullptr, AIACTIONFLAG_NONE), nullptr);
    AIActionRecord* record = HumanAI_TakeActionRecord(ai_);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(HumanAI_PushAction(ActionStack_BareStart, record, AIACTIONFLAG_NONE), nullptr);
    EXPECT_EQ(FreeRecords(), 32);
    ASSERT_FALSE(tv::CapturedReports().warnings.empty());
    EXPECT_NE(tv::CapturedReports().warnings.back().find("ActionStack full"), std::string::npos);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    EXPECT_EQ(HumanAI_AllocAction(ai_), nullptr);

    EXPECT_TRUE(HumanAI_InstallActions(ai_, &pending));
    AIScript_Context = AIScriptContext{};
    EXPECT_EQ(actionstack_bareStarts, 32);
    EXPECT_EQ(List_Count(&ai_->actions.stack), 32);
    HumanAI_ClearAllActions(ai_);
    EXPECT_EQ(InUse(), 0);
    EXPECT_NE(HumanAI_AllocAction(ai_), nullptr);  // free again after the stack was ended
}

TEST_F(ActionStackTest, APushOutsideAScriptRunIsRefused) {
    AIScript_Context = AIScriptContext{};
    AIActionRecord* record = HumanAI_TakeActionRecord(ai_);
    EXPECT_EQ(HumanAI_PushAction(ActionStack_BareStart, record, AIACTIONFLAG_NONE), nullptr);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(tv::CapturedReports().warnings.size(), 1u);
    // Without a run there is no AI to give the record back to: the caller still holds it.
    EXPECT_EQ(FreeRecords(), 31);
    HumanAI_ReturnActionRecord(ai_, record);
    EXPECT_EQ(FreeRecords(), 32);
}

TEST_F(ActionStackTest, AllocationTakesTheFirstFreeSlotCleared) {
    AIActionEntry* first = HumanAI_AllocAction(ai_);
    AIActionEntry* second = HumanAI_AllocAction(ai_);
    ASSERT_EQ(first, &ai_->actions.entries[0]);
    ASSERT_EQ(second, &ai_->actions.entries[1]);
    first->squadCommandKind = 4;
    first->startDelay = 9;
    first->update = ActionStack_TestUpdate;
    first->step = [](HumanAI*, AIActionEntry*) { return 1; };
    first->start = ActionStack_BareStart;
    first->record = HumanAI_TakeActionRecord(ai_);
    HumanAI_OfferAction(ai_, first);
    HumanAI_ClearAllActions(ai_);
    EXPECT_EQ(FreeRecords(), 32);
    // The freed first slot comes back cleared; the second is still taken.
    AIActionEntry* again = HumanAI_AllocAction(ai_);
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->squadCommandKind, 0);
    EXPECT_EQ(again->startDelay, 0);
    EXPECT_EQ(again->update, nullptr);
    EXPECT_EQ(again->step, nullptr);
    EXPECT_EQ(again->start, nullptr);
    EXPECT_EQ(again->record, nullptr);
    EXPECT_EQ(again->inUse, 1);
    EXPECT_EQ(HumanAI_AllocAction(ai_), &ai_->actions.entries[2]);
}

TEST_F(ActionStackTest, RecordsComeAndGoOnTheFreeList) {
    std::vector<AIActionRecord*> taken;
    for (int i = 0; i < 32; i++) {
        AIActionRecord* r = HumanAI_TakeActionRecord(ai_);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->link.ptNext, nullptr);  // unlinked
        taken.push_back(r);
    }
    EXPECT_EQ(HumanAI_TakeActionRecord(ai_), nullptr);
    HumanAI_ReturnActionRecord(ai_, taken[5]);
    HumanAI_ReturnActionRecord(ai_, taken[5]);  // a second return keeps the list whole
    AIActionRecord stray{};
    HumanAI_ReturnActionRecord(ai_, &stray);    // not this brain's
    EXPECT_EQ(FreeRecords(), 1);
    EXPECT_EQ(List_Verify(&ai_->actions.freeRecords), nullptr);
    EXPECT_EQ(HumanAI_TakeActionRecord(ai_), taken[5]);
}

}  // namespace
