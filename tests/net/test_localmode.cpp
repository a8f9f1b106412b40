// The local player's modes: the menu screens each mode asks for, autobalance
// and the warm-up, the mode input with synthetic channel masks (radio menu,
// dead steps), the spawn request and its view, and the spectator view with
// its SPEC messages.
#include <cmath>

#include "app/flow.h"
#include "game/radiocom.h"
#include "humans/humanview.h"
#include "menus/language.h"
#include "net/netshop.h"
#include "net/slotselector.h"
#include "render/mtp.h"
#include "team_test.h"
#include "weapons/weaponinventory.h"
#include "world/objmessages.h"

namespace {

using teamtest::CountLogged;

constexpr uint32_t LocalModeTest_Bit(int channel) { return 1u << channel; }

class LocalModeTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        Game_SetMode(1);
        NetManager_SetLocalClientID(3);
        NetManager_SetServer(0);
    }
    // The local client (id 3) on a team, with its human alive or dead.
    NetworkClient* MakeLocal(int32_t team, bool dead) {
        NetworkClient* local = Make(3, team, 1);
        player_ = MakeLocalPlayer(local, dead);
        return local;
    }
    void Steps(int n, uint32_t p1 = 0, uint32_t p2 = 0) {
        for (int i = 0; i < n; i++) NetManager_HandleModeInput(p1, p2);
    }
    HumanPlayer* player_ = nullptr;
};

TEST_F(LocalModeTest, EachModeAsksForItsMenuScreen) {
    struct Case {
        int32_t mode, screen, action, inGame;
    };
    const Case cases[] = {
        {0, 995, 0, 1}, {1, 996, 0, 1}, {2, 984, 0, 1}, {3, 907, 2, 1}, {4, 908, 2, 0},
        {5, -1, -1, 0}, {7, -1, -1, 0}, {8, -1, -1, 1}, {9, -1, -1, 1}, {10, -1, -1, 1},
    };
    MakeLocal(0, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LocalMode_Reset();
        NetManager_SetLocalMode(c.mode);
        int32_t screen = 0, action = 0;
        NetManager_GetRequestedMenu(&screen, &action);
        EXPECT_EQ(NetManager_GetLocalMode(), c.mode);
        EXPECT_EQ(screen, c.screen);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(NetManager_GetInGameMenuFlag(), c.inGame);
    }
}

TEST_F(LocalModeTest, AutobalanceTurnsTeamSelectionIntoModelSelection) {
    MakeLocal(0, true);
    SetAutoBalance(1);
    NetManager_SetLocalMode(0);
    EXPECT_EQ(NetManager_GetLocalMode(), 1);
    int32_t cycle = -1, face = -1, select = -1;
    NetManager_GetModelMenuState(&cycle, &face, &select);
    EXPECT_EQ(cycle, 0);
    EXPECT_EQ(face, 0);
    EXPECT_EQ(select, 1);
    SetAutoBalance(0);
    NetManager_SetLocalMode(0);
    EXPECT_EQ(NetManager_GetLocalMode(), 0);
}

// A pending forced team applies at the next mode change, except at game start (10).
TEST_F(LocalModeTest, ForcedTeamAppliesAtTheNextModeChange) {
    NetworkClient* local = MakeLocal(0, false);
    SetAutoBalance(1);
    NetManager_SetLocalMode(7);
    NetManager_RequestTeamChange(1);
    NetManager_SetLocalMode(10);
    EXPECT_EQ(NetManager_GetLocalMode(), 10);
    EXPECT_EQ(local->team, 0);
    NetManager_SetLocalMode(7);
    EXPECT_EQ(CountLogged("NetManager_ForceChangeTeam: Changing team from 0 to 1\n"), 1);
    EXPECT_EQ(NetManager_GetLocalMode(), 1);
    EXPECT_EQ(local->team, 1);
    EXPECT_EQ(NetManager_eTeam, 1);
}

