// Tests of what humans answer: sight lines through the player's own body,
// whether shots may hit, fly-by sounds, where network humans fire from, the
// map marker, the detection record, the fire path, the camera's answer and
// the third-person key, the activation search, the area criteria, the draw
// once per clip rectangle and humans that have no view.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/aievent.h"
#include "ai/aidetection.h"
#include "game/computerobject.h"
#include "core/random.h"
#include "environment/portal.h"
#include "environment/sector.h"
#include "human_test_support.h"
#include "humans/humannatives.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "objects/levelobjects.h"
#include "render/renderclip.h"
#include "render/viewport.h"
#include "weapons/weaponhandler.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

// --- Sounds the queries play --------------------------------------------------------------
std::vector<std::string>& HumanQueryTest_Sounds() {
    // The sound listener is a plain function pointer without state of its own, so the heard names
    // gather in one list shared by all tests here. Both fixtures clear it in SetUp, or one test
    // would count the sounds of the one before.
    static std::vector<std::string> sounds;
    return sounds;
}
void HumanQueryTest_HearSound(const HumanSoundEvent* sound, void*) { HumanQueryTest_Sounds().push_back(sound->name); }

// A stand-in for the body's base sight answer: it blocks every line.
void HumanQueryTest_BaseSightBlocks(QTask*, void* data) { static_cast<SightQuery*>(data)->blocked = 1; }

// Fixture for tests that place their own humans. The listener goes in after the base set-up and
// comes out before the base teardown, so sounds made while the world is built or taken down are
// not recorded.
class HumanQueryTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        HumanQueryTest_Sounds().clear();
        HumanSound_SetListener(HumanQueryTest_HearSound, nullptr);
    }
    void TearDown() override {
        HumanSound_SetListener(nullptr, nullptr);
        HumanTest::TearDown();
    }
    // A human of a team, in the world.
    Human* MakeTeamHuman(int32_t team, double x = 0.0, double y = 0.0, double z = 0.0) {
        // The team is written after MakeHuman has returned, so whatever runs during creation still
        // sees the default team.
        Human* h = MakeHuman("velko_1", x, y, z);
        h->Team = team;
        return h;
    }
};

// The same sound recording on top of the player fixture, where Task() and H() are the player's
// human as a task and as a struct.
class HumanQueryPlayerTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        HumanQueryTest_Sounds().clear();
        HumanSound_SetListener(HumanQueryTest_HearSound, nullptr);
    }
    void TearDown() override {
        HumanSound_SetListener(nullptr, nullptr);
        PlayerTest::TearDown();
    }
    // The cast is unchecked and a human can be without a view, so tests assert that the result is
    // not null before they write through it.
    HumanView* View() { return reinterpret_cast<HumanView*>(H()->pHumanView); }
    // One step as the player's driver and the tree run it.
    void Step(const std::vector<std::pair<int, float>>& set = {}) {
        // Channels that are not listed stay at 0, so Step() without arguments is a step with every
        // key released.
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        // The event data is the address of a pointer to the channels, not the channels themselves,
        // which is why the array first goes into a named pointer. The input is sent before the
        // step runs so that this step already acts on it.
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
};

// --- Sight lines ------------------------------------------------------------------------------
TEST_F(HumanQueryPlayerTest, OwnBodyBlocksSightInThirdPersonOnly) {
    ASSERT_NE(View(), nullptr);
    View()->isObjectEnabled = 1;
    View()->isObjectRegistered = 1;
    const uint16_t base = BoneDynCubeObj_GetTypeID();
    // The base type's handler is swapped for one that blocks every line. The human's own handler
    // either keeps the query to itself or passes it down to the base, so blocked ends as 1 exactly
    // when the query was passed down. The old handler is kept because the swap affects the type,
    // not just this human.
    const QTaskHandler saved = QTask_GetHandler(QTASK_EVENT_LINEOFSIGHT, base);
    TaskType_SetHandler(base, QTASK_EVENT_LINEOFSIGHT, HumanQueryTest_BaseSightBlocks);
    struct Case {
        uint8_t thirdPerson;
        int32_t cameraMode;
        uint8_t viewShown;
        uint8_t blocks;
    };
    // The first row alone leaves the line open. Each other row changes one condition of it, so a
    // failure names the condition that is wrongly handled.
    const Case cases[] = {
        {0, HUMANCAMERA_MODE_FIRST_PERSON, 1, 0},  // looking out of its own eyes
        {1, HUMANCAMERA_MODE_FIRST_PERSON, 1, 1},  // seen from behind
        {0, HUMANCAMERA_MODE_ORBIT, 1, 1},         // an orbit camera sees the body
        {0, HUMANCAMERA_MODE_FIRST_PERSON, 0, 1},  // the view is not in the world
    };
    const Vec3d from{-8192.0, 0.0, 4096.0}, to{8192.0, 0.0, 4096.0};
    for (const Case& c : cases) {
        H()->isThirdPerson = c.thirdPerson;
        H()->eHumanCameraMode = c.cameraMode;
        View()->isObjectRegistered = c.viewShown;
        // A fresh query per case, since blocked is set by the stub and never reset by it.
        SightQuery q{&from, &to, WORLDQUERY_NO_TAG, nullptr, world_, 0, nullptr, 1.0f, 1.0f};
        Task_SendEvent(Task(), QTASK_EVENT_LINEOFSIGHT, &q);
        EXPECT_EQ(q.blocked, c.blocks) << "third person " << int(c.thirdPerson) << " mode " << c.cameraMode
                                       << " view " << int(c.viewShown);
    }
    // Handlers belong to the type and would outlive this test, so the saved one has to go back
    // before another test traces a sight line. The loop uses EXPECT, which does not leave the
    // function, so this line is still reached after a failed case.
    TaskType_SetHandler(base, QTASK_EVENT_LINEOFSIGHT, saved);
    View()->isObjectRegistered = 0;
    H()->isThirdPerson = 0;
    H()->eHumanCameraMode = HUMANCAMERA_MODE_FIRST_PERSON;
}

