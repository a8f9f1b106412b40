// The laser designator: which object a hit designates, how long the aim has
// been held on a task as mission scripts read it, the lock status scripts
// set and the designator screen's two lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/resource.h"
#include "effects_test.h"
#include "engine_test.h"
#include "fatal_guard.h"
#include "game/levelflow.h"
#include "menu_setup.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/script_expr.h"
#include "weapons/laserdesignator.h"
#include "weapons/laserdesignatoroverlay.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/magicobjcontainer.h"
#include "world/viewportqtask.h"

using effects_test::EffectsTest;
using effects_test::Wall;

namespace {

// The designator's user: an eye at a position looking along +x.
struct LaserDesignatorTestHolder {
    QTask task;
    double position[3];
};
uint16_t g_ldHolderType = QTASK_TYPE_UNDEFINED;

void LaserDesignatorTest_Parameters(QTask* task, void* data) {
    const LaserDesignatorTestHolder* holder = reinterpret_cast<LaserDesignatorTestHolder*>(task);
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    for (int i = 0; i < 3; i++) out->position[i] = holder->position[i];
    // Columns: right (0, -1, 0), forward (1, 0, 0), up (0, 0, 1).
    const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(out->orientation.m, rows, sizeof(rows));
}

}  // namespace

class LaserDesignatorTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        if (g_ldHolderType == QTASK_TYPE_UNDEFINED) {
            g_ldHolderType = TaskType_Create(0, sizeof(LaserDesignatorTestHolder), "LaserDesignatorTestHolder",
                                             QTask_GetTypeID());
            TaskType_SetHandler(g_ldHolderType, WeaponGetParentParameters_Event, LaserDesignatorTest_Parameters);
        }
        holder = reinterpret_cast<LaserDesignatorTestHolder*>(Task_Create(g_ldHolderType, level, nullptr));
        holder->position[0] = -40960.0;  // 10 m in front of the walls at x = 0
        handler = WeaponHandler_Create(&holder->task, 0);
        std::memset(&item, 0, sizeof(item));
        handler->active = &item;
        designator = reinterpret_cast<LaserDesignator*>(Task_Create(LaserDesignator_Type, level, nullptr));
        flow = reinterpret_cast<LevelFlow*>(Task_Create(LevelFlow_Type, level, nullptr));
        LaserDesignatorOverlay_SetLockedOnStatus(0);
    }
    void TearDown() override {
        handler->active = nullptr;
        handler->wanted = nullptr;
        LaserDesignator_ClearDesignation();
        LaserDesignatorOverlay_SetLockedOnStatus(0);
        LevelQTaskID_ClearAllDefined();
        EffectsTest::TearDown();
    }
    // A wall of half side `half` at x = 0 centred on (y, z), under `parent`.
    Wall* Part(QTask* parent, double y, double z, double half) {
        Wall* w = reinterpret_cast<Wall*>(Task_Create(effects_test::WallType(), parent, nullptr));
        RigidObj_Reset(&w->rigid, world);
        w->rigid.model.base.obj.position = {0, y, z};
        w->half = half;
        w->material = nullptr;
        CubeWorld_Insert(&w->rigid.model.base, &w->rigid.model.base.obj.position, world, float(half * 2.0));
        walls.push_back(w);
        return w;
    }
    // Pulls the trigger with the eye at (y, z) at level step `step`.
    void FireAt(double y, double z, int32_t step) {
        holder->position[1] = y;
        holder->position[2] = z;
        flow->tick = step;
        WeaponFireRequest request{};
        request.handler = handler;
        request.holder = &holder->task;
        Task_SendEvent(&designator->task, WeaponFire_Event, &request);
    }
    void Release() {
        WeaponReleaseRequest request{};
        request.handler = handler;
        request.holder = &holder->task;
        Task_SendEvent(&designator->task, WeaponRelease_Event, &request);
    }
    static QTask* TaskOf(Wall* w) { return &w->rigid.model.base.obj.task; }

    LaserDesignatorTestHolder* holder = nullptr;
    WeaponHandler* handler = nullptr;
    WeaponItem item{};
    LaserDesignator* designator = nullptr;
    LevelFlow* flow = nullptr;
};

