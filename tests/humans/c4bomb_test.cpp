// Tests of the bomb sites and the C4 charge with the player in a world of
// test planes: the site's box test, its expression latch, the C4 request and
// the offers, the charge fired at a wall or laid at the feet, the refusals,
// the defender's reach, planting in a network game (the BOMB record after
// 142 steps, the bomb counting down), defusing and disarming, the placement
// record and the server's and clients' checks of received records.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/mem.h"
#include "game/gamestate.h"
#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "net/gameitem.h"
#include "net/netbomb.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "game/netmission.h"

namespace {

// These index the HUMAN_CHANNELS array that Step fills. World lengths in the tests run at 4096
// units to the metre, and the bomb's countdowns at 30 steps to the second.
constexpr int C4T_CH_FIRE = 6, C4T_CH_ACTIVATE = 9;
// The eye the fire requests start from: 1.6 m above the feet.
constexpr double C4T_EYE = 6553.6;

// The C4 weapon's fire-type object (its parameters).
C4Bomb* C4Test_Parameters() {
    // The result is null when the weapon type is not registered. SetUp asserts that it is not, so
    // the tests read the parameters without a check of their own.
    WeaponType* weapon = WeaponType_GetFromIDText("WEAPON_ID_C4BOMB");
    return weapon != nullptr ? reinterpret_cast<C4Bomb*>(WeaponType_GetSlotObject(weapon, 0)) : nullptr;
}

// The last message sent of a size and code text (as its bytes read); empty when none.
std::vector<uint8_t> C4Test_LastSent(int size, const char* code) {
    // Sent messages pile up until NetManager_ClearSent, and each match overwrites the one before,
    // so the newest wins. An empty result therefore means that nothing of this kind has gone out
    // since the last clear, which the planting test relies on at each step.
    std::vector<uint8_t> out;
    for (int i = 0; i < NetManager_GetSentCount(); i++) {
        const uint8_t* bytes = nullptr;
        const int n = NetManager_GetSent(i, &bytes);
        // The size is compared first, so the four code bytes are read only from a message of the
        // wanted length.
        if (n == size && std::memcmp(bytes, code, 4) == 0) out.assign(bytes, bytes + n);
    }
    return out;
}

// The fixture drives the player through whole steps and also sends events straight to the site and
// the C4's parameter object. A test usually makes a site, runs one Step so that the site latches
// on and notices the player, and only then fires or places a bomb.
class C4BombTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        // The base creates the player, so it has to run before anything uses H(). The clears after
        // it empty records that outlive a single test, so that messages, requests and offers
        // counted later belong to the running test alone.
        htest::PlayerTest::SetUp();
        NetManager_ClearSent();
        NetManager_ClearStatusText();
        NetworkGameItem_ResetStandIns();
        C4BombArea_ResetStats();
        C4Bomb_ResetStats();
        WeaponHandler* handler = H()->pWeaponHandler;
        ASSERT_NE(handler, nullptr);
        // The pistol gives the player a second weapon to change to. The C4 is then activated, and
        // the five steps at the end let the change run before the test body starts.
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_PISTOL", 0));
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_C4BOMB", 0));
        WeaponHandler_Activate(handler, "WEAPON_ID_C4BOMB", 0);
        ASSERT_NE(C4Test_Parameters(), nullptr) << "the sample C4 has its C4Bomb parameters";
        for (int k = 0; k < 5; k++) Step();
    }
    void TearDown() override {
        // Game mode, attacking team and the clients' humans are global and would leak into the
        // next test. They are reset before the base's TearDown, because a client may still refer
        // to a human that goes away there.
        Game_SetMode(0);
        NetworkMission_SetAttackingTeam(-1);
        NetManager_SetClientHuman(3, nullptr);
        NetManager_SetClientHuman(4, nullptr);
        htest::PlayerTest::TearDown();
    }

    void Step(std::initializer_list<std::pair<int, float>> set = {}) {
        // The offer count is taken before the step runs, so Offered() tells only about the latest
        // Step. A test that wants to know about an earlier step must ask before stepping again.
        offersBefore_ = C4BombArea_GetStats()->offers;
        // Channels not named in the call are 0, so a key counts as held only while each Step
        // passes it again. The event is given the address of a pointer to the array, not the array
        // itself.
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        H()->poseRoomMask = 15;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }

    // A site at a centre with edge lengths and a turn about z, its expression given.
    C4BombArea* MakeSite(Vec3d centre, Vec3 edges, float heading, const char* expression, int levelId = -1) {
        // Position, orientation and edges must be written before SetExpression, which ends by
        // sending the event that makes the site rebuild its derived data, such as the world box.
        // Fields changed after that need the event sent again.
        C4BombArea* site = reinterpret_cast<C4BombArea*>(Task_Create(C4BombArea_Type, level_, nullptr));
        site->position = centre;
        Matrix_SetRotationZ(&site->orientation, heading);
        site->orientation.counter = 0;
        site->dimensions[0] = edges.x;
        site->dimensions[1] = edges.y;
        site->dimensions[2] = edges.z;
        SetExpression(site, expression);
        // With the default of -1 the site gets no level id, so only tests that name a site in a
        // record need to pass one.
        if (levelId >= 0) LevelQTaskID_Define(&site->task, levelId);
        return site;
    }
    void SetExpression(C4BombArea* site, const char* text) {
        // The old expression is released before its source pointer is replaced. The new text goes
        // into memory from Mem_Alloc because the site owns it from then on, and n counts the
        // terminator so that memcpy brings it along.
        LevelExpression_Free(&site->active);
        if (text != nullptr) {
            const size_t n = std::strlen(text) + 1;
            site->active.source = static_cast<char*>(Mem_Alloc(1, n));
            std::memcpy(site->active.source, text, n);
        }
        Task_SendEvent(&site->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // A site of 4 m each way around the player.
    C4BombArea* SiteAroundPlayer(int levelId = 77) {
        // Dimensions are whole edges: 16384 units is 4 m, so the box reaches 8192 units, or 2 m,
        // from its centre to each side.
        return MakeSite(Vec3d{0.0, 0.0, 0.0}, Vec3{16384.0f, 16384.0f, 16384.0f}, 0.0f, "1", levelId);
    }

    // A fire request of the player from his eye along +y.
    WeaponFireRequest Request() {
        // The request is built from the player's position at the time of the call. The identity
        // orientation makes the shot go along world +y, which is where WallAt puts its walls, and
        // roundsUsed starts at 0 so that a test can see whether the fire spent anything.
        WeaponFireRequest r{};
        r.handler = H()->pWeaponHandler;
        r.holder = Task();
        r.user = Task();
        const Vec3d* at = Human_GetPosition(H());
        r.position[0] = at->x;
        r.position[1] = at->y;
        r.position[2] = at->z + C4T_EYE;
        Matrix_SetIdentity(&r.orientation);
        r.weapon = WeaponType_GetFromIDText("WEAPON_ID_C4BOMB");
        r.object = &C4Test_Parameters()->task;
        return r;
    }
    // The event goes straight to the C4's parameter object, past the weapon handler and the fire
    // channel. The outcome is read from the request, the site and the player's state.
    void Fire(WeaponFireRequest* r) { Task_SendEvent(r->object, WeaponFire_Event, r); }
    int32_t Now() { return H()->State.nStateState; }
    // A site offered itself to the action menu in the last step (the menu's
    // own update may already have taken the offer into its slots).
    bool Offered() { return C4BombArea_GetStats()->offers > offersBefore_; }
    int32_t offersBefore_ = 0;
    // A wall across +y at `y` facing the player.
    void WallAt(double y) {
        // The last value is the plane's distance along its normal. For a wall at y = 4096 the
        // normal (0, -1, 0) gives -4096, which is why y is negated.
        surfaces_.push_back(htest::TestPlane{Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -y});
    }
};

// --- The box ---------------------------------------------------------------------------------------

TEST_F(C4BombTest, TheBoxHoldsPointsWithinItsHalfEdgesAlongItsOwnAxesBoundaryIncluded) {
    // 8 m along its own x, 2 m along y, 4 m high, turned 90 degrees: its x axis is the world's y.
    C4BombArea* site = MakeSite(Vec3d{40960.0, 0.0, 0.0}, Vec3{32768.0f, 8192.0f, 16384.0f}, 1.5707964f, "");
    struct Case {
        Vec3d point;
        bool inside;
    } const cases[] = {
        {{40960.0, 0.0, 0.0}, true},                // centre
        {{40960.0, 16384.0, 0.0}, true},            // 4 m along its x: on the face
        {{40960.0, 16400.0, 0.0}, false},           // just past it
        {{40960.0 + 4096.0, 0.0, 0.0}, true},       // 1 m along its y: on the face
        {{40960.0 + 4200.0, 0.0, 0.0}, false},      // the world's x is its y: 2 m wide only
        {{40960.0 - 4000.0, -16300.0, 8100.0}, true},  // near a corner
        {{40960.0, 0.0, -8200.0}, false},
    };
    // After the quarter turn the limits from the centre are 4096 along world x, 16384 along world
    // y and 8192 along z. The corner point is off by 4000, 16300 and 8100, so it is just inside on
    // all three, while -8200 misses on z alone.
    for (const Case& c : cases) {
        EXPECT_EQ(C4BombArea_IsInside(site, &c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    // The world box spans the turned edges.
    EXPECT_NEAR(site->boxMin.x, 40960.0 - 4096.0, 1e-2);
    // The 8 m edge now lies along world y, so the box ends at 32768 / 2 = 16384 there. The turn
    // about z leaves the height at 16384 / 2 = 8192. The tolerance allows for rounding in the
    // float rotation.
    EXPECT_NEAR(site->boxMax.y, 16384.0, 1e-2);
    EXPECT_NEAR(site->boxMax.z, 8192.0, 1e-2);
}

TEST_F(C4BombTest, ANewSiteIsOneMetreEachWay) {
    C4BombArea* site = reinterpret_cast<C4BombArea*>(Task_Create(C4BombArea_Type, level_, nullptr));
    // No step runs here, so the event is sent by hand to build the box from the default edges.
    // Half of 4096 is 2048, which puts the first point exactly on a corner and the second 52 units
    // past a face.
    Task_SendEvent(&site->task, Param_GetUpdateInternalDataEvent(), nullptr);
    const Vec3d in{2048.0, -2048.0, 2048.0}, out{2100.0, 0.0, 0.0};
    EXPECT_TRUE(C4BombArea_IsInside(site, &in));
    EXPECT_FALSE(C4BombArea_IsInside(site, &out));
}

// --- Activity, offers and the C4 request -------------------------------------------------------

TEST_F(C4BombTest, AnEmptyExpressionNeverOffersTheSiteAndOneOnceOnStaysOn) {
    // The script variable is registered by address and the value is changed between steps. It is a
    // local of this test, so the symbol has to be removed before the function returns.
    int32_t switchValue = 0;
    Script_RegisterIntVariable("c4test_switch", &switchValue);
    C4BombArea* empty = MakeSite(Vec3d{0.0, 0.0, 0.0}, Vec3{16384.0f, 16384.0f, 16384.0f}, 0.0f, "");
    C4BombArea* latched = MakeSite(Vec3d{0.0, 0.0, 0.0}, Vec3{16384.0f, 16384.0f, 16384.0f}, 0.0f, "c4test_switch");
    Step();
    EXPECT_FALSE(Offered()) << "neither: the one's expression is empty, the other's 0 so far";
    EXPECT_EQ(empty->isInside, 0) << "an inactive site does not follow the player";
    // 256 is 0x100, so its low byte is 0 and the site stays off: the expression's result counts by
    // its low 8 bits. The value 1 after it turns the site on.
    switchValue = 256;  // a whole number whose low 8 bits are 0
    Step();
    EXPECT_FALSE(Offered());
    switchValue = 1;
    Step();
    EXPECT_TRUE(Offered());
    switchValue = 0;
    Step();
    EXPECT_TRUE(Offered()) << "once on, the site stays usable";
    // Both sites have the same box around the player, so isInside differs only because one of them
    // latched on and the other never did.
    EXPECT_EQ(latched->isInside, 1);
    EXPECT_EQ(empty->isActive, 0);
    EXPECT_EQ(empty->isInside, 0);
    Script_RemoveSymbol("c4test_switch");
}

TEST_F(C4BombTest, ActivateInsideASiteWithAnotherWeaponRequestsTheC4) {
    SiteAroundPlayer();
    WeaponHandler_Activate(H()->pWeaponHandler, "WEAPON_ID_PISTOL", 0);
    // A weapon change takes several steps, so the loop waits for the pistol to become active. The
    // limit of 20 makes a change that never finishes fail at the assertion below instead of
    // hanging.
    for (int k = 0; k < 20 && WeaponHandler_GetActiveWeaponType(H()->pWeaponHandler) != nullptr &&
                    std::strcmp(WeaponHandler_GetActiveWeaponType(H()->pWeaponHandler)->weaponId,
                                "WEAPON_ID_PISTOL") != 0;
         k++) {
        Step();
    }
    ASSERT_STREQ(WeaponHandler_GetActiveWeaponType(H()->pWeaponHandler)->weaponId, "WEAPON_ID_PISTOL");
    player_->nChangeWeaponID = -1;
    Step();
    EXPECT_EQ(C4BombArea_GetStats()->requests, 0) << "no request without Activate";
    // The site's run sees the channels of the step before.
    Step({{C4T_CH_ACTIVATE, 1.0f}});
    Step({{C4T_CH_ACTIVATE, 1.0f}});
    EXPECT_GE(C4BombArea_GetStats()->requests, 1);
    EXPECT_TRUE(Offered());
    EXPECT_NE(Now(), HPSTATE_C4) << "planting starts only from the C4's own fire";
}

TEST_F(C4BombTest, WithoutACarriedC4TheSiteOffersNothing) {
    SiteAroundPlayer();
    WeaponHandler_TakeWeapon("WEAPON_ID_C4BOMB", H()->pWeaponHandler, 1);
    // Activate is held for two steps, just as in the test above where that leads to a request. The
    // only difference is the missing C4, so that alone must explain the silence.
    Step({{C4T_CH_ACTIVATE, 1.0f}});
    Step({{C4T_CH_ACTIVATE, 1.0f}});
    EXPECT_FALSE(Offered());
    EXPECT_EQ(C4BombArea_GetStats()->requests, 0);
}

// --- Firing the charge ----------------------------------------------------------------------------

TEST_F(C4BombTest, AWallWithinOneAndAHalfMetresTakesTheChargeFacingOut) {
    C4BombArea* site = SiteAroundPlayer();
    // This step latches the site's expression and sets isInside. Without it the fire would find no
    // active site around the player.
    Step();
    ASSERT_EQ(site->isInside, 1);
    WallAt(4096.0);  // 1 m ahead
    WeaponFireRequest r = Request();
    Fire(&r);
    EXPECT_EQ(site->usePlacement, 1);
    EXPECT_NEAR(site->placement.position.y, 4096.0, 1e-3) << "on the wall straight ahead";
    EXPECT_NEAR(site->placement.position.x, 0.0, 1e-3);
    EXPECT_NEAR(site->placement.position.z, C4T_EYE, 1e-3);
    // Facing out of the wall: its y axis is the wall's normal, towards the player.
    const Matrix33& m = site->placement.orientation;
    // Elements 1, 4 and 7 are the matrix's second column, its y axis. Here it is (0, -1, 0), the
    // normal that WallAt gave the wall.
    EXPECT_NEAR(m.m[1], 0.0f, 1e-5);
    EXPECT_NEAR(m.m[4], -1.0f, 1e-5);
    EXPECT_NEAR(m.m[7], 0.0f, 1e-5);
    EXPECT_EQ(Now(), HPSTATE_C4);
    EXPECT_EQ(Human_GetActivatedObject(H()), &site->task);
    EXPECT_EQ(player_->eCurrentUpperBody, HPUPPER_FIRE);
    // The placement's figures: the C4's model and radii, the server's bomb time.
    EXPECT_STREQ(site->placement.model, "c4_world");
    EXPECT_EQ(site->placement.armTime, C4Test_Parameters()->armTime);
    EXPECT_EQ(site->placement.explodeTime, float(NetworkConfig_Get()->bombTime));
    // The names shift by one between the two records: the placement's explosionRadius takes the
    // weapon's effectiveRange, and its falloffRadius takes the weapon's explosionRadius. Keep that
    // in mind when changing either.
    EXPECT_EQ(site->placement.explosionRadius, C4Test_Parameters()->effectiveRange);
    EXPECT_EQ(site->placement.falloffRadius, C4Test_Parameters()->explosionRadius);
    EXPECT_EQ(r.roundsUsed, 0) << "no bomb in the site yet: nothing spent by the fire itself";
}

TEST_F(C4BombTest, WithoutAWallInReachTheChargeLiesAtTheFeetWithThePlayersHeading) {
    C4BombArea* site = SiteAroundPlayer();
    Step();
    struct Case {
        double wall;  // 0: none
    } const cases[] = {{0.0}, {6300.0}, {12288.0}};
    // The reach of 1.5 m is 6144 units. A wall at 6300 is therefore just too far and one at 12288
    // is at 3 m, so both must end like the case without a wall.
    for (const Case& c : cases) {
        // This drops the wall of the case before and keeps the first surface, which the base
        // fixture set up.
        surfaces_.resize(1);
        if (c.wall > 0.0) WallAt(c.wall);
        // A site in use refuses the charge, and the fire of the case before has left its mark.
        // Clearing the flag here and returning the player to standing at the end of the loop gives
        // each case the same start.
        site->inUse = 0;
        WeaponFireRequest r = Request();
        Fire(&r);
        const Vec3d* at = Human_GetPosition(H());
        EXPECT_EQ(site->usePlacement, 0) << c.wall;
        EXPECT_NEAR(site->placement.position.z, at->z + 614.4, 1e-6) << "0.15 m above the feet";
        EXPECT_NEAR(site->placement.position.x, at->x, 1e-6);
        const Matrix33* o = Human_GetOrientation(H());
        for (int i = 0; i < 9; i++) EXPECT_EQ(site->placement.orientation.m[i], o->m[i]) << i;
        StateRecord_SetState(&H()->State, Task(), HPSTATE_STAND);
    }
}

TEST_F(C4BombTest, TheChargeIsNotFiredLyingInTheAirOutsideEverySiteOrWhileTheSiteIsInUse) {
    C4BombArea* site = SiteAroundPlayer();
    Step();
    struct Case {
        const char* what;
        int pose;
        bool inAir;
        bool inside;
        bool inUse;
    } const cases[] = {
        {"lying", 2, false, true, false},
        {"in the air", 0, true, true, false},
        {"outside every site", 0, false, false, false},
        {"site in use", 0, false, true, true},
    };
    for (const Case& c : cases) {
        // Each case changes one condition and puts pose and signal back afterwards, so a refusal
        // has one cause only. No Step runs in the loop, because the site would then work out
        // isInside again and overwrite the value set by hand.
        const int32_t pose = H()->ePose;
        const int32_t signal = H()->State.bStateSignal;
        H()->ePose = c.pose;
        if (c.inAir) H()->State.bStateSignal &= ~HPSIGNAL_ON_GROUND;
        site->isInside = c.inside ? 1 : 0;
        site->inUse = c.inUse ? 1 : 0;
        const int32_t starts = C4BombArea_GetStats()->starts;
        WeaponFireRequest r = Request();
        Fire(&r);
        EXPECT_EQ(C4BombArea_GetStats()->starts, starts) << c.what;
        EXPECT_NE(Now(), HPSTATE_C4) << c.what;
        EXPECT_EQ(r.roundsUsed, 0) << c.what;
        H()->ePose = pose;
        H()->State.bStateSignal = signal;
    }
    // Another user than the local player fires nothing either.
    site->isInside = 1;
    site->inUse = 0;
    WeaponFireRequest r = Request();
    // The other human stands at the same spot as the player and the site is open and free, so the
    // refusal can only come from who the user is.
    Human* other = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    r.user = TaskOf(other);
    r.holder = TaskOf(other);
    Fire(&r);
    EXPECT_NE(Now(), HPSTATE_C4);
}

// --- Defenders -------------------------------------------------------------------------------------

TEST_F(C4BombTest, ADefenderIsOfferedTheBombWithinTwoMetresOfItsCentreOnly) {
    Game_SetMode(1);
    NetworkMission_SetAttackingTeam(1);
    NetManager_SetClientHuman(3, Task());  // the team is the player's, kept in its client
    NetworkClient_SetTeamOfHuman(Task(), 0);
    // The edge of 81920 units gives 10 m to each side, so both bomb positions lie well inside the
    // box and only the distance to the player decides.
    C4BombArea* site = MakeSite(Vec3d{0.0, 0.0, 0.0}, Vec3{81920.0f, 81920.0f, 16384.0f}, 0.0f, "1");
    // Without a C4 the site has no planting to offer, so an offer seen below must be the defusing
    // one.
    WeaponHandler_TakeWeapon("WEAPON_ID_C4BOMB", H()->pWeaponHandler, 1);
    Step();
    Vec3d centre{};
    // The bomb's distance is laid out from the body's centre, not from the feet. Two metres are
    // 8192 units, so 8000 is in reach and 8300 is not.
    BoneObj_GetCentreWorld(&H()->bone, &centre);
    struct Case {
        double dx;
        bool offered;
    } const cases[] = {{8000.0, true}, {8300.0, false}};
    for (const Case& c : cases) {
        BombPlacement p{};
        p.position = Vec3d{centre.x + c.dx, centre.y, centre.z};
        Matrix_SetIdentity(&p.orientation);
        std::snprintf(p.model, sizeof(p.model), "%s", "c4_world");
        p.armTime = 5.0f;
        p.explodeTime = 90.0f;
        ASSERT_NE(C4BombArea_PlaceBombAt(site, &p), nullptr);
        Step();
        EXPECT_EQ(Offered(), c.offered) << c.dx;
        // A site takes one bomb at a time, so this one must go before the next case can place its
        // own. Deleting the task directly also shows that the site notices the loss and answers
        // null.
        Task_Delete(C4BombArea_GetBomb(site));
        EXPECT_EQ(C4BombArea_GetBomb(site), nullptr) << "a bomb gone by other means reads as none";
    }
    // An attacker is never offered the defuse.
    NetworkClient_SetTeamOfHuman(Task(), 1);
    BombPlacement p{};
    // The bomb lies right at the player's centre, so distance cannot be what withholds the offer;
    // only the changed team can.
    p.position = centre;
    Matrix_SetIdentity(&p.orientation);
    ASSERT_NE(C4BombArea_PlaceBombAt(site, &p), nullptr);
    Step();
    EXPECT_FALSE(Offered());
}

// --- Placing, disarming -------------------------------------------------------------------------

TEST_F(C4BombTest, APlacementGoesToTheSiteHoldingItsPositionElseTheLastAndOnlyOnce) {
    // Each box reaches 4096 units from its centre and the centres are 100000 apart, so no position
    // is in two of them. The placement at (200000, 1000, 0) is in the second only.
    C4BombArea* first = MakeSite(Vec3d{100000.0, 0.0, 0.0}, Vec3{8192.0f, 8192.0f, 8192.0f}, 0.0f, "1");
    C4BombArea* second = MakeSite(Vec3d{200000.0, 0.0, 0.0}, Vec3{8192.0f, 8192.0f, 8192.0f}, 0.0f, "1");
    C4BombArea* last = MakeSite(Vec3d{300000.0, 0.0, 0.0}, Vec3{8192.0f, 8192.0f, 8192.0f}, 0.0f, "1");
    BombPlacement p{};
    Matrix_SetIdentity(&p.orientation);
    std::snprintf(p.model, sizeof(p.model), "%s", "c4_world");
    p.armTime = 5.0f;
    p.explodeTime = 45.0f;
    p.explosionRadius = 5.0f;
    p.falloffRadius = 15.0f;
    p.position = Vec3d{200000.0, 1000.0, 0.0};
    QTask* bomb = C4BombArea_PlaceBomb(&p);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(C4BombArea_GetBomb(second), bomb);
    EXPECT_EQ(C4BombArea_GetBomb(first), nullptr);
    EXPECT_TRUE(C4BombArea_IsAnyBombUsed());
    // Arm 5 s, explode 45 s: the bomb's countdowns in steps.
    const Bomb* b = Bomb_FromTask(bomb);
    ASSERT_NE(b, nullptr);
    // At 30 steps a second, 5 s become 150 steps and 45 s become 1350.
    EXPECT_EQ(b->nTimeBeforeArm, 150);
    EXPECT_EQ(b->nTimeBeforeExplode, 1350);
    EXPECT_EQ(b->explode.damageScale, -1.0f);
    // The same record is refused because its position still picks the second site, which is taken.
    // It does not move on to the last site, as a position in no box does just below.
    EXPECT_EQ(C4BombArea_PlaceBomb(&p), nullptr) << "a site takes one bomb";
    p.position = Vec3d{0.0, 0.0, 0.0};
    EXPECT_NE(C4BombArea_PlaceBomb(&p), nullptr);
    EXPECT_NE(C4BombArea_GetBomb(last), nullptr) << "a position in no box goes to the last site";
    EXPECT_EQ(C4BombArea_GetBomb(first), nullptr);
}

TEST_F(C4BombTest, ADisarmedBombStaysUnarmedForNinetyTwoHoursAndTheSiteKeepsItsWord) {
    C4BombArea* site = SiteAroundPlayer();
    BombPlacement p{};
    Matrix_SetIdentity(&p.orientation);
    p.position = Vec3d{0.0, 4096.0, 614.4};
    // With no arming delay the bomb is armed within the two steps below, so the disarming has
    // something to undo.
    p.armTime = 0.0f;
    p.explodeTime = 90.0f;
    QTask* bomb = C4BombArea_PlaceBomb(&p);
    ASSERT_NE(bomb, nullptr);
    Step();
    Step();
    EXPECT_EQ(Bomb_FromTask(bomb)->isArmed, 1);
    C4BombArea_Disarm(site);
    const Bomb* b = Bomb_FromTask(bomb);
    EXPECT_EQ(site->bombDisarmed, 1);
    EXPECT_EQ(b->isArmed, 0);
    // Disarming does not stop the countdown but sets it very high: 9999999 steps at 30 a second
    // are about 333333 s, or roughly 92.6 hours.
    EXPECT_EQ(b->nTimeBeforeArm, 9999999);
    EXPECT_EQ(b->tickSound, nullptr);
    // A disarmed bomb is no longer live, yet C4BombArea_GetBomb still returns it and
    // C4BombArea_IsAnyBombUsed still counts it. Code that asks whether a bomb can be defused needs
    // the first question, not the other two.
    EXPECT_FALSE(C4BombArea_IsBombLive(site));
    Step();
    EXPECT_EQ(C4BombArea_GetBomb(site), bomb) << "the defused bomb stays in the world";
    EXPECT_EQ(Bomb_FromTask(bomb)->isArmed, 0);
    EXPECT_TRUE(C4BombArea_IsAnyBombUsed());
}

TEST_F(C4BombTest, TheSitesScriptWordsFollowThePlayerAndTheBomb) {
    C4BombArea* site = SiteAroundPlayer(78);
    // The symbols exist only between this event and the removing one at the end. Their names are
    // the site's unique name followed by the word, so the site's name has to be asked for first.
    Task_SendEvent(&site->task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    char name[64];
    QTask_GetUniqueName(&site->task, name, sizeof(name));
    const std::string base = name;
    Step();
    EXPECT_EQ(htest::Constant((base + ".isInside").c_str()), 1);
    EXPECT_EQ(htest::Constant((base + ".isDisarmed").c_str()), 0);
    BombPlacement p{};
    Matrix_SetIdentity(&p.orientation);
    ASSERT_NE(C4BombArea_PlaceBomb(&p), nullptr);
    C4BombArea_Disarm(site);
    // No step runs between the disarming and this read, so the script word must change with the
    // call itself and not with the site's next update.
    EXPECT_EQ(htest::Constant((base + ".isDisarmed").c_str()), 1);
    Task_SendEvent(&site->task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    // Once the symbols are removed the name is no longer found, and the helper answers -9999, a
    // value neither word takes.
    EXPECT_EQ(htest::Constant((base + ".isInside").c_str()), -9999);
}

// --- Planting in a network game -----------------------------------------------------------------

TEST_F(C4BombTest, PlantingInANetworkGameSendsTheRecordAfter142StepsAndTheBombCountsDown) {
    Game_SetMode(1);
    C4BombArea* site = SiteAroundPlayer(321);
    Step();
    WeaponFireRequest r = Request();
    Fire(&r);
    ASSERT_EQ(Now(), HPSTATE_C4);
    int steps = 0;
    // Fire is held in each step until the player leaves the C4 state, and the limit of 400 ends
    // the loop if he never does. Checking for the record before step 142 shows that it goes out at
    // the end of planting and not at its start.
    while (Now() == HPSTATE_C4 && steps < 400) {
        Step({{C4T_CH_FIRE, 1.0f}});
        steps++;
        if (steps < 142) {
            ASSERT_TRUE(C4Test_LastSent(136, "BMOB").empty()) << steps;
        }
    }
    EXPECT_EQ(steps, 142);
    const std::vector<uint8_t> record = C4Test_LastSent(136, "BMOB");
    ASSERT_EQ(record.size(), 136u);
    // Read as a little-endian number, the bytes 42 4D 4F 42 are 0x424F4D42, the same "BMOB" that
    // the search above matched as text. The site's level id follows at byte 12 and the defuse flag
    // at byte 16, where 0 means a plant.
    EXPECT_EQ(Byte_ReadU32LE(&record[0]), 0x424F4D42u);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[12])), 321);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[16])), 0);
    // This machine is its own server: the bomb is in the site, counting down.
    QTask* bomb = C4BombArea_GetBomb(site);
    ASSERT_NE(bomb, nullptr);
    EXPECT_STREQ(NetManager_GetLastStatusText(), "mp/BOMB_PLACED");
    // The count is compared with its own value one step earlier, so the check holds whatever
    // arming time the C4's parameters give.
    const int32_t arm = Bomb_FromTask(bomb)->nTimeBeforeArm;
    Step();
    EXPECT_EQ(Bomb_FromTask(bomb)->nTimeBeforeArm, arm - 1);
}

