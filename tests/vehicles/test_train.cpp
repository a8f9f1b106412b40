// The train: thrust into speed, the head and its wagons placed on a rail
// path by distance in either direction, car lengths, the sound switch, the
// wagon count, rails that are no path and a train without physics type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "vehicles/train.h"
#include "world/animtask.h"
#include "world/physicsobjtype.h"
#include "world/splineobj.h"

namespace {

// Drives a Train by hand on a straight rail, one tick of animation channels at a time, and reads
// back its speed, its distance along the rail and its place in the world. Tick 0 is the start of a
// track and loads the state from the start distance and the original thrust; later ticks move the
// real thrust towards its target and turn it into speed. Distances and positions count 4096 units
// to the metre. Stepping needs a physics type and placing needs a rail id that leads to a path, so
// the fixture supplies both and single tests take one away. Keys, keyframes, channel descriptions
// and sounds are checked through direct calls and task events.
constexpr int32_t kRailId = 71;
// The rail lies away from the origin, so a train that was never placed, still at 0, cannot pass
// for one standing at the rail's start.
constexpr double kY = 100000.0, kZ = 100000.0, kX0 = 100000.0;
// The rail: straight along x, 200 m.
constexpr double kRailLength = 200.0 * 4096.0;

// Owns the rail and the physics type that the cars share. Cars hold a plain pointer to type_, so
// it has to stay in place as long as they are in use.
class TrainTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        rail_ = reinterpret_cast<SplineObj*>(Task_Create(SplineObj_GetTypeID(), level_, nullptr));
        LevelQTaskID_Define(&rail_->task, kRailId);
        AddWaypoint(kX0);
        AddWaypoint(kX0 + kRailLength);
        type_ = PhysicsObjType{};
        type_.mass = 60000.0f;
        type_.dimensions[0] = 3.0f;
        type_.dimensions[1] = 20.0f;
        type_.dimensions[2] = 4.2f;
    }
    // Waypoints become children of the rail. Position and orientation are filled in before the
    // update event goes out, so that whatever the event derives starts from the final values.
    void AddWaypoint(double x) {
        auto* w = reinterpret_cast<SplineObjWaypoint*>(
            Task_Create(SplineObjWaypoint_GetTypeID(), &rail_->task, nullptr));
        w->position = Vec3d{x, kY, kZ};
        Matrix_SetIdentity(&w->orientation);
        Task_SendEvent(SplineObjWaypoint_AsTask(w), Param_GetUpdateInternalDataEvent(), nullptr);
    }
    static QTask* T(Train* t) { return &t->vehicle.physics.rigid.model.base.obj.task; }
    static const Vec3d& Pos(Train* t) { return t->vehicle.physics.rigid.model.base.obj.position; }
    // A car under parent (the level for a head) with a physics type.
    Train* Car(QTask* parent, float length) {
        Train* t = Train_FromTask(Task_Create(Train_Type, parent, nullptr));
        EXPECT_NE(t, nullptr);
        t->vehicle.physics.type = &type_;
        t->railId = kRailId;
        t->carLength = length;
        return t;
    }
    // Applies one tick directly, without an animation track. A thrust of -1 means no value, and
    // tick 0 stands for the track's start. The channel array is local, so anything the train
    // writes back into it is dropped here; a test that wants to see it must call
    // Train_ApplyChannels itself.
    void Step(Train* t, float thrust, int32_t tick = 1) {
        float channels[ANIMTASK_CHANNELS] = {thrust, -1.0f};
        Train_ApplyChannels(t, tick, channels);
        step_++;
    }

    SplineObj* rail_ = nullptr;
    PhysicsObjType type_{};
};

TEST_F(TrainTest, OriginalThrustHalfAtTwoHundredStartsAtHundredKmh) {
    Train* t = Car(level_, 10.0f * 4096.0f);
    t->vehicle.originalThrust = 0.5f;
    t->startPos = 50000.0f;
    Step(t, -1.0f, 0);
    // Half of 200 km/h is 100 km/h. One km/h is 4096 / 3.6 / 30 = 37.925926 units per step, at 30
    // steps a second, which gives 3792.5926.
    EXPECT_NEAR(t->vSpeed, 3792.5926f, 0.01f);
    EXPECT_EQ(t->vehicle.vRealThrust, 0.5f);
    EXPECT_EQ(t->vehicle.vIdealThrust, 0.5f);
    // The start tick sets the distance but does not yet move the train by its speed.
    EXPECT_EQ(t->vPos, 50000.0f);
    // Holding the thrust keeps the speed; the train moves on by it.
    Step(t, 0.5f);
    EXPECT_NEAR(t->vPos, 50000.0f + 3792.5926f, 0.05f);
}

