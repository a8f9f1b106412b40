// Remote humans: the segment a pose update starts (smoothing, age,
// extrapolation, the short way round), the tick that follows it and holds at
// walls, the relayed pose, the radio label, the idle check, and the hits the
// server judges on another player's human (DAMG to victim and shooter, KILL
// to the server's own id, a proximity mine's cause and body part).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/timer.h"
#include "game/radiocom.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/spawnarea.h"
#include "weapons/bomb.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/animcontroller.h"
#include "world/objmessages.h"

namespace {

constexpr double HRTest_Pi = 3.14159265358979323846;

uint64_t hrtest_clock = 0;
int HRTest_ReadClock(uint64_t* count) {
    *count = hrtest_clock;
    return 1;
}

std::vector<std::string> hrtest_log;
void HRTest_Tap(const char* text) { hrtest_log.emplace_back(text); }
bool HRTest_Logged(const std::string& needle) {
    for (const std::string& line : hrtest_log) {
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
}

// What went out: the traffic line of each message ("..., DAMG, to 2, ...").
std::vector<std::string> hrtest_sent;
void HRTest_Traffic(int direction, uint32_t, int32_t, const char* line) {
    if (direction == 1 && line != nullptr) hrtest_sent.emplace_back(line);
}
int HRTest_CountSent(const std::string& needle) {
    int n = 0;
    for (const std::string& line : hrtest_sent) n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

uint32_t HRTest_Code(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

htest::HumanEnvironment& HRTest_Environment() {
    static htest::HumanEnvironment environment;
    return environment;
}

class HumanRemoteTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() { HRTest_Environment().SetUp(); }
    static void TearDownTestSuite() { HRTest_Environment().TearDown(); }

    void SetUp() override {
        HumanTest::SetUp();
        hrtest_clock = 5000000;
        Timer_SetCounterSource(HRTest_ReadClock, 1000);
        Timer_Init();
        hrtest_log.clear();
        hrtest_sent.clear();
        NetManager_SetLogTap(HRTest_Tap);
        config_ = *NetworkConfig_Get();
        manager_ = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetTrafficHook(HRTest_Traffic);
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(0);
        NetManager_SetNetTime(100000);
        NetManager_ClearSent();
    }
    void TearDown() override {
        Task_Delete(manager_);
        *NetworkConfig_Get() = config_;
        NetManager_SetServer(0);
        NetManager_SetTrafficHook(nullptr);
        NetManager_SetLogTap(nullptr);
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
        HumanTest::TearDown();
    }

    void Advance(uint32_t ms) {
        hrtest_clock += ms;
        NetManager_SetNetTime(NetManager_GetNetTime() + int32_t(ms));
    }
    // A player with its remote human, in the world at `at`.
    HumanRemote* Player(int32_t id, int32_t team, const Vec3d& at = Vec3d{0.0, 0.0, 0.0}) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, 0);
        data.team = team;
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "player%d", id);
        std::snprintf(data.model, sizeof(data.model), "velko_1");
        NetworkClient* client = NetworkClient_Create(manager_, &data);
        EXPECT_NE(client, nullptr);
        QTask* task = HumanRemote_New(level_, &at, 0.0f, "velko_1", team, &client->id);
        NetManager_SetClientHuman(id, task);
        HumanRemote* r = HumanRemote_FromTask(task);
        EXPECT_NE(r, nullptr);
        r->human.isInWorld = 1;
        r->human.isDead = 0;
        return r;
    }
    static NetworkClientPose Pose(const Vec3d& at, const Vec3& velocity, float heading = 0.0f) {
        NetworkClientPose p{};
        p.position = at;
        p.velocity = velocity;
        p.heading = heading;
        p.moveState = 3;
        p.actionState = 255;
        p.inPlay = 1;
        return p;
    }
    // Where a segment ends (its value at start + duration).
    static Vec3d EndOf(const Spline& s) {
        Vec3d value, rate;
        Spline_EvalAtTime(&s, s.startTime + uint32_t(s.duration), &value, &rate);
        return value;
    }

    QTask* manager_ = nullptr;
    NetworkConfig config_{};
};

