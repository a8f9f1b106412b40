// Tests of the player's damage: the difficulty's scale of shots (smoke and
// falls unscaled), landing damage and its sounds, the flash grenade's
// white-out, the electric fence's rate, blows from behind and in front, a
// blast's shake by distance, the corner flashes and push of a hit, the
// DAMG, KILL and RQDR layouts, and the network rules: a landing reported
// on the chest and taken unmultiplied, a listen server's own player hurt by
// fences and blows, reports checked before they are taken.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "menus/config.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "game/gamestate.h"
#include "net/netgamemsgs.h"
#include "net/localmode.h"
#include "net/replication.h"
#include "weapons/explosion.h"
#include "weapons/flashbang.h"
#include "weapons/gunshot.h"
#include "world/objmessages.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

// Figures as the damage rules give them (never read from the code's constants).
constexpr float playerdamage_unitsPerMps = 4096.0f / 30.0f;
// In units per step, like tSpeed. HumanPlayer_ApplyFallDamage takes this much from tSpeed.z in one
// call, so Land adds it back first and the speed measured at the ground is the one the test asked
// for.
constexpr float playerdamage_gravity = 84.74169f;

// Fixture for a player with a known hit table and a maximum damage of 100, so a damage figure
// reads directly as a percentage of the maximum. SetUp records the profile state and TearDown puts
// it back, because the profiles live outside the player and would otherwise carry a difficulty
// into later tests.
class PlayerDamageTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        H()->damage.hitTable = &htest::TestHitTable();
        HumanHit_Reset(&H()->damage);
        // HumanHit_Reset leaves this value alone: the loops below reset the damage and still
        // expect 24.5 for a landing at 20 m/s, which is 0.245 of 100.
        H()->damage.maxDamage = 100.0f;
        HumanPlayer_ClearSoundLog();
        profilesBefore_ = Config_GetProfileCount();
        activeBefore_ = Config_GetActiveProfile();
    }
    // Undoes the network and profile state before the base class takes the player and the level
    // down. Profiles are deleted from the end, where UseDifficulty added them, so the indices of
    // the earlier ones do not shift and activeBefore_ still names the same profile.
    void TearDown() override {
        while (Config_GetProfileCount() > profilesBefore_) Config_DeletePlayerProfile(Config_GetProfileCount() - 1);
        Config_SetActiveProfile(activeBefore_);
        if (manager_ != nullptr) Task_Delete(manager_);
        manager_ = nullptr;
        NetManager_SetLocalMode(0);
        NetManager_ClearSent();
        htest::PlayerTest::TearDown();
    }
    // Makes and activates a profile of the given difficulty. The current profile count goes into
    // the name, so a second call with the same difficulty gets a different one: with one profile
    // present, difficulty 2 becomes "Damage 2 1". The new profile is taken to be the last in the
    // list.
    void UseDifficulty(int difficulty) {
        const std::string name = "Damage " + std::to_string(difficulty) + " " + std::to_string(Config_GetProfileCount());
        ASSERT_EQ(Config_CreateNewPlayerProfile(name.c_str(), difficulty), 1);
        ASSERT_EQ(Config_SetActiveProfile(Config_GetProfileCount() - 1), 1);
    }
    // A network game with this machine as client `id` (0: the server).
    void UseNetwork(int32_t id) {
        // The manager is created before the client ID and mode are set. Mode 7 is one in which
        // damage reports are taken; a later test switches to 6 to see them ignored. Clearing the
        // sent list last means the counts cover just what the test itself causes.
        Game_SetMode(1);
        manager_ = Task_Create(NetManager_GetTypeID(), level_, nullptr);
        NetManager_SetLocalClientID(id);
        NetManager_SetLocalMode(7);
        NetManager_ClearSent();
    }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> names;
        for (int i = 0; i < HumanPlayer_GetSoundLogCount(); i++) names.push_back(HumanPlayer_GetSoundLog(i));
        return names;
    }
    // The DAMG messages sent, decoded.
    std::vector<NetDamageMessage> SentDamage() const {
        // NetDamage_Read refuses messages with another code, so a KILL message in the sent list is
        // skipped here. The order of sending is kept, which lets tests index the result.
        std::vector<NetDamageMessage> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            NetDamageMessage m{};
            if (NetDamage_Read(bytes, size, &m)) out.push_back(m);
        }
        return out;
    }
    // A report as the server's message reaches this machine.
    void Deliver(const NetDamageMessage& m, int32_t sender = 0, int32_t length = NETMSG_DAMG_BYTES) {
        // The message body goes after the prefix, whose bytes stay zero. The whole body is written
        // even when `length` is smaller; just the length given in the event shrinks, which is how
        // a truncated message is imitated.
        uint8_t wire[NETMESSAGE_PREFIX_BYTES + NETMSG_DAMG_BYTES] = {};
        NetDamage_Write(&m, wire + NETMESSAGE_PREFIX_BYTES);
        NetGameMessageEvent event{sender, NetManager_GetLocalClientID(nullptr), NETMESSAGE_PREFIX_BYTES + length, wire};
        HumanPlayer_GMDamageHandler(Task(), &event);
    }
    // A landing at `mps` metres a second straight down: the airborne step finds ground.
    void Land(float mps) {
        // The ground signal has to be set before the step, which otherwise treats the player as
        // still falling. For 20 m/s tSpeed.z starts at -2730.67 + 84.74 = -2645.93; the step's
        // gravity brings it back to -2730.67, and the damage is (20 - 16.5) x 0.07 x 100 = 24.5.
        H()->State.bStateSignal |= HPSIGNAL_ON_GROUND;
        H()->tSpeed = Vec3{0.0f, 0.0f, -mps * playerdamage_unitsPerMps + playerdamage_gravity};
        HumanPlayer_ApplyFallDamage(H());
    }
    // May be null: tests that depend on the view assert it first, the others skip their view
    // checks.
    HumanView* View() { return reinterpret_cast<HumanView*>(H()->pHumanView); }

    int profilesBefore_ = 0;
    int activeBefore_ = 0;
    QTask* manager_ = nullptr;
};

