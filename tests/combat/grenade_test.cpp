// Thrown grenades and their launcher: the throw's strength and fuse, the
// pin pull, the refire delay, the throw on release, the fuse counted in
// steps, a shot or a blast setting a grenade off, the smoke cloud, full
// lists refusing the throw, network ids and the 'UPGR' update message.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "humans/humannatives.h"
#include "net/netlog.h"
#include "objects/levelobjects.h"
#include "weapons/explosion.h"
#include "weapons/firetype.h"
#include "weapons/explosive.h"
#include "weapons/grenade.h"
#include "weapons/projectilelauncher.h"
#include "weapons/pullpin.h"
#include "weapons/weaponinventory.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/spline.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "core/timer.h"

namespace {

constexpr float GRENADETEST_PI = 3.14159265358979f;

// The log tap is a plain function pointer and can't carry any state of its own, so the captured
// lines go into this file-level list, which SetUp empties before each test.
std::vector<std::string> grenadetest_log;
void GrenadeTest_LogTap(const char* text) { grenadetest_log.emplace_back(text); }

// Shared ground for the grenade tests: a level with a flat floor, the sample weapons, and helpers
// that make grenades either directly (Make) or by way of a human and a fire record (Thrower,
// Throw). World distances are 4096 units to the metre and time runs at 30 steps a second, and the
// numbers in the tests follow from these two.
class GrenadeTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The physics type is looked up by name first, so the config file is parsed only while the
        // type is still unknown and a later test does not load it twice.
        if (PhysicsObjType_Find("grenade") == nullptr) {
            PhysicsObjType_ParseConfigFile("LOCAL:physicsobj/grenade.qsc");
        }
        // One upward-facing plane at height 0 is the only surface, so a grenade's z is also its
        // height above the floor.
        surfaces_ = {htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0}};
        // Several tests expect exact counts, such as one blast or a first network id of 0, so the
        // counters and the id sequence must start afresh each time.
        Grenade_ResetStats();
        Grenade_ResetNetID();
        grenadetest_log.clear();
    }
    void TearDown() override {
        // The tap is taken off before the base class tears down, so that log lines from then on no
        // longer land in this file's list.
        NetManager_SetLogTap(nullptr);
        HumanTest::TearDown();
    }
    static WeaponType* Weapon(const char* id) { return WeaponType_GetFromIDText(id); }
    // A grenade of a sample weapon at rest 1 m above the floor.
    QTask* Make(const char* weaponId, int32_t fuse, double z = 4096.0) {
        const Vec3d at{0.0, 0.0, z};
        Matrix33 frame{};
        Matrix_SetIdentity(&frame);
        const Vec3 still{0.0f, 0.0f, 0.0f};
        // The result is handed back unchecked: it is NULL when the live explosives list is full,
        // which AFullListRefusesTheThrowAndSpendsNoRound relies on.
        return Grenade_Create(level_, 0, nullptr, &at, &frame, &still, Weapon(weaponId), fuse);
    }
    // Compares addresses only and never looks inside the task, so it may also be asked about a
    // grenade that has already been deleted.
    bool Listed(QTask* task) const {
        const QTaskList* list = Grenade_GetList();
        for (int32_t i = 0; i < list->count; i++) {
            if (list->items[i] == task) return true;
        }
        return false;
    }
    // The last grenade in the grenade list (the newest), NULL when none.
    static Grenade* Newest() {
        // Counts on new grenades being added at the end of the list. After a refused throw this
        // would give an older grenade, so such tests compare the list's count instead.
        const QTaskList* list = Grenade_GetList();
        return list->count > 0 ? reinterpret_cast<Grenade*>(list->items[list->count - 1]) : nullptr;
    }
    int CountOfType(uint16_t type) const {
        int n = 0;
        // Looks at direct children of the level only and needs the exact type; a task of a derived
        // type or one nested deeper is not counted.
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) n += c->type == type;
        return n;
    }
    // A human at the origin carrying the sample hand grenade with `pool` of them, in hand.
    Human* Thrower(int32_t pool) {
        Human* h = MakeHuman("velko_1", 0.0, 0.0, 0.0);
        h->isInWorld = 1;
        WeaponHandler* handler = h->pWeaponHandler;
        WeaponHandler_GiveWeapon(handler, "WEAPON_ID_GRENADE", 0);
        AmmoItem* ammo = WeaponHandler_AddAmmo("AMMO_ID_HANDGRENADE", handler, 0);
        // The count is overwritten, not added to, so the pool holds exactly the number asked for
        // whatever AddAmmo put there.
        if (ammo != nullptr) ammo->count = pool;
        WeaponHandler_Activate(handler, "WEAPON_ID_GRENADE", 1);
        return h;
    }
    // A fire record from 1.5 m up at the given aim pitch (radians).
    static WeaponFireRequest Throw(Human* h, float pitch) {
        // Everything not set below stays zero, including roundsUsed and busySteps, so a nonzero
        // value read after the event was written by the launcher.
        WeaponFireRequest r{};
        r.handler = h->pWeaponHandler;
        r.holder = TaskOf(h);
        r.user = TaskOf(h);
        r.position[2] = 6144.0;
        Matrix_FromAngles(&r.orientation, pitch, 0.0f, 0.0f);
        r.weapon = Weapon("WEAPON_ID_GRENADE");
        return r;
    }
    static int32_t Pool(Human* h) {
        AmmoItem* ammo = WeaponHandler_FindAmmo(h->pWeaponHandler, "AMMO_ID_HANDGRENADE");
        return ammo != nullptr ? ammo->count : -1;
    }
};

