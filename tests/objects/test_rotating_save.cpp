// A rotating prop's spin goes through a save game: the angles, the spin of
// each axis, where it tends and the stop a shot gave it come back on a
// fresh object of the level, which the level's load had set to full spin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/serialize.h"
#include "script/serialize_load.h"
#include "objects/rotatingobject.h"
#include "weapons/gunshot.h"
#include "world/objmessages.h"

namespace {

constexpr int32_t kRotSaveId = 57;
constexpr const char* kRotSaveFile = "rotating_state.qsc";

class RotatingSaveTest : public htest::HumanTest {
protected:
    void TearDown() override {
        std::remove(kRotSaveFile);
        HumanTest::TearDown();
    }
    static QTask* TaskOf(RotatingObject* r) { return &r->rigid.model.base.obj.task; }
    // An object of the level with its id and parameters applied, as a level file makes it.
    RotatingObject* Make() {
        QTask* task = Task_Create(RotatingObject_Type, level_, nullptr);
        LevelQTaskID_Define(task, kRotSaveId);
        RotatingObject* r = RotatingObject_FromTask(task);
        r->fullSpeed[0] = 0.0f;
        r->fullSpeed[2] = 90.0f;
        r->acceleration[2] = 30.0f;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return r;
    }
    static void Step(RotatingObject* r, int steps) {
        for (int i = 0; i < steps; i++) Task_SendEvent(TaskOf(r), QTASK_EVENT_RUN, nullptr);
    }
    static void Shoot(RotatingObject* r) {
        TraceResult trace{};
        trace.object = TaskOf(r);
        trace.hit = 1;
        trace.point = r->rigid.model.base.obj.position;
        WeaponHitInfo hit{&trace, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, nullptr, nullptr, nullptr};
        Task_SendEvent(TaskOf(r), ObjMsg_GetWeaponHitEvent(), &hit);
    }
};

TEST_F(RotatingSaveTest, TheSpinAndTheStopOfAShotComeBackFromASave) {
    struct Case {
        bool shot;
        int stepsAfterShot;
    };
    for (const Case c : {Case{false, 0}, Case{true, 45}}) {
        SCOPED_TRACE(c.shot);
        RotatingObject* r = Make();
        Step(r, 40);  // 90 degrees a second on z: 120 degrees
        if (c.shot) {
            Shoot(r);
            Step(r, c.stepsAfterShot);  // 30 degrees a second less each second: 45 after 45 steps
        }
        const Matrix33 live = r->rigid.model.orientation;
        float angles[3], current[3], wanted[3];
        for (int axis = 0; axis < 3; axis++) {
            angles[axis] = r->angles[axis];
            current[axis] = r->currentSpin[axis];
            wanted[axis] = r->wantedSpin[axis];
        }
        ASSERT_NEAR(current[2], c.shot ? 45.0f : 90.0f, 1e-3f);
        ASSERT_EQ(Serialize_Serialize(kRotSaveFile, level_), 1) << Serialize_GetSaveError();
        Task_Delete(TaskOf(r));

        // The level loads again: a fresh object at full spin, then the saved states.
        RotatingObject* back = Make();
        EXPECT_EQ(back->currentSpin[2], 90.0f);
        Serialize_DeSerialize(kRotSaveFile, level_);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_EQ(back->angles[axis], angles[axis]) << axis;
            EXPECT_EQ(back->currentSpin[axis], current[axis]) << axis;
            EXPECT_EQ(back->wantedSpin[axis], wanted[axis]) << axis;
        }
        EXPECT_EQ(back->isDestroyed, c.shot ? 1 : 0);
        // The live orientation shows the restored angles before any step.
        for (int i = 0; i < 9; i++) EXPECT_NEAR(back->rigid.model.orientation.m[i], live.m[i], 1e-6) << i;
        // The shot object winds on down to a stop and stays there; the other keeps turning.
        Step(back, 30);
        EXPECT_NEAR(back->currentSpin[2], c.shot ? 15.0f : 90.0f, 1e-3f);
        Step(back, 60);
        EXPECT_EQ(back->currentSpin[2], c.shot ? 0.0f : 90.0f);
        Task_Delete(TaskOf(back));
    }
}

}  // namespace
