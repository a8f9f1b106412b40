// Tests of the player functions for multiplayer, the AI and the map
// computer: the quantisers and the pose record's layout on the wire, the
// pose the player sends, position prediction, the send rates, creation and
// respawn at a spawn point, the spotted count, the save battery and the
// save permission.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/mem.h"
#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "humans/humanview.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

uint32_t humanplayernet_clockMs;
// Returns whatever the test last wrote to the variable, so time stands still between writes and
// every elapsed time below is exact.
uint32_t HumanPlayerNet_TestClock() { return humanplayernet_clockMs; }

constexpr double kHumanPlayerNetPi = 3.14159265358979323846;

// The quantisers as the rule states them: round(x / range x levels) + zero,
// half away from zero, in double precision.
int32_t HumanPlayerNet_Expected(double x, double range, int32_t levels) {
    // With x -3, range 30 and 127 levels: -3 / 30 x 127 = -12.7, rounded to -13, sent as 114. The
    // range is not limited here, so callers pass only values inside it.
    return int32_t(std::lround(x / range * levels)) + levels;
}

// Adds a hand-set clock and the player's view to the player fixture. The time source and the game
// mode are global, so both are put back after each test.
class HumanPlayerNetTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        humanplayernet_clockMs = 10000;
        Flow_SetTimeSource(HumanPlayerNet_TestClock);
        // Can be null when the player has no view; the tests that write through it assert it
        // first.
        view_ = reinterpret_cast<HumanView*>(H()->pHumanView);
    }
    void TearDown() override {
        // The time source and the mode go back before the base class takes the player down, so
        // that teardown no longer runs on this test's clock or in multiplayer mode.
        Flow_SetTimeSource(nullptr);
        Game_SetMode(0);
        htest::PlayerTest::TearDown();
    }
    // Gives the player's spotted expression a new source text, or none for null, and compiles it.
    // The text belongs to the expression: it is allocated here and freed by the next call.
    void SetExpression(const char* text) {
        LevelExpression* e = &player_->DisableSpottedIncrease;
        if (e->source != nullptr) Mem_Free(e->source);
        e->source = nullptr;
        if (text != nullptr) {
            // The extra byte holds the terminator, which the copy below takes along.
            e->source = static_cast<char*>(Mem_Alloc(1, std::strlen(text) + 1));
            std::memcpy(e->source, text, std::strlen(text) + 1);
        }
        // Runs for a null text too, so that the result of an earlier text does not stay in force.
        LevelExpression_Compile(e, Task());
    }
    // Creates a spawn point under the level and fills in its placement afterwards. Its number
    // comes from a running counter, so a test that relies on numbers resets that counter first.
    // The tests delete their points themselves.
    SpawnPoint* MakeSpawnPoint(double x, double y, double z, float gamma) {
        SpawnPoint* point = reinterpret_cast<SpawnPoint*>(Task_Create(SpawnPoint_Type, level_, nullptr));
        point->Position = Vec3d{x, y, z};
        point->Gamma = gamma;
        return point;
    }

    HumanView* view_ = nullptr;
};

// --- Quantisers and position packing -----------------------------------------------------------
TEST_F(HumanPlayerNetTest, BytesAndWordsFollowTheRoundingRule) {
    const float r = 20.0f;
    struct Case {
        float x;
        int32_t byte;
        int32_t word;
    };
    // The half case by numbers: 0.5 x 20 / 127 is half a byte level, which rounds to 1 and gives
    // 128. In words the same value is 129.004 levels, so 129 + 32767 = 32896. The value 7.3 gives
    // 46.355 levels and so byte 173.
    const Case cases[] = {
        {0.0f, 127, 32767},                                   // zero is the middle
        {r, 254, 65534},                                      // the ends of the range
        {-r, 0, 0},
        {2 * r, 254, 65534},                                  // beyond the range: limited
        {-1e30f, 0, 0},
        {std::numeric_limits<float>::infinity(), 254, 65534},
        {0.5f * r / 127.0f, 128, HumanPlayerNet_Expected(0.5 * 20.0 / 127.0, 20.0, 32767)},   // half: away from zero
        {-0.5f * r / 127.0f, 126, HumanPlayerNet_Expected(-0.5 * 20.0 / 127.0, 20.0, 32767)},
        {7.3f, HumanPlayerNet_Expected(7.3, 20.0, 127), HumanPlayerNet_Expected(7.3, 20.0, 32767)},
        {std::numeric_limits<float>::quiet_NaN(), 127, 32767},   // not a number: zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetManager_QuantizeToByte(c.x, r), c.byte) << c.x;
        EXPECT_EQ(NetManager_QuantizeToWord(c.x, r), c.word) << c.x;
    }
    // A range that is not above 0 gives zero rather than a division by it.
    EXPECT_EQ(NetManager_QuantizeToByte(5.0f, 0.0f), 127);
    EXPECT_EQ(NetManager_QuantizeToWord(5.0f, -1.0f), 32767);
}

