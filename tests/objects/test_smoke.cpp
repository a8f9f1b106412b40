// Smoke emitters: particles a step by generate factor, the damage round
// once a second while smoking, the fireball's own damage, the particle
// system kept on an intensity change and rebuilt otherwise, sprite indices
// outside the table, expressions that drive (or fail to drive) the factor,
// the fixed start state of the emission pattern, particles moved along,
// a smoke following the frame it is attached to,
// the per-instance variable and the grenade's cloud; and mission 14's
// smoke pot in the program itself, puffing and then stopped from the console.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "objects_play_support.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "humans/humanplayer.h"
#include "objects/smoke.h"
#include "render/particle2d.h"
#include "world/tagitem.h"
#include "script/script_symbols.h"

namespace {

double smoketest_value = 0.0;

// What the humans were sent: one entry per SmokeDamage received.
struct SmokeHit {
    QTask* human;
    Vec3d centre;
    float amount;
    float radius;
    int32_t step;
};
std::vector<SmokeHit> smoketest_hits;
int32_t smoketest_step = 0;

void SmokeTest_Probe(QTask* task, void* data) {
    const HumanPlayerSmokeDamage* d = static_cast<const HumanPlayerSmokeDamage*>(data);
    smoketest_hits.push_back(SmokeHit{task, d->centre, d->amount, d->radius, smoketest_step});
}

// A frame to attach a smoke to: it answers Attach with its pose.
struct SmokeTestFrame {
    QTask task;
    Vec3d position;
    Matrix33 orientation;
};
void SmokeTestFrame_Attach(QTask* task, void* data) {
    SmokeTestFrame* frame = reinterpret_cast<SmokeTestFrame*>(task);
    AttachAnswer* answer = static_cast<AttachAnswer*>(data);
    answer->position = &frame->position;
    answer->orientation = &frame->orientation;
}
uint16_t SmokeTestFrame_Type() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    if (type == QTASK_TYPE_UNDEFINED || !TaskType_IsDefined(type)) {
        type = TaskType_Create(0, int32_t(sizeof(SmokeTestFrame)), "SmokeTestFrame", QTask_GetTypeID());
        TaskType_SetHandler(type, Attach_Event, SmokeTestFrame_Attach);
    }
    return type;
}

class SmokeTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        smoketest_value = 0.0;
        smoketest_hits.clear();
        ScriptSymbol* existing = nullptr;
        if (!Script_FindSymbol("smoketest_value", &existing)) {
            Script_RegisterRealVariable("smoketest_value", &smoketest_value);
        }
    }
    void TearDown() override {
        if (probed_) TaskType_SetHandler(Human_GetTypeID(), HumanPlayer_GetSmokeDamageEvent(), previous_);
        HumanTest::TearDown();
    }
    // Plain humans record what smokes send them.
    void ProbeHumans() {
        const uint16_t event = HumanPlayer_GetSmokeDamageEvent();
        previous_ = QTask_GetHandler(event, Human_GetTypeID());
        TaskType_SetHandler(Human_GetTypeID(), event, SmokeTest_Probe);
        probed_ = true;
    }
    Smoke* Make(double factor, const char* expression = nullptr) {
        Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
        s->vGenerateFactor = factor;
        if (expression != nullptr) s->generateFactor.source = ObjectFile_CopyText(expression);
        Apply(s);
        return s;
    }
    static void Apply(Smoke* s) { Task_SendEvent(&s->base.task, Param_GetUpdateInternalDataEvent(), nullptr); }
    void Steps(int n) {
        for (int i = 0; i < n; i++) {
            smoketest_step = step_ + 1;
            RunStep();
        }
    }
    static int32_t Live(Smoke* s) {
        Particle2DSystem* system = Smoke_GetSystem(s);
        return system != nullptr ? system->liveCount : -1;
    }
    static std::vector<Vec3d> Positions(Smoke* s) {
        std::vector<Vec3d> out;
        Particle2DSystem* system = Smoke_GetSystem(s);
        for (int32_t i = 0; system != nullptr && i < system->liveCount; i++) out.push_back(system->live[i]->position);
        return out;
    }

    QTaskHandler previous_ = nullptr;
    bool probed_ = false;
};