// --- The throw's strength -------------------------------------------------------------------

struct StrengthCase {
    const char* name;
    float pitch;     // radians, as the aim's first angle reads
    float ideal;     // degrees
    float gamma;
    float expected;  // of full speed
};

TEST_F(GrenadeTest, TheAimGivesTheThrowItsStrength) {
    // The expected shares follow from the angle measured up from straight down, divided by the
    // ideal angle, capped at 1 and raised to gamma. Level is 90 degrees, so 90 / 120 = 0.75, and
    // gamma 2 makes that 0.5625. 45 degrees down leaves 45 / 120 = 0.375. Pitches past the
    // vertical are mirrored first: 120 degrees counts as 60 up, and 225 degrees as 45 down.
    const StrengthCase cases[] = {
        {"level, gamma 1, ideal 120", 0.0f, 120.0f, 1.0f, 0.75f},
        {"straight down", 1.5f * GRENADETEST_PI, 120.0f, 1.0f, 0.0f},
        {"straight up", 0.5f * GRENADETEST_PI, 120.0f, 1.0f, 1.0f},
        {"30 degrees up reaches the ideal 120", GRENADETEST_PI / 6.0f, 120.0f, 1.0f, 1.0f},
        {"45 degrees down", 1.75f * GRENADETEST_PI, 120.0f, 1.0f, 0.375f},
        {"past the vertical folds back", 2.0f * GRENADETEST_PI / 3.0f, 120.0f, 1.0f, 1.0f},
        {"down and back folds forward", 1.25f * GRENADETEST_PI, 120.0f, 1.0f, 0.375f},
        {"level, gamma 2", 0.0f, 120.0f, 2.0f, 0.5625f},
        {"level, ideal 180", 0.0f, 180.0f, 1.0f, 0.5f},
    };
    for (const StrengthCase& c : cases) {
        EXPECT_NEAR(Grenade_ThrowStrength(c.pitch, c.ideal, c.gamma), c.expected, 1.0e-5f) << c.name;
    }
}

TEST_F(GrenadeTest, ALevelThrowLeavesAtThreeQuartersOfFullSpeed) {
    Human* h = Thrower(3);
    ProjectileLauncher* launcher = ProjectileLauncher_OfWeapon(Weapon("WEAPON_ID_GRENADE"));
    ASSERT_NE(launcher, nullptr);
    struct Case {
        float pitch;
        float share;
    } const cases[] = {{0.0f, 0.75f}, {1.5f * GRENADETEST_PI, 0.0f}};
    // The straight-down case checks that a strength of 0 still makes a grenade, one that merely
    // leaves the hand without speed.
    for (const Case& c : cases) {
        WeaponFireRequest r = Throw(h, c.pitch);
        Task_SendEvent(&launcher->header, WeaponFire_Event, &r);
        Grenade* g = Newest();
        ASSERT_NE(g, nullptr);
        // 15 m/s of the sample grenade in world units a step, along the aim.
        const float full = 15.0f * 4096.0f / 30.0f;
        const Vec3& v = g->velocity;
        // Full speed comes to 15 * 4096 / 30 = 2048 units a step, so the level throw must leave at
        // 1536 and the straight-down one at 0.
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), c.share * full, 0.01f) << c.pitch;
        // The velocity is held both in the grenade and in its physics body; the two must agree at
        // the start or the body would move differently from what the grenade reports.
        EXPECT_EQ(g->physics.body.velocity.y, v.y);
    }
}

