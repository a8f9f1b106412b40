// The map page of the map computer on mission 4's yard: the camera above the
// ground, the area limit, panning, clicks, zooming, scrolling and dragging.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "computer_test.h"
#include "core/input.h"
#include "core/levelid.h"
#include "game/computer.h"
#include "game/computermap.h"
#include "game/definecomputerlimit.h"
#include "humans/human.h"
#include "menus/menuitem.h"
#include "weapons/bomb.h"
#include "world/qobj.h"

namespace {

// The yard of mission 4 as its generator lays it out (world units, 4096 a metre).
constexpr double COMPUTERMAPTEST_METRE = 4096.0;
constexpr double COMPUTERMAPTEST_YARD = 61440.0;  // south west corner
constexpr double COMPUTERMAPTEST_LIMIT_X = 61440.0 + 20 * 4096.0;  // the limit's centre: the yard's centre
constexpr double COMPUTERMAPTEST_LIMIT_Y = 61440.0 + 20 * 4096.0;
constexpr double COMPUTERMAPTEST_LIMIT_HALF = 100.0 * 4096.0;  // a 200 m square

class ComputerMapTest : public ComputerLevelTest {
protected:
    void SetUp() override {
        ComputerLevelTest::SetUp();
        ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
        ASSERT_NE(Map(), nullptr);
        ComputerMenu_SetDragging(0);
        const Vec3d none{0.0, 0.0, 0.0};
        ComputerMap_SetPanTarget(&none);
        limit_ = DefineComputerLimit_GetCurrent();
        ASSERT_NE(limit_, nullptr);
        limitSize_ = limit_->quadrantSize;
    }
    void TearDown() override {
        limit_->quadrantSize = limitSize_;
        ComputerLevelTest::TearDown();
    }
    static ComputerMap* Map() { return reinterpret_cast<ComputerMap*>(ComputerMap_GetCurrent()); }
    // The camera over (x, y) at the map's height, the view settled at the zoom level.
    static void PlaceCamera(double x, double y, double z = 921600.0) {
        const Vec3d at{x, y, z};
        ComputerMap_SetCameraPosition(&at);
    }
    static Vec3d Camera() {
        Vec3d c{};
        ComputerMap_GetCameraPosition(&c);
        return c;
    }
    static void Settle(int32_t level) {
        ComputerMap_SetZoomLevel(level);
        Map()->viewFactor = std::tan(COMPUTERMAP_ZOOM_ANGLES[level]);
    }
    DefineComputerLimit* limit_ = nullptr;
    float limitSize_ = 0.0f;
};

TEST_F(ComputerMapTest, TheLevelsLimitIsTheSquareItsGeneratorPlaced) {
    EXPECT_DOUBLE_EQ(limit_->position.x, COMPUTERMAPTEST_LIMIT_X);
    EXPECT_DOUBLE_EQ(limit_->position.y, COMPUTERMAPTEST_LIMIT_Y);
    EXPECT_FLOAT_EQ(limit_->quadrantSize, 200.0f);
}

TEST_F(ComputerMapTest, TheAreaLimitClampsTheCamerasXAndY) {
    const struct {
        double x, y;
        double ex, ey;
    } cases[] = {
        {COMPUTERMAPTEST_LIMIT_X + 1.0e7, COMPUTERMAPTEST_LIMIT_Y - 1.0e7, COMPUTERMAPTEST_LIMIT_X + COMPUTERMAPTEST_LIMIT_HALF,
         COMPUTERMAPTEST_LIMIT_Y - COMPUTERMAPTEST_LIMIT_HALF},
        {COMPUTERMAPTEST_LIMIT_X - 1.0e6, COMPUTERMAPTEST_LIMIT_Y + 1000.0, COMPUTERMAPTEST_LIMIT_X - COMPUTERMAPTEST_LIMIT_HALF,
         COMPUTERMAPTEST_LIMIT_Y + 1000.0},
        {COMPUTERMAPTEST_LIMIT_X + 5000.0, COMPUTERMAPTEST_LIMIT_Y + 6000.0, COMPUTERMAPTEST_LIMIT_X + 5000.0,
         COMPUTERMAPTEST_LIMIT_Y + 6000.0},
    };
    for (const auto& c : cases) {
        PlaceCamera(c.x, c.y, 5.0e6);
        RunMenu();
        EXPECT_DOUBLE_EQ(Camera().x, c.ex) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(Camera().y, c.ey) << c.x << "," << c.y;
    }
    // Far outside the yard nothing is under the camera: z stays where it was.
    PlaceCamera(COMPUTERMAPTEST_LIMIT_X + 1.0e7, COMPUTERMAPTEST_LIMIT_Y, 5.0e6);
    RunMenu();
    EXPECT_DOUBLE_EQ(Camera().z, 5.0e6);
}

TEST_F(ComputerMapTest, TheCameraKeeps225mAboveWhateverTheTraceBelowItHits) {
    const struct {
        const char* what;
        double x, y, z;
        double expected;
    } cases[] = {
        // The floor's top is z 0.
        {"floor", COMPUTERMAPTEST_YARD + 20 * COMPUTERMAPTEST_METRE, COMPUTERMAPTEST_YARD + 20 * COMPUTERMAPTEST_METRE,
         921600.0, 921600.0},
        {"floor east, from lower", COMPUTERMAPTEST_YARD + 35 * COMPUTERMAPTEST_METRE,
         COMPUTERMAPTEST_YARD + 5 * COMPUTERMAPTEST_METRE, 921600.0 - 8192.0, 921600.0},
        // From 460 m the trace ends above the floor: the camera stays.
        {"floor from 460 m", COMPUTERMAPTEST_YARD + 35 * COMPUTERMAPTEST_METRE,
         COMPUTERMAPTEST_YARD + 5 * COMPUTERMAPTEST_METRE, 460 * COMPUTERMAPTEST_METRE, 460 * COMPUTERMAPTEST_METRE},
    };
    for (const auto& c : cases) {
        PlaceCamera(c.x, c.y, c.z);
        RunMenu();
        EXPECT_NEAR(Camera().z, c.expected, 1.0) << c.what;
    }
}

TEST_F(ComputerMapTest, PanningMovesAThirdOfTheWayAndStopsWithin409Units) {
    const struct {
        double dx, dy;
        bool stops;
    } cases[] = {{409.6, -409.6, true}, {0.0, 300.0, true}, {409.7, 0.0, false}, {-30000.0, 12000.0, false}};
    for (const auto& c : cases) {
        const double x = COMPUTERMAPTEST_LIMIT_X;
        const double y = COMPUTERMAPTEST_LIMIT_Y;
        PlaceCamera(x, y);
        const Vec3d target{x + c.dx, y + c.dy, 0.0};
        ComputerMap_SetPanTarget(&target);
        RunMenu();
        Vec3d after{};
        ComputerMap_GetPanTarget(&after);
        if (c.stops) {
            EXPECT_DOUBLE_EQ(after.x, 0.0) << c.dx << "," << c.dy;
            EXPECT_DOUBLE_EQ(after.y, 0.0) << c.dx << "," << c.dy;
            EXPECT_DOUBLE_EQ(Camera().x, x) << c.dx << "," << c.dy;
            EXPECT_DOUBLE_EQ(Camera().y, y) << c.dx << "," << c.dy;
        } else {
            EXPECT_NEAR(Camera().x, x + c.dx / 3.0, 1e-6) << c.dx << "," << c.dy;
            EXPECT_NEAR(Camera().y, y + c.dy / 3.0, 1e-6) << c.dx << "," << c.dy;
            EXPECT_DOUBLE_EQ(after.x, target.x);
        }
        const Vec3d none{0.0, 0.0, 0.0};
        ComputerMap_SetPanTarget(&none);
    }
}

TEST_F(ComputerMapTest, AZoomClickPansOnlyToGroundInsideTheLimit) {
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    const struct {
        const char* what;
        float limitMetres;
        float px, py;
        bool pans;
    } cases[] = {
        {"centre, inside", 200.0f, 0.5f, 0.5f, true},
        // Zooming to level 1 the view factor eases to 0.756: 0.044 of the screen east of
        // the centre is about 15 m east on the yard, outside a 10 m limit.
        {"15 m east, outside a 10 m limit", 10.0f, 0.544f, 0.5f, false},
        {"11 m east, inside the 200 m limit", 200.0f, 0.532f, 0.5f, true},
    };
    // The click is traced after the zoom step eased the view factor a third of the way.
    const float eased = 1.0f + (std::tan(COMPUTERMAP_ZOOM_ANGLES[1]) - 1.0f) / 3.0f;
    for (const auto& c : cases) {
        limit_->quadrantSize = c.limitMetres;
        Settle(0);
        PlaceCamera(COMPUTERMAPTEST_LIMIT_X, COMPUTERMAPTEST_LIMIT_Y);
        const Vec3d none{0.0, 0.0, 0.0};
        ComputerMap_SetPanTarget(&none);
        Vec3d ground{};
        Map()->viewFactor = eased;
        ASSERT_EQ(ComputerMap_TraceClick(Map(), c.px * w, c.py * h, &ground), 1) << c.what;
        Map()->viewFactor = 1.0f;
        ComputerMenu_SetCursor(c.px * w, c.py * h);
        ComputerMap_RequestZoom(Map(), 1);
        RunMenu();
        Vec3d target{};
        ComputerMap_GetPanTarget(&target);
        if (c.pans) {
            // The pan target is the clicked ground (a third of the way is walked in the same step).
            EXPECT_NEAR(target.x, ground.x, 1.0) << c.what;
            EXPECT_NEAR(target.y, ground.y, 1.0) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(target.x, 0.0) << c.what;
            EXPECT_DOUBLE_EQ(target.y, 0.0) << c.what;
        }
    }
}

TEST_F(ComputerMapTest, ZoomInAtTheTopLevelStillCentresAndZoomOutAtLevelZeroDoesNothing) {
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    Settle(3);
    PlaceCamera(COMPUTERMAPTEST_LIMIT_X, COMPUTERMAPTEST_LIMIT_Y);
    Vec3d ground{};
    ASSERT_EQ(ComputerMap_TraceClick(Map(), 0.55f * w, 0.5f * h, &ground), 1);
    ComputerMenu_SetCursor(0.55f * w, 0.5f * h);
    ComputerMap_RequestZoom(Map(), 1);
    RunMenu();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 3);
    Vec3d target{};
    ComputerMap_GetPanTarget(&target);
    EXPECT_NEAR(target.x, ground.x, 1.0);
    // The pointer went to the screen centre.
    float x = 0.0f;
    float y = 0.0f;
    ComputerMenu_GetCursor(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.5f * w);
    EXPECT_FLOAT_EQ(y, 0.5f * h);

