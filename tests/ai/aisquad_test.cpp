// AI squads: event intake (merging, ordering, limits, the rush filter),
// the squad script's view of its events, targets and their timeout,
// suspicion, the player's spotted count, death, the state stack and its
// saved form.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/aievent.h"
#include "ai/aireactionactions.h"
#include "ai/actionstack.h"
#include "ai/aisquad.h"
#include "ai/aisquadnatives.h"
#include "ai/humanai.h"
#include "game/levelflow.h"
#include "ai/aivoice.h"
#include "ai_test_support.h"
#include "core/levelid.h"
#include "core/qtask_core.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "script/script_expr.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

namespace {

// What the squad script saw: one row per run.
struct SeenEvent {
    int32_t code;
    int32_t marker;  // the event-specific value
    int32_t receivers;
    Vec3d position;
};
ScriptValue* SquadTest_Requeue(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetIntValue(result, 0);
    if (AISquad* squad = AISquad_GetCurrent()) AISquad_QueueOwnEvent(squad, AIEVENT_DOOR, Vec3d{});
    return result;
}
std::vector<SeenEvent>& Seen() {
    static std::vector<SeenEvent> seen;
    return seen;
}
ScriptValue* SquadTest_Record(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetIntValue(result, 0);
    const SquadEvent* e = AISquad_CurrentEvent(AISquad_GetCurrent());
    if (e == nullptr) return result;
    int32_t marker = 0;
    std::memcpy(&marker, e->data, sizeof(marker));
    Seen().push_back({e->code, marker, e->receiverCount, e->position});
    return result;
}

class AISquadTest : public aitest::AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        Seen().clear();
        order_ = 0;
        std::filesystem::create_directories("AI");
        Script_RegisterIntFunction("SquadTest_Record", SquadTest_Record, 0);
        Script_RegisterIntFunction("SquadTest_Requeue", SquadTest_Requeue, 0);
        Script_RegisterIntVariable("SquadTest_nOrder", &order_);
    }
    void TearDown() override {
        Script_RemoveSymbol("SquadTest_nOrder");
        Script_RemoveSymbol("SquadTest_Record");
        Script_RemoveSymbol("SquadTest_Requeue");
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        AIWorldTest::TearDown();
    }

    // A squad in the level with `members` soldiers found as a level load finds them.
    AISquad* MakeSquad(int members) {
        QTask* task = Task_Create(AISquad_Type, level_, nullptr);
        for (int i = 0; i < members; i++) {
            aitest::MakeSoldierBrain(task, Vec3d{4096.0 * i, 0.0, 0.0}, -1, -1, &ids_);
        }
        AISquad* squad = AISquad_FromTask(task);
        AISquad_FindMembers(squad);
        return squad;
    }
    // The brain of the n-th soldier under the squad (found or not).
    static HumanAI* Brain(AISquad* squad, int n) {
        QTask* child = Task_GetFirstChild(&squad->task);
        for (int i = 0; i < n && child != nullptr; i++) child = Task_GetNextSibling(child);
        return child != nullptr ? HumanAI_FromTask(reinterpret_cast<Human*>(child)->pHumanAI) : nullptr;
    }
    // Gives the squad a script of these lines.
    void UseScript(AISquad* squad, const std::string& text) {
        static int serial = 0;
        const std::string name = "AI/aisquad_" + std::to_string(++serial) + ".qsc";
        std::ofstream(name) << text << "\n";
        if (squad->pScript != nullptr) Script_Free(squad->pScript);
        squad->pScript = Script_Load(name.c_str());
        ASSERT_NE(squad->pScript, nullptr) << text;
    }
    // A member's report of an event (AIFunction_PassEventOnToSquad's record).
    static void Report(AISquad* squad, HumanAI* from, int32_t code, int32_t priority, const Vec3d& at,
                       QTask* source = nullptr, int32_t marker = 0) {
        SquadEvent e{};
        e.code = code;
        e.priority = priority;
        e.receiverCount = from != nullptr ? 1 : 0;
        e.receivers[0] = from != nullptr ? Task_NewRef(&from->task) : nullptr;
        e.source = source != nullptr ? Task_NewRef(source) : nullptr;
        e.position = at;
        std::memcpy(e.data, &marker, sizeof(marker));
        AISquad_QueueEvent(&squad->task, &e);
        if (e.receivers[0] != nullptr) Task_ReleaseRef(e.receivers[0]);
        if (e.source != nullptr) Task_ReleaseRef(e.source);
    }
    static void Step(AISquad* squad) { Task_SendEvent(&squad->task, QTASK_EVENT_RUN, nullptr); }

    std::vector<int> ids_;
    int32_t order_ = 0;
};