// --- The fuse and the refire delay -------------------------------------------------------------

TEST_F(GrenadeTest, AThrowCarriesTheFuseThePinLeft) {
    Human* h = Thrower(3);
    WeaponType* weapon = Weapon("WEAPON_ID_GRENADE");
    ProjectileLauncher* launcher = ProjectileLauncher_OfWeapon(weapon);
    // The sample weapon keeps its launcher and its pin in separate slot objects, and each answers
    // the same fire event in its own way: the pin starts the countdown, the launcher makes the
    // grenade.
    QTask* pin = WeaponType_GetSlotObject(weapon, 1);
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(TaskType_IsA(pin->type, PullPin_Type));

    WeaponFireRequest r = Throw(h, 0.0f);
    Task_SendEvent(&launcher->header, WeaponFire_Event, &r);
    ASSERT_NE(Newest(), nullptr);
    EXPECT_EQ(Newest()->fuse, 120) << "4 s without the pin pulled";
    EXPECT_EQ(r.roundsUsed, 1);
    EXPECT_EQ(r.busySteps, 30) << "60 rounds a minute";

    WeaponFireRequest pull = Throw(h, 0.0f);
    // Preset to -1 so that the 0 expected below proves the pin wrote the field; a zero from the
    // start would show nothing.
    pull.busySteps = -1;
    Task_SendEvent(pin, WeaponFire_Event, &pull);
    EXPECT_EQ(pull.roundsUsed, 0);
    EXPECT_EQ(pull.busySteps, 0);
    EXPECT_EQ(h->pWeaponHandler->grenadeArmed, 1);
    EXPECT_EQ(h->pWeaponHandler->grenadeCountdown, 120);
    h->pWeaponHandler->busy = 0;
    // The countdown lives in the weapon handler and runs on while the grenade is held: 30 steps
    // take it from 120 to 90, and the throw passes on what is left.
    for (int s = 0; s < 30; s++) RunStep();
    r = Throw(h, 0.0f);
    Task_SendEvent(&launcher->header, WeaponFire_Event, &r);
    EXPECT_EQ(Newest()->fuse, 90) << "1 s in the hand";
    // The throw ends the armed state and clears the countdown, so neither is left over for the
    // next grenade.
    EXPECT_EQ(h->pWeaponHandler->grenadeArmed, 0);
    EXPECT_EQ(h->pWeaponHandler->grenadeCountdown, 0);
}

TEST_F(GrenadeTest, TheRateOfFireGivesTheRefireDelay) {
    // The delay is 1800 steps a minute divided by the rate, rounded down: 1800 / 7 = 257.14 gives
    // 257. Zero and negative rates are treated as 1 round a minute, which also avoids dividing by
    // zero.
    const struct {
        int32_t rpm;
        int32_t steps;
    } cases[] = {{60, 30}, {1, 1800}, {600, 3}, {0, 1800}, {-5, 1800}, {7, 257}};
    for (const auto& c : cases) EXPECT_EQ(ProjectileLauncher_RefireSteps(c.rpm), c.steps) << c.rpm;
    // Seconds times 30, with the fraction dropped: 0.05 s is 1.5 steps and gives 1. Negative times
    // and NaN give 0, a grenade that goes off in its first step.
    const struct {
        float seconds;
        int32_t steps;
    } fuses[] = {{4.0f, 120}, {1.5f, 45}, {0.0f, 0}, {-1.0f, 0}, {NAN, 0}, {0.05f, 1}};
    for (const auto& f : fuses) EXPECT_EQ(ProjectileLauncher_FuseSteps(f.seconds), f.steps) << f.seconds;
}

// A step counts the fuse down or, when it finds it at 0, sets the grenade off. Fuse 4 therefore
// reads 3, 2, 1, 0 after four steps and the blast falls in the fifth, just as a grenade made with
// fuse 0 goes off in the first.
TEST_F(GrenadeTest, FuseFourGoesOffInTheFifthStep) {
    QTask* g = Make("WEAPON_ID_GRENADE", 4);
    ASSERT_NE(g, nullptr);
    for (int s = 1; s <= 4; s++) {
        RunStep();
        ASSERT_TRUE(Alive(g)) << "step " << s;
    }
    EXPECT_EQ(Grenade_GetStats()->blasts, 0);
    RunStep();
    EXPECT_FALSE(Alive(g));
    EXPECT_FALSE(Listed(g));
    EXPECT_EQ(Grenade_GetStats()->blasts, 1);
    // The blast leaves a task of its own under the level, which outlives the grenade that made it.
    EXPECT_EQ(CountOfType(Explosion0_Type), 1);
}