// --- Difficulty -------------------------------------------------------------------------------
TEST_F(PlayerDamageTest, ShotsScaleByTheDifficultySmokeAndFallsDoNot) {
    // Factor applied to a shot before the body part's multiplier: 10 points at difficulty 0 become
    // 7.5, then are weighed by the part.
    const struct {
        int difficulty;
        float factor;
    } cases[] = {{0, 0.75f}, {1, 1.0f}, {2, 1.25f}};
    for (const auto& c : cases) {
        UseDifficulty(c.difficulty);
        HumanHit_Reset(&H()->damage);
        // The dead flag is cleared along with the damage, so each difficulty starts with a living,
        // unhurt player.
        H()->isDead = 0;
        TraceResult trace{};
        trace.object = Task();
        trace.point = Vec3d{0.0, 0.0, 4096.0};
        WeaponHitInfo hit{};
        hit.trace = &trace;
        hit.damage = 10.0f;
        hit.direction = Vec3{0.0f, 1.0f, 0.0f};
        HumanPlayer_WeaponHitHandler(Task(), &hit);
        // The handler picks the body part from the hit point, so the test reads it back and looks
        // up that part's multiplier instead of presuming one. The check for a negative part comes
        // first because the value indexes the hit table.
        const int32_t part = H()->damage.lastHitBodyPart;
        ASSERT_GE(part, 0);
        const float multiplier = htest::TestHitTable().rows[part].multiplier;
        EXPECT_NEAR(H()->damage.damage, 10.0f * c.factor * multiplier, 1e-4f) << "difficulty " << c.difficulty;

        HumanHit_Reset(&H()->damage);
        // Centred on the player's own position, so the distance is 0 and the full 3 points arrive.
        // They are charged to the head with its multiplier, and the expected figure has no
        // difficulty factor in it.
        HumanPlayerSmokeDamage smoke{H()->bone.model.base.obj.position, 3.0f, 4096.0f};
        HumanPlayer_SmokeDamageHandler(Task(), &smoke);
        EXPECT_NEAR(H()->damage.damage, 3.0f * htest::TestHitTable().rows[HUMANBODYPART_HEAD].multiplier, 1e-4f)
            << "smoke at difficulty " << c.difficulty;
        EXPECT_EQ(H()->damage.lastHitBodyPart, HUMANBODYPART_HEAD);

        HumanHit_Reset(&H()->damage);
        Land(20.0f);
        EXPECT_NEAR(H()->damage.damage, 24.5f, 0.01f) << "fall at difficulty " << c.difficulty;
    }
}