// --- Shots ------------------------------------------------------------------------------------
TEST_F(HumanQueryTest, ShotsOfTheSameTeamHitOnlyInMultiplayer) {
    Human* target = MakeTeamHuman(1);
    Human* friendShooter = MakeTeamHuman(1, 8192.0);
    Human* enemyShooter = MakeTeamHuman(0, -8192.0);
    // A plain task, not a human, so it has no team and can serve both as the weapon and as a
    // shooter that is not human.
    QTask* gun = Task_Create(QTask_GetTypeID(), level_, nullptr);
    struct Case {
        const char* name;
        int32_t mode;
        QTask* listed[3];
        int32_t answer;
    };
    // The first slot holds the weapon and the third the shooter. A target found in the second or
    // third slot is never hit, even in multiplayer, where the same team otherwise gives no cover.
    const Case cases[] = {
        {"single player, shooter of the same team", 0, {gun, nullptr, TaskOf(friendShooter)}, 0},
        {"single player, shooter of the other team", 0, {gun, nullptr, TaskOf(enemyShooter)}, 1},
        {"single player, no shooter", 0, {gun, nullptr, nullptr}, 1},
        {"multiplayer, human shooter of the same team", 1, {gun, nullptr, TaskOf(friendShooter)}, 1},
        {"multiplayer, no shooter", 1, {gun, nullptr, nullptr}, 1},
        {"the target is listed itself", 0, {gun, TaskOf(target), nullptr}, 0},
        {"multiplayer, the target is the shooter", 1, {gun, nullptr, TaskOf(target)}, 0},
    };
    for (const Case& c : cases) {
        Game_SetMode(c.mode);
        // The answer starts at -1, which is neither expected value, so a handler that leaves the
        // record untouched fails every case.
        WeaponCollisionRecord q{-1, {c.listed[0], c.listed[1], c.listed[2]}, 0.0f};
        Human_WeaponCollisionEvaluateHandler(TaskOf(target), &q);
        EXPECT_EQ(q.answer, c.answer) << c.name;
    }
    Game_SetMode(0);
    // A shot by a gun that is no human goes by its hit probability in multiplayer.
    Game_SetMode(1);
    // The third slot is now filled but not by a human, so the last field decides. The
    // probabilities are chosen so that the random draw cannot matter: 1 gives a hit, and -1 lies
    // below even a draw of exactly 0.
    WeaponCollisionRecord sure{-1, {gun, nullptr, gun}, 1.0f};
    Human_WeaponCollisionEvaluateHandler(TaskOf(target), &sure);
    EXPECT_EQ(sure.answer, 1);
    WeaponCollisionRecord never{-1, {gun, nullptr, gun}, -1.0f};
    Human_WeaponCollisionEvaluateHandler(TaskOf(target), &never);
    EXPECT_EQ(never.answer, 0);
    Game_SetMode(0);
    EXPECT_TRUE(HumanQueryTest_Sounds().empty()) << "shots past soldiers whizz by only for the player";
}

TEST_F(HumanQueryPlayerTest, SecondFlyByWithinFifteenStepsNeedsHalfAChance) {
    // The generator the handler draws from. The test reads its state through this pointer to
    // foretell the handler's next draws.
    RandomState* random = Game_GetLevelRandom();
    ASSERT_NE(random, nullptr);
    QTask* gun = Task_Create(QTask_GetTypeID(), level_, nullptr);
    // One shot at the player with no shooter listed. Only the sound is of interest, so the answer
    // is dropped.
    auto shoot = [&] {
        WeaponCollisionRecord q{-1, {gun, nullptr, nullptr}, 1.0f};
        Human_WeaponCollisionEvaluateHandler(Task(), &q);
    };
    // The first shot always whizzes by, with one of twelve sounds.
    step_ = 100;
    shoot();
    ASSERT_EQ(HumanQueryTest_Sounds().size(), 1u);
    const std::string& first = HumanQueryTest_Sounds()[0];
    // Ten characters are the eight of the prefix and two digits, so numbers below ten carry a
    // leading zero: "whizzby_07" gives substr(8) = "07" and then 7, which is under 12.
    ASSERT_EQ(first.size(), 10u) << first;
    EXPECT_EQ(first.rfind("whizzby_", 0), 0u) << first;
    EXPECT_LT(std::stoi(first.substr(8)), 12) << first;
    // Within 15 steps it plays exactly when the draw after the hit draw is at least 0.5.
    bool seenPlayed = false, seenSkipped = false;
    // The outcome is random, so the loop runs until it has met both a played and a skipped sound.
    // With an even chance per try, 200 tries make it all but certain that both turn up.
    for (int tries = 0; tries < 200 && !(seenPlayed && seenSkipped); tries++) {
        // Tries lie 30 steps apart. The second shot of a try comes at +14, so the next try starts
        // 16 steps later, for example 214 and then 230. That is past the 15-step limit, so the
        // first shot of a try plays whether or not the second one did.
        step_ = 200 + tries * 30;
        HumanQueryTest_Sounds().clear();
        shoot();  // a shot long after the last one: always plays
        ASSERT_EQ(HumanQueryTest_Sounds().size(), 1u);
        step_ += 14;
        // Working on a copy foretells the draws without moving the real generator. It must be
        // taken after the first shot and before the second, because each shot draws from the
        // generator. The hit draw comes first, so the second fraction decides the sound.
        RandomState copy = *random;
        Random_Fraction(&copy);  // the hit draw
        const bool expected = Random_Fraction(&copy) >= 0.5;
        shoot();
        // The list was cleared before the first shot, which added one entry, so 2 means the second
        // shot played and 1 that it was skipped.
        const bool played = HumanQueryTest_Sounds().size() == 2u;
        EXPECT_EQ(played, expected) << "try " << tries;
        (played ? seenPlayed : seenSkipped) = true;
    }
    EXPECT_TRUE(seenPlayed && seenSkipped);
    // Fifteen steps after the last one it always plays.
    HumanQueryTest_Sounds().clear();
    // If the second shot of the last try played, this one comes exactly 15 steps after it.
    // Together with the +14 above this pins the limit: 14 steps is still within it, 15 is not.
    step_ += 15;
    shoot();
    EXPECT_EQ(HumanQueryTest_Sounds().size(), 1u);
}

