// The brain of an AI soldier: its script by level id, its place on the
// graph, the head's look-around, the view cones, the perception's events,
// target memory, node reservations, the voice queue and the saved-state list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ai_test_support.h"
#include "tool_run.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "ai/aicombatactions.h"
#include "ai/aimoveactions.h"
#include "ai/aireactionactions.h"
#include "ai/aisquadcommands.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/patrolpath.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "script/script_load.h"
#include "script/serialize_load.h"
#include "script/script_symbols.h"

namespace {

constexpr double kHumanAIMetre = 4096.0;
constexpr float kHumanAIDegree = float(MATH_PI / 180.0);

// The events a brain receives, recorded in place of its own handler.
std::vector<AIEvent>& HumanAIReceived() {
    static std::vector<AIEvent> events;
    return events;
}
void HumanAIRecordEvent(QTask*, void* data) {
    if (data != nullptr) HumanAIReceived().push_back(*static_cast<const AIEvent*>(data));
}

// An integer script variable's value; -9999 when no symbol has the name.
int32_t HumanAIVariable(const char* name) {
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol(name, &symbol) || symbol == nullptr) return -9999;
    ScriptValue v{};
    Script_ReadSymbol(symbol, &v);
    return v.i;
}

class HumanAITest : public aitest::AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        HumanAIReceived().clear();
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    }
    void TearDown() override {
        if (recording_) TaskType_SetHandler(HumanAI_GetTypeID(), HumanAI_GetSendEventID(), HumanAI_SendEventHandler);
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        Task_Delete(root_);
        AIWorldTest::TearDown();
    }

    // A soldier of team 1 at a point facing +y, with a brain (level id when given) set up as a level load does.
    HumanAI* MakeBrain(const Vec3d& at, int brainId = -1, int graphId = -1) {
        return aitest::MakeSoldierBrain(level_, at, graphId, brainId, &ids_);
    }
    static Human* HumanOf(HumanAI* ai) { return HumanAI_GetHuman(ai); }

    // A graph with a level id and nodes at the given points (ids from 0).
    Graph* MakeGraph(int levelId, const std::vector<Vec3d>& nodes) {
        Graph* g = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root_, nullptr));
        LevelQTaskID_Define(&g->task, levelId);
        ids_.push_back(levelId);
        for (size_t i = 0; i < nodes.size(); i++) {
            Vec3d p = nodes[i];
            Graph_CreateNode("", g, int32_t(i), &p, 0.0f, 1.0f, nullptr, 0.0f, 0);
        }
        return g;
    }

    static void WriteScript(const std::string& name, const std::string& text) {
        std::filesystem::create_directories("AI");
        std::ofstream("AI/" + name) << text;
    }

    void RecordEvents() {
        TaskType_SetHandler(HumanAI_GetTypeID(), HumanAI_GetSendEventID(), HumanAIRecordEvent);
        recording_ = true;
    }

    void RunBrain(HumanAI* ai, int steps) {
        for (int i = 0; i < steps; i++) {
            Task_SendEventNoArg(&ai->task, QTASK_EVENT_RUN);
            step_++;
        }
    }

    QTask* root_ = nullptr;
    std::vector<int> ids_;
    bool recording_ = false;
};

// What play --ai prints as an entry's action: every action the natives and
// the squad's orders queue has its name after start-up, in one style.
TEST_F(HumanAITest, EveryActionHasItsPrintedName) {
    const struct {
        AIActionHandler start;
        const char* name;
    } cases[] = {
        {AIAction_PatrolStart, "patrol"},
        {AIAction_IdleStart, "idle"},
        {AIAction_WalkToNodeStart, "walk-to-node"},
        {AIAction_EnemyDetectionStart, "enemy-detection"},
        {AIAction_OffensiveCombatStart, "offensive-combat"},
        {AIAction_CombatIdleStart, "combat-idle"},
        {AIAction_FireAtTaskStart, "fire-at-task"},
        {AIAction_LookInApproximateEventDirectionStart, "look-in-approximate-event-direction"},
        {AIAction_ActivateStart, "activate"},
        {AIAction_MannedGunStart, "manned-gun"},
        {AIAction_SquadGoToNodeStart, "squad-go-to-node"},
        {AIAction_SquadDangerReactionStart, "squad-danger-reaction"},
    };
    for (const auto& c : cases) {
        AIActionEntry entry{};
        entry.start = c.start;
        EXPECT_STREQ(HumanAI_GetActionName(&entry), c.name);
    }
    AIActionEntry unnamed{};
    EXPECT_STREQ(HumanAI_GetActionName(&unnamed), "action");
    EXPECT_STREQ(HumanAI_GetActionName(nullptr), "none");
}

