// The zoom fire type and the thermal sight: the toggle, the glide, the
// steps between the limits, the overlay made under the handler, reload,
// remote players, the infrared view and the player's scope sway.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "humans/playerweapon.h"
#include "weapons/weaponinventory.h"
#include "zoom_test_support.h"

namespace {

constexpr double kZoomPi = 3.14159265358979;

const ::testing::Environment* const zoomtest_env = ::testing::AddGlobalTestEnvironment(new ztest::ZoomEnvironment);

class ZoomTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        container_ = Task_Create(QTask_GetTypeID(), level_, nullptr);
        handler_ = H()->pWeaponHandler;
        view_ = reinterpret_cast<HumanView*>(H()->pHumanView);
        InfraredViewFlag = 0;
        ZoomOverlay_SetInfraredSwitches(0);
    }
    void TearDown() override {
        if (handler_ != nullptr) WeaponHandler_SetZoom(handler_, 0);
        App_SetPort(0);
        InfraredViewFlag = 0;
        ZoomOverlay_SetInfraredSwitches(0);
        htest::PlayerTest::TearDown();
    }
    // A Zoom (or ThermoSight) with the defaults naming an overlay type.
    Zoom* MakeZoom(uint16_t type, int32_t overlayType) {
        Zoom* zoom = reinterpret_cast<Zoom*>(ztest::MakeParameters(container_, type));
        if (zoom != nullptr) zoom->overlayType = overlayType;
        return zoom;
    }
    // Runs the view's own step `n` times.
    void ViewSteps(int n) {
        for (int i = 0; i < n; i++) Task_SendEvent(&view_->bone.model.base.obj.task, QTASK_EVENT_RUN, nullptr);
    }

    QTask* container_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    HumanView* view_ = nullptr;
};

TEST_F(ZoomTest, DefaultsDeriveTheLimitTangents) {
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    EXPECT_FLOAT_EQ(zoom->minFov, 5.0f);
    EXPECT_FLOAT_EQ(zoom->maxFov, 90.0f);
    EXPECT_FLOAT_EQ(zoom->stepFactor, 2.0f);
    EXPECT_NEAR(zoom->minTangent, std::tan(2.5 * 3.14159265358979 / 180.0), 1e-6);
    EXPECT_NEAR(zoom->maxTangent, 1.0, 1e-6);
    EXPECT_EQ(zoom->overlayTypeInUse, TASKTYPE_NONE);
}

// Zooming in from the widest view reaches 53.1, 28.1, 14.3 and 7.2 degrees;
// one more step is ignored (not clamped to 5 degrees); out again to 90 and
// one more step out is ignored. Every change takes exactly three view steps.
TEST_F(ZoomTest, StepsReachTheListedFieldsAndNoFurther) {
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(view_, nullptr);
    QTask* user = Task();
    ztest::Fire(&zoom->task, handler_, user);
    ASSERT_EQ(view_->isZoomMode, 1);
    ViewSteps(3);
    EXPECT_NEAR(ztest::FullDegrees(view_->vFOV), 90.0, 0.05);
    struct Case {
        int in;
        double degrees;
    };
    const Case cases[] = {{1, 53.13}, {1, 28.07}, {1, 14.25}, {1, 7.15}, {1, 7.15},
                          {0, 14.25}, {0, 28.07}, {0, 53.13}, {0, 90.0}, {0, 90.0}};
    for (const Case& c : cases) {
        const float before = view_->vFOV;
        ztest::Step(&zoom->task, handler_, user, c.in);
        EXPECT_NEAR(ztest::FullDegrees(view_->wantedFOV), c.degrees, 0.05) << "step " << c.in;
        if (view_->wantedFOV != before) {
            ViewSteps(2);
            EXPECT_NE(view_->vFOV, view_->wantedFOV) << "done early at " << c.degrees;
        }
        ViewSteps(1);
        EXPECT_EQ(view_->vFOV, view_->wantedFOV) << "not done after three steps at " << c.degrees;
    }
}