TEST_F(PlayerDamageTest, SmokeOutsideItsRadiusDoesNothing) {
    const Vec3d& at = H()->bone.model.base.obj.position;
    // 5000 units to the side against a radius of 4096, so the player stands 904 units outside the
    // smoke.
    HumanPlayerSmokeDamage smoke{Vec3d{at.x + 5000.0, at.y, at.z}, 3.0f, 4096.0f};
    HumanPlayer_SmokeDamageHandler(Task(), &smoke);
    EXPECT_EQ(H()->damage.damage, 0.0f);
}

// --- Landings ---------------------------------------------------------------------------------
TEST_F(PlayerDamageTest, LandingDamageFollowsTheSpeedBeyondSixteenAndAHalfMetresASecond) {
    // The share is (speed - 16.5) x 0.07, and zero up to the threshold: 20 m/s gives 3.5 x 0.07 =
    // 0.245, and 26.5 m/s gives 10 x 0.07 = 0.7.
    const struct {
        float mps;
        float share;   // of the maximum
    } cases[] = {{10.0f, 0.0f}, {16.5f, 0.0f}, {20.0f, 0.245f}, {26.5f, 0.7f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(HumanPlayer_FallDamageFor(c.mps * playerdamage_unitsPerMps, 100.0f), c.share * 100.0f, 0.01f)
            << c.mps << " m/s";
    }
    // The loop's tolerance of 0.01 would let a tiny charge through at the threshold; this
    // comparison does not.
    EXPECT_EQ(HumanPlayer_FallDamageFor(16.5f * playerdamage_unitsPerMps, 100.0f), 0.0f) << "exactly none";
}

TEST_F(PlayerDamageTest, ALandingChargesTheChestAndPlaysTheFallSoundOfItsShare) {
    // The sound goes by the share of the maximum. With a maximum of 100, 7 points play the first
    // sound, 17.5 the second, and 24.5 and 70 the third, so the two changes of sound lie between 7
    // and 17.5 and between 17.5 and 24.5.
    const struct {
        float mps;
        float damage;
        const char* sound;   // nullptr: none
    } cases[] = {
        {16.4f, 0.0f, nullptr},       {17.5f, 7.0f, "player_fall_1"}, {19.0f, 17.5f, "player_fall_2"},
        {20.0f, 24.5f, "player_fall_3"}, {26.5f, 70.0f, "player_fall_3"},
    };
    for (const auto& c : cases) {
        HumanHit_Reset(&H()->damage);
        HumanPlayer_ClearSoundLog();
        Land(c.mps);
        EXPECT_NEAR(H()->damage.damage, c.damage, 0.01f) << c.mps << " m/s";
        EXPECT_NEAR(H()->damage.parts[HUMANBODYPART_CHEST].damage, c.damage, 0.01f) << "unmultiplied on the chest";
        const std::vector<std::string> sounds = Sounds();
        if (c.sound == nullptr) {
            EXPECT_TRUE(sounds.empty()) << c.mps << " m/s";
        } else {
            ASSERT_EQ(sounds.size(), 1u) << c.mps << " m/s";
            EXPECT_EQ(sounds[0], c.sound);
            EXPECT_EQ(H()->damage.lastHitBodyPart, HUMANBODYPART_CHEST);
        }
        if (View() != nullptr) {
            // The same value holds for each case because even the slowest, 16.4 m/s, is above the
            // 8 m/s at which the dip reaches its limit.
            EXPECT_FLOAT_EQ(View()->vImpactOffset, -1024.0f) << "a full dip from 8 m/s";
        }
    }
}

TEST_F(PlayerDamageTest, AirborneTheStepOnlyFallsAndTheLandingIsHeard) {
    H()->State.bStateSignal &= ~HPSIGNAL_ON_GROUND;
    H()->tSpeed = Vec3{0.0f, 0.0f, -4000.0f};
    // Empties the event log so that the count of 0 after the airborne step and 1 after the landing
    // belong to this test alone.
    HumanAI_ClearSentEvents();
    HumanPlayer_ApplyFallDamage(H());
    EXPECT_FLOAT_EQ(H()->tSpeed.z, -4000.0f - playerdamage_gravity);
    EXPECT_EQ(H()->damage.damage, 0.0f);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0);
    // 5 m/s is far too slow to hurt, yet the landing still sends an event for the AI to hear. The
    // view dips in proportion to the speed: 5/8 of 1024 is 640 units.
    Land(5.0f);
    ASSERT_EQ(HumanAI_GetSentEventCount(), 1);
    const AIEvent* event = HumanAI_GetSentEvent(0);
    EXPECT_EQ(event->type, 10);
    EXPECT_EQ(event->flags, 0x442);
    EXPECT_FLOAT_EQ(event->range, 16384.0f);
    EXPECT_EQ(event->source, Task());
    if (View() != nullptr) {
        EXPECT_NEAR(View()->vImpactOffset, -1024.0f * 5.0f / 8.0f, 0.01f);
    }
}

