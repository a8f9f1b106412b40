// AI events: the filter's tests in their order, noise masking, the 32 queued
// entries, what an accepted event keeps, a seen gunshot, the priority order
// and its processing, the synthetic runs and the idle event. Codes and flags
// are written as numbers here, as the sender's table gives them.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "ai/aievent.h"
#include "ai/humanai.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "ai_test_support.h"
#include "core/levelid.h"
#include "core/param.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"

namespace {

using aitest::AIWorldTest;
using aitest::Target;
using aitest::WallBox;

// One metre in world units.
constexpr double AIEVT_METRE = 4096.0;

// The noise level the test's ambient areas give, per point: the soldier's
// spot and the event's spot.
struct AIEventNoise {
    double atY = 0.0;       // points with y at least this are "the event's spot"
    float here = 0.0f;      // noise at the soldier (y below atY)
    float there = 0.0f;     // noise at the event
};
// Shared with the noise callback, a plain function that cannot reach the fixture. SetUp resets it,
// so a test that sets nothing hears silence at both spots.
AIEventNoise g_aievtNoise;
float AIEventTest_Noise(const Vec3d* point) {
    // A missing point counts as silence. With atY at 2048, a point at y 0 gets the soldier's level
    // and one at y 4096 gets the event's.
    if (point == nullptr) return 0.0f;
    return point->y >= g_aievtNoise.atY ? g_aievtNoise.there : g_aievtNoise.here;
}

// What the test script's one native does in a run: the test's decision,
// called with the current event's code and the run's priority.
struct AIEventRun {
    int32_t code;
    int32_t priority;
    int32_t currentCode;  // the current event's code as the run reads it, -1 none
};
// Written by the script native during a run and read by the tests afterwards. SetUp clears it, so
// sizes and indices count from the start of each test.
std::vector<AIEventRun> g_aievtRuns;
// Called at the end of the native with the current event's code, or -1 without one. While it is
// empty a run decides nothing and pushes no action.
std::function<void(int32_t code)> g_aievtDecide;
std::vector<int> g_aievtStarts;

// A test action: its start notes its mark (the record's first byte) and leaves it on the stack.
void AIEventTest_ActionUpdate(HumanAI*, AIActionEntry*) {}
void AIEventTest_ActionStart(HumanAI*, AIActionEntry* entry) {
    // A start without a record is noted as -1, which no pushed mark can equal, because marks are
    // stored in one unsigned byte.
    g_aievtStarts.push_back(entry->record != nullptr ? entry->record->args[0] : -1);
    // The empty update does nothing to end the action, so it stays on top of the stack and its
    // event priority goes on deciding which codes may interrupt it.
    entry->update = AIEventTest_ActionUpdate;
}

// Pushes a test action (during a run) marked `mark`.
void AIEventTest_Push(HumanAI* ai, int mark, int32_t flags = 0) {
    // The record is taken from the brain's own pool. A failed ASSERT returns from this helper
    // alone, so the calling test goes on without the push.
    AIActionRecord* record = HumanAI_TakeActionRecord(ai);
    ASSERT_NE(record, nullptr);
    // The mark is cut to a byte, so only 0 to 255 survive. The tests use event codes such as 15
    // and 21, which AIEventTest_ActionStart reads back.
    record->args[0] = uint8_t(mark);
    // The push names no brain, so it has to happen inside a run, while the script context tells
    // whose actions are being gathered.
    HumanAI_PushAction(AIEventTest_ActionStart, record, flags);
}

// Notes the code of the run in two independent ways, from the queue in the script context and from
// the current event, so a test can check that both agree.
ScriptValue* AIEventTest_DecideNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const HumanAIQueuedEvent* current = HumanAI_GetCurrentEvent();
    const int32_t code = current != nullptr ? current->code : -1;
    const ListHeader* queue = AIScript_Context.eventQueue;
    int32_t queued = -1;
    // The context holds the queue but not its code, so the code is found by comparing addresses
    // with the brain's own queues. Without a brain the loop does not start, and a queue from
    // elsewhere leaves -1.
    for (int32_t c = 0; c < AIEVENT_CODES && AIScript_Context.ai != nullptr; c++) {
        if (queue == &AIScript_Context.ai->events.queues[c]) queued = c;
    }
    // Recorded before the decision is called, so the run is on the list even if the decision sends
    // events or pushes actions.
    g_aievtRuns.push_back(AIEventRun{queued, AIScript_Context.eventPriority, code});
    if (g_aievtDecide) g_aievtDecide(code);
    return Script_SetIntValue(result, 0);
}

// The level id of the test soldiers' brains: their scripts are "AI/<id>.qsc".
constexpr int AIEVT_BRAIN_ID = 1701;
// A second scripted brain in the same level needs an id of its own, since the id names both the
// task and its script file.
constexpr int AIEVT_OTHER_BRAIN_ID = 1702;