TEST_F(ZoomTest, TwoTogglesRestoreTheViewAndDeleteTheOverlay) {
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    zoom->maxFov = 40.0f;
    Task_SendEvent(&zoom->task, Param_GetUpdateInternalDataEvent(), nullptr);
    ztest::Fire(&zoom->task, handler_, Task());
    EXPECT_EQ(handler_->zoomState, ZOOMSTATE_OVERLAY);
    ASSERT_NE(handler_->overlay, nullptr);
    EXPECT_EQ(handler_->overlay->type, ZoomOverlay_Type);
    EXPECT_EQ(handler_->overlay->parent, &handler_->header);
    ViewSteps(3);
    EXPECT_NEAR(ztest::FullDegrees(view_->vFOV), 40.0, 0.01);
    ztest::Fire(&zoom->task, handler_, Task());
    EXPECT_EQ(view_->isZoomMode, 0);
    EXPECT_FLOAT_EQ(view_->vFOV, 1.0f);
    EXPECT_NEAR(view_->vObjectFOV, std::tan(3.14159265358979 / 6.0), 1e-6);
    EXPECT_EQ(handler_->overlay, nullptr);
    EXPECT_EQ(handler_->zoomState, ZOOMSTATE_OFF);
}

TEST_F(ZoomTest, StepWhileNotZoomedDoesNothing) {
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    const float wanted = view_->wantedFOV;
    ztest::Step(&zoom->task, handler_, Task(), 1);
    ztest::Step(&zoom->task, handler_, Task(), 0);
    EXPECT_EQ(view_->wantedFOV, wanted);
    EXPECT_EQ(view_->isZoomMode, 0);
}

// An overlay type that is not a defined task type: zoom state 1, no overlay,
// no glide; the second press leaves the zoom.
TEST_F(ZoomTest, UndefinedOverlayTypeZoomsWithoutOverlay) {
    for (int32_t type : {int32_t(TASKTYPE_NONE), 4000, -3}) {
        Zoom* zoom = MakeZoom(Zoom_Type, type);
        ASSERT_NE(zoom, nullptr);
        ztest::Fire(&zoom->task, handler_, Task());
        EXPECT_EQ(handler_->zoomState, ZOOMSTATE_NO_OVERLAY) << type;
        EXPECT_EQ(handler_->overlay, nullptr) << type;
        EXPECT_EQ(view_->isZoomMode, 0) << type;
        ztest::Fire(&zoom->task, handler_, Task());
        EXPECT_EQ(handler_->zoomState, ZOOMSTATE_OFF) << type;
    }
}

// Only humans zoom: another user or none leaves everything as it was.
TEST_F(ZoomTest, NonHumanUserIsIgnored) {
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    for (QTask* user : {container_, static_cast<QTask*>(nullptr)}) {
        WeaponFireRequest request{};
        request.user = user;
        request.holder = user;
        request.busySteps = 7;
        Task_SendEvent(&zoom->task, WeaponFire_Event, &request);
        EXPECT_EQ(request.busySteps, 7);
    }
    EXPECT_EQ(view_->isZoomMode, 0);
}

// In multiplayer another machine's player zooms its view but gets no overlay here.
TEST_F(ZoomTest, RemotePlayerZoomMakesNoOverlay) {
    Human* remote = MakeHuman("velko_1", 4096.0, 0.0, 0.0);
    ASSERT_NE(remote->pHumanView, nullptr);
    App_SetPort(27015);
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    ztest::Fire(&zoom->task, remote->pWeaponHandler, TaskOf(remote));
    EXPECT_EQ(reinterpret_cast<HumanView*>(remote->pHumanView)->isZoomMode, 1);
    EXPECT_EQ(remote->pWeaponHandler->zoomState, ZOOMSTATE_OVERLAY);
    EXPECT_EQ(remote->pWeaponHandler->overlay, nullptr);
    // The local player's own zoom does make one.
    ztest::Fire(&zoom->task, handler_, Task());
    EXPECT_NE(handler_->overlay, nullptr);
}

