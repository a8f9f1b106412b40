// Automatic gun emplacements: the holder's parameters and the gun's working
// units, aiming at the first enemy in sight, the hold after losing it, the
// turn limit and its wrapping, the elevation limits, firing within 5
// degrees, the rotation sound, and a gun without a holder.
#include "pickup_test_support.h"

#include "ai/aidetection.h"
#include "weapons/aistationarygun.h"
#include "weapons/weaponhandler.h"

namespace {

constexpr float kAIGunDeg = 0.017453292f;

class AIStationaryGunTest : public ptest::PickupTest {
protected:
    void SetUp() override {
        PickupTest::SetUp();
        Game_SetStepCount(2000);
    }
    void TearDown() override {
        for (QTask* t : targets_) Task_Delete(t);
        targets_.clear();
        PickupTest::TearDown();
    }
    // A holder at the origin facing +y with the sample mount and the machine gun; `edit`
    // changes its gun parameters before they are read.
    template <typename Edit>
    AIStationaryGunHolder* MakeHolder(Edit edit) {
        QTask* task = Task_Create(AIStationaryGunHolder_Type, level_, nullptr);
        AIStationaryGunHolder* holder = AIStationaryGunHolder_FromTask(task);
        std::snprintf(holder->holderModel, sizeof(holder->holderModel), "%s", "700_01_1");
        std::snprintf(holder->gun.weaponId, sizeof(holder->gun.weaponId), "%s", "WEAPON_ID_GPMG");
        edit(&holder->gun);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return holder;
    }
    AIStationaryGunHolder* MakeHolder() {
        return MakeHolder([](AIStationaryGunParams*) {});
    }
    // A target object at a direction from the gun's mount: azimuth (left positive) and elevation in degrees.
    QTask* Target(AIStationaryGun* gun, float azimuthDeg, float elevationDeg, double distance = 40960.0) {
        QTask* t = Task_Create(QObj_GetTypeID(), level_, nullptr);
        const double a = azimuthDeg * kAIGunDeg, e = elevationDeg * kAIGunDeg;
        reinterpret_cast<QObj*>(t)->position = Vec3d{gun->mountPosition.x - std::sin(a) * std::cos(e) * distance,
                                                     gun->mountPosition.y + std::cos(a) * std::cos(e) * distance,
                                                     gun->mountPosition.z + std::sin(e) * distance};
        targets_.push_back(t);
        return t;
    }
    // The detector reports the target in sight (or, with sight false, no longer).
    static void See(AIStationaryGunHolder* holder, QTask* target, bool sight = true) {
        AIDetectionEntry* e = AIDetection_GetEntry(holder->detector, &holder->detector->enemies, target);
        e->sight[0] = sight ? 1 : 0;
    }
    static void Step(AIStationaryGun* gun) {
        Game_AdvanceStep();
        AIStationaryGun_Update(gun);
        RunDelayed_Flush();
    }
    std::vector<QTask*> targets_;
};

// The parameters with their defaults, the block the holder answers, and the gun's
// working copies: radians, and radians a step at 30 steps a second.
TEST_F(AIStationaryGunTest, DefaultsAndWorkingUnits) {
    QTask* task = Task_Create(AIStationaryGunHolder_Type, level_, nullptr);
    AIStationaryGunHolder* holder = AIStationaryGunHolder_FromTask(task);
    ASSERT_NE(holder, nullptr);
    const AIStationaryGunParams& p = holder->gun;
    EXPECT_FLOAT_EQ(holder->viewAlpha, 30.0f);
    EXPECT_FLOAT_EQ(holder->viewGamma, 30.0f);
    EXPECT_FLOAT_EQ(holder->viewLength, 10.0f);
    EXPECT_STREQ(p.barrelModel, "700_02_1");
    EXPECT_FLOAT_EQ(p.minAlpha, -90.0f);
    EXPECT_FLOAT_EQ(p.maxAlpha, -90.0f);
    EXPECT_FLOAT_EQ(p.maxGamma, 360.0f);
    EXPECT_EQ(p.ammo, 10000);
    EXPECT_FLOAT_EQ(p.alphaSpeed, 360.0f);
    EXPECT_FLOAT_EQ(p.gammaSpeed, 360.0f);
    EXPECT_FLOAT_EQ(p.betaSpeed, 1000.0f);
    EXPECT_FLOAT_EQ(p.accuracy, 0.3f);
    EXPECT_STREQ(p.weaponId, "WEAPON_ID_M2HB");
    ParamList* list = nullptr;
    Task_SendEvent(task, Param_GetParameterListEvent(), &list);
    ASSERT_NE(list, nullptr);
    const char* names[] = {"Position", "Orientation", "Holder model", "Viewcone Alpha", "Viewcone Gamma",
                           "Viewcone Length", "On expression", "Team expression", "Barrel model", "Rotationsound",
                           "Min Alpha (deg)", "Max Alpha (deg)", "Max Gamma (deg)", "Ammo", "Alpha speed (deg/sec)",
                           "Gamma speed (deg/sec)", "Beta speed (deg/sec)", "Accuracy (0..1)", "WeaponID"};
    ASSERT_EQ(list->count, 19);
    for (int i = 0; i < 19; i++) EXPECT_STREQ(list->entries[i].name, names[i]) << i;
    AIStationaryGunParamsQuery query{nullptr};
    Task_SendEvent(task, AIStationaryGunGetGunParams_Event, &query);
    EXPECT_EQ(query.answer, &holder->gun);
    Task_Delete(task);

    AIStationaryGunHolder* made = MakeHolder([](AIStationaryGunParams* b) {
        b->alphaSpeed = 90.0f;
        b->accuracy = 1.7f;
    });
    AIStationaryGun* gun = AIStationaryGunHolder_GetGun(made);
    ASSERT_NE(gun, nullptr);
    EXPECT_NEAR(gun->alphaSpeed, 3.0f * kAIGunDeg, 1e-6f) << "90 degrees a second is 3 a step";
    EXPECT_NEAR(gun->gammaSpeed, 12.0f * kAIGunDeg, 1e-6f);
    EXPECT_NEAR(gun->betaSpeed, 1000.0f / 30.0f * kAIGunDeg, 1e-5f);
    EXPECT_NEAR(gun->maxGamma, 6.2831855f, 1e-6f);
    EXPECT_FLOAT_EQ(gun->handler->accuracy, 1.0f) << "accuracy limited to 1";
    EXPECT_FLOAT_EQ(made->gun.alphaSpeed, 90.0f) << "the block keeps its own units";
    EXPECT_EQ(gun->handler->unlimitedAmmo, 1);
    ASSERT_NE(gun->barrel, nullptr);
    int32_t size = 0;
    Task_SendEvent(&gun->magic.rigid.model.base.obj.task, GetMagicObjParameterSize_Event, &size);
    EXPECT_EQ(size, int32_t(sizeof(AIStationaryGunParams)));
}

// With both elevation limits at their default -90 the gun stays at -90 degrees,
// whatever it aims at; with a range it follows the target's elevation.
TEST_F(AIStationaryGunTest, ElevationLimits) {
    struct {
        float minAlpha, maxAlpha, targetDeg, wantDeg;
    } const cases[] = {{-90.0f, -90.0f, 20.0f, -90.0f}, {-90.0f, -90.0f, -30.0f, -90.0f},
                       {-10.0f, 30.0f, 20.0f, 20.0f}, {-10.0f, 30.0f, -30.0f, -10.0f}};
    for (const auto& c : cases) {
        AIStationaryGunHolder* holder = MakeHolder([&](AIStationaryGunParams* b) {
            b->minAlpha = c.minAlpha;
            b->maxAlpha = c.maxAlpha;
        });
        AIStationaryGun* gun = AIStationaryGunHolder_GetGun(holder);
        ASSERT_NE(gun, nullptr);
        See(holder, Target(gun, 0.0f, c.targetDeg));
        for (int i = 0; i < 20; i++) Step(gun);
        EXPECT_NEAR(gun->elevation, c.wantDeg * kAIGunDeg, 1e-4f) << c.minAlpha << " " << c.targetDeg;
        Task_Delete(&holder->rigid.model.base.obj.task);
    }
}

// A target 3 degrees off the barrel is fired at, one 6 degrees off is not (the gun cannot turn here).
TEST_F(AIStationaryGunTest, FiresWithinFiveDegrees) {
    struct {
        float azimuthDeg, elevationDeg;
        bool fires;
    } const cases[] = {{3.0f, 0.0f, true}, {6.0f, 0.0f, false}, {0.0f, 3.0f, true}, {-6.0f, 0.0f, false}};
    for (const auto& c : cases) {
        AIStationaryGunHolder* holder = MakeHolder([](AIStationaryGunParams* b) {
            b->minAlpha = -45.0f;
            b->maxAlpha = 45.0f;
            b->alphaSpeed = 0.0f;
            b->gammaSpeed = 0.0f;
        });
        AIStationaryGun* gun = AIStationaryGunHolder_GetGun(holder);
        ASSERT_NE(gun, nullptr);
        See(holder, Target(gun, c.azimuthDeg, c.elevationDeg));
        Step(gun);
        EXPECT_EQ(gun->onTarget != 0, c.fires) << c.azimuthDeg << " " << c.elevationDeg;
        EXPECT_EQ(gun->handler->roundsFired > 0, c.fires);
        EXPECT_EQ(gun->spin > 0.0f, c.fires) << "the barrel spins while on target";
        Task_Delete(&holder->rigid.model.base.obj.task);
    }
}

// A target lost behind cover keeps the aim on its last direction for 90 steps; then
// the gun follows the next target at once.
TEST_F(AIStationaryGunTest, LostTargetIsHeldThreeSeconds) {
    AIStationaryGunHolder* holder = MakeHolder([](AIStationaryGunParams* b) {
        b->minAlpha = -45.0f;
        b->maxAlpha = 45.0f;
    });
    AIStationaryGun* gun = AIStationaryGunHolder_GetGun(holder);
    QTask* first = Target(gun, 40.0f, 0.0f);
    See(holder, first);
    for (int i = 0; i < 10; i++) Step(gun);
    EXPECT_NEAR(gun->azimuth, 40.0f * kAIGunDeg, 1e-4f);
    See(holder, first, false);  // behind cover
    for (int i = 0; i < 90; i++) {
        Step(gun);
        EXPECT_NEAR(gun->wantedAzimuth, 40.0f * kAIGunDeg, 1e-4f) << i;
        EXPECT_NEAR(gun->azimuth, 40.0f * kAIGunDeg, 1e-4f) << i;
    }
    EXPECT_EQ(gun->holdSteps, 0);
    Step(gun);
    EXPECT_EQ(gun->holdSteps, 0) << "the hold does not start again without a target";
    QTask* next = Target(gun, -20.0f, 0.0f);
    See(holder, next);
    Step(gun);
    EXPECT_NEAR(gun->wantedAzimuth, -20.0f * kAIGunDeg, 1e-4f);
}

// "Max Gamma (deg)" 360 is exactly 2 pi: no shift of the wanted azimuth and no limit; above
// 360 the wanted azimuth more than pi away goes the other way round; a small limit limits.
TEST_F(AIStationaryGunTest, TurnLimitAndWrapping) {
    struct {
        float maxGamma, startDeg, targetDeg, wantedDeg, reachedDeg;
    } const cases[] = {
        {360.0f, 100.0f, -100.0f, -100.0f, -100.0f},
        {361.0f, 100.0f, -100.0f, 260.0f, -100.0f},  // turned the long way, then wrapped into +-180
        {360.0f, 0.0f, 170.0f, 170.0f, 170.0f},
        {45.0f, 0.0f, 90.0f, 90.0f, 45.0f},
        {45.0f, 0.0f, -90.0f, -90.0f, -45.0f},
    };
    for (const auto& c : cases) {
        AIStationaryGunHolder* holder = MakeHolder([&](AIStationaryGunParams* b) {
            b->maxGamma = c.maxGamma;
            b->gammaSpeed = 100000.0f;  // any turn in one step
        });
        AIStationaryGun* gun = AIStationaryGunHolder_GetGun(holder);
        gun->azimuth = c.startDeg * kAIGunDeg;
        See(holder, Target(gun, c.targetDeg, 0.0f));
        Step(gun);
        EXPECT_NEAR(gun->wantedAzimuth, c.wantedDeg * kAIGunDeg, 1e-3f) << c.maxGamma << " " << c.targetDeg;
        EXPECT_NEAR(gun->azimuth, c.reachedDeg * kAIGunDeg, 1e-3f) << c.maxGamma << " " << c.targetDeg;
        Task_Delete(&holder->rigid.model.base.obj.task);
    }
}

// The rotation sound plays while more than 2 degrees remain to turn, and stops within 2.
TEST_F(AIStationaryGunTest, RotationSoundWhileMoreThanTwoDegreesRemain) {
    AIStationaryGunHolder* holder = MakeHolder([](AIStationaryGunParams* b) {
        b->minAlpha = -45.0f;
        b->maxAlpha = 45.0f;
        b->gammaSpeed = 30.0f;  // 1 degree a step
        std::snprintf(b->rotationSound, sizeof(b->rotationSound), "%s", "turret_turn");
    });
    AIStationaryGun* gun = AIStationaryGunHolder_GetGun(holder);
    See(holder, Target(gun, 10.0f, 0.0f));
    // After step n the gun stands at n degrees: 8 remain after step 2 ... 2 after step 8.
    for (int n = 1; n <= 12; n++) {
        Step(gun);
        const float remaining = 10.0f - float(n < 10 ? n : 10);
        EXPECT_EQ(gun->turning != 0, remaining > 2.0f + 1e-3f) << n;
    }
    // Within 2 degrees of a direction it cannot reach (beyond the elevation limit): no sound.
    AIStationaryGunHolder* low = MakeHolder([](AIStationaryGunParams* b) {
        b->minAlpha = -10.0f;
        b->maxAlpha = 10.0f;
    });
    AIStationaryGun* lowGun = AIStationaryGunHolder_GetGun(low);
    See(low, Target(lowGun, 0.0f, 40.0f));
    for (int i = 0; i < 5; i++) Step(lowGun);
    EXPECT_NEAR(lowGun->elevation, 10.0f * kAIGunDeg, 1e-4f);
    EXPECT_EQ(lowGun->turning, 0);
}

// Without a holder the gun gets the default weapon and never aims or fires; a holder
// that is switched off detects nothing.
TEST_F(AIStationaryGunTest, WithoutAHolderItNeverAimsOrFires) {
    QTask* owner = Task_Create(QTask_GetTypeID(), level_, nullptr);
    const Vec3d at{0.0, 0.0, 0.0};
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    AIStationaryGun* gun = AIStationaryGun_Create(owner, &at, &identity);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->params, nullptr);
    EXPECT_EQ(gun->barrel, nullptr);
    EXPECT_EQ(gun->handler->unlimitedAmmo, 1);
    for (int i = 0; i < 10; i++) Step(gun);
    EXPECT_EQ(gun->elevation, 0.0f);
    EXPECT_EQ(gun->azimuth, 0.0f);
    EXPECT_EQ(gun->handler->roundsFired, 0);
    Vec3d muzzle{1.0, 1.0, 1.0};
    AIStationaryGun_GetBarrelPosition(gun, &muzzle);
    EXPECT_EQ(muzzle.x, 0.0) << "no barrel: the pivot";
    Task_Delete(owner);

    AIStationaryGunHolder* holder = MakeHolder();
    Game_AdvanceStep();
    AIStationaryGunHolder_Detect(holder);
    EXPECT_EQ(holder->isOn, 0) << "an empty on expression never switches it on";
}

}  // namespace