TEST_F(C4BombTest, DefusingTakes600StepsAndDisarmsTheBomb) {
    Game_SetMode(1);
    NetworkMission_SetAttackingTeam(1);
    // The player is on team 0 while team 1 attacks, which makes him a defender, and without a C4
    // Activate can only mean defusing.
    NetworkClient_SetTeamOfHuman(Task(), 0);
    C4BombArea* site = SiteAroundPlayer(322);
    WeaponHandler_TakeWeapon("WEAPON_ID_C4BOMB", H()->pWeaponHandler, 1);
    Step();
    Vec3d centre{};
    BoneObj_GetCentreWorld(&H()->bone, &centre);
    BombPlacement p{};
    Matrix_SetIdentity(&p.orientation);
    p.position = Vec3d{centre.x, centre.y + 2048.0, 614.4};
    // 90 s are 2700 steps, far more than the 600 that defusing takes, so the bomb cannot run out
    // during the loop.
    p.explodeTime = 90.0f;
    QTask* bomb = C4BombArea_PlaceBomb(&p);
    ASSERT_NE(bomb, nullptr);
    // The site sees the channels one step late, so the first Activate is noticed in the second
    // step, and that is where the C4 state begins.
    Step({{C4T_CH_ACTIVATE, 1.0f}});
    Step({{C4T_CH_ACTIVATE, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_C4);
    int steps = 0;
    while (Now() == HPSTATE_C4 && steps < 800) {
        Step({{C4T_CH_ACTIVATE, 1.0f}});
        steps++;
    }
    // Defusing has already begun in the step before the loop, so the count may be off by one
    // either way. 600 steps are 20 s.
    EXPECT_GE(steps, 599);
    EXPECT_LE(steps, 601);
    const std::vector<uint8_t> record = C4Test_LastSent(136, "BMOB");
    ASSERT_EQ(record.size(), 136u);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[16])), 1);
    EXPECT_EQ(site->bombDisarmed, 1);
    EXPECT_EQ(Bomb_FromTask(bomb)->isArmed, 0);
    EXPECT_GT(Bomb_FromTask(bomb)->nTimeBeforeArm, 9999999 - 10) << "disarmed at 9999999, counting from there";
}

