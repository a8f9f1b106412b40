// Squad voices: one voice heard once within its quiet time whichever squad
// asks, voices that need a listener never said by a squad of one, a member's
// fixed speaker variant, the list's limit of five voices, the clamp of a
// voice number, and the table's script constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/aisquad.h"
#include "ai/aivoice.h"
#include "core/levelid.h"
#include "aiaction_fixture.h"
#include "game/levelflow.h"
#include "script/script_expr.h"

namespace {

using aitest::AIActionTest;

class AIVoiceTest : public AIActionTest {
protected:
    void SetUp() override {
        AIActionTest::SetUp();
        ASSERT_NE(LevelFlow_Type, QTASK_TYPE_UNDEFINED);
        flow_ = reinterpret_cast<LevelFlow*>(Task_Create(LevelFlow_Type, level_, nullptr));
        ASSERT_EQ(LevelFlow_GetCurrent(), flow_);
        AIVoice_ClearAllLastSpoken();
    }
    void TearDown() override {
        AIVoice_ClearAllLastSpoken();
        AIActionTest::TearDown();
    }
    // A squad of these members (one team).
    AISquad* Squad(std::initializer_list<HumanAI*> members) {
        AISquad* squad = AISquad_FromTask(Task_Create(AISquad_Type, level_, nullptr));
        EXPECT_NE(squad, nullptr);
        for (HumanAI* m : members) squad->teams[0].members[squad->teams[0].memberCount++] = Task_NewRef(&m->task);
        return squad;
    }
    // A member of its own (a soldier with a brain); its voice timer idle.
    HumanAI* Member(int32_t levelId) {
        HumanSoldier* s = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 0);
        Define(&s->human.bone.model.base.obj.task, levelId);
        EXPECT_EQ(LevelQTaskID_Find(&s->human.bone.model.base.obj.task), levelId);
        return HumanAI_FromTask(s->human.pHumanAI);
    }
    // Whether the member spoke (started a voice, whatever sound it found) since the count was `before`.
    static bool Spoke(HumanAI* ai, int32_t before) { return ai->nVoiceCount > before; }

    LevelFlow* flow_ = nullptr;
};

TEST_F(AIVoiceTest, AVoiceIsHeardOnceWithinItsQuietTimeWhicheverSquadAsks) {
    HumanAI* a = Member(3101);
    HumanAI* b = Member(3102);
    AISquad* first = Squad({a, Member(3103)});
    AISquad* second = Squad({b, Member(3104)});
    flow_->tick = 1000;
    AISquad_Say(AIVOICE_ENEMYSPOTTED, first, a);
    EXPECT_TRUE(Spoke(a, 0));
    EXPECT_EQ(AIVoice_LastSpoken(AIVOICE_ENEMYSPOTTED), 1000);
    flow_->tick = 1149;
    AISquad_Say(AIVOICE_ENEMYSPOTTED, second, b);
    EXPECT_FALSE(Spoke(b, 0));
    EXPECT_EQ(AIVoice_LastSpoken(AIVOICE_ENEMYSPOTTED), 1000);
    // Another voice is not held back.
    b->nVoiceTimer = 0;
    AISquad_Say(AIVOICE_GUNSHOTHEARD, second, b);
    EXPECT_TRUE(Spoke(b, 0));
    // 150 steps on it may be said again.
    flow_->tick = 1150;
    a->nVoiceTimer = 0;
    AISquad_Say(AIVOICE_ENEMYSPOTTED, first, a);
    EXPECT_TRUE(Spoke(a, 1));
    // Clearing (a squad deleted or loaded) lets it be said at once.
    AIVoice_ClearAllLastSpoken();
    a->nVoiceTimer = 0;
    flow_->tick = 1151;
    AISquad_Say(AIVOICE_ENEMYSPOTTED, first, a);
    EXPECT_TRUE(Spoke(a, 2));
}

TEST_F(AIVoiceTest, ASquadOfOneSaysOnlyVoicesThatNeedNoListener) {
    HumanAI* alone = Member(3201);
    AISquad* one = Squad({alone});
    struct Case {
        int32_t voice;
        bool said;
    };
    const Case cases[] = {
        {AIVOICE_HURRYUP, false},   {AIVOICE_TAKECOVER, false}, {AIVOICE_ACKNOWLEDGE, false},
        {AIVOICE_ENGAGING, false},  {AIVOICE_LOSTTARGET, true}, {AIVOICE_RAISEALARM, true},
        {AIVOICE_MANDOWN, true},
    };
    for (const Case& k : cases) {
        alone->nVoiceTimer = 0;
        const int32_t before = alone->nVoiceCount;
        AISquad_Say(k.voice, one, alone);
        EXPECT_EQ(Spoke(alone, before), k.said) << AIVoice_ConstantName(k.voice);
    }
    // With a listener the same voice is said.
    alone->nVoiceTimer = 0;
    AISquad* two = Squad({alone, Member(3202)});
    AISquad_Say(AIVOICE_HURRYUP, two, alone);
    const std::string said = alone->szLastVoice;
    EXPECT_TRUE(said.rfind("GV_01_", 0) == 0 || said.rfind("GV_02_", 0) == 0) << said;
}