TEST_F(HumanAITest, TheScriptIsNamedByTheLevelIdWhateverScriptFileSaid) {
    WriteScript("17.qsc", "HumanAI_nEvent = 17;\n");
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0}, 17);
    EXPECT_STREQ(ai->szScriptFile, "MISSION:AI/17.qsc");
    ASSERT_NE(ai->pScript, nullptr);
    EXPECT_EQ(Script_Run(ai->pScript), 1);
    EXPECT_EQ(HumanAIVariable("HumanAI_nEvent"), 17);
    // A reload forgets the order and the accepted codes of the old script.
    ai->events.accepted[AIEVENT_GUNSHOT] = 1;
    ai->anPriorityOrder[0] = AIEVENT_GUNSHOT;
    ai->nPriorityCount = 1;
    Task_SendEvent(&ai->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(ai->nPriorityCount, 0);
    EXPECT_EQ(ai->events.accepted[AIEVENT_GUNSHOT], 0);
    EXPECT_TRUE(ai->isDetectorReady);
}

TEST_F(HumanAITest, WithoutALevelIdThereIsNoScript) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    EXPECT_EQ(ai->pScript, nullptr);
    EXPECT_STREQ(ai->szScriptFile, "MISSION:AI/elsewhere.qsc");
}

TEST_F(HumanAITest, WithoutAGraphTheFirstUpdateNeverComes) {
    WriteScript("18.qsc", "HumanAI_nEvent = 18;\n");
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0}, 18, 77);
    ASSERT_NE(ai->pScript, nullptr);
    EXPECT_EQ(ai->pGraph, nullptr);
    RunBrain(ai, 5);
    EXPECT_EQ(ai->FirstUpdate, 0);
    EXPECT_NE(HumanAIVariable("HumanAI_nEvent"), 18);
}

TEST_F(HumanAITest, WithScriptAndGraphTheFirstUpdateComesOnce) {
    WriteScript("19.qsc", "HumanAI_nEvent = 19;\n");
    Graph* g = MakeGraph(91, {Vec3d{0.0, 0.0, 0.0}, Vec3d{5 * kHumanAIMetre, 0.0, 0.0}});
    HumanAI* ai = MakeBrain(Vec3d{4 * kHumanAIMetre, 0.0, 0.0}, 19, 91);
    ASSERT_EQ(ai->pGraph, &g->task);
    // Placed on the nearest node, which is also home, with its occupancy.
    EXPECT_EQ(ai->nCurrentNodeIndex, 1);
    EXPECT_EQ(ai->nHomeNode, 1);
    EXPECT_FLOAT_EQ(Graph_GetNode(1, g)->occupancy, 20480.0f);
    RunBrain(ai, 1);
    EXPECT_EQ(ai->FirstUpdate, 1);
    // Another node takes the occupancy with it.
    HumanAI_SetCurrentNode(ai, 0);
    EXPECT_FLOAT_EQ(Graph_GetNode(1, g)->occupancy, 0.0f);
    EXPECT_FLOAT_EQ(Graph_GetNode(0, g)->occupancy, 20480.0f);
}

TEST_F(HumanAITest, ReservationsAddAndReleaseTheirCostNeverBelowZero) {
    Graph* g = MakeGraph(92, {Vec3d{0.0, 0.0, 0.0}, Vec3d{8 * kHumanAIMetre, 0.0, 0.0}});
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0}, -1, 92);
    HumanAINodeReservation* r = HumanAI_AddNodeReservation(ai);
    ASSERT_NE(r, nullptr);
    r->nodeId = 1;
    Graph_GetNode(1, g)->occupancy = 1000.0f;
    HumanAI_ReleaseNodeReservations(ai);
    EXPECT_FLOAT_EQ(Graph_GetNode(1, g)->occupancy, 0.0f);
    EXPECT_TRUE(List_IsEmpty(&ai->reservations));
    // The shared pool holds 1280 entries.
    int taken = 0;
    while (HumanAI_AddNodeReservation(ai) != nullptr) taken++;
    EXPECT_EQ(taken, 1280);
    HumanAI_ReleaseNodeReservations(ai);
    EXPECT_NE(HumanAI_AddNodeReservation(ai), nullptr);
    HumanAI_ReleaseNodeReservations(ai);
}