TEST_F(ZoomTest, ReloadLeavesTheViewZoomButNotTheHandlerState) {
    Zoom* zoom = MakeZoom(Zoom_Type, ZoomOverlay_Type);
    ASSERT_NE(zoom, nullptr);
    ztest::Fire(&zoom->task, handler_, Task());
    ztest::Step(&zoom->task, handler_, Task(), 1);
    ViewSteps(3);
    WeaponReloadRequest reload{handler_, Task()};
    Task_SendEvent(&zoom->task, WeaponReload_Event, &reload);
    EXPECT_EQ(view_->isZoomMode, 0);
    EXPECT_FLOAT_EQ(view_->vFOV, 1.0f);
    EXPECT_EQ(handler_->zoomState, ZOOMSTATE_OVERLAY);
    EXPECT_NE(handler_->overlay, nullptr);
}

// The thermal sight keeps the infrared view on exactly while zoomed; holstering clears it.
TEST_F(ZoomTest, ThermoSightInfraredFollowsTheZoom) {
    Zoom* sight = MakeZoom(ThermoSight_Type, TASKTYPE_NONE);
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->task.type, ThermoSight_Type);
    ztest::Fire(&sight->task, handler_, Task());
    EXPECT_EQ(InfraredViewFlag, 1);
    EXPECT_EQ(handler_->infrared, 1);
    ztest::Fire(&sight->task, handler_, Task());
    EXPECT_EQ(InfraredViewFlag, 0);
    EXPECT_EQ(handler_->infrared, 0);
    ztest::Fire(&sight->task, handler_, Task());
    ASSERT_EQ(InfraredViewFlag, 1);
    WeaponSwitchRequest holster{handler_, Task(), nullptr, nullptr};
    Task_SendEvent(&sight->task, WeaponDeActivate_Event, &holster);
    EXPECT_EQ(InfraredViewFlag, 0);
    EXPECT_EQ(handler_->zoomState, ZOOMSTATE_OFF);
}

// A zoom naming a scope makes the scope's parameter object from the tag item
// "Infrared on/off" (made with 0 when missing); the overlay takes its flag.
TEST_F(ZoomTest, ScopeParametersCarryTheInfraredFlag) {
    TagItem_CreateBool8("Infrared on/off", container_, 1);
    QTask* holder = Task_Create(QTask_GetTypeID(), container_, nullptr);
    TagItem_CreateBool8("Infrared on/off", holder, 1);
    QTaskRef* ref = WeaponType_CreateParameters(holder, Zoom_Type);
    ASSERT_NE(ref, nullptr);
    Zoom* zoom = reinterpret_cast<Zoom*>(QTaskRef_GetTask(ref));
    Task_ReleaseRef(ref);
    zoom->overlayType = G36SniperOverlay_Type;
    TagItem_CreateBool8("Infrared on/off", &zoom->task, 1);
    Task_SendEvent(&zoom->task, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
    EXPECT_EQ(zoom->overlayTypeInUse, G36SniperOverlay_Type);
    QTask* parameters = QTaskRef_GetTask(zoom->overlayParameters);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->type, SniperOverlay_Type);
    EXPECT_EQ(reinterpret_cast<SniperOverlay*>(parameters)->infrared, 1);
    Task_SendEvent(&zoom->task, Param_GetUpdateInternalDataEvent(), nullptr);
    ztest::Fire(&zoom->task, handler_, Task());
    ASSERT_NE(handler_->overlay, nullptr);
    EXPECT_EQ(handler_->overlay->type, G36SniperOverlay_Type);
    EXPECT_EQ(InfraredViewFlag, 1);
    EXPECT_EQ(ZoomOverlay_GetRenderInfrared(), 1);
    ztest::Fire(&zoom->task, handler_, Task());
    EXPECT_EQ(InfraredViewFlag, 0);
    EXPECT_EQ(ZoomOverlay_GetRenderInfrared(), 0);
    // Without the tag item the flag is 0 and the item is made.
    QTask* plain = Task_Create(QTask_GetTypeID(), container_, nullptr);
    QTask* made = ztest::MakeParameters(plain, SniperOverlay_Type);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reinterpret_cast<SniperOverlay*>(made)->infrared, 0);
    EXPECT_NE(TagItem_Find(plain, "Infrared on/off"), nullptr);
    Task_Delete(made);
}