TEST_F(HumanPlayerNetTest, PositionsAreHundredthsOfAMetreTruncatedTowardZero) {
    struct Case {
        Vec3d metres;
        int32_t x, y, z;
    };
    // 0.125 m is 12.5 hundredths and becomes 12, and its negative becomes -12; rounding down would
    // give -13. 1e12 m does not fit in 32 bits and ends at the limits, and a value that is not a
    // number becomes 0.
    const Case cases[] = {
        {{1.5, -2.25, 0.1}, 150, -225, 10},
        {{0.125, -0.125, 0.004}, 12, -12, 0},      // fractions of a hundredth go, on both sides
        {{-0.019, 0.019, 123.456}, -1, 1, 12345},
        {{1e12, -1e12, std::numeric_limits<double>::quiet_NaN()}, INT32_MAX, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        // None of the expected values is 7, so a component left unwritten shows up.
        int32_t out[3] = {7, 7, 7};
        NetManager_PackPosition(&c.metres, out);
        EXPECT_EQ(out[0], c.x) << c.metres.x;
        EXPECT_EQ(out[1], c.y) << c.metres.y;
        EXPECT_EQ(out[2], c.z) << c.metres.z;
    }
}

TEST_F(HumanPlayerNetTest, PoseStatisticsCountOnlyWhatTheWireLoses) {
    int32_t counters[NETWORKCLIENT_POSE_COUNTERS] = {};
    // Within the ranges one quantising step loses less than each limit.
    const Vec3 slow{4096.0f, -2000.0f, 100.0f};
    // The arguments pair each angle with its own rate: pitch, pitch rate, heading, heading rate.
    // The counters have both angles first and then both rates, so the two orders must not be mixed
    // up.
    NetworkClient_CountPoseErrors(counters, &slow, 0.3f, 2.0f, -1.0f, -3.0f);
    const int32_t afterOne[] = {0, 0, 0, 0, 0, 1};
    for (int i = 0; i < NETWORKCLIENT_POSE_COUNTERS; i++) EXPECT_EQ(counters[i], afterOne[i]) << i;
    // Beyond the ranges each value is limited and counts once, in the order
    // velocity, pitch, heading, pitch rate, heading rate, samples.
    struct Case {
        Vec3 velocity;
        float pitch, pitchRate, heading, headingRate;
        int counter;
    };
    // Each row puts one value just outside its range and leaves the rest at 0: velocity 50000
    // against 40960 units a second, pitch 1.7 against pi/2, heading -3.3 against -pi, and the
    // rates 25 against 20 and -40 against -30.
    const Case cases[] = {
        {{0.0f, 0.0f, 50000.0f}, 0.0f, 0.0f, 0.0f, 0.0f, NETWORKCLIENT_POSE_VELOCITY},
        {{0.0f, 0.0f, 0.0f}, 1.7f, 0.0f, 0.0f, 0.0f, NETWORKCLIENT_POSE_PITCH},
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, -3.3f, 0.0f, NETWORKCLIENT_POSE_HEADING},
        {{0.0f, 0.0f, 0.0f}, 0.0f, 25.0f, 0.0f, 0.0f, NETWORKCLIENT_POSE_PITCH_RATE},
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, -40.0f, NETWORKCLIENT_POSE_HEADING_RATE},
    };
    for (const Case& c : cases) {
        // Fresh counters for each row, because a call adds to what is already there.
        int32_t n[NETWORKCLIENT_POSE_COUNTERS] = {};
        NetworkClient_CountPoseErrors(n, &c.velocity, c.pitch, c.pitchRate, c.heading, c.headingRate);
        // The loop relies on the sample counter having the last index: everything before it is an
        // error counter, and only the row's own may be 1.
        for (int i = 0; i < NETWORKCLIENT_POSE_SAMPLES; i++) EXPECT_EQ(n[i], i == c.counter ? 1 : 0) << c.counter;
        EXPECT_EQ(n[NETWORKCLIENT_POSE_SAMPLES], 1);
    }
}