TEST_F(HumanAITest, TheHeadLooksAroundInItsPatternThenPauses) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    ai->nLookPause = 0;
    // Right to 45 degrees, down to -10, left to -45, up to 10, one degree a step.
    HumanAI_UpdateHeadTurn(ai);
    EXPECT_NEAR(ai->vHeadYawTarget, 1.0f * kHumanAIDegree, 1e-4f);
    EXPECT_NEAR(ai->vHeadAngle, 1.0f * kHumanAIDegree, 1e-4f);
    struct Leg {
        int steps;
        float pitchTarget, yawTarget;
        int nextStep;
    };
    const Leg legs[] = {{44, 0.0f, 45.0f, 1}, {10, -10.0f, 45.0f, 2}, {90, -10.0f, -45.0f, 3}};
    for (const Leg& leg : legs) {
        for (int i = 0; i < leg.steps; i++) HumanAI_UpdateHeadTurn(ai);
        EXPECT_NEAR(ai->vHeadPitchTarget, leg.pitchTarget * kHumanAIDegree, 1e-4f);
        EXPECT_NEAR(ai->vHeadYawTarget, leg.yawTarget * kHumanAIDegree, 1e-4f);
        EXPECT_EQ(ai->nLookStep, leg.nextStep);
        EXPECT_EQ(ai->nLookPause, 0);
    }
    for (int i = 0; i < 20; i++) HumanAI_UpdateHeadTurn(ai);
    EXPECT_NEAR(ai->vHeadPitchTarget, 10.0f * kHumanAIDegree, 1e-4f);
    EXPECT_NEAR(ai->vHeadYawTarget, -45.0f * kHumanAIDegree, 1e-4f);
    EXPECT_EQ(ai->nLookStep, 0);
    EXPECT_EQ(ai->nLookPause, 150);
    // The pause turns the head back toward straight, a degree a step.
    const float pitch = ai->vHeadPitch;
    HumanAI_UpdateHeadTurn(ai);
    EXPECT_NEAR(ai->vHeadPitch, pitch - kHumanAIDegree, 1e-4f);
    EXPECT_EQ(ai->nLookPause, 149);
}

TEST_F(HumanAITest, TheHeadStaysStraightWhileATargetIsSeen) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    ai->nLookPause = 0;
    ai->vHeadAngle = 3.0f * kHumanAIDegree;
    ai->isDetection = 1;
    HumanAI_UpdateHeadTurn(ai);
    EXPECT_NEAR(ai->vHeadAngle, 2.0f * kHumanAIDegree, 1e-4f);
    EXPECT_FLOAT_EQ(ai->vHeadYawTarget, 0.0f);
}

TEST_F(HumanAITest, ViewConesTable) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    ai->tConeEyePosition = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&ai->tConeOrientation);
    ai->vView1Alpha = MATH_PI / 4.0;
    ai->vView1Gamma = 50.0 * MATH_PI / 180.0;
    ai->vView1Length = 10 * kHumanAIMetre;
    ai->vView2Alpha = MATH_PI / 4.0;
    ai->vView2Gamma = 80.0 * MATH_PI / 180.0;
    ai->vView2Length = 5 * kHumanAIMetre;
    auto at = [](double side, double forward, double up) { return Vec3d{side, forward, up}; };
    const double m = kHumanAIMetre;
    struct Case {
        Vec3d p;
        bool anglesOnly, inside;
    } cases[] = {
        {at(0, 8 * m, 0), false, true},                 // ahead within cone 1
        {at(0, 12 * m, 0), false, false},               // beyond both lengths
        {at(0, 12 * m, 0), true, true},                 // angles only: any distance
        {at(0, -1 * m, 0), true, false},                // behind
        {at(3 * m * std::tan(0.9), 3 * m, 0), false, true},   // 51.6 degrees aside, near: cone 2
        {at(8 * m * std::tan(0.9), 8 * m, 0), false, false},  // the same angle beyond cone 2's length
        {at(3 * m * std::tan(1.45), 3 * m, 0), false, false}, // 83 degrees aside: outside both
        {at(0, 3 * m, 3 * m * std::tan(0.8)), false, false},  // 45.8 degrees up: outside both
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HumanAI_InViewCones(c.p, ai, c.anglesOnly), c.inside)
            << c.p.x << " " << c.p.y << " " << c.p.z << " anglesOnly " << c.anglesOnly;
    }
}