// The zoom overlay's parameter object copies the "Sprite filename" tag item.
TEST_F(ZoomTest, ZoomOverlayParametersCopyTheSpriteName) {
    TagItem_CreateString256("Sprite filename", container_, "binoculars.spr");
    QTask* made = ztest::MakeParameters(container_, ZoomOverlay_Type);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent, nullptr);
    EXPECT_STREQ(reinterpret_cast<ZoomOverlay*>(made)->spriteFilename, "binoculars.spr");
    Task_Delete(made);
}

// The player's scope sway: nothing for the first 2 s (60 steps) of zoom,
// the full breath offset from 10 s (300 steps) on.
TEST_F(ZoomTest, ScopeSwayFadesInFromTwoToTenSeconds) {
    const float offset = 1.5f;  // degrees
    struct Case {
        int steps;
        double share;  // of the full amplitude
    };
    const Case cases[] = {{30, 0.0}, {60, 0.0}, {180, 0.5}, {300, 1.0}};
    for (const Case& c : cases) {
        player_->scopeSwayPhase = 0;
        player_->scopeSwayRamp = c.steps;
        const float pitch = HumanPlayer_GetScopeSwayPitch(player_, offset);
        EXPECT_NEAR(pitch, c.share * offset * 3.14159265358979 / 180.0, 1e-5) << c.steps;
    }
}

// Through the player's own step with the sample marksman rifle (breath
// offsets 0.6, 0.35, 0.15 degrees standing, crouching, lying) zoomed: the
// view's sway pitch is 0 up to 2 s (60 steps), then fades in to the full
// offset at 10 s (300 steps) and stays there; out of zoom it is 0.
TEST_F(ZoomTest, HeldZoomSwaysTheViewByItsBreathOffset) {
    ASSERT_NE(WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_SNIPERRIFLE", 1), 0);
    WeaponHandler_Activate(handler_, "WEAPON_ID_SNIPERRIFLE", 1);
    ASSERT_NE(handler_->active, nullptr);
    ASSERT_STREQ(handler_->active->weapon->weaponId, "WEAPON_ID_SNIPERRIFLE");
    struct Case {
        int32_t pose;
        double degrees;
    };
    const Case poses[] = {{0, 0.6}, {1, 0.35}, {2, 0.15}};
    for (const Case& pose : poses) {
        player_->scopeSwayRamp = 0;
        player_->scopeSwayPhase = 0;
        H()->ePose = pose.pose;
        handler_->zoomState = ZOOMSTATE_OVERLAY;
        const double full = pose.degrees * kZoomPi / 180.0;
        for (int step = 1; step <= 420; step++) {
            HumanPlayer_UpdateScopeSway(player_);
            const double phase = double(step > 60 ? step - 60 : 0);
            const double share = step <= 60 ? 0.0 : std::min(1.0, double(step - 60) / 240.0);
            const double want = std::cos(2.0 * kZoomPi * std::fmod(phase, 120.0) / 120.0) * full * share;
            ASSERT_NEAR(view_->vSecondViewAlpha, want, 1e-5) << "pose " << pose.pose << " step " << step;
            if (step <= 60) {
                ASSERT_EQ(view_->vSecondViewAlpha, 0.0f) << step;
            }
        }
        // Step 420: phase 360, a whole number of breaths: the full offset.
        EXPECT_NEAR(view_->vSecondViewAlpha, full, 1e-5);
        handler_->zoomState = ZOOMSTATE_OFF;
        HumanPlayer_UpdateScopeSway(player_);
        EXPECT_EQ(view_->vSecondViewAlpha, 0.0f);
    }
}

}  // namespace
