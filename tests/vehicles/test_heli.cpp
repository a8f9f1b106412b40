// Helicopters: the thrust's approach and its snap to 0, the three control
// torques, the banking turn (and its degenerate pose), the "Can fire"
// detector reset, the keyframe record and its restore, the keyboard
// channels, the type's lists and their limits, and a helicopter without a
// type.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "world/animtask.h"
#include "world/physicsobjtype.h"

namespace {

// Flies a helicopter whose type is filled in by hand, so most tests need neither a model nor a
// script. Make creates the task under the level and applies type_, whose parameters point at
// block_. Fly then sends channel values through Heli_ApplyChannels, while other tests call the
// flight step, the detector or the banking turn directly, or send keyframe and parameter events.
// The list test goes the other way and reads definitions from script text, with script errors
// gathered in errors_. Both type_ and block_ have to outlive the helicopter, which is why TearDown
// deletes it first.
constexpr float HELITEST_METRE = 4096.0f;
// A light utility helicopter: 1,450 kg.
constexpr float HELITEST_MASS = 1450.0f;

// A definition's text: the common values with no contacts, then `tail`.
std::string HeliTest_Def(uint16_t type, const std::string& model, const std::string& tail) {
    // The fixed part ends with a contact count of 0 and two further common values. The tail
    // therefore starts directly with the vehicle block's values.
    return "DefinePhysicsObjType(" + std::to_string(type) + ", 0, 1450.0, 2.0, 9.5, 3.0, \"heli\", \"\", \"" + model +
           "\", 0, 0.5, 0.01, " + tail + ")";
}
// The vehicle block's ten coefficients, no surfaces, length and angles.
const char* const HELITEST_VEHICLE = "1.0, 0.5, 0.9, 0.4, 0.9, 0.3, 0.9, 0.0, 0.002, 0.004, 0, 0.0, 0.0, 0.0";

class HeliTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        errors_.clear();
        // The lambda captures nothing so that it can serve as a plain function pointer, and
        // errors_ reaches it through the user argument.
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors_);
        type_ = PhysicsObjType{};
        block_ = HeliPhysicsBlock{};
        type_.taskType = Heli_Type;
        type_.mass = HELITEST_MASS;
        type_.dimensions[0] = 2.0f;
        type_.dimensions[1] = 9.5f;
        type_.dimensions[2] = 3.0f;
        std::snprintf(type_.modelName, sizeof(type_.modelName), "%s", "testheli");
        // The type only points at block_, so the values written below still belong to the type.
        type_.parameters = &block_;
        float* b = block_.vehicle.coefficients;
        b[0] = 1.0f;                      // blade pitch scale
        b[1] = 0.5f, b[2] = 0.9f;         // pitch strength and smoothing
        b[3] = 0.4f, b[4] = 0.9f;         // roll
        b[5] = 0.3f, b[6] = 0.9f;         // yaw
        b[8] = 0.002f, b[9] = 0.004f;     // thrust change at or above 0.8, and below
    }
    void TearDown() override {
        if (heli_ != nullptr) Task_Delete(Task());
        heli_ = nullptr;
        // The handler holds the address of errors_, which dies with the fixture, so it has to be
        // removed here.
        Script_SetErrorHandler(nullptr, nullptr);
        htest::HumanTest::TearDown();
    }
    static std::string Name(const char* stem) {
        // The counter is static and gives each call a new name, such as helifit0 and then
        // heliover1. A lookup by model name therefore cannot find a definition left by an earlier
        // case.
        static int serial = 0;
        return std::string(stem) + std::to_string(serial++);
    }
    // These three accessors go through heli_ without a check, so Make has to come first.
    QTask* Task() { return &heli_->vehicle.physics.rigid.model.base.obj.task; }
    Vec3d& Position() { return heli_->vehicle.physics.rigid.model.base.obj.position; }
    Matrix33& Orientation() { return heli_->vehicle.physics.rigid.model.orientation; }
    // A helicopter with the test type, `z` metres above the origin (no ground unless added).
    Heli* Make(double z) {
        heli_ = Heli_FromTask(Task_Create(Heli_Type, level_, nullptr));
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // creation is only recorded here.
        EXPECT_NE(heli_, nullptr);
        Heli_ApplyType(heli_, &type_);
        Position() = Vec3d{0.0, 0.0, z * HELITEST_METRE};
        return heli_;
    }
    // The tick passed is 1 in every step because tick 0 would reset the helicopter to its start.
    // The channels are built anew each time since the callee may write to them, and -2 leaves the
    // pilot's animation alone.
    void Fly(float alpha, float beta, float gamma, float thrust, int steps = 1) {
        for (int i = 0; i < steps; i++) {
            float channels[ANIMTASK_CHANNELS] = {alpha, beta, gamma, thrust, -2.0f};
            Heli_ApplyChannels(heli_, 1, channels);
        }
    }

    std::string errors_;
    PhysicsObjType type_{};
    HeliPhysicsBlock block_{};
    Heli* heli_ = nullptr;
};