// --- Intake ------------------------------------------------------------------------------------------

TEST_F(AISquadTest, ReportsOfOneCodeMergeUpToEightReceivers) {
    AISquad* squad = MakeSquad(8);
    // A ninth brain outside the squad reports as well (a soldier of another squad passing events on).
    AISquad* other = MakeSquad(1);
    const Vec3d shot{1000.0, 2000.0, 0.0};
    Report(squad, Brain(squad, 0), AIEVENT_GUNSHOT, 2, shot);
    Report(squad, Brain(squad, 1), AIEVENT_GUNSHOT, 2, shot);
    ASSERT_EQ(squad->eventCount, 1);
    EXPECT_EQ(squad->events[0].receiverCount, 2);
    Report(squad, Brain(squad, 2), AIEVENT_GUNSHOT, 2, shot);
    EXPECT_EQ(squad->events[0].receiverCount, 3);
    for (int i = 3; i < 8; i++) Report(squad, Brain(squad, i), AIEVENT_GUNSHOT, 2, shot);
    Report(squad, Brain(other, 0), AIEVENT_GUNSHOT, 2, shot);
    ASSERT_EQ(squad->eventCount, 1);
    EXPECT_EQ(squad->events[0].receiverCount, AISQUAD_EVENT_RECEIVERS);
    for (int i = 0; i < AISQUAD_EVENT_RECEIVERS; i++) {
        EXPECT_EQ(QTaskRef_GetTask(squad->events[0].receivers[i]), &Brain(squad, i)->task) << i;
    }
    // Another code makes its own record.
    Report(squad, Brain(squad, 0), AIEVENT_DOOR, 2, shot);
    EXPECT_EQ(squad->eventCount, 2);
}

TEST_F(AISquadTest, EventsAreHandledLowestPriorityFirstThenNewestFirst) {
    AISquad* squad = MakeSquad(1);
    UseScript(squad, "SquadTest_nOrder = SquadTest_nOrder * 10 + AISquad_GetEventSpecificInt32();");
    const Vec3d at{0.0, 0.0, 0.0};
    // Priorities 3, -1, 3 in that order, marked 1, 2, 3 (distinct codes so that none merges).
    Report(squad, Brain(squad, 0), AIEVENT_GUNSHOT, 3, at, nullptr, 1);
    Report(squad, Brain(squad, 0), AIEVENT_DOOR, -1, at, nullptr, 2);
    Report(squad, Brain(squad, 0), AIEVENT_EXPLOSION, 3, at, nullptr, 3);
    Step(squad);
    EXPECT_EQ(order_, 231);
    EXPECT_EQ(squad->eventCount, 0);
}

// AISquad_PlaySoundAtReceiversPos holds its voice number to the table: 25 says the last voice (18), -3 the first (0).
TEST_F(AISquadTest, AVoiceAtTheReceiversIsHeldToTheTable) {
    ASSERT_NE(LevelFlow_Type, QTASK_TYPE_UNDEFINED);
    Task_Create(LevelFlow_Type, level_, nullptr);
    ASSERT_NE(LevelFlow_GetCurrent(), nullptr);
    const struct {
        int32_t argument;
        int32_t voice;
    } cases[] = {{25, 18}, {-3, 0}};
    const Vec3d at{0.0, 0.0, 0.0};
    for (const auto& c : cases) {
        AIVoice_ClearAllLastSpoken();
        AISquad* squad = MakeSquad(2);
        UseScript(squad, "AISquad_PlaySoundAtReceiversPos(" + std::to_string(c.argument) + ");");
        Report(squad, Brain(squad, 0), AIEVENT_GUNSHOT, 1, at);
        Step(squad);
        EXPECT_GE(AIVoice_LastSpoken(c.voice), 0) << c.argument;
    }
    AIVoice_ClearAllLastSpoken();
}