// --- The pose record on the wire ---------------------------------------------------------------
TEST_F(HumanPlayerNetTest, FieldsLieLittleEndianAtTheirBytesAndReadBack) {
    HumanPlayerNetPose pose{};
    pose.clientId = 0x11;
    pose.reserved1[0] = 0x21;
    pose.reserved1[1] = 0x22;
    pose.reserved1[2] = 0x23;
    pose.position[0] = 0x04030201;
    // A negative coordinate shows that the sign goes out as two's complement, low byte first: FE
    // FF FF FF.
    pose.position[1] = -2;
    pose.position[2] = 0x0C0B0A09;
    pose.velocity[0] = 0x31;
    pose.velocity[1] = 0x32;
    pose.velocity[2] = 0x33;
    pose.reserved19 = 0x19;
    pose.pitch = 0x1514;
    pose.heading = 0x1716;
    pose.pitchRate = 0x24;
    pose.headingRate = 0x25;
    pose.mainAnimKind = 0x26;
    pose.upperBody = 0x27;
    pose.isDisplayPlayer = 1;
    std::memset(pose.tail, 0xCC, sizeof(pose.tail));
    // One byte longer than the record; the last byte keeps its 0xEE only if the writer stops at
    // the record's end.
    uint8_t bytes[HUMANPLAYER_NETPOSE_SIZE + 1];
    std::memset(bytes, 0xEE, sizeof(bytes));
    ASSERT_TRUE(HumanPlayerNetPose_Write(&pose, bytes, HUMANPLAYER_NETPOSE_SIZE));
    const uint8_t expected[HUMANPLAYER_NETPOSE_SIZE] = {
        0x11, 0x21, 0x22, 0x23,                           // 0 client id, 1-3 as set
        0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF,   // 4-15 position
        0x09, 0x0A, 0x0B, 0x0C,
        0x31, 0x32, 0x33, 0x19,                           // 16-18 velocity, 19 as set
        0x14, 0x15, 0x16, 0x17,                           // 20-21 pitch, 22-23 heading
        0x24, 0x25, 0x26, 0x27, 0x01,                     // 24-28 rates and state bytes
        0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,         // 29-35 as set
    };
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
    EXPECT_EQ(bytes[HUMANPLAYER_NETPOSE_SIZE], 0xEE) << "wrote past the record";
    HumanPlayerNetPose back{};
    ASSERT_TRUE(HumanPlayerNetPose_Read(bytes, HUMANPLAYER_NETPOSE_SIZE, &back));
    // Every field set above is non-zero and this struct began as zeros, so a field the reader
    // skips makes the comparison fail.
    EXPECT_EQ(std::memcmp(&back, &pose, sizeof(pose)), 0);

    // The whole message: code, network time, 1, three zeros, the record from byte 12.
    uint8_t message[HUMANPLAYER_NETPOSE_MESSAGE_SIZE];
    std::memset(message, 0xEE, sizeof(message));
    HumanPlayerNetPose_WriteMessage(&pose, 0x0A0B0C0D, message);
    // The time goes out low byte first like the record's fields, so 0x0A0B0C0D becomes 0D 0C 0B
    // 0A.
    const uint8_t header[12] = {'P', 'U', 'N', 'H', 0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(message, header, sizeof(header)), 0);
    EXPECT_EQ(std::memcmp(message + 12, expected, sizeof(expected)), 0);
}

TEST_F(HumanPlayerNetTest, ShortBuffersAreRefusedAndLeftAlone) {
    HumanPlayerNetPose pose{};
    pose.clientId = 5;
    // One byte too short for a record, the nearest size that must be refused.
    uint8_t bytes[HUMANPLAYER_NETPOSE_SIZE - 1];
    std::memset(bytes, 0xEE, sizeof(bytes));
    // The size has to be checked before the first byte is stored, or the client id 5 would replace
    // the 0xEE at the front.
    EXPECT_FALSE(HumanPlayerNetPose_Write(&pose, bytes, sizeof(bytes)));
    EXPECT_EQ(bytes[0], 0xEE);
    // Reading goes into the struct that already holds 5. A partial read would leave 0xEE in the
    // client id.
    EXPECT_FALSE(HumanPlayerNetPose_Read(bytes, sizeof(bytes), &pose));
    EXPECT_EQ(pose.clientId, 5);
    // The size alone is not enough: a null buffer is refused even when the size given is right.
    EXPECT_FALSE(HumanPlayerNetPose_Write(&pose, nullptr, HUMANPLAYER_NETPOSE_SIZE));
}

