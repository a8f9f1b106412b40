// AI detection: view cones, phases, entries and their lifetime, sight tests
// through walls and glass, categories and the entry table's limit.
#include <cmath>

#include "ai/aidetection.h"
#include "ai_test_support.h"

namespace {

using aitest::AIWorldTest;
using aitest::Target;
using aitest::WallBox;

// This is pi/2 to full double precision. The cone tests compare it with computed angles by exact
// equality and step 1e-9 past it, so a rounded literal would move those edges.
constexpr double AIDETECT_HALF_PI = 1.5707963267948966;

// A view at the origin looking along +y (side +x, up +z) with both cones.
AIViewCones AIDetect_View(double length = 40960.0) {
    // Value initialisation leaves the eye at the origin. The angles are radians measured from the
    // view axis to the edge: alpha (45 degrees) bounds up and down, gamma (50 degrees) bounds left
    // and right, and gamma2 widens the second cone to 80 degrees. The default length of 40960 is
    // 10 m at 4096 units to the metre.
    AIViewCones v{};
    Matrix_SetIdentity(&v.orientation);
    v.alpha = 0.7853981633974483;
    v.gamma = 0.8726646259971648;
    v.length = length;
    v.alpha2 = 0.7853981633974483;
    v.gamma2 = 1.3962634015954636;
    v.length2 = length;
    v.secondaryEnabled = 1;
    return v;
}

// --- Detectors ---------------------------------------------------------------------------------

class AIDetectionTest : public AIWorldTest {
protected:
    // The base fixture is set up first because the observer task is created under its level_. The
    // eye height of 6963.2 units is 1.7 m.
    void SetUp() override {
        AIWorldTest::SetUp();
        observer_ = Task_Create(QTask_GetTypeID(), level_, nullptr);
        view_ = AIDetect_View();
        view_.eye = {0, 0, 6963.2};
    }
    // A detector as the brain makes one: dead friends and living enemies of
    // the test class, cones every 4 steps, sight every 8.
    void Init(AIDetector* d, uint32_t categories = AIDETECTION_FRIEND_DEAD | AIDETECTION_ENEMY_ALIVE) {
        // The second argument 0 matches the targets' team field: in the tests below team 0 counts
        // as a friend and team 1 as an enemy. The periods are given in steps, but the detector
        // keeps them in passes of 4 steps, so 4 and 8 become 1 and 2.
        AIDetection_InitDetector(d, 0, categories, aitest::TargetClass(), 4, 8);
    }
    // Runs steps until the detector's phase comes round (one update there).
    void UpdateOnPhase(AIDetector* d) {
        // Off-phase steps are updated as well, at most three of them. Since step_ ends one past
        // the pass, the next call runs three off-phase updates and then a pass, which puts
        // consecutive passes exactly 4 steps apart. The loop ends only because phase lies in 0 to
        // 3.
        while (step_ % 4 != d->phase) {
            AIDetection_Update(d, &view_, observer_, 0);
            step_++;
        }
        AIDetection_Update(d, &view_, observer_, 0);
        step_++;
    }
    QTask* observer_ = nullptr;
    AIViewCones view_{};
};

// --- Cones --------------------------------------------------------------------------------------

TEST_F(AIDetectionTest, ConeEdgesOfTheCone) {
    AIViewCones v = AIDetect_View(4096.0);
    // With the second cone on, a point rejected by the first could still be accepted, and the
    // edges would not show.
    v.secondaryEnabled = 0;
    struct Case {
        const char* what;
        Vec3d point;
        double alpha, gamma;
        bool inside;
    };
    // The length limit is inclusive but the angle limits are strict: an angle equal to alpha or
    // gamma is outside, and 1e-9 more lets it in. A point straight behind is pi away from the
    // axis, so limits of 3.2 accept it while 3.0 and 3.1415 do not.
    const Case cases[] = {
        {"exactly at the length", {0, 4096.0, 0}, 0.8, 0.8, true},
        {"past the length", {0, 4096.001, 0}, 0.8, 0.8, false},
        {"straight up, alpha a right angle", {0, 0, 100.0}, AIDETECT_HALF_PI, 0.8, false},
        {"straight up, alpha past a right angle", {0, 0, 100.0}, AIDETECT_HALF_PI + 1e-9, 0.8, true},
        {"straight aside, gamma a right angle", {100.0, 0, 0}, 0.8, AIDETECT_HALF_PI, false},
        {"straight aside, gamma past a right angle", {100.0, 0, 0}, 0.8, AIDETECT_HALF_PI + 1e-9, true},
        {"behind", {0, -100.0, 0}, 3.2, 3.2, true},
        {"behind, narrow", {0, -100.0, 0}, 3.0, 3.1415, false},
    };
    for (const Case& c : cases) {
        v.alpha = c.alpha;
        v.gamma = c.gamma;
        EXPECT_EQ(AIDetection_TestViewCone(c.point, v), c.inside) << c.what;
    }
}

TEST_F(AIDetectionTest, ConeAnglesOfPointsOnTheAxes) {
    AIViewCones v = AIDetect_View();
    double range, upDown, leftRight;
    // A point straight up has no sideways part, so its left-right angle is defined as 0. The point
    // at the eye itself, checked next, must likewise give two zeros and not NaN.
    AIDetection_ConeAngles({0, 0, 300.0}, v, &range, &upDown, &leftRight);
    EXPECT_EQ(upDown, AIDETECT_HALF_PI);
    EXPECT_EQ(leftRight, 0.0);
    EXPECT_EQ(range, 300.0);
    AIDetection_ConeAngles({0, 0, 0}, v, &range, &upDown, &leftRight);
    EXPECT_EQ(upDown, 0.0);
    EXPECT_EQ(leftRight, 0.0);
    // The view turned a right angle to the left (forward = -x): a point at -x is straight ahead.
    Matrix_SetRotationZ(&v.orientation, float(AIDETECT_HALF_PI));
    // The rotation is built from a float angle, hence the loose left-right tolerance. A turn about
    // z leaves heights alone, so the up-down angle can be held to 1e-9.
    AIDetection_ConeAngles({-500.0, 0, 0}, v, &range, &upDown, &leftRight);
    EXPECT_NEAR(leftRight, 0.0, 1e-3);
    EXPECT_NEAR(upDown, 0.0, 1e-9);
}

TEST_F(AIDetectionTest, ConeSecondaryConeOnlyWhenEnabled) {
    AIViewCones v = AIDetect_View(4096.0);
    // Only the second cone is lengthened, so a point between 4096 and 8192 ahead can be accepted
    // by that cone alone. The wide point is about 3162 away, inside both lengths, so only its
    // angle decides.
    v.length2 = 8192.0;
    const Vec3d far{0, 6000.0, 0};          // past the primary length, within the secondary
    const Vec3d wide{3000.0, 1000.0, 0};    // 71.6 degrees aside: past gamma, within gamma2
    EXPECT_TRUE(AIDetection_TestViewCone(far, v));
    EXPECT_TRUE(AIDetection_TestViewCone(wide, v));
    // The same two points must now fail, which shows that the second cone alone had accepted them.
    v.secondaryEnabled = 0;
    EXPECT_FALSE(AIDetection_TestViewCone(far, v));
    EXPECT_FALSE(AIDetection_TestViewCone(wide, v));
}

TEST_F(AIDetectionTest, InitKeepsPeriodsInPassesAndHandsOutPhasesInTurn) {
    static AIDetector d[5];
    for (AIDetector& x : d) Init(&x);
    EXPECT_EQ(d[0].viewPeriod, 1);
    EXPECT_EQ(d[0].sightPeriod, 2);
    EXPECT_EQ(d[0].mode, 0u);
    // Phases come from a counter that other tests advance too, so the first value is unknown and
    // only the sequence is checked. If d[0] got 3, the others get 0, 1, 2 and 3 again.
    for (int i = 1; i < 5; i++) {
        EXPECT_EQ(d[i].phase, (d[0].phase + i) % 4);
    }
    // Steps are turned into passes by integer division, dropping the remainder: 7 / 4 gives 1 and
    // 3 / 4 gives 0.
    AIDetection_InitDetector(&d[0], 1, 4, 1, 7, 3);
    EXPECT_EQ(d[0].viewPeriod, 1);
    EXPECT_EQ(d[0].sightPeriod, 0);
}

TEST_F(AIDetectionTest, EachDetectorWorksOnTheStepsOfItsPhase) {
    MakeTarget({0, 20480.0, 0}, 1);
    static AIDetector d[4];
    for (AIDetector& x : d) Init(&x);
    // Four detectors initialised in a row hold four different phases, and eight steps give each of
    // them two passes. The second pass finds the entry already there, so "before" is true and no
    // second creation is counted.
    for (int s = 0; s < 8; s++) {
        step_ = s;
        for (AIDetector& x : d) {
            const bool before = !List_IsEmpty(&x.enemies);
            AIDetection_Update(&x, &view_, observer_, 0);
            const bool after = !List_IsEmpty(&x.enemies);
            // The first pass makes the entry: only on the first step of the phase.
            EXPECT_EQ(!before && after, s == x.phase) << "step " << s << " phase " << x.phase;
            EXPECT_TRUE(s < x.phase || after);
        }
    }
}

TEST_F(AIDetectionTest, AnEnemyInViewIsSeenAtItsEye) {
    Target* t = MakeTarget({0, 20480.0, 0}, 1);
    static AIDetector d;
    Init(&d);
    UpdateOnPhase(&d);
    AIDetectionEntry* e = AIDetection_FindEntry(&d, &t->obj.task);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(AIDetection_EntryTask(e), &t->obj.task);
    EXPECT_TRUE(List_IsEmpty(&d.friends));
    // One pass tests all three sample points against the cones, but only one of them for sight.
    EXPECT_EQ(e->inView[0] + e->inView[1] + e->inView[2], 3);
    EXPECT_EQ(e->sight[0], 1);
    EXPECT_EQ(e->sight[1] + e->sight[2], 0);  // one sample point a sight test
    EXPECT_EQ(e->seen, 1);
    EXPECT_EQ(e->nextPoint, 1);
    EXPECT_EQ(e->lastSeen.z, t->info.eye.z);
    // The observer's eye is 6963.2 up and the target stands at z 0, yet the distance is exactly
    // 20480, so that height difference does not enter it.
    EXPECT_EQ(e->distance, 20480.0);
    EXPECT_EQ(e->viewCountdown, 1);   // period 1 + 1, less this pass
    EXPECT_EQ(e->sightCountdown, 2);  // period 2 + 1, less this pass
    // The next pass tests neither cones (countdown 1) nor sight; the one after tests the cones.
    UpdateOnPhase(&d);
    EXPECT_EQ(e->nextPoint, 1);
    EXPECT_EQ(e->viewCountdown, 0);
    UpdateOnPhase(&d);
    // A test runs every period + 1 passes. The view countdown goes 1, 0, 1, so cones are tested on
    // passes 1 and 3; the sight countdown goes 2, 1, 0, so sight is tested on passes 1 and 4.
    EXPECT_EQ(e->viewCountdown, 1);
    EXPECT_EQ(e->nextPoint, 1);
    EXPECT_EQ(e->sightCountdown, 0);
    // The fourth pass, 12 steps after the first, tests the next sample point.
    UpdateOnPhase(&d);
    EXPECT_EQ(e->nextPoint, 2);
    EXPECT_EQ(e->sight[1], 1);
}

TEST_F(AIDetectionTest, WallsBlockSightAndGlassLetsItThrough) {
    Target* t = MakeTarget({0, 20480.0, 0}, 1);
    struct Case {
        const char* what;
        float transparency;
        bool sight;
    };
    // The value -1 means that no box is placed. Sight passes from a transparency of 0.5 upwards,
    // that value included, while 0.4 still blocks.
    const Case cases[] = {{"no wall", -1.0f, true}, {"concrete", 0.0f, false}, {"tinted glass", 0.4f, false},
                          {"clear glass", 0.5f, true}, {"window", 0.8f, true}};
    for (const Case& c : cases) {
        boxes_.clear();
        // The wall is 4 m wide and 4 m high and stands 2 m ahead, squarely between the eye and the
        // target at 5 m.
        if (c.transparency >= 0.0f) boxes_.push_back(WallBox{{-8192, 8192, 0}, {8192, 9216, 16384}, c.transparency});
        static AIDetector d;
        Init(&d);
        d.mode = AIDETECTION_MODE_RETEST;
        UpdateOnPhase(&d);
        AIDetectionEntry* e = AIDetection_FindEntry(&d, &t->obj.task);
        // The entry must exist even behind concrete: being in the cones is enough to create it,
        // and a wall only keeps sight and seen at 0.
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->sight[0], c.sight ? 1 : 0) << c.what;
        EXPECT_EQ(e->seen, c.sight ? 1 : 0) << c.what;
        // The detector is static and is initialised again next round, so its entries have to be
        // given back first.
        AIDetection_ClearDetector(&d);
    }
}