TEST_F(HumanQueryTest, NetworkHumansFireFromTheirPoseHeight) {
    struct Case {
        int32_t pose;
        double raise;
    };
    // Heights in world units at 4096 to the metre: 1.69 m is 6922.24 for pose 0, 1 m is 4096 for
    // pose 1, and pose 2 fires from the position itself.
    const Case cases[] = {{0, 6922.24}, {1, 4096.0}, {2, 0.0}};
    for (const Case& c : cases) {
        Human* h = reinterpret_cast<Human*>(Task_Create(HumanRemote_Type, level_, nullptr));
        ASSERT_TRUE(Human_IsHuman(TaskOf(h)));
        // Model and position are parameters, so they are filled in before the update event that
        // works from them. The pose is written after the event so that setting up cannot overwrite
        // it.
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = Vec3d{4096.0, 8192.0, 1024.0};
        Task_SendEvent(TaskOf(h), Param_GetUpdateInternalDataEvent(), nullptr);
        h->ePose = c.pose;
        WeaponParentParameters q{};
        Task_SendEvent(TaskOf(h), WeaponGetParentParameters_Event, &q);
        EXPECT_DOUBLE_EQ(q.position[0], 4096.0) << "pose " << c.pose;
        EXPECT_DOUBLE_EQ(q.position[1], 8192.0) << "pose " << c.pose;
        EXPECT_DOUBLE_EQ(q.position[2], 1024.0 + c.raise) << "pose " << c.pose;
    }
    // Any other human fires from its eye: before its view was ever placed, from
    // the eye height of its pose above the body, not from the origin.
    Human* soldier = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    const HumanView* view = reinterpret_cast<const HumanView*>(soldier->pHumanView);
    ASSERT_NE(view, nullptr);
    WeaponParentParameters q{};
    Task_SendEvent(TaskOf(soldier), WeaponGetParentParameters_Event, &q);
    // The body stands at z = 0, so the whole height is the eye height of pose 0. A view position
    // still at the origin would give 0 here.
    EXPECT_DOUBLE_EQ(q.position[2], 6922.24);
}

// --- The map computer ---------------------------------------------------------------------------
TEST_F(HumanQueryTest, MapMarkerColourByTeam) {
    struct Case {
        int32_t team;
        int32_t colour;
    };
    // The expected colour follows the low bit of the team: 2 gives 3 just as 0 does, and -1, with
    // all its bits set, gives 4 like 1 and 3.
    const Case cases[] = {{0, 3}, {1, 4}, {2, 3}, {3, 4}, {-1, 4}};
    for (const Case& c : cases) {
        Human* h = MakeTeamHuman(c.team, 40960.0, 0.0, 0.0);
        h->isInWorld = 0;  // no sight line to trace
        ComputerObjectDrawInfo marker{};
        marker.colour = -1;
        Task_SendEvent(TaskOf(h), DrawComputerObject_Event, &marker);
        EXPECT_EQ(marker.colour, c.colour) << "team " << c.team;
        EXPECT_EQ(marker.shape, 3);
        // 0.9 m in world units: 0.9 * 4096 = 3686.4.
        EXPECT_FLOAT_EQ(marker.objectSize, 3686.4f);
        Vec3d centre{};
        BoneObj_GetCentreWorld(&h->bone, &centre);
        // The marker floats 1 m above the centre of the body, not above its position.
        EXPECT_DOUBLE_EQ(marker.objectPosition.z, centre.z + 4096.0);
    }
    Human* dead = MakeTeamHuman(0);
    dead->isDead = 1;
    ComputerObjectDrawInfo marker{};
    marker.colour = -1;
    Task_SendEvent(TaskOf(dead), DrawComputerObject_Event, &marker);
    EXPECT_EQ(marker.colour, -1) << "the dead have no marker";
}