// --- The placement record and the relay -------------------------------------------------------------

TEST_F(C4BombTest, TheRecordReadsBackWhatWasWrittenAndRefusesShortOrForeignBytes) {
    BombPlacement p{};
    p.netStep = 99;
    p.clientId = 4;
    p.siteLevelId = 12;
    p.defuse = 0;
    std::snprintf(p.model, sizeof(p.model), "%s", "c4_world");
    p.position = Vec3d{1.25, -7.5, 1e6};
    Matrix_SetRotationZ(&p.orientation, 0.5f);
    p.orientation.counter = 3;
    p.armTime = 5.0f;
    p.explodeTime = 90.0f;
    p.explosionRadius = 5.0f;
    p.falloffRadius = 15.0f;
    uint8_t bytes[BOMBPLACEMENT_BYTES];
    BombPlacement_Write(&p, bytes);
    BombPlacement back{};
    ASSERT_TRUE(BombPlacement_Read(bytes, BOMBPLACEMENT_BYTES, &back));
    // The four 32-bit values from netStep on, which include the client, the site and the defuse
    // flag, are compared as one block of 16 bytes. This needs them to stay next to each other in
    // the struct.
    EXPECT_EQ(std::memcmp(&back.netStep, &p.netStep, 16), 0);
    EXPECT_STREQ(back.model, "c4_world");
    EXPECT_EQ(back.position.z, 1e6);
    for (int i = 0; i < 9; i++) EXPECT_EQ(back.orientation.m[i], p.orientation.m[i]);
    EXPECT_EQ(back.orientation.counter, 3);
    EXPECT_EQ(back.falloffRadius, 15.0f);
    // A record one byte short is refused as a whole, and so is a full one whose first code byte
    // differs. The buffer is then written anew, because the changed byte would make the next read
    // fail too.
    EXPECT_FALSE(BombPlacement_Read(bytes, BOMBPLACEMENT_BYTES - 1, &back));
    bytes[0] = 'X';
    EXPECT_FALSE(BombPlacement_Read(bytes, BOMBPLACEMENT_BYTES, &back));
    // An unterminated name stays inside its 36 bytes.
    BombPlacement_Write(&p, bytes);
    // The name field is bytes 20 to 55. Filled to the brim it has no terminator, so the reader
    // keeps 35 characters and uses the last place for the end.
    std::memset(bytes + 20, 'z', 36);
    ASSERT_TRUE(BombPlacement_Read(bytes, BOMBPLACEMENT_BYTES, &back));
    EXPECT_EQ(std::strlen(back.model), 35u);
}

