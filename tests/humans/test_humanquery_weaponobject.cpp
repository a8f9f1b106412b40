// The weapon object a fire type asks its holder for: in first person the
// player's view arms are placed where the body now is, but the question
// moves nothing on. A muzzle flash, a casing and a tracer all ask in one
// step; the view's shake, impact bob, retraction, the model's turn and the
// level's random numbers must stay as the step left them.
#include <cstring>

#include "core/random.h"
#include "game/game.h"
#include "human_test_support.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"

namespace {

// What a query must not move: the view's clocked values and the level's random state.
struct WeaponObjectTest_State {
    float shakeFactor, impactOffset, impactAngle, retractIdeal, retractReal, objectAlpha, objectGamma;
    int32_t controllerPosition;
    RandomState random;
};

WeaponObjectTest_State WeaponObjectTest_Read(const HumanView* view) {
    const RandomState* random = Game_GetLevelRandom();
    return WeaponObjectTest_State{view->vShakeFactor,
                                  view->vImpactOffset,
                                  view->vImpactAngle,
                                  view->vRetractIdeal,
                                  view->vRetractReal,
                                  view->vObjectAlpha,
                                  view->vObjectGamma,
                                  view->controller != nullptr ? view->controller->position : 0,
                                  random != nullptr ? *random : RandomState{}};
}

void WeaponObjectTest_ExpectSame(const WeaponObjectTest_State& a, const WeaponObjectTest_State& b, const char* when) {
    EXPECT_EQ(a.shakeFactor, b.shakeFactor) << when;
    EXPECT_EQ(a.impactOffset, b.impactOffset) << when;
    EXPECT_EQ(a.impactAngle, b.impactAngle) << when;
    EXPECT_EQ(a.retractIdeal, b.retractIdeal) << when;
    EXPECT_EQ(a.retractReal, b.retractReal) << when;
    EXPECT_EQ(a.objectAlpha, b.objectAlpha) << when;
    EXPECT_EQ(a.objectGamma, b.objectGamma) << when;
    EXPECT_EQ(a.controllerPosition, b.controllerPosition) << when;
    EXPECT_EQ(std::memcmp(&a.random, &b.random, sizeof(RandomState)), 0) << when;
}

class WeaponObjectQueryTest : public htest::PlayerTest {
protected:
    HumanView* View() { return reinterpret_cast<HumanView*>(H()->pHumanView); }
    // One step as the player's driver and the tree run it, no key held.
    void Step() {
        float channels[HUMAN_CHANNELS] = {};
        const float* data = channels;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    HumanWeaponObjectQuery Ask() {
        HumanWeaponObjectQuery q{nullptr, 0, -1};
        Human_GetWeaponObjectHandler(Task(), &q);
        return q;
    }
};

/*
A player in first person, shaken by a blast, bobbing from an impact, its
arms turning to a new aim and pulled back by a wall 0.3 m ahead: each
question answers from the arms (first-person flag 1), and asking twice
leaves the view and the random numbers as the step left them, the eye and
the arms placed the same both times.
*/
TEST_F(WeaponObjectQueryTest, AskingTwiceMovesNothingOn) {
    HumanView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(Game_GetLevelRandom(), nullptr);
    H()->isThirdPerson = 0;
    H()->eHumanCameraMode = HUMANCAMERA_MODE_FIRST_PERSON;
    view->isOverride = 0;
    view->isObjectEnabled = 1;
    view->isObjectRegistered = 1;
    // A wall 0.3 m ahead of the eye (the body faces +y).
    surfaces_.push_back({Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -1228.8});
    Step();
    view->vShakeFactor = 0.8f;
    view->vShakeAngle = 0.05f;
    view->vShakeRange = 200.0f;
    view->vShakeTime = 0.1f;
    view->vImpactOffset = 400.0f;
    view->vImpactAngle = 0.5f;
    view->vIdealObjectAlpha = 0.3f;
    view->vIdealObjectGamma = -0.2f;
    view->vStepAlpha = view->vStepGamma = 0.05f;
    Step();

    const WeaponObjectTest_State afterStep = WeaponObjectTest_Read(view);
    const HumanWeaponObjectQuery first = Ask();
    EXPECT_EQ(first.firstPerson, 1);
    const WeaponObjectTest_State afterFirst = WeaponObjectTest_Read(view);
    const Vec3d eye = view->tPos;
    const Matrix33 frame = view->tOrientation;
    const Vec3d arms = view->bone.model.base.obj.position;
    const HumanWeaponObjectQuery second = Ask();
    EXPECT_EQ(second.firstPerson, 1);
    EXPECT_EQ(second.answer, first.answer);
    WeaponObjectTest_ExpectSame(afterStep, afterFirst, "after the first question");
    WeaponObjectTest_ExpectSame(afterStep, WeaponObjectTest_Read(view), "after the second question");
    EXPECT_EQ(view->tPos.x, eye.x);
    EXPECT_EQ(view->tPos.y, eye.y);
    EXPECT_EQ(view->tPos.z, eye.z);
    EXPECT_EQ(std::memcmp(frame.m, view->tOrientation.m, sizeof(frame.m)), 0);
    EXPECT_EQ(view->bone.model.base.obj.position.x, arms.x);
    EXPECT_EQ(view->bone.model.base.obj.position.y, arms.y);
    EXPECT_EQ(view->bone.model.base.obj.position.z, arms.z);

    // The next step still moves them on as before: the shake fades, the bob goes on.
    Step();
    EXPECT_LT(view->vShakeFactor, afterStep.shakeFactor);
    EXPECT_NE(view->vImpactAngle, afterStep.impactAngle);
}

}  // namespace
