// Soldier hits, hit reactions and death: the per-type hit tables, the bullet,
// blast, blow and flash handlers with the AI events they send, the hit
// reactions (kinds 41 and 42), the three death families, the dead body, the
// silent kill and its offer, the drops and the shadow answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/humanaiconfig.h"
#include "humans/humanquery.h"
#include "humans/humansoldier.h"
#include "humans/humansoldierhit.h"
#include "humans/humanview.h"
#include "render/shadowvolume.h"
#include "soldier_test_support.h"
#include "weapons/ammotype.h"
#include "weapons/explosion.h"
#include "weapons/flashbang.h"
#include "weapons/gunpickup.h"
#include "weapons/gunshot.h"
#include "world/animcontroller.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// The hit table's reaction words as the soldier's documentation lists them:
// part, w1, w2..w4, w5..w7, w8..w10, w11..w14.
const char* const hitsoldier_partRows[HUMANBODYPART_COUNT] = {
    "0 | 87 | 121 122 123 | 71 72 73 | 136 137 138 | 149 150 151 152",
    "1 | 87 | 121 122 123 | 71 72 74 | 136 137 138 | 149 150 151 152",
    "2 | 87 | 121 122 123 | 71 72 73 | 136 137 138 | 149 150 151 152",
    "3 | 88 | 127 128 129 | 71 73 0 | 142 143 144 | -1 -1 -1 -1",
    "4 | 88 | 127 128 129 | 71 72 73 | 142 143 144 | -1 -1 -1 -1",
    "5 | 88 | 127 128 129 | 71 72 73 | 142 143 144 | -1 -1 -1 -1",
    "6 | 89 | 118 119 120 | 74 75 76 | 133 134 135 | 145 146 147 148",
    "7 | 89 | 118 119 120 | 74 75 76 | 133 134 135 | 145 146 147 148",
    "8 | 89 | 118 119 120 | 74 75 76 | 133 134 135 | 145 146 147 148",
    "9 | 90 | 124 125 126 | 74 75 76 | 139 140 141 | -1 -1 -1 -1",
    "10 | 90 | 124 125 126 | 74 75 76 | 139 140 141 | -1 -1 -1 -1",
    "11 | 90 | 124 125 126 | 74 75 76 | 139 140 141 | -1 -1 -1 -1",
    "12 | 91 | 115 116 117 | 71 72 73 | 130 131 132 | -1 -1 -1 -1",
    "13 | 91 | 115 116 117 | 74 75 76 | 130 131 132 | -1 -1 -1 -1",
    "14 | 91 | 115 116 117 | 68 69 70 | 130 131 132 | -1 -1 -1 -1",
    "15 | 91 | 115 116 117 | 79 79 79 | 130 131 132 | 91 115 116 117",
    "16 | 91 | 115 116 117 | 65 66 67 | 130 131 132 | -1 -1 -1 -1",
};

// The 14 words of a documented row.
std::vector<int32_t> HitSoldier_Words(const char* row) {
    // The pipes only divide the columns for the eye; a number read from the stream would stop at
    // one, so each is turned into a blank first.
    std::string text(row);
    for (char& c : text) {
        if (c == '|') c = ' ';
    }
    std::istringstream in(text);
    // The leading part number is read and dropped, so index 0 of the result is w1. Row 3, for
    // example, gives 88 at index 0, 127 at index 1 and 14 words in all.
    int32_t part = 0;
    in >> part;
    // Nothing here checks the count of words; the callers either assert it or rely on the rows
    // having 14.
    std::vector<int32_t> words;
    int32_t w = 0;
    while (in >> w) words.push_back(w);
    return words;
}

// How many events of a type were sent to all since the log was cleared.
int HitSoldier_CountEvents(int32_t type) {
    // Counts from the shared log of sent events, so a test that wants the events of one step has
    // to clear the log just before that step.
    int n = 0;
    for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
        if (HumanAI_GetSentEvent(i)->type == type) n++;
    }
    return n;
}
// Returns the first event of the type in log order, or null when there is none. Later events of
// the same type go unseen, so the callers count separately where the number matters, and assert on
// null before they read a field.
const AIEvent* HitSoldier_FindEvent(int32_t type) {
    for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
        if (HumanAI_GetSentEvent(i)->type == type) return HumanAI_GetSentEvent(i);
    }
    return nullptr;
}

// The states the hit code leaves for (fall, stand, kneel, lie) belong to the
// posture code; the tests enter them through a table whose other kinds only
// take the state number, so that each case sees the transition it asked for.
void HitSoldier_TakeState(StateRecord* record, QTask* task) {
    (void)task;
    // The stub installs itself as the handler too. A following Update then runs this function
    // again and not the handler of the state that was just left.
    StateRecord_SetHandler(record, HitSoldier_TakeState);
}
// The table is static because the state record keeps the pointer after this function returns. Each
// call fills it again with the same entries.
const StateRecordFn* HitSoldier_EnterTable() {
    static StateRecordFn table[SOLDIER_KIND_COUNT];
    const StateRecordFn* soldier = HumanSoldier_GetEnterTable();
    for (int k = 0; k < SOLDIER_KIND_COUNT; k++) {
        // These are the kinds whose real enter functions run: 40 to 83 without a gap, and 101. A
        // transition to another kind, such as stand or kneel, ends in the stub with only the state
        // number changed.
        const bool mine = k == 40 || k == 41 || k == 42 || (k >= 43 && k <= 83) || k == 101;
        table[k] = mine ? soldier[k] : HitSoldier_TakeState;
    }
    return table;
}

// Fixture with one soldier, reached through task_, soldier_ and H(), and one trace that the shots
// share. The statistics, the death counter, the list of dead bodies and the event log live outside
// the fixture, so they are reset for each test; otherwise the expected counts would depend on
// which test ran before.
class SoldierHitTest : public stest::SoldierTest {
protected:
    void SetUp() override {
        // The base class has to run first, because the soldier behind Task() and H() is used in
        // the lines below.
        stest::SoldierTest::SetUp();
        HumanSoldierHit_ResetStats();
        HumanSoldierHit_SetDeathCounter(0);
        // The list may not exist, hence the test for null. Setting the count to zero forgets the
        // entries without touching the bodies themselves.
        if (QTaskList* dead = HumanSoldier_GetDeadBodies()) dead->count = 0;
        HumanAI_ClearSentEvents();
        task_ = Task();
        // Replaced only after the base set-up, so from here on every state the tests enter goes
        // through the mixed table.
        H()->State.enterTable = HitSoldier_EnterTable();
        trace_ = TraceResult{};
        trace_.hit = 1;
        trace_.reserved1 = -1;   // no bone: the upper body, refined by the direction
        trace_.object = task_;
        trace_.point = Vec3d{0.0, -200.0, 5000.0};
    }
    void TearDown() override {
        // Emptied before the base class tears down, so that no body of this test stays listed for
        // the next one.
        if (QTaskList* dead = HumanSoldier_GetDeadBodies()) dead->count = 0;
        stest::SoldierTest::TearDown();
    }
    HumanAI* Brain() { return brain_; }
    // Another soldier's body (a shooter, a thrower, an attacker) at a point.
    Human* MakeSoldierHuman(double x, double y, double z) { return &MakeSoldier(x, y, z)->human; }