TEST_F(AIDetectionTest, CategoriesChooseTheListAndADeathChangesIt) {
    struct Case {
        const char* what;
        int32_t team;
        uint8_t alive;
        uint32_t categories;
        int enemies, friends;
    };
    // Categories 6 is the pair that Init passes by default, dead friends and living enemies; 15
    // sets all four bits. Team alone picks the list, and the alive flag only decides whether the
    // category is wanted.
    const Case cases[] = {
        {"living enemy, brain's categories", 1, 1, 6, 1, 0},
        {"dead enemy, brain's categories", 1, 0, 6, 0, 0},
        {"living friend, brain's categories", 0, 1, 6, 0, 0},
        {"dead friend, brain's categories", 0, 0, 6, 0, 1},
        {"living friend, all categories", 0, 1, 15, 0, 1},
        {"dead enemy, all categories", 1, 0, 15, 1, 0},
    };
    Target* t = MakeTarget({0, 20480.0, 0}, 0);
    for (const Case& c : cases) {
        t->info.team = c.team;
        t->info.alive = c.alive;
        static AIDetector d;
        Init(&d, c.categories);
        UpdateOnPhase(&d);
        EXPECT_EQ(List_Count(&d.enemies), c.enemies) << c.what;
        EXPECT_EQ(List_Count(&d.friends), c.friends) << c.what;
        AIDetection_ClearDetector(&d);
    }
    // A tracked enemy that dies is dropped by the brain's detector.
    t->info.team = 1;
    t->info.alive = 1;
    static AIDetector d;
    Init(&d);
    UpdateOnPhase(&d);
    EXPECT_EQ(List_Count(&d.enemies), 1);
    t->info.alive = 0;
    UpdateOnPhase(&d);
    EXPECT_EQ(List_Count(&d.enemies), 0);
}