TEST_F(LocalModeTest, WarmUpStoresHoldAndKeepsTheTeam) {
    NetworkClient* local = MakeLocal(1, false);
    NetManager_SetLocalMode(2);
    ASSERT_EQ(NetManager_eTeam, 1);
    local->team = 0;
    NetManager_SetPlayHold(1);
    NetManager_SetLocalMode(7);
    EXPECT_EQ(NetManager_GetLocalMode(), 6);
    EXPECT_EQ(NetManager_eTeam, 1);
    NetManager_SetPlayHold(0);
    NetManager_SetLocalMode(6);
    EXPECT_EQ(NetManager_GetLocalMode(), 6);
    EXPECT_EQ(NetManager_eTeam, -1);
}

TEST_F(LocalModeTest, PlayWhileDeadTurnsToSpectating) {
    MakeLocal(0, true);
    NetManager_SetLocalMode(7);
    EXPECT_EQ(NetManager_GetLocalMode(), 2);
}

TEST_F(LocalModeTest, RadioChannelOpensClosesAndSwitchesCategory) {
    struct Case {
        const char* what;
        std::vector<int> channels;
        int32_t mode, category;
    };
    const Case cases[] = {
        {"29 opens", {29}, 4, 1},
        {"29 twice closes", {29, 29}, 7, 1},
        {"29 then 53 switches", {29, 53}, 4, 2},
        {"53 then 29 switches back", {53, 29}, 4, 1},
        {"53 twice closes", {53, 53}, 7, 2},
    };
    MakeLocal(0, false);
    // The radio menu's own selector is made current when the menu opens; the shop's is current before.
    ASSERT_NE(RadioCom_GetTask(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMode_Reset();
        RadioCom_SetActiveMenu();
        SlotSelector_Deselect();
        Netshop_SetActiveMenu(-1);
        NetManager_SetLocalMode(7);
        for (int channel : c.channels) {
            NetManager_HandleModeInput(channel < 32 ? LocalModeTest_Bit(channel) : 0,
                                       channel < 32 ? 0 : LocalModeTest_Bit(channel - 32));
        }
        EXPECT_EQ(NetManager_GetLocalMode(), c.mode);
        EXPECT_EQ(SlotSelector_GetCurrent(), RadioCom_GetTask()->selector);
        EXPECT_EQ(SlotSelector_GetActiveKey(), c.category);
    }
}

TEST_F(LocalModeTest, TeamChannelOpensTeamSelectionInPlay) {
    MakeLocal(0, false);
    NetManager_SetLocalMode(7);
    NetManager_HandleModeInput(0, LocalModeTest_Bit(47 - 32));
    EXPECT_EQ(NetManager_GetLocalMode(), 0);
}

TEST_F(LocalModeTest, DeadModeSpectatesAfter150Steps) {
    MakeLocal(0, true);
    NetManager_SetLocalMode(8);
    Steps(150);
    EXPECT_EQ(NetManager_GetLocalMode(), 8);
    Steps(1);
    EXPECT_EQ(NetManager_GetLocalMode(), 2);
    // The count starts again.
    NetManager_SetLocalMode(8);
    Steps(150);
    EXPECT_EQ(NetManager_GetLocalMode(), 8);
}

// Spawn requests: one outstanding at a time; none without the money.
TEST_F(LocalModeTest, SpawnRequestGoesOutOnceUntilThePlayerSpawns) {
    NetworkClient* local = MakeLocal(0, true);
    NetManager_GetSessionInfo()->spawnCost = 0;
    NetManager_SetLocalMode(5);
    Steps(1, LocalModeTest_Bit(19));
    Steps(3, LocalModeTest_Bit(19));
    const std::vector<teamtest::SentMessage> sent = Sent("RQSW");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].words.size(), 4u);
    EXPECT_EQ(sent[0].words[1], NetManager_GetNetTime());
    EXPECT_EQ(sent[0].words[2], local->id);
    EXPECT_EQ(NetManager_IsSpawnRequested(), 1);
    NetManager_ClearSpawnRequest();
    Steps(1, LocalModeTest_Bit(19));
    EXPECT_EQ(Sent("RQSW").size(), 2u);
}