// Fixture with one scripted soldier at the origin whose script calls the native above in each run.
// Tests list codes with Accept, feed events with Send or Verdict, then look at the queues, the
// free entries or the recorded runs. They call HumanAI_ProcessEvents themselves, so queued events
// stay put until a test processes or flushes them.
class AIEventTest : public AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        ScriptSymbol* symbol = nullptr;
        // SetUp runs once per test, while the symbol may still be registered from an earlier one,
        // so it is looked up first.
        if (!Script_FindSymbol("AIEventTest_Decide", &symbol)) {
            Script_RegisterFunction("AIEventTest_Decide", AIEventTest_DecideNative, 0);
        }
        std::filesystem::create_directories("AI");
        for (int id : {AIEVT_BRAIN_ID, AIEVT_OTHER_BRAIN_ID}) {
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before MakeSoldier makes a brain load it.
            std::ofstream(ScriptName(id)) << "AIEventTest_Decide();\n";
        }
        g_aievtNoise = AIEventNoise{};
        HumanAI_SetNoiseLevelSource(AIEventTest_Noise);
        g_aievtRuns.clear();
        g_aievtStarts.clear();
        g_aievtDecide = nullptr;
        soldier_ = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, AIEVT_BRAIN_ID);
        ai_ = HumanAI_FromTask(soldier_->human.pHumanAI);
        ASSERT_NE(ai_, nullptr);
        ASSERT_NE(ai_->pScript, nullptr);
        // Before its first update a brain lets through code 0 alone, so the tests start as if that
        // update had already happened.
        ai_->FirstUpdate = 1;
    }
    void TearDown() override {
        HumanAI_SetNoiseLevelSource(nullptr);
        // The decision is usually a lambda that captures the test by reference, so it must not
        // outlive the test.
        g_aievtDecide = nullptr;
        // The tasks go before their level ids are released, and the base fixture, which owns the
        // level they stand under, is torn down last.
        for (QTask* s : soldiers_) Task_Delete(s);
        soldiers_.clear();
        for (int id : usedIds_) LevelQTaskID_ClearDefinedFlag(id);
        usedIds_.clear();
        AIWorldTest::TearDown();
    }

    // A soldier of team 1 under the level at a point, in the level, facing +y,
    // its brain's eye 1.65 m above its feet; with a brain level id, the brain
    // loads its script.
    HumanSoldier* MakeSoldier(const Vec3d& at, int brainId = -1, int32_t team = 1) {
        QTask* task = Task_Create(HumanSoldier_GetTypeID(), level_, nullptr);
        soldiers_.push_back(task);
        HumanSoldier* s = reinterpret_cast<HumanSoldier*>(task);
        Human* h = &s->human;
        // The position is kept in two places, and both are set before the update event so that the
        // human's own setup sees them.
        h->Position = at;
        h->bone.model.base.obj.position = at;
        h->Team = team;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        QTask* brain = Task_Create(HumanAI_Type, task, nullptr);
        if (brainId >= 0) {
            // The id has to be defined before the update event below, because the brain loads its
            // script on that event and finds the file by this id.
            LevelQTaskID_Define(brain, brainId);
            usedIds_.push_back(brainId);
        }
        Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
        // Without this flag the brain ignores events, as the test of ignored events shows.
        h->isInWorld = 1;
        HumanAI* ai = HumanAI_FromTask(brain);
        if (ai != nullptr) {
            // No step is run to place the eye, so it is set by hand: 1.65 m is 6758.4 units above
            // the feet. Both eye positions are the same and the identity matrices look along +y,
            // which lets the tests place points ahead at larger y.
            ai->tEyePosition = Vec3d{at.x, at.y, at.z + 1.65 * AIEVT_METRE};
            ai->tConeEyePosition = ai->tEyePosition;
            Matrix_SetIdentity(&ai->tConeOrientation);
            Matrix_SetIdentity(&ai->tEyeOrientation);
        }
        return s;
    }
    static std::string ScriptName(int id) { return "AI/" + std::to_string(id) + ".qsc"; }
    QTask* HumanTask(HumanSoldier* s) { return reinterpret_cast<QTask*>(s); }
    QTask* Self() { return HumanTask(soldier_); }

    // Accepts codes in this order (their priorities 0, 1, ...).
    void Accept(std::initializer_list<int32_t> codes, HumanAI* ai = nullptr) {
        // The order of the calls gives the rank, so Accept({21, 15, 4}) ranks them 0, 1 and 2,
        // with 0 the most important. A code already listed keeps its first place.
        for (int32_t c : codes) HumanAI_SetEventPriority(ai != nullptr ? ai : ai_, c);
    }
    int Queued(int32_t code, HumanAI* ai = nullptr) {
        HumanAI* a = ai != nullptr ? ai : ai_;
        // The code indexes the queues directly, so it must be one inside the table; the tests of
        // codes outside it count free entries instead.
        return List_Count(&a->events.queues[code]);
    }
    int FreeEntries() { return List_Count(&ai_->events.freeList); }
    HumanAIQueuedEvent* First(int32_t code) {
        // The cast from list node to entry needs the link to be the entry's first member. On an
        // empty queue there is no entry to read, so callers check Queued first.
        return reinterpret_cast<HumanAIQueuedEvent*>(List_Head(&ai_->events.queues[code]));
    }
    static AIEvent Event(int32_t code, int32_t flags, float range, const Vec3d* at, QTask* source, int32_t team,
                         const void* object, Vec3 direction) {
        AIEvent e{};
        e.type = code;
        e.flags = flags;
        e.range = range;
        // The event keeps the pointer and not the point, so the caller's Vec3d has to live until
        // the event is sent. Null means an event without a place.
        e.position = at;
        e.source = source;
        e.team = team;
        e.object = object;
        e.direction = direction;
        return e;
    }
    // Sends an event to the brain through its human (as every sender does).
    void Send(int32_t code, int32_t flags, float range, const Vec3d* at, QTask* source = nullptr, int32_t team = 1,
              const void* object = nullptr, Vec3 direction = Vec3{0.0f, 0.0f, 0.0f}) {
        AIEvent e = Event(code, flags, range, at, source, team, object, direction);
        HumanAI_SendEvent(Self(), &e);
    }
    // The brain's handling of one event and its verdict: 0 queued, else the
    // flag whose test rejected it or another verdict.
    int32_t Verdict(int32_t code, int32_t flags, float range, const Vec3d* at, QTask* source = nullptr,
                    int32_t team = 1) {
        AIEvent e = Event(code, flags, range, at, source, team, nullptr, Vec3{0.0f, 0.0f, 0.0f});
        // This is no dry run: an accepted event really lands in its queue, which is why tests that
        // call it in a loop flush between cases.
        return HumanAI_FilterEvent(ai_, &e);
    }

    HumanSoldier* soldier_ = nullptr;
    HumanAI* ai_ = nullptr;
    // Tasks that TearDown deletes. A test that deletes one itself must take it off this list
    // first, or it would be deleted twice.
    std::vector<QTask*> soldiers_;
    std::vector<int> usedIds_;
};

