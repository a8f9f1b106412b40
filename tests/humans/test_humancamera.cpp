// Tests of the human camera: its list of humans and the list's fatal errors,
// following and spectating, the view it offers, the orbit's turn and pitch
// limits, the free-direction search in open and blocked space, and the
// camera's traces among real bodies (its own left out, any other in the
// way). The humans answer the camera's question from a record the test sets.
#include <cmath>
#include <vector>

#include "app/flow.h"
#include "core/input.h"
#include "human_test_support.h"
#include "humans/humancamera.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

constexpr double kCamDeg = 3.14159265358979 / 180.0;

// What every human answers the camera while a test runs.
HumanCameraInfo humancamera_testAnswer;

void HumanCameraTest_Answer(QTask*, void* data) { *static_cast<HumanCameraInfo*>(data) = humancamera_testAnswer; }

// An answer of the given mode at a point, with eye and body frames the identity.
void HumanCameraTest_SetAnswer(int32_t mode, double x, double y, double z) {
    HumanCameraInfo a{};
    a.position = {x, y, z};
    Matrix_SetIdentity(&a.orientation);
    Matrix_SetIdentity(&a.bodyOrientation);
    a.vFOV = 0.75f;
    a.vObjectFOV = 0.5f;
    a.mode = mode;
    humancamera_testAnswer = a;
}

// A filed object that answers every segment of a trace with a hit: the
// segment along +x (within a degree) at `far`, every other at `near`.
double humancamera_wallNear = 4096.0;
double humancamera_wallFar = 8192.0;

void HumanCameraTest_WallTrace(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        Vec3d d{e.x - s.x, e.y - s.y, e.z - s.z};
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / length, d.y / length, d.z / length};
        const double distance = d.x > std::cos(kCamDeg) ? humancamera_wallFar : humancamera_wallNear;
        TraceResult& r = q->results[i];
        if (distance > length || (r.hit && r.distance <= distance)) continue;
        r.hit = 1;
        r.object = task;
        r.distance = distance;
        r.point = {s.x + d.x * distance, s.y + d.y * distance, s.z + d.z * distance};
        r.normal = {float(-d.x), float(-d.y), float(-d.z)};
    }
}

class HumanCameraTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        previous_ = QTask_GetHandler(HumanCamera_GetInfoEvent(), Human_GetTypeID());
        TaskType_SetHandler(Human_GetTypeID(), HumanCamera_GetInfoEvent(), HumanCameraTest_Answer);
        // Far from the humans' bodies, so that nothing but the test's walls answers a trace there.
        HumanCameraTest_SetAnswer(HUMANCAMERA_MODE_FIRST_PERSON, 40000.0, 0.0, 8192.0);
        FirstPerson_ResetView(&view_);
        Mouse_Get()->x = Mouse_Get()->y = 0.0f;
    }
    void TearDown() override {
        Mouse_Get()->x = Mouse_Get()->y = 0.0f;
        TaskType_SetHandler(Human_GetTypeID(), HumanCamera_GetInfoEvent(), previous_);
        HumanTest::TearDown();
    }
    HumanCamera* Camera() { return HumanCamera_Create(&view_, level_); }
    void Run(HumanCamera* c) { Task_SendEventNoArg(&c->task, QTASK_EVENT_RUN); }
    static int SlotOf(Human* h) {
        for (int i = 0; i < HUMANCAMERA_MAX_HUMANS; i++) {
            if (HumanCamera_GetListedHuman(i) == h) return i;
        }
        return -1;
    }

    QTaskHandler previous_ = nullptr;
    FirstPersonView view_{};
};

// --- The list and following ------------------------------------------------------------------

TEST_F(HumanCameraTest, WithNoHumansTheCameraFollowsNobodyAndOffersNoView) {
    HumanCamera* c = Camera();
    for (int i = 0; i < 3; i++) Run(c);
    EXPECT_EQ(HumanCamera_GetTarget(c), nullptr);
    EXPECT_EQ(view_.offers, 0);
    EXPECT_EQ(view_.owner, nullptr);
    // A human that arrives is taken at the next run, and offered from the one after.
    Human* h = MakeHuman();
    Run(c);
    EXPECT_EQ(HumanCamera_GetTarget(c), h);
    EXPECT_EQ(view_.offers, 0);
    Run(c);
    EXPECT_EQ(view_.offers, 1);
    // When the followed human goes, the next run follows the first listed one.
    Human* other = MakeHuman();
    Task_Delete(TaskOf(h));
    Run(c);
    EXPECT_EQ(HumanCamera_GetTarget(c), other);
}