TEST_F(LocalModeTest, SpawnWithoutMoneyShowsTooExpensive) {
    NetworkClient* local = MakeLocal(0, true);
    NetworkMission_SetAttackingTeam(1);
    NetManager_GetSessionInfo()->spawnCost = 1000;
    NetManager_GetSessionInfo()->spawnTimer = 10;
    local->stats.deaths = 1;
    local->deathTime = NetManager_GetNetTime() - 1000;
    local->account = 0;
    ASSERT_FALSE(NetworkClient_CanAffordSpawn(local));
    NetManager_SetLocalMode(5);
    Steps(1, LocalModeTest_Bit(19));
    EXPECT_TRUE(Sent("RQSW").empty());
    EXPECT_EQ(NetManager_IsSpawnRequested(), 0);
    const std::string text = Language_GetText("mp/SPAWN_TOO_EXPENSIVE");
    EXPECT_GE(CountLogged(text + "\r\n"), 1) << text;
    EXPECT_EQ(CountLogged("SpawnInfo: NetManager_UpdateSpawnDENIED: nID=3"), 1);
}

TEST_F(LocalModeTest, SpawnViewStaysWithinItsLimits) {
    const float limit = 0.9424779f;
    struct Case {
        float dx, dy;
        int invert;
        float yaw, pitch;
    };
    const Case cases[] = {
        {0.4f, 0.2f, 0, 0.2f, -0.1f},
        {0.4f, 0.2f, 1, 0.0f, -0.2f},
        {100.0f, -100.0f, 0, limit, limit},
        {-1e30f, 1e30f, 0, -limit, -limit},
        {NAN, INFINITY, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float yaw = 0.0f, pitch = 0.0f;
        NetManager_TurnSpawnView(c.dx, c.dy, c.invert);
        NetManager_GetSpawnView(&yaw, &pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-6f) << c.dx;
        EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.dy;
        EXPECT_LE(std::fabs(yaw), limit);
        EXPECT_LE(std::fabs(pitch), limit);
    }
}

class SpectateTest : public LocalModeTest {
protected:
    void SetUp() override {
        LocalModeTest::SetUp();
        local_ = MakeLocal(0, true);
        other_ = Make(4, 1);
        mate_ = Make(5, 0);
        otherHuman_ = Attach(other_);
        mateHuman_ = Attach(mate_);
        NetManager_SetLocalMode(2);
        NetManager_ClearSent();
    }
    int32_t Spectated() { return NetManager_GetSpectatedClientID(); }
    // The human holds the weapon (given and drawn).
    void Arm(Human* h, const char* weaponId) {
        ASSERT_NE(h->pWeaponHandler, nullptr);
        WeaponHandler_GiveWeapon(h->pWeaponHandler, weaponId, 1);
        h->pWeaponHandler->active = WeaponHandler_FindWeapon(h->pWeaponHandler, weaponId);
        ASSERT_NE(h->pWeaponHandler->active, nullptr);
    }
    HumanView* OwnView() { return reinterpret_cast<HumanView*>(player_->human.pHumanView); }
    HumanView* ViewOf(Human* h) { return reinterpret_cast<HumanView*>(h->pHumanView); }
    const char* ShownModel() {
        HumanView* view = OwnView();
        return view != nullptr && view->weaponModel != nullptr ? RigidDynCubeObj_GetModelName(view->weaponModel) : nullptr;
    }
    NetworkClient *local_ = nullptr, *other_ = nullptr, *mate_ = nullptr;
    Human *otherHuman_ = nullptr, *mateHuman_ = nullptr;
};

TEST_F(SpectateTest, SpectateModeChoosesTheTarget) {
    struct Case {
        int32_t specMode, first, afterStep;
        int badModeLines;
    };
    // Local player 3 on team 0; 4 on team 1, 5 on team 0, both alive.
    for (const Case& c : {Case{1, 5, 5, 0}, Case{2, 4, 5, 0}, Case{0, -1, -1, 0}, Case{7, -1, -1, 1}}) {
        SCOPED_TRACE(c.specMode);
        teamtest::Lines().clear();
        NetManager_Get()->spectatedClientID = -1;
        NetManager_GetSessionInfo()->specMode = c.specMode;
        Steps(3);
        EXPECT_EQ(Spectated(), c.first);
        Steps(1, LOCALMODE_FLAG_NEXT);
        EXPECT_EQ(Spectated(), c.afterStep);
        EXPECT_EQ(CountLogged("Bad spectate mode, set to NO spectating\n") > 0 ? 1 : 0, c.badModeLines);
    }
}

TEST_F(SpectateTest, DeadTargetIsDroppedAfterFourSeconds) {
    NetManager_GetSessionInfo()->specMode = 2;
    Steps(1);
    ASSERT_EQ(Spectated(), 4);
    otherHuman_->isDead = 1;
    other_->deathTime = NetManager_GetNetTime() - 4000;
    Steps(1);
    EXPECT_EQ(Spectated(), 4);
    other_->deathTime = NetManager_GetNetTime() - 4001;
    Steps(1);
    EXPECT_EQ(Spectated(), -1);
    Steps(1);
    EXPECT_EQ(Spectated(), 5);
}

TEST_F(SpectateTest, SpecGoesOutOnlyWhenTheTargetChanges) {
    NetManager_GetSessionInfo()->specMode = 2;
    Steps(5);
    std::vector<teamtest::SentMessage> sent = Sent("SPEC");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].words.size(), 4u);
    EXPECT_EQ(sent[0].words[2], 3);
    EXPECT_EQ(sent[0].words[3], 4);
    Steps(1, LOCALMODE_FLAG_NEXT);
    Steps(4);
    sent = Sent("SPEC");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].words[3], 5);
    NetManager_GetSessionInfo()->specMode = 0;
    NetManager_Get()->spectatedClientID = -1;
    Steps(3);
    sent = Sent("SPEC");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].words[3], -1);
}