// --- The filter ------------------------------------------------------------------------------------

TEST_F(AIEventTest, GunshotRangeWithNoiseAndHearing) {
    // The flags 0x402 join the range test 0x002 with the hearing test 0x400. The range 409600 is
    // 100 m; noise 0.5 at either spot, or hearing 0.5, leaves 50 m, so a shot at 60 m fails and
    // one at 49 m passes. At 101 m the plain range test rejects first, hence 0x002.
    Accept({15});
    struct Case {
        const char* what;
        double metres;      // ahead of the eye
        float hearing;
        float noiseHere, noiseThere;
        int32_t verdict;    // 0 queued, else the rejecting flag
    } cases[] = {
        {"60 m in silence", 60.0, 1.0f, 0.0f, 0.0f, 0},
        {"60 m, noise 0.5 at the soldier: 50 m left", 60.0, 1.0f, 0.5f, 0.0f, 0x400},
        {"60 m, noise 0.5 at the shot", 60.0, 1.0f, 0.0f, 0.5f, 0x400},
        {"49 m, noise 0.5", 49.0, 1.0f, 0.5f, 0.0f, 0},
        {"deaf, one unit away", 1.0 / 4096.0, 0.0f, 0.0f, 0.0f, 0x400},
        {"101 m in silence: out of range", 101.0, 1.0f, 0.0f, 0.0f, 0x002},
        {"half hearing at 60 m", 60.0, 0.5f, 0.0f, 0.0f, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HumanAI_FlushEvents(ai_);
        ai_->vHearingFactor = c.hearing;
        // Half a metre separates the soldier at y 0 from the shots. The shot one unit away falls
        // on the soldier's side, which changes nothing there because both noise levels are 0 in
        // that case.
        g_aievtNoise.atY = 0.5 * AIEVT_METRE;
        g_aievtNoise.here = c.noiseHere;
        g_aievtNoise.there = c.noiseThere;
        // At eye height the distance from the eye is the y value alone, so the metres in the table
        // are exact.
        const Vec3d at{0.0, c.metres * AIEVT_METRE, ai_->tEyePosition.z};
        EXPECT_EQ(Verdict(15, 0x402, 409600.0f, &at), c.verdict);
        EXPECT_EQ(Queued(15), c.verdict == 0 ? 1 : 0);
    }
}

// The point lies exactly 409600 units from the eye, so the comparison has to include equality.
// With the range flag set, an event without a position fails the test instead of passing
// unmeasured.
TEST_F(AIEventTest, RangeIncludesItsEdgeAndNeedsAPosition) {
    Accept({15});
    const Vec3d edge{0.0, 409600.0, ai_->tEyePosition.z};
    Send(15, 0x002, 409600.0f, &edge);
    EXPECT_EQ(Queued(15), 1);
    EXPECT_EQ(Verdict(15, 0x002, 409600.0f, nullptr), 0x002);
    EXPECT_EQ(Queued(15), 1);
}

TEST_F(AIEventTest, SourceTeamAndSightTests) {
    Accept({15, 9});
    HumanSoldier* other = MakeSoldier(Vec3d{0.0, 8192.0, 0.0}, -1, 2);
    HumanSoldier* dead = MakeSoldier(Vec3d{0.0, 16384.0, 0.0}, -1, 2);
    dead->human.isDead = 1;
    // A task that is not a human, for the case where the source exists but is of the wrong kind.
    Target* camera = MakeTarget(Vec3d{0.0, 4096.0, 0.0}, 2);
    const Vec3d ahead{0.0, 20480.0, ai_->tEyePosition.z};
    const Vec3d behind{0.0, -20480.0, ai_->tEyePosition.z};
    const Vec3d farAhead{0.0, 100000.0, ai_->tEyePosition.z};  // beyond both cones, within the range
    const Vec3d outOfRange{0.0, 500000.0, ai_->tEyePosition.z};
    struct Case {
        const char* what;
        int32_t flags;
        QTask* source;
        int32_t team;
        const Vec3d* at;
        int32_t verdict;
    } cases[] = {
        {"own human with 0x100", 0x100, Self(), 1, &ahead, 0x100},
        {"own human without flags", 0, Self(), 1, &ahead, 0},
        {"another human with 0x100", 0x100, HumanTask(other), 1, &ahead, 0},
        {"0x004 without a source", 0x004, nullptr, 1, &ahead, 0x004},
        {"0x004 from a task that is no human", 0x004, &camera->obj.task, 1, &ahead, 0x004},
        {"0x004 from a human", 0x004, HumanTask(other), 1, &ahead, 0},
        {"0x008 from a dead human", 0x008, HumanTask(dead), 1, &ahead, 0x008},
        {"0x008 from a living human", 0x008, HumanTask(other), 1, &ahead, 0},
        {"0x008 without a source", 0x008, nullptr, 1, &ahead, 0x008},
        {"0x010 from a living human", 0x010, HumanTask(other), 1, &ahead, 0x010},
        {"0x010 from a dead human", 0x010, HumanTask(dead), 1, &ahead, 0},
        {"0x010 without a source", 0x010, nullptr, 1, &ahead, 0x010},
        {"0x020 from another team", 0x020, nullptr, 2, &ahead, 0x020},
        {"0x020 from the own team", 0x020, nullptr, 1, &ahead, 0},
        {"0x040 from the own team", 0x040, nullptr, 1, &ahead, 0x040},
        {"0x040 from another team", 0x040, nullptr, 2, &ahead, 0},
        {"0x001 behind", 0x001, nullptr, 1, &behind, 0x001},
        {"0x001 ahead within the cone", 0x001, nullptr, 1, &ahead, 0},
        {"0x001 ahead beyond the cones", 0x001, nullptr, 1, &farAhead, 0x001},
        {"0x200 ahead beyond the cones", 0x200, nullptr, 1, &farAhead, 0},
        {"0x200 behind", 0x200, nullptr, 1, &behind, 0x200},
        {"0x001 without a position", 0x001, nullptr, 1, nullptr, 0x001},
        {"0x080 clear line", 0x080, nullptr, 1, &ahead, 0},
        // Tests run in their table's order: the first failing one names the verdict.
        {"0x102 own human out of range", 0x102, Self(), 1, &outOfRange, 0x100},
        {"0x006 no source out of range", 0x006, nullptr, 1, &outOfRange, 0x002},
        {"0x044 no source, own team", 0x044, nullptr, 1, &ahead, 0x004},
        {"0x060 own team", 0x060, nullptr, 1, &ahead, 0x040},
    };
    // Both view lengths become 6 m, or 24576 units. The point ahead at 20480 lies inside, the far
    // one at 100000 outside, though still within the 409600 range.
    ai_->vView1Length = 4096.0 * 6;
    ai_->vView2Length = 4096.0 * 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HumanAI_FlushEvents(ai_);
        // The range is passed in each case but matters just where the flags hold 0x002. The
        // combined cases show that the tests do not run by bit value: 0x100 comes before 0x002,
        // then 0x004, then 0x040.
        EXPECT_EQ(Verdict(15, c.flags, 409600.0f, c.at, c.source, c.team), c.verdict);
        EXPECT_EQ(Queued(15), c.verdict == 0 ? 1 : 0);
    }
    // A wall between the eye and the point blocks the sight test.
    boxes_.push_back(WallBox{{-4096.0, 10240.0, -4096.0}, {4096.0, 12288.0, 40960.0}, 0.0f});
    // The wall fills y 10240 to 12288 and reaches above the eye height of 6758.4, so it cuts the
    // line from the eye to the point at y 20480. It is added after the table because the 0x080
    // case there needs a clear line.
    HumanAI_FlushEvents(ai_);
    EXPECT_EQ(Verdict(15, 0x080, 409600.0f, &ahead), 0x080);
    EXPECT_EQ(Queued(15), 0);
}

