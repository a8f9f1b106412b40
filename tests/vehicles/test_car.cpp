// The car: once-per-step work, rocket-only destruction and the countdown to
// the wreck, the restart of its track, its keyboard channels, its keyframe
// record, its parameters and a missing model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "car_test_support.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "script/script_expr.h"
#include "weapons/explosion.h"
#include "weapons/weapontype.h"

namespace {

using vtest::CarTest;
using vtest::kMetre;


// Key codes of the keyboard's key array.
constexpr int kGrave = 0x29, kKey1 = 0x02, kKey5 = 0x06, kKey0 = 0x0B, kB = 0x30, kN = 0x31, kM = 0x32, kL = 0x26;
// The codes index key arrays of 256 entries; the arrow keys lie above 0x7F, so a shorter array
// would not do.
constexpr int kLeftCtrl = 0x1D, kLeft = 0xCB, kRight = 0xCD;

// The level variable "<unique name>.isExploded".
double IsExploded(Car* car) {
    // The variable's name is built from the task's unique name, so each car has its own. It can be
    // read only after the car has received the event that registers level script symbols.
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(&car->vehicle.physics.rigid.model.base.obj.task, unique, sizeof(unique));
    return Script_EvalRealTextValue((std::string(unique) + ".isExploded").c_str());
}

TEST_F(CarTest, TwoRunsInOneStepDoTheWorkOnce) {
    Car* car = MakeCar(10.0 * kMetre);
    // Setting the flag directly starts the countdown without needing a rocket.
    car->destroyed = 1;
    Task_SendEvent(Task(car), QTASK_EVENT_RUN, nullptr);
    // The step counter has not moved, so this second run must change nothing. The countdown goes
    // from 10 to 9; counting both runs would give 8.
    Task_SendEvent(Task(car), QTASK_EVENT_RUN, nullptr);
    EXPECT_EQ(car->explosionCountdown, 9);
    // Advancing the step is what lets the next run count.
    step_++;
    Task_SendEvent(Task(car), QTASK_EVENT_RUN, nullptr);
    EXPECT_EQ(car->explosionCountdown, 8);
}

TEST_F(CarTest, TheWreckReplacesTheCarAfterTenStepsOrAfterThirtyWithExplosionVertices) {
    struct Case {
        int32_t vertices;
        int steps;
    };
    for (const Case c : {Case{0, 10}, Case{2, 30}}) {
        SCOPED_TRACE(c.vertices);
        // The block is filled before MakeCar, which applies the type whose parameters point to it.
        block_.explosionVertexCount = c.vertices;
        std::snprintf(block_.wreckModel, sizeof(block_.wreckModel), "%s", "carwreck");
        for (int i = 0; i < c.vertices; i++) block_.explosionVertices[i] = i;
        Car* car = MakeCar(10.0 * kMetre);
        // The two cars get different ids, 60 and 62, so the second does not reuse the first one's.
        LevelQTaskID_Define(Task(car), 60 + c.vertices);
        Task_SendEvent(Task(car), QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        EXPECT_EQ(IsExploded(car), 0.0);
        car->destroyed = 1;
        // Runs all steps but the last, 9 or 29, to pin the exact step of the change. The counter
        // must advance each time, as a repeated run within one step does no work.
        for (int i = 0; i < c.steps - 1; i++) {
            Task_SendEvent(Task(car), QTASK_EVENT_RUN, nullptr);
            step_++;
        }
        EXPECT_EQ(car->isExploded, 0) << "one step early";
        Task_SendEvent(Task(car), QTASK_EVENT_RUN, nullptr);
        step_++;
        EXPECT_EQ(car->isExploded, 1);
        EXPECT_EQ(IsExploded(car), 1.0);
        // Once exploded, the car no longer offers its parts; the wreck stands in for it as a task
        // of its own.
        EXPECT_EQ(Vehicle_GetPartContainer(&car->vehicle), nullptr);
        QTask* wreck = QTaskRef_GetTask(car->wreck);
        ASSERT_NE(wreck, nullptr) << "the wreck takes the car's place";
        const Vec3d& at = reinterpret_cast<ModelObj*>(wreck)->base.obj.position;
        // The coordinates are compared exactly, with the car's position at this moment and not the
        // one it was created at.
        EXPECT_EQ(at.x, Position(car).x);
        EXPECT_EQ(at.y, Position(car).y);
        EXPECT_EQ(at.z, Position(car).z);
        // A restart of the track makes it whole.
        float channels[ANIMTASK_CHANNELS] = {0.0f, 0.5f, 0.0f, -1.0f, -1.0f};
        // Tick 0 means the track starts over, whereas Drive passes tick 1. Besides clearing both
        // flags, the restart overwrites the caller's channels 1 and 2 with -1 and -2.
        Car_ApplyChannels(car, 0, channels);
        EXPECT_EQ(car->isExploded, 0);
        EXPECT_EQ(car->destroyed, 0);
        EXPECT_EQ(channels[1], -1.0f);
        EXPECT_EQ(channels[2], -2.0f);
        // The next case makes another car in car_, and TearDown deletes only the one held there.
        // Clearing the pointer keeps the fixture from deleting this car again.
        Task_Delete(Task(car));
        car_ = nullptr;
    }
}

TEST(CarWeaponTest, OnlyTheTwoRocketLaunchersDestroyACar) {
    struct Case {
        int32_t weaponClass;
        const char* id;
        int destroys;
    };
    const Case cases[] = {
        {WEAPONTYPE_GUN, "WEAPON_ID_RPG7", 1},
        {WEAPONTYPE_GUN, "WEAPON_ID_RPG18", 1},
        {WEAPONTYPE_GUN, "WEAPON_ID_GRENADELAUNCHER", 0},
        {WEAPONTYPE_GUN, "WEAPON_ID_RIFLE", 0},
        {WEAPONTYPE_GUN + 1, "WEAPON_ID_RPG7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> storage(sizeof(WeaponType), 0);
        // A zeroed record with just the class and the id text set, so the answer can depend on
        // nothing else. Both must fit: the last case has a launcher's id but another class and is
        // refused.
        WeaponType* weapon = reinterpret_cast<WeaponType*>(storage.data());
        weapon->weaponClass = c.weaponClass;
        std::snprintf(weapon->weaponId, sizeof(weapon->weaponId), "%s", c.id);
        EXPECT_EQ(Car_WeaponDestroys(weapon), c.destroys);
    }
    // Damage without a weapon must be accepted as input and destroys nothing.
    EXPECT_EQ(Car_WeaponDestroys(nullptr), 0);
}

TEST_F(CarTest, AnExplosionOfAnyOtherWeaponNeverDestroysTheCar) {
    Car* car = MakeCar(10.0 * kMetre);
    for (const char* id : {"WEAPON_ID_GRENADELAUNCHER", "WEAPON_ID_GRENADE", "WEAPON_ID_C4BOMB"}) {
        SCOPED_TRACE(id);
        const WeaponType* weapon = WeaponType_GetFromIDText(id);
        ASSERT_NE(weapon, nullptr);
        // The blast is centred on the car with full damage over 10 m, so a car left whole owes it
        // to the kind of weapon, not to distance.
        ExplosionHitInfo info{};
        info.record.centre = &Position(car);
        info.record.damage = 100.0f;
        info.record.innerRadius = 10.0f * kMetre;
        info.record.falloff = 10.0f * kMetre;
        info.ownerType = EXPLOSION_NO_OWNER_TYPE;
        // The hit message carries the weapon's id in this field; the message further down puts -1
        // there for no weapon.
        info.extraWord = weapon->id;
        info.ownerTeam = -1;
        Task_SendEvent(Task(car), ObjMsg_GetExplosionHitEvent(), &info);
        EXPECT_EQ(car->destroyed, 0);
    }
    ExplosionHitInfo none{};
    none.record.centre = &Position(car);
    none.record.damage = 100.0f;
    none.record.innerRadius = 10.0f * kMetre;
    none.extraWord = -1;
    Task_SendEvent(Task(car), ObjMsg_GetExplosionHitEvent(), &none);
    EXPECT_EQ(car->destroyed, 0);
}

TEST_F(CarTest, KeysGiveTheRecordedChannels) {
    Car* car = MakeCar(10.0 * kMetre);
    // The N and M keys step from this value by 0.01, which gives the 0.49 and 0.51 of the table.
    car->vehicle.vIdealThrust = 0.5f;
    struct Case {
        const char* what;
        std::vector<int> held;
        std::vector<int> heldBefore;
        float steer, thrust, brake, lights;
    };
    // In the thrust, brake and lights channels -1 means that no key gives a value, so the grave
    // key's thrust of 0 is a real setting. Steering rests at 0 instead. L, N and M act only when
    // newly pressed, while B brakes for as long as it is held.
    const Case cases[] = {
        {"nothing", {}, {}, 0.0f, -1.0f, -1.0f, -1.0f},
        {"5", {kKey5}, {}, 0.0f, 0.375f, -1.0f, -1.0f},
        {"1", {kKey1}, {}, 0.0f, -0.25f, -1.0f, -1.0f},
        {"0", {kKey0}, {}, 0.0f, 1.0f, -1.0f, -1.0f},
        {"grave", {kGrave}, {}, 0.0f, 0.0f, -1.0f, -1.0f},
        {"B", {kB}, {kB}, 0.0f, -1.0f, 1.0f, -1.0f},
        {"a new L", {kL}, {}, 0.0f, -1.0f, -1.0f, 1.0f},
        {"a held L", {kL}, {kL}, 0.0f, -1.0f, -1.0f, -1.0f},
        {"a new N", {kN}, {}, 0.0f, 0.49f, -1.0f, -1.0f},
        {"a new M", {kM}, {}, 0.0f, 0.51f, -1.0f, -1.0f},
        {"a held M", {kM}, {kM}, 0.0f, -1.0f, -1.0f, -1.0f},
        {"right", {kRight}, {}, 1.0f, -1.0f, -1.0f, -1.0f},
        {"left", {kLeft}, {}, -1.0f, -1.0f, -1.0f, -1.0f},
        {"left with ctrl", {kLeft, kLeftCtrl}, {}, 0.0f, -1.0f, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t keys[256] = {}, previous[256] = {};
        // A key counts as down when the top bit of its entry is set.
        for (int k : c.held) keys[k] = 0x80;
        for (int k : c.heldBefore) previous[k] = 0x80;
        float channels[ANIMTASK_CHANNELS] = {};
        // A marker that no key produces, to show that this channel is left alone.
        channels[2] = 7.0f;
        Car_KeysToChannels(car, keys, previous, channels);
        EXPECT_EQ(channels[0], c.steer);
        EXPECT_FLOAT_EQ(channels[1], c.thrust);
        EXPECT_EQ(channels[2], 7.0f) << "channel 2 is not written";
        EXPECT_EQ(channels[3], c.brake);
        EXPECT_EQ(channels[4], c.lights);
    }
}

TEST_F(CarTest, SaveAndRestoreKeyframeGiveBackTheMotionAndControlsBitForBit) {
    Car* car = MakeCar(10.0 * kMetre);
    Vehicle& v = car->vehicle;
    v.physics.body.velocity = Vec3{12.5f, -3.25f, 0.125f};
    Matrix_SetRotationZ(&v.physics.rigid.model.orientation, 0.3f);
    v.vRealThrust = 0.4f;
    v.vIdealThrust = 0.6f;
    v.controls[2] = -0.2f;
    v.controlTargets[2] = -0.7f;
    v.brake = 1;
    // The car reports the size of its record first, and the caller provides the memory.
    AnimKeyframeSize size{0};
    Task_SendEvent(Task(car), AnimTask_GetKeyframeSizeEvent(), &size);
    ASSERT_GT(size.size, 0);
    std::vector<uint8_t> record(size_t(size.size), 0);
    AnimSaveKeyframe save{record.data(), 0, nullptr, 0, 0};
    Task_SendEvent(Task(car), AnimTask_GetSaveKeyframeEvent(), &save);
    // A copy by value, taken before the fields are wiped, as v refers to the live car.
    const Vehicle saved = v;

    // Every saved field is wiped, so a matching value afterwards can only come from the record.
    v.physics.body.velocity = Vec3{0.0f, 0.0f, 0.0f};
    Matrix_SetIdentity(&v.physics.rigid.model.orientation);
    v.vRealThrust = v.vIdealThrust = 0.0f;
    v.controls[2] = v.controlTargets[2] = 0.0f;
    v.brake = 0;
    AnimRestoreKeyframe restore{record.data(), 5};
    Task_SendEvent(Task(car), AnimTask_GetRestoreKeyframeEvent(), &restore);
    // Comparing bytes is stricter than comparing floats: even 0 and -0 would differ.
    EXPECT_EQ(std::memcmp(&v.physics.body.velocity, &saved.physics.body.velocity, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(v.physics.rigid.model.orientation.m, saved.physics.rigid.model.orientation.m,
                          sizeof(saved.physics.rigid.model.orientation.m)),
              0);
    EXPECT_EQ(v.vRealThrust, saved.vRealThrust);
    EXPECT_EQ(v.vIdealThrust, saved.vIdealThrust);
    EXPECT_EQ(std::memcmp(v.controls, saved.controls, sizeof(v.controls)), 0);
    EXPECT_EQ(std::memcmp(v.controlTargets, saved.controlTargets, sizeof(v.controlTargets)), 0);
    EXPECT_EQ(v.brake, 1);
}

TEST_F(CarTest, AMissingModelIsMarkedOnceAndTheCarHasNoType) {
    Car* car = MakeCar(10.0 * kMetre);
    // The name is changed behind the applied type's back; the update event then has to look it up
    // anew.
    std::snprintf(car->vehicle.physics.modelName, sizeof(car->vehicle.physics.modelName), "%s", "nosuchcar");
    Task_SendEvent(Task(car), Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_STREQ(car->vehicle.physics.modelName, "** nosuchcar **");
    // The type applied by MakeCar must be dropped, not kept under the wrong name.
    EXPECT_EQ(car->vehicle.physics.type, nullptr);
    // A second update must recognise the marked name and not wrap it in asterisks again.
    Task_SendEvent(Task(car), Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_STREQ(car->vehicle.physics.modelName, "** nosuchcar **");
}

TEST_F(CarTest, ChannelDescriptionsCoverChannelsZeroToFour) {
    Car* car = MakeCar(10.0 * kMetre);
    const char* names[] = {"dGamma", "Thrust", "PilotAnim", "Break", "Lights"};
    // Goes one past the last channel: index 5 has no name in the table and must leave the
    // description null.
    for (int i = 0; i < 6; i++) {
        AnimChannelQuery query{i, nullptr};
        Task_SendEvent(Task(car), AnimTask_GetChannelDescriptionEvent(), &query);
        if (i < 5) {
            ASSERT_NE(query.description, nullptr);
            EXPECT_STREQ(query.description->name, names[i]);
        } else {
            EXPECT_EQ(query.description, nullptr);
        }
    }
}

}  // namespace