// In first-person spectating the local view holds the watched player's weapon
// (the model of his held weapon), in front of his eye and following it; from
// behind, after a step to a player without a weapon, or once the watched
// player has been dead for more than 4 s, it holds none.
TEST_F(SpectateTest, WeaponModelShowsTheWatchedPlayersWeapon) {
    NetManager_GetSessionInfo()->specMode = 2;
    Arm(otherHuman_, "WEAPON_ID_RIFLE");
    Arm(mateHuman_, "WEAPON_ID_PISTOL");
    ASSERT_NE(MTP_GetVirModel("rifle_world"), nullptr);
    ASSERT_NE(MTP_GetVirModel("pistol_world"), nullptr);
    ASSERT_NE(OwnView(), nullptr);
    Steps(1);
    ASSERT_EQ(Spectated(), 4);
    EXPECT_EQ(ShownModel(), nullptr) << "from behind";
    Steps(1, LOCALMODE_FLAG_VIEW);
    ASSERT_STREQ(ShownModel(), "rifle_world");
    EXPECT_EQ(OwnView()->weaponModelMode, 2);
    EXPECT_EQ(HumanView_GetWeaponModelSource(OwnView()), otherHuman_);
    EXPECT_EQ(Human_GetCameraMode(&player_->human), 6);

    // It stays one model while it follows his eye.
    QTask* model = OwnView()->weaponModel;
    HumanView* eye = ViewOf(otherHuman_);
    ASSERT_NE(eye, nullptr);
    const Vec3d before = reinterpret_cast<ModelObj*>(model)->base.obj.position;
    eye->tPos.x += 4096.0;
    eye->tPos.z += 1024.0;
    Steps(1);
    ASSERT_EQ(OwnView()->weaponModel, model);
    const Vec3d after = reinterpret_cast<ModelObj*>(model)->base.obj.position;
    EXPECT_NEAR(after.x - before.x, 4096.0, 1e-6);
    EXPECT_NEAR(after.y - before.y, 0.0, 1e-6);
    EXPECT_NEAR(after.z - before.z, 1024.0, 1e-6);
    const double dx = after.x - eye->tPos.x, dy = after.y - eye->tPos.y, dz = after.z - eye->tPos.z;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 4096.0) << "within a metre of his eye";

    // The next player's weapon replaces it; a player without one shows none.
    Steps(1, LOCALMODE_FLAG_NEXT);
    ASSERT_EQ(Spectated(), 5);
    EXPECT_STREQ(ShownModel(), "pistol_world");
    EXPECT_EQ(HumanView_GetWeaponModelSource(OwnView()), mateHuman_);
    mateHuman_->pWeaponHandler->active = nullptr;
    Steps(1);
    EXPECT_EQ(ShownModel(), nullptr);
    Steps(1, LOCALMODE_FLAG_NEXT);
    ASSERT_EQ(Spectated(), 4);
    EXPECT_STREQ(ShownModel(), "rifle_world");

    // Dropped with the player who died more than 4 s ago.
    otherHuman_->isDead = 1;
    other_->deathTime = NetManager_GetNetTime() - 4001;
    Steps(1);
    EXPECT_EQ(Spectated(), -1);
    EXPECT_EQ(ShownModel(), nullptr);
    Steps(1);
    EXPECT_EQ(Spectated(), 5);

    // Back from behind, and gone when the player leaves spectating.
    Arm(mateHuman_, "WEAPON_ID_PISTOL");
    Steps(1);
    EXPECT_STREQ(ShownModel(), "pistol_world");
    Steps(1, LOCALMODE_FLAG_VIEW);
    EXPECT_EQ(ShownModel(), nullptr);
    Steps(1, LOCALMODE_FLAG_VIEW);
    EXPECT_STREQ(ShownModel(), "pistol_world");
    NetManager_SetLocalMode(0);
    EXPECT_EQ(ShownModel(), nullptr);
}

