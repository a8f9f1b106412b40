// The human view: creation and model choice, the published list and the
// answers of the type, pitch damping, zoom channels, the eye by pose, the
// impact jolt, shake, peeking against a wall and the retracting
// first-person model.
#include <cmath>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "core/param.h"
#include "core/serialize.h"
#include "humanview_test.h"
#include "sound/sounddef.h"
#include "world/animcontroller.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

using hvtest::HumanViewTest;

namespace {

// Exercises the human view on a body whose record the tests fill by hand. Channels, pose and
// angles go into the body or the view, HumanView_UpdateAngles turns them into view angles and
// fields of view, and HumanView_Update then places the eye and the model, so Step calls them in
// that order. Other tests send task events straight to the view and read the answer records. The
// environment registered here is set up once before the tests run and prepares the models and task
// types that the fixture needs.
const ::testing::Environment* const humanview_environment =
    ::testing::AddGlobalTestEnvironment(new hvtest::HumanViewEnvironment);

// The values the view is specified with, written out here on their own.
const double kHumanViewPi = 3.14159265358979;
// Fields of view are held as tangents, not angles: 0.7853982 is pi/4, giving about 1.0, and
// 0.5235988 is pi/6, giving about 0.577.
const float kHumanViewTan45 = std::tan(0.7853982f);
const float kHumanViewTan30 = std::tan(0.5235988f);

// Event and delete calls take a QTask, which sits deep inside the view's nested base records, so
// the tests reach it through this one path.
QTask* HumanViewTaskOf(HumanView* view) { return &view->bone.model.base.obj.task; }

}  // namespace

// --- Creation, model choice, list and answers -----------------------------------------

TEST_F(HumanViewTest, CreationLooksAheadAtTheNormalFieldsOfView) {
    // Compared exactly, since the tests for zoom reset expect the same value to come back bit for
    // bit.
    EXPECT_EQ(view_->vFOV, kHumanViewTan45);
    EXPECT_FLOAT_EQ(view_->vObjectFOV, kHumanViewTan30);
    EXPECT_EQ(view_->isCropOffset, 1);
    EXPECT_EQ(view_->isObjectEnabled, 0);
    EXPECT_EQ(view_->isObjectRegistered, 0);
    EXPECT_EQ(view_->isLockOrientation, 0);
    EXPECT_EQ(view_->isOverride, 0);
    EXPECT_EQ(view_->isZoomMode, 0);
    EXPECT_EQ(view_->vIdealViewAlpha, 0.0f);
    EXPECT_EQ(view_->vRetractReal, 0.0f);
    // The nine elements form a 3 by 3 matrix, so the indices 0, 4 and 8, those divisible by four,
    // are the diagonal of the identity.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(view_->tOrientation.m[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;
    }
    // The view hangs under the body's task and the controller under the view's, and this parent
    // chain ties them together in the task tree.
    EXPECT_EQ(HumanViewTaskOf(view_)->parent, &body_->bone.model.base.obj.task);
    ASSERT_NE(view_->controller, nullptr);
    EXPECT_EQ(view_->controller->head.task.parent, HumanViewTaskOf(view_));
    uint32_t flags = AnimController_GetFlags(view_->controller);
    EXPECT_EQ(flags & ANIMCONTROLLER_PLAYING, 0u) << "the view advances its controller itself";
    EXPECT_NE(flags & ANIMCONTROLLER_SMOOTH, 0u);
    EXPECT_NE(flags & ANIMCONTROLLER_ATTACHUNREGISTERED, 0u);
}

TEST_F(HumanViewTest, ModelChoiceFallsBackToTheDefaultViewModel) {
    struct Case {
        const char* name;
        VirModel* expected;
    };
    // The expected slots are read when the test runs, after the environment has made the models. A
    // static table would be filled too early and hold null slots.
    const Case cases[] = {
        {hvtest::kHandsModel, hvtest::TheModels().hands.slot},
        {hvtest::kCrateModel, hvtest::TheModels().fallback.slot},  // no skinned mesh
        {"hv_missing_1", hvtest::TheModels().fallback.slot},
        {"", hvtest::TheModels().fallback.slot},
        {"hv_name_far_too_long_for_a_slot", hvtest::TheModels().fallback.slot},
    };
    for (const Case& c : cases) {
        HumanView* view = reinterpret_cast<HumanView*>(HumanView_Create(body_, c.name));
        // Fatal on a mismatch, because the next line reads the name through the model pointer,
        // which may be null.
        ASSERT_EQ(view->bone.model.model, c.expected) << c.name;
        EXPECT_STREQ(view->bone.model.model->name, c.expected->name) << c.name;
        // The view is deleted in each round so that the body keeps no extra views besides the
        // fixture's own.
        Task_Delete(HumanViewTaskOf(view));
    }
}