    Settle(0);
    const Vec3d none{0.0, 0.0, 0.0};
    ComputerMap_SetPanTarget(&none);
    ComputerMap_RequestZoom(Map(), -1);
    RunMenu();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 0);
    // Zoom in from 0 rises one level; out comes back.
    ComputerMap_RequestZoom(Map(), 1);
    RunMenu();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 1);
    ComputerMap_RequestZoom(Map(), -1);
    RunMenu();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 0);
}

TEST_F(ComputerMapTest, ADoubleClickWithinThirteenStepsZoomsIn) {
    ClearTabs();
    const struct {
        int gap;
        int32_t level;
    } cases[] = {{5, 1}, {12, 1}, {14, 0}};
    for (const auto& c : cases) {
        Settle(0);
        ASSERT_NE(Map(), nullptr);
        Map()->selectCountdown = 0;
        // select comes from Return newly pressed: down for one step, then up.
        for (int step = 0; step <= c.gap; step++) {
            const bool down = step == 0 || step == c.gap;
            Keyboard_Get()->previous[0x1C] = 0;
            Keyboard_Get()->current[0x1C] = down ? 0x80 : 0;
            RunMenu();
        }
        Keyboard_Get()->current[0x1C] = 0;
        RunMenu();
        EXPECT_EQ(ComputerMap_GetZoomLevel(), c.level) << "second press after " << c.gap << " steps";
    }
}