// "smooth" 100 keeps the interval, 50 about halves it, 0 reaches the pose within 1 ms.
TEST_F(HumanRemoteTest, SmoothSettingSetsTheSegmentDuration) {
    struct Case {
        int32_t smooth, interval, duration;
    };
    const Case cases[] = {{100, 90, 90}, {150, 90, 90}, {50, 90, 46}, {50, 200, 101}, {0, 90, 1}, {-20, 300, 1}};
    for (const Case& c : cases) {
        NetworkConfig_Get()->smoothPercent = c.smooth;
        HumanRemote* r = Player(2, 0);
        const NetworkClientPose pose = Pose(Vec3d{4096.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f});
        HumanRemote_ApplyPose(&r->human.bone.model.base.obj.task, &pose, c.interval, NetManager_GetNetTime());
        EXPECT_EQ(r->tPosSpline.duration, c.duration) << c.smooth << " " << c.interval;
        EXPECT_EQ(r->tAngleSpline.duration, c.duration) << c.smooth << " " << c.interval;
        NetManager_RemoveClient(2);
    }
}

// The segment ends where the player will be after the interval plus the
// pose's age; a pose from the future counts as fresh, logged when more than
// 99 ms ahead.
TEST_F(HumanRemoteTest, PoseAgeExtrapolatesTheTarget) {
    struct Case {
        int32_t age;       // now - pose time
        double ahead;      // ms the target lies ahead of the pose
        bool logged;
    };
    const Case cases[] = {{0, 90.0, false}, {200, 290.0, false}, {-50, 90.0, false}, {-150, 90.0, true}};
    const Vec3d at{40960.0, -8192.0, 100.0};
    const Vec3 velocity{8192.0f, -4096.0f, 0.0f};  // 2 m/s and -1 m/s
    for (const Case& c : cases) {
        hrtest_log.clear();
        HumanRemote* r = Player(2, 0);
        const NetworkClientPose pose = Pose(at, velocity);
        HumanRemote_ApplyPose(&r->human.bone.model.base.obj.task, &pose, 90, NetManager_GetNetTime() - c.age);
        const Vec3d end = EndOf(r->tPosSpline);
        EXPECT_NEAR(end.x, at.x + 8.192 * c.ahead, 1e-6) << c.age;
        EXPECT_NEAR(end.y, at.y - 4.096 * c.ahead, 1e-6) << c.age;
        EXPECT_NEAR(end.z, at.z, 1e-9) << c.age;
        EXPECT_EQ(HRTest_Logged("nNetTime == " + std::to_string(c.age)), c.logged) << c.age;
        EXPECT_EQ(r->tLastPos.x, at.x);
        NetManager_RemoveClient(2);
    }
}

// A heading step from just below +pi to just above -pi is a small turn, not a whole one.
TEST_F(HumanRemoteTest, YawAcrossPiTurnsTheShortWay) {
    struct Case {
        float from, to;
    };
    const Case cases[] = {{3.1f, -3.1f}, {-3.1f, 3.1f}, {0.5f, -0.5f}};
    for (const Case& c : cases) {
        HumanRemote* r = Player(2, 0);
        QTask* task = &r->human.bone.model.base.obj.task;
        NetworkClientPose pose = Pose(Vec3d{0.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f}, c.from);
        HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
        Advance(90);
        const double before = EndOf(r->tAngleSpline).z;
        pose.heading = c.to;
        HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
        const double after = EndOf(r->tAngleSpline).z;
        double expected = double(c.to) - double(c.from);
        if (expected > HRTest_Pi) expected -= 2.0 * HRTest_Pi;
        if (expected < -HRTest_Pi) expected += 2.0 * HRTest_Pi;
        EXPECT_NEAR(after - before, expected, 1e-5) << c.from << " -> " << c.to;
        // The angle is the heading plus pi, in whole turns.
        EXPECT_NEAR(std::remainder(after - (double(c.to) + HRTest_Pi), 2.0 * HRTest_Pi), 0.0, 1e-5);
        NetManager_RemoveClient(2);
    }
}