TEST_F(SmokeTest, ParticlesEmittedFollowTheGenerateFactor) {
    // The factor is particles a second: 30 fills one particle's worth a step,
    // but the first step's 30 is not above 30.
    const struct {
        double factor;
        int steps;
        int32_t live;
    } cases[] = {{30.0, 1, 0}, {30.0, 10, 9}, {15.0, 10, 4}, {15.0, 3, 1}, {0.0, 20, 0}, {150.0, 3, 14}, {31.0, 1, 1}};
    for (const auto& c : cases) {
        Smoke* s = Make(c.factor);
        ASSERT_NE(Smoke_GetSystem(s), nullptr);
        Steps(c.steps);
        EXPECT_EQ(Live(s), c.live) << "factor " << c.factor << " after " << c.steps << " steps";
        Task_Delete(&s->base.task);
    }
}

TEST_F(SmokeTest, ParticlesStartOnTheDiscAndFollowTheDirection) {
    Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
    s->position = Vec3d{40960.0, -8192.0, 2048.0};
    s->radius = 2.0f;
    s->spread = 0.0f;
    s->minVelocity = s->maxVelocity = 3.0f;
    Apply(s);
    Steps(12);
    ASSERT_EQ(Live(s), 11);
    Particle2DSystem* system = Smoke_GetSystem(s);
    for (int32_t i = 0; i < system->liveCount; i++) {
        const Particle2D* p = system->live[i];
        // Straight up at 3 m/s (136 units a step per m/s), from within 2 m of the position.
        EXPECT_NEAR(p->velocity.z, 3.0f * 136.0f, 0.5f);
        EXPECT_NEAR(p->velocity.x, 0.0f, 0.5f);
        const double dx = p->position.x - 40960.0, dy = p->position.y + 8192.0;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 2.0 * 4096.0 + 1.0);
    }
}

TEST_F(SmokeTest, SmokesMadeInTheSameOrderEmitTheSamePattern) {
    std::vector<Vec3d> first, second;
    for (std::vector<Vec3d>* run : {&first, &second}) {
        Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
        s->radius = 3.0f;
        s->spread = 0.0f;
        s->minVelocity = s->maxVelocity = 0.0f;
        Apply(s);
        Steps(8);
        *run = Positions(s);
        Task_Delete(&s->base.task);
    }
    ASSERT_EQ(first.size(), 7u);
    ASSERT_EQ(second.size(), first.size());
    bool spread = false;
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
        spread = spread || first[i].x != first[0].x;
    }
    EXPECT_TRUE(spread) << "the start points differ within one smoke";
}

TEST_F(SmokeTest, DamageGoesOutOnceASecondWhileSmoking) {
    ProbeHumans();
    Human* near = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    Human* far = MakeHuman("velko_1", 409600.0, 0.0, 0.0);
    Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
    s->position = Vec3d{4096.0, 0.0, 0.0};
    s->doDamage = 1;
    s->damagePerSecond = 2.0f;
    s->damageRadius = 1.5f;
    Apply(s);
    Steps(61);
    // Every human of the list is told, whatever its distance: rounds at steps 1, 31 and 61.
    ASSERT_EQ(smoketest_hits.size(), 6u);
    int nearHits = 0;
    for (const SmokeHit& hit : smoketest_hits) {
        EXPECT_TRUE(hit.step == 1 || hit.step == 31 || hit.step == 61) << hit.step;
        EXPECT_FLOAT_EQ(hit.amount, 2.0f);
        EXPECT_FLOAT_EQ(hit.radius, 1.5f * 4096.0f);
        EXPECT_EQ(hit.centre.x, 4096.0);
        nearHits += hit.human == TaskOf(near) ? 1 : 0;
        EXPECT_TRUE(hit.human == TaskOf(near) || hit.human == TaskOf(far));
    }
    EXPECT_EQ(nearHits, 3);
    // A factor of 0 stops both the particles and the damage.
    smoketest_hits.clear();
    const int32_t live = Live(s);
    s->vGenerateFactor = 0.0;
    Steps(40);
    EXPECT_TRUE(smoketest_hits.empty());
    EXPECT_LT(Live(s), live) << "the particles live out their life";
}