    // A bullet travelling along +y into the soldier.
    void Shoot(float damage, WeaponType* weapon, QTask* shooter = nullptr, AmmoType* ammo = nullptr) {
        // The braces zero every field, so a field not set below is null or zero. The trace is
        // passed by address and stays valid because it is a member of the fixture.
        WeaponHitInfo hit{};
        hit.trace = &trace_;
        hit.damage = damage;
        // The soldier faces +y, so a bullet travelling along +y comes from behind.
        hit.direction = Vec3{0.0f, 1.0f, 0.0f};
        hit.shooter = shooter;
        hit.weapon = weapon;
        hit.ammo = ammo;
        // The handler is called directly, without a message being sent, so its effects can be
        // checked as soon as this returns.
        HumanSoldier_WeaponHitHandler(task_, &hit);
    }
    // The multiplier of the part the last hit found.
    float LastMultiplier() { return H()->damage.parts[H()->damage.lastHitBodyPart].multiplier; }
    void SetAllMultipliers(float m) {
        // Giving all parts the same factor makes the expected damage independent of which part the
        // handler picks from the trace.
        for (int p = 0; p < HUMANBODYPART_COUNT; p++) H()->damage.parts[p].multiplier = m;
    }
    // Goes through the state record, so the enter function from the table runs before this
    // returns.
    void Enter(int32_t kind) { StateRecord_SetState(&H()->State, task_, kind); }
    // Replaces the whole signal word. Bits left by an earlier hit or update are lost, which lets a
    // test state exactly what the handler sees.
    void Signal(uint32_t bits) { H()->State.bStateSignal = int32_t(bits); }
    // Runs the current state handler once with a signal word.
    void Update(uint32_t bits) {
        // The signal must be in place before the handler runs. The handler is read from the record
        // at the call, so it belongs to whichever state was entered last.
        Signal(bits);
        H()->State.handler(&H()->State, task_);
    }

    QTask* task_ = nullptr;
    TraceResult trace_{};
};

// --- The hit tables -------------------------------------------------------------------------

TEST_F(SoldierHitTest, ReactionWordsAreTheDocumentedOnes) {
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        const std::vector<int32_t> words = HitSoldier_Words(hitsoldier_partRows[p]);
        // Asserted, not just expected, because the loop below indexes the vector up to this count.
        ASSERT_EQ(words.size(), size_t(HUMAN_HIT_REACTION_WORDS)) << "part " << p;
        for (int w = 0; w < HUMAN_HIT_REACTION_WORDS; w++) {
            EXPECT_EQ(SoldierHitReactions[p][w], words[w]) << "part " << p << " word " << w + 1;
        }
    }
}

// Each block joins two sources: the damage multipliers come from the configuration item of that
// soldier type, while the reaction words are the same for all types.
TEST_F(SoldierHitTest, BuiltTableTakesTheSettingsMultipliersAndTheWords) {
    HumanAIConfig_BuildHitTable();
    for (int t = 0; t < SOLDIER_AI_TYPE_COUNT; t++) {
        const HumanHitTable* block = HumanSoldier_GetHitTable(t);
        ASSERT_NE(block, nullptr);
        const HumanAIConfigItem* item = HumanAIConfig_GetBaseItem(t);
        for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
            const std::vector<int32_t> words = HitSoldier_Words(hitsoldier_partRows[p]);
            if (item == nullptr) {
                EXPECT_EQ(block->rows[p].multiplier, 0.0f);
                EXPECT_EQ(block->rows[p].reactions[0], 0) << "a missing item leaves its block zero";
                // Without an item there are no multipliers to compare, and reading on would go
                // through the null pointer.
                continue;
            }
            EXPECT_EQ(block->rows[p].multiplier, item->values.damageMultipliers[p]);
            for (int w = 0; w < HUMAN_HIT_REACTION_WORDS; w++) EXPECT_EQ(block->rows[p].reactions[w], words[w]);
        }
    }
    // An index on either side of the valid types gives null and not a neighbouring block.
    EXPECT_EQ(HumanSoldier_GetHitTable(-1), nullptr);
    EXPECT_EQ(HumanSoldier_GetHitTable(6), nullptr);
}

TEST_F(SoldierHitTest, LegPartsAndDeathCauses) {
    // Parts 0 to 2 and 6 to 8 are the legs, the rows whose w1 is 87 or 89. The distinction matters
    // because a leg hit plays over the whole body and a hit elsewhere plays on the upper body.
    const bool legs[HUMANBODYPART_COUNT] = {true, true, true, false, false, false, true, true, true,
                                            false, false, false, false, false, false, false, false};
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) EXPECT_EQ(HumanSoldierHit_IsLegPart(p), legs[p]) << p;
    // Weapon class -> cause: 0 rifle -> 2, 1 pistol -> 3, 2 shotgun -> 1, anything else -> 4.
    const int32_t causes[][2] = {{0, 2}, {1, 3}, {2, 1}, {3, 4}, {4, 4}, {-1, 4}};
    // The mapping is not a plain offset: classes 0, 1 and 2 give 2, 3 and 1. The row with -1 shows
    // that a negative class also falls through to cause 4.
    for (const auto& c : causes) EXPECT_EQ(HumanSoldierHit_CauseOfClass(c[0]), c[1]) << c[0];
}

// --- Bullets --------------------------------------------------------------------------------

TEST_F(SoldierHitTest, SameTeamShotDoesNothingNotEvenBlood) {
    Human* friendBody = MakeSoldierHuman(0.0, -8192.0, 0.0);
    // Copying the team is what makes the shooter a friend; without it the shot could count as an
    // ordinary hit.
    friendBody->Team = H()->Team;
    Shoot(0.5f, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"), &friendBody->bone.model.base.obj.task);
    EXPECT_EQ(H()->damage.damage, 0.0f);
    // With no blood, no event and no signal bit, the shot is shown to be dropped entirely and not
    // merely reduced to zero damage.
    EXPECT_EQ(HumanSoldierHit_GetStats()->bloodSpawned, 0);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0);
    EXPECT_EQ(H()->State.bStateSignal & int32_t(SOLDIER_SIGNAL_HIT), 0);
}

