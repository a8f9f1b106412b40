// Conveyor belts: the push answered to a human standing on the belt material
// (and none on another material), turned by the belt's orientation, the
// human carried by it, and the speeds set by scripts, held to the range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/serialize.h"
#include "script/serialize_load.h"
#include "humans/humanmove.h"
#include "objects/conveyorbelt.h"
#include "objects/levelobjects.h"
#include "script/script_expr.h"
#include "world/gamematerial.h"

namespace {

constexpr float kUnitsPerStep = 136.53334f;  // 1 m/s: 4096 units a metre, 30 steps a second

// The material record the ground probe names for a game material, NULL when none has the name.
const void* MaterialNamed(const char* name) {
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        const GameMaterial* m = GameMaterial_Get(i);
        if (m != nullptr && std::strcmp(m->name, name) == 0) return &m->q;
    }
    return nullptr;
}

class ConveyorBeltTest : public htest::HumanTest {
protected:
    // The game materials, as the program loads them at its start.
    void SetUp() override {
        HumanTest::SetUp();
        GameMaterial_LoadParameters();
    }
    void TearDown() override {
        HumanTest::TearDown();
        GameMaterial_FreeAll();
    }
    // A belt turned by `turn` radians about z, its parameters applied.
    ConveyorBelt* Belt(float xSpeed, float ySpeed, float turn, int id = -1) {
        QTask* task = Task_Create(ConveyorBelt_Type, level_, nullptr);
        ConveyorBelt* belt = ConveyorBelt_FromTask(task);
        EXPECT_NE(belt, nullptr);
        Matrix_SetRotationZ(&belt->object.placedOrientation, turn);
        belt->xSpeed = xSpeed;
        belt->ySpeed = ySpeed;
        if (id >= 0) LevelQTaskID_Define(task, id);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return belt;
    }
    static QTask* TaskOf(ConveyorBelt* b) { return &b->object.rigid.model.base.obj.task; }
    static Vec3 Push(ConveyorBelt* belt, const void* material) {
        PushObjectRecord record{};
        record.push = Vec3{7.0f, 7.0f, 7.0f};  // whatever was there is replaced
        record.groundObject = TaskOf(belt);
        record.groundMaterial = material;
        Task_SendEvent(TaskOf(belt), PushObject_Event, &record);
        return record.push;
    }
};

TEST_F(ConveyorBeltTest, TheBeltMaterialIsPushedAlongTheTurnedBeltAndNoOtherMaterialIs) {
    ASSERT_NE(MaterialNamed(CONVEYORBELT_MATERIAL), nullptr) << "the material script defines the belt material";
    ConveyorBelt* belt = Belt(1.0f, 0.0f, float(M_PI / 2.0));
    int dummy = 0;
    struct Case {
        const char* what;
        const void* material;
        bool pushed;
    } cases[] = {
        {"belt material", MaterialNamed(CONVEYORBELT_MATERIAL), true},
        {"another material", MaterialNamed("Concrete"), false},
        {"no material", nullptr, false},
        {"a record that is no game material", &dummy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 push = Push(belt, c.material);
        EXPECT_NEAR(push.x, 0.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(push.y), c.pushed ? kUnitsPerStep : 0.0f, 1e-3f) << "along the world's y axis";
        EXPECT_EQ(push.z, 0.0f);
    }
}

TEST_F(ConveyorBeltTest, AHumanStandingOnTheBeltMaterialIsCarried) {
    ConveyorBelt* belt = Belt(1.0f, 0.0f, float(M_PI / 2.0));
    Human* h = MakeHuman("velko_1", 100000.0, 100000.0, 100000.0);
    h->isDisableCollision = 1;
    struct Case {
        const char* material;
        float moved;  // along y, world units in one step
    };
    for (const Case c : {Case{CONVEYORBELT_MATERIAL, kUnitsPerStep}, Case{"Concrete", 0.0f}}) {
        SCOPED_TRACE(c.material);
        Human_SetGroundObject(h, TaskOf(belt));
        h->groundProbe.object = TaskOf(belt);
        h->groundProbe.material = MaterialNamed(c.material);
        const Vec3d before = h->bone.model.base.obj.position;
        Human_UpdateMovement(h);
        const Vec3d& after = h->bone.model.base.obj.position;
        EXPECT_NEAR(std::fabs(after.y - before.y), c.moved, 1e-3);
        EXPECT_NEAR(after.x - before.x, 0.0, 1e-3);
    }
}

TEST_F(ConveyorBeltTest, SetSpeedHoldsTheSpeedsToTheRangeAndTouchesNoOtherType) {
    ConveyorBelt* belt = Belt(2.0f, 3.0f, 0.0f, 40);
    QTask* other = Task_Create(RigidDynCubeObj_GetTypeID(), level_, nullptr);
    LevelQTaskID_Define(other, 41);
    struct Case {
        const char* call;
        float x, y;  // the belt's speeds afterwards
    } cases[] = {
        {"ConveyorBelt_SetSpeed(40, 30, -30)", 20.0f, -20.0f},
        {"ConveyorBelt_SetSpeed(40, 1.5, -0.5)", 1.5f, -0.5f},
        {"ConveyorBelt_SetSpeed(41, 5, 5)", 1.5f, -0.5f},     // not a belt
        {"ConveyorBelt_SetSpeed(4096, 5, 5)", 1.5f, -0.5f},   // outside the ids
        {"ConveyorBelt_SetSpeed(40, 5)", 1.5f, -0.5f},        // too few arguments
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Script_EvalIntText(c.call), 0);
        EXPECT_EQ(belt->xSpeed, c.x);
        EXPECT_EQ(belt->ySpeed, c.y);
    }
    ConveyorBelt_SetSpeed(other, 9.0f, 9.0f);  // nothing happens to what is no belt
    ConveyorBelt_SetSpeed(TaskOf(belt), -25.0f, 25.0f);
    EXPECT_EQ(belt->xSpeed, -20.0f);
    EXPECT_EQ(belt->ySpeed, 20.0f);
}

TEST_F(ConveyorBeltTest, ASavedStateGivesBackTheSpeedsAScriptSet) {
    ConveyorBelt* belt = Belt(1.0f, 0.0f, 0.0f, 43);
    ConveyorBelt_SetSpeed(TaskOf(belt), -3.5f, 2.25f);
    ASSERT_EQ(Serialize_Serialize("conveyorbelt_state.qsc", level_), 1);
    Task_SendEvent(TaskOf(belt), Param_GetUpdateInternalDataEvent(), nullptr);
    ConveyorBelt_SetSpeed(TaskOf(belt), 0.0f, 0.0f);
    Serialize_DeSerialize("conveyorbelt_state.qsc", level_);
    EXPECT_EQ(belt->xSpeed, -3.5f);
    EXPECT_EQ(belt->ySpeed, 2.25f);
}

}  // namespace