// The protection is taken over during an airborne step and used at the landing. The flag is
// cleared in between, so a pass shows that the latched value counts and not the current flag.
// Measured over its whole speed of about 32.3 m/s, this landing would cost (32.3 - 16.5) x 7,
// about 110 points; the 12 m/s downwards cost nothing.
TEST_F(PlayerDamageTest, ALatchedFallProtectionMeasuresOnlyTheVerticalSpeed) {
    H()->State.bStateSignal &= ~HPSIGNAL_ON_GROUND;
    H()->isProtectedFromFallDamage = 1;
    HumanPlayer_ApplyFallDamage(H());   // airborne: the latch is taken
    H()->isProtectedFromFallDamage = 0;
    H()->State.bStateSignal |= HPSIGNAL_ON_GROUND;
    // 12 m/s down and 30 m/s sideways: 32 m/s in all, 12 m/s vertically.
    H()->tSpeed = Vec3{30.0f * playerdamage_unitsPerMps, 0.0f, -12.0f * playerdamage_unitsPerMps + playerdamage_gravity};
    HumanPlayer_ApplyFallDamage(H());
    EXPECT_EQ(H()->damage.damage, 0.0f);
}

// --- Flash grenades ----------------------------------------------------------------------------
TEST_F(PlayerDamageTest, AFlashGrenadeWhitesOutByHowStraightAheadAndNearItWent) {
    Vec3d eye = H()->bone.model.base.obj.position;
    Human_GetEyePosition(H(), &eye);
    const float radius = 16384.0f;
    // The expected white is 5 x the cosine of the angle off the view's forward direction x (1 -
    // distance / radius). Straight ahead at 8192 of 16384 that is 5 x 1 x 0.5 = 2.5; to the side
    // the cosine is 0, and behind it is negative and counts as 0.
    const struct {
        double x, y;     // from the eye (the body faces +y)
        float white;
    } cases[] = {
        {0.0, 0.0, 5.0f},                 // at the eye: straight ahead at distance 0
        {0.0, 8192.0, 2.5f},              // straight ahead at half the radius
        {8192.0, 0.0, 0.0f},              // exactly to the side
        {0.0, -4096.0, 0.0f},             // behind
        {0.0, 20000.0, 0.0f},             // beyond the radius
    };
    for (const auto& c : cases) {
        // Cleared for each case, so an expected 0 cannot be met or missed because of the flash
        // before it.
        player_->vFlashBangFlash = 0.0f;
        const Vec3d at{eye.x + c.x, eye.y + c.y, eye.z};
        HumanPlayerFlashBang flash{&at, radius};
        Task_SendEvent(Task(), FlashBang_Event, &flash);
        EXPECT_NEAR(player_->vFlashBangFlash, c.white, 1e-4f) << c.x << ", " << c.y;
    }
    // A stored flash above 1 is legal, since it starts as high as 5; the alpha drawn from it is
    // capped at 0.99.
    player_->vFlashBangFlash = 2.0f;
    EXPECT_FLOAT_EQ(HumanPlayer_GetFlashBangAlpha(player_), 0.99f);
}