TEST_F(HeliTest, ThrustMovesByItsRateAndATargetOfZeroEndsExactlyAtZero) {
    struct Case {
        const char* what;
        float current, target, rate, expected;
    } cases[] = {
        {"up by the rate", 0.5f, 1.0f, 0.004f, 0.504f},
        {"down by the rate", 1.0f, 0.5f, 0.002f, 0.998f},
        {"stops on the target", 0.999f, 1.0f, 0.004f, 1.0f},
        {"a target of 0 snaps below 0.001", 0.0035f, 0.0f, 0.003f, 0.0f},
        {"a target of 0.0005 stays", 0.0045f, 0.0005f, 0.004f, 0.0005f},
        {"a target of 0.0005 is kept once reached", 0.0005f, 0.0005f, 0.004f, 0.0005f},
    };
    // The comparison is exact because reaching the target and snapping to 0 must give the value
    // itself, not one close to it. The step never overshoots: 0.999 + 0.004 ends at 1.0. The snap
    // applies only to a target of 0, so 0.0005 survives as a target.
    for (const Case& c : cases) EXPECT_EQ(Heli_ThrustStep(c.current, c.target, c.rate), c.expected) << c.what;

    // Through the flight step: the rate below 0.8 is b9 (0.004).
    Make(50.0);
    heli_->vehicle.vRealThrust = 0.006f;
    Fly(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(heli_->vehicle.vRealThrust, 0.002f) << "0.002 is not yet below 0.001";
    Fly(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(heli_->vehicle.vRealThrust, 0.0f) << "past 0 towards a target of 0: exactly 0";
    // The thrust goes from 0.0085 to 0.0045 and then to 0.0005, and the third step leaves it there
    // because a small target other than 0 is not snapped.
    heli_->vehicle.vRealThrust = 0.0085f;
    Fly(0.0f, 0.0f, 0.0f, 0.0005f, 3);
    EXPECT_EQ(heli_->vehicle.vRealThrust, 0.0005f);
}

TEST_F(HeliTest, ControlTargetsAreSmoothedIntoThreeTorquesInTheAir) {
    Make(50.0);
    // The current and target thrust are equal, so the thrust does not move and both flight steps
    // in this test run under the same thrust.
    heli_->vehicle.vRealThrust = heli_->vehicle.vIdealThrust = 1.0f;
    PhysicsBody& body = heli_->vehicle.physics.body;
    heli_->vehicle.controlTargets[0] = 1.0f;
    heli_->vehicle.controlTargets[1] = -1.0f;
    heli_->vehicle.controlTargets[2] = 0.5f;
    body.forceCount = 0;
    Heli_FlightStep(heli_);
    // pitch = 0.9 pitch + 0.1 target, and so on.
    const float pitch = 0.1f * 1.0f, roll = 0.1f * -1.0f, yaw = 0.1f * 0.5f;
    EXPECT_FLOAT_EQ(heli_->vehicle.controls[0], pitch);
    EXPECT_FLOAT_EQ(heli_->vehicle.controls[1], roll);
    EXPECT_FLOAT_EQ(heli_->vehicle.controls[2], yaw);
    // The step may leave its forces pending or already counted in lastForceCount, so whichever
    // count is set is used.
    const int32_t count = body.forceCount > 0 ? body.forceCount : body.lastForceCount;
    ASSERT_GE(count, 3) << "three torques first";
    const PhysicsForce* f = body.forces;
    // Each torque is a force applied away from the centre. With these inputs pitch and roll come
    // to -58 each and yaw to about 1.74, at offsets of 0.2 m, 0.1 m and 3 m.
    EXPECT_FLOAT_EQ(f[0].force.y, -0.8f * pitch * 0.5f * HELITEST_MASS);
    EXPECT_FLOAT_EQ(f[0].point.z, 819.2f);
    EXPECT_FLOAT_EQ(f[1].force.x, roll * 0.4f * HELITEST_MASS);
    EXPECT_FLOAT_EQ(f[1].point.z, 409.6f);
    EXPECT_FLOAT_EQ(f[2].force.x, yaw * 0.3f * 1.0f * HELITEST_MASS * 0.08f);
    EXPECT_FLOAT_EQ(f[2].point.y, 12288.0f);

    // All controls 0: no torque at all.
    for (int i = 0; i < 3; i++) heli_->vehicle.controls[i] = heli_->vehicle.controlTargets[i] = 0.0f;
    body.forceCount = 0;
    body.lastForceCount = 0;
    Heli_FlightStep(heli_);
    // The count falls by exactly three, so a control at 0 adds no entry at all rather than a force
    // of zero, and the other forces remain.
    EXPECT_EQ(body.forceCount > 0 ? body.forceCount : body.lastForceCount, count - 3);
}

// M times a turn about its own x axis by `a`.
Matrix33 HeliTest_TurnedX(const Matrix33& m, float a) {
    Matrix33 r{};
    Matrix_SetRotationX(&r, a);
    Matrix33 out{};
    // The turn is the right-hand factor, which makes it act about the matrix's own x axis. The
    // reverse order would turn about the world's x axis.
    Matrix_Multiply(m, r, &out);
    return out;
}

TEST_F(HeliTest, ABankedHelicopterTurnsAndAVerticalXAxisGivesNoTurn) {
    // Rolled by 20 degrees about its forward axis: the right axis dips, the up axis leans.
    const float roll = 20.0f * 0.017453292f;
    Matrix33 o{};
    Matrix_SetRotationY(&o, roll);
    o.counter = 5;
    // The right axis is flattened into the ground plane and brought back to unit length. The up
    // axis's lean along it then sets the strength of the turn.
    const Vec3 h = Vec3_Normalised(Vec3{o.m[0], o.m[3], 0.0f});
    // The factor changes sign when the up axis points down. For this roll, s is about 0.342 * -0.7
    // = -0.239, which makes the angle about -0.0000209 radians, some twenty times the tolerance
    // used below.
    const float s = (h.x * o.m[2] + h.y * o.m[5]) * (o.m[8] > 0.0f ? -0.7f : 0.7f);
    const float angle = s * 0.3f * 3.14159265358979f / 10800.0f;
    // Without this check an angle of 0 would let a turn that does nothing pass.
    ASSERT_NE(angle, 0.0f);
    const Matrix33 expected = HeliTest_TurnedX(o, angle);
    Matrix33 turned = o;
    Heli_BankingTurn(&turned, 0.3f);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(turned.m[i], expected.m[i], 1e-6f) << i;
    EXPECT_EQ(turned.counter, 6);

    // The x axis straight up: no level right axis, no turn, but the counter still grows.
    Matrix33 vertical{};
    Matrix_SetRotationY(&vertical, -1.5707964f);
    // The cosine of a rounded quarter turn is tiny but not 0, and normalising that remainder would
    // give a full-length level axis. Exact zeros are written to reach the degenerate case.
    vertical.m[0] = 0.0f, vertical.m[3] = 0.0f, vertical.m[6] = 1.0f;
    vertical.counter = 9;
    Matrix33 same = vertical;
    Heli_BankingTurn(&same, 0.3f);
    for (int i = 0; i < 9; i++) EXPECT_EQ(same.m[i], vertical.m[i]) << i;
    EXPECT_EQ(same.counter, 10);
}

TEST_F(HeliTest, CanFireFallingToZeroClearsTheDetectorOnce) {
    Make(50.0);
    Human* target = MakeHuman("velko_1", 0.0, 20.0 * HELITEST_METRE, 0.0);
    // Replaces the expression and compiles it at once. The text comes from Mem_Alloc because the
    // expression owns it and LevelExpression_Free releases it on the next call.
    auto set = [&](const char* text) {
        LevelExpression_Free(&heli_->canFire);
        heli_->canFire.source = static_cast<char*>(Mem_Alloc(4, std::strlen(text) + 1));
        std::memcpy(heli_->canFire.source, text, std::strlen(text) + 1);
        LevelExpression_Compile(&heli_->canFire, Task());
        ASSERT_TRUE(LevelExpression_IsValid(&heli_->canFire)) << text;
    };
    set("1");
    Heli_RunDetector(heli_);
    EXPECT_EQ(heli_->canFireState, 1);
    // This gives the detector an entry for the target, so the later reset has something to remove.
    AIDetectionEntry* entry = AIDetection_GetEntry(&heli_->detector, &heli_->detector.enemies, HumanTest::TaskOf(target));
    ASSERT_NE(entry, nullptr);
    Heli_RunDetector(heli_);
    EXPECT_EQ(heli_->detectorResets, 0) << "staying on does not reset";
    set("0");
    // Only the change from 1 to 0 resets the detector. The two further runs at 0 leave the count
    // at 1.
    Heli_RunDetector(heli_);
    EXPECT_EQ(heli_->canFireState, 0);
    EXPECT_EQ(heli_->detectorResets, 1);
    EXPECT_EQ(AIDetection_FindAnyEntry(&heli_->detector, HumanTest::TaskOf(target)), nullptr) << "emptied";
    Heli_RunDetector(heli_);
    Heli_RunDetector(heli_);
    EXPECT_EQ(heli_->detectorResets, 1) << "staying 0 does nothing more";
    // A value of 256 is 0 in the state's byte.
    set("256");
    // 256 is 0x100, whose low byte is 0, so the detector stays off although the expression's value
    // is not 0.
    Heli_RunDetector(heli_);
    EXPECT_EQ(heli_->canFireState, 0);
}

TEST_F(HeliTest, AKeyframeIsTheVehicleRecordAndAZeroByteAndItsRestoreMovesTheHelicopter) {
    Make(30.0);
    AnimKeyframeSize size{0};
    Task_SendEvent(Task(), AnimTask_GetKeyframeSizeEvent(), &size);
    EXPECT_EQ(size.size, int32_t(sizeof(VehicleKeyframe) + 1));
    // Eight spare bytes of 0xAA follow the record, so a write past its end would show.
    std::vector<uint8_t> record(size.size + 8, 0xAA);
    heli_->vehicle.vRealThrust = 0.93f;
    heli_->vehicle.controls[1] = 0.25f;
    AnimSaveKeyframe save{record.data(), 0, nullptr, 0, 0};
    Task_SendEvent(Task(), AnimTask_GetSaveKeyframeEvent(), &save);
    // Saving moves the destination past the record and restoring moves the source likewise, so
    // several tasks' records can follow one another in one buffer.
    EXPECT_EQ(save.destination, record.data() + size.size);
    EXPECT_EQ(record[size.size - 1], 0) << "the helicopter's zero byte";
    EXPECT_EQ(record[size.size], 0xAA) << "nothing past the record";

    // Position, thrust and roll control are all changed before the restore, so matching values
    // afterwards can only come from the record.
    Position() = Vec3d{5.0 * HELITEST_METRE, 0.0, 80.0 * HELITEST_METRE};
    heli_->vehicle.vRealThrust = 0.5f;
    heli_->vehicle.controls[1] = 0.0f;
    AnimRestoreKeyframe restore{record.data(), 0};
    Task_SendEvent(Task(), AnimTask_GetRestoreKeyframeEvent(), &restore);
    EXPECT_EQ(restore.source, record.data() + size.size);
    EXPECT_EQ(heli_->vehicle.vRealThrust, 0.93f);
    EXPECT_EQ(heli_->vehicle.controls[1], 0.25f);
    EXPECT_DOUBLE_EQ(Position().x, 0.0) << "back at the record's position";
    EXPECT_DOUBLE_EQ(Position().z, 30.0 * HELITEST_METRE);
}

TEST_F(HeliTest, TickZeroResetsToTheStartAndClearsTheChannels) {
    Make(10.0);
    // The start lies at 40 m while Make used 10 m, which tells a real reset from a helicopter left
    // where it was.
    heli_->vehicle.physics.startPosition = Vec3d{0.0, 0.0, 40.0 * HELITEST_METRE};
    heli_->vehicle.physics.startSpeed = Vec3{0.0f, 100.0f, 0.0f};
    Matrix_SetRotationZ(&heli_->vehicle.physics.startOrientation, 1.5707964f);
    heli_->vehicle.originalThrust = 0.9f;
    heli_->vehicle.controls[0] = 0.4f;
    float channels[ANIMTASK_CHANNELS] = {0.3f, 0.2f, 0.1f, 0.7f, 3.0f};
    Heli_ApplyChannels(heli_, 0, channels);
    EXPECT_DOUBLE_EQ(Position().z, 40.0 * HELITEST_METRE);
    // These are the neutral values: no stick input, -1 for no new thrust target and -2 for no
    // pilot animation. The recorded input of tick 0 is therefore dropped.
    const float expectedChannels[5] = {0.0f, 0.0f, 0.0f, -1.0f, -2.0f};
    for (int i = 0; i < 5; i++) EXPECT_EQ(channels[i], expectedChannels[i]) << i;
    EXPECT_EQ(heli_->vehicle.vRealThrust, 0.9f);
    // Both thrusts take the original value, so the flight starts at that thrust instead of
    // approaching it.
    EXPECT_EQ(heli_->vehicle.vIdealThrust, 0.9f);
    EXPECT_EQ(heli_->vehicle.controls[0], 0.0f);
    // The start speed along its own y, turned a quarter left: along -x in the world.
    EXPECT_NEAR(heli_->vehicle.physics.body.velocity.x, -100.0f, 1e-3f);
    EXPECT_NEAR(heli_->vehicle.physics.body.velocity.y, 0.0f, 1e-3f);
}

TEST_F(HeliTest, KeysGiveTheRecordedChannels) {
    Make(10.0);
    // N and M change the current target by 0.01. From 0.805, M gives 0.815, while N would give
    // 0.795 and is held at 0.8.
    heli_->vehicle.vIdealThrust = 0.805f;
    struct Case {
        const char* what;
        std::vector<int> held, previous;
        float expected[5];  // dAlpha (down - up), dBeta (right - left), dGamma (X - Z), Thrust, PilotAnim
    } cases[] = {
        {"nothing", {}, {}, {0.0f, 0.0f, 0.0f, -1.0f, -2.0f}},
        {"right, down, X", {0xCD, 0xD0, 0x2D}, {}, {1.0f, 1.0f, 1.0f, -1.0f, -2.0f}},
        {"left, up, Z", {0xCB, 0xC8, 0x2C}, {}, {-1.0f, -1.0f, -1.0f, -1.0f, -2.0f}},
        {"key 5 and key 9: the later wins", {0x06, 0x0A}, {}, {0.0f, 0.0f, 0.0f, 1.16f, -2.0f}},
        {"key 0", {0x0B}, {}, {0.0f, 0.0f, 0.0f, 1.20f, -2.0f}},
        {"grave", {0x29}, {}, {0.0f, 0.0f, 0.0f, 0.0f, -2.0f}},
        {"N new: no lower than 0.8", {0x31}, {}, {0.0f, 0.0f, 0.0f, 0.8f, -2.0f}},
        {"N held from before", {0x31}, {0x31}, {0.0f, 0.0f, 0.0f, -1.0f, -2.0f}},
        {"M new", {0x32}, {}, {0.0f, 0.0f, 0.0f, 0.815f, -2.0f}},
        {"Ctrl holds stick and thrust, not yaw", {0x1D, 0xCD, 0xD0, 0x06, 0x2D}, {}, {0.0f, 0.0f, 1.0f, -1.0f, -2.0f}},
        {"A and a new 3: pilot animation 3", {0x1E, 0x04}, {0x1E}, {0.0f, 0.0f, 0.0f, 0.92f, 3.0f}},
        {"A and a new 0: pilot animation 0", {0x1E, 0x0B}, {0x1E}, {0.0f, 0.0f, 0.0f, 1.20f, 0.0f}},
        {"A and a new grave", {0x1E, 0x29}, {0x1E}, {0.0f, 0.0f, 0.0f, 0.0f, -1.0f}},
    };
    // The digit keys set a fixed thrust in steps of 0.04, as in 0.92 for 3, 1.16 for 9 and 1.20
    // for 0. Holding A makes a newly pressed digit choose a pilot animation as well, without
    // suppressing its thrust.
    for (const Case& c : cases) {
        uint8_t keys[256] = {}, previous[256] = {};
        // The high bit marks a key as down. Comparing both arrays tells a new press from a held
        // key, which is why N already down in the previous state changes nothing.
        for (int k : c.held) keys[k] = 0x80;
        for (int k : c.previous) previous[k] = 0x80;
        // No case expects 9, so a channel left unwritten fails.
        float channels[5] = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
        Heli_KeysToChannels(heli_, keys, previous, channels);
        for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(channels[i], c.expected[i]) << c.what << " channel " << i;
    }
}

TEST_F(HeliTest, TheTypesListsAreReadInOrderAndOverlongOnesAreRefused) {
    const std::string fit = Name("helifit");
    Script_EvalIntText(HeliTest_Def(Heli_Type, fit,
                                    std::string(HELITEST_VEHICLE) + ", 3, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10")
                           .c_str());
    const HeliPhysicsBlock* block = Heli_GetPhysicsBlock(PhysicsObjType_Find(fit.c_str()));
    ASSERT_NE(block, nullptr) << errors_;
    // Three values in list A and ten in list B fill both to their limits. Their order also shows
    // that reading starts right after the fourteen vehicle values, with each count directly before
    // its list.
    EXPECT_EQ(block->countA, 3);
    EXPECT_EQ(block->listA[2], 9);
    EXPECT_EQ(block->countB, 10);
    EXPECT_EQ(block->listB[0], 1);
    EXPECT_EQ(block->listB[9], 10);
    EXPECT_FLOAT_EQ(block->vehicle.coefficients[9], 0.004f);

    struct Case {
        const char* what;
        std::string lists;
        const char* error;
    } cases[] = {
        {"four values in list A", "4, 1, 2, 3, 4, 0", "list A holds 4 values"},
        {"eleven values in list B", "0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", "list B holds 11 values"},
        {"a negative count", "-1, 0", "list A holds -1 values"},
        {"a list cut short", "2, 1", "missing"},
    };
    // The errors are emptied for each case so that a message from an earlier one cannot satisfy
    // the search.
    for (const Case& c : cases) {
        errors_.clear();
        const std::string model = Name("heliover");
        Script_EvalIntText(HeliTest_Def(Heli_Type, model, std::string(HELITEST_VEHICLE) + ", " + c.lists).c_str());
        EXPECT_NE(errors_.find(c.error), std::string::npos) << c.what << ":\n" << errors_;
        // A refused definition leaves no type behind, not even a partly read one.
        EXPECT_EQ(PhysicsObjType_Find(model.c_str()), nullptr) << c.what;
    }
}

TEST_F(HeliTest, AHelicopterWithoutATypeDoesNotFlyAndWarnsOnce) {
    Make(50.0);
    Heli_ApplyType(heli_, nullptr);
    // The count is taken after the type is removed, so only warnings from the five flight steps
    // are compared, and those steps may add just one between them.
    const size_t warnings = tv::CapturedReports().warnings.size();
    const Vec3d before = Position();
    Fly(1.0f, 1.0f, 1.0f, 1.0f, 5);
    EXPECT_EQ(Position().z, before.z);
    EXPECT_EQ(tv::CapturedReports().warnings.size(), warnings + 1);

    // A type of another task type is not taken either.
    PhysicsObjType other = type_;
    other.taskType = Rotor_Type;
    Heli_ApplyType(heli_, &other);
    EXPECT_EQ(heli_->vehicle.physics.type, nullptr);
}

TEST_F(HeliTest, AMissingModelIsMarkedOnceAndTheHelicopterHasNoType) {
    Make(50.0);
    std::snprintf(heli_->vehicle.physics.modelName, sizeof(heli_->vehicle.physics.modelName), "%s", "nosuchhelicopt");
    Task_SendEvent(Task(), Param_GetUpdateInternalDataEvent(), nullptr);
    // The name is cut to fit its marks: three characters, nine of the name and three more make 15.
    // The second update has to recognise the marks, or it would wrap the name again.
    EXPECT_STREQ(heli_->vehicle.physics.modelName, "** nosuchhel **");
    EXPECT_EQ(heli_->vehicle.physics.type, nullptr);
    Task_SendEvent(Task(), Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_STREQ(heli_->vehicle.physics.modelName, "** nosuchhel **") << "marked once";
    // Its parameter defaults: thrust 1.0 and the view cone 90, 90 degrees and 60 m.
    EXPECT_EQ(heli_->vehicle.originalThrust, 1.0f);
    // Angles are kept in radians and lengths in world units, so 90 degrees becomes about 1.5708
    // and 60 m becomes 245760.
    EXPECT_NEAR(heli_->detectorView.alpha, 90.0 * 0.017453292, 1e-6);
    EXPECT_NEAR(heli_->detectorView.length, 60.0 * 4096.0, 1e-3);
}

TEST_F(HeliTest, WithoutLiftItFalls) {
    surfaces_.push_back(htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0});
    Make(20.0);
    // Both thrusts have to be 0. With only the target at 0, the current thrust would fall by its
    // rate per step and still give lift.
    heli_->vehicle.vRealThrust = heli_->vehicle.vIdealThrust = 0.0f;
    // Ten steps are short enough to keep the fall well above the ground plane at height 0, so the
    // downward speed is not yet stopped by an impact.
    Fly(0.0f, 0.0f, 0.0f, 0.0f, 10);
    EXPECT_LT(Position().z, 20.0 * HELITEST_METRE) << "no lift: it falls";
    EXPECT_LT(heli_->vehicle.physics.body.velocity.z, 0.0f);
    EXPECT_EQ(heli_->groundContacts, 0) << "no wheels";
}

}  // namespace