// The weapon model is never what a query meets: the world reaches an object
// in a trace, a ground, sight, collision or material query and as a camera
// target only through its handlers of those events, which every rigid object
// has and the weapon model has not.
TEST_F(SpectateTest, WeaponModelIsNoWorldObjectForQueries) {
    NetManager_GetSessionInfo()->specMode = 2;
    Arm(otherHuman_, "WEAPON_ID_RIFLE");
    Steps(1, LOCALMODE_FLAG_VIEW);
    ASSERT_STREQ(ShownModel(), "rifle_world");
    QTask* model = OwnView()->weaponModel;
    ASSERT_TRUE(TaskType_IsA(model->type, RigidDynCubeObj_GetTypeID()));
    for (uint16_t event : {uint16_t(QTASK_EVENT_TRACELINES), uint16_t(QTASK_EVENT_GETNEXTZ),
                           uint16_t(QTASK_EVENT_LINEOFSIGHT), uint16_t(QTASK_EVENT_COLLISIONEVAL),
                           uint16_t(QTASK_EVENT_GETMATERIAL), uint16_t(QTASK_EVENT_GETCAMERATARGET)}) {
        EXPECT_NE(QTask_GetHandler(event, RigidDynCubeObj_GetTypeID()), nullptr) << event;
        EXPECT_EQ(QTask_GetHandler(event, model->type), nullptr) << event;
    }
    // The collision tests of shots and moving objects let everything through it.
    WeaponCollisionRecord shot{};
    shot.answer = 1;
    Task_SendEvent(model, WeaponCollisionEvaluate_Event, &shot);
    EXPECT_EQ(shot.answer, 0);
}

