// Body sounds on animation triggers: foot steps on the ground's material and
// in shallow water, dead-body falls, the unknown trigger, ladder and swim
// sounds. What a human plays is read from the module's sound listener (no
// sound definitions are loaded, so nothing is heard). The human is a record
// of its own, not a task in a level.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_test.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "world/gamematerial.h"

namespace {

struct HumanSoundHeard {
    std::string name;
    const Vec3d* position;
    float volumeB;
};

void HumanSoundRecord(const HumanSoundEvent* sound, void* user) {
    static_cast<std::vector<HumanSoundHeard>*>(user)->push_back({sound->name, sound->position, sound->volumeB});
}

// The foot-step variant of each step, typed from the body-sound rules.
constexpr int kHumanSoundFeet[31] = {0, 1, 2, 3, 4, 5, 6, 7, 3, 6, 1, 4, 2, 0, 7, 5,
                                     1, 3, 5, 7, 0, 2, 4, 6, 0, 2, 4, 7, 5, 1, 3};

class HumanSoundTest : public ::testing::Test {
protected:
    std::vector<HumanSoundHeard> heard;
    std::unique_ptr<Human> human;
    std::unique_ptr<GameMaterial> concrete;
    QTask* ground = nullptr;

    void SetUp() override {
        Game_SetMode(0);
        human = std::make_unique<Human>();
        concrete = std::make_unique<GameMaterial>();
        for (int i = 0; i < 8; i++) {
            std::snprintf(concrete->walkSounds[i], GAMEMATERIAL_NAME, "concrete_w_%02d", i + 1);
            std::snprintf(concrete->runSounds[i], GAMEMATERIAL_NAME, "concrete_r_%02d", i + 1);
        }
        for (int i = 0; i < 3; i++) std::snprintf(concrete->deadBodyLandSounds[i], GAMEMATERIAL_NAME, "bodyfall_%d", i + 1);
        ground = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        human->ptGroundQTaskRef = Task_NewRef(ground);
        human->groundProbe.material = concrete.get();
        human->groundProbe.hitPoint = {100.0, 200.0, -50.0};
        human->waterBody = -1;
        HumanSound_ResetCounters();
        HumanSound_SetListener(HumanSoundRecord, &heard);
    }
    void TearDown() override {
        HumanSound_SetListener(nullptr, nullptr);
        Task_ReleaseRef(human->ptGroundQTaskRef);
        Task_Delete(ground);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const HumanSoundHeard& h : heard) names.push_back(h.name);
        return names;
    }
};

}  // namespace

TEST_F(HumanSoundTest, FootStepsWalkTheSequenceWithTheGroundMaterialsNames) {
    struct Case {
        const char* what;
        uint8_t running;
        const char* pattern;
    };
    for (Case c : {Case{"walking", 0, "concrete_w_%02d"}, Case{"running", 1, "concrete_r_%02d"}}) {
        heard.clear();
        human->nFeetSoundSequence = 0;
        human->isRunning = c.running;
        // Two laps: the index wraps to 0 after entry 30.
        for (int step = 0; step < 62; step++) HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_FEETSOUND);
        ASSERT_EQ(heard.size(), 62u) << c.what;
        for (int step = 0; step < 62; step++) {
            char expected[32];
            std::snprintf(expected, sizeof(expected), c.pattern, kHumanSoundFeet[step % 31] + 1);
            EXPECT_EQ(heard[size_t(step)].name, expected) << c.what << " step " << step;
            EXPECT_EQ(heard[size_t(step)].position, &human->groundProbe.hitPoint) << "at the ground hit point";
            EXPECT_LT(heard[size_t(step)].volumeB, 0.0f) << "standing: volume unchanged";
        }
        EXPECT_EQ(human->nFeetSoundSequence, 0);
    }
    // Crouching halves the step's volume.
    heard.clear();
    human->ePose = 1;
    human->isRunning = 0;
    HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_FEETSOUND);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().name, "concrete_w_01");
    EXPECT_FLOAT_EQ(heard.back().volumeB, 0.5f);
}