TEST_F(SmokeTest, AFireballDamagesEvenWithDoDamageOff) {
    ProbeHumans();
    MakeHuman("velko_1", 0.0, 0.0, 0.0);
    Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
    s->sprite = 0;
    s->doDamage = 0;
    Apply(s);
    EXPECT_EQ(s->doDamage, 1);
    EXPECT_FLOAT_EQ(s->damagePerSecond, 0.5f);
    EXPECT_FLOAT_EQ(s->damageRadius, 1.0f);
    Steps(1);
    ASSERT_EQ(smoketest_hits.size(), 1u);
    EXPECT_FLOAT_EQ(smoketest_hits[0].amount, 0.5f);
    EXPECT_FLOAT_EQ(smoketest_hits[0].radius, 4096.0f);
    // Another sprite with damage off hurts nobody.
    smoketest_hits.clear();
    Task_Delete(&s->base.task);
    Smoke* plain = Make(30.0);
    Steps(40);
    EXPECT_EQ(plain->doDamage, 0);
    EXPECT_TRUE(smoketest_hits.empty());
}

class SmokePlayerTest : public htest::PlayerTest {};

TEST_F(SmokePlayerTest, AFireballBurnsThePlayerInsideItsMetreOnly) {
    const struct {
        double x;
        bool burnt;
    } cases[] = {{0.0, true}, {4096.0 * 0.9, true}, {4096.0 * 2.0, false}};
    for (const auto& c : cases) {
        H()->damage.damage = 0.0f;
        Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
        s->sprite = 0;
        s->position = Vec3d{c.x, 0.0, 0.0};
        Task_SendEvent(&s->base.task, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEvent(&s->base.task, QTASK_EVENT_RUN, nullptr);
        EXPECT_EQ(H()->damage.damage > 0.0f, c.burnt) << "fireball " << c.x / 4096.0 << " m away";
        Task_Delete(&s->base.task);
    }
}

TEST_F(SmokeTest, AnIntensityChangeKeepsTheParticlesAndTheSameIntensityRebuilds) {
    Smoke* s = Make(30.0);
    Steps(5);
    QTaskRef* first = Task_NewRef(&Smoke_GetSystem(s)->base.obj.task);
    s->intensity = 0.5f;
    Apply(s);
    EXPECT_NE(QTaskRef_GetTask(first), nullptr) << "a new intensity keeps the running system";
    EXPECT_EQ(Live(s), 4);
    Apply(s);
    EXPECT_EQ(QTaskRef_GetTask(first), nullptr) << "the same intensity again rebuilds the system";
    EXPECT_EQ(Live(s), 0);
    Task_ReleaseRef(first);
    // The setter thins out a cloud the same way.
    QTaskRef* second = Task_NewRef(&Smoke_GetSystem(s)->base.obj.task);
    Smoke_SetIntensity(&s->base.task, 0.25f);
    Apply(s);
    EXPECT_NE(QTaskRef_GetTask(second), nullptr);
    Task_ReleaseRef(second);
}

TEST_F(SmokeTest, ASpriteIndexOutsideTheTableDrawsNothingButStillRuns) {
    for (int32_t index : {-1, 4, 1000}) {
        Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
        s->sprite = index;
        Apply(s);
        ASSERT_NE(Smoke_GetSystem(s), nullptr) << index;
        EXPECT_EQ(Smoke_GetSystem(s)->sprite, nullptr) << index;
        EXPECT_EQ(s->doDamage, 0) << index;
        Steps(3);
        EXPECT_EQ(Live(s), 2) << index;
        Task_Delete(&s->base.task);
    }
}

TEST_F(SmokeTest, AnExpressionDrivesTheFactorAndOneThatDoesNotCompileIsNeverEvaluated) {
    Smoke* driven = Make(30.0, "smoketest_value");
    smoketest_value = 60.0;
    Steps(4);
    EXPECT_EQ(driven->vGenerateFactor, 60.0);
    EXPECT_EQ(Live(driven), 7) << "60 a second: 1 + 2 + 2 + 2";
    smoketest_value = 0.0;
    Steps(1);
    EXPECT_EQ(driven->vGenerateFactor, 0.0);
    Task_Delete(&driven->base.task);

    for (const char* broken : {"smoketest_value +", "(((", "smoketest_value * * 2"}) {
        Smoke* s = Make(30.0, broken);
        Steps(5);
        EXPECT_EQ(s->vGenerateFactor, 30.0) << broken;
        EXPECT_EQ(Live(s), 4) << broken;
        Task_Delete(&s->base.task);
    }
}

TEST_F(SmokeTest, MovingParticlesFollowTheSmokeAndOthersStay) {
    for (uint8_t move : {uint8_t(1), uint8_t(0)}) {
        Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level_, nullptr));
        s->moveParticles = move;
        s->minVelocity = s->maxVelocity = 0.0f;
        Apply(s);
        Steps(4);
        ASSERT_EQ(Live(s), 3);
        const std::vector<Vec3d> before = Positions(s);
        const Vec3d to{8192.0, 0.0, 0.0};
        Smoke_SetLivePosition(&s->base.task, &to);
        Steps(1);
        const std::vector<Vec3d> after = Positions(s);
        ASSERT_EQ(after.size(), 4u);
        for (size_t i = 0; i < before.size(); i++) {
            EXPECT_DOUBLE_EQ(after[i].x - before[i].x, move ? 8192.0 : 0.0) << "move " << int(move);
        }
        Task_Delete(&s->base.task);
    }
}

