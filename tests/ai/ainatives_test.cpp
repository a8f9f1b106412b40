// The AI script natives: unit conversions and limits of the settings, the
// accuracy curve's exponents, the event priority order, the argument-count
// rule, the script values, the idle-animation draw, the event readers, the
// alarm actions, the call for backup and the registration of every name.
// Expected values are worked out from metres (4096 units), degrees
// (0.0174533 rad), seconds (30 steps) and percent.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ai/aiconstants.h"
#include "ai/ainatives.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "ai_test_support.h"
#include "core/levelid.h"
#include "core/param.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

namespace {

using aitest::AIWorldTest;

constexpr double AINAT_METRE = 4096.0;
// Ninety degrees in radians. It serves both as a plain conversion of 90 degrees and as the ceiling
// that the combat cone case expects when a script asks for 120.
constexpr double AINAT_HALF_PI = 1.5707963267948966;

// The test action: its start leaves it on the stack, updating.
void AINativesTest_Update(HumanAI*, AIActionEntry*) {}
void AINativesTest_Start(HumanAI*, AIActionEntry* entry) { entry->update = AINativesTest_Update; }

// A wait-like action native built only from the shared helpers: (seconds, flags).
struct AINativesTestWaitArgs {
    // The seconds argument after conversion at 30 steps a second, so a script's 1.5 is stored as
    // 45. The queueing test reads it back from the record of the top action.
    int32_t steps;
};
// Follows the order of an action native: check the call, take a record, fill it, push it.
// AINatives_Begin is given the expected count of 2 and yields null when the call must not act, so
// a call with one argument leaves the action stack empty. Whatever path is taken, the caller gets
// its own result pointer back.
ScriptValue* AINativesTest_WaitNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 2);
    if (ai == nullptr) return result;
    AIActionRecord* record = AINatives_TakeRecord(ai);
    if (record == nullptr) return result;
    // The arguments are written before the push, so the record is complete by the time it is
    // handed over with its start handler.
    AINatives_Args<AINativesTestWaitArgs>(record)->steps = AINatives_SecondsToSteps(AINatives_RealArg(0, ctx));
    AINatives_Push(AINativesTest_Start, record, AINatives_FlagsArg(ctx));
    return result;
}