// --- Electric fences ---------------------------------------------------------------------------
TEST_F(PlayerDamageTest, AFenceHurtsOnceInFortyFiveSteps) {
    HumanPlayer_GetSettings()->electricFenceDamageScale = 2.0f;
    int hits = 0;
    float before = 0.0f;
    // The fence event arrives in every one of the 90 steps, but the player takes it once per 45,
    // so two hits are counted. The update event and RunStep move the player on by a step; without
    // them the wait between hits could not run down.
    for (int step = 0; step < 90; step++) {
        Task_SendEvent(Task(), ObjMsg_GetElectricDamageEvent(), nullptr);
        if (H()->damage.damage != before) hits++;
        before = H()->damage.damage;
        float channels[HUMAN_CHANNELS] = {};
        const float* data = channels;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    HumanPlayer_GetSettings()->electricFenceDamageScale = 0.0f;
    EXPECT_EQ(hits, 2);
    // Two hits of 2 points each, weighed by the chest's multiplier.
    EXPECT_NEAR(H()->damage.parts[HUMANBODYPART_CHEST].damage,
                2.0f * 2.0f * htest::TestHitTable().rows[HUMANBODYPART_CHEST].multiplier, 1e-4f);
}

// --- Blows -------------------------------------------------------------------------------------
TEST_F(PlayerDamageTest, ABlowFromBehindChargesTheBackFromTheFrontTheChest) {
    // Difficulty 1 has the factor 1, so the expected damage is just the blow times the part's
    // multiplier.
    UseDifficulty(1);
    const struct {
        double y;          // the attacker's place (the player faces +y)
        int32_t part;
    } cases[] = {{-4096.0, HUMANBODYPART_BACK}, {4096.0, HUMANBODYPART_CHEST}};
    for (const auto& c : cases) {
        HumanHit_Reset(&H()->damage);
        Human* attacker = MakeHuman("velko_1", 0.0, c.y, 0.0);
        HumanCloseCombatData blow{10.0f, TaskOf(attacker)};
        Task_SendEvent(Task(), Human_GetCloseCombatDamageEvent(), &blow);
        EXPECT_EQ(H()->damage.lastHitBodyPart, c.part) << c.y;
        EXPECT_NEAR(H()->damage.parts[c.part].damage, 10.0f * htest::TestHitTable().rows[c.part].multiplier, 1e-4f);
        // The attacker is removed before the next round, so one human at a time stands near the
        // player.
        Task_Delete(TaskOf(attacker));
    }
    // The sound log is not cleared between the two blows, so it holds one sound for each. Either
    // of the two punch sounds is accepted for each blow.
    const std::vector<std::string> sounds = Sounds();
    ASSERT_EQ(sounds.size(), 2u);
    for (const std::string& s : sounds) EXPECT_TRUE(s == "punched_01" || s == "punched_02") << s;
}

// --- Blasts ------------------------------------------------------------------------------------
TEST_F(PlayerDamageTest, ABlastShakesFullyWithinThreeRadiiLessFurtherAndNotBeyondNine) {
    ASSERT_NE(View(), nullptr);
    Vec3d eye = H()->bone.model.base.obj.position;
    Human_GetEyePosition(H(), &eye);
    const float radius = 1000.0f;
    // The strength is full up to 3 radii and falls evenly to nothing at 9: at 6 radii it is (9 -
    // 6) / (9 - 3) = 0.5. It scales the shake's range, while the factor is 1 whenever there is a
    // shake at all.
    const struct {
        double radii;
        float strength;
    } cases[] = {{2.0, 1.0f}, {6.0, 0.5f}, {9.5, 0.0f}};
    for (const auto& c : cases) {
        // Without this reset the case at 9.5 radii would still show the shake of the one before
        // it.
        View()->vShakeFactor = 0.0f;
        View()->vShakeRange = 0.0f;
        Vec3d centre{eye.x, eye.y + c.radii * radius, eye.z};
        ExplosionHitInfo info{};
        info.record.centre = &centre;
        // No damage, so the shake is seen to come from the blast's distance and not from an
        // injury.
        info.record.damage = 0.0f;
        info.record.innerRadius = radius;
        info.record.falloff = 0.0f;
        // Sets how long the shake lasts: vShakeTime becomes 1/90.
        info.constant = 90;
        Task_SendEvent(Task(), ObjMsg_GetExplosionHitEvent(), &info);
        EXPECT_FLOAT_EQ(View()->vShakeFactor, c.strength > 0.0f ? 1.0f : 0.0f) << c.radii;
        EXPECT_NEAR(View()->vShakeRange, 204.8f * c.strength, 1e-3f) << c.radii;
        if (c.strength > 0.0f) {
            EXPECT_NEAR(View()->vShakeTime, 1.0f / 90.0f, 1e-6f);
        }
    }
}

// --- The common damage step ----------------------------------------------------------------------
TEST_F(PlayerDamageTest, AHitFlashesTheCornersOfItsSideAndPushesAlongIt) {
    ASSERT_NE(View(), nullptr);
    // With an identity orientation the view's axes are the world's, so +x is the player's right.
    Matrix_SetIdentity(&View()->tOrientation);
    H()->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    const Vec3 fromLeft{2.0f, 0.0f, 0.0f};   // travelling right: it came from the left
    HumanPlayer_TakeDamage(HUMANBODYPART_CHEST, H(), &fromLeft, 1.0f);
    EXPECT_TRUE(H()->State.bStateSignal & HPSIGNAL_DAMAGED);
    // The strength is drawn anew for each hit, at least 0.4 and below 0.8, so the test checks the
    // relation between corners: the side the hit came from has the full strength, the far side a
    // quarter of it.
    EXPECT_GE(player_->avDamageFlash0, 0.4f);
    EXPECT_FLOAT_EQ(player_->avDamageFlash0, player_->avDamageFlash1);
    EXPECT_FLOAT_EQ(player_->avDamageFlash2, player_->avDamageFlash0 * 0.25f);
    EXPECT_FLOAT_EQ(player_->avDamageFlash3, player_->avDamageFlash2);
    EXPECT_NEAR(H()->tImpactSpeed.x, 163.08148f, 1e-3f);
    EXPECT_EQ(H()->tImpactSpeed.z, 0.0f);
    EXPECT_FLOAT_EQ(View()->vShakeFactor, 1.0f);
    EXPECT_GE(View()->vShakeRange, 204.8f * 0.25f - 1e-3f);
    EXPECT_LE(View()->vShakeRange, 204.8f + 1e-3f);

    float corners[4];
    EXPECT_TRUE(HumanPlayer_GetDamageFlash(player_, corners));
    // The output order is not the field order: output 1, top right, comes from avDamageFlash3.
    // Fields 0 and 1 are the left corners, 2 and 3 the right ones.
    EXPECT_EQ(corners[0], player_->avDamageFlash0) << "top left";
    EXPECT_EQ(corners[1], player_->avDamageFlash3) << "top right";

    // From ahead and from below-behind: the forward share decides.
    const Vec3 behind{0.0f, -1.0f, 0.0f};
    HumanPlayer_TakeDamage(HUMANBODYPART_CHEST, H(), &behind, 1.0f);
    EXPECT_FLOAT_EQ(player_->avDamageFlash0, player_->avDamageFlash2) << "all strong";
    // A zero direction: each corner its own strength, no push.
    const Vec3 before = H()->tImpactSpeed;
    // A null direction is accepted and handled like a zero one.
    HumanPlayer_TakeDamage(HUMANBODYPART_CHEST, H(), nullptr, 1.0f);
    for (float f : {player_->avDamageFlash0, player_->avDamageFlash1, player_->avDamageFlash2, player_->avDamageFlash3}) {
        EXPECT_GE(f, 0.4f);
        EXPECT_LT(f, 0.8f);
    }
    EXPECT_EQ(H()->tImpactSpeed.x, before.x);
}

// --- Messages ----------------------------------------------------------------------------------
TEST_F(PlayerDamageTest, DamageKillAndDropRequestsAreLaidOutFieldByField) {
    // The offsets checked below are part of the message format, so a change in the struct's order
    // must not move them. The integer at 24 ends at 28, while the point's doubles start at 32, a
    // multiple of 8.
    NetDamageMessage d{1234, 24.5f, 13, 2, 3, -1, Vec3d{1.5, -2.5, 3.5}, Vec3{0.5f, 0.25f, -1.0f}, 7};
    uint8_t bytes[NETMSG_DAMG_BYTES];
    NetDamage_Write(&d, bytes);
    EXPECT_EQ(std::memcmp(bytes, "GMAD", 4), 0) << "the code's first letter in the top byte";
    int32_t word = 0;
    std::memcpy(&word, bytes + 12, 4);
    EXPECT_EQ(word, 13);
    std::memcpy(&word, bytes + 24, 4);
    EXPECT_EQ(word, -1);
    double x = 0.0;
    std::memcpy(&x, bytes + 32, 8);
    EXPECT_EQ(x, 1.5);
    float f = 0.0f;
    std::memcpy(&f, bytes + 64, 4);
    EXPECT_EQ(f, -1.0f);
    std::memcpy(&word, bytes + 68, 4);
    EXPECT_EQ(word, 7);
    NetDamageMessage back{};
    ASSERT_TRUE(NetDamage_Read(bytes, NETMSG_DAMG_BYTES, &back));
    EXPECT_EQ(back.netTime, 1234);
    EXPECT_EQ(back.damage, 24.5f);
    EXPECT_EQ(back.point.z, 3.5);
    EXPECT_EQ(back.direction.y, 0.25f);
    EXPECT_FALSE(NetDamage_Read(bytes, NETMSG_DAMG_BYTES - 1, &back)) << "short";

    NetKillMessage k{99, 4, 3, 16, 0, 12, 1};
    uint8_t kill[NETMSG_KILL_BYTES];
    NetKill_Write(&k, kill);
    // The last field takes one byte, and the three after it must be written as zero instead of
    // being left with whatever the buffer held.
    EXPECT_EQ(kill[28], 1);
    EXPECT_EQ(kill[29] | kill[30] | kill[31], 0);
    NetKillMessage kback{};
    ASSERT_TRUE(NetKill_Read(kill, NETMSG_KILL_BYTES, &kback));
    EXPECT_EQ(kback.killer, 4);
    EXPECT_EQ(kback.victim, 3);
    EXPECT_EQ(kback.weaponId, 12);
    EXPECT_FALSE(NetDamage_Read(kill, NETMSG_KILL_BYTES, &back)) << "another code";

    NetRequestDropMessage r{55, 9, 4};
    uint8_t drop[NETMSG_RQDR_BYTES];
    NetRequestDrop_Write(&r, drop);
    // The two fields after the time are not packed behind it: the first lies at byte 48, the
    // second at byte 68.
    std::memcpy(&word, drop + 48, 4);
    EXPECT_EQ(word, 9);
    std::memcpy(&word, drop + 68, 4);
    EXPECT_EQ(word, 4);
    NetRequestDropMessage rback{};
    ASSERT_TRUE(NetRequestDrop_Read(drop, NETMSG_RQDR_BYTES, &rback));
    EXPECT_EQ(rback.netTime, 55);
}

// --- Network rules -------------------------------------------------------------------------------
TEST_F(PlayerDamageTest, ANetworkLandingIsReportedOnTheChestAndTakenUnmultiplied) {
    // As client 3 the player does not hurt itself on landing. It sends a report with itself as
    // both victim and shooter, and the damage is applied when that report is delivered from sender
    // 0.
    UseNetwork(3);
    Land(20.0f);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "a client waits for the server's report";
    const std::vector<NetDamageMessage> sent = SentDamage();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bodyPart, HUMANBODYPART_CHEST);
    EXPECT_EQ(sent[0].cause, 2);
    EXPECT_EQ(sent[0].victim, 3);
    EXPECT_EQ(sent[0].shooter, 3);
    EXPECT_NEAR(sent[0].damage, 24.5f, 0.01f);
    // The report comes back: the chest takes it as it is, not times its multiplier.
    Deliver(sent[0]);
    EXPECT_NEAR(H()->damage.damage, 24.5f, 0.01f);
    EXPECT_FALSE(H()->isDead);
    // A shot's report is weighed by the part it hit.
    NetDamageMessage shot = sent[0];
    // Cause 2 marked the landing and spared it the multiplier; cause 0 is a shot, so the head's
    // multiplier applies and the result adds to the 24.5 already taken.
    shot.cause = 0;
    shot.bodyPart = HUMANBODYPART_HEAD;
    shot.damage = 2.0f;
    Deliver(shot);
    EXPECT_NEAR(H()->damage.damage, 24.5f + 2.0f * htest::TestHitTable().rows[HUMANBODYPART_HEAD].multiplier, 0.01f);
}