TEST_F(GrenadeTest, AShotOrABlastSetsAGrenadeOffInItsNextStep) {
    // Ten metres up, the grenade is still falling when it is shot, so no floor contact is
    // involved, and a fuse of 100 is far too long to run out within two steps.
    QTask* shot = Make("WEAPON_ID_GRENADE", 100, 40960.0);
    RunStep();
    Task_SendEvent(shot, ObjMsg_GetWeaponHitEvent(), nullptr);
    RunStep();
    EXPECT_FALSE(Alive(shot)) << "shot in flight";

    QTask* near = Make("WEAPON_ID_GRENADE", 100);
    QTask* far = Make("WEAPON_ID_GRENADE", 100, 4096.0 * 40.0);
    const Vec3d centre{0.0, 4096.0 * 2.0, 4096.0};
    // The blast is 2 m to the side of the near grenade, inside the 20480 units (5 m) of its
    // radius, while the far one hangs 39 m above it. Both get the event directly, so it is the
    // grenade that weighs the distance and ignores a blast out of reach.
    ExplosionRecord blast{&centre, 1.0f, 20480.0f, 0.0f, 0, {}};
    Task_SendEvent(near, ObjMsg_GetExplosionHitEvent(), &blast);
    Task_SendEvent(far, ObjMsg_GetExplosionHitEvent(), &blast);
    // The hit only brings the fuse to 0. The grenade goes off in its own next step and not inside
    // the event, so one blast does not set off a chain of nested ones.
    EXPECT_EQ(reinterpret_cast<Grenade*>(near)->fuse, 0);
    EXPECT_EQ(reinterpret_cast<Grenade*>(far)->fuse, 100);
}

TEST_F(GrenadeTest, AGrenadeDroppedOnTheFloorBouncesAndComesToRest) {
    QTask* task = Make("WEAPON_ID_GRENADE", 200, 4096.0 * 2.0);
    Grenade* g = reinterpret_cast<Grenade*>(task);
    ASSERT_NE(g->physics.type, nullptr) << "the physics type of the model \"grenade\"";
    EXPECT_FLOAT_EQ(g->physics.body.mass, 0.4f);
    // 120 steps are 4 s, enough to fall 2 m and settle, and well short of the fuse of 200, so the
    // grenade is still there to be measured.
    for (int s = 0; s < 120; s++) RunStep();
    EXPECT_GE(Grenade_GetStats()->bounces, 1);
    EXPECT_STREQ(Grenade_GetStats()->lastSound, "grenade_bnc_1");
    const double z = g->physics.rigid.model.base.obj.position.z;
    EXPECT_GT(z, 0.0) << "above the floor";
    EXPECT_LT(z, 400.0) << "lying on it (9 cm tall)";
}

// --- Smoke and flash ------------------------------------------------------------------------------

TEST_F(GrenadeTest, ASmokeGrenadeSmokesFor36SecondsAndHurtsNobody) {
    // The two humans stand 2 m and 4 m from the grenade, on either side of the edge of the smoke
    // area.
    Human* near = MakeHuman("velko_1", 8192.0, 0.0, 0.0);
    Human* far = MakeHuman("velko_1", 16384.0, 0.0, 0.0);
    near->isInWorld = far->isInWorld = 1;
    QTask* task = Make("WEAPON_ID_SMOKEGRENADE", 0, 300.0);
    Grenade* g = reinterpret_cast<Grenade*>(task);
    ASSERT_EQ(Grenade_GetExplosionType(g), GRENADE_EXPLOSIONTYPE_SMOKE);
    int nearSmoke = 0, farSmoke = 0;
    int steps = 0;
    // The upper limit ends the loop should the grenade never go away; the step count checked
    // afterwards would then be 1200 and fail.
    while (Alive(task) && steps < 1200) {
        // The flags are cleared before every step, so the sums count the steps in which smoke
        // reached each human and not how long an old flag stayed set.
        near->isInSmoke = far->isInSmoke = 0;
        RunStep();
        steps++;
        nearSmoke += near->isInSmoke;
        farSmoke += far->isInSmoke;
        if (steps == 1) {
            EXPECT_STREQ(Grenade_GetStats()->lastSound, "explo_smoke");
            EXPECT_EQ(CountOfType(Smoke_Type), 1);
        }
        // Step 1 starts the smoke and 30 s are 900 steps, so step 901 is the first at which
        // emission must have stopped. The grenade and its smoke task are both still alive then, as
        // the cloud lingers for 6 s more.
        if (steps == 901) {
            QTask* smoke = QTaskRef_GetTask(g->smoke);
            ASSERT_NE(smoke, nullptr);
            EXPECT_EQ(Smoke_FromTask(smoke)->vGenerateFactor, 0.0) << "emission stops at 30 s";
        }
    }
    EXPECT_EQ(steps, 1081) << "the first step smokes, 1080 more steps (36 s) it lingers";
    EXPECT_EQ(Grenade_GetStats()->smokes, 1);
    EXPECT_EQ(Grenade_GetStats()->smokeAreas, 30) << "once a second for 30 s";
    EXPECT_EQ(nearSmoke, 30);
    EXPECT_EQ(farSmoke, 0) << "4 m away";
    EXPECT_EQ(Grenade_GetStats()->blasts, 0);
    EXPECT_EQ(CountOfType(Explosion0_Type), 0);
    EXPECT_EQ(near->damage.damage, 0.0f);
    // The smoke task goes when the grenade does; the grenade holds it through a task reference,
    // and none may be left behind in the level.
    EXPECT_EQ(CountOfType(Smoke_Type), 0);
}

