// Security cameras: the on expression, the detection countdown by
// difficulty and in a network game, the dead zone and the rotate limits of
// the follow, the view cone's openings, destruction by shots and blasts,
// the destroyed camera's AI event, dead comrades seen once, and the
// control terminal.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "ai/aidetection.h"
#include "ai/aievent.h"
#include "core/app.h"
#include "humans/humansoldier.h"
#include "menus/config.h"
#include "core/serialize.h"
#include "objects/scamera.h"
#include "render/mtp.h"
#include "script/serialize_load.h"
#include "temp_dir.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/objmessages.h"

namespace {

// Places security cameras in a test level, steps the world and checks what the holder, its lens
// and the published script variables show. The holder carries the parameters and the on, detection
// and destroyed flags; the lens carries the head's angles, the view cone, the target and the
// damage taken. Hits go to the lens, and the holder shows their effect after the next step. Level
// task ids, player profiles and the dedicated flag outlive a single camera, so tests that reuse or
// change them have to put them back.
constexpr double SCAMTEST_DEG = 3.14159265358979323846 / 180.0;
constexpr double SCAMTEST_M = 4096.0;
// The holder stands 2 m up, looking along +y.
constexpr double SCAMTEST_HEIGHT = 2.0 * SCAMTEST_M;

class SCameraTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        // The list of sent AI events is shared between tests, so each starts with an empty one.
        HumanAI_ClearSentEvents();
    }
    void TearDown() override {
        // A defined id stays marked after its task is gone, so the ids are released here for the
        // next test, also when a test stopped halfway.
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        htest::HumanTest::TearDown();
        App_SetDedicated(0);
    }

    // Angles are whole degrees and the speed is in degrees a second. The defaults give a camera
    // that is on, sweeps 45 degrees to either side and has a 90 degree cone; a test overrides just
    // the fields it is about.
    struct Setup {
        const char* on = "1";
        int16_t left = 45;
        int16_t right = 45;
        int16_t speed = 45;
        int16_t viewAlpha = 90;
    };
    // Sets the text through the parameter type's own handler, which takes the address of the text
    // pointer, not the text itself.
    static void SetText(char** field, const char* text) {
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), field, &text);
    }
    // A camera at x, y (2 m up) with its level task id and variables published.
    SCamera* Place(int id, const Setup& s, double x = 0.0, double y = 0.0) {
        // The order matters: the fields are filled before the update event applies them, and the
        // id is defined before the symbols are registered, because the variable names contain it,
        // as in SCamera_501.isDetection.
        QTask* task = Task_Create(SCamera_Type, level_, nullptr);
        SCamera* c = SCamera_FromTask(task);
        c->holderPosition = Vec3d{x, y, SCAMTEST_HEIGHT};
        c->rotateLeft = s.left;
        c->rotateRight = s.right;
        c->rotateSpeed = s.speed;
        c->viewAlpha = s.viewAlpha;
        SetText(&c->onExpression.source, s.on);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        LevelQTaskID_Define(task, id);
        ids_.push_back(id);
        Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        return c;
    }
    static QTask* TaskOf(SCamera* c) { return &c->rigid.model.base.obj.task; }
    static QTask* TaskOf(SCameraLens* l) { return &l->rigid.model.base.obj.task; }
    static QTask* TaskOf(Human* h) { return htest::HumanTest::TaskOf(h); }
    // An enemy of the camera (team 0) standing `metres` ahead of the origin, `degrees` to the side.
    Human* Intruder(double metres, double degrees = 0.0) {
        // The angle is measured from +y, the way the camera looks, so x takes the sine and y the
        // cosine: 5 m at 20 degrees is about 1.71 m aside and 4.70 m ahead.
        const double a = degrees * SCAMTEST_DEG;
        Human* h = MakeHuman("velko_1", std::sin(a) * metres * SCAMTEST_M, std::cos(a) * metres * SCAMTEST_M, 0.0);
        h->Team = 0;
        return h;
    }
    static int32_t Var(const std::string& name) { return Script_EvalIntText(name.c_str()); }
    // Steps until the lens holds a target, at most `limit`; the count of steps run.
    int RunUntilTaken(SCamera* c, int limit = 16) {
        for (int i = 1; i <= limit; i++) {
            RunStep();
            if (c->lens->target != nullptr) return i;
        }
        // Nothing was taken within the limit; callers assert a result above 0, so this fails them.
        return -1;
    }

    std::vector<int> ids_;
};