TEST_F(HumanCameraTest, TheCameraIsOnTheDrawListWhileItLives) {
    QTaskList* list = Flow_GetDrawList();
    ASSERT_NE(list, nullptr);
    HumanCamera* c = Camera();
    EXPECT_TRUE(QTaskList_Find(list, &c->task, nullptr));
    Task_Delete(&c->task);
    EXPECT_FALSE(QTaskList_Find(list, &c->task, nullptr));
}

TEST_F(HumanCameraTest, FollowNextAndPreviousWrapOverTheUsedSlots) {
    std::vector<Human*> made;
    for (int i = 0; i < 4; i++) made.push_back(MakeHuman());
    Task_Delete(TaskOf(made[1]));  // a gap in the list
    Human* first = made[0];
    Human* middle = made[2];
    Human* last = made[3];
    ASSERT_LT(SlotOf(first), SlotOf(middle));
    ASSERT_LT(SlotOf(middle), SlotOf(last));
    HumanCamera* c = Camera();
    struct Step {
        void (*move)(HumanCamera*);
        Human* expected;
    };
    HumanCamera_SetTarget(c, last);
    const Step steps[] = {
        {HumanCamera_FollowNext, first},        // from the last used slot to the lowest
        {HumanCamera_FollowNext, middle},       // over the gap
        {HumanCamera_FollowPrevious, first},
        {HumanCamera_FollowPrevious, last},     // from the lowest back to the last
        {HumanCamera_FollowFirst, first},
    };
    for (const Step& s : steps) {
        s.move(c);
        EXPECT_EQ(HumanCamera_GetTarget(c), s.expected);
        EXPECT_EQ(c->slot, SlotOf(s.expected));
    }
    // With a single human it stays on it.
    Task_Delete(TaskOf(first));
    Task_Delete(TaskOf(middle));
    HumanCamera_FollowNext(c);
    EXPECT_EQ(HumanCamera_GetTarget(c), last);
    HumanCamera_FollowPrevious(c);
    EXPECT_EQ(HumanCamera_GetTarget(c), last);
    // With none the camera follows nobody and keeps its index.
    const int slot = c->slot;
    Task_Delete(TaskOf(last));
    HumanCamera_FollowNext(c);
    EXPECT_EQ(HumanCamera_GetTarget(c), nullptr);
    EXPECT_EQ(c->slot, slot);
}

TEST_F(HumanCameraTest, TheListsFaultsAreFatal) {
    HumanCamera* c = Camera();
    Human* h = MakeHuman();
    // A human without a slot cannot be followed.
    HumanCamera_RemoveHuman(h);
    EXPECT_EQ(SlotOf(h), -1);
    EXPECT_FATAL(HumanCamera_SetTarget(c, h), "ERROR IN HUMANCAMERA HUMANLIST");
    // A slot whose human went without leaving the list is found by the next removal.
    const int before = QTaskRef_GetLiveCount();
    QTask* stray = Task_Create(QTask_GetTypeID(), level_, nullptr);
    HumanCamera_AddHuman(reinterpret_cast<Human*>(stray));  // a human's task heads its record
    Task_Delete(stray);
    EXPECT_FATAL(HumanCamera_RemoveHuman(h), "ERROR IN HUMANCAMERA HUMANLIST");
    EXPECT_FATAL(HumanCamera_FollowFirst(c), "ERROR IN HUMANCAMERA HUMANLIST");
    HumanCamera_ClearList();
    EXPECT_EQ(QTaskRef_GetLiveCount(), before) << "clearing the list gives its references back";
    // Unregistering while a human is listed is fatal and leaves the type.
    HumanCamera_AddHuman(h);
    EXPECT_FATAL(HumanCamera_Unregister(), "HumanCamera humanlist not empty");
    EXPECT_NE(HumanCamera_GetTypeID(), QTASK_TYPE_UNDEFINED);
    EXPECT_NE(HumanCamera_GetInfoEvent(), QTASK_EVENT_UNDEFINED);
}

// --- The view ---------------------------------------------------------------------------------