// Gives each test a soldier of team 1 with a brain of its own. The tests feed that brain small
// scripts and then read its fields directly, so a native is exercised through the script call and
// judged by the state it leaves.
class AINativesTest : public AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        ScriptSymbol* symbol = nullptr;
        // TearDown does not unregister this name, so a later test in the same process can find it
        // already there. The lookup keeps it from being registered a second time.
        if (!Script_FindSymbol("AINativesTest_Wait", &symbol)) {
            Script_RegisterFunction("AINativesTest_Wait", AINativesTest_WaitNative, 2);
        }
        // The scripts are written to this directory relative to the working directory, and an
        // ofstream does not create missing directories: without this line the files could not be
        // opened.
        std::filesystem::create_directories("AI");
        QTask* task = Task_Create(HumanSoldier_GetTypeID(), level_, nullptr);
        soldier_ = reinterpret_cast<HumanSoldier*>(task);
        soldier_->human.Team = 1;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        // The brain is created with the soldier's task as its parent, so the soldier has to exist
        // first.
        QTask* brain = Task_Create(HumanAI_Type, task, nullptr);
        Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
        soldier_->human.isInWorld = 1;
        ai_ = HumanAI_FromTask(brain);
        ASSERT_NE(ai_, nullptr);
        // The eye stands 1.65 m up with an identity orientation, looking along +y. Event points
        // placed at the same height therefore have plain distances: 30 m along y reads as 30 m,
        // with no height difference mixed in.
        ai_->tEyePosition = Vec3d{0.0, 0.0, 1.65 * AINAT_METRE};
        Matrix_SetIdentity(&ai_->tEyeOrientation);
        ai_->FirstUpdate = 1;
        // The record of sent events is reached without naming a brain, so it is shared between
        // tests. Clearing it here lets the backup test count from 0.
        HumanAI_ClearSentEvents();
    }
    void TearDown() override {
        // The soldier goes before the base fixture takes down its own part of the world. The
        // brain, created under the soldier, is not deleted separately here.
        Task_Delete(&soldier_->human.bone.model.base.obj.task);
        AIWorldTest::TearDown();
    }

    // Gives the brain a script of these lines (compiled, as the game runs them).
    void UseScript(const std::string& text) {
        // Static, so the numbering runs on across the tests of a process and no script takes the
        // file name of an earlier one.
        static int serial = 0;
        const std::string name = "AI/ainatives_" + std::to_string(++serial) + ".qsc";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the loader opens it.
        std::ofstream(name) << text << "\n";
        // The brain holds one script at a time. The old one is freed before its pointer is
        // overwritten, which lets a test call this repeatedly.
        if (ai_->pScript != nullptr) Script_Free(ai_->pScript);
        ai_->pScript = Script_Load(name.c_str());
        ASSERT_NE(ai_->pScript, nullptr) << text;
    }
    // The same on the tree interpreter (a source script, as the tools run it).
    void UseSourceScript(const std::string& text) {
        static int serial = 0;
        // The prefix differs from the one in UseScript because the two counters are separate and
        // would otherwise produce the same names.
        const std::string name = "AI/ainatives_source_" + std::to_string(++serial) + ".qsc";
        std::ofstream(name) << text << "\n";
        if (ai_->pScript != nullptr) Script_Free(ai_->pScript);
        ai_->pScript = Script_LoadSource(name.c_str());
        ASSERT_NE(ai_->pScript, nullptr) << text;
    }
    // One script run as the creation run (an event without position), true when an action started.
    bool RunCreate() { return HumanAI_RunSyntheticEvent(ai_, AIEVENT_CREATE, -1); }
    // Replaces the script but leaves the brain's other fields as they are, so settings from
    // successive calls in one test add up. The accuracy and flag tests depend on this. Whether an
    // action started is not reported; use UseScript and RunCreate when that matters.
    void Run(const std::string& text) {
        UseScript(text);
        RunCreate();
    }
    // Queues an event of the code at a point and runs the script for it at priority 0.
    void RunFor(int32_t code, const Vec3d& at, QTask* second = nullptr) {
        // Walks one event through the steps by hand: rank its code, queue it, link it under that
        // code, run the script, drop it. The final drop matters to callers that loop, since the
        // next run should see its own event and not the previous one.
        AIEvent e{};
        e.type = code;
        // The event holds a pointer to the caller's point rather than a copy. The point stays
        // alive for the whole of this call because it is bound to the parameter.
        e.position = &at;
        e.object = second;
        // In a fresh brain this puts the code at rank 0, matching the priority passed to the
        // script run below. Repeating it for the same code is harmless, because the order keeps
        // the first place and ignores duplicates.
        HumanAI_SetEventPriority(ai_, code);
        HumanAIQueuedEvent* entry = HumanAI_QueueEvent(ai_, &e);
        ASSERT_NE(entry, nullptr);
        List_AddTail(&entry->link, &ai_->events.queues[code]);
        HumanAI_RunEventScript(ai_, code, 0);
        HumanAI_DropEvents(ai_, code);
    }

    HumanSoldier* soldier_ = nullptr;
    HumanAI* ai_ = nullptr;
};

// --- Settings ---------------------------------------------------------------------------------------

TEST_F(AINativesTest, SettersConvertAndLimitTheirValues) {
    // The readers are lambdas without captures, which convert to plain function pointers, and they
    // widen float fields to double so one table covers both kinds. A tolerance of 0 demands the
    // exact value and suits limits such as a hearing factor of 2 cut to 1. Limits differ by
    // setting: 120 degrees is cut to 90 for the combat cone but kept for the investigate cone.
    struct Case {
        const char* call;
        double (*read)(const HumanAI*);
        double expected;
        double tolerance;
    } cases[] = {
        {"AIFunction_SetViewAlpha(90)", [](const HumanAI* a) { return a->vView1Alpha; }, AINAT_HALF_PI, 1e-5},
        {"AIFunction_SetSecondaryViewGamma(45)", [](const HumanAI* a) { return a->vView2Gamma; }, 0.7853985, 1e-5},
        {"AIFunction_SetViewLength(50)", [](const HumanAI* a) { return a->vView1Length; }, 50 * AINAT_METRE, 1e-6},
        {"AIFunction_SetCombatViewCone1Alpha(120)",
         [](const HumanAI* a) { return double(a->difficulty.vCombatView1Alpha); }, AINAT_HALF_PI, 1e-6},
        {"AIFunction_SetIdleViewCone2Alpha(-10)",
         [](const HumanAI* a) { return double(a->difficulty.vIdleView2Alpha); }, 0.0, 0.0},
        {"AIFunction_SetInvestigateViewCone1Alpha(120)",
         [](const HumanAI* a) { return double(a->difficulty.vInvView1Alpha); }, 120 * 0.0174533, 1e-5},
        {"AIFunction_SetInvestigateViewCone2Length(12)",
         [](const HumanAI* a) { return double(a->difficulty.vInvView2Length); }, 12 * AINAT_METRE, 1e-3},
        {"AIFunction_SetMinDelayBetweenFiring(0.5)",
         [](const HumanAI* a) { return double(a->difficulty.vMinFireInterval); }, 15.0, 1e-5},
        {"AIFunction_SetGrenadeThrowProb(40)",
         [](const HumanAI* a) { return double(a->difficulty.vGrenadeThrowProb); }, 0.4, 1e-6},
        {"AIFunction_SetHitRecoilThreshold(7)",
         [](const HumanAI* a) { return double(a->difficulty.vHitAnimThreshold); }, 7.0, 0.0},
        {"AIFunction_SetHearingRangeFactor(2)", [](const HumanAI* a) { return double(a->vHearingFactor); }, 1.0, 0.0},
        {"AIFunction_SetHearingRangeFactor(-1)", [](const HumanAI* a) { return double(a->vHearingFactor); }, 0.0, 0.0},
        {"AIFunction_SetMaxRangeAccuracy(150)",
         [](const HumanAI* a) { return double(a->difficulty.vMaxRangeAccuracy); }, 1.0, 0.0},
        {"AIFunction_SetMinRangeAccuracy(0)",
         [](const HumanAI* a) { return double(a->difficulty.vMinRangeAccuracy); }, 0.01, 1e-7},
        {"AIFunction_SetAccuracyMaxRange(0)",
         [](const HumanAI* a) { return double(a->difficulty.vAccuracyMaxRange); }, 1.0, 0.0},
    };
    // The brain is not reset between cases. The hearing factor is the one field used twice, and
    // its expected values differ (1, then 0), so the second case cannot pass on what the first one
    // left behind.
    for (const Case& c : cases) {
        Run(std::string(c.call) + ";");
        EXPECT_NEAR(c.read(ai_), c.expected, c.tolerance) << c.call;
    }
}