TEST_F(PlayerDamageTest, ReportsNotFromTheServerNotAboutThisPlayerOrBrokenAreIgnored) {
    UseNetwork(3);
    // A valid report for client 3. Each case below changes one thing about it or its delivery, and
    // the unchanged message is accepted at the end, which shows that the change alone caused each
    // refusal.
    NetDamageMessage m{0, 5.0f, HUMANBODYPART_CHEST, 0, 3, 1, Vec3d{}, Vec3{}, -1};
    Deliver(m, 1);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "from a client";
    NetDamageMessage other = m;
    other.victim = 4;
    Deliver(other);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "about another player";
    Deliver(m, 0, NETMSG_DAMG_BYTES - 4);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "short";
    NetDamageMessage part = m;
    part.bodyPart = 17;
    Deliver(part);
    part.bodyPart = -1;
    Deliver(part);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "no such part";
    NetDamageMessage nan = m;
    // Comparisons with a NaN are false, so a plain range test can let one pass, and once added it
    // would turn the damage total into NaN for good.
    nan.damage = std::numeric_limits<float>::quiet_NaN();
    Deliver(nan);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "not a number";
    NetManager_SetLocalMode(6);
    Deliver(m);
    EXPECT_EQ(H()->damage.damage, 0.0f) << "in the hold mode";
    NetManager_SetLocalMode(7);
    Deliver(m);
    EXPECT_NEAR(H()->damage.damage, 5.0f * htest::TestHitTable().rows[HUMANBODYPART_CHEST].multiplier, 1e-4f);
}