TEST_F(ComputerMapTest, CtrlWithTheArrowsScrollsByTheStepScaledByTheViewFactor) {
    const struct {
        int key;
        double ex, ey;
    } cases[] = {{0xC8, 0.0, 27306.666}, {0xD0, 0.0, -27306.666}, {0xCB, -27306.666, 0.0}, {0xCD, 27306.666, 0.0}};
    for (const auto& c : cases) {
        Settle(1);
        PlaceCamera(COMPUTERMAPTEST_LIMIT_X, COMPUTERMAPTEST_LIMIT_Y);
        Keyboard_Get()->current[0x1D] = 0x80;
        Keyboard_Get()->current[c.key] = 0x80;
        RunMenu();
        Keyboard_Get()->current[0x1D] = 0;
        Keyboard_Get()->current[c.key] = 0;
        // The view factor eased a third of the way to the same value: still tan 15 degrees.
        const double scale = std::pow(std::tan(15.0 * 3.14159265358979 / 180.0), 0.7);
        EXPECT_NEAR(Camera().x - COMPUTERMAPTEST_LIMIT_X, c.ex * scale, 0.5) << "key " << c.key;
        EXPECT_NEAR(Camera().y - COMPUTERMAPTEST_LIMIT_Y, c.ey * scale, 0.5) << "key " << c.key;
        EXPECT_EQ(ComputerMap_GetFollowed(Map()), nullptr);
    }
}