// The body of the dead spectator goes with the view: to the watched player's
// place and orientation, filed with its last step's movement plus its outer
// radius; a frozen player stays where it is.
TEST_F(SpectateTest, BodyGoesWithTheViewUnlessFrozen) {
    NetManager_GetSessionInfo()->specMode = 2;
    Human* self = &player_->human;
    ASSERT_NE(self->bone.model.world, nullptr);
    Matrix_FromAngles(&otherHuman_->bone.model.orientation, 0.0f, 0.0f, 1.0f);
    otherHuman_->bone.model.base.obj.position = Vec3d{8192.0, 2048.0, 0.0};
    self->tTotalSpeed = Vec3{300.0f, 400.0f, 0.0f};
    struct Case {
        int frozen;
        bool moves;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.frozen);
        const Vec3d start = self->bone.model.base.obj.position;
        HumanPlayer_SetFrozen(player_, c.frozen);
        EXPECT_EQ(HumanPlayer_IsFrozen(player_), c.frozen != 0);
        Steps(1);
        ASSERT_EQ(Spectated(), 4);
        const Vec3d& now = self->bone.model.base.obj.position;
        if (!c.moves) {
            EXPECT_EQ(now.x, start.x);
            EXPECT_EQ(now.y, start.y);
            continue;
        }
        EXPECT_EQ(now.x, 8192.0);
        EXPECT_EQ(now.y, 2048.0);
        const Vec3& r = self->bone.rootOffset;
        const float outer = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z) + self->bone.boundingRadius;
        EXPECT_FLOAT_EQ(self->bone.model.base.obj.radius, 500.0f + outer);
        for (int i = 0; i < 9; i++) {
            EXPECT_FLOAT_EQ(self->bone.model.orientation.m[i], otherHuman_->bone.model.orientation.m[i]) << i;
        }
    }
}

// A SPEC naming a player this machine does not know is ignored.
TEST_F(SpectateTest, SpecMustNameAKnownPlayer) {
    struct Case {
        int32_t target, kept;
    };
    for (const Case& c : {Case{5, 5}, Case{-1, -1}, Case{30, -1}, Case{-7, -1}}) {
        other_->spectatedId = -1;
        uint8_t body[8 + 16] = {};
        const uint32_t words[4] = {NetMessage_Code("SPEC"), uint32_t(NetManager_GetNetTime()), 4u, uint32_t(c.target)};
        for (int w = 0; w < 4; w++) {
            for (int i = 0; i < 4; i++) body[8 + 4 * w + i] = uint8_t(words[w] >> (8 * i));
        }
        body[0] = 4;
        for (int i = 4; i < 8; i++) body[i] = 0xFF;
        NetManager_DispatchGameMessage(body, int32_t(sizeof(body)));
        EXPECT_EQ(other_->spectatedId, c.kept) << c.target;
    }
}

}  // namespace

namespace {

// A dead player's steps in every mode with the spectator view hold no task
// references beyond the step (a client spends minutes dead).
TEST_F(LocalModeTest, StepsHoldNoReferences) {
    NetworkClient* local = MakeLocal(0, true);
    NetworkClient* other = Make(4, 0);
    Attach(other);
    NetManager_GetSessionInfo()->specMode = 2;
    (void)local;
    for (int32_t mode : {10, 0, 1, 2, 8, 9, 5}) {
        SCOPED_TRACE(mode);
        NetManager_SetLocalMode(mode);
        Steps(2);
        const int before = QTaskRef_GetLiveCount();
        Steps(50);
        Steps(50, LOCALMODE_FLAG_NEXT | LOCALMODE_FLAG_VIEW);
        EXPECT_EQ(QTaskRef_GetLiveCount(), before);
    }
}

}  // namespace