TEST_F(SCameraTest, ACameraWithoutAWorkingOnExpressionStaysOffAndDroops) {
    Intruder(5.0);
    for (const char* on : {"", "1 +"}) {
        Setup s;
        s.on = on;
        SCamera* c = Place(500, s);
        for (int i = 0; i < 40; i++) RunStep();
        EXPECT_EQ(c->isOn, 0) << "\"" << on << "\"";
        EXPECT_EQ(c->isDetection, 0) << "\"" << on << "\"";
        EXPECT_EQ(c->lens->target, nullptr) << "\"" << on << "\"";
        // The head's angles are in radians, and 40 steps are enough for it to sink to 75 degrees
        // below level.
        EXPECT_NEAR(c->lens->vAlpha, -75.0 * SCAMTEST_DEG, 1e-5) << "the head hangs down";
        Task_Delete(TaskOf(c));
        // The next round defines 500 again, so the id has to be released here and not just in
        // TearDown.
        LevelQTaskID_ClearDefinedFlag(500);
    }
}

TEST_F(SCameraTest, ATargetSeenContinuouslyIsDetectedAfterTheCountdownOfTheDifficulty) {
    Intruder(5.0);
    // Profiles are global settings. Count and active index are kept so that the ones added below
    // can be removed and the former one made active again.
    const int profilesBefore = Config_GetProfileCount();
    const int activeBefore = Config_GetActiveProfile();
    struct Case {
        int difficulty;
        int detectedIn;  // the step, counting the one the target is first taken in
    };
    // A higher difficulty value shortens the countdown: at 30 steps a second, 90 steps are 3
    // seconds and 67 about 2.2.
    const Case cases[] = {{0, 112}, {1, 90}, {2, 67}};
    for (const Case& k : cases) {
        const std::string name = "Camera difficulty " + std::to_string(k.difficulty);
        ASSERT_EQ(Config_CreateNewPlayerProfile(name.c_str(), k.difficulty), 1) << name;
        // A new profile is added at the end, so its index is the count less one. It has to be
        // active before the camera takes a target, since the countdown follows the active
        // profile's difficulty.
        ASSERT_EQ(Config_SetActiveProfile(Config_GetProfileCount() - 1), 1) << name;
        SCamera* c = Place(501, Setup{});
        ASSERT_GT(RunUntilTaken(c), 0) << name << ": the intruder 5 m ahead is seen";
        // Starts at 1 because RunUntilTaken has already run the step in which the target was
        // taken. The bound of 200 ends the loop if no detection comes.
        int detectedIn = 1;
        while (!c->isDetection && detectedIn < 200) {
            EXPECT_EQ(Var("SCamera_501.isDetection"), 0);
            RunStep();
            detectedIn++;
        }
        EXPECT_EQ(detectedIn, k.detectedIn) << name;
        EXPECT_EQ(Var("SCamera_501.isDetection"), 1) << name;
        EXPECT_EQ(Var("SCamera_501.nDetectionTime"), 0) << name;
        RunStep();
        EXPECT_EQ(c->isDetection, 1) << name << ": the detection holds while the target is seen";
        EXPECT_EQ(Var("SCamera_501.isLastDetection"), 1) << name;
        Task_Delete(TaskOf(c));
        LevelQTaskID_ClearDefinedFlag(501);
    }
    while (Config_GetProfileCount() > profilesBefore) Config_DeletePlayerProfile(Config_GetProfileCount() - 1);
    // Comes after the deletions, which removed the profile that was active last.
    Config_SetActiveProfile(activeBefore);
    // The countdown a new target starts, in a network game none at all.
    EXPECT_EQ(SCamera_DetectionSteps(1, 0), 0);
    EXPECT_EQ(SCamera_DetectionSteps(1, 2), 0);
}

TEST_F(SCameraTest, InANetworkGameTheTargetIsDetectedInTheStepItIsTaken) {
    // The dedicated flag is enough to make the camera behave as in a network game. No step is run
    // between taking the target and the check, so the detection must come within that same step.
    App_SetDedicated(1);
    Intruder(5.0);
    SCamera* c = Place(502, Setup{});
    ASSERT_GT(RunUntilTaken(c), 0);
    EXPECT_EQ(c->isDetection, 1);
}

