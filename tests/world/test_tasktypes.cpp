// The task-type registration list: its steps run in the fixed order,
// shutdown undoes them in reverse, and afterwards no type, event or
// parameter type remains and every block is back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "world/delayedactivation.h"
#include "world/idregistry.h"
#include "world/objectsystem.h"
#include "app/tasktypes.h"

namespace {

// The start-up order, group by group, as the registration order is laid
// down (not as the code's table holds it).
const std::vector<std::string> kTaskTypeSteps = {
    // 1: engine core, render objects, Deactivate, Activate, GetState, triggers, LZ codec
    "ObjectSystem_Init",
    // 2
    "Particle2DDynCubeObjTask", "CamTask", "InputPort", "Sync", "MenuItem", "MenuItemTask", "PushButton",
    "SimBoneDynCubeObj",
    // 3
    "Param_Init", "QTask_RegisterCore", "IdRegistry_Init", "Serialize_Init",
    // 4
    "SerializeList", "SerializeArray", "SerializeStruct", "SerializeQTaskRef", "EnumParam_RegisterTypes",
    // 5
    "ModelObj_RegisterWorldParams",
    // 6
    "MagicObjConfigContainer", "MagicObjConfig", "LevelScript", "SkyTask", "PhysicsObjType", "PhysicsObj",
    "PhysicsMagicObj", "EditorRigidObj", "DiscardTerrain", "DiscardTerrainArea", "CubeModifier", "AnimTask",
    "BspTreeEdit", "TagItem", "SplineObj", "EditRigidObj", "EditBoneObj", "DiscardTask", "TextureModifier",
    "Terrain", "Water", "EditHazinglayer", "LODSettings", "EditRigidObjAttachedToBone", "CutScene",
    "AnimScaleTask", "AnimRigidDynCubeObj", "Graph", "GraphNode", "AnimCam", "AreaActivate", "Vehicle",
    "GlobalLight", "Dirlight", "LightmapInfo", "Lensflare", "Container", "Origo", "NoiseQTask", "MoveRigidObj",
    "SmoothQTask", "MipMapControl", "ScreenGrab", "FlatSky", "FlatSkyKeyframe", "FlatWater", "Forest",
    // 7
    "RunDelayed",
    // 8
    "Wind", "SoundSysEdit", "SoundDefGroupEdit", "SoundDefGraphEdit", "SoundDefSoundEdit",
    "SoundDefTriggerOnceEdit", "SoundManager", "EditCamera", "LevelTimer", "EditorMagicObj", "AnimSound",
    "TerrainLightMap", "SimpointObj", "SplinePathDynCubeObj", "SplinePathGuideQTask", "HeightMap", "LevelInfo",
    "GFXCapsViewer", "OLELoader", "DebugConsoleTask", "DebugConsoleWindow", "BreakPoint", "RotateAttachment",
    "ScriptDebugger", "TelnetDaemon",
};

// Filled by the trace hook in call order. Registration and unregistration share it, so the test
// clears it before each pass; otherwise the second comparison would see both lists joined.
std::vector<std::string> g_taskTypesTrace;
void TaskTypesTraceStep(const char* step) {
    g_taskTypesTrace.emplace_back(step);
    // The core start-up installs the program's handlers: keep the test's.
    tv::InstallCaptureHandlers();
}

// Enumeration callback; user is the string vector the test handed to TaskType_Enumerate. An entry
// with a null name is recorded as "?", because building a std::string from a null pointer is
// undefined behaviour, and the entry still has to show up as a leftover.
void CollectType(const TaskTypeInfo* info, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(info->name ? info->name : "?");
}
void CollectEvent(const TaskEventInfo* info, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(info->name ? info->name : "?");
}

// A plain TEST without the EngineTest fixture, since the registration list itself brings up the
// core. The test therefore does its own preparation: it empties the heap, resets the application
// state and installs the capture handlers, and it removes those handlers at the end.
TEST(TaskTypesList, RegistersInOrderAndUnregistersInReverse) {
    Mem_FreeAll();  // blocks of earlier tests in this process
    // Taken after the heap is emptied and before any step runs, so the comparison at the end
    // measures what start-up and shutdown leave behind between them.
    int liveBefore = Mem_GetLiveCount();
    App_ResetState();
    tv::InstallCaptureHandlers();
    g_taskTypesTrace.clear();
    // The hook has to be in place before registration starts, or the first steps would be missing
    // from the trace.
    TaskTypes_SetTrace(TaskTypesTraceStep);
    TaskTypes_RegisterAll();
    // Comparing the whole vectors catches a missing, extra, repeated or swapped step. Adding a
    // step to the program means adding its name at the same place in kTaskTypeSteps.
    EXPECT_EQ(g_taskTypesTrace, kTaskTypeSteps);

    // Parents exist before their types; the events of one name stay apart.
    uint16_t guide = TaskType_FindNoFail("SplinePathGuideQTask");
    ASSERT_NE(guide, QTASK_TYPE_UNDEFINED);
    EXPECT_NE(TaskType_FindNoFail("SimBoneDynCubeObj"), QTASK_TYPE_UNDEFINED);
    // The descendant comes first and the ancestor second. Both pairs depend on the step order:
    // PhysicsObj is registered ahead of Vehicle, and EditorRigidObj ahead of CutScene.
    EXPECT_TRUE(TaskType_IsA(TaskType_FindNoFail("Vehicle"), TaskType_FindNoFail("PhysicsObj")));
    EXPECT_TRUE(TaskType_IsA(TaskType_FindNoFail("CutScene"), TaskType_FindNoFail("EditorRigidObj")));
    // The level-logic helpers that object files place exist in the program.
    EXPECT_NE(TaskType_FindNoFail("BreakPoint"), QTASK_TYPE_UNDEFINED);
    EXPECT_NE(TaskType_FindNoFail("RotateAttachment"), QTASK_TYPE_UNDEFINED);
    EXPECT_NE(ObjectSystem_GetActivateEvent(), QTASK_EVENT_UNDEFINED);
    EXPECT_NE(ObjectSystem_GetStateEvent(), QTASK_EVENT_UNDEFINED);
    // IdRegistry_Init already reserves record 0, so the count is above zero as soon as that step
    // has run. After shutdown it must be back to 0, with the reserved record gone too.
    EXPECT_GT(IdRegistry_GetCount(), 0);
    int paramTypes = 0;
    for (int i = 0; i < PARAM_MAX_TYPES; i++) paramTypes += ParamType_GetRecord(i)->inUse ? 1 : 0;
    EXPECT_GT(paramTypes, 0);

    g_taskTypesTrace.clear();
    TaskTypes_UnregisterAll();
    // Built from the same list read backwards, so one table states both orders and they cannot
    // drift apart.
    std::vector<std::string> reversed(kTaskTypeSteps.rbegin(), kTaskTypeSteps.rend());
    EXPECT_EQ(g_taskTypesTrace, reversed);
    // The hook is a global setting; leaving it installed would let later tests in this process
    // append to the trace.
    TaskTypes_SetTrace(nullptr);

    std::vector<std::string> types, events;
    EXPECT_EQ(TaskType_Enumerate(CollectType, &types), 0);
    EXPECT_EQ(TaskEvent_Enumerate(CollectEvent, &events), 0);
    // GoogleTest evaluates the streamed message only when the check fails. That is why front() may
    // be written here: on success the vector is empty and front() is not called.
    EXPECT_TRUE(types.empty()) << types.front();
    EXPECT_TRUE(events.empty()) << events.front();
    std::vector<std::string> leftParamTypes;
    // Collects the names of slots still in use instead of a bare count, so a failure tells which
    // parameter type was not unregistered.
    for (int i = 0; i < PARAM_MAX_TYPES; i++) {
        if (ParamType_GetRecord(i)->inUse) leftParamTypes.emplace_back(ParamType_GetName(i));
    }
    EXPECT_TRUE(leftParamTypes.empty()) << leftParamTypes.front();
    EXPECT_EQ(IdRegistry_GetCount(), 0);
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    // The handlers are cleared last, after the captured fatal reports have been read.
    PC_ClearHandlers();
}

class IdRegistryTest : public EngineTest {
protected:
    // The registry is global, so it is freed here even when a check in the test body fails, and
    // before the base fixture takes the engine down.
    void TearDown() override {
        IdRegistry_Free();
        EngineTest::TearDown();
    }
};

TEST_F(IdRegistryTest, ReservesRecordZeroAndGrowsByTheStep) {
    // Ten values plus the reserved record make 11 records in a registry started with 4, so the
    // adds must go well past its first size and earlier records must survive that.
    IdRegistry_Init(4, 2);
    EXPECT_EQ(IdRegistry_GetCount(), 1);
    EXPECT_EQ(IdRegistry_Get(0), 0u);
    // Indices follow the order of adding and start at 1 because record 0 is taken: value 10 gets
    // index 1, 15 gets 6 and 19 gets 10.
    for (uintptr_t v = 10; v < 20; v++) EXPECT_EQ(IdRegistry_Add(v), static_cast<int32_t>(v - 9));
    EXPECT_EQ(IdRegistry_Find(15), 6);
    EXPECT_EQ(IdRegistry_Find(0), -1);  // record 0 is not searched
    EXPECT_EQ(IdRegistry_Get(6), 15u);
    // An index past the end answers 0, the same as record 0 holds, so a result of 0 does not prove
    // that a record exists.
    EXPECT_EQ(IdRegistry_Get(99), 0u);
    EXPECT_EQ(IdRegistry_IsInUse(6), 1);
    // Release takes the value, not the index: 15 is the value in record 6. It ends the use of the
    // record but leaves the value readable there.
    IdRegistry_Release(15);
    EXPECT_EQ(IdRegistry_IsInUse(6), 0);
    EXPECT_EQ(IdRegistry_Get(6), 15u);
}

class DelayedActivationTest : public EngineTest {};

int g_activations;
void CountActivation(QTask*, void*) { g_activations++; }

// Activate reaches only the handlers of this module's event; the object
// system's event of the same name is another id.
TEST_F(DelayedActivationTest, ActivatesAfterTenStepsAndRestoresTheParent) {
    DelayedActivation_InitEvents();
    uint16_t objsysActivate = TaskEvent_Create(QTask_GetTypeID(), "Activate");
    EXPECT_NE(objsysActivate, DelayedActivation_GetActivateEvent());
    uint16_t type = TaskType_Create(0, sizeof(QTask), "Activated", QTask_GetTypeID());
    // The handler is bound to this module's event id alone, so the count would stay 0 if the
    // object system's event of the same name were sent instead.
    TaskType_SetHandlerNoArg(type, DelayedActivation_GetActivateEvent(), CountActivation);
    QTask* home = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* away = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* task = Task_Create(type, home, nullptr);
    DelayedActivation record;
    // Init must come while the task is still under home. The parent to go back to is remembered
    // here, before the move to away.
    DelayedActivation_Init(&record, task);
    Task_SetParent(task, away);
    g_activations = 0;
    for (int i = 0; i < 10; i++) EXPECT_EQ(DelayedActivation_Step(&record, task), 0);
    // Restoring after ten steps, before activation, cancels the wait: it returns 1, puts the task
    // back under home and sets the counter to 0.
    EXPECT_EQ(DelayedActivation_Restore(&record, task), 1);
    EXPECT_EQ(task->parent, home);
    EXPECT_EQ(record.counter, 0);
    // The count starts afresh after the restore. Ten more steps pass quietly and the eleventh
    // returns 1 and sends the event. Had the counter kept its ten, activation would have come on
    // the first of these steps.
    for (int i = 0; i < 10; i++) DelayedActivation_Step(&record, task);
    EXPECT_EQ(DelayedActivation_Step(&record, task), 1);
    EXPECT_EQ(g_activations, 1);
    EXPECT_EQ(record.state, 1);
    // Once the record has activated there is nothing left to restore, so the answer is 0.
    EXPECT_EQ(DelayedActivation_Restore(&record, task), 0);
    Task_Delete(home);
    Task_Delete(away);
    // Order matters: the tasks go before their type, and the type, whose handler hangs on the
    // module's event, before that event is removed.
    TaskType_Delete(type);
    TaskEvent_DeleteAndClear(&objsysActivate);
    DelayedActivation_QuitEvents();
}

}  // namespace