TEST_F(AIVoiceTest, AMemberKeepsItsSpeakerVariant) {
    // Level id 3301: digit sum 7 (odd), variant 2; 3300: digit sum 6 (even), variant 1.
    struct Case {
        int32_t id;
        const char* suffix;
    };
    const Case cases[] = {{3301, "_02"}, {3300, "_01"}, {2002, "_01"}, {1019, "_02"}, {1000, "_02"}};
    for (const Case& k : cases) {
        HumanAI* m = Member(k.id);
        AISquad* squad = Squad({m, Member(k.id + 100)});
        for (int i = 0; i < 8; i++) {
            AIVoice_ClearAllLastSpoken();
            m->nVoiceTimer = 0;
            AISquad_Say(AIVOICE_BACKTOIDLE + (i % 2), squad, m);
            const std::string said = m->szLastVoice;
            ASSERT_GE(said.size(), 3u) << k.id;
            EXPECT_EQ(said.substr(said.size() - 3), k.suffix) << k.id << " said " << said;
            EXPECT_EQ(said.substr(0, 3), "GV_") << said;
        }
    }
}

TEST_F(AIVoiceTest, SamplesOfASayingComeFromTheVoicesFour) {
    HumanAI* m = Member(3401);  // variant 1 (digit sum 8)
    AISquad* squad = Squad({m});
    for (int i = 0; i < 24; i++) {
        AIVoice_ClearAllLastSpoken();
        m->nVoiceTimer = 0;
        AISquad_Say(AIVOICE_ENEMYDETECTED, squad, m);
        const std::string said = m->szLastVoice;
        EXPECT_TRUE(said == "GV_34_01" || said == "GV_35_01" || said == "GV_36_01") << said;
    }
}

// A sixth voice of one squad is stopped as soon as it starts; ended voices leave the list.
TEST_F(AIVoiceTest, ASixthConcurrentVoiceStopsAtOnce) {
    HumanAI* m = Member(3501);
    AISquad* squad = Squad({m, Member(3502)});
    constexpr int kVoices = 5;  // a squad keeps five voices
    QTask* sounds[kVoices + 1];
    for (QTask*& s : sounds) s = Task_Create(QTask_GetTypeID(), level_, nullptr);
    for (int i = 0; i < kVoices; i++) EXPECT_EQ(AISquad_KeepVoice(m, squad, sounds[i]), sounds[i]);
    QTaskRef* sixth = Task_NewRef(sounds[kVoices]);
    EXPECT_EQ(AISquad_KeepVoice(m, squad, sounds[kVoices]), nullptr);
    EXPECT_EQ(QTaskRef_GetTask(sixth), nullptr) << "the sixth voice still plays";
    EXPECT_EQ(squad->voiceCount, kVoices);
    // One ends: pruning drops it and makes room.
    Task_Delete(sounds[1]);
    AISquad_PruneVoices(squad);
    EXPECT_EQ(squad->voiceCount, kVoices - 1);
    // The speaker dies: its voices are stopped.
    QTaskRef* first = Task_NewRef(sounds[0]);
    HumanAI_GetHuman(m)->isDead = 1;
    AISquad_PruneVoices(squad);
    EXPECT_EQ(squad->voiceCount, 0);
    EXPECT_EQ(QTaskRef_GetTask(first), nullptr);
    Task_ReleaseRef(first);
    Task_ReleaseRef(sixth);
}

TEST_F(AIVoiceTest, VoiceNumbersAreClampedAndTheConstantsNameTheTable) {
    EXPECT_EQ(AIVoice_Clamp(25), 18);
    EXPECT_EQ(AIVoice_Clamp(-3), 0);
    EXPECT_EQ(AIVoice_Clamp(7), 7);
    EXPECT_EQ(std::string(AIVoice_ConstantName(AIVoice_Clamp(25))), "AIVoice_ManDown");
    EXPECT_EQ(std::string(AIVoice_ConstantName(AIVoice_Clamp(-3))), "AIVoice_HurryUp");
    // Outside the table nothing is said.
    HumanAI* m = Member(3601);
    AISquad* squad = Squad({m, Member(3602)});
    for (int32_t voice : {-1, 19, 1000}) {
        EXPECT_EQ(AISquad_Say(voice, squad, m), nullptr);
        EXPECT_EQ(m->nVoiceCount, 0) << voice;
    }
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol("AIVoice_ManDown", &symbol)) AIVoice_Register();
    EXPECT_EQ(Script_EvalIntText("AIVoice_ManDown"), 18);
    EXPECT_EQ(Script_EvalIntText("AIVoice_EnemySpotted"), 6);
    EXPECT_EQ(Script_EvalIntText("AIVoice_Stop"), 15);
}

}  // namespace