TEST_F(SCameraTest, TheHeadFollowsOnlyATargetMoreThanFiveDegreesOffItsAxisAndWithinItsLimits) {
    struct Case {
        const char* what;
        double degrees;
        int16_t limit;
        bool turns;
    };
    const Case cases[] = {
        {"straight ahead", 0.0, 45, false},
        {"4 degrees aside", 4.0, 45, false},
        {"-4 degrees aside", -4.0, 45, false},
        {"20 degrees aside", 20.0, 45, true},
        {"-20 degrees aside", -20.0, 45, true},
        {"20 degrees aside, both limits 0", 20.0, 0, false},
    };
    for (const Case& k : cases) {
        Human* h = Intruder(5.0, k.degrees);
        Setup s;
        s.speed = 0;  // no sweep before the target is taken
        s.left = s.right = k.limit;
        SCamera* c = Place(503, s);
        ASSERT_GT(RunUntilTaken(c), 0) << k.what;
        for (int i = 0; i < 10; i++) RunStep();
        if (k.turns) {
            // Ten steps of 0.75 degrees make 7.5. The tolerance of 0.8 is just over one step, so
            // it does not matter whether the step that took the target already turned the head. At
            // 20 degrees aside the head is still well outside the dead zone, so it has not stopped
            // yet; the sign depends on the side.
            EXPECT_NEAR(std::fabs(c->lens->vGamma), 10 * 0.75 * SCAMTEST_DEG, 0.8 * SCAMTEST_DEG) << k.what;
        } else {
            // Compared exactly, since the head must not have moved at all, not even by a rounding
            // error.
            EXPECT_EQ(c->lens->vGamma, 0.0f) << k.what;
        }
        Task_Delete(TaskOf(c));
        LevelQTaskID_ClearDefinedFlag(503);
        // A leftover intruder would be a second possible target for the next case's camera.
        Task_Delete(TaskOf(h));
    }
}

TEST_F(SCameraTest, WithBothRotateLimitsZeroTheHeadDoesNotSweep) {
    Setup s;
    s.left = s.right = 0;
    SCamera* still = Place(504, s);
    // Stands 40 m away and serves as the control: it shows that 200 steps are long enough for a
    // sweep. At 45 degrees a second the way from the middle to a limit takes 30 steps.
    SCamera* sweeping = Place(505, Setup{}, 40.0 * SCAMTEST_M);
    float widest = 0.0f;
    for (int i = 0; i < 200; i++) {
        RunStep();
        EXPECT_EQ(still->lens->vGamma, 0.0f) << "step " << i;
        widest = std::fmax(widest, std::fabs(sweeping->lens->vGamma));
    }
    EXPECT_NEAR(widest, 45.0 * SCAMTEST_DEG, 1e-4) << "a camera with the default limits sweeps to 45 degrees";
}

TEST_F(SCameraTest, TheViewConeHalvesWholeDegreesAndNegativeLimitsBecomeZero) {
    struct Case {
        int16_t full;
        double half;
    };
    // The halving is done on whole degrees before the change to radians, so 91 gives 45 and not
    // 45.5, and 1 gives 0.
    const Case cases[] = {{91, 45.0}, {90, 45.0}, {89, 44.0}, {1, 0.0}};
    for (const Case& k : cases) {
        Setup s;
        s.viewAlpha = k.full;
        s.left = -10;
        s.right = -1;
        SCamera* c = Place(506, s);
        EXPECT_NEAR(c->lens->view->alpha, k.half * SCAMTEST_DEG, 1e-9) << k.full;
        EXPECT_NEAR(c->lens->view->gamma, 45.0 * SCAMTEST_DEG, 1e-9);
        EXPECT_EQ(c->lens->view->length, 10.0 * SCAMTEST_M) << "the default reach";
        // The limits are corrected in the holder's own fields when the parameters are applied, so
        // later readers see 0 and not -10.
        EXPECT_EQ(c->rotateLeft, 0);
        EXPECT_EQ(c->rotateRight, 0);
        Task_Delete(TaskOf(c));
        LevelQTaskID_ClearDefinedFlag(506);
    }
}