TEST_F(ComputerMapTest, DraggingMovesTheCameraWithTheMouseAndSetsTheHandPointer) {
    ClearTabs();
    Settle(0);
    PlaceCamera(COMPUTERMAPTEST_LIMIT_X, COMPUTERMAPTEST_LIMIT_Y);
    Human* owner = reinterpret_cast<Human*>(LevelQTaskID_GetTask(0));
    owner->avChannel[0] = 0.01f;
    owner->avChannel[1] = 0.0f;
    Mouse_Get()->buttonMask = 1;
    RunMenu();
    Mouse_Get()->buttonMask = 0;
    owner->avChannel[0] = 0.0f;
    EXPECT_EQ(ComputerMenu_IsDragging(), 1);
    // Smoothed motion is twice the raw: 0.02 x 819200 to the west at view factor 1.
    EXPECT_NEAR(Camera().x - COMPUTERMAPTEST_LIMIT_X, -0.02 * 819200.0, 1.0);
    RunMenu();
    EXPECT_EQ(ComputerMenu_IsDragging(), 0);
}

TEST_F(ComputerMapTest, InSinglePlayerAClickSetsOffTheRemoteMineUnderIt) {
    const struct {
        int32_t mode;
        bool setOff;
    } cases[] = {{GAME_GAMEMODE_SINGLEPLAYER, true}, {GAME_GAMEMODE_MULTIPLAYER, false}};
    for (const auto& c : cases) {
        Game_SetMode(c.mode);
        ClearTabs();
        Settle(0);
        const double x = COMPUTERMAPTEST_LIMIT_X;
        const double y = COMPUTERMAPTEST_LIMIT_Y;
        PlaceCamera(x, y);
        Matrix33 upright;
        Matrix_SetIdentity(&upright);
        // A proximity mine first in the list, then a remote one, both half a metre from the point clicked.
        const Vec3d near1{x - 2048.0, y, 0.0};
        const Vec3d near2{x + 2048.0, y, 0.0};
        QTask* parent = LevelQTaskID_GetTask(6);  // the level's Dynamic group
        ASSERT_NE(parent, nullptr);
        QTask* proximity = Mine_Create(parent, &near1, &upright, nullptr, 0, 3.0f, 2.0f, 5.0f, 0);
        QTask* remote = Mine_Create(parent, &near2, &upright, nullptr, 0, 3.0f, 2.0f, 5.0f, 1);
        ASSERT_NE(proximity, nullptr);
        ASSERT_NE(remote, nullptr);
        ClickMiddle();
        const Mine* r = Mine_FromTask(remote);
        const Mine* p = Mine_FromTask(proximity);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(r->isArmed, c.setOff ? 1 : 0) << "mode " << c.mode;
        if (c.setOff) {
            EXPECT_EQ(r->nTimeBeforeExplode, 9);
        }
        EXPECT_EQ(p->isArmed, 0) << "mode " << c.mode;
        Mine_DeleteAll();
    }
    Game_SetMode(GAME_GAMEMODE_SINGLEPLAYER);
}

TEST_F(ComputerMapTest, AClickIntoNothingReleasesTheFollowedTask) {
    limit_->quadrantSize = 100000.0f;
    Settle(0);
    ComputerMap* map = Map();
    map->followed = Task_NewRef(LevelQTaskID_GetTask(0));
    // Far from the yard nothing is under the pointer.
    PlaceCamera(COMPUTERMAPTEST_LIMIT_X + 4.0e7, COMPUTERMAPTEST_LIMIT_Y);
    ComputerMap_RequestZoom(map, 1);
    RunMenu();
    EXPECT_EQ(ComputerMap_GetFollowed(map), nullptr);
}

TEST_F(ComputerMapTest, ClosingKeepsThePlaceAndForgetsTheMapCamera) {
    PlaceCamera(COMPUTERMAPTEST_LIMIT_X + 4096.0, COMPUTERMAPTEST_LIMIT_Y);
    RunMenu();
    const Vec3d before = Camera();
    Computer_Close();
    Vec3d saved{};
    ComputerMap_GetSavedPosition(&saved);
    EXPECT_DOUBLE_EQ(saved.x, before.x);
    EXPECT_EQ(ComputerMap_GetCurrent(), nullptr);
    EXPECT_EQ(ComputerMap_DrawingMapView, 0);
    EXPECT_FLOAT_EQ(Game_GetCurrentGame()->view.nearDistance, 409.6f);
    EXPECT_FLOAT_EQ(Game_GetCurrentGame()->view.priority, -1.0f);
}

}  // namespace