TEST_F(HumanViewTest, AnUnusableFallbackLeavesTheViewWithoutModel) {
    VirModel* fallback = hvtest::TheModels().fallback.slot;
    // The fallback model is shared by the whole program, so its level count is zero only while
    // this view is created. Left at zero, it would spoil the model choice in later tests.
    fallback->levelCount = 0;
    // The crate is rigid and so is refused as a view model, which sends the choice on to the
    // fallback that has just been made unusable.
    HumanView* view = reinterpret_cast<HumanView*>(HumanView_Create(body_, hvtest::kCrateModel));
    fallback->levelCount = 1;
    EXPECT_EQ(view->bone.model.model, nullptr);
    body_->ePose = 0;
    // Attaching, updating with an advance and running must all cope with a null model. The eye
    // does not depend on the model, so it still ends at the standing height.
    HumanView_Attach(view);
    HumanView_UpdateAngles(view, body_);
    HumanView_Update(view, body_, 1);
    Task_SendEventNoArg(HumanViewTaskOf(view), QTASK_EVENT_RUN);
    EXPECT_DOUBLE_EQ(view->tPos.z, 6922.24);
    Task_Delete(HumanViewTaskOf(view));
}

TEST_F(HumanViewTest, PublishedListNamesEveryFieldInOrder) {
    // Both the order and the number of names are checked, so a field added to the published list
    // must be added here at the same place. vSecondViewAlpha, which the pitch tests use, is not
    // among them.
    const std::vector<std::string> expected = {
        "isObjectEnabled", "isObjectRegistered", "tPos", "tOrientation", "vViewAlpha", "vIdealViewAlpha",
        "vOffsetViewAlpha", "vViewGamma", "vIdealViewGamma", "vOffsetViewGamma", "isLockOrientation",
        "isCropOffset", "isOverride", "tOverridePos", "tPeekOffset", "tPeekSpeed", "vShakeFactor", "vShakeRange",
        "vShakeAngle", "vShakeTime", "vImpactOffset", "vImpactAngle", "vObjectAlpha", "vIdealObjectAlpha",
        "vStepAlpha", "vObjectGamma", "vIdealObjectGamma", "vStepGamma", "vFOV", "vObjectFOV", "isZoomMode",
        "tTranslation", "tDeltaTranslation", "vRetractIdeal", "vRetractReal"};
    ParamList* list = nullptr;
    Task_SendEvent(HumanViewTaskOf(view_), Serialize_GetSerializeParameterListEvent(), &list);
    // The list pointer starts as null and is filled in by the event, so this stops the test before
    // an unanswered event is read through.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, int(expected.size()));
    for (int i = 0; i < list->count; i++) {
        EXPECT_EQ(list->entries[i].name, expected[size_t(i)]) << i;
        EXPECT_EQ(list->entries[i].flags, 7) << expected[size_t(i)];
    }
    // The entries read the fields they name.
    view_->vRetractReal = -12.5f;
    const ParamListEntry& last = list->entries[list->count - 1];
    float stored = 0.0f;
    // An entry's offset counts in bytes from the start of the view record. The last entry is
    // vRetractReal, and -12.5 has an exact binary form, so the stored value can be compared
    // without tolerance.
    std::memcpy(&stored, reinterpret_cast<const uint8_t*>(view_) + last.offset, sizeof(stored));
    EXPECT_EQ(stored, -12.5f);
}