// The hit points live in two places, the brain's difficulty and the soldier's damage limit, and
// the native must keep them equal. The number is passed through without conversion.
TEST_F(AINativesTest, HitPointsReachTheHumansDamageLimit) {
    Run("AIFunction_SetHitPoints(250);");
    EXPECT_FLOAT_EQ(ai_->difficulty.vHitPoints, 250.0f);
    EXPECT_FLOAT_EQ(soldier_->human.damage.maxDamage, 250.0f);
}

// Both exponents follow every range and accuracy change: the curve passes through
// the medium accuracy at the medium range and the maximum one at the maximum range.
TEST_F(AINativesTest, AccuracyRangesRecomputeBothExponents) {
    // The accuracies come first and the ranges last, so the final factors are right only if a
    // range change recomputes them too. In world units 20 m is 81920 and 60 m is 245760.
    Run("AIFunction_SetMinRangeAccuracy(40); AIFunction_SetMedRangeAccuracy(80); AIFunction_SetMaxRangeAccuracy(20);"
        "AIFunction_SetAccuracyMedRange(20); AIFunction_SetAccuracyMaxRange(60);");
    const HumanAIDifficulty& c = ai_->difficulty;
    EXPECT_FLOAT_EQ(c.vAccuracyMedRange, 81920.0f);
    EXPECT_FLOAT_EQ(c.vAccuracyMaxRange, 245760.0f);
    // Each factor is a growth per world unit: 0.4 multiplied by it 81920 times gives 0.8. It
    // differs from 1 by only about 8.5e-6, so the tolerance has to be far smaller than that for
    // the check to mean anything.
    EXPECT_NEAR(c.vRangeFactor1, std::pow(0.8 / 0.4, 1.0 / 81920.0), 1e-7);
    EXPECT_NEAR(c.vRangeFactor2, std::pow(0.2 / 0.8, 1.0 / (245760.0 - 81920.0)), 1e-7);
    // Changing the medium range alone moves both.
    const float before1 = c.vRangeFactor1, before2 = c.vRangeFactor2;
    // The accuracies of the first run still hold, giving the ratios 2 and 0.25. Moving the medium
    // range to 40 m makes the first span 163840 units and shrinks the second from 163840 to 81920.
    Run("AIFunction_SetAccuracyMedRange(40);");
    EXPECT_NE(c.vRangeFactor1, before1);
    EXPECT_NE(c.vRangeFactor2, before2);
    EXPECT_NEAR(c.vRangeFactor1, std::pow(2.0, 1.0 / 163840.0), 1e-7);
    EXPECT_NEAR(c.vRangeFactor2, std::pow(0.25, 1.0 / (245760.0 - 163840.0)), 1e-7);
}

// --- The priority order and the argument count ------------------------------------------------------