TEST_F(SoldierHitTest, InvulnerableSoldierTakesNothing) {
    Brain()->isInvulnerable = 1;
    // No shooter is given, so the team rule cannot be what spares the soldier here.
    Shoot(0.5f, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
    EXPECT_EQ(H()->damage.damage, 0.0f);
    EXPECT_EQ(HumanSoldierHit_GetStats()->bloodSpawned, 0);
}

TEST_F(SoldierHitTest, KnifeIsNotMultipliedRifleIs) {
    // A factor of 2 makes the two weapons tell apart: the knife adds 0.1 as given, the rifle adds
    // 0.1 * 2 = 0.2, and the total becomes 0.3.
    SetAllMultipliers(2.0f);
    Shoot(0.1f, WeaponType_GetFromIDText("WEAPON_ID_KNIFE"));
    EXPECT_FLOAT_EQ(H()->damage.damage, 0.1f);
    // This second sum grows with the damage taken and is the one the hit reaction later compares
    // with its threshold.
    EXPECT_FLOAT_EQ(soldier_->vHitDamageSinceLoad, 0.1f);
    Shoot(0.1f, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
    EXPECT_FLOAT_EQ(H()->damage.damage, 0.3f);
    // Both shots use the same trace and direction, so they land on the same part and its own sum
    // equals the total of the body.
    EXPECT_FLOAT_EQ(H()->damage.parts[H()->damage.lastHitBodyPart].damage, 0.3f);
}

TEST_F(SoldierHitTest, WoundTellsTheAIAndSaysTheVoice) {
    SetAllMultipliers(1.0f);
    // The voice counter belongs to the brain and is not reset by the fixture, so only its growth
    // is compared.
    const int voices = Brain()->nVoiceCount;
    Shoot(0.2f, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
    EXPECT_NE(H()->State.bStateSignal & int32_t(SOLDIER_SIGNAL_HIT), 0);
    EXPECT_EQ(H()->isDead, 0);
    // Type, flags and range of one expected event; team and source are the same for all three and
    // are checked in the loop.
    struct Expected { int32_t type, flags; float range; };
    // At 4096 units to the metre the three ranges are 5 m, 30 m and 15 m, so one wound is
    // announced at three different distances.
    const Expected wounded[] = {{14, 34, 20480.0f}, {36, 419, 122880.0f}, {31, 1314, 61440.0f}};
    for (const Expected& x : wounded) {
        const AIEvent* e = HitSoldier_FindEvent(x.type);
        ASSERT_NE(e, nullptr) << x.type;
        EXPECT_EQ(e->flags, x.flags);
        EXPECT_EQ(e->range, x.range);
        EXPECT_EQ(e->team, H()->Team);
        EXPECT_EQ(e->source, task_);
    }
    EXPECT_EQ(HumanSoldierHit_GetStats()->deathVoices, 1);
    EXPECT_EQ(Brain()->nVoiceCount, voices + 1);
    // Only the nine characters of the prefix are compared, which leaves the rest of the voice name
    // open.
    EXPECT_EQ(std::strncmp(Brain()->szLastVoice, "ai_death_", 9), 0) << Brain()->szLastVoice;
}

TEST_F(SoldierHitTest, SecondHitKillsWithDeathCry) {
    SetAllMultipliers(1.0f);
    // The first hit leaves the soldier alive at 0.9. The log and the statistics are then cleared,
    // so what is counted below comes from the second shot alone.
    Shoot(0.9f, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
    HumanAI_ClearSentEvents();
    HumanSoldierHit_ResetStats();
    Shoot(0.2f, WeaponType_GetFromIDText("WEAPON_ID_PISTOL"));
    EXPECT_EQ(H()->isDead, 1);
    EXPECT_NE(H()->State.bStateSignal & int32_t(SOLDIER_SIGNAL_KILLED), 0);
    EXPECT_EQ(soldier_->eDeathCause, SOLDIER_DEATH_PISTOL);
    // This is the amount of the killing hit, 0.2, and not the total of 1.1. The choice of a flying
    // rifle death depends on it.
    EXPECT_FLOAT_EQ(soldier_->vDeathHitAmount, 0.2f);
    EXPECT_EQ(HitSoldier_CountEvents(AIEVENT_FRIENDLY_DYING), 1);
    const AIEvent* cry = HitSoldier_FindEvent(AIEVENT_DEATH_CRY);
    ASSERT_NE(cry, nullptr);
    // The death cry carries team -1, whereas the events of a wound carry the team of the soldier.
    EXPECT_EQ(cry->team, -1);
    EXPECT_EQ(cry->flags, 1314);
    EXPECT_EQ(cry->range, 20480.0f);
    EXPECT_EQ(HumanSoldierHit_GetStats()->deathVoices, 1);
    // A dead soldier takes nothing more.
    const float total = H()->damage.damage;
    Shoot(0.5f, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
    EXPECT_EQ(H()->damage.damage, total);
}

TEST_F(SoldierHitTest, SingleOverwhelmingHitDiesWithoutCryOrVoice) {
    SetAllMultipliers(1.0f);
    const int voices = Brain()->nVoiceCount;
    // One hit of 1.5 takes an unhurt soldier straight to death. The case before reached death in
    // two hits and had both cry and voice, so it is the earlier wound that makes the difference.
    Shoot(1.5f, WeaponType_GetFromIDText("WEAPON_ID_SHOTGUN"));
    EXPECT_EQ(H()->isDead, 1);
    EXPECT_EQ(soldier_->eDeathCause, SOLDIER_DEATH_SHOTGUN);
    EXPECT_EQ(HitSoldier_CountEvents(AIEVENT_DEATH_CRY), 0);
    // The friends are told of the death even when no cry is made.
    EXPECT_EQ(HitSoldier_CountEvents(AIEVENT_FRIENDLY_DYING), 1);
    EXPECT_EQ(HumanSoldierHit_GetStats()->deathVoices, 0);
    EXPECT_EQ(Brain()->nVoiceCount, voices);
}

TEST_F(SoldierHitTest, NonFiniteDamageChangesNothing) {
    // A NaN added to the total would stay there for good, and every comparison with the maximum
    // would then be false, so the soldier could no longer die of damage.
    Shoot(std::nanf(""), WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
    EXPECT_EQ(H()->damage.damage, 0.0f);
    EXPECT_EQ(H()->isDead, 0);
}

// --- Hit reactions ----------------------------------------------------------------------------

TEST_F(SoldierHitTest, FirstHitAtThresholdIsHeavyThenNormal) {
    // The reaction reads only the pose, the last part hit and the damage sum, so the test sets
    // them by hand and enters the state without a shot.
    H()->ePose = 0;
    H()->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    // 0.33 is the lowest value used here that gives the heavy reaction; the next test shows that
    // 0.32 does not.
    soldier_->vHitDamageSinceLoad = 0.33f;
    Enter(SOLDIERKIND_HIT);
    EXPECT_EQ(soldier_->isHeavyHitUsed, 1);
    EXPECT_EQ(H()->anim.nUpperAnimKind, 91);   // w1 of the chest
    EXPECT_EQ(H()->anim.nMainAnimKind, 103);   // the legs' tense pose while standing
    EXPECT_EQ(H()->isRotateUpperBody, 0);
    EXPECT_EQ(H()->isDisableDeltaTranslation, 1);
    // The damage sum is still 0.33. Only isHeavyHitUsed, set by the first entry, turns the second
    // reaction into a normal one.
    Enter(SOLDIERKIND_HIT);
    EXPECT_GE(H()->anim.nUpperAnimKind, 115);  // one of w2..w4
    EXPECT_LE(H()->anim.nUpperAnimKind, 117);
}

TEST_F(SoldierHitTest, BelowThresholdIsNormal) {
    H()->damage.lastHitBodyPart = HUMANBODYPART_LEFT_HAND;
    // Just under the threshold. The heavy reaction is not marked as used, so it remains available
    // for a later and stronger hit.
    soldier_->vHitDamageSinceLoad = 0.32f;
    Enter(SOLDIERKIND_HIT);
    EXPECT_EQ(soldier_->isHeavyHitUsed, 0);
    EXPECT_GE(H()->anim.nUpperAnimKind, 124);
    EXPECT_LE(H()->anim.nUpperAnimKind, 126);
}

TEST_F(SoldierHitTest, KneelingLegHitKeepsTheKneelingPose) {
    H()->ePose = 1;
    H()->damage.lastHitBodyPart = HUMANBODYPART_LEFT_LOWER_LEG;
    // Well below the threshold, so this is the normal reaction, and the legs keep kind 27 in place
    // of a standing leg reaction.
    soldier_->vHitDamageSinceLoad = 0.1f;
    Enter(SOLDIERKIND_HIT);
    EXPECT_EQ(H()->anim.nMainAnimKind, 27);
    // Kind 102 stands on the upper body here and again in the standing case below, so it does not
    // depend on the pose.
    EXPECT_EQ(H()->anim.nUpperAnimKind, 102);
    // The heavy leg reaction while kneeling is w11.
    soldier_->vHitDamageSinceLoad = 0.5f;
    H()->damage.lastHitBodyPart = HUMANBODYPART_RIGHT_FOOT;
    Enter(SOLDIERKIND_HIT);
    // The right foot lies in the rows with w1 = 87, whose w11 is 149; the other leg has 145 in
    // that place.
    EXPECT_EQ(H()->anim.nMainAnimKind, 149);
    // Standing, the heavy leg reaction is w1, over the whole body.
    soldier_->isHeavyHitUsed = 0;
    H()->ePose = 0;
    // isHeavyHitUsed was cleared above because the kneeling case had used it up. Without that,
    // this entry would give a normal reaction and not w1.
    Enter(SOLDIERKIND_HIT);
    EXPECT_EQ(H()->anim.nMainAnimKind, 87);
    EXPECT_EQ(H()->anim.nUpperAnimKind, 102);
}

// Each case enters a fresh reaction, runs one update with the given signal and looks at the
// resulting state. A result of SOLDIERKIND_HIT means either that the reaction goes on or that it
// started again.
TEST_F(SoldierHitTest, ReactionTransitions) {
    struct Case {
        int32_t part, pose;
        uint32_t signal;
        int32_t expected;
    };
    // The ground bit is part of every case but the two that expect a fall: without it the reaction
    // is broken off in favour of falling.
    const uint32_t G = SOLDIER_SIGNAL_GROUND;
    // The rows also fix the order of the tests. Killed wins over a new hit, a new hit wins over
    // the end of the animation, and crouch only chooses between kneel and stand once the reaction
    // has ended. Death goes to 71 when standing and to 55 when kneeling.
    const Case cases[] = {
        // Upper-body reactions (chest).
        {HUMANBODYPART_CHEST, 0, 0, SOLDIERKIND_FALL},
        {HUMANBODYPART_CHEST, 0, G | SOLDIER_SIGNAL_KILLED | SOLDIER_SIGNAL_HIT, 71},
        {HUMANBODYPART_CHEST, 1, G | SOLDIER_SIGNAL_KILLED, 55},
        {HUMANBODYPART_CHEST, 0, G | SOLDIER_SIGNAL_HIT | SOLDIER_SIGNAL_UPDONE, SOLDIERKIND_HIT},
        {HUMANBODYPART_CHEST, 0, G | SOLDIER_SIGNAL_UPDONE, SOLDIERKIND_STAND},
        {HUMANBODYPART_CHEST, 0, G | SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_CROUCH, SOLDIERKIND_KNEEL},
        {HUMANBODYPART_CHEST, 0, G | SOLDIER_SIGNAL_DONE, SOLDIERKIND_HIT},   // the upper body decides
        // Whole-body reactions (leg).
        {HUMANBODYPART_LEFT_FOOT, 0, 0, SOLDIERKIND_FALL},
        {HUMANBODYPART_LEFT_FOOT, 0, G | SOLDIER_SIGNAL_KILLED, 71},
        {HUMANBODYPART_LEFT_FOOT, 0, G | SOLDIER_SIGNAL_DONE, SOLDIERKIND_STAND},
        {HUMANBODYPART_LEFT_FOOT, 0, G | SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_CROUCH, SOLDIERKIND_KNEEL},
        {HUMANBODYPART_LEFT_FOOT, 0, G | SOLDIER_SIGNAL_UPDONE, SOLDIERKIND_HIT},  // the legs decide
    };
    for (const Case& c : cases) {
        H()->ePose = c.pose;
        H()->damage.lastHitBodyPart = c.part;
        // Marking the heavy reaction as used keeps every case on the normal one, whatever damage
        // sum is left from before.
        soldier_->isHeavyHitUsed = 1;
        Enter(SOLDIERKIND_HIT);
        Update(c.signal);
        EXPECT_EQ(H()->State.nStateState, c.expected) << "part " << c.part << " signal " << c.signal;
    }
}

TEST_F(SoldierHitTest, LyingHitIgnoresHitsForTwentyUpdates) {
    // The soldier starts lying, pose 2, and the enter function itself changes the pose to 0.
    H()->ePose = 2;
    Enter(SOLDIERKIND_LIE_HIT);
    EXPECT_EQ(H()->ePose, 0);
    EXPECT_EQ(H()->anim.nMainAnimKind, SOLDIERKIND_LIE_HIT);
    const uint32_t G = SOLDIER_SIGNAL_GROUND;
    // During these updates a hit signal only advances the step counter. It does not restart the
    // animation, so rapid fire cannot hold the soldier at its first frames.
    for (int i = 0; i < SOLDIERHIT_LIE_HIT_STEPS; i++) {
        Update(G | SOLDIER_SIGNAL_HIT);
        EXPECT_EQ(soldier_->nLieHitSteps, i + 1);
    }
    Update(G | SOLDIER_SIGNAL_HIT);
    EXPECT_EQ(H()->State.nStateState, SOLDIERKIND_LIE_HIT);
    EXPECT_EQ(soldier_->nLieHitSteps, 0) << "the 21st update with a hit starts the lying hit again";
    // After the restart the counter stands at 0 again, yet the end of the animation is obeyed at
    // once; only hits are held off by the counter.
    Update(G | SOLDIER_SIGNAL_DONE);
    EXPECT_EQ(H()->State.nStateState, SOLDIERKIND_LIE);
    EXPECT_EQ(H()->isRotateUpperBody, 1);
    // The state was left for the lying one, so the reaction has to be entered anew before the next
    // signal is tried.
    Enter(SOLDIERKIND_LIE_HIT);
    // Death is not held off by the step counter either: the first update already leads to the
    // lying death.
    Update(G | SOLDIER_SIGNAL_KILLED);
    EXPECT_EQ(H()->State.nStateState, 45);
}

// --- Deaths -----------------------------------------------------------------------------------

TEST_F(SoldierHitTest, FourPistolDeathsCycleWithTheCounterShared) {
    // The animation is picked by the shared counter: values 0, 1, 2 and 3 give 65, 66, 67 and 71
    // in turn. The order matters and relies on the reset in SetUp.
    const int32_t expected[] = {65, 66, 67, 71};
    for (int32_t kind : expected) {
        // A new soldier for each death shows that the counter is common to all soldiers and not
        // kept in each of them.
        HumanSoldier* s = MakeSoldier(0.0, 0.0, 0.0);
        s->eDeathCause = SOLDIER_DEATH_PISTOL;
        s->human.damage.lastHitBodyPart = HUMANBODYPART_CHEST;
        s->human.killDirection = Vec3{0.0f, 1.0f, 0.0f};
        // The state asked for is 71 each time; only the animation kind varies. State number and
        // animation kind therefore must not be taken for the same thing in a standing death.
        StateRecord_SetState(&s->human.State, &s->human.bone.model.base.obj.task, 71);
        EXPECT_EQ(s->human.anim.nMainAnimKind, kind);
        EXPECT_EQ(s->human.State.nStateState, 71);
        // A pistol pushes 204 along the hit and 136 up.
        EXPECT_NEAR(s->human.tSpeed.y, 204.0f, 1e-3);
        EXPECT_NEAR(s->human.tSpeed.z, 136.0f, 1e-3);
    }
    EXPECT_EQ(HumanSoldierHit_GetDeathCounter(), 4);
    // A head hit takes the counter modulo 3.
    soldier_->eDeathCause = SOLDIER_DEATH_OTHER;
    // The counter stands at 4 after the four pistol deaths, and 4 modulo 3 is 1, which selects the
    // second of the head animations, 66.
    H()->damage.lastHitBodyPart = HUMANBODYPART_HEAD;
    Enter(71);
    EXPECT_EQ(H()->anim.nMainAnimKind, 66);
    EXPECT_EQ(H()->tSpeed.z, 0.0f) << "cause 4 pushes nothing";
    // 10 is the last value of the cycle: it selects 78, and the counter then goes back to 0 and
    // not on to 11.
    HumanSoldierHit_SetDeathCounter(10);
    H()->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    Enter(71);
    EXPECT_EQ(H()->anim.nMainAnimKind, 78);
    EXPECT_EQ(HumanSoldierHit_GetDeathCounter(), 0);
}

TEST_F(SoldierHitTest, BlastFromTheFrontThrowsBack) {
    // The soldier faces +y (identity orientation); a blast in front pushes along -y.
    soldier_->eDeathCause = SOLDIER_DEATH_EXPLOSION;
    // The length of 3 is deliberate. The speed below is still 680, so the push uses only the
    // direction and is not scaled by the length of the vector.
    H()->killDirection = Vec3{0.0f, -3.0f, 0.0f};
    Enter(71);
    const int32_t kind = H()->anim.nMainAnimKind;
    // Two animations are allowed for this death, so the test accepts either and does not depend on
    // how it is chosen.
    EXPECT_TRUE(kind == 80 || kind == 81) << kind;
    EXPECT_NEAR(H()->tSpeed.y, -680.0f, 1e-3);
    EXPECT_NEAR(H()->tSpeed.z, 272.0f, 1e-3);
    EXPECT_NEAR(H()->tSpeed.x, 0.0f, 1e-3);
    EXPECT_EQ(H()->stepHeight, 8192.0f);
    EXPECT_EQ(H()->eHumanCameraMode, 3);
    // The orientation stays free in a standing death, while the kneeling and lying deaths lock it.
    EXPECT_EQ(H()->isLockOrientation, 0);
    EXPECT_NE(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, 0u);
    ASSERT_NE(H()->anim.pMainAnimController, nullptr);
    EXPECT_NE(H()->anim.pMainAnimController->head.flags & ANIMCONTROLLER_NOROOTMOTION, 0u);
    // A looping death would wrap back to its first frame; without the flag the animation stays at
    // its end.
    EXPECT_EQ(H()->anim.pMainAnimController->head.flags & ANIMCONTROLLER_LOOP, 0u);
    // The body is listed as soon as the death state is entered, not when the animation has
    // finished.
    EXPECT_TRUE(QTaskList_Find(HumanSoldier_GetDeadBodies(), task_, nullptr));
}

TEST_F(SoldierHitTest, BlastFromBehindAndShotgun) {
    HumanSoldier* back = MakeSoldier(0.0, 0.0, 0.0);
    back->eDeathCause = SOLDIER_DEATH_EXPLOSION;
    // The push along +y, the way the soldier faces, means the blast was behind, which gives the
    // single kind 82.
    back->human.killDirection = Vec3{0.0f, 1.0f, 0.0f};
    StateRecord_SetState(&back->human.State, &back->human.bone.model.base.obj.task, 71);
    EXPECT_EQ(back->human.anim.nMainAnimKind, 82);
    HumanSoldier* gun = MakeSoldier(0.0, 0.0, 0.0);
    gun->eDeathCause = SOLDIER_DEATH_SHOTGUN;
    gun->human.killDirection = Vec3{0.0f, 1.0f, 0.0f};
    StateRecord_SetState(&gun->human.State, &gun->human.bone.model.base.obj.task, 71);
    EXPECT_EQ(gun->human.anim.nMainAnimKind, 68);
    // A shotgun pushes 680 along the hit, as much as a blast and more than three times the 204 of
    // a pistol.
    EXPECT_NEAR(gun->human.tSpeed.y, 680.0f, 1e-3);
    soldier_->eDeathCause = SOLDIER_DEATH_SHOTGUN;
    H()->killDirection = Vec3{0.0f, -1.0f, 0.0f};
    Enter(71);
    // From the front the shotgun uses 81, one of the two kinds of a frontal blast; from behind it
    // has 68.
    EXPECT_EQ(H()->anim.nMainAnimKind, 81);
}

TEST_F(SoldierHitTest, BlastFromFrontTest) {
    const Vec3 zero{0.0f, 0.0f, 0.0f};
    // With no direction at all there is nothing pointing forward, and the answer falls on the side
    // of the front, as it does for an exactly sideways push.
    EXPECT_TRUE(HumanSoldier_IsBlastFromFront(&zero, soldier_));
    const Vec3 backward{0.0f, -1.0f, 0.0f};
    // A value the function would not produce, so that the check below proves it was written.
    H()->avChannel[0] = 5.0f;
    EXPECT_TRUE(HumanSoldier_IsBlastFromFront(&backward, soldier_));
    // Straight back: angle pi from forward, plus pi: the turn is -2.
    EXPECT_NEAR(H()->avChannel[0], -2.0f, 1e-5);
    // A length of 2 gives the same turn as a unit vector would; only the angle counts.
    const Vec3 forward{0.0f, 2.0f, 0.0f};
    EXPECT_FALSE(HumanSoldier_IsBlastFromFront(&forward, soldier_));
    EXPECT_NEAR(H()->avChannel[0], 0.0f, 1e-6);
    const Vec3 left{-1.0f, 1.0f, 0.0f};   // 45 degrees to the left: angle +pi/4
    EXPECT_FALSE(HumanSoldier_IsBlastFromFront(&left, soldier_));
    // The turn is minus the angle divided by pi: pi/4 gives -0.25. For a push from the front pi is
    // added to the angle first, which is how straight back becomes -(pi + pi) / pi = -2.
    EXPECT_NEAR(H()->avChannel[0], -0.25f, 1e-5);
    const Vec3 side{1.0f, 0.0f, 0.0f};    // exactly sideways counts as from the front
    EXPECT_TRUE(HumanSoldier_IsBlastFromFront(&side, soldier_));
}

TEST_F(SoldierHitTest, FlyingRifleDeath) {
    // A rifle hit of more than 2 from the front on the chest flies 30 % of the time;
    // with the random draw below 0.3 it flies.
    int flying = 0, other = 0;
    // With a chance of 0.3 about 12 of 40 soldiers fly. That none does has a chance of 0.7 to the
    // 40th, below one in a million, so the two counts can be compared without fixing the random
    // numbers.
    for (int i = 0; i < 40; i++) {
        HumanSoldier* s = MakeSoldier(0.0, 0.0, 0.0);
        s->eDeathCause = SOLDIER_DEATH_RIFLE;
        s->vDeathHitAmount = 2.5f;
        s->human.damage.lastHitBodyPart = HUMANBODYPART_CHEST;
        s->human.killDirection = Vec3{0.0f, -1.0f, 0.0f};
        StateRecord_SetState(&s->human.State, &s->human.bone.model.base.obj.task, 71);
        if (s->human.anim.nMainAnimKind == 64) {
            flying++;
            // The flying death has its own, stronger push: 1088 along the hit and 544 up, against
            // 136 up for the ordinary rifle death.
            EXPECT_NEAR(s->human.tSpeed.y, -1088.0f, 1e-3);
            EXPECT_NEAR(s->human.tSpeed.z, 544.0f, 1e-3);
        } else {
            other++;
            EXPECT_NEAR(s->human.tSpeed.z, 136.0f, 1e-3);
        }
        // The soldier is deleted only after its speeds and animation have been read, so the 40
        // bodies do not pile up in one place.
        Task_Delete(&s->human.bone.model.base.obj.task);
    }
    EXPECT_GT(flying, 0);
    EXPECT_GT(other, flying);
    // Exactly 2.0 never flies.
    for (int i = 0; i < 10; i++) {
        HumanSoldier* s = MakeSoldier(0.0, 0.0, 0.0);
        s->eDeathCause = SOLDIER_DEATH_RIFLE;
        // The limit itself is excluded. Ten draws are made because a single one would stay on the
        // ground seven times in ten even if flying were allowed.
        s->vDeathHitAmount = 2.0f;
        s->human.damage.lastHitBodyPart = HUMANBODYPART_HEAD;
        s->human.killDirection = Vec3{0.0f, -1.0f, 0.0f};
        StateRecord_SetState(&s->human.State, &s->human.bone.model.base.obj.task, 71);
        EXPECT_NE(s->human.anim.nMainAnimKind, 64);
        Task_Delete(&s->human.bone.model.base.obj.task);
    }
}

TEST_F(SoldierHitTest, KneelingAndLyingDeaths) {
    Enter(55);
    EXPECT_EQ(H()->State.nStateState, 55);
    // As in the standing death, the state stays 55 while the animation is one of several, here 55
    // to 60.
    EXPECT_GE(H()->anim.nMainAnimKind, 55);
    EXPECT_LE(H()->anim.nMainAnimKind, 60);
    EXPECT_EQ(H()->ePose, 1);
    EXPECT_EQ(H()->isLockOrientation, 1);
    EXPECT_EQ(H()->stepHeight, 8192.0f);
    HumanSoldier* lying = MakeSoldier(0.0, 0.0, 0.0);
    StateRecord_SetState(&lying->human.State, &lying->human.bone.model.base.obj.task, 45);
    // The lying death has one animation, 43, though its state is 45.
    EXPECT_EQ(lying->human.anim.nMainAnimKind, 43);
    EXPECT_EQ(lying->human.ePose, 2);
    // A lying body gets a step height of 0, where the kneeling and standing deaths set 8192.
    EXPECT_EQ(lying->human.stepHeight, 0.0f);
    EXPECT_EQ(lying->human.isLockOrientation, 1);
}

TEST_F(SoldierHitTest, DyingThenDeadThenSettled) {
    Enter(71);
    // Entering the death may send events of its own; they are cleared so that the ground impact
    // can only come from the updates below.
    HumanAI_ClearSentEvents();
    Update(SOLDIER_SIGNAL_GROUND);
    EXPECT_EQ(soldier_->eDyingStage, SOLDIER_DYING_ANIMATING);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0);
    // The impact event is sent when the animation reports its end, not on entry and not while it
    // still runs.
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_DONE);
    const AIEvent* impact = HitSoldier_FindEvent(AIEVENT_GROUNDIMPACT);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->flags, 1090);
    EXPECT_EQ(impact->range, 20480.0f);
    EXPECT_EQ(impact->team, -1);
    // The end of the animation is not enough. With the body unsettled the pose and the done flag
    // change, but the stage stays at animating until isBodySettled is set.
    H()->isBodySettled = 0;
    Update(0);
    EXPECT_EQ(H()->ePose, 2);
    EXPECT_EQ(H()->isDeathAnimationDone, 1);
    EXPECT_EQ(soldier_->eDyingStage, SOLDIER_DYING_ANIMATING);
    H()->isBodySettled = 1;
    Update(0);
    EXPECT_EQ(soldier_->eDyingStage, SOLDIER_DYING_DEAD);
}

TEST_F(SoldierHitTest, DeadBodyReturnsAtTheLastFrame) {
    // The dead state takes over the animation kind it finds and does not choose one. 73 is put
    // there first so that keeping it can be seen.
    H()->anim.nMainAnimKind = 73;
    Enter(SOLDIERKIND_DEAD);
    EXPECT_EQ(H()->State.nStateState, SOLDIERKIND_DEAD);
    EXPECT_EQ(H()->anim.nMainAnimKind, 73);
    AnimController* main = H()->anim.pMainAnimController;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->animation, nullptr);
    // At its end: a death animation stays there; one that loops has wrapped to its start.
    if ((main->head.flags & ANIMCONTROLLER_LOOP) == 0) {
        // The position is compared with the length of the controller, so the body lies in its
        // final pose without the death being played again.
        EXPECT_EQ(main->position, AnimController_GetLength(main));
    } else {
        EXPECT_EQ(main->position, 0);
    }
    EXPECT_EQ(H()->isLockOrientation, 1);
    EXPECT_EQ(H()->eHumanCameraMode, 3);
    EXPECT_TRUE(QTaskList_Find(HumanSoldier_GetDeadBodies(), task_, nullptr));
    Enter(SOLDIERKIND_DEAD);
    EXPECT_EQ(HumanSoldier_GetDeadBodies()->count, 1) << "a body is listed once";
}

TEST_F(SoldierHitTest, DeathDropsTheHeldWeapon) {
    Arm("WEAPON_ID_RIFLE");
    // The two assertions make sure there is a weapon to drop; otherwise the count below would not
    // say anything about the drop.
    ASSERT_NE(H()->pWeaponHandler, nullptr);
    ASSERT_NE(WeaponHandler_GetActiveWeaponType(H()->pWeaponHandler), nullptr);
    // The pickup counter runs on across tests, so only the difference is used.
    const int before = GunPickup_GetCreateCount();
    Enter(71);
    EXPECT_EQ(GunPickup_GetCreateCount(), before + 1);
    ASSERT_NE(GunPickup_GetLastRequest(), nullptr);
    // The handler still reports the weapon as active after the drop, which is why it can be asked
    // here.
    EXPECT_EQ(GunPickup_GetLastRequest()->weaponType, WeaponHandler_GetActiveWeaponType(H()->pWeaponHandler));
}

TEST_F(SoldierHitTest, GrenadeCarrierDropsAGrenadeButNeverAFlash) {
    Arm("WEAPON_ID_RIFLE");
    Brain()->isGrenadeCarrier = 1;
    WeaponType* grenade = WeaponType_GetFromIDText("WEAPON_ID_GRENADE");
    WeaponType* flash = WeaponType_GetFromIDText("WEAPON_ID_FLASHBANG");
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(flash, nullptr);
    int grenades = 0, flashes = 0;
    // The same soldier is used 24 times, half of them with a grenade and half with a flashbang, by
    // calling the preparation directly and not through a death.
    for (int i = 0; i < 24; i++) {
        Brain()->nGrenadeWeaponID = (i % 2) == 0 ? grenade->id : flash->id;
        const int before = GunPickup_GetCreateCount();
        HumanSoldier_PrepareWeaponsForDeath(soldier_);
        const int made = GunPickup_GetCreateCount() - before;
        // One pickup is the held weapon alone; two mean that something extra was dropped, and the
        // last request is then that extra one.
        if (made == 2) {
            if (GunPickup_GetLastRequest()->weaponType == flash) flashes++;
            if (GunPickup_GetLastRequest()->weaponType == grenade) grenades++;
        }
    }
    // One dropped grenade in the 12 tries is enough, so the test does not demand a drop every
    // time.
    EXPECT_GT(grenades, 0);
    EXPECT_EQ(flashes, 0);
}

// --- Blasts, blows and flashes ------------------------------------------------------------------

TEST_F(SoldierHitTest, BlastKillsOnceAndShakesTheView) {
    // Needed for the blast to count at all; the next test shows that it does nothing to a soldier
    // outside the world.
    H()->isInWorld = 1;
    SetAllMultipliers(1.0f);
    // One metre in front of the soldier and one metre up. The record holds only the address, so
    // this variable must outlive the calls below.
    const Vec3d centre{0.0, 4096.0, 4096.0};
    ExplosionHitInfo blast{};
    blast.record.centre = &centre;
    blast.record.damage = 5.0f;
    blast.record.innerRadius = 8192.0f;
    blast.record.falloff = 8192.0f;
    blast.constant = 90;
    blast.ownerTeam = -1;
    HumanSoldier_ExplosionHitHandler(task_, &blast);
    EXPECT_EQ(H()->isDead, 1);
    EXPECT_EQ(soldier_->eDeathCause, SOLDIER_DEATH_EXPLOSION);
    EXPECT_EQ(soldier_->vDeathHitAmount, 5.0f);
    EXPECT_EQ(H()->damage.lastHitBodyPart, HUMANBODYPART_CHEST);
    // The direction runs from the centre to the body, 0 - 4096 = -4096 along y, and is stored at
    // full length.
    EXPECT_NEAR(H()->killDirection.y, -4096.0f, 1e-3);
    EXPECT_NE(H()->State.bStateSignal & int32_t(SOLDIER_SIGNAL_KILLED), 0);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0) << "a blast tells the AI itself";
    HumanView* view = reinterpret_cast<HumanView*>(H()->pHumanView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->vShakeFactor, 1.0f);
    // The range of 204.8 is 0.05 m and the angle on the next line is 1.5 degrees in radians. The
    // time is one divided by blast.constant, 1 / 90.
    EXPECT_NEAR(view->vShakeRange, 204.8f, 1e-3);
    EXPECT_NEAR(view->vShakeAngle, 0.02617994f, 1e-6);
    EXPECT_NEAR(view->vShakeTime, 1.0f / 90.0f, 1e-6);
    const float total = H()->damage.damage;
    HumanSoldier_ExplosionHitHandler(task_, &blast);
    EXPECT_EQ(H()->damage.damage, total) << "a dead body takes no second kill";
}

TEST_F(SoldierHitTest, FriendsGrenadeAndOutOfWorldSpare) {
    const Vec3d centre{0.0, 4096.0, 4096.0};
    ExplosionHitInfo blast{};
    blast.record.centre = &centre;
    blast.record.damage = 5.0f;
    blast.record.innerRadius = 8192.0f;
    blast.record.falloff = 8192.0f;
    blast.constant = 90;
    H()->isInWorld = 0;
    HumanSoldier_ExplosionHitHandler(task_, &blast);
    EXPECT_EQ(H()->damage.damage, 0.0f);
    // Back in the world, so that the team of the thrower is what spares the soldier in the second
    // half.
    H()->isInWorld = 1;
    Human* thrower = MakeSoldierHuman(0.0, -8192.0, 0.0);
    blast.owner = &thrower->bone.model.base.obj.task;
    blast.ownerTeam = H()->Team;
    HumanSoldier_ExplosionHitHandler(task_, &blast);
    EXPECT_EQ(H()->damage.damage, 0.0f);
}

TEST_F(SoldierHitTest, BlowFromBehindLandsOnTheBackAndCries) {
    Human* attacker = MakeSoldierHuman(0.0, -4096.0, 0.0);   // behind a soldier facing +y
    SetAllMultipliers(1.0f);
    // Only the back has the factor 2, so a total of 0.2 * 2 = 0.4 proves that the blow was counted
    // on the back and not on another part.
    H()->damage.parts[HUMANBODYPART_BACK].multiplier = 2.0f;
    HumanCloseCombatData blow{0.2f, &attacker->bone.model.base.obj.task};
    HumanSoldier_CloseCombatDamageHandler(task_, &blow);
    EXPECT_EQ(H()->damage.lastHitBodyPart, HUMANBODYPART_BACK);
    EXPECT_FLOAT_EQ(H()->damage.damage, 0.4f);
    EXPECT_NE(H()->State.bStateSignal & int32_t(SOLDIER_SIGNAL_HIT), 0);
    const AIEvent* cry = HitSoldier_FindEvent(AIEVENT_WOUNDED_CRY);
    ASSERT_NE(cry, nullptr);
    EXPECT_EQ(cry->team, 1);
    EXPECT_EQ(cry->flags, 1314);
    EXPECT_EQ(cry->range, 61440.0f);
    // The source is the attacker, not the struck soldier, unlike the events a bullet wound sends.
    EXPECT_EQ(cry->source, &attacker->bone.model.base.obj.task);
    // From the front: the chest; a killing blow is cause 4.
    Human* front = MakeSoldierHuman(0.0, 4096.0, 0.0);
    HumanCloseCombatData kill{2.0f, &front->bone.model.base.obj.task};
    HumanSoldier_CloseCombatDamageHandler(task_, &kill);
    EXPECT_EQ(H()->damage.lastHitBodyPart, HUMANBODYPART_CHEST);
    EXPECT_EQ(H()->isDead, 1);
    EXPECT_EQ(soldier_->eDeathCause, SOLDIER_DEATH_OTHER);
    // The blow that kills is recorded alone, 2.0, although the damage has reached 2.4 by then.
    EXPECT_EQ(soldier_->vDeathHitAmount, 2.0f);
    // Invulnerable: no damage, still the cry.
    HumanSoldier* other = MakeSoldier(0.0, 0.0, 0.0);
    HumanAI_FromTask(other->human.pHumanAI)->isInvulnerable = 1;
    // Cleared so that the single cry counted below belongs to this blow and not to the two before
    // it.
    HumanAI_ClearSentEvents();
    HumanSoldier_CloseCombatDamageHandler(&other->human.bone.model.base.obj.task, &blow);
    EXPECT_EQ(other->human.damage.damage, 0.0f);
    EXPECT_EQ(HitSoldier_CountEvents(AIEVENT_WOUNDED_CRY), 1);
}

// What the soldier's own brain was told (recorded while a test listens).
std::vector<AIEvent>& HitSoldier_BrainEvents() {
    // A handler is a plain function with no data of its own, so the record lives in a static that
    // both the handler and the tests can reach. It is shared by all tests and is cleared by each
    // listener.
    static std::vector<AIEvent> events;
    return events;
}
// The brain each recorded event reached, in the same order.
std::vector<QTask*>& HitSoldier_BrainEventTargets() {
    static std::vector<QTask*> targets;
    return targets;
}
void HitSoldier_RecordBrainEvent(QTask* task, void* data) {
    // An event without data is skipped before either list is touched, which keeps the two lists at
    // equal length.
    if (data == nullptr) return;
    // The event is copied, so it can be read after the sender has returned.
    HitSoldier_BrainEvents().push_back(*static_cast<const AIEvent*>(data));
    HitSoldier_BrainEventTargets().push_back(task);
}
// Listens to what brains are told for the life of the object.
struct HitSoldierBrainListener {
    HitSoldierBrainListener() {
        // The old handler has to be fetched before it is replaced, or there would be nothing to
        // restore.
        old = QTask_GetHandler(HumanAISendEvent_Event, HumanAI_Type);
        HitSoldier_BrainEvents().clear();
        HitSoldier_BrainEventTargets().clear();
        // Set for the whole type, so every brain is heard. While it is in place the brains only
        // have the event recorded and do not react to it.
        TaskType_SetHandler(HumanAI_Type, HumanAISendEvent_Event, HitSoldier_RecordBrainEvent);
    }
    // Restoring in the destructor also covers a test that leaves early at a failed assertion.
    ~HitSoldierBrainListener() { TaskType_SetHandler(HumanAI_Type, HumanAISendEvent_Event, old); }
    QTaskHandler old;
};

TEST_F(SoldierHitTest, BlowCryReachesTheOwnBrain) {
    // Created before the blow, since events sent earlier would not be recorded.
    HitSoldierBrainListener listen;
    Human* attacker = MakeSoldierHuman(0.0, -4096.0, 0.0);
    HumanCloseCombatData blow{0.1f, &attacker->bone.model.base.obj.task};
    HumanSoldier_CloseCombatDamageHandler(task_, &blow);
    // The cry goes to every brain and once more to the struck soldier's own.
    int own = 0;
    ASSERT_FALSE(HitSoldier_BrainEvents().empty());
    for (size_t i = 0; i < HitSoldier_BrainEvents().size(); i++) {
        EXPECT_EQ(HitSoldier_BrainEvents()[i].type, AIEVENT_WOUNDED_CRY);
        if (HitSoldier_BrainEventTargets()[i] == H()->pHumanAI) own++;
    }
    // Two because the own brain is among all the brains that hear the cry and is then told once
    // more directly.
    EXPECT_EQ(own, 2);
}

TEST_F(SoldierHitTest, FlashInFrontWithinRangeDazzlesTheBrain) {
    HitSoldierBrainListener listen;
    struct Case {
        double x, y;
        float range;
        bool told;
    };
    const Case cases[] = {
        {0.0, 8192.0, 16384.0f, true},    // 2 m ahead, range 4 m
        {0.0, 20480.0, 16384.0f, false},  // 5 m ahead: out of range
        {0.0, -8192.0, 16384.0f, false},  // behind
        {8192.0, 0.0, 16384.0f, true},    // exactly aside counts (not behind)
    };
    for (const Case& c : cases) {
        // Each position is judged alone; without this the events of the earlier cases would add
        // up.
        HitSoldier_BrainEvents().clear();
        const Vec3d at{c.x, c.y, 0.0};
        FlashBangInfo flash{&at, c.range, 0};
        HumanSoldier_FlashBangHandler(task_, &flash);
        // Asserted because the event at index 0 is read below when one is expected.
        ASSERT_EQ(HitSoldier_BrainEvents().size(), c.told ? 1u : 0u) << c.x << " " << c.y;
        if (c.told) {
            const AIEvent& e = HitSoldier_BrainEvents()[0];
            EXPECT_EQ(e.type, AIEVENT_FLASHBANG);
            EXPECT_EQ(e.flags, 67);
            EXPECT_EQ(e.range, c.range);
            EXPECT_EQ(e.team, 0);
            EXPECT_EQ(e.source, nullptr);
        }
    }
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0) << "a flash tells only the soldier's brain";
}