TEST_F(AISquadTest, AFullQueueDropsTheThirtyThirdEvent) {
    AISquad* squad = MakeSquad(1);
    const Vec3d at{0.0, 0.0, 0.0};
    // Own events (no receiver) never merge.
    for (int i = 0; i < AISQUAD_MAX_EVENTS + 1; i++) AISquad_QueueOwnEvent(squad, AIEVENT_GUNSHOT, at);
    EXPECT_EQ(squad->eventCount, AISQUAD_MAX_EVENTS);
    UseScript(squad, "SquadTest_Record();");
    Step(squad);
    EXPECT_EQ(Seen().size(), size_t(AISQUAD_MAX_EVENTS));
}

TEST_F(AISquadTest, WhileRushingNoisesNeverReachTheScript) {
    AISquad* squad = MakeSquad(2);
    UseScript(squad, "SquadTest_Record();");
    AISquad_SetRushTimer(&squad->task, 150);
    const Vec3d at{0.0, 0.0, 0.0};
    struct Case {
        int32_t code;
        bool heard;
    } cases[] = {{AIEVENT_WALK, false}, {AIEVENT_DOOR, false}, {AIEVENT_GUNSHOT, false},
                 {AIEVENT_GROUNDIMPACT, false}, {AIEVENT_EXPLOSION, true}};
    for (const Case& c : cases) {
        Seen().clear();
        Report(squad, Brain(squad, 0), c.code, 1, at);
        Step(squad);
        EXPECT_EQ(Seen().size(), c.heard ? 1u : 0u) << c.code;
    }
    // Once the rush time ran out, a gunshot is heard again.
    for (int i = 0; i < 150; i++) Step(squad);
    Seen().clear();
    Report(squad, Brain(squad, 0), AIEVENT_GUNSHOT, 1, at);
    Step(squad);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].code, AIEVENT_GUNSHOT);
}

TEST_F(AISquadTest, EventsArrivingDuringTheScriptWaitForTheNextStep) {
    AISquad* squad = MakeSquad(1);
    // The script of the gunshot makes the squad queue a door event to itself.
    UseScript(squad, "SquadTest_Record(); if (AISquad_GetEvent() == AIEVENT_GUNSHOT) { SquadTest_Requeue(); }");
    const Vec3d at{0.0, 0.0, 0.0};
    Report(squad, Brain(squad, 0), AIEVENT_GUNSHOT, 1, at);
    Step(squad);
    EXPECT_EQ(AISquad_GetCurrent(), nullptr);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(squad->eventCount, 1) << "the deferred door event is queued for the next step";
    Step(squad);
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[1].code, AIEVENT_DOOR);
}

// --- Targets -------------------------------------------------------------------------------------------

TEST_F(AISquadTest, ATargetNotReportedAgainIsForgottenAfterTheTimeout) {
    AISquad* squad = MakeSquad(2);
    UseScript(squad, "SquadTest_Record();");
    aitest::Target* enemy = MakeTarget(Vec3d{40960.0, 0.0, 0.0}, 2);
    const Vec3d seenAt{40960.0, 4096.0, 0.0};
    Step(squad);  // the squad stands in Idle, whose start forgets targets
    Report(squad, Brain(squad, 0), AIEVENT_ENEMYDETECTION, 1, seenAt, &enemy->obj.task);
    ASSERT_EQ(squad->targetCount, 1);
    // A second report of the same enemy refreshes it; it is not recorded twice.
    Report(squad, Brain(squad, 1), AIEVENT_ENEMYDETECTION, 1, seenAt, &enemy->obj.task);
    EXPECT_EQ(squad->targetCount, 1);
    const int timeout = squad->TargetTimeout * 30;  // 5 s of 30 steps
    EXPECT_EQ(timeout, 150);
    for (int i = 0; i < timeout; i++) Step(squad);
    EXPECT_EQ(squad->targetCount, 1) << "still known at its age limit";
    Seen().clear();
    Step(squad);
    EXPECT_EQ(squad->targetCount, 0);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].code, AIEVENT_LOSTSIGHTOFENEMY);
    EXPECT_EQ(Seen()[0].receivers, 0);
    EXPECT_DOUBLE_EQ(Seen()[0].position.x, seenAt.x);
    EXPECT_DOUBLE_EQ(Seen()[0].position.y, seenAt.y);
}