namespace {

// A multiplayer mission under the level: objectives 1 and 2; objective 1
// holds areas of team 0, 0, 1 (in that order), objective 2 one of team 0.
class SpawnChoiceTest : public LocalModeTest {
protected:
    void SetUp() override {
        LocalModeTest::SetUp();
        SpawnArea_SetCurrent(nullptr);
        mission_ = Task_Create(Network_Mission_Type, level_, nullptr);
        QTask* first = Objective(1);
        QTask* second = Objective(2);
        a1_ = Area(first, 0);
        a1b_ = Area(first, 0);
        b1_ = Area(first, 1);
        a2_ = Area(second, 0);
    }
    void TearDown() override {
        SpawnArea_SetCurrent(nullptr);
        LocalModeTest::TearDown();
    }
    QTask* Objective(int32_t number) {
        QTask* task = Task_Create(Network_Objective_Type, mission_, nullptr);
        reinterpret_cast<Network_Objective*>(task)->orderNumber = number;
        return task;
    }
    SpawnArea* Area(QTask* objective, int32_t team) {
        SpawnArea* area = reinterpret_cast<SpawnArea*>(Task_Create(SpawnArea_Type, objective, nullptr));
        area->team = team;
        return area;
    }
    QTask* mission_ = nullptr;

public:
    SpawnArea *a1_ = nullptr, *a1b_ = nullptr, *b1_ = nullptr, *a2_ = nullptr;
};

// The team's area under the current objective, or the nearest earlier one.
TEST_F(SpawnChoiceTest, LocalTeamTakesItsSpawnArea) {
    struct Case {
        int32_t objective, team;
        SpawnArea* SpawnChoiceTest::*expected;
    };
    const Case cases[] = {
        {2, 0, &SpawnChoiceTest::a2_}, {2, 1, &SpawnChoiceTest::b1_}, {1, 0, &SpawnChoiceTest::a1_},
        {1, 1, &SpawnChoiceTest::b1_},
    };
    NetworkClient* local = MakeLocal(0, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objective) + " " + std::to_string(c.team));
        NetMission_SetCurrentObjective(c.objective);
        NetManager_SetLocalTeam(c.team);
        EXPECT_EQ(SpawnArea_GetCurrent(), this->*c.expected);
        EXPECT_EQ(local->team, c.team);
        EXPECT_EQ(NetManager_eTeam, c.team);
    }
}

TEST_F(SpawnChoiceTest, TeamWithoutSpawnAreaIsFatal) {
    MakeLocal(0, true);
    Task_Delete(&b1_->task);
    b1_ = nullptr;
    NetMission_SetCurrentObjective(2);
    tv::FatalGuard_Install(nullptr);
    std::string text;
    try {
        NetManager_SetLocalTeam(1);
    } catch (const tv::FatalCaught& fatal) {
        text = fatal.text;
    }
    EXPECT_NE(text.find("No SpawnArea exist for this team"), std::string::npos) << text;
}

TEST_F(SpawnChoiceTest, WithoutLocalClientTheTeamIsRefused) {
    NetManager_SetLocalTeam(1);
    EXPECT_EQ(CountLogged("NetManager_SetTeam: Local client is null\n"), 1);
    EXPECT_EQ(NetManager_eTeam, -1);
}

// Channel 11 steps forward through the team's areas and on to the next
// objective; channel 10 back. Objective 2 is current and team 1 attacks.
TEST_F(SpawnChoiceTest, ChannelsCycleThroughTheTeamsAreas) {
    MakeLocal(0, true);
    NetworkMission_SetAttackingTeam(1);
    NetMission_SetCurrentObjective(2);
    NetManager_SetLocalMode(5);
    SpawnArea_SetCurrent(a1_);
    struct Step {
        int channel;
        SpawnArea* SpawnChoiceTest::*expected;
    };
    const Step steps[] = {
        {11, &SpawnChoiceTest::a1b_}, {11, &SpawnChoiceTest::a2_}, {11, &SpawnChoiceTest::a1_},
        {10, &SpawnChoiceTest::a2_},  {10, &SpawnChoiceTest::a1b_}, {10, &SpawnChoiceTest::a1_},
    };
    int n = 0;
    for (const Step& s : steps) {
        Steps(1, LocalModeTest_Bit(s.channel));
        EXPECT_EQ(SpawnArea_GetCurrent(), this->*s.expected) << "step " << n;
        n++;
    }
}