// Each tick the human moves to the segment's place and faces its heading;
// a wall between that place and the last reported one holds it still.
TEST_F(HumanRemoteTest, TickFollowsTheSegmentUnlessAWallIsInTheWay) {
    HumanRemote* r = Player(2, 0);
    QTask* task = &r->human.bone.model.base.obj.task;
    const NetworkClientPose pose = Pose(Vec3d{4096.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f}, 1.0f);
    HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
    Advance(45);
    RunStep();
    const double halfway = Human_GetPosition(&r->human)->x;
    EXPECT_GT(halfway, 1024.0);
    EXPECT_LT(halfway, 3072.0);
    Advance(45);
    RunStep();
    EXPECT_NEAR(Human_GetPosition(&r->human)->x, 4096.0, 1e-6);
    // Heading 1 is the angle 1 + pi, reached from 0 the short way (as 1 - pi).
    EXPECT_NEAR(std::remainder(double(r->human.vIdealGamma) - (1.0 + HRTest_Pi), 2.0 * HRTest_Pi), 0.0, 1e-5);

    // The next pose leads back to x = 0 behind a wall at x = 2000 facing +x.
    surfaces_.push_back({Vec3{1.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, 2000.0});
    const NetworkClientPose back = Pose(Vec3d{0.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f});
    // The wall stands between x = 4096 and 0: the way to the last reported place is cut.
    HumanRemote_ApplyPose(task, &back, 90, NetManager_GetNetTime());
    Advance(45);
    RunStep();
    EXPECT_NEAR(Human_GetPosition(&r->human)->x, 4096.0, 1e-6);
}

// The pose relayed to other players: the applied place, heading, states
// and in-play flag, sampled at the segments' end.
TEST_F(HumanRemoteTest, BuildPoseRelaysTheAppliedPose) {
    HumanRemote* r = Player(2, 1);
    QTask* task = &r->human.bone.model.base.obj.task;
    EXPECT_EQ(HumanRemote_IsInPlay(task), 0);  // not until a pose says so
    NetworkClientPose pose = Pose(Vec3d{40960.0, 20480.0, 4096.0}, Vec3{0.0f, 0.0f, 0.0f}, -2.0f);
    pose.pitch = 0.25f;
    pose.moveState = 24;
    pose.actionState = 6;
    HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
    Advance(90);
    uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES];
    std::memset(entry, 0xAA, sizeof(entry));
    entry[0] = 2;
    HumanRemote_BuildPose(task, entry);
    EXPECT_EQ(entry[0], 2);
    NetworkClientPose out{};
    NetworkClient_UnpackPose(entry, &out);
    EXPECT_NEAR(out.position.x, 40960.0, 41.0);  // hundredths of a metre
    EXPECT_NEAR(out.position.y, 20480.0, 41.0);
    EXPECT_NEAR(out.position.z, 4096.0, 41.0);
    EXPECT_NEAR(out.heading, -2.0f, 0.001f);
    EXPECT_NEAR(out.pitch, 0.25f, 0.001f);
    EXPECT_EQ(out.moveState, 24);
    EXPECT_EQ(out.actionState, 6);
    EXPECT_EQ(out.inPlay, 1);
    EXPECT_EQ(HumanRemote_IsInPlay(task), 1);
    // No action state (255 on the wire) goes out as 255 again.
    pose.actionState = 255;
    HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
    EXPECT_EQ(r->eActionState, -1);
    HumanRemote_BuildPose(task, entry);
    EXPECT_EQ(entry[27], 255);
}

// State bytes index the player's 109 animation kinds: a byte beyond them
// (255 included) names none and changes no animation.
TEST_F(HumanRemoteTest, StateBytesBeyondTheKindTableCountAsNone) {
    struct Case {
        uint8_t byte;
        int32_t state;
    };
    const Case cases[] = {{0, 0}, {46, 46}, {108, 108}, {109, -1}, {200, -1}, {255, -1}};
    for (const Case& c : cases) {
        HumanRemote* r = Player(2, 0);
        QTask* task = &r->human.bone.model.base.obj.task;
        NetworkClientPose pose = Pose(Vec3d{0.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f});
        pose.moveState = c.byte;
        pose.actionState = c.byte;
        HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
        EXPECT_EQ(r->eMoveState, c.state) << int(c.byte);
        EXPECT_EQ(r->eActionState, c.state) << int(c.byte);
        EXPECT_EQ(HumanRemote_IsInPlay(task), 1);
        Advance(33);
        RunStep();
        NetManager_RemoveClient(2);
    }
}