// --- The player's pose ----------------------------------------------------------------------------
TEST_F(HumanPlayerNetTest, ThePoseCarriesThePlayersValuesAndLeavesTheSendersBytes) {
    ASSERT_NE(view_, nullptr);
    Human* h = H();
    // Positions are in world units, 4096 to a metre. 1.5 m, -2.25 m and 0.1 m must come out as
    // 150, -225 and 10 hundredths.
    h->bone.model.base.obj.position = Vec3d{1.5 * 4096.0, -2.25 * 4096.0, 409.6};
    // The displacement is for one step and there are 30 steps a second, so the velocity sent is 30
    // times this.
    h->lastDisplacement = Vec3{4096.0f / 30.0f, -2048.0f / 30.0f, 0.0f};   // 1 m/s, -0.5 m/s
    player_->lastUpdateTime = int32_t(humanplayernet_clockMs);             // nothing to extrapolate
    view_->vViewAlpha = 0.3f;
    h->vIdealGamma = -0.5f;
    player_->netSend.alphaRate = 2.0f;
    player_->netSend.betaRate = -3.0f;
    // Wider than the one byte the record has for it: only the low byte 0x34 is sent. The upper
    // body's 261 below likewise goes out as 5.
    h->anim.nMainAnimKind = 0x1234;
    player_->eCurrentUpperBody = 261;
    player_->isDisplayPlayer = 1;

    HumanPlayerNetPose pose{};
    pose.clientId = 9;
    pose.reserved1[0] = 0xA1;
    pose.reserved1[1] = 0xA2;
    pose.reserved1[2] = 0xA3;
    pose.reserved19 = 0xB9;
    HumanPlayer_GetNetPose(player_, &pose);
    uint8_t bytes[HUMANPLAYER_NETPOSE_SIZE];
    ASSERT_TRUE(HumanPlayerNetPose_Write(&pose, bytes, sizeof(bytes)));

    // Bytes 0 to 3 and 19 stay as the sender set them.
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[1], 0xA1);
    EXPECT_EQ(bytes[2], 0xA2);
    EXPECT_EQ(bytes[3], 0xA3);
    EXPECT_EQ(bytes[19], 0xB9);
    EXPECT_EQ(pose.position[0], 150);
    EXPECT_EQ(pose.position[1], -225);
    EXPECT_EQ(pose.position[2], 10);
    // 4096 of 40960 units a second is 12.7 levels, so 13 + 127 = 140. The y value is -6.35 levels
    // and gives 121, and a speed of 0 gives the middle, 127.
    EXPECT_EQ(pose.velocity[0], HumanPlayerNet_Expected(4096.0, 40960.0, 127));
    EXPECT_EQ(pose.velocity[1], HumanPlayerNet_Expected(-2048.0, 40960.0, 127));
    EXPECT_EQ(pose.velocity[2], 127);
    EXPECT_EQ(pose.pitch, HumanPlayerNet_Expected(0.3, kHumanPlayerNetPi / 2.0, 32767));
    // Heading -0.5 is sent as 2pi - 0.5 - pi.
    EXPECT_EQ(pose.heading, HumanPlayerNet_Expected(2.0 * kHumanPlayerNetPi - 0.5 - kHumanPlayerNetPi,
                                                    kHumanPlayerNetPi, 32767));
    // 2 / 20 x 127 = 12.7 gives 140, and the heading rate's -3 / 30 x 127 = -12.7 gives 114. The
    // two rates have different ranges, so a receiver must undo each with its own.
    EXPECT_EQ(pose.pitchRate, HumanPlayerNet_Expected(2.0, 20.0, 127));
    EXPECT_EQ(pose.headingRate, HumanPlayerNet_Expected(-3.0, 30.0, 127));
    EXPECT_EQ(bytes[26], 0x34);
    EXPECT_EQ(bytes[27], 261 & 0xFF);
    EXPECT_EQ(bytes[28], 1);
    // Filled in place in the whole message, the sender's bytes stay too.
    uint8_t message[HUMANPLAYER_NETPOSE_MESSAGE_SIZE];
    std::memset(message, 0x5A, sizeof(message));
    HumanPlayer_GetNetPose(player_, message);
    // The message positions that must stay: both ends of the 12-byte header, the record's bytes 0
    // to 3 at 12 to 15, its byte 19 at 31, and both ends of its tail at 41 and 47.
    for (int i : {0, 11, 12, 13, 14, 15, 31, 41, 47}) EXPECT_EQ(message[i], 0x5A) << i;
    EXPECT_EQ(message[12 + 26], 0x34);
    // Puts the pitch together from its two bytes, low byte first, and compares it with the first
    // call's. The clock and the view have not changed since.
    EXPECT_EQ(message[12 + 20] | (message[12 + 21] << 8), pose.pitch);
    // One sample counted (each call counts one), nothing lost beyond the limits.
    EXPECT_EQ(player_->poseStatistics[NETWORKCLIENT_POSE_SAMPLES], 2);
    EXPECT_EQ(player_->poseStatistics[NETWORKCLIENT_POSE_VELOCITY], 0);
}