TEST_F(AIEventTest, BeforeTheFirstUpdateOnlyCreatePasses) {
    // Code 0 passes here without being on the accepted list, while code 15 is refused although it
    // is on it.
    ai_->FirstUpdate = 0;
    Accept({15});
    Send(15, 0, 0.0f, nullptr);
    EXPECT_EQ(Queued(15), 0);
    Send(0, 0, 0.0f, nullptr);
    EXPECT_EQ(Queued(0), 1);
    // After it only the accepted codes pass, and code 0 is not among them.
    ai_->FirstUpdate = 1;
    HumanAI_FlushEvents(ai_);
    Send(0, 0, 0.0f, nullptr);
    Send(16, 0, 0.0f, nullptr);
    Send(15, 0, 0.0f, nullptr);
    EXPECT_EQ(Queued(0), 0);
    EXPECT_EQ(Queued(16), 0);
    EXPECT_EQ(Queued(15), 1);
}

TEST_F(AIEventTest, CodesOutsideTheTableAreIgnored) {
    Accept({15});
    EXPECT_FALSE(HumanAI_SetEventPriority(ai_, -1));
    EXPECT_FALSE(HumanAI_SetEventPriority(ai_, 47));
    EXPECT_EQ(ai_->nPriorityCount, 1);
    // An unchanged count at the end proves that no bad code took an entry, whichever way it came
    // in.
    const int freeBefore = FreeEntries();
    for (int32_t code : {-1, 47, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(code);
        Send(code, 0, 0.0f, nullptr);
        AIEvent e{};
        e.type = code;
        HumanAI_SendEventToAll(&e);
        HumanAI_SendCodeEvent(Self(), code, 0, 1);
        // This path skips the sending functions, so the brain's own handler has to check the code
        // before using it as an index.
        Task_SendEvent(&ai_->task, HumanAI_GetSendEventID(), &e);  // straight to the brain
        EXPECT_EQ(HumanAI_GetEventRank(ai_, code), -1);
    }
    HumanAI_DropEvents(ai_, -1);
    HumanAI_DropEvents(ai_, 47);
    EXPECT_EQ(FreeEntries(), freeBefore);
}

TEST_F(AIEventTest, VerdictsBeforeTheSendersTests) {
    Accept({15, 24});
    ai_->isDeathHandled = 1;
    // Code 15 is accepted here, so it is the handled death that gives this verdict. Each later
    // line likewise sets up one reason for a refusal, and the last shows the same code 15 passing.
    EXPECT_EQ(Verdict(15, 0, 0.0f, nullptr), HUMANAI_VERDICT_IGNORED);
    ai_->isDeathHandled = 0;
    EXPECT_EQ(Verdict(16, 0, 0.0f, nullptr), HUMANAI_VERDICT_NOT_ACCEPTED);
    EXPECT_EQ(Verdict(24, 0, 0.0f, nullptr, Self()), HUMANAI_VERDICT_OWN_CRY);
    EXPECT_EQ(Verdict(47, 0, 0.0f, nullptr), HUMANAI_VERDICT_BAD_CODE);
    EXPECT_EQ(Verdict(-1, 0, 0.0f, nullptr), HUMANAI_VERDICT_BAD_CODE);
    EXPECT_EQ(Verdict(15, 0, 0.0f, nullptr), HUMANAI_VERDICT_QUEUED);
}

TEST_F(AIEventTest, IgnoredWhileDeadOutOfTheLevelOrWithoutScript) {
    Accept({15});
    struct Case {
        const char* what;
        std::function<void()> set, undo;
    } cases[] = {
        {"death handled", [&] { ai_->isDeathHandled = 1; }, [&] { ai_->isDeathHandled = 0; }},
        {"not in the level", [&] { soldier_->human.isInWorld = 0; }, [&] { soldier_->human.isInWorld = 1; }},
    };
    // The same event is sent in the blocking state and again after it is undone, so the state
    // alone explains the first refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        Send(15, 0, 0.0f, nullptr);
        EXPECT_EQ(Queued(15), 0);
        c.undo();
        Send(15, 0, 0.0f, nullptr);
        EXPECT_EQ(Queued(15), 1);
        HumanAI_FlushEvents(ai_);
    }
    // A brain without a script (no level id) hears nothing.
    HumanSoldier* plain = MakeSoldier(Vec3d{8192.0, 0.0, 0.0});
    HumanAI* other = HumanAI_FromTask(plain->human.pHumanAI);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->pScript, nullptr);
    // First update and accepted code are set as for the main soldier, which leaves the missing
    // script as the one reason for silence.
    other->FirstUpdate = 1;
    Accept({15}, other);
    AIEvent e{};
    e.type = 15;
    HumanAI_SendEvent(HumanTask(plain), &e);
    EXPECT_EQ(Queued(15, other), 0);
}