// A new designator: no animations, 100 m; its creation ends a designation.
TEST_F(LaserDesignatorTest, CreationDefaultsAndEndsADesignation) {
    EXPECT_FLOAT_EQ(designator->range, 100.0f);
    EXPECT_STREQ(designator->fireAnim, "");
    EXPECT_STREQ(designator->fireHoldAnim, "");
    EXPECT_STREQ(designator->fireReleaseAnim, "");
    Wall* w = MakeWall(0, 4096);
    LaserDesignator_Designate(TaskOf(w), 3);
    ASSERT_TRUE(LaserDesignator_IsDesignating());
    Task_Create(LaserDesignator_Type, level, nullptr);
    EXPECT_FALSE(LaserDesignator_IsDesignating());
    EXPECT_EQ(LaserDesignator_GetTarget(), nullptr);
    EXPECT_EQ(LaserDesignator_GetStartStep(), 0);
}

// What a hit designates: a part of a model object designates the object,
// also through a magic-object container; anything else designates itself.
TEST_F(LaserDesignatorTest, HitDesignatesItsOwner) {
    Wall* vehicle = MakeWall(0, 10);
    Wall* part = Part(TaskOf(vehicle), 0, 0, 10);
    Wall* subPart = Part(TaskOf(part), 0, 0, 10);
    QTask* container = MagicObjContainer_Create(TaskOf(vehicle), TaskOf(vehicle));
    Wall* carried = Part(container, 0, 0, 10);
    QTask* plain = Task_Create(QTask_GetTypeID(), level, nullptr);
    struct Case {
        const char* name;
        QTask* hit;
        QTask* owner;
    } const cases[] = {
        {"the vehicle itself", TaskOf(vehicle), TaskOf(vehicle)},
        {"a part", TaskOf(part), TaskOf(vehicle)},
        {"a part of a part", TaskOf(subPart), TaskOf(vehicle)},
        {"an object its container carries", TaskOf(carried), TaskOf(vehicle)},
        {"a task that is no model object", plain, plain},
        {"nothing", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaserDesignator_FindOwner(c.hit), c.owner) << c.name;
    }
}

// Sweeping the aim over two parts of one vehicle keeps the designation and
// its count; a released trigger for one step restarts the count at the
// next hit; a miss ends it. The laser is on while the trigger is.
TEST_F(LaserDesignatorTest, SweepOverPartsKeepsTheCountAndReleaseRestartsIt) {
    Wall* vehicle = Part(level, 409600, 0, 10);  // 100 m aside, out of the aim
    Wall* left = Part(TaskOf(vehicle), 0, 0, 2048);
    Wall* right = Part(TaskOf(vehicle), 8192, 0, 2048);
    Wall* other = Part(level, -8192, 0, 2048);
    ASSERT_TRUE(LevelQTaskID_Define(TaskOf(vehicle), 7));
    ASSERT_TRUE(LevelQTaskID_Define(TaskOf(other), 8));
    (void)left;
    (void)right;
    struct Step {
        const char* name;
        enum { FIRE, RELEASE } action;
        double y;
        int32_t step;
        QTask* target;
        int32_t start;
        int32_t vehicleTicks;
        int32_t otherTicks;
        uint8_t laser;
    } const steps[] = {
        {"aim at the left part", Step::FIRE, 0, 100, TaskOf(vehicle), 100, 0, 0, 1},
        {"held on the left part", Step::FIRE, 0, 130, TaskOf(vehicle), 100, 30, 0, 1},
        {"swept onto the right part", Step::FIRE, 8192, 160, TaskOf(vehicle), 100, 60, 0, 1},
        {"released for a step", Step::RELEASE, 8192, 161, nullptr, 0, 0, 0, 0},
        {"the next hit starts again", Step::FIRE, 8192, 162, TaskOf(vehicle), 162, 0, 0, 1},
        {"held", Step::FIRE, 8192, 192, TaskOf(vehicle), 162, 30, 0, 1},
        {"moved to another object at once", Step::FIRE, -8192, 200, TaskOf(other), 200, 0, 0, 1},
        {"a miss ends it", Step::FIRE, 40960, 210, nullptr, 0, 0, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.action == Step::FIRE) {
            FireAt(s.y, 0, s.step);
        } else {
            flow->tick = s.step;
            Release();
        }
        EXPECT_EQ(LaserDesignator_GetTarget(), s.target);
        EXPECT_EQ(LaserDesignator_IsDesignating() != 0, s.target != nullptr);
        EXPECT_EQ(LaserDesignator_GetStartStep(), s.start);
        EXPECT_EQ(LaserDesignator_GetTicksHeldOnTask(7), s.vehicleTicks);
        EXPECT_EQ(LaserDesignator_GetTicksHeldOnTask(8), s.otherTicks);
        EXPECT_EQ(item.laserDotOn, s.laser);
    }
}