// A member that has the enemy in sight keeps him known, however long it goes
// without reporting him (its detection event waits behind the action it
// fights with), and the squad follows him where the member saw him last;
// once no member sees him the timeout runs again.
TEST_F(AISquadTest, ATargetAMemberStillSeesIsKeptWhereHeWasSeen) {
    AISquad* squad = MakeSquad(2);
    UseScript(squad, "SquadTest_Record();");
    aitest::Target* enemy = MakeTarget(Vec3d{40960.0, 0.0, 0.0}, 2);
    Step(squad);
    Report(squad, Brain(squad, 0), AIEVENT_ENEMYDETECTION, 1, Vec3d{40960.0, 4096.0, 0.0}, &enemy->obj.task);
    ASSERT_EQ(squad->targetCount, 1);
    HumanAI* watcher = Brain(squad, 1);
    AIDetectionEntry* entry = AIDetection_GetEntry(&watcher->detector, &watcher->detector.enemies, &enemy->obj.task);
    ASSERT_NE(entry, nullptr);
    entry->sight[1] = 1;
    entry->seen = 1;
    entry->lastSeen = Vec3d{45056.0, 8192.0, 2048.0};
    const int timeout = squad->TargetTimeout * 30;
    for (int i = 0; i < 3 * timeout; i++) Step(squad);
    ASSERT_EQ(squad->targetCount, 1) << "forgotten while a member sees him";
    EXPECT_EQ(squad->targets[0].age, 0);
    EXPECT_DOUBLE_EQ(squad->targets[0].lastPosition.x, 45056.0);
    EXPECT_DOUBLE_EQ(squad->targets[0].lastPosition.y, 8192.0);
    // Out of sight (the entry stays, its sight flags cleared): forgotten after the timeout.
    entry->sight[1] = 0;
    for (int i = 0; i <= timeout; i++) Step(squad);
    EXPECT_EQ(squad->targetCount, 0);
}

/*
Three members see the enemy the squad knows, each busy with an action (a
long wait): the squad hands its target list to one member a step, putting
the firing sub-step on his action, and the stack runs that sub-step on the
member's next update (these members carry no weapon, so it is over at
once), so that the list goes round to every member in turn: none is taken
for firing for ever.
*/
TEST_F(AISquadTest, EveryMemberThatSeesTheEnemyIsGivenTheTargets) {
    AISquad* squad = MakeSquad(3);
    UseScript(squad, "SquadTest_Record();");
    aitest::Target* enemy = MakeTarget(Vec3d{40960.0, 0.0, 0.0}, 2);
    Step(squad);
    // The first target clears the members' stacks: the report comes before their actions.
    Report(squad, Brain(squad, 0), AIEVENT_ENEMYDETECTION, 1, Vec3d{40960.0, 0.0, 0.0}, &enemy->obj.task);
    ASSERT_EQ(squad->targetCount, 1);
    for (int n = 0; n < 3; n++) {
        HumanAI* member = Brain(squad, n);
        AIDetectionEntry* entry = AIDetection_GetEntry(&member->detector, &member->detector.enemies, &enemy->obj.task);
        ASSERT_NE(entry, nullptr);
        entry->sight[0] = 1;
        entry->seen = 1;
        AIActionEntry* wait = HumanAI_AllocAction(member);
        ASSERT_NE(wait, nullptr);
        wait->record = HumanAI_TakeActionRecord(member);
        reinterpret_cast<AIWaitArgs*>(wait->record->args)->steps = 10000;
        wait->start = AIAction_WaitStart;
        HumanAI_OfferAction(member, wait);
        member->isTargetList = 0;
    }
    for (int step = 0; step < 6; step++) {
        Step(squad);
        for (int n = 0; n < 3; n++) HumanAI_UpdateActions(Brain(squad, n));
    }
    for (int n = 0; n < 3; n++) {
        EXPECT_EQ(Brain(squad, n)->isTargetList, 1) << "member " << n << " was never given the targets";
        const AIActionEntry* top = HumanAI_GetTopAction(Brain(squad, n));
        ASSERT_NE(top, nullptr) << "member " << n;
        EXPECT_EQ(top->start, AIAction_WaitStart) << "member " << n;
        EXPECT_EQ(top->step, nullptr) << "member " << n << ": the sub-step, over, is gone";
    }
}

