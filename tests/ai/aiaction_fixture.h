// Test support for the action suites: soldiers with brains on an AI graph in
// a world of test walls, the weapon definitions, script runs that queue
// actions through the AIAction_ natives, and single steps of the stack.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/actionstack.h"
#include "ai/aigraph.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aicombatactions.h"
#include "ai/aireactionactions.h"
#include "ai/aidetection.h"
#include "ai_test_support.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

namespace aitest {

constexpr double ACTION_METRE = 4096.0;
constexpr double ACTION_DEGREE = 3.14159265358979323846 / 180.0;

// The weapon definitions of the sample data, loaded under a root task of
// their own (a suite's set-up), and freed again.
inline QTask* LoadWeaponDefinitions() {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data" / "weapons";
    std::filesystem::remove_all("weapons");
    std::filesystem::copy(data, "weapons", std::filesystem::copy_options::recursive);
    QTask* definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(definitions);
    WeaponType_LoadDefinitions(definitions);
    return definitions;
}
inline void FreeWeaponDefinitions(QTask** definitions) {
    Task_Delete(*definitions);
    *definitions = nullptr;
    std::filesystem::remove_all("weapons");
}

// A soldier of team 1 in the level at a point facing +y (the identity: x to
// its right, y ahead, z up) with its brain, whose detector looks for humans
// and test targets and whose eye is the soldier's position.
inline HumanSoldier* MakeSoldierWithBrain(QTask* level, const Vec3d& at) {
    QTask* task = Task_Create(HumanSoldier_GetTypeID(), level, nullptr);
    HumanSoldier* s = reinterpret_cast<HumanSoldier*>(task);
    s->human.Position = at;
    s->human.Team = 1;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    s->human.bone.model.base.obj.position = at;
    Matrix_SetIdentity(&s->human.bone.model.orientation);
    QTask* brainTask = Task_Create(HumanAI_Type, task, nullptr);
    Task_SendEvent(brainTask, Param_GetUpdateInternalDataEvent(), nullptr);
    HumanAI* ai = HumanAI_FromTask(brainTask);
    if (!ai->isDetectorReady) {
        AIDetection_InitDetector(&ai->detector, s->human.Team, AIDETECTION_FRIEND_DEAD | AIDETECTION_ENEMY_ALIVE,
                                 Human_GetDetectionBit() | TargetClass(), 4, 8);
        ai->isDetectorReady = 1;
    }
    ai->tEyePosition = at;
    Matrix_SetIdentity(&ai->tEyeOrientation);
    s->human.isInWorld = 1;
    return s;
}

// Gives the soldier a weapon and fills its clip; false when the weapon cannot be given.
inline bool ArmSoldier(HumanSoldier* soldier, const char* weaponId) {
    WeaponHandler* handler = soldier->human.pWeaponHandler;
    if (handler == nullptr || !WeaponHandler_GiveWeapon(handler, weaponId, 1)) return false;
    WeaponHandler_Activate(handler, weaponId, 1);
    handler->active = WeaponHandler_FindWeapon(handler, weaponId);
    if (handler->active == nullptr) return false;
    WeaponFireTypeInfo info{};
    WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
    handler->active->clip[0] = info.clipSize;
    return true;
}

class AIActionTest : public AIWorldTest {
protected:
    static void SetUpTestSuite() {
        definitions_ = LoadWeaponDefinitions();
        // The groups' natives, unless the program's start-up has them already.
        ScriptSymbol* symbol = nullptr;
        if (!Script_FindSymbol("AIAction_Wait", &symbol)) AIReactionActions_RegisterNatives();
        if (!Script_FindSymbol("AIAction_FireAtNode", &symbol)) AICombatActions_RegisterNatives();
    }
    static void TearDownTestSuite() { FreeWeaponDefinitions(&definitions_); }

    void SetUp() override {
        AIWorldTest::SetUp();
        HumanAI_InitClaims();
        graph_ = reinterpret_cast<AIGraph*>(Task_Create(AIGraph_GetTypeID(), level_, nullptr));
        Node(0, Vec3d{0.0, 0.0, 0.0});
        soldier_ = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 0);
        ai_ = HumanAI_FromTask(soldier_->human.pHumanAI);
        ASSERT_NE(ai_, nullptr);
    }
    void TearDown() override {
        for (HumanAI* ai : brains_) {
            HumanAI_ClearAllActions(ai);
            AIDetection_ClearDetector(&ai->detector);
        }
        brains_.clear();
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        ids_.clear();
        AIScript_Context = AIScriptContext{};
        AIWorldTest::TearDown();
    }

    GraphNodeRecord* Node(int32_t id, const Vec3d& at, const char* criteria = "") {
        return Graph_CreateNode(criteria, &graph_->graph, id, &at, 0.0f, 1.0f, nullptr, 0.0f, 0);
    }