// The perception's events for one target, by the steps since the first sight.
class HumanAIPerceptionTest : public HumanAITest {
protected:
    HumanAI* Observer(double targetDistance) {
        ai_ = MakeBrain(Vec3d{0.0, 0.0, 0.0});
        ai_->detector.classMask |= aitest::TargetClass();
        ai_->difficulty.vDetectionTimeDistanceFactor = 1.0f;
        ai_->nLookPause = 1000;  // the head stays straight
        Reach(ai_);
        target_ = MakeTarget(Vec3d{0.0, targetDistance, 0.0}, 0);
        RecordEvents();
        return ai_;
    }
    // Runs the perception until the first event; the steps it took.
    int UntilFirstEvent(int limit) {
        for (int i = 0; i < limit; i++) {
            HumanAI_UpdatePerception(ai_);
            step_++;
            if (!HumanAIReceived().empty()) return i;
        }
        return -1;
    }
    // Cones that reach 50 m, as an idle view indoors.
    static void Reach(HumanAI* ai) {
        ai->vView1Length = 50 * kHumanAIMetre;
        ai->vView2Length = 50 * kHumanAIMetre;
    }
    HumanAI* ai_ = nullptr;
    aitest::Target* target_ = nullptr;
};

TEST_F(HumanAIPerceptionTest, AnEnemyAt30MetresIsSomethingSeenFor60StepsThenDetected) {
    Observer(30 * kHumanAIMetre);
    ASSERT_GE(UntilFirstEvent(40), 0);
    AIDetectionEntry* e = AIDetection_FindInList(&ai_->detector.enemies, &target_->obj.task);
    ASSERT_NE(e, nullptr);
    const int32_t firstSeen = e->firstSeenTick;
    // 30 m at factor 1 gives 90 steps of delay, limited to 60.
    int lastSeenSomething = -1, firstDetection = -1, seenSomething = 0;
    for (int i = 0; i < 120 && firstDetection < 0; i++) {
        for (const AIEvent& ev : HumanAIReceived()) {
            const int32_t since = step_ - 1 - firstSeen;
            if (ev.type == AIEVENT_SEENSOMETHING) lastSeenSomething = since, seenSomething++;
            if (ev.type == AIEVENT_ENEMYDETECTION && firstDetection < 0) firstDetection = since;
            EXPECT_NE(ev.type, AIEVENT_ENEMYDETECTION_NO_LOF);
            EXPECT_EQ(ev.source, &target_->obj.task);
            EXPECT_EQ(ev.team, 0);
        }
        HumanAIReceived().clear();
        HumanAI_UpdatePerception(ai_);
        step_++;
    }
    for (const AIEvent& ev : HumanAIReceived()) {
        if (ev.type == AIEVENT_ENEMYDETECTION && firstDetection < 0) firstDetection = step_ - 1 - firstSeen;
    }
    // Something seen (whenever a sight test finds the target again) up to the 60th step, never after;
    // detection at the first sight from the 60th step on (sight is tested every 8 passes of 4 steps).
    EXPECT_GE(seenSomething, 2);
    EXPECT_LT(lastSeenSomething, 60);
    EXPECT_GE(lastSeenSomething, 60 - 32);
    EXPECT_GE(firstDetection, 60);
    EXPECT_LE(firstDetection, 60 + 32);
    // Detection leaves the brain alert for 150 steps (counted down once by the step that follows).
    EXPECT_GE(ai_->nIgnoreVisibilityFactorTimer, 149);
    // While something is seen the target position is where it was seen.
    EXPECT_NEAR(ai_->tTargetPosition.y, 30 * kHumanAIMetre, 1.0);
}

TEST_F(HumanAIPerceptionTest, AnEnemyWithinTwoAndAHalfMetresIsDetectedAtOnce) {
    Observer(2 * kHumanAIMetre);
    ASSERT_GE(UntilFirstEvent(40), 0);
    ASSERT_FALSE(HumanAIReceived().empty());
    EXPECT_EQ(HumanAIReceived()[0].type, AIEVENT_ENEMYDETECTION);
    EXPECT_EQ(ai_->nIgnoreVisibilityFactorTimer, 150);
}

TEST_F(HumanAIPerceptionTest, ADeadFriendInSightIsReported) {
    ai_ = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    ai_->detector.classMask |= aitest::TargetClass();
    Reach(ai_);
    target_ = MakeTarget(Vec3d{0.0, 5 * kHumanAIMetre, 0.0}, 1);
    target_->info.alive = 0;
    RecordEvents();
    ASSERT_GE(UntilFirstEvent(40), 0);
    EXPECT_EQ(HumanAIReceived()[0].type, AIEVENT_FRIENDLYDETECTION);
    EXPECT_EQ(HumanAIReceived()[0].flags, AIEVENT_FLAG_NOTSELF);
}