TEST_F(HumanViewTest, ShotsObjectsAndTheGroundPassThroughTheView) {
    // The answers in these three records start at 1, so a 0 afterwards shows that the view's
    // handler wrote it and did not merely leave the record alone.
    WeaponCollisionRecord weapon{1, {nullptr, nullptr, nullptr}};
    Task_SendEvent(HumanViewTaskOf(view_), WeaponCollisionEvaluate_Event, &weapon);
    // Only the low byte of this answer is checked; the upper bits are left open.
    EXPECT_EQ(weapon.answer & 0xFF, 0);
    ObjectCollisionRecord object{1, nullptr};
    Task_SendEvent(HumanViewTaskOf(view_), ObjectCollisionEvaluate_Event, &object);
    EXPECT_EQ(object.answer, 0);
    GroundEvaluateRecord ground{1, nullptr};
    Task_SendEvent(HumanViewTaskOf(view_), GetNextZEvaluate_Event, &ground);
    EXPECT_EQ(ground.answer, 0);
    // The type must have no handler at all for these two events, which is a different matter from
    // having one that answers nothing.
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, HumanView_GetTypeID()), nullptr);
    EXPECT_EQ(QTask_GetHandler(UpdateAttachment_Event, HumanView_GetTypeID()), nullptr);
}

TEST_F(HumanViewTest, SightLinesEndingAtTheViewOrItsHumanAreNotBlocked) {
    QTask* other = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* self = HumanViewTaskOf(view_);
    QTask* human = &body_->bone.model.base.obj.task;
    struct Case {
        QTask* observer;
        QTask* target;
        uint8_t takesPart;
    };
    // The view stays out when it or its human is at either end of the line. With two unrelated
    // ends, or with no observer, it takes part as any other object would.
    const Case cases[] = {{self, other, 0}, {other, self, 0}, {human, other, 0},
                          {other, human, 0}, {other, other, 1}, {nullptr, other, 1}};
    for (const Case& c : cases) {
        AIDetectionSightQuery query{7, c.observer, c.observer, c.target};
        Task_SendEvent(self, AIDetection_LineOfSight_Event, &query);
        EXPECT_EQ(query.takesPart, c.takesPart);
    }
    Task_Delete(other);
}

TEST_F(HumanViewTest, TheViewIsTheSoundListener) {
    SoundParameterAnswer answer{nullptr, nullptr, reinterpret_cast<uintptr_t*>(&answer)};
    Task_SendEvent(HumanViewTaskOf(view_), UpdateSoundParameterList_Event, &answer);
    // The answer holds the addresses of the view's own position and matrix, not copies, so they
    // are compared as pointers and are usable only while the view lives.
    EXPECT_EQ(answer.position, &view_->tPos);
    EXPECT_EQ(answer.orientation, view_->tOrientation.m);
    EXPECT_EQ(answer.channels, nullptr);
}

// --- Pitch input ---------------------------------------------------------------------------

TEST_F(HumanViewTest, PitchInputIsAveragedAndSmallInputsDamped) {
    struct Case {
        const char* what;
        float now, last, fov;
        bool locked;
        double turn;
    };
    // Outside zoom the input is the mean of this step and the last, times pi. Small inputs x are
    // also divided by 2 - x * 100 / 6: 0.03 gives 2 - 0.5 = 1.5, and 0.015 gives 2 - 0.25 = 1.75.
    // That divisor would reach 1 at 0.06, and the rows with 0.1 expect no damping.
    const Case cases[] = {
        {"0.03 in both steps", 0.03f, 0.03f, kHumanViewTan45, false, 0.03 * kHumanViewPi / 1.5},
        {"0.1 in both steps", 0.1f, 0.1f, kHumanViewTan45, false, 0.1 * kHumanViewPi},
        {"-0.1 in both steps", -0.1f, -0.1f, kHumanViewTan45, false, -0.1 * kHumanViewPi},
        {"0.03 now only: averaged to 0.015",
         0.03f, 0.0f, kHumanViewTan45, false, 0.015 * kHumanViewPi / (2.0 - 0.015 * 100.0 / 6.0)},
        {"zoomed: this step's input only, scaled by the fov", 0.1f, 0.0f, 0.5f, false, 0.5 * 0.1 * kHumanViewPi},
        {"locked", 0.1f, 0.1f, kHumanViewTan45, true, 0.0},
        {"no input", 0.0f, 0.0f, kHumanViewTan45, false, 0.0},
    };
    for (const Case& c : cases) {
        // Every case starts again from the same pitch, because the ideal angle accumulates from
        // call to call and the turn is measured as the difference from 0.2.
        view_->vIdealViewAlpha = 0.2f;
        view_->vFOV = c.fov;
        view_->isLockOrientation = c.locked ? 1 : 0;
        body_->avChannel[HUMANVIEW_CHANNEL_PITCH] = c.now;
        body_->avLastChannel[HUMANVIEW_CHANNEL_PITCH] = c.last;
        HumanView_UpdateAngles(view_, body_);
        EXPECT_NEAR(double(view_->vIdealViewAlpha) - 0.2, c.turn, 2e-6) << c.what;
        EXPECT_FLOAT_EQ(view_->vViewAlpha, view_->vIdealViewAlpha) << c.what;
    }
}