// Ticks held: other tasks, ids without a task and ids outside 0..4095 give
// 0; the native answers the same as integer and real.
TEST_F(LaserDesignatorTest, TicksHeldOnlyForTheTarget) {
    Wall* target = Part(level, 0, 0, 2048);
    Wall* bystander = Part(level, 409600, 0, 10);
    ASSERT_TRUE(LevelQTaskID_Define(TaskOf(target), 0));
    ASSERT_TRUE(LevelQTaskID_Define(TaskOf(bystander), 4095));
    FireAt(0, 0, 40);
    flow->tick = 85;
    struct Case {
        int32_t id;
        int32_t ticks;
    } const cases[] = {{0, 45}, {4095, 0}, {12, 0}, {-1, 0}, {4096, 0}, {100000, 0}, {-2147483647, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(LaserDesignator_GetTicksHeldOnTask(c.id), c.ticks) << c.id;
        const std::string call = "LaserDesignator_GetTicksHeldOnTask(" + std::to_string(c.id) + ")";
        EXPECT_EQ(Script_EvalIntText(call.c_str()), c.ticks) << call;
        EXPECT_DOUBLE_EQ(Script_EvalRealTextValue(call.c_str()), double(c.ticks)) << call;
    }
    // A target deleted while designated is no longer found under its id.
    DeleteWall(target);
    EXPECT_EQ(LaserDesignator_GetTarget(), nullptr);
    EXPECT_EQ(LaserDesignator_GetTicksHeldOnTask(0), 0);
}

// The lock status: set by the native (which answers 1), kept without an
// argument; while set the screen shows the locked text even with nothing
// designated.
TEST_F(LaserDesignatorTest, LockStatusShowsLockedWithNothingDesignated) {
    const std::string key = std::string("LOCAL:") + Language_GetName(Language_GetCurrent()) + "/BOMB_LOCKED_ON";
    static const char kLocked[] = "TARGET LOCKED";
    ASSERT_NE(Resource_AddStatic(key.c_str(), kLocked, sizeof(kLocked)), nullptr);
    EXPECT_EQ(Script_EvalIntText("LaserDesignatorOverlay_SetLockedOnStatus(1)"), 1);
    EXPECT_DOUBLE_EQ(Script_EvalRealTextValue("LaserDesignatorOverlay_SetLockedOnStatus(1)"), 1.0);
    EXPECT_EQ(LaserDesignatorOverlay_GetLockedOnStatus(), 1);
    EXPECT_EQ(Script_EvalIntText("LaserDesignatorOverlay_SetLockedOnStatus()"), 1);
    EXPECT_EQ(LaserDesignatorOverlay_GetLockedOnStatus(), 1);
    ASSERT_FALSE(LaserDesignator_IsDesignating());
    LaserDesignatorOverlay* overlay =
        reinterpret_cast<LaserDesignatorOverlay*>(Task_Create(LaserDesignatorOverlay_Type, level, nullptr));
    LaserDesignatorOverlay_Update(overlay);
    EXPECT_STREQ(overlay->shownStatus, kLocked);
    EXPECT_EQ(Script_EvalIntText("LaserDesignatorOverlay_SetLockedOnStatus(0)"), 1);
    EXPECT_EQ(LaserDesignatorOverlay_GetLockedOnStatus(), 0);
    LaserDesignatorOverlay_Update(overlay);
    EXPECT_STRNE(overlay->shownStatus, kLocked);
    Task_Delete(&overlay->task);
    Resource_FreeAny(key.c_str());
}

// "L: %.3f" counts down 20 s of 30 steps from the designation's start and
// stops at 0.000; without a designation the no-lock text shows.
TEST_F(LaserDesignatorTest, CountdownFromTwentyNeverBelowZero) {
    struct Case {
        int designating;
        int32_t start, now;
        const char* text;
    } const cases[] = {
        {1, 100, 100, "L: 20.000"}, {1, 100, 115, "L: 19.500"}, {1, 100, 101, "L: 19.967"},
        {1, 0, 599, "L: 0.033"},    {1, 0, 600, "L: 0.000"},    {1, 0, 601, "L: 0.000"},
        {1, 0, 90000, "L: 0.000"},  {0, 0, 0, "NO_LOCK"},       {0, 100, 200, "NO_LOCK"},
    };
    for (const Case& c : cases) {
        char text[LASERDESIGNATOROVERLAY_TEXT_SIZE];
        LaserDesignatorOverlay_FormatStatus(text, sizeof(text), 0, c.designating, c.start, c.now);
        EXPECT_STREQ(text, c.text) << c.start << " " << c.now;
    }
    // The lock status wins over everything.
    char text[LASERDESIGNATOROVERLAY_TEXT_SIZE];
    LaserDesignatorOverlay_FormatStatus(text, sizeof(text), 5, 1, 0, 10);
    EXPECT_STREQ(text, "BOMB_LOCKED_ON");
}

// The range line from the eye: the distance rounded up to whole metres on
// a hit, "1000+" when nothing lies within 1000 m; the holder does not count.
TEST_F(LaserDesignatorTest, RangeLineRoundsUpAndShowsThePlusFormOnAMiss) {
    Wall* wall = MakeWall(0, 40960);
    LaserDesignatorOverlay* overlay =
        reinterpret_cast<LaserDesignatorOverlay*>(Task_Create(LaserDesignatorOverlay_Type, level, nullptr));
    const std::string label = "weapons/strings/Binoculars/range";
    struct Case {
        double eyeX;
        float direction[3];
        std::string text;
    } const cases[] = {
        {-45056.0, {1, 0, 0}, label + ": 11m"},      // 11 m exactly
        {-45057.0, {1, 0, 0}, label + ": 12m"},      // a unit more rounds up
        {-4096.0 * 999.5, {1, 0, 0}, label + ": 1000m"},
        {-4096.0 * 1001, {1, 0, 0}, label + ": 1000+m"},  // beyond 1000 m
        {-45056.0, {-1, 0, 0}, label + ": 1000+m"},  // looking away
        {-45056.0, {0, 0, 0}, label + ": 1000+m"},   // no direction at all
    };
    for (const Case& c : cases) {
        overlay->eyePosition = {c.eyeX, 0, 0};
        std::memcpy(overlay->viewDirection, c.direction, sizeof(c.direction));
        LaserDesignatorOverlay_Update(overlay);
        EXPECT_EQ(std::string(overlay->shownRange), c.text) << c.eyeX;
    }
    (void)wall;
    Task_Delete(&overlay->task);
}

// Weapon_PositionOverlay takes the holder's eye; the view is the orientation's second column.
TEST_F(LaserDesignatorTest, OverlayTakesTheHoldersEye) {
    LaserDesignatorOverlay* overlay =
        reinterpret_cast<LaserDesignatorOverlay*>(Task_Create(LaserDesignatorOverlay_Type, level, nullptr));
    const float* identity = overlay->eyeOrientation.m;
    EXPECT_FLOAT_EQ(identity[0], 1.0f);
    EXPECT_FLOAT_EQ(identity[4], 1.0f);
    EXPECT_FLOAT_EQ(identity[8], 1.0f);
    WeaponParentParameters eye{};
    holder->position[1] = 123.0;
    Task_SendEvent(&holder->task, WeaponGetParentParameters_Event, &eye);
    Task_SendEvent(&overlay->task, WeaponPositionOverlay_Event, &eye);
    EXPECT_DOUBLE_EQ(overlay->eyePosition.x, -40960.0);
    EXPECT_DOUBLE_EQ(overlay->eyePosition.y, 123.0);
    EXPECT_FLOAT_EQ(overlay->viewDirection[0], 1.0f);
    EXPECT_FLOAT_EQ(overlay->viewDirection[1], 0.0f);
    EXPECT_FLOAT_EQ(overlay->viewDirection[2], 0.0f);
    Task_Delete(&overlay->task);
}

// The designation trace reaches "Range" metres and no further; a range
// outside 0..1000 m is held to it (a negative one never reaches behind).
TEST_F(LaserDesignatorTest, DesignationReachesTheRangeOnly) {
    Wall* front = Part(level, 0, 0, 2048);
    struct Case {
        float range;
        double eyeX;
        bool designated;
    } const cases[] = {
        {100.0f, -4096.0 * 99, true},  {100.0f, -4096.0 * 101, false}, {20.0f, -4096.0 * 21, false},
        {5000.0f, -4096.0 * 999, true}, {5000.0f, -4096.0 * 1001, false},
        {-1.0f, -4096.0 * 5, false},    {-1.0f, 2048.0, false},  // the wall 0.5 m behind: never reached
    };
    for (const Case& c : cases) {
        designator->range = c.range;
        holder->position[0] = c.eyeX;
        FireAt(0, 0, 1);
        EXPECT_EQ(LaserDesignator_GetTarget() == TaskOf(front), c.designated) << c.range << " " << c.eyeX;
        LaserDesignator_ClearDesignation();
    }
}

// The designator screen at 640 x 480 on the offscreen display: the green
// aiming cross (0.3, 0.8, 0.3) with its arms 0.15 W long from 0.01 W either
// side of the centre and a tick 0.01 W up and down at each inner end.
namespace {

// The frame read back as 0xRRGGBB, top row first.
std::vector<uint32_t> LaserDesignatorScreen_Frame(int width, int height) {
    Display_FlushFrame();
    Display_Present();
    std::vector<uint8_t> bgr(size_t(width) * size_t(height) * 3);
    Display_Snapshot(bgr.data());
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); i++) {
        out[i] = (uint32_t(bgr[3 * i + 2]) << 16) | (uint32_t(bgr[3 * i + 1]) << 8) | bgr[3 * i];
    }
    return out;
}