TEST_F(AISquadTest, ASixthTargetIsNotRecordedButItsEventGoesOn) {
    AISquad* squad = MakeSquad(1);
    const Vec3d at{0.0, 0.0, 0.0};
    for (int i = 0; i < 6; i++) {
        aitest::Target* t = MakeTarget(Vec3d{4096.0 * i, 40960.0, 0.0}, 2);
        Report(squad, nullptr, AIEVENT_ENEMYDETECTION, 1, at, &t->obj.task);
    }
    EXPECT_EQ(squad->targetCount, AISQUAD_MAX_TARGETS);
    EXPECT_EQ(squad->eventCount, 6);
    // A detection makes the squad tense for TenseTimeout seconds.
    EXPECT_EQ(squad->TenseTimer, 60 * 30);
}

TEST_F(AISquadTest, ThePlayerSpottedByTwoSquadsCountsOnce) {
    AISquad* first = MakeSquad(1);
    AISquad* second = MakeSquad(1);
    QTask* task = Task_Create(HumanPlayer_Type, level_, nullptr);
    ASSERT_NE(task, nullptr);
    Human* player = reinterpret_cast<Human*>(task);
    player->nSpotted = 0;
    const Vec3d at{0.0, 0.0, 0.0};
    Report(first, Brain(first, 0), AIEVENT_ENEMYDETECTION, 1, at, task);
    EXPECT_EQ(player->nSpotted, 1);
    Report(second, Brain(second, 0), AIEVENT_ENEMYDETECTION, 1, at, task);
    EXPECT_EQ(player->nSpotted, 1) << "another squad already holds the player";
    // The first squad loses and finds the player again without passing Idle.
    AISquad_ClearTargets(first);
    AISquad_ClearTargets(second);
    Report(first, Brain(first, 0), AIEVENT_ENEMYDETECTION, 1, at, task);
    EXPECT_EQ(player->nSpotted, 1) << "counted already since the squad was last Idle";
    // Idle clears the squad's spotted bit: the next sighting counts again.
    AISquad_ClearTargets(first);
    first->Flags &= ~AISQUAD_FLAG_PLAYER_SPOTTED;
    Report(first, Brain(first, 0), AIEVENT_ENEMYDETECTION, 1, at, task);
    EXPECT_EQ(player->nSpotted, 2);
}

// --- Suspicion -------------------------------------------------------------------------------------------

TEST_F(AISquadTest, SuspicionRisesInBlocksAndReactsOnTheThird) {
    AISquad* squad = MakeSquad(1);
    const Vec3d at{8192.0, 0.0, 0.0};
    const int32_t expected[] = {300, 600, 900};
    for (int call = 0; call < 3; call++) {
        AISquad_IncreaseSuspicion(&squad->task, &at);
        EXPECT_EQ(squad->SuspicionLevel, expected[call]) << call;
        // A call while the block runs changes nothing.
        AISquad_IncreaseSuspicion(&squad->task, &at);
        EXPECT_EQ(squad->SuspicionLevel, expected[call]) << call;
        const bool reacted = squad->eventCount == 1 && squad->events[0].code == AIEVENT_REACTTOSUSPICION;
        EXPECT_EQ(reacted, call == 2) << call;
        if (call == 2) break;
        // The 90-step block runs out on the 90th step; the level holds until then.
        for (int i = 0; i < 90; i++) Step(squad);
        EXPECT_EQ(squad->DisallowIncreaseSuspicionTimer, 0);
        EXPECT_EQ(squad->SuspicionLevel, expected[call]) << call;
    }
    EXPECT_DOUBLE_EQ(squad->events[0].position.x, at.x);
    // Once the block has run out the level falls by one a step.
    for (int i = 0; i < 90; i++) Step(squad);
    Step(squad);
    EXPECT_EQ(squad->SuspicionLevel, 899);
}

