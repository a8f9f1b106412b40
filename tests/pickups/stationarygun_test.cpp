// The mounted gun a human mans: its defaults, who is offered it, turning and
// its limits, firing while fire is held, the barrel's droop when unmanned,
// the precision relaxing toward the weapon's, its rounds, and letting go.
#include "pickup_test_support.h"

#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/levelid.h"
#include "core/serialize.h"
#include "humans/humanquery.h"
#include "script/serialize_load.h"
#include "humans/humanview.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"

namespace {

constexpr float kSGunDeg = 0.017453292f;

class StationaryGunTest : public ptest::PickupTest {
protected:
    void SetUp() override {
        PickupTest::SetUp();
        Game_SetStepCount(1000);
    }
    // A gun at the origin facing +y with the sample mount and machine gun.
    StationaryGun* MakeGun(const char* weapon = "WEAPON_ID_GPMG", int32_t ammo = -1) {
        QTask* task = Task_Create(StationaryGun_Type, level_, nullptr);
        StationaryGun* gun = StationaryGun_FromTask(task);
        std::snprintf(gun->holderModel, sizeof(gun->holderModel), "%s", "700_01_1");
        std::snprintf(gun->weaponId, sizeof(gun->weaponId), "%s", weapon);
        gun->ammo = ammo;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return gun;
    }
    static QTask* GunTask(StationaryGun* gun) { return &gun->rigid.model.base.obj.task; }
    // One step of the gun, its handler and the delayed runs.
    void Step(StationaryGun* gun) {
        Game_AdvanceStep();
        step_++;
        Task_SendEventNoArg(GunTask(gun), QTASK_EVENT_RUN);
        RunDelayed_Flush();
    }
    // The user's channels for the next step: this step's become last step's.
    static void Input(Human* h, float turn, float pitch, float fire) {
        for (int i = 0; i < HUMAN_CHANNELS; i++) h->avLastChannel[i] = h->avChannel[i];
        h->avChannel[STATIONARYGUN_CHANNEL_TURN] = turn;
        h->avChannel[STATIONARYGUN_CHANNEL_PITCH] = pitch;
        h->avChannel[STATIONARYGUN_CHANNEL_FIRE] = fire;
    }
    Human* Man(StationaryGun* gun, double y = -4096.0) {
        Human* h = MakeHuman("velko_1", 0.0, y, 0.0);
        h->Team = 2;
        HumanActivateUse use{TaskOf(h), h->Position, h->avChannel, h->avLastChannel, 0};
        Task_SendEvent(GunTask(gun), Activate_Event, &use);
        return h;
    }
};

// The parameters in order with their defaults, the handler's set-up and the activation kind.
TEST_F(StationaryGunTest, DefaultsAndParameters) {
    QTask* task = Task_Create(StationaryGun_Type, level_, nullptr);
    StationaryGun* gun = StationaryGun_FromTask(task);
    ASSERT_NE(gun, nullptr);
    EXPECT_STREQ(gun->weaponId, "WEAPON_ID_M2HB");
    EXPECT_FLOAT_EQ(gun->maxUp, 25.0f);
    EXPECT_FLOAT_EQ(gun->maxDown, -25.0f);
    EXPECT_FLOAT_EQ(gun->maxSideways, 90.0f);
    EXPECT_EQ(gun->ammo, -1);
    ASSERT_NE(gun->handler, nullptr);
    EXPECT_FLOAT_EQ(gun->handler->accuracy, 0.3f);
    EXPECT_EQ(gun->handler->team, -1);
    EXPECT_EQ(StationaryGun_GetUser(gun), nullptr);
    int32_t kind = 0;
    Task_SendEvent(task, GetActivate_Event, &kind);
    EXPECT_EQ(kind, 5);
    ParamList* list = nullptr;
    Task_SendEvent(task, Param_GetParameterListEvent(), &list);
    ASSERT_NE(list, nullptr);
    const char* names[] = {"Position", "Orientation", "Holder model", "Weapon ID", "Max up angle", "Max down angle",
                           "Max sideways angle", "Ammo"};
    ASSERT_EQ(list->count, 8);
    for (int i = 0; i < 8; i++) EXPECT_STREQ(list->entries[i].name, names[i]) << i;
    // A weapon that does not exist: no gun part, nothing to fire.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(gun->weaponObject, nullptr);
    EXPECT_EQ(gun->handler->active, nullptr);
    Task_Delete(task);
}

// Offered to a human behind or beside the gun, not to one in front, not while in use.
TEST_F(StationaryGunTest, OfferedOnlyFromBehindAndWhileFree) {
    StationaryGun* gun = MakeGun();
    ASSERT_NE(gun->weaponObject, nullptr) << "the machine gun's part on the mount";
    const struct {
        double x, y;
        float heading;  // the asker faces the gun
        bool offered;
    } cases[] = {
        {0.0, -4096.0, 0.0f, true},             // 1 m behind
        {-4096.0, 0.0, -1.5707964f, true},      // beside (left), facing +x
        {0.0, 4096.0, 3.1415927f, false},       // 1 m in front, facing back at it
        {1024.0, 2048.0, 2.6779451f, false},    // in front and to the side
    };
    for (const auto& c : cases) {
        HumanActivateQuery q{};
        q.eyePosition = Vec3d{c.x, c.y, 6922.24};
        Matrix_FromAngles(&q.eyeOrientation, 0.0f, 0.0f, c.heading);
        Human* h = MakeHuman("velko_1", c.x, c.y, 0.0);
        q.human = TaskOf(h);
        q.coneHorizontal = HUMAN_ACTIVATE_CONE_OTHER;
        q.range = HUMAN_ACTIVATE_RANGE;
        Task_SendEvent(GunTask(gun), EvaluateActivate_Event, &q);
        EXPECT_EQ(q.answer == GunTask(gun), c.offered) << c.x << " " << c.y;
        Task_Delete(TaskOf(h));
    }
    Human* user = Man(gun);
    EXPECT_EQ(StationaryGun_GetUser(gun), TaskOf(user));
    EXPECT_EQ(gun->handler->team, 2);
    HumanActivateQuery q{};
    q.eyePosition = Vec3d{0.0, -4096.0, 6922.24};
    Matrix_SetIdentity(&q.eyeOrientation);
    q.coneHorizontal = HUMAN_ACTIVATE_CONE_OTHER;
    q.range = HUMAN_ACTIVATE_RANGE;
    Task_SendEvent(GunTask(gun), EvaluateActivate_Event, &q);
    EXPECT_EQ(q.answer, nullptr) << "a gun in use is not offered again";
}

// Turning past the limits stops at them and sets the limit bits, which are rebuilt every step.
TEST_F(StationaryGunTest, TurningStopsAtTheLimitsWithTheLimitBits) {
    StationaryGun* gun = MakeGun();
    Human* h = Man(gun);
    struct {
        float turn, pitch;
        float azimuthDeg, elevationDeg;
        int32_t flags;
    } const steps[] = {
        {-0.25f, 0.1f, 45.0f, 18.0f, 0},                                  // 0.25 half-turn left, 18 degrees up
        {-0.2f, 0.1f, 81.0f, 25.0f, STATIONARYGUN_LIMIT_ELEVATION},       // up stops at 25
        {-0.25f, 0.0f, 90.0f, 25.0f, STATIONARYGUN_LIMIT_AZIMUTH},        // past 90 sideways
        {0.0f, 0.0f, 90.0f, 25.0f, 0},                                    // still: no bit
        {1.2f, -0.5f, -90.0f, -25.0f, STATIONARYGUN_LIMIT_ELEVATION | STATIONARYGUN_LIMIT_AZIMUTH},
    };
    for (const auto& s : steps) {
        Input(h, s.turn, s.pitch, 0.0f);
        Step(gun);
        EXPECT_NEAR(gun->azimuth, s.azimuthDeg * kSGunDeg, 1e-4f);
        EXPECT_NEAR(gun->elevation, s.elevationDeg * kSGunDeg, 1e-4f);
        EXPECT_EQ(gun->limitFlags, s.flags) << s.azimuthDeg;
    }
    // The drawn angles follow (no shot, no kick), and the aim's forward axis with them.
    EXPECT_NEAR(gun->drawnAzimuth, -90.0f * kSGunDeg, 1e-4f);
    EXPECT_NEAR(gun->aim.m[1], 1.0f * std::cos(25.0f * kSGunDeg), 1e-3f) << "turned right: forward along +x";
}

// Fire held fires every step (each step counts a shot, and the gun's handler, whose user
// the gunner is, counts each round of the belt for his accuracy as well); letting go
// releases the trigger once.
TEST_F(StationaryGunTest, HeldFireFiresEveryStepAndReleaseResetsTheTrigger) {
    StationaryGun* gun = MakeGun();
    Human* h = Man(gun);
    ASSERT_NE(gun->handler->active, nullptr);
    const int32_t shots = h->nShots;
    const int32_t roundsBefore = gun->handler->roundsFired;
    float widest = 0.0f;
    for (int i = 0; i < 12; i++) {
        Input(h, 0.0f, 0.0f, 1.0f);
        Step(gun);
        widest = std::fmax(widest, gun->precision);
        EXPECT_EQ(h->nShots, shots + i + 1 + gun->handler->roundsFired - roundsBefore);
        EXPECT_EQ(gun->handler->slots[0].pullStarted, 1);
    }
    // 700 rounds a minute: 4 or 5 rounds in 12 steps, each taken from the belt.
    EXPECT_GE(gun->handler->roundsFired, 4);
    EXPECT_LE(gun->handler->roundsFired, 5);
    EXPECT_EQ(gun->handler->active->clip[0], 100 - gun->handler->roundsFired);
    // A shot adds 40 % of its two kicks (the sideways one may be negative), so how wide the
    // spread gets depends on the draws; the precision test checks the rule itself.
    EXPECT_GT(widest, 0.0f);
    Input(h, 0.0f, 0.0f, 0.0f);
    Step(gun);
    EXPECT_EQ(h->nShots, shots + 12 + gun->handler->roundsFired - roundsBefore);
    EXPECT_EQ(gun->handler->slots[0].pullStarted, 0);
    EXPECT_EQ(gun->handler->firingState, WEAPONSTATE_IDLE);
}

// Unmanned, the drawn elevation sinks 5 degrees a step to 90 % of "Max down angle" and stays.
TEST_F(StationaryGunTest, UnmannedBarrelDroops) {
    struct {
        float maxDown;
        float want[6];
    } const cases[] = {
        {-25.0f, {-5.0f, -10.0f, -15.0f, -20.0f, -22.5f, -22.5f}},
        {-10.0f, {-5.0f, -9.0f, -9.0f, -9.0f, -9.0f, -9.0f}},
    };
    for (const auto& c : cases) {
        StationaryGun* gun = MakeGun();
        gun->maxDown = c.maxDown;
        for (float want : c.want) {
            Step(gun);
            EXPECT_NEAR(gun->drawnElevation, want * kSGunDeg, 1e-5f) << c.maxDown;
            EXPECT_EQ(gun->elevation, 0.0f);
        }
        Task_Delete(GunTask(gun));
    }
}

// The precision relaxes toward the weapon's standing precision (0.5 degrees for the
// machine gun) by 40 % of the gap each step.
TEST_F(StationaryGunTest, PrecisionRelaxesByFortyPercentOfTheGap) {
    StationaryGun* gun = MakeGun();
    gun->precision = 10.5f;
    const float want[] = {6.5f, 4.1f, 2.66f, 1.796f, 1.2776f};
    for (float w : want) {
        Step(gun);
        EXPECT_NEAR(gun->targetPrecision, 0.5f, 1e-5f);
        EXPECT_NEAR(gun->precision, w, 1e-4f);
    }
    WeaponPrecisionRequest request{0.0f, 1.0f};
    Task_SendEvent(GunTask(gun), WeaponGetPrecision_Event, &request);
    EXPECT_FLOAT_EQ(request.precision, gun->precision);
}

// "Ammo" -1 is unlimited; a number holds exactly that many rounds, a belt loaded.
TEST_F(StationaryGunTest, AmmoLimitsTheRounds) {
    StationaryGun* unlimited = MakeGun("WEAPON_ID_GPMG", -1);
    EXPECT_EQ(unlimited->handler->unlimitedAmmo, 1);
    StationaryGun* limited = MakeGun("WEAPON_ID_GPMG", 150);
    EXPECT_EQ(limited->handler->unlimitedAmmo, 0);
    AmmoItem* pool = WeaponHandler_FindAmmo(limited->handler, "AMMO_ID_762X51");
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(limited->handler->active, nullptr);
    EXPECT_EQ(pool->limit, 150);
    EXPECT_EQ(limited->handler->active->clip[0] + pool->count, 150);
    EXPECT_EQ(limited->handler->active->clip[0], 100);
}

// Letting go: the view override goes, the gun is free, the team -1, a held trigger released.
TEST_F(StationaryGunTest, ReleaseLetsTheUserOff) {
    StationaryGun* gun = MakeGun();
    Human* h = Man(gun);
    Input(h, 0.0f, 0.0f, 1.0f);
    Step(gun);
    Input(h, 0.0f, 0.0f, 1.0f);  // fire held in the last step
    StationaryGun_ClearUser(GunTask(gun));
    EXPECT_EQ(StationaryGun_GetUser(gun), nullptr);
    EXPECT_EQ(gun->inUse, 1) << "the map computer keeps the gun taken";
    StationaryGun_SetUser(GunTask(gun), TaskOf(h));
    EXPECT_EQ(StationaryGun_GetUser(gun), TaskOf(h));
    StationaryGun_Release(GunTask(gun));
    EXPECT_EQ(StationaryGun_GetUser(gun), nullptr);
    EXPECT_EQ(gun->inUse, 0);
    EXPECT_EQ(gun->handler->team, -1);
    EXPECT_EQ(gun->handler->firingState, WEAPONSTATE_IDLE);
    EXPECT_EQ(gun->handler->slots[0].releasePending, 1);
    if (HumanView* view = reinterpret_cast<HumanView*>(h->pHumanView)) {
        EXPECT_EQ(view->isOverride, 0);
    }
    // Free again: a human behind it is offered it.
    HumanActivateQuery q{};
    q.eyePosition = Vec3d{0.0, -4096.0, 6922.24};
    Matrix_SetIdentity(&q.eyeOrientation);
    q.coneHorizontal = HUMAN_ACTIVATE_CONE_OTHER;
    q.range = HUMAN_ACTIVATE_RANGE;
    Task_SendEvent(GunTask(gun), EvaluateActivate_Event, &q);
    EXPECT_EQ(q.answer, GunTask(gun));
}

}  // namespace

// A saved game keeps the gun's weapon handler: the rounds left in its belt come back on loading.
TEST_F(StationaryGunTest, ASavedGameKeepsTheGunsBelt) {
    StationaryGun* gun = MakeGun("WEAPON_ID_GPMG", 250);
    ASSERT_EQ(LevelQTaskID_Define(GunTask(gun), 62), 1);  // a level's gun has its id
    Human* h = Man(gun);
    ASSERT_NE(gun->handler->active, nullptr);
    for (int i = 0; i < 6; i++) {
        Input(h, 0.0f, 0.0f, 1.0f);
        Step(gun);
    }
    Input(h, 0.0f, 0.0f, 0.0f);
    Step(gun);
    const int32_t left = gun->handler->active->clip[0];
    ASSERT_LT(left, 100);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("sgun_save_" + std::to_string(::getpid()) + ".qsc")).string();
    ASSERT_EQ(Serialize_Serialize(file.c_str(), level_), 1);
    gun->handler->active->clip[0] = 3;
    Serialize_DeSerialize(file.c_str(), level_);
    EXPECT_EQ(gun->handler->active->clip[0], left);
    std::filesystem::remove(file);
}