TEST_F(GrenadeTest, ACutSceneDeletesTheLiveGrenades) {
    QTask* first = Make("WEAPON_ID_GRENADE", 100);
    QTask* second = Make("WEAPON_ID_SMOKEGRENADE", 100);
    ASSERT_TRUE(Listed(first) && Listed(second));
    Explosive_DeleteAll();
    EXPECT_FALSE(Alive(first));
    EXPECT_FALSE(Alive(second));
    // Grenades are entered in two lists, their own and the registry of live explosives. Both must
    // be empty, since a stale entry would point at a deleted task and, in the registry, take up
    // room that later throws need.
    EXPECT_EQ(Grenade_GetList()->count, 0);
    EXPECT_EQ(ObjMsg_GetRegistry(GRENADE_LIVE_EXPLOSIVES_REGISTRY)->count, 0);
}

TEST_F(GrenadeTest, AGrenadeMadeAndDeletedLeavesNoBlock) {
    // Every grenade kind, as thrown, launched or dropped: its body's force list
    // goes with it.
    for (const char* id : {"WEAPON_ID_GRENADE", "WEAPON_ID_SMOKEGRENADE"}) {
        // Counted anew for each kind, after the fixture has loaded its types, so only blocks
        // belonging to this one grenade can make a difference.
        const int before = Mem_GetLiveCount();
        QTask* grenade = Make(id, 100);
        ASSERT_NE(grenade, nullptr) << id;
        Task_Delete(grenade);
        // Deferred calls are run before counting, so that memory waiting on them is not mistaken
        // for a leak.
        RunDelayed_Flush();
        EXPECT_EQ(Mem_GetLiveCount(), before) << id;
    }
}

// Unlike a smoke grenade, which stays as long as its cloud, this one is gone after the step in
// which it goes off, and it counts as a flash and not as a blast.
TEST_F(GrenadeTest, AStunGrenadeHandsItsFlashOnAndGoes) {
    QTask* task = Make("WEAPON_ID_FLASHBANG", 0);
    ASSERT_EQ(Grenade_GetExplosionType(reinterpret_cast<Grenade*>(task)), GRENADE_EXPLOSIONTYPE_FLASHBANG);
    RunStep();
    EXPECT_FALSE(Alive(task));
    EXPECT_EQ(Grenade_GetStats()->flashes, 1);
    EXPECT_EQ(Grenade_GetStats()->blasts, 0);
}

// --- Release, full lists --------------------------------------------------------------------------