TEST_F(TrainTest, ThrustFollowsItsTargetByTheAccelerationShare) {
    Train* t = Car(level_, 4096.0f);
    t->startPos = 1000.0f;
    Step(t, -1.0f, 0);
    EXPECT_EQ(t->vSpeed, 0.0f);
    Step(t, 1.0f);  // 5 % of the way to full thrust
    EXPECT_NEAR(t->vehicle.vRealThrust, 0.05f, 1e-6f);
    // A real thrust of 0.05 means 10 km/h, about 379.26 units per step: speed follows the real
    // thrust, not the target.
    EXPECT_NEAR(t->vSpeed, 0.05f * 200.0f * 37.925926f, 0.01f);
    Step(t, -1.0f);  // no value: the target stays
    // The second step covers 5 % of the remaining 0.95, so the thrust reaches 0.0975 rather than
    // 0.1.
    EXPECT_NEAR(t->vehicle.vRealThrust, 0.05f + 0.95f * 0.05f, 1e-6f);
}

TEST_F(TrainTest, WagonsStandBehindOrWithFlipAheadOfTheHead) {
    for (const uint8_t flip : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(flip));
        const float len = 20.0f * 4096.0f;
        Train* head = Car(level_, len);
        Train* w1 = Car(T(head), len);
        Train* w2 = Car(T(head), len);
        // Creating a car under another one is enough to raise the parent's count; deleting it
        // lowers the count again further down.
        EXPECT_EQ(head->wagonCount, 2);
        head->flip = flip;
        // The middle of the rail leaves 100 m on either side, enough for two 20 m wagons whichever
        // way the train is flipped.
        head->startPos = float(kRailLength / 2);
        Step(head, -1.0f, 0);
        const double start = Pos(head).x;
        EXPECT_NEAR(start, kX0 + kRailLength / 2, 1.0);
        // Sign of the wagons' offset along x. Unflipped, the first wagon stands 81920 units below
        // the head and the second 163840 below; flipped, they stand as far above it.
        const double dir = flip ? 1.0 : -1.0;
        EXPECT_NEAR(Pos(w1).x - start, dir * len, 1.0);
        EXPECT_NEAR(Pos(w2).x - start, dir * 2 * len, 1.0);
        // Forward is the second axis and points from the rear coupling to the front one.
        const Matrix33& o = head->vehicle.physics.rigid.model.orientation;
        EXPECT_NEAR(o.m[1], -dir, 1e-5);
        EXPECT_NEAR(o.m[8], 1.0, 1e-5) << "up stays up";
        EXPECT_EQ(w1->positioned, 1);
        // Placing them the first time applied the wagons' parameters, which
        // take the lengths from their models (none here): set them back.
        w1->carLength = w2->carLength = len;
        // Taken after the start tick, so the comparisons below see only the movement of the two
        // driven steps. With flip the same positive thrust lowers the distance.
        const float pos0 = head->vPos;
        Step(head, 0.5f);
        Step(head, 0.5f);
        if (flip) {
            EXPECT_LT(head->vPos, pos0);
            EXPECT_LT(Pos(head).x, start);
        } else {
            EXPECT_GT(head->vPos, pos0);
            EXPECT_GT(Pos(head).x, start);
        }
        EXPECT_NEAR(Pos(w1).x - Pos(head).x, dir * len, 1.0) << "the wagons follow";
        EXPECT_NEAR(Pos(w2).x - Pos(head).x, dir * 2 * len, 1.0);
        Task_Delete(T(w2));
        EXPECT_EQ(head->wagonCount, 1);
        Task_Delete(T(head));
    }
}