// A spawn (SPWN from the server) puts another player's human at the spawn
// point at rest, facing its heading, and is logged as a remote spawn.
TEST_F(HumanRemoteTest, SpawnMessageStandsTheHumanAtTheSpawnPoint) {
    HumanRemote* r = Player(2, 0);
    QTask* task = &r->human.bone.model.base.obj.task;
    const NetworkClientPose pose = Pose(Vec3d{4096.0, 0.0, 0.0}, Vec3{4096.0f, 0.0f, 0.0f});
    HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
    SpawnPoint_ResetCounter();
    SpawnPoint* point = reinterpret_cast<SpawnPoint*>(Task_Create(SpawnPoint_Type, level_, nullptr));
    ASSERT_NE(point, nullptr);
    point->Position = Vec3d{-20480.0, 8192.0, 0.0};
    point->Gamma = 1.5f;
    // Sender 0 (the server), no sequence; SPWN: code, time, player id, spawn point number.
    uint8_t wire[NETMESSAGE_PREFIX_BYTES + 16] = {};
    std::memset(wire + 4, 0xFF, 4);
    const uint32_t words[4] = {NetMessage_Code("SPWN"), uint32_t(NetManager_GetNetTime()), 2u, uint32_t(point->number)};
    for (int w = 0; w < 4; w++) {
        for (int b = 0; b < 4; b++) wire[NETMESSAGE_PREFIX_BYTES + 4 * w + b] = uint8_t(words[w] >> (8 * b));
    }
    NetManager_DispatchGameMessage(wire, int32_t(sizeof(wire)));
    EXPECT_TRUE(HRTest_Logged("Client: Remote spawned[2][player2]"));
    for (int i = 0; i < 5; i++) {
        Advance(33);
        RunStep();
    }
    EXPECT_NEAR(Human_GetPosition(&r->human)->x, -20480.0, 1e-6);
    EXPECT_NEAR(Human_GetPosition(&r->human)->y, 8192.0, 1e-6);
    EXPECT_NEAR(r->human.vIdealGamma, 1.5f, 1e-6);
    Task_Delete(&point->task);
}

// A remote human whose model cannot be found leaves at its first tick, and nothing of it is used after.
TEST_F(HumanRemoteTest, HumanWithoutModelLeavesAtItsFirstTick) {
    const Vec3d at{0.0, 0.0, 0.0};
    int32_t id = 7;
    QTask* task = HumanRemote_New(level_, &at, 0.0f, "", 0, &id);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(HumanRemote_FromTask(task)->nClientId, 7);
    RunStep();
    EXPECT_FALSE(Alive(task));
}