// --- The AI ---------------------------------------------------------------------------------
TEST_F(HumanQueryTest, DetectionInfoInItsOrder) {
    // Field order: class bit, eye, body, feet, team, alive, in world.
    EXPECT_LT(offsetof(AIDetectionInfo, classBit), offsetof(AIDetectionInfo, eye));
    // Each comparison shares a field with the next, so together they prove the whole order and not
    // just single pairs.
    EXPECT_LT(offsetof(AIDetectionInfo, eye), offsetof(AIDetectionInfo, body));
    EXPECT_LT(offsetof(AIDetectionInfo, body), offsetof(AIDetectionInfo, feet));
    EXPECT_LT(offsetof(AIDetectionInfo, feet), offsetof(AIDetectionInfo, team));
    EXPECT_LT(offsetof(AIDetectionInfo, team), offsetof(AIDetectionInfo, alive));
    EXPECT_LT(offsetof(AIDetectionInfo, alive), offsetof(AIDetectionInfo, inWorld));

    Human* h = MakeTeamHuman(1, 1000.0, 2000.0, 300.0);
    h->ePose = 0;
    AIDetectionInfo info{};
    Task_SendEvent(TaskOf(h), AIDetection_GetDetectionInfo_Event, &info);
    EXPECT_EQ(info.classBit, Human_GetDetectionBit());
    EXPECT_NE(info.classBit, 0u);
    EXPECT_DOUBLE_EQ(info.eye.z, 300.0 + 6922.24);   // standing eye, 1.69 m
    EXPECT_DOUBLE_EQ(info.feet.z, 300.0 + 409.6);    // 0.1 m above the position
    // The body point is halfway between the other two: the eye is at 7222.24 and the feet at
    // 709.6, so the body is at 3965.92.
    EXPECT_DOUBLE_EQ(info.body.z, (info.eye.z + info.feet.z) / 2.0);
    EXPECT_DOUBLE_EQ(info.body.x, 1000.0);
    EXPECT_EQ(info.team, 1);
    EXPECT_EQ(info.alive, 1);
    EXPECT_EQ(info.inWorld, h->isInWorld);
    h->isDead = 1;
    // The same record is sent again, so the 1 left from the first answer has to be overwritten
    // with 0 for the dead.
    Task_SendEvent(TaskOf(h), AIDetection_GetDetectionInfo_Event, &info);
    EXPECT_EQ(info.alive, 0);
}

TEST_F(HumanQueryTest, FirePathRecordsTheFriendNearestTheLine) {
    Human* asker = MakeTeamHuman(1);
    Human* far = MakeTeamHuman(1, 2048.0, 40960.0, 0.0);   // 0.5 m beside the line, 10 m ahead
    Human* near = MakeTeamHuman(1, 0.0, 20480.0, 409.6);   // 0.1 m above the line
    Human* enemy = MakeTeamHuman(0, 0.0, 8192.0, 0.0);     // on the line, but not a friend
    Matrix33 frame{};
    Matrix_SetIdentity(&frame);  // fire along +y
    // A best distance of -1 means that no friend is recorded yet. Without treating it as such, no
    // distance could be smaller and the first friend would never be taken.
    AIFirePathQuery q{TaskOf(asker), Vec3d{0.0, 0.0, 0.0}, &frame, -1.0, 0.0, 0.0, 0.0, 1};
    // The asker lies on the line at distance 0 and so does the enemy. Either would win if it were
    // not passed over, yet the record holds the friend 2048 beside the line.
    for (Human* h : {asker, far, enemy}) Task_SendEvent(TaskOf(h), HumanAICheckFirePath_Event, &q);
    EXPECT_NEAR(q.bestDistance, 2048.0, 1e-6);
    EXPECT_NEAR(q.forward, 40960.0, 1e-6);
    // The nearer friend is asked last, so it has to replace an entry already there: 409.6 is less
    // than 2048. Nearness is measured from the line, not along it, and forward, side and up are
    // replaced together with it.
    Task_SendEvent(TaskOf(near), HumanAICheckFirePath_Event, &q);
    EXPECT_NEAR(q.bestDistance, 409.6, 1e-6);
    EXPECT_NEAR(q.side, 0.0, 1e-6);
    EXPECT_NEAR(q.forward, 20480.0, 1e-6);
    EXPECT_NEAR(q.up, 409.6, 1e-6);
}

// --- The camera and the third-person key ----------------------------------------------------------
TEST_F(HumanQueryPlayerTest, CameraAnswerByMode) {
    HumanView* view = View();
    ASSERT_NE(view, nullptr);
    // The view gets values that differ from one another, so a field filled from the wrong source
    // shows up.
    view->tPos = Vec3d{1.0, 2.0, 3.0};
    view->vFOV = 0.75f;
    view->vObjectFOV = 0.5f;
    HumanCameraInfo info{};
    Task_SendEvent(Task(), HumanCamera_GetInfoEvent(), &info);
    EXPECT_EQ(info.mode, HUMANCAMERA_MODE_FIRST_PERSON);
    EXPECT_DOUBLE_EQ(info.position.z, 3.0);
    EXPECT_FLOAT_EQ(info.vFOV, 0.75f);
    EXPECT_FLOAT_EQ(info.vObjectFOV, 0.5f);
    // Orbit modes look at the body's centre.
    H()->eHumanCameraMode = HUMANCAMERA_MODE_ORBIT;
    // The record is not cleared between the questions, so each answer has to overwrite the mode
    // and position left by the one before.
    Task_SendEvent(Task(), HumanCamera_GetInfoEvent(), &info);
    Vec3d centre{};
    BoneObj_GetCentreWorld(&H()->bone, &centre);
    EXPECT_EQ(info.mode, HUMANCAMERA_MODE_ORBIT);
    EXPECT_DOUBLE_EQ(info.position.z, centre.z);
    // A scripted camera place.
    H()->eHumanCameraMode = HUMANCAMERA_MODE_FIRST_PERSON;
    view->isOverride = 1;
    view->tOverridePos = Vec3d{7.0, 8.0, 9.0};
    Task_SendEvent(Task(), HumanCamera_GetInfoEvent(), &info);
    EXPECT_EQ(info.mode, HUMANCAMERA_MODE_SCRIPTED);
    EXPECT_DOUBLE_EQ(info.position.x, 7.0);
    // Third person wins over the scripted place.
    H()->isThirdPerson = 1;
    // The override is still on here, which is what makes this a test of precedence: with both set,
    // the answer is the chase mode.
    Task_SendEvent(Task(), HumanCamera_GetInfoEvent(), &info);
    EXPECT_EQ(info.mode, HUMANCAMERA_MODE_CHASE);
    view->isOverride = 0;
    H()->isThirdPerson = 0;
}