TEST_F(HumanPlayerNetTest, HeadingsAreBroughtIntoTheTurnBeforePiIsTakenOff) {
    struct Case {
        float gamma;
        double sent;
    };
    // Whole turns are added or taken off until the heading lies from 0 to 2pi, then pi comes off
    // so that it fits the range of -pi to pi. For -13: three turns make 5.850, sent as 2.708. For
    // 7: one turn less makes 0.717, sent as -2.425.
    const Case cases[] = {
        {-0.5f, 2.0 * kHumanPlayerNetPi - 0.5 - kHumanPlayerNetPi},
        {7.0f, 7.0 - 2.0 * kHumanPlayerNetPi - kHumanPlayerNetPi},
        {1.0f, 1.0 - kHumanPlayerNetPi},
        {-13.0f, -13.0 + 3.0 * 2.0 * kHumanPlayerNetPi - kHumanPlayerNetPi},
    };
    for (const Case& c : cases) {
        H()->vIdealGamma = c.gamma;
        HumanPlayerNetPose pose{};
        HumanPlayer_GetNetPose(player_, &pose);
        EXPECT_EQ(pose.heading, HumanPlayerNet_Expected(c.sent, kHumanPlayerNetPi, 32767)) << c.gamma;
    }
    // Values no turn can bring into range end (huge) or are sent as a valid word.
    for (float gamma : {3.0e30f, -3.0e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
        // At 3e30 neighbouring floats lie much further apart than 2pi, so adding or taking off a
        // turn changes nothing. A loop that waits for the range would not end, so returning at all
        // is part of the check.
        H()->vIdealGamma = gamma;
        HumanPlayerNetPose pose{};
        HumanPlayer_GetNetPose(player_, &pose);
        // 65534 is the highest word the quantiser gives, 32767 + 32767; the word 65535 is left
        // over and must not appear.
        EXPECT_LE(pose.heading, 65534) << gamma;
    }
}

// --- Prediction --------------------------------------------------------------------------------
TEST_F(HumanPlayerNetTest, PredictionMeasuresFromTheStepAndNeverRewritesItsTime) {
    Human* h = H();
    const Vec3d at{1000.0, 2000.0, 300.0};
    h->bone.model.base.obj.position = at;
    h->lastDisplacement = Vec3{100.0f, -50.0f, 10.0f};
    // A wall contact, or a moving ground object, would hold the prediction in place, so both are
    // cleared first.
    h->State.bStateSignal &= ~HUMAN_SIGNAL_WALL;
    h->isGroundRigidObj = h->isPlatformMoving = 0;
    player_->lastUpdateTime = 10000;
    // Frames between two steps: each one measures from the step (0.03 steps a ms).
    struct Frame {
        uint32_t now;
        double steps;
    };
    // 10 ms x 30 / 1000 = 0.3 steps, which puts x at 1030. Asking again at the same time gives the
    // same answer, and 10020 gives 0.6 steps from the start rather than on top of the last frame.
    // A clock behind the step, as at 9990, gives no backward move.
    const Frame frames[] = {{10010, 0.3}, {10010, 0.3}, {10020, 0.6}, {10000, 0.0}, {9990, 0.0}};
    for (const Frame& f : frames) {
        humanplayernet_clockMs = f.now;
        const Vec3d p = HumanPlayer_PredictPosition(player_);
        EXPECT_NEAR(p.x, at.x + 100.0 * f.steps, 1e-3) << f.now;
        EXPECT_NEAR(p.y, at.y - 50.0 * f.steps, 1e-3) << f.now;
        EXPECT_NEAR(p.z, at.z + 10.0 * f.steps, 1e-3) << f.now;
        EXPECT_EQ(player_->lastUpdateTime, 10000) << "a prediction rewrote the step's time";
    }
    // The pose predicts the same way and leaves the time too.
    humanplayernet_clockMs = 10020;
    HumanPlayerNetPose pose{};
    HumanPlayer_GetNetPose(player_, &pose);
    // 1060 / 4096 x 100 = 25.9 gives 25. Without prediction it would be 24.4 and so 24, which
    // means this check does see the extrapolation.
    EXPECT_EQ(pose.position[0], int32_t((at.x + 60.0) / 4096.0 * 100.0));  // hundredths, truncated
    EXPECT_EQ(player_->lastUpdateTime, 10000);
}

TEST_F(HumanPlayerNetTest, APlayerAtAWallOrOnAMovingPlatformIsPredictedWhereItIs) {
    Human* h = H();
    const Vec3d at{1000.0, 2000.0, 300.0};
    h->bone.model.base.obj.position = at;
    h->lastDisplacement = Vec3{100.0f, -50.0f, 10.0f};
    player_->lastUpdateTime = 10000;
    // 100 ms is three steps, so a player who is not held clearly leaves the spot.
    humanplayernet_clockMs = 10100;
    struct Case {
        bool wall, groundObject, moving, stays;
    };
    // A wall holds the player by itself. A platform does so only with both flags set: standing on
    // an object, and that object moving.
    const Case cases[] = {
        {true, false, false, true},
        {false, true, true, true},
        {false, true, false, false},   // a ground object that stands still does not hold it
        {false, false, true, false},
    };
    for (const Case& c : cases) {
        h->State.bStateSignal = c.wall ? HUMAN_SIGNAL_WALL : 0;
        h->isGroundRigidObj = c.groundObject;
        h->isPlatformMoving = c.moving;
        const Vec3d p = HumanPlayer_PredictPosition(player_);
        EXPECT_EQ(p.x == at.x && p.y == at.y && p.z == at.z, c.stays)
            << c.wall << c.groundObject << c.moving;
    }
}

// --- Send rates -------------------------------------------------------------------------------
TEST_F(HumanPlayerNetTest, SendRatesAreTheChangeSinceTheLastSampleScaledToASecond) {
    ASSERT_NE(view_, nullptr);
    HumanPlayerNetSend& s = player_->netSend;
    // A full second before the clock, yet the expected rate is 0.1 x 30 = 3. The change is
    // multiplied by the 30 steps of a second and not divided by the time that really passed.
    s.lastSendTime = 9000;
    s.lastAlpha = 0.0f;
    s.lastBeta = 1.0f;
    view_->vViewAlpha = 0.1f;
    H()->vIdealGamma = 1.2f;
    HumanPlayer_UpdateSendRates(player_);
    EXPECT_FLOAT_EQ(s.alphaRate, 3.0f);
    EXPECT_FLOAT_EQ(s.betaRate, (1.2f - 1.0f) * 30.0f);
    EXPECT_EQ(s.lastSendTime, 10000);
    // Within 3 ms of the sample nothing changes.
    humanplayernet_clockMs = 10003;
    // The new pitch is already in place when the early call is ignored. The stored sample must
    // stay at 0.1 as well, or the next accepted call would lose this change.
    view_->vViewAlpha = 0.5f;
    HumanPlayer_UpdateSendRates(player_);
    EXPECT_FLOAT_EQ(s.alphaRate, 3.0f);
    EXPECT_EQ(s.lastSendTime, 10000);
    // 4 ms after the sample is the first time that counts. The pitch rate is then measured from
    // the old sample, 0.4 x 30 = 12. The heading has not moved since that sample, so its rate
    // falls to 0.
    humanplayernet_clockMs = 10004;
    HumanPlayer_UpdateSendRates(player_);
    EXPECT_FLOAT_EQ(s.alphaRate, (0.5f - 0.1f) * 30.0f);
    EXPECT_FLOAT_EQ(s.betaRate, 0.0f);
    EXPECT_FLOAT_EQ(s.lastAlpha, 0.5f);
}

// --- Respawn -----------------------------------------------------------------------------------
TEST_F(HumanPlayerNetTest, RespawnPutsThePlayerStandingAtTheNumberedSpawnPoint) {
    ASSERT_NE(view_, nullptr);
    Game_SetMode(1);
    // Numbers come from a running counter, so without the reset the two points below need not be 0
    // and 1.
    SpawnPoint_ResetCounter();
    SpawnPoint* first = MakeSpawnPoint(4096.0, 0.0, 0.0, 0.5f);
    SpawnPoint* second = MakeSpawnPoint(8192.0, -4096.0, 409.6, -1.25f);
    ASSERT_EQ(first->number, 0);
    ASSERT_EQ(second->number, 1);
    ASSERT_EQ(SpawnPoint_FindByNumber(1), second);

    Human* h = H();
    // Two signals that the respawn must clear, 0x200 and the dead one, and 0x10, which it must
    // leave alone.
    h->State.bStateSignal = 0x200 | HUMAN_SIGNAL_DEAD | 0x10;
    for (Vec3* v : {&h->tSpeed, &h->tImpactSpeed, &h->tTotalSpeed, &h->tDeltaTranslation, &h->tSlidingSpeed,
                    &h->stepMovement, &h->lastDisplacement, &h->deadBodyPush}) {
        *v = Vec3{1.0f, 2.0f, 3.0f};
    }
    // From here on each value is set to something other than what the respawn should leave, so
    // that a field it forgets cannot pass by chance.
    h->isObjectCollision = 0;
    h->isBodySettled = h->isDeathAnimationDone = 1;
    player_->isSwimming = 1;
    player_->killer = Task_NewRef(level_);
    h->isRotateUpperBody = 0;
    player_->isLockAction = 1;
    view_->isLockOrientation = view_->isOverride = 1;
    h->isLockOrientation = 1;
    h->eHumanCameraMode = 2;
    player_->nWeaponCycle = 4;
    player_->nChangeWeaponID = 7;
    player_->eWeaponStatus = 3;
    // The player stands on an object at the old place. The respawn has to drop this reference, as
    // the ground there no longer applies at the new position.
    h->ptGroundQTaskRef = Task_NewRef(&first->task);
    h->isGroundRigidObj = 1;
    player_->lastUpdateTime = 0;
    // Differs from the stored time of 0, so the check below shows that the respawn takes the time
    // from the clock. Later predictions measure from that time.
    humanplayernet_clockMs = 12345;

    HumanPlayer_RespawnAt(player_, 1);

    const Vec3d& at = h->bone.model.base.obj.position;
    // Compared exactly, because the position is expected to be the spawn point's own, with no
    // rounding or conversion on the way.
    EXPECT_EQ(at.x, 8192.0);
    EXPECT_EQ(at.y, -4096.0);
    EXPECT_EQ(at.z, 409.6);
    EXPECT_FLOAT_EQ(h->vIdealGamma, -1.25f);
    EXPECT_EQ(h->State.nStateState, HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h->State.bStateSignal & (0x200 | HUMAN_SIGNAL_DEAD), 0);
    EXPECT_EQ(h->State.bStateSignal & 0x10, 0x10) << "other signals are kept";
    for (const Vec3* v : {&h->tSpeed, &h->tImpactSpeed, &h->tTotalSpeed, &h->tDeltaTranslation, &h->tSlidingSpeed,
                          &h->stepMovement, &h->lastDisplacement, &h->deadBodyPush}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
    EXPECT_EQ(h->isObjectCollision, 1);
    EXPECT_EQ(h->isBodySettled, 0);
    EXPECT_EQ(h->isDeathAnimationDone, 0);
    EXPECT_EQ(player_->isSwimming, 0);
    EXPECT_EQ(player_->killer, nullptr);
    EXPECT_EQ(h->isRotateUpperBody, 1);
    EXPECT_EQ(player_->isLockAction, 0);
    EXPECT_EQ(view_->isLockOrientation, 0);
    EXPECT_EQ(view_->isOverride, 0);
    EXPECT_EQ(h->isLockOrientation, 0);
    EXPECT_EQ(h->eHumanCameraMode, 1);
    EXPECT_EQ(player_->nWeaponCycle, 0);
    EXPECT_EQ(player_->nChangeWeaponID, -1);
    EXPECT_EQ(player_->eWeaponStatus, 0);
    EXPECT_EQ(player_->returnWeapon, nullptr);
    EXPECT_EQ(h->ptGroundQTaskRef, nullptr);
    EXPECT_EQ(h->isGroundRigidObj, 0);
    EXPECT_EQ(player_->lastUpdateTime, 12345);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMANAGER_MODE_PLAY);

    // While the network manager holds play, the mode rule makes it 6.
    NetManager_SetPlayHold(1);
    HumanPlayer_RespawnAt(player_, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), 6);
    EXPECT_EQ(h->bone.model.base.obj.position.x, 4096.0);
    NetManager_SetPlayHold(0);
    Task_Delete(&first->task);
    // Deleting a point must also take it out of the lookup by number, or a later respawn could
    // reach a deleted task.
    EXPECT_EQ(SpawnPoint_FindByNumber(0), nullptr);
    Task_Delete(&second->task);
}