// The server's and the clients' checks of received records: a plant only by
// a planter carrying the C4 at an active site he stands in, a defuse only of
// a live bomb.
TEST_F(C4BombTest, ReceivedRecordsAreCarriedOutOnlyFromTheirPlanterInsideTheNamedSite) {
    Game_SetMode(1);
    // Sites 330 and 332 share one box around the planter and differ only in their expression,
    // while 331 is open but far away. Each refusal below can thus be traced to one rule.
    C4BombArea* site = MakeSite(Vec3d{0.0, 0.0, 0.0}, Vec3{16384.0f, 16384.0f, 16384.0f}, 0.0f, "1", 330);
    C4BombArea* far = MakeSite(Vec3d{400000.0, 0.0, 0.0}, Vec3{16384.0f, 16384.0f, 16384.0f}, 0.0f, "1", 331);
    C4BombArea* closed = MakeSite(Vec3d{0.0, 0.0, 0.0}, Vec3{16384.0f, 16384.0f, 16384.0f}, 0.0f, "0", 332);
    Step();  // the expressions latch the open sites on
    ASSERT_TRUE(site->isActive);
    ASSERT_FALSE(closed->isActive);
    Human* planter = MakeHuman("velko_1", 1000.0, 0.0, 0.0);
    ASSERT_NE(planter->pWeaponHandler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(planter->pWeaponHandler, "WEAPON_ID_C4BOMB", 0));
    NetManager_SetClientHuman(3, TaskOf(planter));
    // This human also stands inside site 330, at 1000 units from its centre, so the missing C4 is
    // all that sets him apart from the planter.
    Human* unarmed = MakeHuman("velko_1", -1000.0, 0.0, 0.0);
    ASSERT_NE(unarmed->pWeaponHandler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(unarmed->pWeaponHandler, "WEAPON_ID_PISTOL", 0));
    NetManager_SetClientHuman(4, TaskOf(unarmed));
    // Each record carries times that make no sense as a fuse, 1e30 s and -5 s. If either showed up
    // in a placement, the server would have used the record's figures instead of its own.
    auto record = [](int32_t client, int32_t site, Vec3d at, const char* model, int32_t defuse = 0) {
        BombPlacement p{};
        p.clientId = client;
        p.siteLevelId = site;
        p.defuse = defuse;
        p.position = at;
        Matrix_SetIdentity(&p.orientation);
        std::snprintf(p.model, sizeof(p.model), "%s", model);
        p.armTime = 1e30f;  // the server puts in its own
        p.explodeTime = -5.0f;
        std::vector<uint8_t> bytes(BOMBPLACEMENT_BYTES);
        BombPlacement_Write(&p, bytes.data());
        return bytes;
    };
    const Vec3d inSite{0.0, 2048.0, 614.4}, outside{0.0, 40960.0, 614.4};
    const std::vector<uint8_t> whole = record(3, 330, inSite, "c4_world");
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 100);
    // Sender is the client a record arrives from, which on the server must match the client id
    // written inside it. The row on a client has onServer 0 and sender 3: a client takes records
    // from sender 0, the server, as the accepted case further down shows.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t sender;
        int onServer;
        int32_t local;
    } const refused[] = {
        {"another client's record", record(4, 330, inSite, "c4_world"), 3, 1, 0},
        {"a site the planter is not in", record(3, 331, Vec3d{400000.0, 0.0, 0.0}, "c4_world"), 3, 1, 0},
        {"a position in no site", record(3, 330, outside, "c4_world"), 3, 1, 0},
        {"no such site", record(3, 999, inSite, "c4_world"), 3, 1, 0},
        {"a planter without the C4", record(4, 330, inSite, "c4_world"), 4, 1, 0},
        {"a site that is not active", record(3, 332, inSite, "c4_world"), 3, 1, 0},
        {"a defuse where no bomb is", record(3, 330, inSite, "c4_world", 1), 3, 1, 0},
        {"a client's record on a client", record(3, 330, inSite, "c4_world"), 3, 0, 5},
        {"short", cut, 3, 1, 0},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(NetBomb_Receive(c.bytes.data(), int32_t(c.bytes.size()), c.sender, c.onServer, c.local), 0) << c.what;
        // All three sites are checked after each refusal, so a bomb put into the wrong site would
        // be noticed as well.
        EXPECT_EQ(C4BombArea_GetBomb(site), nullptr) << c.what;
        EXPECT_EQ(C4BombArea_GetBomb(far), nullptr) << c.what;
        EXPECT_EQ(C4BombArea_GetBomb(closed), nullptr) << c.what;
    }
    // The list is emptied so that the message found below can only be the relay of the accepted
    // record.
    NetManager_ClearSent();
    const std::vector<uint8_t> good = record(3, 330, inSite, "REMOTE:elsewhere");
    ASSERT_EQ(NetBomb_Receive(good.data(), int32_t(good.size()), 3, 1, 0), 1);
    QTask* bomb = C4BombArea_GetBomb(site);
    ASSERT_NE(bomb, nullptr);
    EXPECT_STREQ(site->placement.model, "c4_world") << "the model is the C4 weapon's, never the wire's";
    EXPECT_EQ(site->placement.armTime, C4Test_Parameters()->armTime) << "the server's own times";
    EXPECT_EQ(site->placement.explodeTime, float(NetworkConfig_Get()->bombTime));
    const std::vector<uint8_t> relayed = C4Test_LastSent(136, "BMOB");
    ASSERT_EQ(relayed.size(), 136u) << "passed on to the clients";
    EXPECT_STREQ(reinterpret_cast<const char*>(&relayed[20]), "c4_world");
    // A client takes the server's relay; a second arrival places nothing more.
    Task_Delete(bomb);
    // The old bomb is deleted first because the site takes only one. The record now comes from
    // sender 0 to local client 5, so it follows the client's path. The second arrival returns 0
    // because the site is taken again.
    const std::vector<uint8_t> fromServer = record(0, 330, inSite, "REMOTE:elsewhere");
    EXPECT_EQ(NetBomb_Receive(fromServer.data(), 136, 0, 0, 5), 1);
    EXPECT_STREQ(site->placement.model, "c4_world");
    EXPECT_EQ(NetBomb_Receive(fromServer.data(), 136, 0, 0, 5), 0);
}