TEST_F(HumanAIPerceptionTest, TheTargetPositionIsForgottenAfter300StepsWithoutTarget) {
    ai_ = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    ai_->tTargetPosition = Vec3d{1.0, 2.0, 3.0};
    ai_->tReferencePosition = Vec3d{1.0, 2.0, 3.0};
    for (int i = 0; i < 300; i++) HumanAI_UpdatePerception(ai_);
    EXPECT_EQ(ai_->nForgetCounter, 300);
    EXPECT_DOUBLE_EQ(ai_->tReferencePosition.y, 2.0);
    HumanAI_UpdatePerception(ai_);
    EXPECT_DOUBLE_EQ(ai_->tReferencePosition.y, 0.0);
    EXPECT_DOUBLE_EQ(ai_->tTargetPosition.y, 0.0);
}

TEST_F(HumanAITest, TheVoiceQueueKeepsFiveNamesCutTo31Characters) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    for (const char* name : {"a", "b", "c", "d", "a_name_longer_than_thirty_one_characters", "f"}) {
        HumanAI_QueueVoice(ai, name);
    }
    EXPECT_EQ(ai->nVoiceQueueCount, 5);
    EXPECT_STREQ(ai->aszVoiceQueue[4], "a_name_longer_than_thirty_one_c");
    ai->nVoiceTimer = 1;
    HumanAI_PlayQueuedVoice(ai);
    EXPECT_EQ(ai->nVoiceQueueCount, 5);
    ai->nVoiceTimer = 0;
    HumanAI_PlayQueuedVoice(ai);
    EXPECT_EQ(ai->nVoiceQueueCount, 4);
    EXPECT_STREQ(ai->aszVoiceQueue[0], "b");
}

TEST_F(HumanAITest, AnUnknownPatrolPathLeavesTheStackAndAPopOfNothingIsHarmless) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    HumanAI_PushPatrolPath(ai, 4321);
    EXPECT_EQ(ai->nPatrolPathStackPos, 0);
    HumanAI_PopPatrolPath(ai);
    EXPECT_EQ(ai->nPatrolPathStackPos, 0);
}

TEST_F(HumanAITest, TheSavedStateListHas34EntriesInItsOrder) {
    ParamList* list = Serialize_GetParameterList(HumanAI_GetTypeID());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> expected = {"Flags",      "FirstUpdate", "nIgnoreVisibilityFactorTimer",
                                         "CurrentNode", "nCurrentStartNode", "nDestinationNode",
                                         "legalnode1", "legalnode2",  "uselegalnodes",
                                         "nPatrolPathStackPos"};
    for (int i = 0; i < 8; i++) {
        expected.push_back("nCurrentCommandQTaskID" + std::to_string(i));
        expected.push_back("nLastEndCommandQTaskID" + std::to_string(i));
        expected.push_back("nPatroPath" + std::to_string(i));
    }
    ASSERT_EQ(list->count, int(expected.size()));
    for (int i = 0; i < list->count; i++) EXPECT_STREQ(list->entries[i].name, expected[size_t(i)].c_str()) << i;
    EXPECT_EQ(list->entries[0].flags, 7);
    EXPECT_EQ(list->entries[3].flags, 2);
    EXPECT_EQ(list->entries[10].flags, 7);
}

TEST_F(HumanAITest, ARestoredStateKeepsNodeAlertnessAndFlagsAndCreatesAgain) {
    WriteScript("20.qsc", "HumanAI_nEvent = 20;\n");
    Graph* g = MakeGraph(93, {Vec3d{0.0, 0.0, 0.0}, Vec3d{6 * kHumanAIMetre, 0.0, 0.0}});
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0}, 20, 93);
    RunBrain(ai, 1);
    ASSERT_EQ(ai->FirstUpdate, 1);
    HumanAI_SetCurrentNode(ai, 1);
    ai->nIgnoreVisibilityFactorTimer = 77;
    ai->Flags = HUMANAI_FLAG_SIDEKICK;
    ASSERT_EQ(Serialize_Serialize("state.qsc", level_), 1);
    // Changed after the save: the restore brings the saved values back.
    HumanAI_SetCurrentNode(ai, 0);
    ai->nIgnoreVisibilityFactorTimer = 3;
    ai->Flags = 0;
    Serialize_DeSerialize("state.qsc", level_);
    EXPECT_EQ(ai->nCurrentNodeIndex, 1);
    EXPECT_EQ(ai->nIgnoreVisibilityFactorTimer, 77);
    EXPECT_EQ(ai->Flags, HUMANAI_FLAG_SIDEKICK);
    EXPECT_EQ(ai->nDestinationNode, 1);
    // The occupancy followed the node back; the creation comes again on the next step.
    EXPECT_FLOAT_EQ(Graph_GetNode(0, g)->occupancy, 0.0f);
    EXPECT_FLOAT_EQ(Graph_GetNode(1, g)->occupancy, 20480.0f);
    EXPECT_EQ(ai->FirstUpdate, 0);
    RunBrain(ai, 1);
    EXPECT_EQ(ai->FirstUpdate, 1);
}