TEST_F(SmokeTest, TheFactorIsAScriptVariableOfTheInstance) {
    Smoke* s = Make(30.0);
    ASSERT_NE(LevelQTaskID_Define(&s->base.task, 3), 0);
    Task_SendEventNoArg(&s->base.task, QTask_GetRegisterLevelScriptSymbolsEvent());
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(&s->base.task, unique, sizeof(unique));
    EXPECT_STREQ(unique, "Smoke_3");
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol("Smoke_3.vGenerateFactor", &symbol));
    EXPECT_EQ(symbol->perInstance, 1);
    Task_Delete(&s->base.task);
    EXPECT_FALSE(Script_FindSymbol("Smoke_3.vGenerateFactor", &symbol)) << "the variable goes with the smoke";
}

TEST_F(SmokeTest, TheGrenadeCloudSmokesUntilItsEmissionStops) {
    SmokeSettings cloud{};
    cloud.emission[0] = 0.5f;
    cloud.life = 30.0f;
    cloud.growth = 1.0f;
    cloud.spread = 3.1415927f;
    cloud.rise = 0.1f;
    cloud.drift = 0.5f;
    cloud.colour = Vec3{0.5f, 0.5f, 0.5f};
    cloud.startSize = 4.0f;
    cloud.sprite = 3;
    cloud.fade = 0.6f;
    cloud.density = 1.0f;
    cloud.radius = 12288.0f;
    const Vec3d at{0.0, 0.0, 0.0};
    QTask* task = Smoke_Create(level_, &at, &cloud);
    Smoke* s = Smoke_FromTask(task);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->doDamage, 0);
    Steps(21);
    EXPECT_EQ(Live(s), 10) << "15 a second";
    Smoke_StopEmission(task);
    const int32_t live = Live(s);
    Steps(2);
    EXPECT_EQ(Live(s), live) << "no new particles after the stop";
    EXPECT_EQ(Smoke_Create(level_, nullptr, &cloud), nullptr);
}