TEST_F(AINativesTest, EventPriorityKeepsTheFirstPlaceAndRefusesUnknownCodes) {
    // Of the five calls two take effect: 15 goes to place 0 and 32 to place 1. The repeated
    // gunshot keeps its place, and 47 and -1 fall just outside the valid codes 0 to 46.
    Run("AIFunction_SetEventPriority(AIEVENT_GUNSHOT); AIFunction_SetEventPriority(AIEVENT_PATROLCOMMANDPROCESSED);"
        "AIFunction_SetEventPriority(AIEVENT_GUNSHOT); AIFunction_SetEventPriority(47);"
        "AIFunction_SetEventPriority(-1);");
    ASSERT_EQ(ai_->nPriorityCount, 2);
    EXPECT_EQ(ai_->anPriorityOrder[0], 15);
    EXPECT_EQ(ai_->anPriorityOrder[1], 32);
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 15), 0);
}

TEST_F(AINativesTest, AWrongArgumentCountDoesNothing) {
    const char* calls[] = {
        "AIFunction_SetViewAlpha(90, 1)",     "AIFunction_SetViewAlpha()",
        "AIFunction_SetEventPriority(15, 16)", "AIFunction_SetScriptIntegerValue(1)",
        "AIFunction_SetSideKick()",            "AIFunction_SetCombatViewCone1Length(10, 10)",
        "AIFunction_SetGunnerID(3, 4)",        "AINativesTest_Wait(1.5)",
        "AIAction_CallForBackup()",
    };
    const double alpha = ai_->vView1Alpha;
    const float combat = ai_->difficulty.vCombatView1Length;
    // All the fields are checked after every call, not just the one the call names, so a refused
    // call that disturbs another setting is noticed as well. The two view values are compared with
    // what they were before the loop, the rest with their values in a fresh brain.
    for (const char* call : calls) {
        Run(std::string(call) + ";");
        EXPECT_EQ(ai_->vView1Alpha, alpha) << call;
        EXPECT_EQ(ai_->nPriorityCount, 0) << call;
        EXPECT_EQ(ai_->anScriptInt[1], 0) << call;
        EXPECT_EQ(ai_->Flags & HUMANAI_FLAG_SIDEKICK, 0u) << call;
        EXPECT_EQ(ai_->difficulty.vCombatView1Length, combat) << call;
        EXPECT_EQ(ai_->nGunnerID, -1) << call;
        EXPECT_EQ(HumanAI_CountActions(ai_), 0) << call;
    }
}

// The tree interpreter evaluates each argument as the native reads it: the same values arrive.
TEST_F(AINativesTest, SourceScriptsPassTheSameArguments) {
    // The arguments are expressions on purpose. 30 + 15 must arrive as 45 degrees, and slot 0
    // still reads 0, so 0 + 3 selects slot 3 for the value 11.
    UseSourceScript("AIFunction_SetViewAlpha(30 + 15); AIFunction_SetStandActionAnimation(\"walk\");"
                    "AIFunction_SetScriptRealValue(2, 1.25); AIFunction_SetScriptIntegerValue(1, 7, 8);"
                    "AIFunction_SetScriptIntegerValue(AIFunction_GetScriptIntegerValue(0) + 3, 11);");
    RunCreate();
    EXPECT_NEAR(ai_->vView1Alpha, 45 * 0.0174533, 1e-9);
    EXPECT_STREQ(ai_->szAnimationName, "walk");
    EXPECT_DOUBLE_EQ(ai_->avScriptReal[2], 1.25);
    EXPECT_EQ(ai_->anScriptInt[1], 0);  // three arguments: nothing
    EXPECT_EQ(ai_->anScriptInt[3], 11);
}

// --- Values, flags, animations -----------------------------------------------------------------------

TEST_F(AINativesTest, ScriptValuesKeepFourSlotsAndIgnoreOtherIndexes) {
    // The valid indexes are 0 to 3. Writes to 4, -1 and 7 are dropped and a read of 5 gives 0, so
    // slot 0 becomes 42 + 0. Slots 1 and 2 are checked to show that no stray index landed in a
    // neighbour.
    Run("AIFunction_SetScriptIntegerValue(3, 42); AIFunction_SetScriptIntegerValue(4, 7);"
        "AIFunction_SetScriptIntegerValue(-1, 9); AIFunction_SetScriptRealValue(0, 2.5);"
        "AIFunction_SetScriptRealValue(7, 1.5);"
        "AIFunction_SetScriptIntegerValue(0, AIFunction_GetScriptIntegerValue(3) + AIFunction_GetScriptIntegerValue(5));"
        "AIFunction_SetScriptRealValue(1, AIFunction_GetScriptRealValue(0) * 2);");
    EXPECT_EQ(ai_->anScriptInt[3], 42);
    EXPECT_EQ(ai_->anScriptInt[0], 42);  // index 5 reads 0
    EXPECT_EQ(ai_->anScriptInt[1], 0);
    EXPECT_EQ(ai_->anScriptInt[2], 0);
    EXPECT_DOUBLE_EQ(ai_->avScriptReal[0], 2.5);
    EXPECT_DOUBLE_EQ(ai_->avScriptReal[1], 5.0);
}