TEST_F(AIDetectionTest, FarTasksAreSkippedUnlessTrackedAsEnemies) {
    Target* enemy = MakeTarget({0, 20480.0, 0}, 1);
    Target* other = MakeTarget({0, 200000.0, 0}, 1);
    static AIDetector d;
    Init(&d);
    UpdateOnPhase(&d);
    EXPECT_NE(AIDetection_FindEntry(&d, &enemy->obj.task), nullptr);
    EXPECT_EQ(AIDetection_FindEntry(&d, &other->obj.task), nullptr);
    // The enemy walks out of range: it is still looked at, and its entry
    // stays while it is a candidate, with its points now out of view.
    aitest::AIWorldTest::SetTargetAt(enemy, {0, 200000.0, 0});
    // Without the retest mode the second pass would merely count the view countdown from 1 to 0
    // and leave the flags of the first pass standing.
    d.mode = AIDETECTION_MODE_RETEST;
    UpdateOnPhase(&d);
    AIDetectionEntry* e = AIDetection_FindEntry(&d, &enemy->obj.task);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(AIDetection_EntryInView(e));
    EXPECT_FALSE(AIDetection_EntryHasSight(e));
}

TEST_F(AIDetectionTest, ADeletedTargetGoesOnTheNextUpdateInAnyPhase) {
    Target* t = MakeTarget({0, 20480.0, 0}, 1);
    static AIDetector d;
    Init(&d);
    UpdateOnPhase(&d);
    ASSERT_EQ(List_Count(&d.enemies), 1);
    // The count is taken while the entry exists, so it includes the entry's reference to its
    // target. The update has to release exactly that one.
    const int refs = QTaskRef_GetLiveCount();
    DeleteTarget(t);
    step_ = d.phase + 1;  // off the detector's phase
    AIDetection_Update(&d, &view_, observer_, 0);
    // The list is checked instead of looking up the entry, because t may not be used after
    // DeleteTarget.
    EXPECT_TRUE(List_IsEmpty(&d.enemies));
    EXPECT_EQ(QTaskRef_GetLiveCount(), refs - 1);
}