TEST_F(TrainTest, DisplacementShiftsTheCarSidewaysAndUpInMetres) {
    Train* t = Car(level_, 4096.0f);
    t->startPos = 40960.0f;
    t->displacementX = 1.5f;
    t->displacementZ = -0.5f;
    Step(t, -1.0f, 0);
    const Matrix33& o = t->vehicle.physics.rigid.model.orientation;
    const Vec3d& p = Pos(t);
    EXPECT_NEAR(p.x, kX0 + 40960.0, 1.0);
    // Element 3 is the y part of the car's first axis. Multiplying by it accepts either sideways
    // sign as long as it agrees with the orientation; the next check then demands the full 6144
    // units.
    EXPECT_NEAR(p.y - kY, 1.5 * 4096.0 * o.m[3], 1.0);
    EXPECT_NEAR(std::fabs(p.y - kY), 1.5 * 4096.0, 1.0);
    EXPECT_NEAR(p.z - kZ, -0.5 * 4096.0, 1.0);
}

TEST_F(TrainTest, ACarWithoutCouplingVerticesGetsLengthOneOnItsFirstStep) {
    Train* t = Car(level_, 123.0f);
    Task_SendEvent(T(t), Param_GetUpdateInternalDataEvent(), nullptr);
    // The update event takes the length from the model and, with none loaded, replaces the 123 set
    // above by 0.
    EXPECT_EQ(t->carLength, 0.0f);
    // Set again after the event, because a train without a type does not step and the length would
    // not be corrected.
    t->vehicle.physics.type = &type_;
    Step(t, 0.0f);
    EXPECT_EQ(t->carLength, 1.0f);
}

TEST_F(TrainTest, CoincidentSplinePointsKeepTheIdentity) {
    Train* t = Car(level_, 4096.0f);
    // A turn that is neither the identity nor the rail's direction shows that the step really
    // writes the identity when the points give no direction, instead of leaving the old matrix.
    Matrix_SetRotationZ(&t->vehicle.physics.rigid.model.orientation, 0.7f);
    t->startPos = 0.0f;  // the path's start: every point there
    Step(t, -1.0f, 0);
    const Matrix33& o = t->vehicle.physics.rigid.model.orientation;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(o.m[i], identity[i]) << i;
    EXPECT_EQ(Pos(t).x, kX0);
}

TEST_F(TrainTest, ARailIdThatIsNoPathPlacesNothing) {
    // Two ways to fail: -1 is an id this test gives to no task, while 72 does lead to a task, but
    // one of the wrong type.
    for (const int32_t rail : {int32_t{-1}, int32_t{72}}) {
        SCOPED_TRACE(rail);
        Train* t = Car(level_, 4096.0f);
        LevelQTaskID_Define(T(t), 72);  // the train itself: no path
        t->railId = rail;
        t->startPos = 40960.0f;
        Step(t, -1.0f, 0);
        Step(t, 1.0f);
        // The position stays at the zero it had on creation, after the start tick as well as after
        // a driven one.
        EXPECT_EQ(Pos(t).x, 0.0);
        EXPECT_EQ(Pos(t).y, 0.0);
        Task_Delete(T(t));
    }
}

TEST_F(TrainTest, WithoutPhysicsTypeTheTrainDoesNotStepAndWarnsOnce) {
    Train* t = Car(level_, 4096.0f);
    t->vehicle.physics.type = nullptr;
    t->startPos = 40960.0f;
    Step(t, -1.0f, 0);
    Step(t, 1.0f);
    EXPECT_EQ(t->vehicle.warnedNoType, 1);
    Step(t, 1.0f);
    // The start tick still took over the start distance; the two driven ticks changed nothing.
    // With a type, the real thrust would now be 0.0975.
    EXPECT_EQ(t->vPos, 40960.0f);
    EXPECT_EQ(t->vehicle.vRealThrust, 0.0f);
}

TEST_F(TrainTest, AnEmptyPlaySoundKeepsSilent) {
    Train* t = Car(level_, 4096.0f);
    Task_SendEvent(T(t), Param_GetUpdateInternalDataEvent(), nullptr);
    t->vehicle.physics.type = &type_;
    for (int i = 0; i < 3; i++) {
        Step(t, 1.0f);
        Task_SendEvent(T(t), QTASK_EVENT_RUN, nullptr);
        EXPECT_EQ(t->sound, nullptr);
    }
    // The moving channel is on once the thrust passes 0.001; the pitch is clamped to 0.8..1.
    float moving, pitch;
    // The channels keep floats as raw bits in integers, so the bits are copied back instead of
    // converting the number. After three steps the real thrust is 1 - 0.95^3, about 0.143: past
    // the moving limit, with the pitch still at its lower bound. The values are written even
    // though no sound plays.
    const uint32_t m = uint32_t(t->soundChannels->values[1]), p = uint32_t(t->soundChannels->values[0]);
    std::memcpy(&moving, &m, 4);
    std::memcpy(&pitch, &p, 4);
    EXPECT_EQ(moving, 1.0f);
    EXPECT_EQ(pitch, 0.8f);
}