TEST_F(AIEventTest, ThirtyThreeEventsInOneStepDropTheLast) {
    Accept({15, 9});
    // Codes alternate, giving 16 entries of each. The 32 entries are one pool shared by the codes,
    // so the next event finds none free whatever its code, and nothing already queued is pushed
    // out for it.
    for (int i = 0; i < 32; i++) Send(i % 2 == 0 ? 15 : 9, 0, 0.0f, nullptr);
    EXPECT_EQ(Queued(15) + Queued(9), 32);
    EXPECT_EQ(FreeEntries(), 0);
    EXPECT_EQ(Verdict(15, 0, 0.0f, nullptr), HUMANAI_VERDICT_FULL);
    EXPECT_EQ(Queued(15), 16);
    HumanAI_FlushEvents(ai_);
    EXPECT_EQ(FreeEntries(), 32);
}

TEST_F(AIEventTest, CriesOfTheOwnHumanAreIgnored) {
    Accept({24, 34, 31});
    // A death cry is refused because its source is the receiver. The same code without a source is
    // kept.
    for (int32_t code : {24, 34}) {
        SCOPED_TRACE(code);
        Send(code, 0, 0.0f, nullptr, Self());
        EXPECT_EQ(Queued(code), 0);
        Send(code, 0, 0.0f, nullptr, nullptr);
        EXPECT_EQ(Queued(code), 1);
    }
    Send(31, 0, 0.0f, nullptr, Self());  // a wounded cry is no death cry
    EXPECT_EQ(Queued(31), 1);
}

TEST_F(AIEventTest, QueuedEntryKeepsWhatTheEventSaid) {
    Accept({14, 15, 19, 9, 23, 42, 4});
    // With the human here and the event at (1100, 2200, 3300), the difference from human to event
    // is (1000, 2000, 3000), which code 9 must store as its direction.
    soldier_->human.Position = Vec3d{100.0, 200.0, 300.0};
    *Human_GetPosition(&soldier_->human) = Vec3d{100.0, 200.0, 300.0};
    const Vec3d at{1100.0, 2200.0, 3300.0};
    const Vec3 dir{0.25f, -0.5f, 1.0f};
    struct Case {
        int32_t code;
        const Vec3d* at;
        Vec3 expected;
    } cases[] = {
        {14, &at, dir},                      // sender's direction
        {23, &at, dir},
        {42, &at, dir},
        {15, &at, Vec3{-0.25f, 0.5f, -1.0f}},  // reversed
        {19, &at, Vec3{-0.25f, 0.5f, -1.0f}},
        {9, &at, Vec3{1000.0f, 2000.0f, 3000.0f}},  // from the human to the event
        {4, nullptr, Vec3{0.0f, 0.0f, 0.0f}},
    };
    HumanSoldier* other = MakeSoldier(Vec3d{0.0, 8192.0, 0.0}, -1, 2);
    QTask* about = Task_Create(QTask_GetTypeID(), level_, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        AIEvent e{};
        e.type = c.code;
        // No flag asks for a team test, so a team unlike the receiver's passes and is simply
        // carried along.
        e.team = 7;
        e.position = c.at;
        e.direction = dir;
        e.source = HumanTask(other);
        e.object = about;
        // Adding the code gives each case its own byte pattern, so bytes left over from another
        // case would not match.
        for (int i = 0; i < AIEVENT_EXTRA_SIZE; i++) e.extra[i] = uint8_t(i + c.code);
        HumanAI_SendEvent(Self(), &e);
        ASSERT_EQ(Queued(c.code), 1);
        const HumanAIQueuedEvent* q = First(c.code);
        EXPECT_EQ(q->code, c.code);
        EXPECT_EQ(q->team, 7);
        EXPECT_FLOAT_EQ(q->direction.x, c.expected.x);
        EXPECT_FLOAT_EQ(q->direction.y, c.expected.y);
        EXPECT_FLOAT_EQ(q->direction.z, c.expected.z);
        if (c.at != nullptr) {
            EXPECT_EQ(q->position.x, at.x);
            EXPECT_EQ(q->position.z, at.z);
        } else {
            // Without a position the entry holds zeros, and its direction is zero too, although
            // the sender gave one.
            EXPECT_EQ(q->position.x, 0.0);
            EXPECT_EQ(q->position.y, 0.0);
            EXPECT_EQ(q->position.z, 0.0);
        }
        EXPECT_EQ(QTaskRef_GetTask(q->source), HumanTask(other));
        EXPECT_EQ(QTaskRef_GetTask(q->secondTask), about);
        for (int i = 0; i < AIEVENT_EXTRA_SIZE; i++) EXPECT_EQ(q->extra[i], uint8_t(i + c.code));
    }
}