TEST_F(HumanCameraTest, FirstPersonOffersTheEyeTurnedIntoTheCameraFrame) {
    Human* h = MakeHuman();
    Human* other = MakeHuman();
    HumanCamera* c = Camera();
    HumanCamera_SetTarget(c, h);
    Run(c);
    EXPECT_EQ(view_.owner, &c->task);
    EXPECT_EQ(view_.position.x, 40000.0);
    EXPECT_EQ(view_.position.z, 8192.0);
    EXPECT_FLOAT_EQ(view_.fieldOfView, 0.75f);
    EXPECT_EQ(view_.aspect, 1.0f);
    EXPECT_EQ(view_.priority, 300.0f);
    EXPECT_EQ(view_.valueC, 1) << "offered as first person";
    EXPECT_FLOAT_EQ(HumanCamera_GetObjectFieldOfView(), 0.5f);
    // The eye looks along +y with z up: the camera's columns are right, down, forward.
    const float expected[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(view_.orientation.m[i], expected[i]) << i;
    EXPECT_EQ(HumanCamera_ShowsFirstPersonOf(&c->task, TaskOf(h)), 1);
    EXPECT_EQ(HumanCamera_ShowsFirstPersonOf(&c->task, TaskOf(other)), 0);
    // The scripted position looks the same way but not as first person.
    HumanCameraTest_SetAnswer(HUMANCAMERA_MODE_SCRIPTED, 1000.0, 2000.0, 3000.0);
    Run(c);
    EXPECT_EQ(view_.position.y, 2000.0);
    EXPECT_EQ(view_.valueC, 0);
    EXPECT_EQ(HumanCamera_ShowsFirstPersonOf(&c->task, TaskOf(h)), 0);
}

// --- The orbit --------------------------------------------------------------------------------

TEST_F(HumanCameraTest, OpenSpaceStartsTheOrbitAtItsMaximumAndTurnsAtMostSixDegrees) {
    Human* h = MakeHuman();
    HumanCamera* c = Camera();
    HumanCamera_SetTarget(c, h);
    Run(c);
    // From first person to orbit: the first direction of the search is free.
    HumanCameraTest_SetAnswer(HUMANCAMERA_MODE_ORBIT, 40000.0, 0.0, 8192.0);
    Run(c);
    EXPECT_NEAR(c->orbitDistance, 10240.0f, 0.5f);
    EXPECT_NEAR(c->orbitPitch, 0.582504f, 1e-4f);
    EXPECT_NEAR(c->orbitHeading, -3.14159265f / 2.0f, 1e-4f);
    const Vec3d& p = view_.position;
    EXPECT_NEAR(std::hypot(p.x - 40000.0, p.y, p.z - 8192.0), 10240.0, 0.5);
    EXPECT_EQ(view_.valueC, 0);
    // A mouse movement that asks for 20 degrees turns 6, either way, pitch and heading.
    struct Turn {
        float mouseX, mouseY;
        double heading, pitch;  // degrees of change
    };
    const Turn turns[] = {{0.5f, 0.0f, 6.0, 0.0}, {-0.5f, 0.0f, -6.0, 0.0}, {0.1f, 0.0f, 4.0, 0.0},
                          {0.0f, 0.5f, 0.0, -6.0}, {0.0f, -0.5f, 0.0, 6.0}};
    for (const Turn& t : turns) {
        const float heading = c->orbitHeading, pitch = c->orbitPitch;
        Mouse_Get()->x = t.mouseX;
        Mouse_Get()->y = t.mouseY;
        Run(c);
        EXPECT_NEAR(c->orbitHeading - heading, t.heading * kCamDeg, 1e-4) << t.mouseX << " " << t.mouseY;
        EXPECT_NEAR(c->orbitPitch - pitch, t.pitch * kCamDeg, 1e-4) << t.mouseX << " " << t.mouseY;
    }
    // Pulled in, with nothing near, the orbit grows back by 1 m a second.
    Mouse_Get()->x = Mouse_Get()->y = 0.0f;
    c->orbitDistance = 4096.0f;
    Run(c);
    EXPECT_NEAR(c->orbitDistance, 4096.0f + 136.53334f, 0.05f);
    // The pitch stops at -71.2 and 89 degrees however long the mouse pushes.
    struct Limit {
        float mouseY;
        double pitch;
    };
    for (const Limit& l : {Limit{1.0f, -71.2}, Limit{-1.0f, 89.0}}) {
        Mouse_Get()->x = 0.0f;
        Mouse_Get()->y = l.mouseY;
        for (int i = 0; i < 40; i++) Run(c);
        EXPECT_NEAR(c->orbitPitch, l.pitch * kCamDeg, 1e-3) << l.mouseY;
    }
}

TEST_F(HumanCameraTest, BlockedDirectionsTakeTheLongestHitLessHalfAMetre) {
    Human* h = MakeHuman();
    HumanCamera* c = Camera();
    HumanCamera_SetTarget(c, h);
    const uint16_t wallType = TaskType_Create(0, sizeof(DynCubeObj), "HumanCameraTestWall", DynCubeObj_Type);
    TaskType_SetHandler(wallType, QTASK_EVENT_TRACELINES, HumanCameraTest_WallTrace);
    DynCubeObj* wall = reinterpret_cast<DynCubeObj*>(Task_Create(wallType, level_, nullptr));
    Vec3d centre{40000.0, 0.0, 8192.0};
    CubeWorld_Insert(wall, &centre, world_, 20000.0f);
    struct Case {
        double nearHit, farHit;
        float distance, pitch, heading;
    };
    const float half = 3.14159265f / 2.0f;
    const Case cases[] = {
        {4096.0, 8192.0, 6144.0f, 0.0f, 0.0f},       // along +x (pitch 0, heading 0) reaches furthest
        {1024.0, 2560.0, 512.0f, 0.0f, 0.0f},
        {1024.0, 1024.0, 0.0f, 0.582504f, -half},    // all alike: the first tried, at 0 not below
    };
    for (const Case& k : cases) {
        humancamera_wallNear = k.nearHit;
        humancamera_wallFar = k.farHit;
        c->info = humancamera_testAnswer;
        c->info.position = centre;
        c->orbitMaxDistance = HUMANCAMERA_ORBIT_MAX_DISTANCE;
        HumanCamera_FindFreeDirection(c, 0);
        EXPECT_NEAR(c->orbitDistance, k.distance, 0.01f) << k.nearHit << " " << k.farHit;
        EXPECT_NEAR(c->orbitPitch, k.pitch, 1e-5f) << k.nearHit << " " << k.farHit;
        EXPECT_NEAR(c->orbitHeading, k.heading, 1e-5f) << k.nearHit << " " << k.farHit;
    }
    // A camera with walls all round is pushed evenly from each and does not grow back.
    humancamera_wallNear = humancamera_wallFar = 1024.0;
    c->info.position = {centre.x - 4096.0, centre.y, centre.z};
    c->orbitPitch = c->orbitHeading = 0.0f;
    c->orbitDistance = 4096.0f;
    HumanCamera_Orbit(c, 0.0f, 0.0f);
    EXPECT_NEAR(c->orbitDistance, 4096.0f, 0.05f);
    EXPECT_NEAR(c->position.x, centre.x, 0.05);
    CubeWorld_Remove(world_, wall);
    Task_Delete(&wall->obj.task);
    TaskType_Delete(wallType);
}

// --- Traces among bodies -----------------------------------------------------------------------

/*
Two sample bodies ("velko_1", with the hit zones of the common package) 2 m
apart along x, both standing at z 0. Traces start at the first one's pelvis
height (1 m), inside its body: with that body left out they leave it
freely, and the other body still stops them; without anything left out the
first body stops them at once.
*/
TEST_F(HumanCameraTest, ATraceLeavesItsOwnBodyAndStopsAtAnother) {
    Human* own = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    Human* other = MakeHuman("velko_1", 8192.0, 0.0, 0.0);
    const Vec3d inside{0.0, 0.0, 4096.0};
    struct Case {
        const char* what;
        double toX;          // the trace runs from inside the own body to (toX, 0, 1 m)
        bool leaveOwnOut;
        QTask* met;          // the body met, or null for none
        double lo, hi;       // the hit distance's bounds when one is met
    } cases[] = {
        {"away from the other, own body left out", -16384.0, true, nullptr, 0.0, 0.0},
        {"toward the other, own body left out", 16384.0, true, TaskOf(other), 6144.0, 8192.0},
        {"away from the other, nothing left out", -16384.0, false, TaskOf(own), 0.0, 2048.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Vec3d end{k.toX, 0.0, 4096.0};
        TraceResult r{};
        Human_TraceLinesLeavingOut(world_, &inside, &end, &r, 1, k.leaveOwnOut ? TaskOf(own) : nullptr);
        if (k.met == nullptr) {
            EXPECT_FALSE(r.hit) << r.distance;
            continue;
        }
        ASSERT_TRUE(r.hit);
        EXPECT_EQ(r.object, k.met);
        EXPECT_GT(r.distance, k.lo);
        EXPECT_LT(r.distance, k.hi);
    }
}

/*
The orbit around a body's own centre (modes 3 and 5 answer the bounding
sphere's centre) in open space starts at its full 2.5 m and stays there:
neither the search nor the push-out meets the body it follows.
*/
TEST_F(HumanCameraTest, TheOrbitAroundItsOwnBodyIsNotPulledIntoIt) {
    Human* h = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    HumanCamera* c = Camera();
    HumanCamera_SetTarget(c, h);
    Run(c);
    HumanCameraTest_SetAnswer(HUMANCAMERA_MODE_ORBIT, 0.0, 0.0, 4096.0);
    Run(c);
    EXPECT_NEAR(c->orbitDistance, 10240.0f, 0.5f);
    const Vec3d& p = view_.position;
    EXPECT_NEAR(std::hypot(p.x, p.y, p.z - 4096.0), 10240.0, 0.5);
    Run(c);
    EXPECT_NEAR(c->orbitDistance, 10240.0f, 0.5f);
}

}  // namespace