TEST_F(HumanViewTest, PitchStopsAtEightyFiveDegreesAndOffsetsAddUp) {
    // A full input turns by pi in one step, far past the limit of 85 degrees, or 1.4835299
    // radians. The further steps show that the angle stays at the limit.
    HoldChannel(HUMANVIEW_CHANNEL_PITCH, 1.0f);
    for (int i = 0; i < 4; i++) {
        HumanView_UpdateAngles(view_, body_);
    }
    EXPECT_FLOAT_EQ(view_->vIdealViewAlpha, 1.4835299f);
    HoldChannel(HUMANVIEW_CHANNEL_PITCH, -1.0f);
    // The downward run starts from the upper limit, so it also shows that a pitch held at one
    // limit can leave it again.
    for (int i = 0; i < 8; i++) {
        HumanView_UpdateAngles(view_, body_);
    }
    EXPECT_FLOAT_EQ(view_->vIdealViewAlpha, -1.4835299f);

    HoldChannel(HUMANVIEW_CHANNEL_PITCH, 0.0f);
    view_->vIdealViewAlpha = 0.25f;
    view_->vOffsetViewAlpha = 0.125f;
    view_->vSecondViewAlpha = 0.0625f;
    view_->vIdealViewGamma = 0.5f;
    view_->vOffsetViewGamma = 0.25f;
    HumanView_UpdateAngles(view_, body_);
    // The pitch is the sum of three parts, 0.25 + 0.125 + 0.0625 = 0.4375, while the heading has
    // two, 0.5 + 0.25 = 0.75.
    EXPECT_FLOAT_EQ(view_->vViewAlpha, 0.4375f);
    EXPECT_FLOAT_EQ(view_->vViewGamma, 0.75f);
    // The sums are limited too: pitch to 85 degrees, heading to 90.
    view_->vIdealViewAlpha = 1.4f;
    // vSecondViewAlpha still holds 0.0625 from above, so the pitch sum is 1.4 + 0.5 + 0.0625 =
    // 1.9625 before the limit cuts it, and the heading sum is 2.0.
    view_->vOffsetViewAlpha = 0.5f;
    view_->vIdealViewGamma = 1.5f;
    view_->vOffsetViewGamma = 0.5f;
    HumanView_UpdateAngles(view_, body_);
    EXPECT_FLOAT_EQ(view_->vViewAlpha, 1.4835299f);
    EXPECT_FLOAT_EQ(view_->vViewGamma, 1.5707964f);
}

// --- Zoom -------------------------------------------------------------------------------------

TEST_F(HumanViewTest, ZoomChannelsScaleAndResetTheFieldsOfView) {
    HoldChannel(HUMANVIEW_CHANNEL_ZOOM_IN, 1.0f);
    for (int i = 0; i < 10; i++) {
        HumanView_UpdateAngles(view_, body_);
    }
    // Each step of zooming in multiplies both fields of view by 0.96, so ten steps leave about
    // 0.665 of the start.
    EXPECT_NEAR(view_->vFOV, kHumanViewTan45 * std::pow(0.96, 10), 1e-6);
    EXPECT_NEAR(view_->vObjectFOV, kHumanViewTan30 * std::pow(0.96, 10), 1e-6);
    // The channel is released before the next one is held, or both factors would act in the same
    // step.
    HoldChannel(HUMANVIEW_CHANNEL_ZOOM_IN, 0.0f);

    HoldChannel(HUMANVIEW_CHANNEL_ZOOM_OUT, 1.0f);
    float before = view_->vFOV;
    HumanView_UpdateAngles(view_, body_);
    // The factor 1.0416667 is 1 / 0.96, so one step out undoes one step in.
    EXPECT_NEAR(view_->vFOV, before * 1.0416667, 1e-6);
    HoldChannel(HUMANVIEW_CHANNEL_ZOOM_OUT, 0.0f);

    HoldChannel(HUMANVIEW_CHANNEL_ZOOM_RESET, 1.0f);
    HumanView_UpdateAngles(view_, body_);
    EXPECT_EQ(view_->vFOV, kHumanViewTan45);
    EXPECT_FLOAT_EQ(view_->vObjectFOV, kHumanViewTan30);
}