TEST_F(HumanPlayerNetTest, AnUnknownSpawnNumberLeavesThePlayerWhereItIsWithALogLine) {
    Game_SetMode(1);
    SpawnPoint_ResetCounter();
    SpawnPoint* point = MakeSpawnPoint(4096.0, 0.0, 0.0, 0.5f);
    Human* h = H();
    const Vec3d at{100.0, 200.0, 300.0};
    h->bone.model.base.obj.position = at;
    h->vIdealGamma = 0.25f;
    h->State.bStateSignal = HUMAN_SIGNAL_DEAD;
    // Noted before the calls, since the fixture decides which state the player starts in.
    const int32_t state = h->State.nStateState;
    player_->lastUpdateTime = 777;
    // Starts with empty reports, so that the count below sees only this test's lines.
    tv::CapturedReports() = tv::Reports{};
    // Only number 0 exists: 1 is the first number past it, -1 lies below the range and 99 far
    // beyond it.
    for (int32_t number : {1, -1, 99}) {
        HumanPlayer_RespawnAt(player_, number);
        EXPECT_EQ(h->bone.model.base.obj.position.x, at.x) << number;
        EXPECT_EQ(h->bone.model.base.obj.position.y, at.y) << number;
        EXPECT_EQ(h->bone.model.base.obj.position.z, at.z) << number;
        EXPECT_EQ(h->vIdealGamma, 0.25f) << number;
        EXPECT_EQ(h->State.bStateSignal, HUMAN_SIGNAL_DEAD) << number;
        EXPECT_EQ(h->State.nStateState, state) << number;
        EXPECT_EQ(player_->lastUpdateTime, 777) << number;
    }
    int logged = 0;
    for (const std::string& line : tv::CapturedReports().debug) {
        if (line.find("no spawn point 99") != std::string::npos) logged++;
    }
    // All three calls fail, but only one of them asks for 99, so exactly one line may name it.
    EXPECT_EQ(logged, 1);
    Task_Delete(&point->task);
}