TEST_F(AIDetectionTest, AKeptEntrySurvivesItsTargetLeavingWithItsFlagsCleared) {
    Target* kept = MakeTarget({0, 20480.0, 0}, 1);
    Target* dropped = MakeTarget({4096.0, 20480.0, 0}, 1);
    static AIDetector d;
    Init(&d);
    UpdateOnPhase(&d);
    AIDetectionEntry* e = AIDetection_FindEntry(&d, &kept->obj.task);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(AIDetection_FindEntry(&d, &dropped->obj.task), nullptr);
    // This has to hold beforehand, or the check below that sight was cleared would prove nothing.
    ASSERT_TRUE(AIDetection_EntryHasSight(e));
    e->kept = 1;
    kept->info.inWorld = 0;
    dropped->info.inWorld = 0;
    UpdateOnPhase(&d);
    // The pointer must be the same one: the entry was kept, not dropped and made anew. Its flags
    // are cleared although this second pass is not due to test cones or sight.
    EXPECT_EQ(AIDetection_FindEntry(&d, &kept->obj.task), e);
    EXPECT_FALSE(AIDetection_EntryInView(e));
    EXPECT_FALSE(AIDetection_EntryHasSight(e));
    EXPECT_EQ(e->seen, 1);  // never cleared while the entry lives
    EXPECT_EQ(AIDetection_FindEntry(&d, &dropped->obj.task), nullptr);
}