TEST_F(AINativesTest, FlagsAndBytes) {
    // Two of these natives store the opposite of their argument: a 0 for the view range limit sets
    // the no-limit flag, and a 0 for instant death sets the full head damage byte to 1. The
    // sidekick argument counts as a truth value, so 5 sets the flag just as 1 would.
    Run("AIFunction_SetSideKick(5); AIFunction_LimitViewRange(0); AIFunction_SetInvulnerability(1);"
        "AIFunction_SetInstantDeath(0); AIFunction_SetDeathAnimation(12); AIFunction_SetAlarmAccess(AIALARMACCESS_AFTERCOMBAT);"
        "AIFunction_SetGunnerID(77); AIFunction_SetStandActionAnimation(\"stand_guard_long_name_that_is_cut_at_31\");");
    EXPECT_EQ(ai_->Flags & (HUMANAI_FLAG_SIDEKICK | HUMANAI_FLAG_NO_VIEW_LIMIT),
              HUMANAI_FLAG_SIDEKICK | HUMANAI_FLAG_NO_VIEW_LIMIT);
    EXPECT_EQ(ai_->isInvulnerable, 1);
    EXPECT_EQ(ai_->isFullHeadDamage, 1);
    EXPECT_EQ(ai_->nDeathAnimation, 12);
    EXPECT_EQ(ai_->nAlarmAccess, 1);
    EXPECT_EQ(ai_->nGunnerID, 77);
    EXPECT_STREQ(ai_->szAnimationName, "stand_guard_long_name_that_is_c");  // 31 characters and the end
    // The reverse of the run above, to show that the flags can be cleared again and not just set.
    // Here the non-zero 3 restores the view limit.
    Run("AIFunction_SetSideKick(0); AIFunction_LimitViewRange(3); AIFunction_SetInstantDeath(1);"
        "AIFunction_SetScriptIntegerValue(0, AIFunction_GetGunnerStatus());"
        "AIFunction_SetScriptIntegerValue(1, AIFunction_GetGunnerID());");
    EXPECT_EQ(ai_->Flags & (HUMANAI_FLAG_SIDEKICK | HUMANAI_FLAG_NO_VIEW_LIMIT), 0u);
    EXPECT_EQ(ai_->isFullHeadDamage, 0);
    EXPECT_EQ(ai_->anScriptInt[0], 0);  // id 77 names no gun
    EXPECT_EQ(ai_->anScriptInt[1], 77);
}

TEST_F(AINativesTest, AnimationIntervalWithoutSpreadAndTheWeightedDraw) {
    // Both arguments are seconds, a base and a random spread. With a spread of 0 there is nothing
    // to draw and the countdown must be exactly the base of 30 steps.
    Run("AIFunction_SetAnimationInterval(1, 0);");
    EXPECT_EQ(ai_->nIdleAnimBase, 30);
    EXPECT_EQ(ai_->nIdleAnimSpread, 0);
    EXPECT_EQ(ai_->nIdleAnimCountdown, 30);
    Run("AIFunction_SetAnimationInterval(2, 1);");
    EXPECT_EQ(ai_->nIdleAnimBase, 60);
    EXPECT_GE(ai_->nIdleAnimCountdown, 60);
    // A base of 60 steps and a spread of 30 allow 60 to 89; the upper end is excluded.
    EXPECT_LT(ai_->nIdleAnimCountdown, 90);

    Run("AIFunction_SetScriptIntegerValue(0, AIFunction_GetAnimationToPlay());");
    // With no entries in the table the draw answers -1.
    EXPECT_EQ(ai_->anScriptInt[0], -1);
    Run("AIFunction_AddAnimationEntry(5, 0.2); AIFunction_AddAnimationEntry(7, 0.8);");
    struct Case {
        double fraction;
        int32_t expected;
    } weighted[] = {{0.0, 5}, {0.1, 5}, {0.2, 5}, {0.25, 7}, {0.99, 7}};
    // The draw walks the running sum of the weights, 0.2 and then 1.0. A fraction equal to a
    // boundary still belongs to the entry below it, so 0.2 gives 5 while 0.25 gives 7.
    for (const Case& c : weighted) EXPECT_EQ(AINatives_PickAnimation(ai_, c.fraction, 0), c.expected) << c.fraction;
    // Weights summing below 0.01: the draw picks an entry uniformly.
    ai_->aIdleAnim[0].weight = ai_->aIdleAnim[1].weight = 0.0;
    // The fraction is the same in both calls, so the integer alone decides here: with two entries,
    // 4 selects the first and 5 the second.
    EXPECT_EQ(AINatives_PickAnimation(ai_, 0.9, 4), 5);
    EXPECT_EQ(AINatives_PickAnimation(ai_, 0.9, 5), 7);
    // At most five entries.
    Run("AIFunction_AddAnimationEntry(1, 1); AIFunction_AddAnimationEntry(2, 1); AIFunction_AddAnimationEntry(3, 1);"
        "AIFunction_AddAnimationEntry(4, 1);");
    // Two entries were present and four more were offered. The sixth, animation 4, is dropped,
    // which leaves 3 in the last slot.
    EXPECT_EQ(ai_->nIdleAnimCount, 5);
    EXPECT_EQ(ai_->aIdleAnim[4].animation, 3);
}