// --- Spotted count ------------------------------------------------------------------------------
TEST_F(HumanPlayerNetTest, SpottingCountsUnlessTheExpressionHolds) {
    struct Case {
        const char* expression;   // NULL: never set
        int32_t added;
    };
    // A result other than 0 stops the count, so both 1 and 2 - 1 add nothing. No expression, an
    // empty text and one that does not parse all count as not holding.
    const Case cases[] = {
        {nullptr, 1}, {"", 1}, {"0", 1}, {"1", 0}, {"2 - 1", 0}, {"1 +", 1},   // a text that does not parse
    };
    for (const Case& c : cases) {
        SetExpression(c.expression);
        // The count runs on from case to case, so only the difference is checked.
        const int32_t before = H()->nSpotted;
        HumanPlayer_IncreaseSpotted(player_);
        EXPECT_EQ(H()->nSpotted - before, c.added) << (c.expression ? c.expression : "(none)");
    }
    // Frees the last text, which no later call would replace.
    SetExpression(nullptr);
}

// --- Map computer: save battery and permission -------------------------------------------------
TEST_F(HumanPlayerNetTest, TheSaveBatteryIsTheShareOfTheDifficultysSavesLeft) {
    struct Case {
        int difficulty;
        int32_t used;
        float level;
    };
    // Difficulty 0 has 5 saves, so 2 used leaves 3 / 5 = 0.6. Difficulty 1 has 3, and a fourth use
    // would give -1/3 and is held at 0. Difficulty 2 has none, which must give 0 and not a
    // division by zero.
    const Case cases[] = {
        {0, 0, 1.0f}, {0, 2, 0.6f}, {0, 5, 0.0f},
        {1, 1, 2.0f / 3.0f}, {1, 3, 0.0f}, {1, 4, 0.0f},   // never below 0
        {2, 0, 0.0f}, {2, 1, 0.0f},
    };
    // New profiles go after the existing ones, so the profile for a difficulty has the index of
    // this count plus the difficulty. The check inside the loop confirms it.
    const int profilesBefore = Config_GetProfileCount();
    const int activeBefore = Config_GetActiveProfile();
    for (int difficulty = 0; difficulty <= 2; difficulty++) {
        const std::string name = "Battery " + std::to_string(difficulty);
        ASSERT_EQ(Config_CreateNewPlayerProfile(name.c_str(), difficulty), 1) << name;
    }
    for (const Case& c : cases) {
        ASSERT_EQ(Config_SetActiveProfile(profilesBefore + c.difficulty), 1);
        ASSERT_EQ(Config_GetActivePlayerProfile()->difficulty, c.difficulty);
        player_->nSavesUsed = c.used;
        EXPECT_FLOAT_EQ(HumanPlayer_GetSaveBatteryLevel(player_), c.level) << c.difficulty << " " << c.used;
    }
    // Deletes from the end, so the indices of the profiles that were there before do not shift.
    while (Config_GetProfileCount() > profilesBefore) {
        Config_DeletePlayerProfile(Config_GetProfileCount() - 1);
    }
    // Done after the deletions, because the profile active until then was one of those just
    // removed.
    Config_SetActiveProfile(activeBefore);
}