TEST_F(AIDetectionTest, The193rdEntryIsFatal) {
    static AIDetector d;
    Init(&d);
    std::vector<QTask*> tasks;
    for (int i = 0; i < AIDETECTION_MAX_ENTRIES + 1; i++) {
        tasks.push_back(Task_Create(QTask_GetTypeID(), level_, nullptr));
    }
    for (int i = 0; i < AIDETECTION_MAX_ENTRIES; i++) {
        // Entries alternate between the two lists, which shows that the limit applies to both
        // together and not to each.
        ASSERT_NE(AIDetection_GetEntry(&d, i % 2 ? &d.friends : &d.enemies, tasks[i]), nullptr);
    }
    // Asking for a task that already has an entry returns that entry and takes no new place, so it
    // still works when the table is full.
    EXPECT_EQ(AIDetection_GetEntry(&d, &d.enemies, tasks[0]), AIDetection_FindEntry(&d, tasks[0]));
    EXPECT_FATAL(AIDetection_GetEntry(&d, &d.enemies, tasks.back()), "Ran out of listitems in AIDetection");
    AIDetection_ClearDetector(&d);
    EXPECT_TRUE(List_IsEmpty(&d.enemies));
    EXPECT_TRUE(List_IsEmpty(&d.friends));
}

TEST_F(AIDetectionTest, ClassTableHandsOutBitsUntilFull) {
    std::vector<uint32_t> bits;
    for (;;) {
        // Registering the same type again takes another place each time, which lets the loop fill
        // the table. How many bits come out depends on those already held, such as the target
        // class's; 0 means full.
        const uint32_t bit = AIDetection_RegisterType(QTask_GetTypeID());
        if (bit == 0) break;
        bits.push_back(bit);
        // This ends the loop if registration never reports a full table.
        ASSERT_LE(bits.size(), size_t(AIDETECTION_CLASSES));
    }
    for (uint32_t b : bits) {
        EXPECT_EQ(b & aitest::TargetClass(), 0u);
        AIDetection_ReleaseType(b);
    }
    EXPECT_NE(AIDetection_RegisterType(QTask_GetTypeID()), 0u);
    AIDetection_ReleaseType(bits.empty() ? 0 : bits.front());
}

}  // namespace