TEST_F(AIEventTest, WeakReferencesFollowDeletionAndAreReleased) {
    Accept({15});
    const int refsBefore = QTaskRef_GetLiveCount();
    HumanSoldier* other = MakeSoldier(Vec3d{0.0, 8192.0, 0.0}, -1, 2);
    // Counted again after the soldier is made, since it may take references of its own. The entry
    // then adds exactly two, one for the source and one for the object.
    const int refsWithOther = QTaskRef_GetLiveCount();
    QTask* object = Task_Create(QTask_GetTypeID(), level_, nullptr);
    Send(15, 0, 0.0f, nullptr, HumanTask(other), 2, object);
    EXPECT_EQ(QTaskRef_GetLiveCount(), refsWithOther + 2);
    Task_Delete(object);
    // Taken off the fixture's list before deletion, because TearDown deletes whatever is still on
    // it.
    std::erase(soldiers_, HumanTask(other));
    Task_Delete(HumanTask(other));
    ASSERT_EQ(Queued(15), 1);
    // The entry outlives both tasks: it stays queued and its references answer null instead of
    // pointing at freed memory.
    EXPECT_EQ(QTaskRef_GetTask(First(15)->source), nullptr);
    EXPECT_EQ(QTaskRef_GetTask(First(15)->secondTask), nullptr);
    HumanAI_FlushEvents(ai_);
    EXPECT_EQ(QTaskRef_GetLiveCount(), refsBefore);
}

TEST_F(AIEventTest, SeenGunshotMakesTheShooterASeenEnemy) {
    Accept({39});
    ASSERT_TRUE(ai_->isDetectorReady);
    HumanSoldier* shooter = MakeSoldier(Vec3d{0.0, 40960.0, 0.0}, -1, 2);
    Target* unlisted = MakeTarget(Vec3d{8192.0, 40960.0, 0.0}, 2);
    // Off the detectable list, this shooter can give no detection entry, which leaves the alert
    // timer as the shot's one effect on detection.
    AIDetection_RemoveTask(&unlisted->obj.task);
    const Vec3d shot{0.0, 40960.0, 4096.0};

    // From a task that is not in the detectable list: no entry, yet alert.
    Send(39, 0, 0.0f, &shot, &unlisted->obj.task, 2);
    ASSERT_EQ(Queued(39), 1);
    EXPECT_EQ(AIDetection_FindInList(&ai_->detector.enemies, &unlisted->obj.task), nullptr);
    EXPECT_EQ(ai_->nIgnoreVisibilityFactorTimer, 150);
    EXPECT_EQ(First(39)->position.z, shot.z);
    HumanAI_FlushEvents(ai_);
    AIDetection_AddTask(&unlisted->obj.task);

    // From a listed soldier: a new entry seen and reported at its eye.
    ai_->nIgnoreVisibilityFactorTimer = 3;
    Send(39, 0, 0.0f, &shot, HumanTask(shooter), 2);
    ASSERT_EQ(Queued(39), 1);
    AIDetectionEntry* e = AIDetection_FindInList(&ai_->detector.enemies, HumanTask(shooter));
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(e->inView[i], 1);
        EXPECT_EQ(e->sight[i], 1);
    }
    EXPECT_EQ(e->seen, 1);
    EXPECT_EQ(e->reported, 1);
    EXPECT_EQ(e->viewCountdown, 52);
    EXPECT_EQ(e->sightCountdown, 52);
    Vec3d eye{};
    Human_GetEyePosition(&shooter->human, &eye);
    EXPECT_EQ(e->lastSeen.x, eye.x);
    EXPECT_EQ(e->lastSeen.y, eye.y);
    EXPECT_EQ(e->lastSeen.z, eye.z);
    // The queued position is now the shooter's eye and no longer the shot's own height of 4096.
    EXPECT_EQ(First(39)->position.z, eye.z);
    EXPECT_EQ(ai_->nIgnoreVisibilityFactorTimer, 150);

    // Known already: its countdowns are left as they run.
    e->viewCountdown = 5;
    e->sightCountdown = 6;
    HumanAI_FlushEvents(ai_);
    Send(39, 0, 0.0f, &shot, HumanTask(shooter), 2);
    // A shot that set the entry up anew would put 52 in both; the different values 5 and 6 would
    // also show a mix-up of the two.
    EXPECT_EQ(e->viewCountdown, 5);
    EXPECT_EQ(e->sightCountdown, 6);
    EXPECT_EQ(List_Count(&ai_->detector.enemies), 1);
}