    // A soldier with its brain on the test graph at a node, its home there facing +y.
    HumanSoldier* MakeSoldier(const Vec3d& at, int32_t node) {
        HumanSoldier* s = MakeSoldierWithBrain(level_, at);
        HumanAI* ai = HumanAI_FromTask(s->human.pHumanAI);
        ai->pGraph = &graph_->graph.task;
        ai->nCurrentNodeIndex = node;
        ai->nDestinationNode = node;
        ai->nHomeNode = node;
        ai->tHomeFacing = Vec3{0.0f, 1.0f, 0.0f};
        brains_.push_back(ai);
        return s;
    }

    // Gives a task a LevelQTaskID for the test's length.
    int32_t Define(QTask* task, int32_t id) {
        LevelQTaskID_Define(task, id);
        ids_.push_back(id);
        return id;
    }

    // An enemy entry for a target, with its sight flags set or clear.
    AIDetectionEntry* Enemy(HumanAI* ai, QTask* task, bool sighted) {
        AIDetectionEntry* e = AIDetection_GetEntry(&ai->detector, &ai->detector.enemies, task);
        for (int i = 0; i < AIDETECTION_POINTS; i++) e->sight[i] = sighted ? 1 : 0;
        e->seen = sighted ? 1 : e->seen;
        return e;
    }

    static void Arm(HumanSoldier* soldier, const char* weaponId) { ASSERT_TRUE(ArmSoldier(soldier, weaponId)) << weaponId; }

    // One script run of the AI at a priority that evaluates each native call
    // (with the event, when given, as the one being handled) and installs
    // what they queued; true when an action was started.
    bool Run(HumanAI* ai, std::initializer_list<const char*> calls, int32_t priority = 0,
             HumanAIQueuedEvent* event = nullptr) {
        ListHeader pending;
        ListHeader queue;
        List_Init(&pending);
        List_Init(&queue);
        if (event != nullptr) List_AddTail(&event->link, &queue);
        AIScript_Context = AIScriptContext{ai, &pending, &queue, priority};
        for (const char* call : calls) {
            // A registered native (a misspelt one would evaluate to 0 too); the
            // action natives have no result of their own and fill 0.
            const std::string name(call, std::strcspn(call, "("));
            ScriptSymbol* symbol = nullptr;
            EXPECT_TRUE(Script_FindSymbol(name.c_str(), &symbol) && symbol != nullptr && symbol->fn != nullptr) << call;
            EXPECT_EQ(Script_EvalIntText(call), 0) << call;
        }
        const bool started = HumanAI_InstallActions(ai, &pending);
        AIScript_Context = AIScriptContext{};
        return started;
    }

    // Starts an action with a record that `fill` writes, as the squad's code
    // does; the entry's event priority is 0.
    template <typename Args, typename Fill>
    AIActionEntry* Start(HumanAI* ai, AIActionHandler start, Fill fill, int32_t flags = AIACTIONFLAG_NONE) {
        AIActionRecord* record = HumanAI_TakeActionRecord(ai);
        EXPECT_NE(record, nullptr);
        std::memset(record->args, 0, sizeof(record->args));
        fill(reinterpret_cast<Args*>(record->args));
        AIActionEntry* entry = HumanAI_AllocAction(ai);
        entry->start = start;
        entry->record = record;
        entry->flags = flags;
        entry->eventPriority = 0;
        HumanAI_StartAction(ai, entry);
        return HumanAI_GetTopAction(ai);
    }

    // One step: the level tick advances, the channels start empty and the top action updates.
    void Step(HumanAI* ai) {
        step_++;
        std::memset(ai->avChannel, 0, sizeof(ai->avChannel));
        HumanAI_UpdateActions(ai);
    }
    // Steps until the top action is no longer `entry`'s kind or `limit` steps have run; the steps run.
    int StepsUntilDone(HumanAI* ai, AIActionHandler start, int limit) {
        for (int n = 1; n <= limit; n++) {
            Step(ai);
            const AIActionEntry* top = HumanAI_GetTopAction(ai);
            if (top == nullptr || top->start != start) return n;
        }
        return -1;
    }
    static bool TopIs(HumanAI* ai, AIActionHandler start) {
        const AIActionEntry* top = HumanAI_GetTopAction(ai);
        return top != nullptr && top->start == start;
    }
    template <typename Args>
    static Args* TopArgs(HumanAI* ai) {
        return reinterpret_cast<Args*>(HumanAI_GetTopAction(ai)->record->args);
    }
    float Ch(HumanAI* ai, int32_t aiChannel) const {
        const int32_t index = HumanAI_GetChannelIndex(ai, aiChannel);
        return index >= 0 ? ai->avChannel[index] : 0.0f;
    }

    static QTask* definitions_;
    AIGraph* graph_ = nullptr;
    std::vector<HumanAI*> brains_;
    std::vector<int> ids_;
    HumanSoldier* soldier_ = nullptr;
    HumanAI* ai_ = nullptr;
};
inline QTask* AIActionTest::definitions_ = nullptr;

}  // namespace aitest