TEST_F(HumanViewTest, AZoomInProgressMovesTheFieldOfViewToItsGoal) {
    // The goal is 0.25 and the step 0.3. From 1.0 the view passes 0.7 and 0.4, and the third step,
    // which would give 0.1, stops at the goal.
    HumanView_SetZoom(view_, 0.25f, 0.3f);
    std::vector<float> seen;
    for (int i = 0; i < 4; i++) {
        // The run event moves this zoom, unlike the zoom channels, which act in
        // HumanView_UpdateAngles.
        Task_SendEventNoArg(HumanViewTaskOf(view_), QTASK_EVENT_RUN);
        seen.push_back(view_->vFOV);
    }
    const float expected[] = {0.7f, 0.4f, 0.25f, 0.25f};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(seen[size_t(i)], expected[i], 1e-5) << i;
    }
    HumanView_ResetZoom(view_);
    EXPECT_EQ(view_->isZoomMode, 0);
    EXPECT_EQ(view_->vFOV, kHumanViewTan45);
}

// --- The eye ---------------------------------------------------------------------------------

TEST_F(HumanViewTest, TheEyeSitsAboveTheBodyByItsPose) {
    struct Case {
        int32_t pose;
        double height;
    };
    // Lengths are 4096 units to the metre, so the three poses put the eye at 1.69 m, 1 m and 0.3
    // m.
    const Case cases[] = {{0, 6922.24}, {1, 4096.0}, {2, 1228.8}};
    for (const Case& c : cases) {
        body_->ePose = c.pose;
        // The angles are set to arbitrary values to show that turning the body or the view does
        // not shift the eye.
        body_->vAlpha = 0.4f;
        body_->vGamma = 2.0f;
        view_->vOffsetViewAlpha = -0.7f;
        view_->vOffsetViewGamma = 0.3f;
        Step();
        EXPECT_DOUBLE_EQ(Eye().x, 4096.0) << c.pose;
        EXPECT_DOUBLE_EQ(Eye().y, 8192.0) << c.pose;
        EXPECT_DOUBLE_EQ(Eye().z, c.height) << c.pose;
        // The output starts with values unlike any eye position, so a match proves that
        // Human_GetEyePosition wrote it and agrees with the view.
        Vec3d asked{1.0, 2.0, 3.0};
        Human_GetEyePosition(body_, &asked);
        EXPECT_DOUBLE_EQ(asked.z, c.height) << c.pose;
    }
    // Another pose value leaves the output as it was.
    body_->ePose = 3;
    Vec3d asked{1.0, 2.0, 3.0};
    Human_GetEyePosition(body_, &asked);
    EXPECT_EQ(asked.x, 1.0);
    EXPECT_EQ(asked.z, 3.0);
}

TEST_F(HumanViewTest, TheEyeFrameFollowsTheBodyAndTheView) {
    body_->vAlpha = 0.1f;
    body_->vGamma = 0.5f;
    view_->vOffsetViewAlpha = 0.2f;
    view_->vOffsetViewGamma = 0.25f;
    Step();
    Matrix33 expected;
    // Body and view angles are added before the matrix is built: pitch 0.1 + 0.2 and heading 0.5 +
    // 0.25, with no roll.
    Matrix_FromAngles(&expected, 0.1f + 0.2f, 0.0f, 0.5f + 0.25f);
    Matrix33 got;
    HumanView_GetOrientation(view_, &got);
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(got.m[i], expected.m[i], 1e-6) << i;
    }
    Vec3d position;
    HumanView_GetPosition(view_, &position);
    EXPECT_DOUBLE_EQ(position.z, 6922.24);
}