TEST_F(HumanPlayerNetTest, SavingIsRefusedWhenLockedOrInMultiplayer) {
    struct Case {
        bool activateLocked, actionLocked;
        int32_t mode;
        bool allowed;
    };
    // Either lock is enough to refuse. The last row has no lock set, so there the refusal comes
    // from the game mode alone.
    const Case cases[] = {
        {false, false, 0, true},
        {true, false, 0, false},
        {false, true, 0, false},
        {true, true, 0, false},
        {false, false, 1, false},
    };
    for (const Case& c : cases) {
        player_->isPlayerActivateLocked = c.activateLocked;
        player_->isLockAction = c.actionLocked;
        Game_SetMode(c.mode);
        EXPECT_EQ(HumanPlayer_CanSaveGame(player_), c.allowed) << c.activateLocked << c.actionLocked << c.mode;
    }
}

// --- Creation -----------------------------------------------------------------------------------
TEST_F(HumanPlayerNetTest, CreateSetsThePlacementAndMakesTheInputChild) {
    // The fixture's player goes first: a second local player deletes itself.
    Task_Delete(Task());
    // The player is gone, so the fixture must not keep a pointer to it into its teardown.
    player_ = nullptr;
    Game_SetMode(1);
    const Vec3d at{4096.0, 8192.0, 0.0};
    // The name is longer than the model field, to show that it is cut to fit.
    HumanPlayer* player = HumanPlayer_Create(level_, &at, 1.5f, "velko_1_and_a_name_too_long", 1, nullptr);
    ASSERT_NE(player, nullptr);
    Human* h = &player->human;
    EXPECT_EQ(h->Position.x, 4096.0);
    EXPECT_EQ(h->Position.y, 8192.0);
    EXPECT_FLOAT_EQ(h->Gamma, 1.5f);
    EXPECT_EQ(h->Team, 1);
    // One character less than the field's size, which leaves room for the terminator.
    EXPECT_EQ(std::string(h->Model), std::string("velko_1_and_a_name_too_long").substr(0, HUMAN_NAME_SIZE - 1));
    EXPECT_EQ(h->isDead, 1) << "a network player starts dead and waiting";
    int inputs = 0;
    // Counts the input children instead of stopping at the first, so a second one would show as
    // well.
    for (QTask* c = Task_GetFirstChild(TaskOf(h)); c != nullptr; c = Task_GetNextSibling(c)) {
        if (c->type == HumanPlayerInput_Type) inputs++;
    }
    EXPECT_EQ(inputs, 1);
    // The first player has to go before the next is created, because only one local player can
    // exist at a time.
    Task_Delete(TaskOf(h));

    // With a model that exists the broadcast loads it and builds the view.
    player = HumanPlayer_Create(level_, &at, 0.0f, "velko_1", 0, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->human.bone.model.model, nullptr);
    EXPECT_NE(player->human.pHumanView, nullptr);
    Task_Delete(TaskOf(&player->human));
}

}  // namespace