// --- Silent kill --------------------------------------------------------------------------------

TEST_F(SoldierHitTest, SilentKillIsDeadAtOnce) {
    Arm("WEAPON_ID_RIFLE");
    const int before = GunPickup_GetCreateCount();
    // Entering the state is itself the kill: no hit handler has run, yet the checks below find the
    // soldier dead.
    Enter(SOLDIERKIND_SILENT_KILL_VICTIM);
    EXPECT_EQ(H()->isDead, 1);
    // The damage is raised to the maximum, so the total agrees with isDead although nothing was
    // hit.
    EXPECT_EQ(H()->damage.damage, H()->damage.maxDamage);
    // The stage goes straight to dead and skips the animating stage of the other deaths.
    EXPECT_EQ(soldier_->eDyingStage, SOLDIER_DYING_DEAD);
    EXPECT_EQ(H()->isBodySettled, 1);
    EXPECT_EQ(H()->shadowOverride, 1);
    EXPECT_EQ(H()->anim.nMainAnimKind, SOLDIERKIND_SILENT_KILL_VICTIM);
    EXPECT_EQ(GunPickup_GetCreateCount(), before + 1);
    EXPECT_TRUE(QTaskList_Find(HumanSoldier_GetDeadBodies(), task_, nullptr));
    AnimController* main = H()->anim.pMainAnimController;
    ASSERT_NE(main, nullptr);
    // One tick past the limit, so that the next update unsettles the body, which had counted as
    // settled since the entry.
    main->position = SOLDIERHIT_SILENT_KILL_SETTLE_TICKS + 1;
    Update(SOLDIER_SIGNAL_GROUND);
    EXPECT_EQ(H()->isBodySettled, 0);
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_DONE);
    // Once the animation ends the victim goes on to the ordinary dead state.
    EXPECT_EQ(H()->State.nStateState, SOLDIERKIND_DEAD);
}