// A patrol under way when the game was saved is offered again on loading: a
// cursor that had a current command goes on at that command; one without
// (its command gone) stays below a new cursor that starts the path from its
// first command. (Waits of 1000 and 2000 steps: the cursor stays where it is put.)
TEST_F(HumanAITest, ARestoredPatrolGoesOnAtItsCommandOrFromTheFirst) {
    struct Case {
        const char* name;
        int savedCommand;  // index of the cursor's current command at the save, -1 none
        int32_t resumedParameter;
        int32_t cursors;
    };
    const Case cases[] = {{"at its command", 1, 2000, 1}, {"no command: from the first", -1, 1000, 2}};
    WriteScript("21.qsc", "HumanAI_nEvent = 21;\n");
    MakeGraph(94, {Vec3d{0.0, 0.0, 0.0}, Vec3d{6 * kHumanAIMetre, 0.0, 0.0}});
    PatrolPath* path = reinterpret_cast<PatrolPath*>(Task_Create(PatrolPath_Type, root_, nullptr));
    LevelQTaskID_Define(&path->base.obj.task, 610);
    ids_.push_back(610);
    PatrolPathCommand* commands[2] = {};
    for (int i = 0; i < 2; i++) {
        commands[i] = reinterpret_cast<PatrolPathCommand*>(
            Task_Create(PatrolPathCommand_Type, &path->base.obj.task, nullptr));
        LevelQTaskID_Define(&commands[i]->task, 611 + i);
        ids_.push_back(611 + i);
        commands[i]->command = PATROLPATHCOMMAND_DELAY;
        commands[i]->parameter = 1000 * (i + 1);
        Task_SendEvent(&commands[i]->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    Task_SendEvent(&path->base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEventNoArg(&path->base.obj.task, QTask_GetUpdateInternalDataAfterLoadEvent());
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0}, 21, 94);
    RunBrain(ai, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HumanAI_ClearAllActions(ai);
        while (ai->nPatrolPathStackPos > 0) HumanAI_PopPatrolPath(ai);
        HumanAI_PushPatrolPath(ai, 610);
        ASSERT_EQ(ai->nPatrolPathStackPos, 1);
        ai->patrol[0].cursor.current = c.savedCommand >= 0 ? commands[c.savedCommand] : nullptr;
        ai->nDestinationNode = 1;
        ASSERT_EQ(Serialize_Serialize("state.qsc", level_), 1);
        Serialize_DeSerialize("state.qsc", level_);
        RunBrain(ai, 2);
        ASSERT_EQ(ai->nPatrolPathStackPos, c.cursors);
        const PatrolPathCommand* now = ai->patrol[ai->nPatrolPathStackPos - 1].cursor.current;
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->parameter, c.resumedParameter);
    }
}

TEST_F(HumanAITest, ADrivenBrainHandsItsChannelsOver) {
    HumanAI* ai = MakeBrain(Vec3d{0.0, 0.0, 0.0});
    float channels[HUMANAI_CHANNELS] = {};
    channels[4] = 1.0f;
    HumanAI_SetChannels(ai, channels);
    RunBrain(ai, 1);
    EXPECT_FLOAT_EQ(ai->avLastChannel[4], 1.0f);
    EXPECT_FLOAT_EQ(ai->avChannel[4], 0.0f);
}

}  // namespace

// --- End to end: the play command's --ai lines on mission 5 ------------------------------------