// Frames drawn between steps refresh the spawn view: the network manager is
// on the flow's draw list, and its draw-interpolate handler looks from the
// current spawn area while the mode is spawning, and touches nothing else.
TEST_F(SpawnChoiceTest, InterpolatedFramesLookFromTheSpawnArea) {
    QTaskList* list = Flow_GetDrawList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(QTaskList_Find(list, manager_, nullptr));
    MakeLocal(0, true);
    a1b_->cameraPosition = Vec3d{40960.0, -8192.0, 6144.0};
    Matrix_FromAngles(&a1b_->cameraOrientation, 0.0f, 0.0f, 0.5f);
    HumanView* view = reinterpret_cast<HumanView*>(player_->human.pHumanView);
    ASSERT_NE(view, nullptr);
    struct Case {
        int32_t mode;
        bool looks;
    };
    for (const Case& c : {Case{7, false}, Case{2, false}, Case{5, true}}) {
        SCOPED_TRACE(c.mode);
        NetManager_SetLocalMode(c.mode);
        SpawnArea_SetCurrent(a1b_);
        view->isOverride = 0;
        view->tOverridePos = Vec3d{};
        Task_SendEventNoArg(manager_, Flow_GetDrawInterpolateEvent());
        EXPECT_EQ(view->isOverride != 0, c.looks);
        if (!c.looks) continue;
        EXPECT_EQ(view->tOverridePos.x, 40960.0);
        EXPECT_EQ(view->tOverridePos.y, -8192.0);
        EXPECT_EQ(view->tOverridePos.z, 6144.0);
        EXPECT_EQ(Human_GetCameraMode(&player_->human), 4);
        const Vec3d& body = player_->human.bone.model.base.obj.position;
        EXPECT_EQ(body.x, 40960.0);
        EXPECT_EQ(body.y, -8192.0);
    }
    QTask* gone = manager_;
    Task_Delete(manager_);
    manager_ = nullptr;
    EXPECT_FALSE(QTaskList_Find(list, gone, nullptr));
}

// The spawn view moves the camera whatever happens; the body follows it unless the player is frozen.
TEST_F(SpawnChoiceTest, FrozenPlayerStaysWhileTheSpawnViewMoves) {
    MakeLocal(0, true);
    NetManager_SetLocalMode(5);
    HumanView* view = reinterpret_cast<HumanView*>(player_->human.pHumanView);
    ASSERT_NE(view, nullptr);
    struct Case {
        int frozen;
        double x;
    };
    for (const Case& c : {Case{1, 12288.0}, Case{0, 20480.0}}) {
        SCOPED_TRACE(c.frozen);
        a1_->cameraPosition = Vec3d{c.x, 4096.0, 2048.0};
        SpawnArea_SetCurrent(a1_);
        const Vec3d start = player_->human.bone.model.base.obj.position;
        HumanPlayer_SetFrozen(player_, c.frozen);
        Steps(1);
        EXPECT_EQ(view->tOverridePos.x, c.x);
        const Vec3d& body = player_->human.bone.model.base.obj.position;
        EXPECT_EQ(body.x, c.frozen ? start.x : c.x);
        EXPECT_EQ(body.z, c.frozen ? start.z : 2048.0);
    }
}

}  // namespace

namespace {

// Settings changed in play: the next mode is spawning, the server gets SETT
// with the local team and looks, and the flag is spent.
TEST_F(LocalModeTest, ChangedSettingsGoToTheServerOnce) {
    struct Case {
        const char* what;
        int autobalance;
        int32_t pending, mode, team;
    };
    const Case cases[] = {
        {"plain", 0, -1, NETMANAGER_MODE_SPAWN, 1},
        {"forced change with autobalance", 1, 0, NETMANAGER_MODE_SELECTSKIN, 0},
    };
    NetworkClient* local = MakeLocal(1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMode_Reset();
        NetManager_ClearSent();
        local->team = 1;
        local->body = 2;
        local->skin = 3;
        SetAutoBalance(c.autobalance);
        NetManager_SetLocalMode(7);
        if (c.pending != -1) NetManager_RequestTeamChange(c.pending);
        NetManager_SetSettingsChanged();
        NetManager_ApplyLocalSettings();
        NetManager_ApplyLocalSettings();
        EXPECT_EQ(NetManager_GetLocalMode(), c.mode);
        EXPECT_EQ(NetManager_eTeam, c.team);
        const std::vector<teamtest::SentMessage> sent = Sent("SETT");
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_GE(sent[0].words.size(), 6u);
        EXPECT_EQ(sent[0].words[2], 3);
        EXPECT_EQ(sent[0].words[3], c.team);
        EXPECT_EQ(sent[0].words[4], 2);
        EXPECT_EQ(sent[0].words[5], 3);
    }
}

}  // namespace