TEST_F(HumanQueryPlayerTest, ThirdPersonKeyTogglesOncePerPressInTheStep) {
    ASSERT_EQ(H()->isThirdPerson, 0);
    // The camera asks many times a step; it never toggles.
    auto askCamera = [&] {
        for (int frame = 0; frame < 5; frame++) {
            HumanCameraInfo info{};
            Task_SendEvent(Task(), HumanCamera_GetInfoEvent(), &info);
        }
    };
    // The toggle comes from the change from 0 to 1 between two steps, not from the key being down,
    // so the flag reads 1, 1, 1, 0 over the four steps of this test.
    Step({{HUMAN_CHANNEL_THIRD_PERSON, 1.0f}});
    askCamera();
    EXPECT_EQ(H()->isThirdPerson, 1);
    Step({{HUMAN_CHANNEL_THIRD_PERSON, 1.0f}});  // still held
    askCamera();
    EXPECT_EQ(H()->isThirdPerson, 1);
    // The release is needed: without a step at 0 in between, the next press would count as still
    // holding the key and would not toggle.
    Step();
    askCamera();
    EXPECT_EQ(H()->isThirdPerson, 1);
    Step({{HUMAN_CHANNEL_THIRD_PERSON, 1.0f}});  // pressed again
    askCamera();
    EXPECT_EQ(H()->isThirdPerson, 0);
}

// --- Activation -------------------------------------------------------------------------------
// A usable object: a human of a test type that answers EvaluateActivate by
// choosing itself and notes what it was asked and how it was used.
struct HumanQueryTestUsable {
    // Copies of the queries, because the originals may be gone once the handler has returned.
    std::vector<HumanActivateQuery> asked;
    std::vector<HumanActivateUse> used;
    bool answers = true;
};
HumanQueryTestUsable humanquerytest_usable;
uint16_t humanquerytest_usableType = QTASK_TYPE_UNDEFINED;

void HumanQueryTest_Evaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    humanquerytest_usable.asked.push_back(*q);
    // Without an answer the field is left as the searcher set it, which is how an object declines.
    if (humanquerytest_usable.answers) q->answer = task;
}
void HumanQueryTest_Activate(QTask*, void* data) {
    humanquerytest_usable.used.push_back(*static_cast<HumanActivateUse*>(data));
}

class HumanQueryActivationTest : public HumanQueryPlayerTest {
protected:
    void SetUp() override {
        HumanQueryPlayerTest::SetUp();
        humanquerytest_usable = HumanQueryTestUsable{};
        // The type derives from the human type and has the size of Human, so MakeUsable can fill
        // its objects in through a Human pointer. The two handlers below replace just the
        // activation events for this type.
        humanquerytest_usableType =
            TaskType_Create(0, int32_t(sizeof(Human)), "HumanQueryTestUsable", Human_GetTypeID());
        TaskType_SetHandler(humanquerytest_usableType, EvaluateActivate_Event, HumanQueryTest_Evaluate);
        TaskType_SetHandler(humanquerytest_usableType, Activate_Event, HumanQueryTest_Activate);
    }
    void TearDown() override {
        // The tests leave their usable objects in the level, so the base teardown runs first and
        // the type goes last. The other way round, tasks could outlive their type.
        HumanQueryPlayerTest::TearDown();
        TaskType_DeleteAndClear(&humanquerytest_usableType);
    }
    // A usable object 0.5 m from the origin.
    QTask* MakeUsable() {
        Human* u = reinterpret_cast<Human*>(Task_Create(humanquerytest_usableType, level_, nullptr));
        std::snprintf(u->Model, sizeof(u->Model), "%s", "velko_1");
        u->Position = Vec3d{2048.0, 0.0, 0.0};
        Task_SendEvent(TaskOf(u), Param_GetUpdateInternalDataEvent(), nullptr);
        return TaskOf(u);
    }
};

TEST_F(HumanQueryActivationTest, SearchConeAndRangeAndTheTargetOfOneStep) {
    QTask* usable = MakeUsable();
    // A search needs this signal; the end of the test shows that nothing is asked without it.
    H()->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    Human_UpdateActivation(H());
    ASSERT_FALSE(humanquerytest_usable.asked.empty());
    // This refers into the vector, and a further search adds to it and may move its contents. All
    // checks through q therefore come before the next update.
    const HumanActivateQuery& q = humanquerytest_usable.asked.back();
    EXPECT_EQ(q.human, Task());
    EXPECT_FLOAT_EQ(q.coneHorizontal, 0.7853982f);  // the player: 45 degrees either side
    EXPECT_FLOAT_EQ(q.coneVertical, 0.7853982f);
    EXPECT_EQ(q.zero, 0);
    EXPECT_FLOAT_EQ(q.range, 6.0f);
    EXPECT_DOUBLE_EQ(q.eyePosition.z, View()->tPos.z);
    EXPECT_EQ(Human_GetActivationTarget(H()), usable);
    // The target lives one step: no answer, no target.
    humanquerytest_usable.answers = false;
    Human_UpdateActivation(H());
    EXPECT_EQ(Human_GetActivationTarget(H()), nullptr);
    // Nothing is asked off the ground or while activation is locked.
    humanquerytest_usable.answers = true;
    // The list is emptied first, so that finding it empty afterwards proves no question was asked.
    // The lock is tried with the ground signal still set, and the missing signal with the lock
    // off, so each one is shown to stop the search alone.
    humanquerytest_usable.asked.clear();
    H()->isLockActivate = 1;
    Human_UpdateActivation(H());
    H()->isLockActivate = 0;
    H()->State.bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    Human_UpdateActivation(H());
    EXPECT_TRUE(humanquerytest_usable.asked.empty());
    EXPECT_EQ(Human_GetActivationTarget(H()), nullptr);
}