TEST_F(PlayerDamageTest, AListenServersOwnPlayerTakesFencesAndBlowsAndReportsThem) {
    UseDifficulty(1);
    HumanPlayer_GetSettings()->electricFenceDamageScale = 2.0f;
    // Client 0 is the server, so fences and blows hurt its player at once, without waiting for a
    // report, and a DAMG message is still sent for each: the fence's first, then the blow's with
    // cause 3.
    UseNetwork(0);
    Task_SendEvent(Task(), ObjMsg_GetElectricDamageEvent(), nullptr);
    const float chest = htest::TestHitTable().rows[HUMANBODYPART_CHEST].multiplier;
    EXPECT_NEAR(H()->damage.damage, 2.0f * chest, 1e-4f);
    Human* attacker = MakeHuman("velko_1", 0.0, 4096.0, 0.0);
    HumanCloseCombatData blow{3.0f, TaskOf(attacker)};
    Task_SendEvent(Task(), Human_GetCloseCombatDamageEvent(), &blow);
    EXPECT_NEAR(H()->damage.damage, 2.0f * chest + 3.0f * chest, 1e-4f);
    const std::vector<NetDamageMessage> sent = SentDamage();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].cause, 3);
    EXPECT_EQ(sent[1].victim, 0);
    HumanPlayer_GetSettings()->electricFenceDamageScale = 0.0f;
    Task_Delete(TaskOf(attacker));
}