// --- Actions -----------------------------------------------------------------------------------------

TEST_F(AINativesTest, AnActionNativeQueuesItsArgumentsInSteps) {
    EXPECT_EQ(AINatives_SecondsToSteps(1.5), 45);
    // The conversion truncates toward zero: 0.99 s is 29.7 steps and becomes 29. Negative times
    // are not limited to 0, as the next line shows.
    EXPECT_EQ(AINatives_SecondsToSteps(0.99), 29);
    EXPECT_EQ(AINatives_SecondsToSteps(-1.0), -30);
    UseScript("AINativesTest_Wait(1.5, AIACTIONFLAG_PUSHABLE);");
    EXPECT_TRUE(RunCreate());
    AIActionEntry* top = HumanAI_GetTopAction(ai_);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->record, nullptr);
    EXPECT_EQ(AINatives_Args<AINativesTestWaitArgs>(top->record)->steps, 45);
    EXPECT_EQ(top->flags, AIACTIONFLAG_PUSHABLE);
    // The creation run is started with priority -1, and the entry carries that rank.
    EXPECT_EQ(top->eventPriority, -1);
}

// Entries started for AIEVENT_ALARMON (its rank in the order) end; the others stay.
TEST_F(AINativesTest, RemoveAlarmActionsEndsTheAlarmsEntries) {
    // The order of these two calls fixes the ranks: gunshot gets 0 and the alarm 1. The entries
    // below are built by hand with those ranks, so two of them count as the alarm's.
    HumanAI_SetEventPriority(ai_, AIEVENT_GUNSHOT);
    HumanAI_SetEventPriority(ai_, AIEVENT_ALARMON);
    AIActionEntry* entries[3];
    const int32_t ranks[3] = {0, 1, 1};
    for (int i = 0; i < 3; i++) {
        entries[i] = HumanAI_AllocAction(ai_);
        ASSERT_NE(entries[i], nullptr);
        entries[i]->eventPriority = ranks[i];
        entries[i]->flags = AIACTIONFLAG_PUSHABLE;
        entries[i]->start = AINativesTest_Start;
        HumanAI_StartAction(ai_, entries[i]);
    }
    ASSERT_EQ(HumanAI_CountActions(ai_), 3);
    Run("AIFunction_RemoveAlarmActions();");
    ASSERT_EQ(HumanAI_CountActions(ai_), 1);
    // The survivor is the first entry started, which lay beneath the two removed ones and is now
    // the top.
    EXPECT_EQ(HumanAI_GetTopAction(ai_), entries[0]);
}

TEST_F(AINativesTest, CallForBackupNeedsASeenEnemy) {
    Run("AIAction_CallForBackup(30);");
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0);

    aitest::Target* enemy = MakeTarget(Vec3d{0.0, 20 * AINAT_METRE, 0.0}, 0);
    // Puts the target into the brain's list of enemies directly, without waiting for a detection
    // pass. The target is of team 0 and the soldier of team 1.
    ASSERT_NE(AIDetection_GetEntry(&ai_->detector, &ai_->detector.enemies, &enemy->obj.task), nullptr);
    Run("AIAction_CallForBackup(30);");
    ASSERT_EQ(HumanAI_GetSentEventCount(), 1);
    const AIEvent* sent = HumanAI_GetSentEvent(0);
    EXPECT_EQ(sent->type, AIEVENT_BACKUP_REQUEST);
    EXPECT_EQ(sent->flags, 0x26);
    EXPECT_EQ(sent->team, 1);
    // The argument is in metres: 30 x 4096 = 122880 units.
    EXPECT_FLOAT_EQ(sent->range, 122880.0f);
    // The two task fields have different roles: the object is the enemy being reported, the source
    // is the soldier who calls.
    EXPECT_EQ(sent->object, &enemy->obj.task);
    EXPECT_EQ(sent->source, &soldier_->human.bone.model.base.obj.task);
}