TEST_F(HumanQueryActivationTest, OtherHumansSearchAllRound) {
    MakeUsable();
    Human* soldier = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level_, nullptr));
    std::snprintf(soldier->Model, sizeof(soldier->Model), "%s", "velko_1");
    soldier->Position = Vec3d{0.0, 2048.0, 0.0};
    Task_SendEvent(TaskOf(soldier), Param_GetUpdateInternalDataEvent(), nullptr);
    soldier->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    Human_UpdateActivation(soldier);
    ASSERT_FALSE(humanquerytest_usable.asked.empty());
    // Pi either side is a full turn, so the direction a soldier faces does not limit what it can
    // find.
    EXPECT_FLOAT_EQ(humanquerytest_usable.asked.back().coneHorizontal, 3.1415927f);
    EXPECT_FLOAT_EQ(humanquerytest_usable.asked.back().coneVertical, 3.1415927f);
}

TEST_F(HumanQueryActivationTest, TheObjectInUseIsDrivenEachStep) {
    QTask* usable = MakeUsable();
    Human_SetActivatedObject(H(), usable);
    EXPECT_EQ(Human_GetActivatedObject(H()), usable);
    // The count is put to 0 after the object is set. Each update sends the current value and then
    // adds one, so two updates send 0 and 1 and leave 2 behind.
    H()->nActivateTime = 0;
    H()->avChannel[9] = 1.0f;
    Human_UpdateActivation(H());
    Human_UpdateActivation(H());
    ASSERT_EQ(humanquerytest_usable.used.size(), 2u);
    EXPECT_EQ(humanquerytest_usable.used[0].human, Task());
    EXPECT_EQ(humanquerytest_usable.used[0].activateTime, 0);
    EXPECT_EQ(humanquerytest_usable.used[1].activateTime, 1);
    // These compare addresses, not values: the object in use reads the human's own channel arrays,
    // so it sees the input as it is when it is used.
    EXPECT_EQ(humanquerytest_usable.used[0].channels, H()->avChannel);
    EXPECT_EQ(humanquerytest_usable.used[0].lastChannels, H()->avLastChannel);
    EXPECT_EQ(H()->nActivateTime, 2);
    Human_SetActivatedObject(H(), nullptr);
    Human_UpdateActivation(H());
    EXPECT_EQ(humanquerytest_usable.used.size(), 2u);
}

// --- Area criteria ------------------------------------------------------------------------------
TEST_F(HumanQueryTest, AreaCriteriaCountByWorldAndTeam) {
    Human* inside0 = MakeTeamHuman(0, 100.0, 100.0, 0.0);
    Human* inside1 = MakeTeamHuman(1, 200.0, 100.0, 0.0);
    Human* deadSoldier = MakeTeamHuman(1, 300.0, 100.0, 0.0);
    MakeTeamHuman(0, 90000.0, 0.0, 0.0);  // outside
    deadSoldier->isDead = 1;
    // Any task that is not null will do, since only the presence of a brain matters here. It is
    // taken away again at the end, before the teardown could deal with the level as if it were a
    // brain.
    deadSoldier->pHumanAI = level_;  // a brain: dead soldiers are not counted by team
    ASSERT_NE(Human_GetTeamCriteriaBit(0), 0u);
    ASSERT_NE(Human_GetTeamCriteriaBit(0), Human_GetTeamCriteriaBit(1));
    EXPECT_EQ(Human_GetTeamCriteriaBit(8), 0u);
    EXPECT_EQ(Human_GetTeamCriteriaBit(-1), 0u);
    // The criteria functions write into the record, so every count starts from a fresh one.
    auto area = [] {
        AreaActivateCount a{};
        a.boxMin = Vec3d{0.0, 0.0, -100.0};
        a.boxMax = Vec3d{4096.0, 4096.0, 8192.0};
        return a;
    };
    struct Case {
        const char* name;
        uint32_t mask;
        bool any;
        int32_t count;
    };
    const Case cases[] = {
        {"every human in the world", 0, true, 3},
        {"team 0", Human_GetTeamCriteriaBit(0), false, 1},
        {"team 1 without its dead soldier", Human_GetTeamCriteriaBit(1), false, 1},
        {"teams 0 and 1", Human_GetTeamCriteriaBit(0) | Human_GetTeamCriteriaBit(1), false, 2},
        {"team 2", Human_GetTeamCriteriaBit(2), false, 0},
    };
    for (const Case& c : cases) {
        AreaActivateCount a = area();
        a.criteriaMask = c.mask;
        // The count comes back twice, as the return value and in the record, and both are checked.
        const int n = c.any ? Human_CriteriaAny(level_, &a) : Human_CriteriaTeam(level_, &a);
        EXPECT_EQ(n, c.count) << c.name;
        EXPECT_EQ(a.count, c.count) << c.name;
    }
    // Out of the world: not counted by CRITERIA_HUMAN.
    inside0->isInWorld = 0;
    AreaActivateCount a = area();
    // Three humans are inside the box. Taking one out of the world leaves two, and one of those is
    // the dead soldier, whom this criterion still counts.
    EXPECT_EQ(Human_CriteriaAny(level_, &a), 2);
    inside0->isInWorld = 1;
    // A network client leaves the count to the server.
    Game_SetMode(1);
    NetManager_SetServer(0);
    AreaActivateCount client = area();
    EXPECT_EQ(Human_CriteriaAny(level_, &client), 0);
    // The flag lets the caller tell a count left to the server from an area that is truly empty,
    // as both return 0.
    EXPECT_EQ(client.serverDecides, 1);
    Game_SetMode(0);
    deadSoldier->pHumanAI = nullptr;
    (void)inside1;
}