TEST_F(AIEventTest, SendToAllReachesEveryBrainInTheLevel) {
    HumanSoldier* other = MakeSoldier(Vec3d{8192.0, 0.0, 0.0}, AIEVT_OTHER_BRAIN_ID);
    HumanAI* otherAi = HumanAI_FromTask(other->human.pHumanAI);
    ASSERT_NE(otherAi, nullptr);
    ASSERT_NE(otherAi->pScript, nullptr);
    otherAi->FirstUpdate = 1;
    Accept({20});
    Accept({20}, otherAi);
    // This brain has no id and so no script; the broadcast has to get past it without trouble.
    HumanSoldier* away = MakeSoldier(Vec3d{16384.0, 0.0, 0.0}, -1);
    (void)away;
    const Vec3d at{0.0, 0.0, 0.0};
    AIEvent e{};
    e.type = 20;
    e.position = &at;
    const int sentBefore = HumanAI_GetSentEventCount();
    HumanAI_SendEventToAll(&e);
    EXPECT_EQ(Queued(20), 1);
    EXPECT_EQ(Queued(20, otherAi), 1);
    // One broadcast counts as one sent event, although two brains queued it.
    EXPECT_EQ(HumanAI_GetSentEventCount(), sentBefore + 1);
    // A human's own event about itself is not handed to its brain.
    AIEvent self{};
    self.type = 20;
    // Source and object are both the soldier, so its own brain is skipped and stays at 1 while the
    // other rises to 2.
    self.source = Self();
    self.object = Self();
    HumanAI_SendEventToAll(&self);
    EXPECT_EQ(Queued(20), 1);
    EXPECT_EQ(Queued(20, otherAi), 2);
}

TEST_F(AIEventTest, CodeEventCarriesOnlyCodeFlagsAndTeam) {
    Accept({6});
    // Flag 0x20 asks for the receiver's own team, which is 1, so team 2 is refused and team 1
    // passes.
    HumanAI_SendCodeEvent(Self(), 6, 0x20, 2);
    EXPECT_EQ(Queued(6), 0);  // another team than the receiver's
    HumanAI_SendCodeEvent(Self(), 6, 0x20, 1);
    ASSERT_EQ(Queued(6), 1);
    const HumanAIQueuedEvent* q = First(6);
    EXPECT_EQ(q->team, 1);
    EXPECT_EQ(q->source, nullptr);
    EXPECT_EQ(q->secondTask, nullptr);
    EXPECT_EQ(q->position.x, 0.0);
}

// --- Priorities and processing ------------------------------------------------------------------

TEST_F(AIEventTest, PriorityOrderKeepsFirstPlaces) {
    Accept({21, 15, 4});
    // A repeated code returns false and does not move: 15 keeps rank 1 and 4 stays at 2.
    EXPECT_FALSE(HumanAI_SetEventPriority(ai_, 15));
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 21), 0);
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 15), 1);
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 4), 2);
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 9), -1);
    // A reloaded script lists its codes anew: order and accepted codes are cleared.
    HumanAI_ClearEventPriorities(ai_);
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 21), -1);
    Send(21, 0, 0.0f, nullptr);
    EXPECT_EQ(Queued(21), 0);
    // After the clearing, ranks count from 0 again, so 21 falls from 0 to 1.
    Accept({4, 21});
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 4), 0);
    EXPECT_EQ(HumanAI_GetEventRank(ai_, 21), 1);
}

TEST_F(AIEventTest, RunningActionIsInterruptedOnlyByMoreImportantCodes) {
    Accept({21, 15, 4});
    g_aievtDecide = [&](int32_t code) {
        if (code == 15) AIEventTest_Push(ai_, 15);
        if (code == 21) AIEventTest_Push(ai_, 21);
    };
    Send(15, 0, 0.0f, nullptr);
    HumanAI_ProcessEvents(ai_);
    ASSERT_EQ(g_aievtRuns.size(), 1u);
    EXPECT_EQ(g_aievtRuns[0].code, 15);
    EXPECT_EQ(g_aievtRuns[0].priority, 1);
    EXPECT_EQ(g_aievtRuns[0].currentCode, 15);
    ASSERT_NE(HumanAI_GetTopAction(ai_), nullptr);
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->eventPriority, 1);

    // Code 4 (rank 2) does not outrank it: emptied without a run.
    Send(4, 0, 0.0f, nullptr);
    // A code of too low importance is still queued while an action runs; it is the processing step
    // that throws it away.
    EXPECT_EQ(Queued(4), 1);
    HumanAI_ProcessEvents(ai_);
    EXPECT_EQ(g_aievtRuns.size(), 1u);
    EXPECT_EQ(Queued(4), 0);
    EXPECT_EQ(FreeEntries(), 32);

    // Code 21 (rank 0) does.
    Send(21, 0, 0.0f, nullptr);
    Send(4, 0, 0.0f, nullptr);
    HumanAI_ProcessEvents(ai_);
    ASSERT_EQ(g_aievtRuns.size(), 2u);
    EXPECT_EQ(g_aievtRuns[1].code, 21);
    EXPECT_EQ(g_aievtRuns[1].priority, 0);
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->eventPriority, 0);
    // Both actions started in this order, and the one from code 21 is now on top with priority 0.
    EXPECT_EQ(g_aievtStarts, (std::vector<int>{15, 21}));
    EXPECT_EQ(FreeEntries(), 32);

    // Nothing outranks rank 0 but nothing: a second 21 does not run either.
    Send(21, 0, 0.0f, nullptr);
    HumanAI_ProcessEvents(ai_);
    EXPECT_EQ(g_aievtRuns.size(), 2u);
}

