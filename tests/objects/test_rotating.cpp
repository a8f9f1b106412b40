// Rotating props: spin-up to full speed, winding down after a shot or once
// the on expression read 0 (and never again up), the sound channel that
// follows the spin, and the turn the spin gives the live orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../humans/human_test_support.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "objects/rotatingobject.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/gunshot.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

namespace {

class RotatingObjectTest : public htest::HumanTest {
protected:
    void TearDown() override {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(kSwitchName, &symbol)) Script_RemoveSymbol(kSwitchName);
        HumanTest::TearDown();
    }
    // A rotating object with the defaults, its parameters applied as a level file does.
    RotatingObject* Make() {
        QTask* task = Task_Create(RotatingObject_Type, level_, nullptr);
        RotatingObject* r = RotatingObject_FromTask(task);
        EXPECT_NE(r, nullptr);
        return r;
    }
    static QTask* TaskOf(RotatingObject* r) { return &r->rigid.model.base.obj.task; }
    static void Apply(RotatingObject* r) { Task_SendEvent(TaskOf(r), Param_GetUpdateInternalDataEvent(), nullptr); }
    static void Step(RotatingObject* r, int steps = 1) {
        for (int i = 0; i < steps; i++) Task_SendEvent(TaskOf(r), QTASK_EVENT_RUN, nullptr);
    }
    static void SetOnExpression(RotatingObject* r, const char* text) {
        if (r->onExpression.source != nullptr) Mem_Free(r->onExpression.source);
        r->onExpression.source = ObjectFile_CopyText(text);
    }
    static void Shoot(RotatingObject* r) {
        TraceResult trace{};
        trace.object = TaskOf(r);
        trace.hit = 1;
        trace.point = r->rigid.model.base.obj.position;
        WeaponHitInfo hit{&trace, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, nullptr, nullptr, nullptr};
        Task_SendEvent(TaskOf(r), ObjMsg_GetWeaponHitEvent(), &hit);
    }
    static float Channel(RotatingObject* r) { return RotatingObject_GetSoundChannel(TaskOf(r)); }

    static constexpr const char* kSwitchName = "RotatingTest_isOn";
    int32_t switchValue_ = 1;
};

TEST_F(RotatingObjectTest, StartsAtFullSpinAndAShotWindsEachAxisDownInTenSeconds) {
    struct Case {
        bool destructable;
        bool stops;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.destructable);
        RotatingObject* r = Make();
        r->isDestructable = c.destructable ? 1 : 0;
        Apply(r);
        for (int axis = 0; axis < 3; axis++) EXPECT_EQ(r->currentSpin[axis], 10.0f);
        Shoot(r);
        Step(r, 299);
        for (int axis = 0; axis < 3; axis++) {
            if (c.stops) {
                EXPECT_GT(r->currentSpin[axis], 0.0f) << "still turning after 299 steps";
            } else {
                EXPECT_EQ(r->currentSpin[axis], 10.0f);
            }
        }
        Step(r);
        for (int axis = 0; axis < 3; axis++) EXPECT_EQ(r->currentSpin[axis], c.stops ? 0.0f : 10.0f);
        Task_Delete(TaskOf(r));
    }
}

TEST_F(RotatingObjectTest, TheSoundChannelStaysFullUntilEachAxisIsBelowAThird) {
    RotatingObject* r = Make();
    Apply(r);
    Step(r);
    EXPECT_EQ(Channel(r), 1.0f) << "three axes at full spin sum to 3, held to 1";
    Shoot(r);
    struct Point {
        int step;        // steps after the shot
        float expected;  // 3 x spin / 10, held to 1; the spin is 10 - step / 30
    };
    const Point points[] = {{1, 1.0f}, {100, 1.0f}, {199, 1.0f}, {210, 0.9f}, {270, 0.3f}, {300, 0.0f}, {320, 0.0f}};
    int done = 0;
    for (const Point& p : points) {
        Step(r, p.step - done);
        done = p.step;
        EXPECT_NEAR(Channel(r), p.expected, 1e-4f) << "step " << p.step;
    }
}

// An axis without full speed adds nothing: the channel is the other axes' share.
TEST_F(RotatingObjectTest, AnAxisWithoutFullSpeedAddsNothingToTheChannel) {
    RotatingObject* r = Make();
    r->fullSpeed[1] = r->fullSpeed[2] = 0.0f;
    Apply(r);
    Step(r);
    EXPECT_EQ(Channel(r), 1.0f);
    Shoot(r);
    Step(r, 150);  // half of the full speed: 10 - 150 / 30
    EXPECT_NEAR(Channel(r), 0.5f, 1e-4f);
    EXPECT_FALSE(std::isnan(Channel(r)));
}

TEST_F(RotatingObjectTest, OnceTheOnExpressionReadZeroItNeverRestarts) {
    Script_RegisterIntVariable(kSwitchName, &switchValue_);
    struct Case {
        int32_t value;  // the expression's value after the first steps
        bool stops;     // its low eight bits, truncated, are 0
    };
    for (const Case c : {Case{0, true}, Case{256, true}, Case{1, false}, Case{-1, false}, Case{257, false}}) {
        SCOPED_TRACE(c.value);
        switchValue_ = 1;
        RotatingObject* r = Make();
        SetOnExpression(r, kSwitchName);
        Apply(r);
        Step(r, 5);
        EXPECT_EQ(r->currentSpin[2], 10.0f);
        switchValue_ = c.value;
        Step(r);
        switchValue_ = 1;
        Step(r, 400);
        EXPECT_EQ(r->currentSpin[2], c.stops ? 0.0f : 10.0f);
        Task_Delete(TaskOf(r));
    }
}