// --- Death -----------------------------------------------------------------------------------------------

TEST_F(AISquadTest, TheLastMemberDyingMakesTheSquadDead) {
    AISquad* squad = MakeSquad(2);
    LevelQTaskID_Define(&squad->task, 3301);
    ids_.push_back(3301);
    Task_SendEvent(&squad->task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    char unique[128];
    QTask_GetUniqueName(&squad->task, unique, sizeof(unique));
    const std::string name = std::string(unique) + ".isDead";
    EXPECT_EQ(Script_EvalIntText(name.c_str()), 0);
    HumanAI_GetHuman(Brain(squad, 0))->isDead = 1;
    Step(squad);
    EXPECT_EQ(AISquad_CountMembers(&squad->task), 1);
    EXPECT_FALSE(squad->Dead);
    HumanAI_GetHuman(Brain(squad, 1))->isDead = 1;
    Step(squad);
    EXPECT_EQ(AISquad_CountMembers(&squad->task), 0);
    EXPECT_TRUE(squad->Dead);
    EXPECT_EQ(Script_EvalIntText(name.c_str()), 1);
    Task_SendEvent(&squad->task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
}

TEST_F(AISquadTest, AtMostEightMembersAreFound) {
    AISquad* squad = MakeSquad(9);
    EXPECT_EQ(AISquad_CountMembers(&squad->task), AISQUAD_MAX_MEMBERS);
    EXPECT_EQ(AISquad_GetLeader(&squad->task), Brain(squad, 0)->human);
    EXPECT_TRUE(AISquad_IsTeamLeader(squad, Brain(squad, 0)));
    EXPECT_FALSE(AISquad_IsTeamLeader(squad, Brain(squad, 1)));
}

// --- States ----------------------------------------------------------------------------------------------

TEST_F(AISquadTest, PatrolAndMoveWithoutMembersAnswerZero) {
    AISquad* squad = MakeSquad(0);
    EXPECT_EQ(AISquad_Patrol(squad, 3), 0);
    EXPECT_EQ(AISquad_MoveToNode(squad, 0), 0);
    // Through the script as well.
    const Vec3d at{0.0, 0.0, 0.0};
    UseScript(squad, "SquadTest_nOrder = 10 + AISquad_Patrol(3);");
    AISquad_QueueOwnEvent(squad, AIEVENT_GUNSHOT, at);
    AISquad_DispatchEvents(squad);
    EXPECT_EQ(order_, 10);
}

TEST_F(AISquadTest, SwitchingToPatrolOrAnUnknownStateLeavesNoStateUntilIdle) {
    AISquad* squad = MakeSquad(2);
    const int32_t states[] = {AISQUAD_STATE_PATROL, 42, -1};
    for (int32_t state : states) {
        Step(squad);
        ASSERT_EQ(squad->NumActions, 1);
        AISquad_SwitchState(squad, AISQUAD_STATE_HOLDAREA, AISQUAD_VOICE_NONE);
        EXPECT_EQ(AISquad_GetStateId(&squad->task), AISQUAD_STATE_HOLDAREA);
        AISquad_SwitchState(squad, state, AISQUAD_VOICE_NONE);
        EXPECT_EQ(squad->NumActions, 0) << state;
        Step(squad);
        EXPECT_EQ(AISquad_GetStateId(&squad->task), AISQUAD_STATE_IDLE) << state;
    }
}

// A test state whose start records the transition it was given.
SquadTransition& LastStart() {
    static SquadTransition t;
    return t;
}
int RecordingStart(AISquad*, SquadTransition* t) {
    LastStart() = *t;
    return 1;
}

TEST_F(AISquadTest, TheStackHoldsFourStatesAndEndingTellsTheOldState) {
    AISquad* squad = MakeSquad(1);
    SquadStateEntry entry{};
    entry.start = RecordingStart;
    entry.end = AISquad_EndState;
    entry.event = AISquad_DispatchEvents;
    SquadTransition t{};
    for (int i = 0; i < AISQUAD_MAX_STATES; i++) {
        entry.stateId = AISQUAD_STATE_HOLDAREA + i;
        EXPECT_EQ(AISquad_PushState(squad, &entry, &t), 1);
    }
    entry.stateId = AISQUAD_STATE_DANGER;
    EXPECT_EQ(AISquad_PushState(squad, &entry, &t), 0) << "a fifth state is not pushed";
    EXPECT_EQ(squad->NumActions, AISQUAD_MAX_STATES);
    SquadTransition leave{};
    leave.newState = AISQUAD_STATE_IDLE;
    AISquad_PopState(squad, &leave);
    EXPECT_EQ(leave.oldState, AISQUAD_STATE_HOLDAREA + 3);
    AISquad_PopAllStates(squad, 0, 1);
    EXPECT_EQ(squad->NumActions, 0);
}

TEST_F(AISquadTest, SwitchingCollectsTheNewStatesArgumentsFromTheEvent) {
    AISquad* squad = MakeSquad(2);
    Step(squad);
    const Vec3d at{12288.0, -4096.0, 0.0};
    SquadEvent e{};
    e.code = AIEVENT_GRENADELAND;
    e.values[0] = 1.0f;
    e.values[1] = 2.0f;
    e.values[2] = 3.0f;
    e.position = at;
    e.receiverCount = 1;
    e.receivers[0] = Task_NewRef(&Brain(squad, 1)->task);
    AISquad_QueueEvent(&squad->task, &e);
    Task_ReleaseRef(e.receivers[0]);
    // The squad's script switches to Danger; the state's start sees the event's position and values.
    UseScript(squad, "AISquad_SwitchState(AISquadState_Danger);");
    SquadTransition seen{};
    // Danger's start comes from the state table; swap in the recording start for this test.
    AISquadStartHandler start = nullptr;
    AISquadRunHandler run = nullptr;
    ASSERT_TRUE(AISquad_GetStateHandlers(AISQUAD_STATE_DANGER, &start, &run));
    AISquad_SetStateHandlers(AISQUAD_STATE_DANGER, RecordingStart, nullptr);
    Step(squad);
    seen = LastStart();
    EXPECT_EQ(seen.newState, AISQUAD_STATE_DANGER);
    EXPECT_EQ(seen.oldState, AISQUAD_STATE_IDLE);
    EXPECT_DOUBLE_EQ(seen.position.x, at.x);
    EXPECT_FLOAT_EQ(seen.values[2], 3.0f);
    EXPECT_EQ(seen.reset, 1);

    // With no state left to end (an unknown state asked for first), the arguments still come from the event.
    Report(squad, Brain(squad, 0), AIEVENT_EXPLOSION, 1, at);
    UseScript(squad, "AISquad_SwitchState(42); AISquad_SwitchState(AISquadState_Danger);");
    LastStart() = SquadTransition{};
    Step(squad);
    AISquad_SetStateHandlers(AISQUAD_STATE_DANGER, start, run);
    EXPECT_EQ(LastStart().newState, AISQUAD_STATE_DANGER);
    EXPECT_DOUBLE_EQ(LastStart().position.x, at.x);
    AISquad_PopAllStates(squad, 0, 1);
}

// --- Saved state ----------------------------------------------------------------------------------------

TEST_F(AISquadTest, TheSavedStackBringsBackTheStateAndItsTarget) {
    AISquad* squad = MakeSquad(2);
    aitest::Target* enemy = MakeTarget(Vec3d{40960.0, 0.0, 0.0}, 2);
    LevelQTaskID_Define(&enemy->obj.task, 3302);
    ids_.push_back(3302);
    // Below Idle, a Leapfrog in the middle of its work: node 4, its target held by reference.
    Step(squad);
    SquadStateEntry entry{};
    entry.stateId = AISQUAD_STATE_LEAPFROG;
    entry.start = RecordingStart;
    entry.end = AISquad_EndState;
    entry.event = AISquad_DispatchEvents;
    const int32_t node = 4, waited = 17;
    std::memcpy(entry.data, &node, sizeof(node));
    std::memcpy(entry.data + 12, &waited, sizeof(waited));
    QTaskRef* ref = Task_NewRef(&enemy->obj.task);
    std::memcpy(entry.data + AISQUAD_LEAPFROG_TARGET_OFFSET, &ref, sizeof(ref));
    SquadTransition t{};
    ASSERT_EQ(AISquad_PushState(squad, &entry, &t), 1);

    AISquad_PackStack(squad);
    // The saved form: 280-byte entries, the state id at 272, the target as its level id, no pointers.
    const uint8_t* saved = squad->savedStack + AISQUAD_SAVED_ENTRY_SIZE;
    int32_t id = 0, targetId = 0, high = -1;
    std::memcpy(&id, saved + 272, 4);
    std::memcpy(&targetId, saved + AISQUAD_LEAPFROG_TARGET_OFFSET, 4);
    std::memcpy(&high, saved + AISQUAD_LEAPFROG_TARGET_OFFSET + 4, 4);
    EXPECT_EQ(id, AISQUAD_STATE_LEAPFROG);
    EXPECT_EQ(targetId, 3302);
    EXPECT_EQ(high, 0);
    for (int b = 256; b < 272; b++) EXPECT_EQ(saved[b], 0) << b;
    const int32_t depth = squad->NumActions;

    // Loading: the states go, the saved list comes back, the stack is rebuilt.
    uint8_t copy[AISQUAD_SAVED_STACK_SIZE];
    std::memcpy(copy, squad->savedStack, sizeof(copy));
    AISquad_PopAllStates(squad, 0, 1);
    std::memcpy(squad->savedStack, copy, sizeof(copy));
    squad->NumActions = depth;
    AISquad_UnpackStack(squad);

    ASSERT_EQ(squad->NumActions, 2);
    EXPECT_EQ(AISquad_GetStateId(&squad->task), AISQUAD_STATE_LEAPFROG);
    SquadStateEntry* top = AISquad_TopState(squad);
    EXPECT_NE(top->start, RecordingStart) << "handlers come from the state table";
    EXPECT_NE(top->run, nullptr);
    EXPECT_EQ(top->end, AISquad_EndState);
    EXPECT_EQ(top->voice, nullptr);
    int32_t gotNode = 0, gotWaited = 0;
    std::memcpy(&gotNode, top->data, 4);
    std::memcpy(&gotWaited, top->data + 12, 4);
    EXPECT_EQ(gotNode, node);
    EXPECT_EQ(gotWaited, waited);
    QTaskRef* back = nullptr;
    std::memcpy(&back, top->data + AISQUAD_LEAPFROG_TARGET_OFFSET, sizeof(back));
    EXPECT_EQ(QTaskRef_GetTask(back), &enemy->obj.task);
    // The squad resumes: the state runs on the next steps.
    Step(squad);
    EXPECT_EQ(AISquad_GetStateId(&squad->task), AISQUAD_STATE_LEAPFROG);
    AISquad_PopAllStates(squad, 0, 1);
}

TEST_F(AISquadTest, ADamagedSavedStackStopsAtTheFirstUnknownState) {
    AISquad* squad = MakeSquad(1);
    std::memset(squad->savedStack, 0, sizeof(squad->savedStack));
    const int32_t ids[] = {AISQUAD_STATE_IDLE, 77, AISQUAD_STATE_HOLDAREA};
    for (int i = 0; i < 3; i++) std::memcpy(squad->savedStack + i * AISQUAD_SAVED_ENTRY_SIZE + 272, &ids[i], 4);
    const int32_t depths[] = {3, 99, -5};
    const int32_t expected[] = {1, 0, 0};
    for (int i = 0; i < 3; i++) {
        squad->NumActions = depths[i];
        AISquad_UnpackStack(squad);
        EXPECT_EQ(squad->NumActions, expected[i]) << depths[i];
        AISquad_PopAllStates(squad, 0, 1);
    }
}

// --- Natives outside a squad script ----------------------------------------------------------------------------

TEST_F(AISquadTest, NativesOutsideASquadScriptDoNothing) {
    EXPECT_EQ(Script_EvalIntText("AISquad_GetEvent()"), 0);
    EXPECT_EQ(Script_EvalIntText("AISquad_Patrol(1)"), 0);
    EXPECT_EQ(Script_EvalIntText("AISquadState_Danger"), 9);
    EXPECT_EQ(Script_EvalIntText("AIType_OnVehicle"), 2);
}

}  // namespace