TEST_F(SoldierHitTest, SilentKillOfferFromBehindOnly) {
    H()->isInWorld = 1;
    H()->Team = HUMAN_TEAM_BAD;
    Human* player = MakeSoldierHuman(0.0, -4096.0, 0.0);
    // The offsets of the cases are added to this centre, so they do not depend on where the origin
    // of the body lies.
    Vec3d centre;
    BoneObj_GetCentreWorld(&H()->bone, &centre);
    struct Case {
        double x, y;
        bool offered;
    };
    // In metres the points are about 0.73 behind or ahead, and 0.49 or 0.78 to the side, so the
    // sideways limit lies between the last two.
    const Case cases[] = {
        {0.0, -3000.0, true},    // behind, on the back line
        {2000.0, -3000.0, true}, // behind, 0.49 m aside
        {3200.0, -3000.0, false},// too far aside
        {0.0, 3000.0, false},    // in front
    };
    for (const Case& c : cases) {
        // A new query for each case, so an answer from the case before cannot be mistaken for this
        // one.
        HumanActivateQuery q{};
        q.human = &player->bone.model.base.obj.task;
        q.eyePosition = Vec3d{centre.x + c.x, centre.y + c.y, centre.z};
        // The activator looks at the soldier's centre.
        const float fy = c.y < 0.0 ? 1.0f : -1.0f;
        q.eyeOrientation = Matrix33{};
        // The values 1, 1, 1 on the diagonal look along +y. With -1, -1, 1 the view is turned half
        // round about the vertical axis and looks along -y.
        q.eyeOrientation.m[0] = fy; q.eyeOrientation.m[4] = fy; q.eyeOrientation.m[8] = 1.0f;
        q.coneHorizontal = HUMAN_ACTIVATE_CONE_PLAYER;
        q.coneVertical = HUMAN_ACTIVATE_CONE_PLAYER;
        q.range = HUMAN_ACTIVATE_RANGE;
        HumanSoldier_EvaluateActivateHandler(task_, &q);
        EXPECT_EQ(q.answer == task_, c.offered) << c.x << " " << c.y;
    }
    int32_t answer = 0;
    HumanSoldier_GetActivateHandler(task_, &answer);
    EXPECT_EQ(answer, 13);
    // A dead soldier or one of the good team is not offered.
    H()->Team = HUMAN_TEAM_GOOD;
    HumanActivateQuery q{};
    q.human = &player->bone.model.base.obj.task;
    q.eyePosition = Vec3d{centre.x, centre.y - 3000.0, centre.z};
    q.eyeOrientation.m[0] = 1.0f; q.eyeOrientation.m[4] = 1.0f; q.eyeOrientation.m[8] = 1.0f;
    q.coneHorizontal = HUMAN_ACTIVATE_CONE_PLAYER;
    q.range = HUMAN_ACTIVATE_RANGE;
    HumanSoldier_EvaluateActivateHandler(task_, &q);
    EXPECT_EQ(q.answer, nullptr);
}

// --- Shadow -------------------------------------------------------------------------------------

TEST_F(SoldierHitTest, ShadowIndoorsWithoutGraph) {
    ShadowInfo info{};
    // Both flags start at 1, so that a cleared enabled flag is clearly the work of the handler.
    info.drawn = 1;
    info.enabled = 1;
    H()->isShadow = 1;
    H()->simpleShadow = 0;
    HumanSoldier_GetShadowInfoHandler(task_, &info);
    EXPECT_EQ(info.enabled, 0) << "a brain without a graph is indoors";
    EXPECT_EQ(H()->simpleShadow, 0) << "a volume and no blood pool: no simple shadow";
    // The blood pool alone changes the result: the same soldier and the same query now get the
    // simple shadow.
    H()->isBloodPoolPlaced = 1;
    HumanSoldier_GetShadowInfoHandler(task_, &info);
    EXPECT_EQ(H()->simpleShadow, 1);
    EXPECT_EQ(info.boneObject, task_);
}

}  // namespace