namespace {

// Mission 5 in a folder of its own (the sample data linked in): soldier 30's brain (17) walks
// its patrol round and looks around while the player is out of sight, 150 m away; at step 330,
// while the guard stands on node 2 looking east at node 3, the console puts the player 20 m
// ahead of it beyond the glass wall, under the hall's lamps.
class HumanAIPlayTest : public aitest::SampleDataTest {};

// The step of a "STEP: ai 17 ..." line, -1 for another line.
long HumanAIPlayStep(const std::string& line) {
    long step = -1;
    int id = -1, used = 0;
    if (std::sscanf(line.c_str(), "%ld: ai %d %n", &step, &id, &used) == 2 && used > 0 && id == 17) return step;
    return -1;
}

// The "CODE:VERDICT" entries of a line's events field (none for "-").
std::vector<std::pair<int, std::string>> HumanAIPlayEvents(const std::string& line) {
    std::vector<std::pair<int, std::string>> events;
    const size_t at = line.find(" events ");
    if (at == std::string::npos) return events;
    std::istringstream field(line.substr(at + 8, line.find(' ', at + 8) - (at + 8)));
    for (std::string item; std::getline(field, item, ',');) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        events.emplace_back(std::atoi(item.c_str()), item.substr(colon + 1));
    }
    return events;
}

// A gunshot (15) or its flash (39) turned away by the team test (0x040): the guard's own
// rounds, or a friend's, once he fights back; only the enemy's shots are his news.
bool HumanAIPlayIsOwnSideShot(int code, const std::string& verdict) {
    return (code == 15 || code == 39) && verdict == "0x040";
}