// The counterpart of the test above with client 2: the same two events neither change the damage
// nor send a message.
TEST_F(PlayerDamageTest, AClientLeavesFencesAndBlowsToTheServer) {
    UseDifficulty(1);
    HumanPlayer_GetSettings()->electricFenceDamageScale = 2.0f;
    UseNetwork(2);
    Task_SendEvent(Task(), ObjMsg_GetElectricDamageEvent(), nullptr);
    HumanCloseCombatData blow{3.0f, nullptr};
    Task_SendEvent(Task(), Human_GetCloseCombatDamageEvent(), &blow);
    HumanPlayer_GetSettings()->electricFenceDamageScale = 0.0f;
    EXPECT_EQ(H()->damage.damage, 0.0f);
    EXPECT_TRUE(SentDamage().empty());
}

TEST_F(PlayerDamageTest, AServerKillsItsOwnPlayerWithAKillMessage) {
    UseNetwork(0);
    // 200 points against the fixture's maximum of 100. Shooter and last field are -1, and the kill
    // message is expected to name no killer and no weapon in the same way.
    NetDamageMessage m{0, 200.0f, HUMANBODYPART_CHEST, 0, 0, -1, Vec3d{}, Vec3{}, -1};
    Deliver(m);
    EXPECT_TRUE(H()->isDead);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMANAGER_MODE_DEAD);
    bool kill = false;
    // Other messages may share the sent list, so it is searched for one that reads as a KILL. The
    // flag is needed because the checks inside the loop would not run at all if no such message
    // had been sent.
    for (int i = 0; i < NetManager_GetSentCount(); i++) {
        const uint8_t* bytes = nullptr;
        const int size = NetManager_GetSent(i, &bytes);
        NetKillMessage k{};
        if (NetKill_Read(bytes, size, &k)) {
            kill = true;
            EXPECT_EQ(k.victim, 0);
            EXPECT_EQ(k.killer, -1);
            EXPECT_EQ(k.weaponId, -1);
        }
    }
    EXPECT_TRUE(kill);
}

}  // namespace