// --- Drawing ----------------------------------------------------------------------------------
struct HumanQueryTestDraws {
    std::vector<std::vector<int32_t>> rects;
    std::vector<std::vector<float>> viewportClips;  // the current viewport's clip corners at each draw
    int answer = 1;
};
HumanQueryTestDraws humanquerytest_draws;
int HumanQueryTest_CountDraw(QTask*, void*) {
    // The rectangle is global and changes before the next draw, so its numbers are copied here
    // along with the viewport's clip corners. That shows what was in force during each draw.
    const int32_t* r = Render_ClipRect.rect;
    humanquerytest_draws.rects.push_back({r[0], r[1], r[2], r[3]});
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    humanquerytest_draws.viewportClips.push_back({clip.left, clip.top, clip.right, clip.bottom});
    // The result tells the caller whether the body was drawn: 0 stands for culled.
    return humanquerytest_draws.answer;
}

class HumanQueryDrawTest : public HumanQueryTest {
protected:
    void SetUp() override {
        HumanQueryTest::SetUp();
        humanquerytest_draws = HumanQueryTestDraws{};
        Human_SetBodyDraw(HumanQueryTest_CountDraw);
        savedMode_ = Render_ClipMode;
        savedRects_ = Render_OutdoorRects;
        savedClip_ = Viewport_GetCurrent()->clip;
        // An odd rectangle that no test draws with, so its return after drawing can be recognised.
        const int32_t start[4] = {1, 2, 3, 4};
        Render_SetClipRect(start);
    }
    void TearDown() override {
        const float leftTop[2] = {savedClip_.left, savedClip_.top};
        const float rightBottom[2] = {savedClip_.right, savedClip_.bottom};
        Viewport_SetCorners(Viewport_GetCurrent(), leftTop, rightBottom);
        Human_SetBodyDraw(nullptr);
        Render_ClipMode = savedMode_;
        Render_OutdoorRects = savedRects_;
        Render_NoClipFlag = 0;
        HumanQueryTest::TearDown();
    }
    // A soldier: a body with a brain.
    Human* MakeSoldier() {
        // The clip rectangles apply to humans with a brain; one without is drawn once whatever the
        // rectangles. Tests set the pointer back to null before they end, as the level is not the
        // human's own brain.
        Human* h = MakeHuman();
        h->pHumanAI = level_;
        return h;
    }
    RenderClipMode savedMode_{};
    const RenderRectList* savedRects_ = nullptr;
    ViewportClip savedClip_{};
};