// Nothing in sight: the guard's head runs its look-around pattern (45 degrees to the right, then
// the whole pattern and its pause) and his view stays the idle one while he walks his round. With
// the player 20 m ahead beyond the glass wall he first only sees something (code 26), then, after
// his reaction delay (at 20 m at least 2 x 0.12 x 30 = 7 steps, the type's
// DetectionTimeDistanceFactor being 0.12), detects him; the glass lets the sight through but not
// the guard's rifle rounds, so the detection comes without a line of fire (code 33), never as 21.
// The guard's script takes both codes (queued): what he only glimpses he turns to look at, which
// leaves the patrol, and the detection starts his combat actions, after which the look-around
// ends with the head held straight. Without a line of fire his squad does not turn tense, so the
// view stays the idle one.
TEST_F(HumanAIPlayTest, TheGuardLooksAroundUntilThePlayerStandsInView) {
    constexpr long kPop = 330;
    constexpr int kSteps = 450;
    const tv::ToolRun run =
        tv::RunTool("play Level5 --ai 17 --steps 450 --at '330:eval Human_PopPosition(0, 44.0, 16.0, 0.0)'");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    int lines = 0;
    bool right = false, pause = false;
    long firstSeen = -1, firstDetected = -1, seenRun = -1, detectedRun = -1;
    for (std::string line; std::getline(in, line);) {
        const long step = HumanAIPlayStep(line);
        if (step < 0) continue;
        lines++;
        if (seenRun < 0 && line.find(" script 26 ") != std::string::npos) seenRun = step;
        if (detectedRun < 0 && line.find(" script 33 ") != std::string::npos) detectedRun = step;
        if (seenRun >= 0) {
            EXPECT_EQ(line.find(" action patrol "), std::string::npos) << "the look at the glimpse left the patrol: " << line;
        }
        if (detectedRun >= 0 && step > detectedRun) {
            EXPECT_NE(line.find(" head 0.0 0.0 "), std::string::npos) << "no look-around once detected: " << line;
        }
        EXPECT_EQ(line.find(" view combat"), std::string::npos) << "no line of fire, no tense squad: " << line;
        right = right || line.find(" target 0.0 45.0 ") != std::string::npos;
        pause = pause || line.find(" target 10.0 -45.0 pause 150 ") != std::string::npos;
        for (const auto& [code, verdict] : HumanAIPlayEvents(line)) {
            EXPECT_NE(code, 21) << "a line of fire through the glass: " << line;
            if (code != 26 && code != 33) continue;
            EXPECT_GE(step, kPop) << "seen before the player came: " << line;
            EXPECT_EQ(verdict, "queued") << line;
            if (code == 26 && firstSeen < 0) firstSeen = step;
            if (code == 33 && firstDetected < 0) firstDetected = step;
        }
        if (step < kPop) {
            EXPECT_NE(line.find(" action patrol "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(lines, kSteps);
    EXPECT_TRUE(right) << run.out;
    EXPECT_TRUE(pause) << run.out;
    ASSERT_GE(firstSeen, kPop) << run.out;
    ASSERT_GE(firstDetected, kPop) << run.out;
    EXPECT_GE(firstDetected - firstSeen, 7) << run.out;
    // Each accepted code runs the script the step after it was queued.
    EXPECT_EQ(seenRun, firstSeen + 1) << run.out;
    EXPECT_EQ(detectedRun, firstDetected + 1) << run.out;
}

// The player, brought 30 m ahead of the guard at his post (along his heading, through the doorway
// 0.25 m inside its south post), fires once. At 30 m a figure in the hall's lamplight is beyond his
// idle sight (35 m x visibility 0.635), but the muzzle flash is seen (39, queued) and names its
// shooter: in the same step the shooter becomes a target he has glimpsed and reported, so that
// his squad turns tense and he looks with the combat view while his reaction delay runs,
// seen-something (26) every step until he has detected (21) the shooter with a clear line through
// the doorway. His script takes the detection the step after.
TEST_F(HumanAIPlayTest, AShooterThirtyMetresAheadIsGlimpsedThenDetected) {
    constexpr long kShot = 4;
    const tv::ToolRun run =
        tv::RunTool("play Level5 --ai 17 --steps 120 --at '2:eval Human_PopPosition(0, 43.8, 34.3, 0.0)' --hold 4:Ctrl");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    long flash = -1, firstSeen = -1, lastSeen = -1, detected = -1, detectedRun = -1, combat = -1;
    for (std::string line; std::getline(in, line);) {
        const long step = HumanAIPlayStep(line);
        if (step < 0) continue;
        if (combat < 0 && line.find(" view combat ") != std::string::npos) combat = step;
        if (detectedRun < 0 && detected >= 0 && line.find(" script 21 ") != std::string::npos) detectedRun = step;
        for (const auto& [code, verdict] : HumanAIPlayEvents(line)) {
            if (code != 39 && code != 26 && code != 21) continue;
            if (HumanAIPlayIsOwnSideShot(code, verdict)) continue;
            EXPECT_EQ(verdict, "queued") << line;
            if (code == 39 && flash < 0) flash = step;
            if (code == 26 && detected < 0) {
                if (firstSeen < 0) firstSeen = step;
                lastSeen = step;
            }
            if (code == 21 && detected < 0) detected = step;
        }
    }
    EXPECT_EQ(flash, kShot) << run.out.substr(0, 3000);
    ASSERT_EQ(firstSeen, flash) << run.out.substr(0, 3000);
    ASSERT_GT(detected, firstSeen) << run.out.substr(0, 6000);
    EXPECT_EQ(lastSeen, detected - 1) << run.out.substr(0, 6000);
    EXPECT_EQ(detectedRun, detected + 1) << run.out.substr(0, 6000);
    EXPECT_GT(combat, flash) << run.out.substr(0, 6000);
    EXPECT_LT(combat, detected) << run.out.substr(0, 6000);
}

// The player brought onto the guard's side of the wall, 12 m north of him beyond the crates,
// fires once: the guard hears the gunshot (15) and sees its flash, which names the shooter; 12 m
// away in his sight, the shooter is detected in that same step with a clear line of fire (21,
// never 33) without a seen-something first, every code queued, and his script runs for the
// detection the step after it came.
TEST_F(HumanAIPlayTest, TheGuardDetectsAShooterOnHisSideOfTheWall) {
    constexpr long kShot = 50;
    const tv::ToolRun run = tv::RunTool(
        "play Level5 --ai 17 --steps 200 --at '20:eval Human_PopPosition(0, 18.0, 31.0, 0.0)' --hold 50:Ctrl");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    long heard = -1, seen = -1, detected = -1, detectedRun = -1;
    for (std::string line; std::getline(in, line);) {
        const long step = HumanAIPlayStep(line);
        if (step < 0) continue;
        for (const auto& [code, verdict] : HumanAIPlayEvents(line)) {
            EXPECT_NE(code, 33) << "nothing stands between them: " << line;
            if (code != 15 && code != 21 && code != 26) continue;
            if (HumanAIPlayIsOwnSideShot(code, verdict)) continue;
            EXPECT_EQ(verdict, "queued") << line;
            if (code == 15 && heard < 0) heard = step;
            if (code == 26 && seen < 0) seen = step;
            if (code == 21 && detected < 0) detected = step;
        }
        if (detectedRun < 0 && line.find(" script 21 ") != std::string::npos) detectedRun = step;
    }
    EXPECT_EQ(heard, kShot) << run.out;
    EXPECT_EQ(detected, heard) << run.out;
    EXPECT_EQ(seen, -1) << run.out;
    EXPECT_EQ(detectedRun, detected + 1) << run.out;
}

}  // namespace