// Whether a cross-green pixel lies within a pixel of (x, y).
bool LaserDesignatorScreen_GreenNear(const std::vector<uint32_t>& frame, int width, int height, int x, int y) {
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const uint32_t c = frame[size_t(py) * size_t(width) + size_t(px)];
            const int r = int(c >> 16) & 0xFF, g = int(c >> 8) & 0xFF, b = int(c) & 0xFF;
            if (g > 150 && r < 120 && b < 120 && r > 40 && b > 40) return true;
        }
    }
    return false;
}

}  // namespace

const char* g_ldScreenStage = "";
void LaserDesignatorScreen_Run();

TEST(LaserDesignatorScreenTest, AimingCrossPixels) {
    try {
        LaserDesignatorScreen_Run();
    } catch (const tv::FatalCaught&) {
        ADD_FAILURE() << "fatal at " << g_ldScreenStage << ": "
                      << (tv::CapturedReports().fatals.empty() ? "" : tv::CapturedReports().fatals.back());
    }
}

void LaserDesignatorScreen_Run() {
    constexpr int W = 640, H = 480;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!tv::MenuSetup_OpenDisplay("laser designator screen", W, H, true)) {
        GTEST_SKIP() << "no display";
    }
    g_ldScreenStage = "viewport";
    static Viewport viewport;
    Viewport_Setup(&viewport, VIEWPORTQTASK_QUEUES);
    ViewportRect rect{0, 0, float(W), float(H)};
    Viewport_SetRect(&viewport, &rect);
    Display_SwapBuffers();
    Viewport_Submit(&viewport, 1);
    g_ldScreenStage = "overlay";
    LaserDesignatorOverlay* overlay =
        reinterpret_cast<LaserDesignatorOverlay*>(Task_Create(LaserDesignatorOverlay_Type, nullptr, nullptr));
    const uint32_t changesBefore = TransContext_GetChangeCount();
    g_ldScreenStage = "status";
    Task_SendEvent(&overlay->task, StatusDisplay_Event, nullptr);
    EXPECT_EQ(TransContext_GetChangeCount(), 0u) << "from " << changesBefore;
    g_ldScreenStage = "frame";
    const std::vector<uint32_t> frame = LaserDesignatorScreen_Frame(W, H);
    const float g = 0.01f * W, arm = 0.15f * W, cx = W / 2.0f, cy = H / 2.0f;
    struct Probe {
        const char* name;
        float x, y;
        bool green;
    } const probes[] = {
        {"left arm, middle", cx - g - arm / 2, cy, true},
        {"left arm, near its outer end", cx - g - arm + 3, cy, true},
        {"beyond the left arm", cx - g - arm - 6, cy, false},
        {"left tick, upper half", cx - g, cy - g / 2, true},
        {"left tick, lower half", cx - g, cy + g / 2, true},
        {"the centre gap", cx, cy, false},
        {"right arm, middle", cx + g + arm / 2, cy, true},
        {"beyond the right arm", cx + g + arm + 6, cy, false},
        {"right tick, upper half", cx + g, cy - g / 2, true},
        {"above the left arm", cx - g - arm / 2, cy - 8, false},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(LaserDesignatorScreen_GreenNear(frame, W, H, int(p.x), int(p.y)), p.green) << p.name;
    }
    Task_Delete(&overlay->task);
    Viewport_Free(&viewport);
    Display_UnsetMode(nullptr);
}