TEST_F(SCameraTest, ShotsAndBlastsDestroyTheHeadOnItsNextStep) {
    struct Case {
        const char* what;
        std::vector<float> shots;
        double blastMetres;  // a blast of damage 1 and radius 1 m this far from the head; < 0 none
        bool destroyed;
    };
    // The default limit is 0.5, and reaching it is enough. Damage adds up over hits: 0.3 leaves
    // the head whole, a second 0.3 makes 0.6 and destroys it.
    const Case cases[] = {
        {"one shot of 0.5", {0.5f}, -1.0, true},
        {"one shot of 0.3", {0.3f}, -1.0, false},
        {"two shots of 0.3", {0.3f, 0.3f}, -1.0, true},
        {"a blast at the head", {}, 0.0, true},
        {"a blast dealing 0 at the head", {}, 30.0, false},
    };
    for (const Case& k : cases) {
        SCamera* c = Place(507, Setup{});
        RunStep();
        QTask* lens = TaskOf(c->lens);
        for (float d : k.shots) {
            WeaponHitInfo hit{};
            hit.damage = d;
            Task_SendEvent(lens, ObjMsg_GetWeaponHitEvent(), &hit);
        }
        if (k.blastMetres >= 0.0) {
            const Vec3d at = c->lens->rigid.model.base.obj.position;
            // The blast is moved along x only. The record holds a pointer to this local, which
            // therefore has to live until the event has been sent.
            const Vec3d centre{at.x + k.blastMetres * SCAMTEST_M, at.y, at.z};
            ExplosionHitInfo blast{};
            blast.record.centre = &centre;
            blast.record.damage = 1.0f;
            blast.record.innerRadius = float(SCAMTEST_M);
            blast.record.falloff = 0.0f;
            Task_SendEvent(lens, ObjMsg_GetExplosionHitEvent(), &blast);
        }
        // A hit only adds to the lens's damage; the comparison with the limit waits for the step.
        EXPECT_EQ(c->isDestroyed, 0) << k.what << ": nothing before the next step";
        RunStep();
        EXPECT_EQ(c->isDestroyed, k.destroyed ? 1 : 0) << k.what;
        EXPECT_EQ(Var("SCamera_507.isExploded"), k.destroyed ? 1 : 0) << k.what;
        RunStep();
        // The on expression still reads 1 here, so the destroyed state must win over it.
        EXPECT_EQ(c->isOn, k.destroyed ? 0 : 1) << k.what << ": a destroyed camera is off for good";
        Task_Delete(TaskOf(c));
        LevelQTaskID_ClearDefinedFlag(507);
    }
}

TEST_F(SCameraTest, ADestroyedCameraTellsTheAIEveryThirtyOneSteps) {
    SCamera* c = Place(508, Setup{});
    RunStep();
    WeaponHitInfo hit{};
    hit.damage = 1.0f;
    Task_SendEvent(TaskOf(c->lens), ObjMsg_GetWeaponHitEvent(), &hit);
    HumanAI_ClearSentEvents();
    std::vector<int> steps;
    for (int i = 0; i < 100; i++) {
        // Only events sent during this step are looked at, so the index of the round is the step
        // of the event.
        const int before = HumanAI_GetSentEventCount();
        RunStep();
        for (int k = before; k < HumanAI_GetSentEventCount(); k++) {
            const AIEvent* e = HumanAI_GetSentEvent(k);
            if (e->type != AIEVENT_DESTROYED_CAMERA) continue;
            steps.push_back(i);
            EXPECT_EQ(e->team, -1);
            EXPECT_EQ(e->flags, 131);
            // 10 m at 4096 units a metre.
            EXPECT_EQ(e->range, 40960.0f);
            ASSERT_NE(e->position, nullptr);
        }
    }
    // With 31 steps between them, the events fall on steps 0, 31, 62 and 93; a fifth would come at
    // 124, after the loop.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], 0) << "the step it is destroyed in";
    for (size_t i = 1; i < steps.size(); i++) EXPECT_EQ(steps[i] - steps[i - 1], 31);
}