// The radio label lasts 100 ticks and fades during the last ten.
TEST_F(HumanRemoteTest, RadioLabelLastsHundredTicks) {
    struct Case {
        int32_t ticks;
        float alpha;
    };
    const Case cases[] = {{100, 1.0f}, {10, 1.0f}, {5, 0.5f}, {1, 0.1f}, {0, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(HumanRemote_RadioAlpha(c.ticks, 100), c.alpha, 1e-5) << c.ticks;

    HumanRemote* r = Player(2, 0);
    HumanRemote_StartRadio(&r->human.bone.model.base.obj.task);
    for (int i = 0; i < 99; i++) RunStep();
    EXPECT_EQ(r->nRadioTicks, 1);
    RunStep();
    EXPECT_EQ(r->nRadioTicks, 0);
    RunStep();
    EXPECT_EQ(r->nRadioTicks, 0);
}

// Labels: the point 2 m over the feet seen from the camera, and a teammate's
// name only within 150 m unless zoomed.
TEST_F(HumanRemoteTest, LabelsSitOverTheHeadAndNamesFadeBeyondRange) {
    Matrix33 frame{};
    Matrix_SetIdentity(&frame);  // right x, forward y, up z
    const Vec3d camera{0.0, 0.0, 0.0};
    struct Point {
        Vec3d feet;
        bool front;
        float fx, fy;
    };
    const Point points[] = {
        {{0.0, 40960.0, -8192.0}, true, 0.5f, 0.5f},     // 10 m ahead, label at eye level: the centre
        {{20480.0, 40960.0, -8192.0}, true, 0.75f, 0.5f}, // half the half-field to the right
        {{0.0, -40960.0, -8192.0}, false, 0.0f, 0.0f},   // behind
    };
    for (const Point& p : points) {
        float fx = 0.0f, fy = 0.0f, depth = 0.0f;
        EXPECT_EQ(HumanRemote_LabelPoint(&p.feet, &camera, &frame, 1.0f, &fx, &fy, &depth), p.front);
        if (p.front) {
            EXPECT_NEAR(fx, p.fx, 1e-6);
            EXPECT_NEAR(fy, p.fy, 1e-6);
        }
    }
    struct Label {
        bool teammate, spectated;
        double distance;
        bool zoomed;
        float fx;
        bool shown;
    };
    const Label labels[] = {
        {true, false, 614399.0, false, 0.5f, true},  {true, false, 614400.0, false, 0.5f, false},
        {true, false, 614400.0, true, 0.5f, true},   {false, false, 4096.0, false, 0.5f, false},
        {true, true, 4096.0, false, 0.5f, false},    {true, false, 4096.0, false, 1.0f, false},
    };
    for (const Label& l : labels) {
        EXPECT_EQ(HumanRemote_ShowsNameLabel(l.teammate, l.spectated, true, l.distance, l.zoomed, l.fx, 0.5f), l.shown)
            << l.distance << " " << l.zoomed;
    }
}

// Idle: no moving pose for longer than the limit, even while still poses keep arriving.
TEST_F(HumanRemoteTest, StandingStillIsIdleWhilePosesArrive) {
    HumanRemote* r = Player(2, 0);
    QTask* task = &r->human.bone.model.base.obj.task;
    const NetworkClientPose moving = Pose(Vec3d{0.0, 0.0, 0.0}, Vec3{4096.0f, 0.0f, 0.0f});
    HumanRemote_ApplyPose(task, &moving, 90, NetManager_GetNetTime());
    const NetworkClientPose still = Pose(Vec3d{4096.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 20; i++) {
        Advance(100);
        HumanRemote_ApplyPose(task, &still, 90, NetManager_GetNetTime());
    }
    EXPECT_FALSE(HumanRemote_IsIdle(2.0f, task));  // exactly 2000 ms is not beyond
    Advance(1);
    EXPECT_TRUE(HumanRemote_IsIdle(2.0f, task));
    HumanRemote_ApplyPose(task, &moving, 90, NetManager_GetNetTime());
    EXPECT_FALSE(HumanRemote_IsIdle(2.0f, task));
    r->human.isDead = 1;
    Advance(5000);
    EXPECT_FALSE(HumanRemote_IsIdle(2.0f, task));
}

// --- Hits on the server --------------------------------------------------------------------
class HumanRemoteHitTest : public HumanRemoteTest {
protected:
    void SetUp() override {
        HumanRemoteTest::SetUp();
        NetManager_SetServer(1);
        victim_ = Player(2, 0, Vec3d{0.0, 0.0, 0.0});
        shooter_ = Player(5, 1, Vec3d{40960.0, 0.0, 0.0});
        hrtest_sent.clear();
    }
    void Shoot(QTask* shooter, float damage) {
        TraceResult trace{};
        trace.hit = 1;
        trace.point = Vec3d{0.0, 0.0, 3000.0};
        WeaponHitInfo hit{};
        hit.trace = &trace;
        hit.damage = damage;
        hit.direction = Vec3{-1.0f, 0.0f, 0.0f};
        hit.shooter = shooter;
        Task_SendEvent(&victim_->human.bone.model.base.obj.task, ObjMsg_GetWeaponHitEvent(), &hit);
    }
    // The last kept message of a code, as written (code first); empty when none.
    static std::vector<uint8_t> LastSent(uint32_t code) {
        for (int i = NetManager_GetSentCount() - 1; i >= 0; i--) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            if (size >= 4 && bytes != nullptr && HRTest_Code(bytes) == code) {
                return std::vector<uint8_t>(bytes, bytes + size);
            }
        }
        return {};
    }

    HumanRemote* victim_ = nullptr;
    HumanRemote* shooter_ = nullptr;
};

// A shot reaches the victim's and the shooter's client as a 72-byte DAMG;
// the lethal one also goes to the server's own id as KILL.
TEST_F(HumanRemoteHitTest, WeaponHitReportsToVictimAndShooter) {
    // Even the largest body-part multiplier (100) keeps 0.001 below the maximum of 1.
    EXPECT_EQ(victim_->human.damage.maxDamage, 1.0f);
    Shoot(&shooter_->human.bone.model.base.obj.task, 0.001f);
    EXPECT_EQ(HRTest_CountSent("DAMG, to 2,"), 1);
    EXPECT_EQ(HRTest_CountSent("DAMG, to 5,"), 1);
    EXPECT_EQ(HRTest_CountSent("KILL"), 0);
    std::vector<uint8_t> damg = LastSent(NETMSG_DAMG_CODE);
    ASSERT_EQ(damg.size(), 72u);
    NetDamageMessage m{};
    ASSERT_TRUE(NetDamage_Read(damg.data(), int32_t(damg.size()), &m));
    EXPECT_EQ(m.victim, 2);
    EXPECT_EQ(m.shooter, 5);
    EXPECT_FLOAT_EQ(m.damage, 0.001f);  // before the body part's multiplier
    EXPECT_EQ(m.cause, 0);
    EXPECT_EQ(m.point.z, 3000.0);
    EXPECT_GT(victim_->human.damage.damage, 0.0f);
    EXPECT_FALSE(victim_->human.isDead);

    Shoot(&shooter_->human.bone.model.base.obj.task, 50.0f);
    EXPECT_EQ(HRTest_CountSent("KILL, to 0,"), 1);
    std::vector<uint8_t> kill = LastSent(NETMSG_KILL_CODE);
    ASSERT_EQ(kill.size(), 32u);
    NetKillMessage k{};
    ASSERT_TRUE(NetKill_Read(kill.data(), int32_t(kill.size()), &k));
    EXPECT_EQ(k.killer, 5);
    EXPECT_EQ(k.victim, 2);
    EXPECT_EQ(k.cause, 0);

    // A dead human takes no more hits.
    hrtest_sent.clear();
    Shoot(&shooter_->human.bone.model.base.obj.task, 0.25f);
    EXPECT_TRUE(hrtest_sent.empty());
}

// A teammate's shot counts for nothing without team damage, and is judged with it.
TEST_F(HumanRemoteHitTest, TeammateShotNeedsTeamDamage) {
    shooter_->human.Team = 0;
    NetworkConfig_Get()->teamDamage = 0;
    Shoot(&shooter_->human.bone.model.base.obj.task, 0.25f);
    EXPECT_TRUE(hrtest_sent.empty());
    EXPECT_EQ(victim_->human.damage.damage, 0.0f);
    NetworkConfig_Get()->teamDamage = 1;
    Shoot(&shooter_->human.bone.model.base.obj.task, 0.25f);
    EXPECT_EQ(HRTest_CountSent("DAMG"), 2);
}

// Only the server judges hits: a client's remote humans take none.
TEST_F(HumanRemoteHitTest, ClientJudgesNoHits) {
    NetManager_SetServer(0);
    Shoot(&shooter_->human.bone.model.base.obj.task, 50.0f);
    EXPECT_TRUE(hrtest_sent.empty());
    EXPECT_EQ(victim_->human.damage.damage, 0.0f);
}

// A proximity mine's blast kills with cause 4 on body part 13; another
// object's blast is cause 1.
TEST_F(HumanRemoteHitTest, MineBlastGivesCauseFourOnTheChest) {
    ASSERT_LT(Mine_Type, QTASK_MAX_TYPES);
    struct Case {
        uint16_t ownerType;
        int32_t cause;
    };
    const Case cases[] = {{Mine_Type, 4}, {QTask_GetTypeID(), 1}};
    for (const Case& c : cases) {
        victim_->human.isDead = 0;
        HumanHit_Reset(&victim_->human.damage);
        NetManager_ClearSent();
        // The blast's owner is only told apart by its type.
        QTask ownerRecord{};
        ownerRecord.type = c.ownerType;
        QTask* owner = &ownerRecord;
        const Vec3d centre{0.0, 4096.0, 0.0};
        ExplosionHitInfo blast{};
        blast.record.centre = &centre;
        blast.record.damage = 5.0f;
        blast.record.innerRadius = 8192.0f;
        blast.record.falloff = 8192.0f;
        blast.owner = owner;
        blast.ownerTeam = -1;
        Task_SendEvent(&victim_->human.bone.model.base.obj.task, ObjMsg_GetExplosionHitEvent(), &blast);
        std::vector<uint8_t> damg = LastSent(NETMSG_DAMG_CODE);
        ASSERT_EQ(damg.size(), 72u);
        NetDamageMessage m{};
        ASSERT_TRUE(NetDamage_Read(damg.data(), int32_t(damg.size()), &m));
        EXPECT_EQ(m.cause, c.cause);
        EXPECT_EQ(m.bodyPart, 13);
        std::vector<uint8_t> kill = LastSent(NETMSG_KILL_CODE);
        ASSERT_EQ(kill.size(), 32u);
        NetKillMessage k{};
        ASSERT_TRUE(NetKill_Read(kill.data(), int32_t(kill.size()), &k));
        EXPECT_EQ(k.cause, c.cause);
        EXPECT_EQ(k.bodyPart, 13);
        EXPECT_EQ(k.victim, 2);
        EXPECT_EQ(k.killer, -1);
        EXPECT_EQ(victim_->human.damage.lastHitBodyPart, 13);
    }
}

}  // namespace

// A transmitting team-mate gets the radio label from the radio's own handler.
TEST_F(HumanRemoteTest, ARadioLineStartsTheSpeakersLabel) {
    HumanRemote* speaker = Player(2, 0);
    HumanRemote* listener = Player(3, 0);
    RadioCom_Say(2, 11, 0);
    EXPECT_EQ(speaker->nRadioTicks, 100);
    EXPECT_EQ(speaker->nRadioTicksTotal, 100);
    EXPECT_EQ(listener->nRadioTicks, 0);
}

// The held weapon object of a remote human: bit 2 and 50 m everywhere, and
// on a client also bit 0 from its creation.
TEST_F(HumanRemoteTest, TheHeldWeaponObjectCarriesTheRemoteMarks) {
    struct Case {
        int server;
        uint32_t bits;
    };
    const Case cases[] = {{0, 5u}, {1, 4u}};
    int32_t id = 2;
    for (const Case& c : cases) {
        NetManager_SetServer(c.server);
        HumanRemote* r = Player(id++, 0);
        ASSERT_NE(r->human.pWeaponHandler, nullptr);
        EXPECT_EQ(r->human.pWeaponHandler->heldFireFlags, c.bits) << c.server;
        EXPECT_FLOAT_EQ(r->human.pWeaponHandler->heldTargetDistance, 50.0f) << c.server;
    }
    NetManager_SetServer(0);
}

namespace {

/*
A frame drawn between two steps: the remote human goes on along its
position segment to where it is at the frame's time (between the steps'
places), twice at one time to one place, with its heading, animation and
applied states left to the step; a wall between that place and the last
reported one holds it where the step left it.
*/
TEST_F(HumanRemoteTest, AFrameBetweenStepsMovesItAlongItsSegment) {
    HumanRemote* r = Player(2, 0);
    QTask* task = &r->human.bone.model.base.obj.task;
    const NetworkClientPose pose = Pose(Vec3d{4096.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f}, 1.0f);
    HumanRemote_ApplyPose(task, &pose, 90, NetManager_GetNetTime());
    Advance(30);
    RunStep();
    const double stepX = Human_GetPosition(&r->human)->x;
    const float gamma = r->human.vIdealGamma;
    const int32_t applied = r->eAppliedMoveState;
    const AnimController* main = r->human.anim.pMainAnimController;
    const int32_t frame = main != nullptr ? main->position : 0;

    Advance(15);
    EXPECT_EQ(HumanRemote_CollideWithTerrain(task), 1);
    const double frameX = Human_GetPosition(&r->human)->x;
    EXPECT_GT(frameX, stepX) << "the frame sees it further along than the step left it";
    EXPECT_LT(frameX, 4096.0);
    EXPECT_EQ(HumanRemote_CollideWithTerrain(task), 1);
    EXPECT_EQ(Human_GetPosition(&r->human)->x, frameX) << "a second frame at the same time, the same place";
    EXPECT_EQ(r->human.vIdealGamma, gamma);
    EXPECT_EQ(r->eAppliedMoveState, applied);
    if (main != nullptr) {
        EXPECT_EQ(main->position, frame);
    }

    // The step that follows reads the segment at its own time as before.
    Advance(15);
    RunStep();
    const double nextStepX = Human_GetPosition(&r->human)->x;
    EXPECT_GT(nextStepX, frameX);

    // A wall at x = 6000 between where the segment now leads (x 8192) and the
    // last reported place beyond it holds the human where the step left it.
    const NetworkClientPose far = Pose(Vec3d{8192.0, 0.0, 0.0}, Vec3{0.0f, 0.0f, 0.0f}, 1.0f);
    HumanRemote_ApplyPose(task, &far, 90, NetManager_GetNetTime());
    surfaces_.push_back({Vec3{-1.0f, 0.0f, 0.0f}, Vec3{-1.0f, 0.0f, 0.0f}, -6000.0});
    Advance(10);
    EXPECT_EQ(HumanRemote_CollideWithTerrain(task), 0);
    EXPECT_EQ(Human_GetPosition(&r->human)->x, nextStepX);
    EXPECT_EQ(HumanRemote_CollideWithTerrain(nullptr), 0);
}

}  // namespace