TEST_F(HumanViewTest, AnImpactLiftsTheEyeForFifteenSteps) {
    view_->vImpactOffset = 409.6f;
    view_->vImpactAngle = 0.0f;
    double highest = 0.0;
    int steps = 0;
    // The view clears vImpactOffset itself when the jolt is over, which ends the loop. The cap of
    // 100 steps keeps a jolt that never ends from hanging the suite.
    while (view_->vImpactOffset != 0.0f && steps < 100) {
        Step();
        steps++;
        double lift = Eye().z - 6922.24;
        // The jolt only lifts: the eye stays between its resting height and 409.6 units, or 0.1 m,
        // above it.
        EXPECT_GE(lift, -1e-6) << steps;
        EXPECT_LE(lift, 409.6 + 1e-3) << steps;
        highest = std::max(highest, lift);
    }
    EXPECT_EQ(steps, 15);
    EXPECT_GT(highest, 400.0);
    Step();
    EXPECT_DOUBLE_EQ(Eye().z, 6922.24);
}

TEST_F(HumanViewTest, ShakeStaysWithinItsRangeAndDiesDown) {
    view_->vShakeFactor = 1.0f;
    // Four steps bring the factor from 1.0 to exactly 0, in line with 0.25 a step. Powers of two
    // leave no rounding remainder for the exact check below.
    view_->vShakeTime = 0.25f;
    view_->vShakeAngle = 0.05f;
    view_->vShakeRange = 100.0f;
    bool moved = false;
    for (int i = 0; i < 4; i++) {
        Step();
        EXPECT_LE(std::fabs(Eye().x - 4096.0), 100.0 + 1e-3) << i;
        EXPECT_LE(std::fabs(Eye().z - 6922.24), 100.0 + 1e-3) << i;
        EXPECT_LE(std::fabs(Eye().y - 8192.0), 100.0 + 1e-3) << i;
        // Gathered over all the steps, since a single step may leave x where it was.
        moved = moved || Eye().x != 4096.0;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(view_->vShakeFactor, 0.0f);
    Step();
    EXPECT_DOUBLE_EQ(Eye().x, 4096.0);
    Matrix33 still;
    Matrix_FromAngles(&still, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 9; i++) {
        // Exact equality is wanted here: once the shake is over, no trace of it may remain in the
        // eye's matrix.
        EXPECT_EQ(view_->tOrientation.m[i], still.m[i]) << i;
    }
}

// --- Peeking ----------------------------------------------------------------------------------

TEST_F(HumanViewTest, APeekStopsShortOfAWall) {
    struct Case {
        const char* what;
        Vec3 peek;
        float heading;
        float pitch;
        int wallAxis;  // -1: no wall
        double wallOffset;
        Vec3d expected;  // from the standing eye
    };
    const double s = std::sin(0.3), c = std::cos(0.3);  // the heading's sine and cosine
    // The eye stops 204.8 units, or 0.05 m, short of a surface: 1228.8 - 204.8 = 1024 for the wall
    // and 819.2 - 204.8 = 614.4 for the roof. A wall only 100 units away is inside that margin, so
    // the eye does not move. A forward peek keeps just its level part, 1024 * cos(0.8), about 713.
    const Case cases[] = {
        {"0.5 m sideways, a wall 0.3 m away: 0.25 m out", {2048.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0, 1228.8, {1024.0, 0, 0}},
        {"0.5 m sideways, open", {2048.0f, 0.0f, 0.0f}, 0.0f, 0.0f, -1, 0.0, {2048.0, 0, 0}},
        {"a wall closer than the margin: the eye stays", {2048.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0, 100.0, {0, 0, 0}},
        {"sideways turns with the heading", {2048.0f, 0.0f, 0.0f}, 0.3f, 0.0f, -1, 0.0, {2048.0 * c, 2048.0 * s, 0}},
        {"forward stays level when looking down", {0.0f, 1024.0f, 0.0f}, 0.0f, -0.8f, -1, 0.0, {0, 1024.0 * std::cos(0.8), 0}},
        {"up, under a roof 0.2 m above", {0.0f, 0.0f, 1024.0f}, 0.0f, 0.0f, 2, 819.2, {0, 0, 614.4}},
    };
    for (const Case& k : cases) {
        // The wall of the previous case is switched off first, as cases with axis -1 place none
        // and would otherwise meet it.
        wall_->on = 0;
        if (k.wallAxis >= 0) {
            // Wall offsets count from the standing eye, so the base is the body's place with the
            // height of pose 0.
            const double base[3] = {4096.0, 8192.0, 6922.24};
            PlaceWall(k.wallAxis, base[k.wallAxis] + k.wallOffset);
        }
        view_->tPeekOffset = k.peek;
        body_->vGamma = k.heading;
        view_->vOffsetViewAlpha = k.pitch;
        Step();
        EXPECT_NEAR(Eye().x - 4096.0, k.expected.x, 1e-2) << k.what;
        EXPECT_NEAR(Eye().y - 8192.0, k.expected.y, 1e-2) << k.what;
        EXPECT_NEAR(Eye().z - 6922.24, k.expected.z, 1e-2) << k.what;
    }
}

// --- The first-person model -------------------------------------------------------------------

TEST_F(HumanViewTest, TheModelIsPulledBackFromAWallAndReturns) {
    // Only an attached view has a model in the world to pull back; without this call both retract
    // values stay at 0, as the next test shows.
    HumanView_Attach(view_);
    ASSERT_EQ(view_->isObjectRegistered, 1);
    EXPECT_TRUE(DynCubeObj_IsFiled(&view_->bone.model.base));
    PlaceWall(1, 8192.0 + 819.2);  // 0.2 m in front of the eye, which looks along +y
    std::vector<double> pulled;
    for (int i = 0; i < 12; i++) {
        Step(1);
        // The goal equals the wall's distance less 2048 units: 819.2 - 2048 = -1228.8. It is there
        // from the first step, while vRetractReal follows gradually.
        EXPECT_NEAR(view_->vRetractIdeal, -1228.8, 1e-3) << i;
        pulled.push_back(view_->vRetractReal);
        // The eye looks along +y, so a negative retraction moves the model back along y alone and
        // leaves its height equal to the eye's.
        EXPECT_NEAR(view_->bone.model.base.obj.position.y, Eye().y + view_->vRetractReal, 1e-3) << i;
        EXPECT_DOUBLE_EQ(view_->bone.model.base.obj.position.z, Eye().z) << i;
    }
    for (int i = 0; i < 10; i++) {
        // Ten full steps of 113.77778 reach -1137.78. The eleventh would overshoot, so it ends on
        // the goal of -1228.8 and the twelfth stays there.
        EXPECT_NEAR(pulled[size_t(i)], -113.77778 * (i + 1), 1e-2) << i;
    }
    EXPECT_NEAR(pulled[10], -1228.8, 1e-3);
    EXPECT_NEAR(pulled[11], -1228.8, 1e-3);

    wall_->on = 0;
    double previous = view_->vRetractReal;
    int back = 0;
    while (view_->vRetractReal != 0.0f && back < 100) {
        Step(1);
        back++;
        EXPECT_EQ(view_->vRetractIdeal, 0.0f);
        // The last step covers only what is left and ends at exactly 0, so the full step size is
        // checked on the steps before it.
        if (view_->vRetractReal != 0.0f) {
            EXPECT_NEAR(view_->vRetractReal - previous, 75.85185, 1e-2) << back;
        }
        previous = view_->vRetractReal;
    }
    EXPECT_EQ(back, 17);  // 1228.8 / 75.85185 = 16.2 steps
}

TEST_F(HumanViewTest, AViewThatIsOnlyAnEyeNeverRetractsOrMovesItsModel) {
    PlaceWall(1, 8192.0 + 819.2);
    // The same wall would pull back an attached model, so zeros here come from the missing
    // attachment and not from open space.
    Step(1);
    EXPECT_EQ(view_->vRetractIdeal, 0.0f);
    EXPECT_EQ(view_->vRetractReal, 0.0f);
    EXPECT_FALSE(DynCubeObj_IsFiled(&view_->bone.model.base));
}

TEST_F(HumanViewTest, TheModelTurnsTowardItsIdealAnglesAgainstTheEye) {
    HumanView_Attach(view_);
    // Pitch goes to 0.25 in steps of 0.1 and heading to -0.1 in steps of 0.04. The step sizes are
    // positive even where the goal is negative, and the last step is cut to land on the goal.
    HumanView_SetIdealObjectAngles(view_, 0.25f, 0.1f, -0.1f, 0.04f);
    const float alphas[] = {0.1f, 0.2f, 0.25f, 0.25f};
    const float gammas[] = {-0.04f, -0.08f, -0.1f, -0.1f};
    for (int i = 0; i < 4; i++) {
        Step();
        EXPECT_NEAR(view_->vObjectAlpha, alphas[i], 1e-6) << i;
        EXPECT_NEAR(view_->vObjectGamma, gammas[i], 1e-6) << i;
    }
    Matrix33 turn;
    Matrix_FromAngles(&turn, 0.25f, 0.0f, -0.1f);
    Matrix33 expected;
    // The order of the product matters: the model's own turn is applied within the eye's frame,
    // not the other way round.
    Matrix_Multiply(view_->tOrientation, turn, &expected);
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(view_->bone.model.orientation.m[i], expected.m[i], 1e-6) << i;
    }
    HumanView_SetObjectAngles(view_, 0.5f, 0.5f);
    // Setting the angles directly moves the goals as well; otherwise the next update would turn
    // the model back to the old ones.
    EXPECT_EQ(view_->vIdealObjectAlpha, 0.5f);
    EXPECT_EQ(view_->vObjectGamma, 0.5f);
}

TEST_F(HumanViewTest, LeavingAndReenteringTheWorldFilesTheModelOnlyWhenEnabled) {
    DynCubeObjRegisterData registerData{0, world_, 0};
    Task_SendEvent(HumanViewTaskOf(view_), DynCubeObjRegister_Event, &registerData);
    EXPECT_EQ(view_->isObjectRegistered, 0) << "an eye only";
    EXPECT_FALSE(DynCubeObj_IsFiled(&view_->bone.model.base));

    HumanView_Attach(view_);
    DynCubeObjRemoveData removeData{world_};
    Task_SendEvent(HumanViewTaskOf(view_), DynCubeObjRemove_Event, &removeData);
    EXPECT_EQ(view_->isObjectRegistered, 0);
    EXPECT_FALSE(DynCubeObj_IsFiled(&view_->bone.model.base));
    // Nothing attaches the view again here, so filing it shows that being enabled outlasts removal
    // from the world.
    Task_SendEvent(HumanViewTaskOf(view_), DynCubeObjRegister_Event, &registerData);
    EXPECT_EQ(view_->isObjectRegistered, 1);
    EXPECT_TRUE(DynCubeObj_IsFiled(&view_->bone.model.base));
    // Deleted while filed: the cube lists keep nothing of it.
    Task_Delete(HumanViewTaskOf(view_));
    // The fixture's pointer would dangle after the deletion, and Step uses it, so the rest of the
    // test calls the update functions on the new view.
    view_ = nullptr;
    HumanView* other = reinterpret_cast<HumanView*>(HumanView_Create(body_, hvtest::kHandsModel));
    HumanView_Attach(other);
    // The new view's update traces through the same world, which would run into anything the
    // deleted view had left in the lists.
    PlaceWall(1, 8192.0 + 819.2);
    HumanView_UpdateAngles(other, body_);
    HumanView_Update(other, body_, 1);
    EXPECT_NEAR(other->vRetractIdeal, -1228.8, 1e-3);
}

TEST_F(HumanViewTest, SettersClearAndResetTheAngles) {
    view_->vViewAlpha = view_->vIdealViewAlpha = view_->vOffsetViewAlpha = 0.3f;
    view_->vViewGamma = view_->vIdealViewGamma = view_->vOffsetViewGamma = 0.3f;
    view_->vSecondViewAlpha = 0.3f;
    HumanView_ClearAngles(view_);
    for (float v : {view_->vViewAlpha, view_->vIdealViewAlpha, view_->vOffsetViewAlpha, view_->vViewGamma,
                    view_->vIdealViewGamma, view_->vOffsetViewGamma, view_->vSecondViewAlpha}) {
        EXPECT_EQ(v, 0.0f);
    }
    HumanView_LockOrientation(view_);
    EXPECT_EQ(view_->isLockOrientation, 1);
    HumanView_UnlockOrientation(view_);
    EXPECT_EQ(view_->isLockOrientation, 0);
    Matrix_FromAngles(&view_->tOrientation, 0.3f, 0.2f, 0.1f);
    // The counter is set by hand so that the reset is seen to clear it along with the nine
    // elements.
    view_->tOrientation.counter = 5;
    HumanView_SetObjectAngles(view_, 0.4f, 0.4f);
    HumanView_ResetOrientation(view_);
    EXPECT_EQ(view_->vObjectAlpha, 0.0f);
    EXPECT_EQ(view_->vObjectGamma, 0.0f);
    EXPECT_EQ(view_->tOrientation.counter, 0);
    EXPECT_EQ(view_->tOrientation.m[0], 1.0f);
    EXPECT_EQ(view_->tOrientation.m[1], 0.0f);
}