TEST_F(GrenadeTest, CreateOnReleaseThrowsOnTheReleaseOnlyWhileRoundsAreLeft) {
    Human* h = Thrower(1);
    // A launcher made from scratch is used because the sample weapon's own throws on the press.
    ProjectileLauncher* launcher =
        reinterpret_cast<ProjectileLauncher*>(Task_Create(ProjectileLauncher_Type, level_, nullptr));
    launcher->createOnRelease = 1;
    launcher->projectileType = int32_t(Grenade_Type);
    AmmoType* ammo = AmmoType_GetFromIDText("AMMO_ID_HANDGRENADE");
    ASSERT_NE(ammo, nullptr);
    launcher->ammoTypeId = ammo->id;
    // Sent after the fields are set, so that the launcher works out its internal data from these
    // values and not from the defaults.
    Task_SendEvent(&launcher->header, Param_GetUpdateInternalDataEvent(), nullptr);
    const int32_t before = Grenade_GetList()->count;
    WeaponFireRequest press = Throw(h, 0.0f);
    Task_SendEvent(&launcher->header, WeaponFire_Event, &press);
    EXPECT_EQ(Grenade_GetList()->count, before) << "a press does nothing";
    EXPECT_EQ(press.roundsUsed, 0);

    WeaponReleaseRequest release{};
    release.handler = h->pWeaponHandler;
    release.user = TaskOf(h);
    release.position[2] = 6144.0;
    Matrix_SetIdentity(&release.orientation);
    release.weapon = Weapon("WEAPON_ID_GRENADE");
    // Filled with 7 so that the 0 expected afterwards shows the launcher clearing the field.
    release.extra[0] = release.extra[1] = 7;
    Task_SendEvent(&launcher->header, WeaponRelease_Event, &release);
    EXPECT_EQ(Grenade_GetList()->count, before + 1) << "the release throws";
    EXPECT_EQ(release.roundsUsed, 1);
    EXPECT_EQ(release.extra[0], 0);

    AmmoItem* pool = WeaponHandler_FindAmmo(h->pWeaponHandler, "AMMO_ID_HANDGRENADE");
    ASSERT_NE(pool, nullptr);
    pool->count = 0;
    // The same record is sent again with roundsUsed still at 1 from the first throw, so the 0
    // below shows that a refused release resets it.
    Task_SendEvent(&launcher->header, WeaponRelease_Event, &release);
    EXPECT_EQ(Grenade_GetList()->count, before + 1) << "an empty pool throws nothing";
    EXPECT_EQ(release.roundsUsed, 0);
}

TEST_F(GrenadeTest, AFullListRefusesTheThrowAndSpendsNoRound) {
    Human* h = Thrower(3);
    QTaskList* live = ObjMsg_GetRegistry(GRENADE_LIVE_EXPLOSIVES_REGISTRY);
    ASSERT_NE(live, nullptr);
    std::vector<QTask*> fillers;
    // Plain tasks fill the registry up to its capacity; a throw is refused for lack of room
    // whatever kind of task takes it up.
    while (live->count < live->capacity) {
        fillers.push_back(Task_Create(QTask_GetTypeID(), level_, nullptr));
        QTaskList_Add(live, fillers.back());
    }
    EXPECT_FALSE(Grenade_HasRoom());
    ProjectileLauncher* launcher = ProjectileLauncher_OfWeapon(Weapon("WEAPON_ID_GRENADE"));
    const int32_t before = Grenade_GetList()->count;
    WeaponFireRequest r = Throw(h, 0.0f);
    Task_SendEvent(&launcher->header, WeaponFire_Event, &r);
    EXPECT_EQ(Grenade_GetList()->count, before);
    EXPECT_EQ(r.roundsUsed, 0);
    // A refused throw costs neither a round nor a refire delay, so the thrower can try again at
    // once.
    EXPECT_EQ(r.busySteps, 0);
    EXPECT_EQ(Make("WEAPON_ID_GRENADE", 10), nullptr);
    for (QTask* t : fillers) QTaskList_Remove(live, t);
    EXPECT_TRUE(Grenade_HasRoom());
    EXPECT_NE(Make("WEAPON_ID_GRENADE", 10), nullptr);
}