TEST_F(SCameraTest, ADeadComradeOnceSeenIsIgnoredByEveryCameraWhileNoCountdownRuns) {
    QTask* task = Task_Create(HumanSoldier_GetTypeID(), level_, nullptr);
    Human* dead = reinterpret_cast<Human*>(task);
    std::snprintf(dead->Model, sizeof(dead->Model), "%s", "velko_1");
    dead->Position = Vec3d{0.0, 5.0 * SCAMTEST_M, 0.0};
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    // Team 1 is the camera's own side, unlike the intruders' team 0, so only his being dead makes
    // him a target.
    dead->Team = 1;
    dead->isDead = 1;
    SCamera* first = Place(509, Setup{});
    ASSERT_GT(RunUntilTaken(first), 0);
    EXPECT_EQ(first->isDeadFriend, 1);
    // The mark sits on the soldier, not on the camera, which is how one camera's sighting reaches
    // the others.
    EXPECT_EQ(HumanSoldier_FromTask(task)->isSeenDeadByCamera, 1);
    int steps = 1;
    while (!first->isDetection && steps < 200) {
        RunStep();
        steps++;
    }
    EXPECT_EQ(steps, 90) << "the countdown of difficulty 1 runs for a dead comrade too";
    EXPECT_EQ(first->isDeadFriend, 1);
    // From here on neither this camera nor another one takes him again.
    SCamera* second = Place(510, Setup{}, 0.0, -2.0 * SCAMTEST_M);
    for (int i = 0; i < 120; i++) {
        RunStep();
        EXPECT_EQ(second->lens->target, nullptr) << "step " << i;
        EXPECT_EQ(second->nDetectionTime, 0);
        // The first camera may still report its detection in the first of these steps; from the
        // second on it must have let go.
        if (i > 0) {
            EXPECT_EQ(first->isDetection, 0) << "step " << i;
        }
    }
}

TEST_F(SCameraTest, TheControlTerminalFollowsItsExpressionUntilItExplodes) {
    QTask* task = Task_Create(SCameraControl_Type, level_, nullptr);
    SCameraControl* s = SCameraControl_FromTask(task);
    ASSERT_NE(s, nullptr);
    // Gives 3 to show that the variable takes the expression's value itself, not just 0 or 1, and
    // not before the first step.
    SetText(&s->detectionExpression.source, "2 + 1");
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    LevelQTaskID_Define(task, 511);
    ids_.push_back(511);
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    EXPECT_EQ(Var("SCameraControl_511.isDetection"), 0);
    RunStep();
    EXPECT_EQ(Var("SCameraControl_511.isDetection"), 3);
    EXPECT_EQ(Var("SCameraControl_511.isHacked"), 0) << "the terminal's own variables come first";
    ExplodeObject_Explode(task);
    RunStep();
    // The expression would still give 3, so the explosion is what holds the variable at 0.
    EXPECT_EQ(Var("SCameraControl_511.isDetection"), 0);
}

TEST_F(SCameraTest, TheParametersAndSavedStateKeepTheirNamesAndOrder) {
    SCamera* c = Place(512, Setup{});
    ParamList* params = nullptr;
    Task_SendEvent(TaskOf(c), Param_GetParameterListEvent(), &params);
    ASSERT_NE(params, nullptr);
    // Object files refer to parameters by these texts, so a changed spelling would cut existing
    // files off from the field.
    const char* names[] = {"Holder Position",          "Holder Gamma",          "Holder Model",
                           "Camera Visible on Computer", "Camera Alpha",        "Camera Gamma",
                           "Camera Model",             "Camera Destroyed Model", "Rotate Gamma Left(d)",
                           "Rotate Gamma Right(d)",    "Rotate Gamma Speed (d/s)", "Gamma Delay (s)",
                           "Viewcone Alpha (d)",       "Viewcone Gamma (d)",    "Viewcone length (m)",
                           "On Expression",            "Max damage factor"};
    // Has to stop the test on a mismatch, as the loop would otherwise read past the end of the
    // names.
    ASSERT_EQ(params->count, int(sizeof(names) / sizeof(names[0])));
    for (int i = 0; i < params->count; i++) {
        EXPECT_STREQ(params->entries[i].name, names[i]) << i;
    }
    EXPECT_STREQ(c->holderModel, "335_01_1");
    EXPECT_STREQ(c->cameraModel, "335_02_1");
    EXPECT_STREQ(c->destroyedModel, "335_03_1");
    EXPECT_EQ(c->lens->vMaxDamage, 0.5f);
    ParamList* saved = nullptr;
    Task_SendEvent(TaskOf(c), Serialize_GetSerializeParameterListEvent(), &saved);
    ASSERT_NE(saved, nullptr);
    const char* tail[] = {"isDeadFriend", "isOn", "isDetection", "isLastDetection", "nDetectionTime", "isDestroyed"};
    const int n = saved->count;
    ASSERT_GE(n, 6);
    // The camera's own state forms the last six entries; those before it are not checked here.
    for (int i = 0; i < 6; i++) EXPECT_STREQ(saved->entries[n - 6 + i].name, tail[i]);
    EXPECT_EQ(SCamera_GetLensList()->count, 1);
    EXPECT_NE(SCamera_GetDetectionClass(), 0u);
}