// A node the brain's graph does not hold has no position (its action then pushes nothing).
TEST_F(AINativesTest, NodesOutsideTheGraphHaveNoPosition) {
    Vec3d at{};
    EXPECT_FALSE(AINatives_NodePosition(ai_, 0, &at));  // no graph yet
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), level_, nullptr));
    for (int i = 0; i < 3; i++) {
        // The x coordinate encodes the node's number, so the position returned later also proves
        // that the right node was found.
        const Vec3d p{4096.0 * i, 8192.0, 0.0};
        ASSERT_NE(Graph_CreateNode("", graph, i, &p, 0.0f, 1.0f, nullptr, 0.0f, 0), nullptr);
    }
    ai_->pGraph = &graph->task;
    struct Case {
        int32_t node;
        bool found;
    } cases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {1000000, false}, {INT32_MIN, false}};
    // Node 3 is the first number past the ones created. The extreme values check that a number far
    // outside the range is refused rather than used to reach into the graph.
    for (const Case& c : cases) {
        EXPECT_EQ(AINatives_NodePosition(ai_, c.node, &at), c.found) << c.node;
        if (c.found) {
            EXPECT_DOUBLE_EQ(at.x, 4096.0 * c.node) << c.node;
        }
    }
    // The graph was created under the level and is merely lent to the brain, so the pointer is
    // taken back before teardown begins.
    ai_->pGraph = nullptr;
}

// --- The current event -------------------------------------------------------------------------------

TEST_F(AINativesTest, EventReadersAnswerTheEventBeingHandled) {
    UseScript("AIFunction_SetScriptIntegerValue(0, AIFunction_GetCurrentEventType());"
              "AIFunction_SetScriptRealValue(0, AIFunction_GetEventDistance());"
              "AIFunction_SetScriptIntegerValue(1, AIFunction_IsEventBehind());");
    struct Case {
        const char* what;
        Vec3d at;
        double distance;
        int32_t behind;
    } cases[] = {
        {"ahead, 30 m", Vec3d{0.0, 30 * AINAT_METRE, 1.65 * AINAT_METRE}, 30 * AINAT_METRE, 0},
        {"behind, 10 m", Vec3d{0.0, -10 * AINAT_METRE, 1.65 * AINAT_METRE}, 10 * AINAT_METRE, 1},
        {"beside, 3-4-5", Vec3d{3 * AINAT_METRE, 4 * AINAT_METRE, 1.65 * AINAT_METRE}, 5 * AINAT_METRE, 0},
    };
    // One script serves all the cases and overwrites the same slots. The expected answers for
    // behind run 0, 1, 0, so a value left over from the previous case would fail. The 3-4-5 point
    // lies off to the side but still has a positive y, so it is not behind.
    for (const Case& c : cases) {
        RunFor(AIEVENT_GUNSHOT, c.at);
        EXPECT_EQ(ai_->anScriptInt[0], AIEVENT_GUNSHOT) << c.what;
        EXPECT_NEAR(ai_->avScriptReal[0], c.distance, 1.0) << c.what;
        EXPECT_EQ(ai_->anScriptInt[1], c.behind) << c.what;
    }
}

// A reader outside any event reports a script error and reads 0; nothing breaks.
TEST_F(AINativesTest, EventReadersWithoutAnEventReportAnError) {
    ai_->anScriptInt[0] = 5;
    ScriptValue result{};
    ScriptCallContext call{};
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol("AIFunction_GetCurrentEventType", &symbol));
    HumanAI* saved = AIScript_Context.ai;
    ListHeader pending;
    List_Init(&pending);
    // Sets up a brain with an empty pending list and no event in hand. The reader thus gets as far
    // as looking for the event and fails there, not for want of an AI.
    AIScript_Context = AIScriptContext{ai_, &pending, nullptr, -1};
    // Cleared first, so that a flag of 1 after the call must come from the reader.
    Script_SetErrorFlag(0);
    symbol->fn(&result, symbol->value, &call);
    EXPECT_EQ(result.i, 0);
    EXPECT_EQ(Script_GetErrorFlag(), 1);
    // The pending list is a local variable, so the shared context must stop pointing at it before
    // this test returns.
    AIScript_Context = AIScriptContext{saved, nullptr, nullptr, -1};
    Script_SetErrorFlag(0);
    // Outside a run nothing acts at all.
    ASSERT_TRUE(Script_FindSymbol("AIFunction_SetGunnerID", &symbol));
    symbol->fn(&result, symbol->value, &call);
    EXPECT_EQ(ai_->nGunnerID, -1);
}

// --- Names ---------------------------------------------------------------------------------------