TEST_F(HumanQueryDrawTest, OncePerOutdoorRectangleThenTheRectangleIsRestored) {
    Human* h = MakeSoldier();
    static const int32_t items[3][4] = {{0, 0, 100, 100}, {200, 0, 300, 50}, {10, 20, 30, 40}};
    const RenderRectList rects{3, items};
    Render_OutdoorRects = &rects;
    Render_ClipMode = RenderClipMode{1, 0.0f};
    // The view's own clip rectangle has fractional corners; it comes back exactly.
    const float viewLeftTop[2] = {0.5f, 0.25f}, viewRightBottom[2] = {639.5f, 479.75f};
    Viewport_SetCorners(Viewport_GetCurrent(), viewLeftTop, viewRightBottom);
    const int32_t counterBefore = Render_ClipRect.counter;
    // A tick of -1 marks the body as not yet drawn, so any other value afterwards shows that the
    // draw was noted.
    h->nLastDrawTick = -1;
    Task_SendEvent(TaskOf(h), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(humanquerytest_draws.rects.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(humanquerytest_draws.rects[i], std::vector<int32_t>(items[i], items[i] + 4)) << "rectangle " << i;
        // The renderer culls and clips the body against the same rectangle.
        const std::vector<float> corners(items[i], items[i] + 4);
        EXPECT_EQ(humanquerytest_draws.viewportClips[i], corners) << "rectangle " << i;
    }
    EXPECT_EQ(Render_ClipRect.counter, counterBefore + 4);  // three changes and the restore
    EXPECT_EQ(std::vector<int32_t>(Render_ClipRect.rect, Render_ClipRect.rect + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    // The integer clip rectangle cannot stand in for the viewport's corners: going through it
    // would turn 0.5 into 0 and 639.5 into 639. The corners have to be saved and put back
    // separately.
    const ViewportClip& after = Viewport_GetCurrent()->clip;
    EXPECT_EQ((std::vector<float>{after.left, after.top, after.right, after.bottom}),
              (std::vector<float>{0.5f, 0.25f, 639.5f, 479.75f}));
    EXPECT_NE(h->nLastDrawTick, -1);
    h->pHumanAI = nullptr;
}

TEST_F(HumanQueryDrawTest, OncePerSeenRectangleOfItsRoom) {
    Human* h = MakeSoldier();
    auto room = std::make_unique<Sector>();
    // The room is built directly and not through Task_Create, so its type has to be written by
    // hand for it to be known as a sector.
    reinterpret_cast<QTask*>(room.get())->type = Sector_Type;
    const SectorRect seen[2] = {{0.0f, 0.0f, 64.0f, 48.0f}, {100.0f, 10.0f, 140.0f, 90.0f}};
    room->view = SectorView{1, 2, seen};
    // What was seen of a room holds for one frame, so the stamp must match the current frame for
    // the two rectangles to count.
    room->frameStamp = Portal_GetFrame();
    h->sector = room.get();
    Render_ClipMode = RenderClipMode{0, 1.0f};
    Task_SendEvent(TaskOf(h), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(humanquerytest_draws.rects.size(), 2u);
    EXPECT_EQ(humanquerytest_draws.rects[1], (std::vector<int32_t>{100, 10, 140, 90}));
    // A room not seen this frame: not drawn at all.
    humanquerytest_draws.rects.clear();
    room->view.visible = 0;
    Task_SendEvent(TaskOf(h), QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(humanquerytest_draws.rects.empty());
    // The room is destroyed when this test returns, before TearDown, so the human must let go of
    // it here or it would keep a dangling pointer.
    h->sector = nullptr;
    h->pHumanAI = nullptr;
}

TEST_F(HumanQueryDrawTest, DrawCountWithoutRectangles) {
    struct Case {
        const char* name;
        RenderClipMode mode;
        int32_t noClip;
        bool brain;
        size_t draws;
    };
    // With no rectangles the clip flag decides: set, it means nothing of the outdoors is seen and
    // the body is skipped, while the clip value alone still draws once. An overlay or a missing
    // brain brings the single draw back even with the flag set.
    const Case cases[] = {
        {"clipping off", {0, 0.0f}, 0, true, 1},
        {"clip flag, no rectangles", {1, 0.0f}, 0, true, 0},
        {"clip value only, no rectangles", {0, 0.5f}, 0, true, 1},
        {"a sight overlay is shown", {1, 0.0f}, 1, true, 1},
        {"no brain", {1, 0.0f}, 0, false, 1},
    };
    Render_OutdoorRects = nullptr;
    Human* h = MakeHuman();
    for (const Case& c : cases) {
        humanquerytest_draws.rects.clear();
        Render_ClipMode = c.mode;
        Render_NoClipFlag = c.noClip;
        h->pHumanAI = c.brain ? level_ : nullptr;
        Task_SendEvent(TaskOf(h), QTASK_EVENT_ENTER, nullptr);
        EXPECT_EQ(humanquerytest_draws.rects.size(), c.draws) << c.name;
    }
    h->pHumanAI = nullptr;
    // A culled body is not marked drawn.
    Render_ClipMode = RenderClipMode{0, 0.0f};
    humanquerytest_draws.answer = 0;
    h->nLastDrawTick = -1;
    Task_SendEvent(TaskOf(h), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(h->nLastDrawTick, -1);
}

// --- Shadows --------------------------------------------------------------------------------
TEST_F(HumanQueryTest, ShadowInfoByPoseAndRoom) {
    Human* h = MakeHuman();
    ShadowInfo info{};
    info.enabled = -1;
    h->ePose = 2;
    Task_SendEvent(TaskOf(h), GetShadowInfo_Event, &info);
    EXPECT_EQ(info.enabled, 0) << "a lying human casts no volume";
    h->ePose = 0;
    // The record is filled anew so that the 0 from the lying pose cannot remain and hide a missing
    // answer.
    info = ShadowInfo{0.0f, 0.0f, 1, -1, nullptr};
    Task_SendEvent(TaskOf(h), GetShadowInfo_Event, &info);
    EXPECT_EQ(info.enabled, 1);
    EXPECT_EQ(info.boneObject, TaskOf(h));
    EXPECT_EQ(h->simpleShadow, 0) << "outdoors the round shadow shows only under a blood pool";
    // At least 1.5 m: 1.5 * 4096 = 6144.
    EXPECT_GE(info.castLength, 6144.0f);
    EXPECT_EQ(h->castLengthHold, 1);
}

// --- Humans without a view ---------------------------------------------------------------------------
TEST_F(HumanQueryTest, HumansWithoutViewAnswerFromTheirBody) {
    Human* h = MakeTeamHuman(0, 4096.0, 0.0, 512.0);
    ASSERT_NE(h->pHumanView, nullptr);
    Task_Delete(h->pHumanView);
    // The pointer is cleared right after the delete, because the queries below take null to mean
    // that there is no view and would otherwise follow it into freed memory.
    h->pHumanView = nullptr;
    HumanCameraInfo info{};
    Task_SendEvent(TaskOf(h), HumanCamera_GetInfoEvent(), &info);
    EXPECT_DOUBLE_EQ(info.position.x, 4096.0);
    WeaponParentParameters fire{};
    Task_SendEvent(TaskOf(h), WeaponGetParentParameters_Event, &fire);
    // Without a view the shot starts at the body's position. No eye height is added, or this would
    // be 512 + 6922.24 = 7434.24.
    EXPECT_DOUBLE_EQ(fire.position[2], 512.0);
    // The midpoint of this line is (4096, 0, 4096), right over the human's position. No result is
    // checked: the point is that the query returns without a view to look at.
    const Vec3d from{0.0, -8192.0, 4096.0}, to{8192.0, 8192.0, 4096.0};
    SightQuery sight{&from, &to, WORLDQUERY_NO_TAG, nullptr, world_, 0, nullptr, 1.0f, 1.0f};
    Task_SendEvent(TaskOf(h), QTASK_EVENT_LINEOFSIGHT, &sight);
    // The first field starts as a pointer that is not null and is never followed, so the handler
    // has to clear it itself for the check below to pass.
    HumanWeaponObjectQuery weapon{reinterpret_cast<QTask*>(1), 0, -1};
    Human_GetWeaponObjectHandler(TaskOf(h), &weapon);
    EXPECT_EQ(weapon.answer, nullptr);
    EXPECT_EQ(weapon.firstPerson, 0);
    h->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    // The search normally starts from the view's eye position, so this call shows that it also
    // gets through without one.
    Human_UpdateActivation(h);
    AIDetectionInfo detection{};
    Task_SendEvent(TaskOf(h), AIDetection_GetDetectionInfo_Event, &detection);
    EXPECT_EQ(detection.team, 0);
}

}  // namespace