TEST_F(TrainTest, KeysSetThrustInTenthsAndCtrlWritesThePilotChannel) {
    struct Case {
        std::vector<int> held;
        float thrust;
        float pilot;
    };
    // A thrust of -1 and a pilot value of -2 mean that no key wrote the channel. Keys 0x02 to 0x0A
    // stand for their code less one: 0x04 gives a thrust of 0.3, or with Ctrl a pilot value of 3
    // and no thrust.
    const Case cases[] = {
        {{}, -1.0f, -2.0f},
        {{0x29}, 0.0f, -2.0f},
        {{0x02}, 0.1f, -2.0f},
        {{0x0A}, 0.9f, -2.0f},
        {{0x29, 0x04}, 0.3f, -2.0f},       // the later key in order wins
        {{0x04, 0x2A}, -0.3f, -2.0f},      // Shift negates
        {{0x1D, 0x29}, -1.0f, -1.0f},      // Ctrl: the key left of 1 gives -1
        {{0x1D, 0x04}, -1.0f, 3.0f},
        {{0x9D, 0x0B}, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        uint8_t keys[256] = {}, previous[256] = {};
        for (int k : c.held) keys[k] = 0x80;
        // Filled with a value that no case expects, so a channel the function left alone would
        // show up.
        float channels[2] = {7.0f, 7.0f};
        Train_KeysToChannels(keys, previous, channels);
        EXPECT_FLOAT_EQ(channels[0], c.thrust) << c.held.size();
        EXPECT_FLOAT_EQ(channels[1], c.pilot) << c.held.size();
    }
    // A key held since the last poll writes no pilot value.
    uint8_t keys[256] = {}, previous[256] = {};
    // Ctrl itself is newly pressed here; it is the earlier state of the digit key that holds the
    // pilot value back.
    keys[0x1D] = keys[0x04] = previous[0x04] = 0x80;
    float channels[2];
    Train_KeysToChannels(keys, previous, channels);
    EXPECT_EQ(channels[1], -2.0f);
}

TEST_F(TrainTest, KeyframeHoldsSpeedPositionAndThrustsAndRestoringPlacesTheTrain) {
    Train* t = Car(level_, 4096.0f);
    t->startPos = 40960.0f;
    t->vehicle.originalThrust = 0.25f;
    Step(t, -1.0f, 0);
    // Leaves the real thrust at 0.25 + 0.05 * 0.5 = 0.275 and the target at 0.75, so the record
    // has to keep the two apart.
    Step(t, 0.75f);
    AnimKeyframeSize size{0};
    Task_SendEvent(T(t), AnimTask_GetKeyframeSizeEvent(), &size);
    EXPECT_EQ(size.size, 16) << "speed, distance and two thrusts";
    // Four spare bytes with a known pattern reveal a write beyond the 16 bytes announced.
    std::vector<uint8_t> record(size_t(size.size) + 4, 0xAB);
    Vec3d copy{};
    AnimSaveKeyframe save{record.data(), 0, &copy, 0, 0};
    Task_SendEvent(T(t), AnimTask_GetSaveKeyframeEvent(), &save);
    EXPECT_EQ(save.destination, record.data() + 16);
    EXPECT_EQ(record[16], 0xAB) << "nothing written past the record";
    EXPECT_EQ(copy.x, Pos(t).x);
    const float saved[4] = {t->vSpeed, t->vPos, t->vehicle.vRealThrust, t->vehicle.vIdealThrust};
    EXPECT_EQ(saved[3], 0.75f);
    // Two steps at full thrust change speed, distance and both thrusts, so that restoring has
    // something to undo.
    Step(t, 1.0f);
    Step(t, 1.0f);
    AnimRestoreKeyframe restore{record.data(), 1};
    Task_SendEvent(T(t), AnimTask_GetRestoreKeyframeEvent(), &restore);
    EXPECT_EQ(restore.source, record.data() + 16);
    const float now[4] = {t->vSpeed, t->vPos, t->vehicle.vRealThrust, t->vehicle.vIdealThrust};
    for (int i = 0; i < 4; i++) EXPECT_EQ(now[i], saved[i]) << i;
    // The record holds no world position. Restoring works it out again from the distance and the
    // rail, and must arrive at exactly the position handed out on saving.
    EXPECT_EQ(Pos(t).x, copy.x) << "placed again at the restored distance";
}

TEST_F(TrainTest, ChannelsAreThrustAndPilotAnimOnly) {
    Train* t = Car(level_, 4096.0f);
    struct Case {
        int32_t channel;
        const char* name;
        float maximum;
    };
    for (const Case c : {Case{0, "Thrust", 1.0f}, Case{1, "PilotAnim", 16.0f}, Case{2, nullptr, 0.0f},
                         Case{-1, nullptr, 0.0f}}) {
        AnimChannelQuery query{c.channel, nullptr};
        Task_SendEvent(T(t), AnimTask_GetChannelDescriptionEvent(), &query);
        if (c.name == nullptr) {
            EXPECT_EQ(query.description, nullptr) << c.channel;
            continue;
        }
        ASSERT_NE(query.description, nullptr) << c.channel;
        EXPECT_STREQ(query.description->name, c.name);
        // The markers for no value, -1 and -2, lie below the described range.
        EXPECT_EQ(query.description->minimum, 0.0f);
        EXPECT_EQ(query.description->maximum, c.maximum);
    }
    // A track start writes -2 into the pilot channel.
    float channels[ANIMTASK_CHANNELS] = {-1.0f, 5.0f};
    Train_ApplyChannels(t, 0, channels);
    EXPECT_EQ(channels[1], -2.0f);
}

// The locomotive (a car with wagons) plays "train_loop_1", a wagon
// "train_loop_2", while "Play Sound" holds; 0 stops it. Each case defines
// one of the two sounds, so that only the car that asks for it plays.
TEST_F(TrainTest, TheLocomotivePlaysLoopOneAndTheWagonLoopTwoWhilePlaySoundHolds) {
    constexpr const char* kSwitch = "TrainTest_switch";
    int32_t on = 1;
    // The script variable is tied to the address of the local, so changing it later switches the
    // sound without compiling the expression again.
    Script_RegisterIntVariable(kSwitch, &on);
    for (const int loop : {1, 2}) {
        SCOPED_TRACE(loop);
        const std::string folder = "trainsounds" + std::to_string(loop);
        std::filesystem::create_directories(folder);
        std::FILE* file = std::fopen((folder + "/sounds.qsc").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "DefineSound(\"train_loop_%d\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE);\r\n", loop);
        std::fclose(file);
        QTask* system = SoundSys_Create(nullptr, ("LOCAL:" + folder).c_str());
        ASSERT_NE(system, nullptr);
        Train* head = Car(level_, 4096.0f);
        Train* wagon = Car(T(head), 4096.0f);
        for (Train* t : {head, wagon}) {
            // The expression is set and compiled on each car by itself; a wagon does not rely on
            // the head's switch.
            t->playSound.source = ObjectFile_CopyText(kSwitch);
            LevelExpression_Compile(&t->playSound, T(t));
        }
        on = 1;
        Task_SendEvent(T(head), QTASK_EVENT_RUN, nullptr);  // runs the wagon too
        // With only one loop defined, the other car asks for a sound that does not exist and must
        // end up without one.
        EXPECT_EQ(QTaskRef_GetTask(head->sound) != nullptr, loop == 1);
        EXPECT_EQ(QTaskRef_GetTask(wagon->sound) != nullptr, loop == 2);
        on = 0;
        step_++;
        Task_SendEvent(T(head), QTASK_EVENT_RUN, nullptr);
        EXPECT_EQ(head->sound, nullptr);
        EXPECT_EQ(wagon->sound, nullptr);
        step_++;
        Task_Delete(T(head));
        Task_Delete(system);
        std::filesystem::remove_all(folder);
    }
    // The symbol refers to a local variable, so it has to go before the test returns.
    Script_RemoveSymbol(kSwitch);
}

}  // namespace