TEST_F(RotatingObjectTest, TheSpinTurnsThePlacedOrientationInItsOwnFrame) {
    RotatingObject* r = Make();
    r->fullSpeed[0] = r->fullSpeed[1] = 0.0f;
    r->fullSpeed[2] = 90.0f;  // a quarter turn a second about z
    Matrix_SetRotationZ(&r->placedOrientation, float(M_PI / 2.0));
    Apply(r);
    const Matrix33& live = r->rigid.model.orientation;
    const Vec3 placedX = Matrix_Transform(live, Vec3{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(std::fabs(placedX.y), 1.0f, 1e-6f) << "the placed orientation is the base";
    Step(r, 60);
    // Half a turn more: the object's x axis points the other way.
    const Vec3 x = Matrix_Transform(live, Vec3{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(x.x, -placedX.x, 1e-4f);
    EXPECT_NEAR(x.y, -placedX.y, 1e-4f);
    // Angles wrap below 360 degrees.
    Step(r, 150);
    EXPECT_LT(r->angles[2], 360.0f);
    EXPECT_NEAR(r->angles[2], 270.0f, 1e-2f);  // 210 steps of 3 degrees
}

TEST_F(RotatingObjectTest, AnUnattachedObjectKeepsItsPlacedOrientationWhenAskedToFollow) {
    RotatingObject* r = Make();
    Apply(r);
    Step(r, 10);
    const float turned = r->rigid.model.orientation.m[1];
    ASSERT_NE(turned, 0.0f);
    Task_SendEvent(TaskOf(r), UpdateAttachment_Event, nullptr);
    for (int i = 0; i < 9; i++) EXPECT_EQ(r->placedOrientation.m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(r->rigid.model.orientation.m[1], turned) << "the spin is not applied twice";
}

// A carrier that answers Attach with its own pose.
struct RotatingCarrier {
    QTask task;
    Vec3d position;
    Matrix33 orientation;
};
void RotatingCarrier_Attach(QTask* task, void* data) {
    RotatingCarrier* c = reinterpret_cast<RotatingCarrier*>(task);
    AttachAnswer* answer = static_cast<AttachAnswer*>(data);
    answer->position = &c->position;
    answer->orientation = &c->orientation;
}

TEST_F(RotatingObjectTest, AnAttachedObjectFollowsItsCarrierAndKeepsSpinningInItsFrame) {
    const uint16_t carrierType = TaskType_Create(0, sizeof(RotatingCarrier), "RotatingTestCarrier", QTask_GetTypeID());
    TaskType_SetHandler(carrierType, Attach_Event, RotatingCarrier_Attach);
    RotatingCarrier* carrier = reinterpret_cast<RotatingCarrier*>(Task_Create(carrierType, level_, nullptr));
    carrier->position = Vec3d{100000.0, 100000.0, 100000.0};
    Matrix_SetIdentity(&carrier->orientation);
    RotatingObject* r = RotatingObject_FromTask(Task_Create(RotatingObject_Type, &carrier->task, nullptr));
    ASSERT_NE(r, nullptr);
    r->placedPosition = Vec3d{100000.0 + 4096.0, 100000.0, 100000.0};  // 1 m along the carrier's x axis
    r->fullSpeed[0] = r->fullSpeed[1] = 0.0f;
    r->fullSpeed[2] = 90.0f;
    Apply(r);
    // The carrier turns a quarter about z and moves 1 m up; the object follows.
    Matrix_SetRotationZ(&carrier->orientation, float(M_PI / 2.0));
    carrier->position.z += 4096.0;
    Task_SendEvent(TaskOf(r), UpdateAttachment_Event, nullptr);
    const Vec3d& at = r->rigid.model.base.obj.position;
    const Vec3 arm = Matrix_Transform(carrier->orientation, Vec3{4096.0f, 0.0f, 0.0f});
    EXPECT_NEAR(at.x, 100000.0 + arm.x, 0.01);
    EXPECT_NEAR(at.y, 100000.0 + arm.y, 0.01);
    EXPECT_NEAR(at.z, 104096.0, 0.01);
    EXPECT_EQ(r->placedPosition.z, at.z) << "the followed place is the new placed one";
    // Half a turn of spin later the object's x axis points against the carrier's.
    Step(r, 60);
    const Vec3 x = Matrix_Transform(r->rigid.model.orientation, Vec3{1.0f, 0.0f, 0.0f});
    const Vec3 carrierX = Matrix_Transform(carrier->orientation, Vec3{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(x.x, -carrierX.x, 1e-4f);
    EXPECT_NEAR(x.y, -carrierX.y, 1e-4f);
    Task_Delete(&carrier->task);
    TaskType_Delete(carrierType);
}

TEST_F(RotatingObjectTest, TheRotateSoundReadsThePositionOrientationAndChannel) {
    RotatingObject* r = Make();
    r->placedPosition = Vec3d{4096.0, 8192.0, 0.0};
    Apply(r);
    Step(r);
    SoundParameterAnswer answer{};
    Task_SendEvent(TaskOf(r), UpdateSoundParameterList_Event, &answer);
    ASSERT_NE(answer.position, nullptr);
    EXPECT_EQ(answer.position->y, 8192.0);
    ASSERT_NE(answer.channels, nullptr);
    EXPECT_EQ(answer.channels[0], 1u);
    EXPECT_NE(answer.orientation, nullptr);
}

}  // namespace