TEST_F(GrenadeTest, OnlyTheFireKindsAreAnsweredAndTheLastGrenadeHasItsOwn) {
    Human* h = Thrower(0);
    // A bare struct, not a task in the level, is enough here because choosing the name reads only
    // the launcher's fields. The pool is the count left: exactly 0 picks the "Last" name, while -1
    // keeps the normal one.
    ProjectileLauncher launcher{};
    std::snprintf(launcher.firstFireAnim, sizeof(launcher.firstFireAnim), "%s", "throw_1st");
    std::snprintf(launcher.firstFireLastAnim, sizeof(launcher.firstFireLastAnim), "%s", "throw_last_1st");
    std::snprintf(launcher.thirdFireAnim, sizeof(launcher.thirdFireAnim), "%s", "throw_3rd");
    struct Case {
        int32_t kind;
        int32_t pool;
        const char* expected;
    } const cases[] = {
        {WEAPONANIM_1ST_FIRE, 3, "throw_1st"},
        {WEAPONANIM_1ST_FIRE, 0, "throw_last_1st"},
        {WEAPONANIM_1ST_FIRE, -1, "throw_1st"},
        {WEAPONANIM_3RD_FIRE, 0, "throw_3rd"},  // no third-person "Last" one named
        {WEAPONANIM_3RD_FIRE, 2, "throw_3rd"},
    };
    for (const Case& c : cases) {
        const char* name = ProjectileLauncher_FireAnimName(&launcher, c.kind, c.pool);
        ASSERT_NE(name, nullptr) << c.kind;
        EXPECT_STREQ(name, c.expected) << c.kind << " pool " << c.pool;
    }
    // Every other kind (reload, draw, lower...) goes unanswered, also through the event.
    ProjectileLauncher* sample = ProjectileLauncher_OfWeapon(Weapon("WEAPON_ID_GRENADE"));
    ASSERT_NE(sample, nullptr);
    for (int32_t kind = WEAPONANIM_1ST_STAND; kind <= WEAPONANIM_3RD_LIEFLAT_LOWER; kind++) {
        if (kind == WEAPONANIM_1ST_FIRE || kind == WEAPONANIM_3RD_FIRE) continue;
        // Asked with a pool of 0, so the "Last" names cannot slip out for a kind that should get
        // no answer.
        EXPECT_EQ(ProjectileLauncher_FireAnimName(&launcher, kind, 0), nullptr) << kind;
        WeaponAnimRequest request{h->bone.boneTree, nullptr, kind, -1, nullptr, nullptr, 1.0f,
                                  &h->pWeaponHandler->header};
        Task_SendEvent(&sample->header, WeaponTypeGetAnim_Event, &request);
        // The result starts as null and must stay so: the launcher leaves the request untouched
        // for others to answer.
        EXPECT_EQ(request.result, nullptr) << "kind " << kind;
    }
}

// --- Network ---------------------------------------------------------------------------------

TEST_F(GrenadeTest, NetworkIdsRunFrom0To254ThenStartAgain) {
    // 255 is never handed out, so the sequence has 255 ids and the one after 254 is 0 again.
    for (int i = 0; i <= 254; i++) ASSERT_EQ(Grenade_NextNetID(), i);
    EXPECT_EQ(Grenade_NextNetID(), 0);
    EXPECT_EQ(Grenade_NextNetID(), 1);
}

// The fields lie at fixed offsets: code at 0, time at 4, three doubles of position from 8, three
// floats of velocity from 32, the id at 44, the two-byte fuse at 46 and the contacts at 48.
TEST_F(GrenadeTest, TheUpdateMessageHasItsLayout) {
    GrenadeUpdate u{};
    u.netTime = 123456;
    u.position[0] = 1.5;
    u.position[1] = -2.25;
    u.position[2] = 409600.125;
    u.velocity[0] = 30.0f;
    u.velocity[1] = -60.0f;
    u.velocity[2] = 0.5f;
    u.netId = 201;
    u.fuse = 0x1234;
    u.contacts = 3;
    uint8_t bytes[56];
    // Filled with a pattern so that a field the writer skips does not pass by happening to be
    // zero.
    std::memset(bytes, 0xEE, sizeof(bytes));
    GrenadeUpdate_Write(&u, bytes);
    EXPECT_EQ(GRENADE_UPDATE_SIZE, 56u);
    // The code 'UPGR' is written as a little-endian number, so its letters lie in the message in
    // reverse.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "RGPU");
    int32_t time = 0;
    std::memcpy(&time, bytes + 4, 4);
    EXPECT_EQ(time, 123456);
    double z = 0.0;
    std::memcpy(&z, bytes + 8 + 16, 8);
    EXPECT_EQ(z, 409600.125);
    float vy = 0.0f;
    std::memcpy(&vy, bytes + 32 + 4, 4);
    EXPECT_EQ(vy, -60.0f);
    EXPECT_EQ(bytes[44], 201);
    // 0x1234 has two different bytes, which shows the order: low byte first.
    EXPECT_EQ(bytes[46], 0x34);
    EXPECT_EQ(bytes[47], 0x12);
    EXPECT_EQ(bytes[48], 3);

    GrenadeUpdate back{};
    ASSERT_EQ(GrenadeUpdate_Read(bytes, 56, &back), 1);
    EXPECT_EQ(back.netTime, u.netTime);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(back.position[i], u.position[i]);
        EXPECT_EQ(back.velocity[i], u.velocity[i]);
    }
    EXPECT_EQ(back.netId, 201);
    EXPECT_EQ(back.fuse, 0x1234);
    EXPECT_EQ(back.contacts, 3);
}