// The client's re-creation from the bomb's network item.
TEST_F(C4BombTest, AClientPlacesTheServersBombOnceFromItsItem) {
    C4BombArea* site = SiteAroundPlayer(340);
    BombItemData item{};
    item.position = Vec3d{0.0, 2048.0, 614.4};
    // The direction is deliberately 2 long. Normalised it is (0, 0, 1), which fills the y axis
    // column, so element 7 must read 1 and not 2.
    item.direction = Vec3{0.0f, 0.0f, 2.0f};
    item.armSeconds = 2.0f;
    item.explodeSeconds = 30.0f;
    uint8_t bytes[BOMB_ITEM_HEADER_SIZE + BOMB_ITEM_DATA_SIZE];
    ASSERT_EQ(Bomb_WriteItemRecord(12, &item, bytes, int32_t(sizeof(bytes))), int32_t(sizeof(bytes)));
    // Only the data after the header is passed on, with the item number given separately. The item
    // is given no model name here, so the "c4_world" expected below has to come from the C4 weapon
    // on this machine.
    QTask* bomb = C4Bomb_CreateFromNetwork(12, bytes + BOMB_ITEM_HEADER_SIZE, BOMB_ITEM_DATA_SIZE);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(C4BombArea_GetBomb(site), bomb);
    EXPECT_STREQ(site->placement.model, "c4_world");
    EXPECT_NEAR(site->placement.orientation.m[7], 1.0f, 1e-6) << "the direction normalised is the y axis";
    // The seconds in the item become steps as they do for a planted bomb: 2 x 30 = 60 and 30 x 30
    // = 900.
    EXPECT_EQ(Bomb_FromTask(bomb)->nTimeBeforeArm, 60);
    EXPECT_EQ(Bomb_FromTask(bomb)->nTimeBeforeExplode, 900);
    EXPECT_EQ(site->placement.explosionRadius, C4Test_Parameters()->effectiveRange);
    // The same item arriving again finds the site taken and gives null, so a repeated message does
    // not create a second bomb.
    EXPECT_EQ(C4Bomb_CreateFromNetwork(12, bytes + BOMB_ITEM_HEADER_SIZE, BOMB_ITEM_DATA_SIZE), nullptr);
    EXPECT_EQ(C4Bomb_CreateFromNetwork(13, bytes + BOMB_ITEM_HEADER_SIZE, 20), nullptr) << "too short";
}

}  // namespace