TEST_F(SmokeTest, AnAttachedSmokeFollowsItsFrame) {
    SmokeTestFrame* frame = reinterpret_cast<SmokeTestFrame*>(Task_Create(SmokeTestFrame_Type(), level_, nullptr));
    frame->position = Vec3d{4096.0, 0.0, 0.0};
    Matrix_SetIdentity(&frame->orientation);
    Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, &frame->task, nullptr));
    s->position = Vec3d{8192.0, 0.0, 1024.0};
    s->minVelocity = s->maxVelocity = 0.0f;
    Apply(s);
    // The offset in the frame: rotation transposed x (live - frame position).
    EXPECT_FLOAT_EQ(s->attachOffset.x, 4096.0f);
    EXPECT_FLOAT_EQ(s->attachOffset.z, 1024.0f);
    // The frame turns a quarter to the left and moves 1 m north: the smoke
    // is 1 m in front of its new heading.
    frame->position = Vec3d{0.0, 4096.0, 0.0};
    Matrix_SetRotationZ(&frame->orientation, 1.5707964f);
    Task_SendEvent(&s->base.task, UpdateAttachment_Event, nullptr);
    EXPECT_NEAR(s->livePosition.x, 0.0, 0.01);
    EXPECT_NEAR(s->livePosition.y, 8192.0, 0.01);
    EXPECT_NEAR(s->livePosition.z, 1024.0, 0.01);
    EXPECT_EQ(s->position.x, 8192.0) << "the placed position stays";
    for (int i = 0; i < 3; i++) Task_SendEvent(&s->base.task, QTASK_EVENT_RUN, nullptr);
    ASSERT_EQ(Live(s), 2);
    EXPECT_NEAR(Positions(s)[0].y, 8192.0, 0.01) << "particles start at the live position";
}


// Mission 14 (scripts/make_mission14_level.py): the smoke pot stands 6 m in
// front of the rifleman, so its column rises in the middle of his view. The
// mission's barrage takes a third of his life a shell (one every 5 s, the
// first at the start): standing still he falls to the second at step 181,
// so the frames are taken before it.
class SmokePlayTest : public objplay::DataFolderTest {};

TEST_F(SmokePlayTest, TheSmokePotPuffsUntilItsFactorIsSetToZero) {
    const tv::ToolRun play =
        tv::RunTool("play Level14 --steps 175 --shot 95:smoke.tga --shot 175:stopped.tga "
                    "--at \"100:set Smoke_3.vGenerateFactor 0\" --every 50 --watch Smoke_3.vGenerateFactor "
                    "--watch \"HumanPlayer_isDead()\"");
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(play.out.find("given again"), std::string::npos) << "every level id is the level's once";
    EXPECT_NE(play.out.find("50: watch Smoke_3.vGenerateFactor = 30.000000"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("150: watch Smoke_3.vGenerateFactor = 0.000000"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("150: watch HumanPlayer_isDead() = 0.000000"), std::string::npos) << play.out;
    // The column's foot just above the pot, and its top well above the horizon.
    const int foot = objplay::GreyPixelsIn("smoke.tga", 0.43, 0.55, 0.57, 0.69, 110, 24);
    const int top = objplay::GreyPixelsIn("smoke.tga", 0.39, 0.13, 0.61, 0.39, 110, 24);
    EXPECT_GT(foot, 1000);
    EXPECT_GT(top, 10000);
    // 75 steps after the stop no puff is left at the foot; the older ones
    // still rise above it, living out their 90 steps.
    EXPECT_LT(objplay::GreyPixelsIn("stopped.tga", 0.43, 0.55, 0.57, 0.69, 110, 24), foot / 20);
    EXPECT_GT(objplay::GreyPixelsIn("stopped.tga", 0.39, 0.13, 0.61, 0.39, 110, 24), 1000);
}

}  // namespace