TEST_F(HumanSoundTest, WadingPlaysTheWaterStepAndAWadeAtTheDepthsVolume) {
    struct Case {
        float depth;   // world units
        float volume;  // depth x 0.00017438616, at most 1 (full at 1.4 m)
    };
    for (Case c : {Case{8192.0f, 1.0f}, Case{2048.0f, 2048.0f * 0.00017438616f}, Case{5734.4f, 1.0f}}) {
        heard.clear();
        human->nFeetSoundSequence = 0;
        human->wadingDepth = c.depth;
        for (int step = 0; step < 4; step++) HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_FEETSOUND);
        // Each step: its water step sound, then the wade sound (told again with its volume).
        std::vector<std::string> expected;
        for (int step = 0; step < 4; step++) {
            char water[32];
            std::snprintf(water, sizeof(water), "water_w_%02d", kHumanSoundFeet[step] + 1);
            const char* wade = kHumanSoundFeet[step] % 2 == 0 ? "wade_01" : "wade_02";
            expected.insert(expected.end(), {water, wade, wade});
        }
        EXPECT_EQ(Names(), expected) << c.depth;
        for (size_t i = 2; i < heard.size(); i += 3) EXPECT_FLOAT_EQ(heard[i].volumeB, c.volume) << c.depth;
    }
}

TEST_F(HumanSoundTest, NoStepWithoutGroundOrWhenDeadAndNoneWithoutAMaterial) {
    struct Case {
        const char* what;
        bool ground;
        uint8_t dead;
        bool material;
        size_t sounds;
        int sequenceAfter;
    };
    const Case cases[] = {
        {"standing on ground", true, 0, true, 1, 1},
        {"dead", true, 1, true, 0, 0},
        {"in the air", false, 0, true, 0, 0},
        {"ground without a material: the step counts but is silent", true, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        heard.clear();
        human->nFeetSoundSequence = 0;
        human->isDead = c.dead;
        QTaskRef* standsOn = human->ptGroundQTaskRef;
        if (!c.ground) human->ptGroundQTaskRef = nullptr;
        human->groundProbe.material = c.material ? concrete.get() : nullptr;
        HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_FEETSOUND);
        human->ptGroundQTaskRef = standsOn;
        EXPECT_EQ(heard.size(), c.sounds) << c.what;
        EXPECT_EQ(human->nFeetSoundSequence, c.sequenceAfter) << c.what;
    }
    // A counter outside the sequence (a damaged saved state) starts it again.
    human->isDead = 0;
    human->groundProbe.material = concrete.get();
    human->nFeetSoundSequence = 4000;
    heard.clear();
    HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_FEETSOUND);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "concrete_w_01");
}

TEST_F(HumanSoundTest, BodyFallsTakeTheSharedCounterAndOtherTriggersAreFatal) {
    for (int i = 0; i < 4; i++) HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_DEADBODY_SOUND);
    EXPECT_EQ(Names(), (std::vector<std::string>{"bodyfall_1", "bodyfall_2", "bodyfall_3", "bodyfall_1"}));
    EXPECT_FATAL(HumanSound_OnTrigger(human.get(), 7), "Unknown animtrigger for human: 7");
    EXPECT_FATAL(HumanSound_OnTrigger(human.get(), -1), "Unknown animtrigger for human: -1");
}

TEST_F(HumanSoundTest, LadderAndSwimSoundsFollowTheirSequences) {
    // Ladder: entries 0, 1, 2, 3, 1, 2, 1, 2, 3, 2, 1, 0 name "walk_ladder_%d" with entry + 1.
    const int ladder[12] = {0, 1, 2, 3, 1, 2, 1, 2, 3, 2, 1, 0};
    for (int i = 0; i < 13; i++) Human_PlayLadderSound(human.get());
    ASSERT_EQ(heard.size(), 13u);
    for (int i = 0; i < 13; i++) EXPECT_EQ(heard[size_t(i)].name, "walk_ladder_" + std::to_string(ladder[i % 12] + 1));
    // Bit 0x40000 of the state signal keeps the step silent, the sequence still moves.
    heard.clear();
    human->State.bStateSignal = HUMAN_SIGNAL_LADDER;
    const int before = human->nClimbLadderSoundSequence;
    Human_PlayLadderSound(human.get());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(human->nClimbLadderSoundSequence, (before + 1) % 12);

    // Swim: the shared counter moves first, then names "swim_%02d" of its entry.
    heard.clear();
    const int swim[12] = {1, 2, 3, 4, 2, 3, 1, 4, 2, 1, 4, 3};
    for (int i = 0; i < 12; i++) Human_PlaySwimSound(human.get());
    ASSERT_EQ(heard.size(), 12u);
    for (int i = 0; i < 12; i++) {
        char expected[32];
        std::snprintf(expected, sizeof(expected), "swim_%02d", swim[(i + 1) % 12]);
        EXPECT_EQ(heard[size_t(i)].name, expected) << i;
    }
}