TEST_F(SCameraTest, ParametersAreReadFromTheObjectFile) {
    // The file declares four parameters and gives their values after the id, type and name. Those
    // it leaves out keep their defaults, which is why the right limit still reads 45 below.
    tv::WriteWholeFile("cameras.qsc",
                       "Task_DeclareParameters(\"SCamera\", \"Rotate Gamma Left(d)\", \"Int16\", "
                       "\"Viewcone Alpha (d)\", \"Int16\", \"On Expression\", \"VarString\", "
                       "\"Max damage factor\", \"Real32\");\n"
                       "Task_New(520, \"SCamera\", \"Gate\", -30, 91, \"1\", 2.5);\n");
    Task_LoadObjectFile("cameras.qsc", level_, 0);
    // The id comes from the file and not from Place, so it is noted by hand for TearDown.
    ids_.push_back(520);
    SCamera* c = SCamera_FromTask(LevelQTaskID_GetTask(520));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->lens, nullptr) << "the holder makes its head";
    EXPECT_EQ(c->rotateLeft, 0) << "a negative limit is taken as 0";
    EXPECT_EQ(c->rotateRight, 45);
    EXPECT_NEAR(c->lens->view->alpha, 45.0 * SCAMTEST_DEG, 1e-9);
    EXPECT_FLOAT_EQ(c->lens->vMaxDamage, 2.5f);
    RunStep();
    EXPECT_EQ(c->isOn, 1);
}

TEST_F(SCameraTest, ADestroyedCameraAndItsHeadComeBackFromASavedState) {
    SCamera* c = Place(521, Setup{});
    // Two different models make the whole and the destroyed head distinguishable. Place has
    // already applied the defaults, so the update event has to be sent again.
    std::snprintf(c->cameraModel, sizeof(c->cameraModel), "box0");
    std::snprintf(c->destroyedModel, sizeof(c->destroyedModel), "box1");
    Task_SendEvent(TaskOf(c), Param_GetUpdateInternalDataEvent(), nullptr);
    for (int i = 0; i < 20; i++) RunStep();
    const float gamma = c->lens->vGamma;
    ASSERT_NE(gamma, 0.0f) << "it has swept";
    WeaponHitInfo hit{};
    hit.damage = 1.0f;
    Task_SendEvent(TaskOf(c->lens), ObjMsg_GetWeaponHitEvent(), &hit);
    RunStep();
    ASSERT_EQ(c->isDestroyed, 1);
    ASSERT_EQ(c->lens->rigid.model.model, MTP_GetVirModel("box1"));
    // Read again after the destroying step, as the state is saved now and not when gamma was first
    // read.
    const float savedGamma = c->lens->vGamma;
    const int32_t direction = c->lens->nRotateDirection;
    ASSERT_EQ(Serialize_Serialize("cameras_state.qsc", level_), 1) << Serialize_GetSaveError();
    // Applying the parameters again makes it whole; the saved state destroys it again.
    Task_SendEvent(TaskOf(c), Param_GetUpdateInternalDataEvent(), nullptr);
    // The update event put the whole model back; these fields are reset by hand so that the values
    // checked below can only come from the saved state.
    c->isDestroyed = 0;
    c->lens->vGamma = 0.0f;
    c->lens->nRotateDirection = 0;
    c->lens->vDamage = 0.0f;
    ASSERT_EQ(c->lens->rigid.model.model, MTP_GetVirModel("box0"));
    Serialize_DeSerialize("cameras_state.qsc", level_);
    // No step is run after loading, so the load itself has to publish the variable and put the
    // destroyed model back.
    EXPECT_EQ(c->isDestroyed, 1);
    EXPECT_EQ(Var("SCamera_521.isExploded"), 1);
    EXPECT_EQ(c->lens->vGamma, savedGamma);
    EXPECT_EQ(c->lens->nRotateDirection, direction);
    EXPECT_GE(c->lens->vDamage, 1.0f);
    EXPECT_EQ(c->lens->rigid.model.model, MTP_GetVirModel("box1")) << "the destroyed model again";
}

}  // namespace