TEST_F(AINativesTest, ConstantsHoldTheirValues) {
    struct Case {
        const char* name;
        int32_t value;
    } cases[] = {
        {"AIEVENT_CREATE", 0},
        {"AIEVENT_GUNSHOT", 15},
        {"AIEVENT_ENEMYDETECTION_NO_LOF", 33},
        {"AIEVENT_REACTTOSUSPICION", 46},
        {"AIACTIONFLAG_PUSHABLE", 1},
        {"HUMANAI_DETECTIONEVENT_GUNSHOT_SILENCED_RANGE", 20480},
        {"HUMANAI_DETECTIONEVENT_CANNON_RANGE", 409600},
        {"HUMANAI_TYPE_C3_TOUGH_SOLDIER", 5},
        {"HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN", 6},
        {"HUMANAI_ANIMTYPE_KARVOZ", 1},
        {"HUMANAI_ANIMTYPE_SOLDIER", 2},
        {"AIALARMACCESS_AFTERCOMBAT", 1},
        {"AILOOKAROUND_PATTERN_180_COUNTERCLOCKWISE", 3},
        {"AILOOKAROUND_PATTERN_360_FAST", 5},
    };
    for (const Case& c : cases) {
        ScriptSymbol* symbol = nullptr;
        ASSERT_TRUE(Script_FindSymbol(c.name, &symbol)) << c.name;
        ScriptValue v{};
        Script_ReadSymbol(symbol, &v);
        EXPECT_EQ(v.i, c.value) << c.name;
        EXPECT_EQ(symbol->kind, SCRIPT_SYMBOL_CONSTANT) << c.name;
    }
    int codes = 0;
    for (int i = 0; i < AIConstants_GetCount(); i++) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The 47 names fit codes 0 to 46, which is why the priority test uses 47 as
        // its first invalid code.
        codes += std::string(AIConstants_Get(i)->name).rfind("AIEVENT_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(codes, 47);
}

// Every native is registered once with its count and result type, and unregistering removes every one.
TEST_F(AINativesTest, RegistrationAddsAndRemovesEveryName) {
    std::vector<std::string> functions, actions;
    // The callback has no captures, so both lists travel through the user pointer. The names are
    // copied into strings and remain usable after the symbols are gone.
    struct Collect {
        std::vector<std::string>* functions;
        std::vector<std::string>* actions;
    } collect{&functions, &actions};
    Script_ForEachSymbol(&collect, [](const char* name, ScriptSymbol*, void* user) {
        Collect* c = static_cast<Collect*>(user);
        const std::string n = name;
        if (n.rfind("AIFunction_", 0) == 0) c->functions->push_back(n);
        if (n.rfind("AIAction_", 0) == 0) c->actions->push_back(n);
    });
    EXPECT_EQ(functions.size(), 68u);
    EXPECT_EQ(AINatives_GetOwnCount(), 69);
    struct Typed {
        const char* name;
        int32_t type;
        int32_t args;
    } typed[] = {
        {"AIFunction_GetCurrentEventType", SCRIPT_TYPE_INT, 0}, {"AIFunction_GetEventDistance", SCRIPT_TYPE_REAL, 0},
        {"AIFunction_GetRandomValue", SCRIPT_TYPE_REAL, 1},     {"AIFunction_HasTarget", SCRIPT_TYPE_NONE, 0},
        {"AIFunction_SetAnimationInterval", SCRIPT_TYPE_NONE, 2}, {"AIFunction_GetAnimationToPlay", SCRIPT_TYPE_INT, 0},
        {"AIFunction_SetAnimSpeedFactor", SCRIPT_TYPE_NONE, 1}, {"AIAction_CallForBackup", SCRIPT_TYPE_NONE, 1},
    };
    for (const Typed& t : typed) {
        ScriptSymbol* symbol = nullptr;
        ASSERT_TRUE(Script_FindSymbol(t.name, &symbol)) << t.name;
        EXPECT_EQ(symbol->valueType, t.type) << t.name;
        // For a function symbol the size field holds its argument count.
        EXPECT_EQ(symbol->size, t.args) << t.name;
    }
    // Taken before anything is removed, and compared again at the end. The test's own wait native
    // matches neither prefix, so it is not among the collected names.
    const int before = Script_GetSymbolCount();
    AIConstants_Unregister();
    AINatives_Unregister();
    ScriptSymbol* symbol = nullptr;
    for (const std::string& n : functions) EXPECT_FALSE(Script_FindSymbol(n.c_str(), &symbol)) << n;
    for (const std::string& n : actions) EXPECT_FALSE(Script_FindSymbol(n.c_str(), &symbol)) << n;
    EXPECT_FALSE(Script_FindSymbol("AIEVENT_GUNSHOT", &symbol));
    // Later tests in the same process need these names, so they are put back. An equal count
    // afterwards shows that the round trip neither lost a symbol nor added one.
    AINatives_Register();
    AIConstants_Register();
    EXPECT_EQ(Script_GetSymbolCount(), before);
}

}  // namespace