TEST_F(GrenadeTest, BadUpdatesAreDropped) {
    GrenadeUpdate u{};
    u.netId = 4;
    uint8_t good[56];
    GrenadeUpdate_Write(&u, good);
    // Each case spoils one thing in an otherwise good message. The offsets pick out single fields,
    // such as 16 for the position's y and 36 for the velocity's y, and width 0 leaves the bytes
    // alone so that only the size is wrong.
    struct Case {
        const char* name;
        size_t at;       // where a value is put (8-byte double or 4-byte float)
        int width;
        double value;
        size_t size;
    } const cases[] = {
        {"NaN x", 8, 8, NAN, 56},
        {"infinite z", 24, 8, INFINITY, 56},
        {"NaN velocity", 36, 4, NAN, 56},
        {"infinite velocity", 40, 4, -INFINITY, 56},
        {"beyond any world", 16, 8, 1.0e12, 56},
        {"faster than 1000 m/s", 32, 4, 5.0e6, 56},
        {"short", 0, 0, 0.0, 55},
        {"long", 0, 0, 0.0, 57},
    };
    for (const Case& c : cases) {
        // Larger than a message, so the case that claims 57 bytes still stays within the array.
        uint8_t bytes[64] = {};
        std::memcpy(bytes, good, 56);
        if (c.width == 8) std::memcpy(bytes + c.at, &c.value, 8);
        if (c.width == 4) {
            // NaN and infinity survive the narrowing to float, so the bad value reaches the
            // message as intended.
            const float f = float(c.value);
            std::memcpy(bytes + c.at, &f, 4);
        }
        GrenadeUpdate out{};
        EXPECT_EQ(GrenadeUpdate_Read(bytes, c.size, &out), 0) << c.name;
    }
    uint8_t wrongCode[56];
    std::memcpy(wrongCode, good, 56);
    wrongCode[0] = 'X';
    GrenadeUpdate out{};
    EXPECT_EQ(GrenadeUpdate_Read(wrongCode, 56, &out), 0);
}

TEST_F(GrenadeTest, AClientAppliesUpdatesOfKnownGrenadesOnly) {
    NetManager_SetLogTap(GrenadeTest_LogTap);
    QTask* task = Make("WEAPON_ID_GRENADE", 100);
    Grenade* g = reinterpret_cast<Grenade*>(task);
    g->netId = 7;
    GrenadeUpdate u{};
    u.netTime = NetManager_GetNetTime();
    u.position[0] = 4096.0;
    u.position[2] = 4096.0;
    u.velocity[0] = 30.0f;
    u.netId = 8;
    u.fuse = 42;
    u.contacts = 2;
    uint8_t bytes[56];
    GrenadeUpdate_Write(&u, bytes);
    Grenade_ReceiveUpdate(bytes, 56);
    // An update for an id nobody has is logged and dropped, and the grenade with id 7 keeps its
    // fuse of 100.
    ASSERT_FALSE(grenadetest_log.empty());
    EXPECT_NE(grenadetest_log.back().find("Received GrenadeUpdatePacket with unknown TaskID, throwing it..."),
              std::string::npos);
    EXPECT_EQ(g->fuse, 100);

    u.netId = 7;
    GrenadeUpdate_Write(&u, bytes);
    Grenade_ReceiveUpdate(bytes, 56);
    EXPECT_EQ(g->fuse, 42);
    EXPECT_EQ(g->netContacts, 2);
    EXPECT_EQ(g->lastUpdateNetTime, u.netTime);
    EXPECT_EQ(g->updateReceived, 1);

    // A sending time from the far past (the lag would overflow) and the
    // greatest velocity taken: the target stays a finite point.
    u.netTime = INT32_MIN;
    // 1000 * 4096, exactly the limit of 1000 m/s, which is still accepted; BadUpdatesAreDropped
    // shows 5.0e6 being turned away.
    u.velocity[1] = 4096000.0f;
    u.fuse = 41;
    GrenadeUpdate_Write(&u, bytes);
    Grenade_ReceiveUpdate(bytes, 56);
    Vec3d at{}, rate{};
    // Received updates steer the grenade along a spline, which is read here a little ahead of the
    // present, where an overflowed lag would show up as an infinite or NaN point.
    Spline_EvalAtTime(&g->spline, Timer_GetTime() + 150u, &at, &rate);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
}

}  // namespace