TEST_F(AIEventTest, RunThatPushesNothingLetsTheNextCodeRunInTheSameStep) {
    Accept({21, 15, 9, 4});
    g_aievtDecide = [&](int32_t code) {
        if (code == 15 || code == 9) AIEventTest_Push(ai_, code);
    };
    // Sent in the reverse of their ranks, so the order of the runs can come from the ranks alone
    // and not from arrival.
    Send(4, 0, 0.0f, nullptr);
    Send(9, 0, 0.0f, nullptr);
    Send(15, 0, 0.0f, nullptr);
    Send(21, 0, 0.0f, nullptr);
    HumanAI_ProcessEvents(ai_);
    // 21 runs and pushes nothing, 15 runs and starts an action; 9 and 4 are only emptied.
    ASSERT_EQ(g_aievtRuns.size(), 2u);
    EXPECT_EQ(g_aievtRuns[0].code, 21);
    EXPECT_EQ(g_aievtRuns[1].code, 15);
    EXPECT_EQ(g_aievtStarts, (std::vector<int>{15}));
    for (int32_t code : {4, 9, 15, 21}) EXPECT_EQ(Queued(code), 0);
    EXPECT_EQ(FreeEntries(), 32);
}

TEST_F(AIEventTest, EventsSentDuringARunOnlyQueue) {
    Accept({21, 15});
    const Vec3d at{0.0, 4096.0, 0.0};
    g_aievtDecide = [&](int32_t code) {
        // The run sends its own brain a more important event: queued for the next step.
        if (code == 15) Send(21, 0, 0.0f, &at);
    };
    Send(15, 0, 0.0f, nullptr);
    HumanAI_ProcessEvents(ai_);
    ASSERT_EQ(g_aievtRuns.size(), 1u);
    // Code 21 outranks the code being run and still waits. As that run pushed no action, nothing
    // blocks 21 in the next step.
    EXPECT_EQ(Queued(21), 1);
    HumanAI_ProcessEvents(ai_);
    ASSERT_EQ(g_aievtRuns.size(), 2u);
    EXPECT_EQ(g_aievtRuns[1].code, 21);
    EXPECT_EQ(FreeEntries(), 32);
}

TEST_F(AIEventTest, SyntheticRunsHaveABareCurrentEvent) {
    Accept({2, 15});
    g_aievtDecide = [&](int32_t code) {
        const HumanAIQueuedEvent* current = HumanAI_GetCurrentEvent();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->source, nullptr);
        EXPECT_EQ(current->secondTask, nullptr);
        EXPECT_EQ(current->position.x, 0.0);
        // Starts at ones so that the zero checked below proves the function wrote the position.
        Vec3d where{1.0, 1.0, 1.0};
        EXPECT_TRUE(HumanAI_GetCurrentEventPosition(&where));
        EXPECT_EQ(where.y, 0.0);
        if (code == 0) AIEventTest_Push(ai_, 0);
    };
    // Code 0 is not accepted and has no rank, yet it runs, since a synthetic run skips the queues.
    // The result is true here, where the decision pushes an action, and false for code 2 below,
    // where it pushes none.
    EXPECT_TRUE(HumanAI_RunSyntheticEvent(ai_, 0, -1));
    ASSERT_EQ(g_aievtRuns.size(), 1u);
    EXPECT_EQ(g_aievtRuns[0].currentCode, 0);
    EXPECT_EQ(g_aievtRuns[0].priority, -1);
    EXPECT_EQ(Queued(0), 0);
    EXPECT_EQ(FreeEntries(), 32);
    // An action of the creation run (-1) is interrupted by no event.
    Send(2, 0, 0.0f, nullptr);
    // Code 2 has rank 0, which is not below the -1 of the action on top, so it is emptied without
    // a run.
    HumanAI_ProcessEvents(ai_);
    EXPECT_EQ(g_aievtRuns.size(), 1u);
    // The death run at the rank of code 2.
    EXPECT_FALSE(HumanAI_RunSyntheticEvent(ai_, 2, HumanAI_GetEventRank(ai_, 2)));
    // The same code does run as a synthetic event, because such a run is not held back by the
    // action on top.
    ASSERT_EQ(g_aievtRuns.size(), 2u);
    EXPECT_EQ(g_aievtRuns[1].currentCode, 2);
    EXPECT_EQ(g_aievtRuns[1].priority, 0);
    // Outside a run there is no current event.
    EXPECT_EQ(HumanAI_GetCurrentEvent(), nullptr);
    Vec3d none{};
    EXPECT_FALSE(HumanAI_GetCurrentEventPosition(&none));
}

TEST_F(AIEventTest, IdleEventWhileNothingIsToDo) {
    HumanAI_SendIdleEvent(ai_);
    EXPECT_EQ(Queued(4), 0);  // not accepted
    Accept({4, 30});
    HumanAI_SendIdleEvent(ai_);
    ASSERT_EQ(Queued(4), 1);
    EXPECT_EQ(Queued(30), 0);  // the squad (none yet) is Idle
    EXPECT_EQ(First(4)->team, -1);
}

TEST_F(AIEventTest, CreateCodeQueuedBeforeTheFirstUpdateDoesNotLeakEntries) {
    ai_->FirstUpdate = 0;
    Send(0, 0, 0.0f, nullptr);
    EXPECT_EQ(Queued(0), 1);
    ai_->FirstUpdate = 1;
    Accept({15});
    // Code 0 is not in the priority order, so a pass over ranked codes alone would leave it queued
    // and its entry lost to the pool.
    HumanAI_ProcessEvents(ai_);
    EXPECT_EQ(Queued(0), 0);
    EXPECT_EQ(FreeEntries(), 32);
}

}  // namespace
