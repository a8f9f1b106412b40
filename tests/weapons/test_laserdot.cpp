// The laser dot and its switch: the dot's square, its place on a surface,
// when it is drawn (never behind the camera), where the weapon handler puts
// it each frame, and the switch that toggles a weapon's laser on release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects_test.h"
#include "render/transcontext.h"
#include "weapons/laserdot.h"
#include "weapons/laserdotswitch.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

using effects_test::EffectsTest;

namespace {

// A holder whose eye is at a position looking along +x.
struct LaserDotTestHolder {
    QTask task;
    double position[3];
};
uint16_t g_laserDotHolderType = QTASK_TYPE_UNDEFINED;

void LaserDotTest_Parameters(QTask* task, void* data) {
    const LaserDotTestHolder* holder = reinterpret_cast<LaserDotTestHolder*>(task);
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    for (int i = 0; i < 3; i++) out->position[i] = holder->position[i];
    // Columns: right (0, -1, 0), forward (1, 0, 0), up (0, 0, 1).
    const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(out->orientation.m, rows, sizeof(rows));
}

// The active camera at the origin looking along +y (rows: right, down, forward).
void LaserDotTest_CameraAlongY(TransContext* camera) {
    std::memset(camera, 0, sizeof(*camera));
    const float rows[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::memcpy(camera->rotation, rows, sizeof(rows));
    camera->scaleX = camera->scaleY = 320.0f;
    camera->centreX = 320.0f;
    camera->centreY = 240.0f;
}

}  // namespace

class LaserDotTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        if (g_laserDotHolderType == QTASK_TYPE_UNDEFINED) {
            g_laserDotHolderType =
                TaskType_Create(0, sizeof(LaserDotTestHolder), "LaserDotTestHolder", QTask_GetTypeID());
            TaskType_SetHandler(g_laserDotHolderType, WeaponGetParentParameters_Event, LaserDotTest_Parameters);
        }
        savedCamera = *TransContext_GetActive();
    }
    void TearDown() override {
        *TransContext_GetActive() = savedCamera;
        EffectsTest::TearDown();
    }
    TransContext savedCamera{};
};

// A new dot: first in the list, enabled, hidden, full colour, identity
// frame, and a 0.1 m square 1 unit in front of its surface.
TEST_F(LaserDotTest, NewDotIsASmallSquareInFrontOfTheSurface) {
    const int32_t before = LaserDot_GetCount();
    LaserDot* dot = LaserDot_Create();
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(LaserDot_GetFirst(), dot);
    EXPECT_EQ(LaserDot_GetCount(), before + 1);
    EXPECT_EQ(dot->enabled, 1);
    EXPECT_EQ(dot->visible, 0);
    for (float c : dot->colour) EXPECT_FLOAT_EQ(c, 128.0f);
    const float corners[4][3] = {{-204.8f, 204.8f, 1}, {-204.8f, -204.8f, 1}, {204.8f, -204.8f, 1}, {204.8f, 204.8f, 1}};
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(dot->corners[c][k], corners[c][k]) << c << " " << k;
    }
    EXPECT_FLOAT_EQ(dot->orientation.m[0], 1.0f);
    EXPECT_FLOAT_EQ(dot->orientation.m[4], 1.0f);
    EXPECT_FLOAT_EQ(dot->orientation.m[8], 1.0f);
    ASSERT_NE(dot->list, nullptr);
    EXPECT_EQ(dot->list->count, 2);
    LaserDot* second = LaserDot_Create();
    EXPECT_EQ(LaserDot_GetFirst(), second);
    Task_Delete(&second->base.obj.task);
    EXPECT_EQ(LaserDot_GetFirst(), dot);
    Task_Delete(&dot->base.obj.task);
    EXPECT_EQ(LaserDot_GetCount(), before);
}

// Placed on a surface: the centre at the point, the frame's third axis
// along the normal, the normal in both polygon records; filed in the world.
TEST_F(LaserDotTest, PlacedFacingAlongTheNormal) {
    LaserDot* dot = LaserDot_Create();
    const Vec3 normals[] = {{1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0.6f, 0.8f, 0}, {0, 3, 4}};
    for (const Vec3& n : normals) {
        const Vec3d point{1000, -2000, 3000};
        LaserDot_Place(dot, &point, &n);
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        const float unit[3] = {n.x / length, n.y / length, n.z / length};
        const float* m = dot->orientation.m;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(m[k * 3 + 2], unit[k], 1e-6f) << n.x << n.y << n.z;
            EXPECT_NEAR(dot->normals[0][k], unit[k], 1e-6f);
            EXPECT_NEAR(dot->normals[1][k], unit[k], 1e-6f);
        }
        // An orthonormal frame.
        for (int a = 0; a < 3; a++) {
            for (int b = 0; b < 3; b++) {
                const float dot3 = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
                EXPECT_NEAR(dot3, a == b ? 1.0f : 0.0f, 1e-5f);
            }
        }
        EXPECT_DOUBLE_EQ(dot->position.x, 1000.0);
        EXPECT_DOUBLE_EQ(dot->position.z, 3000.0);
        EXPECT_TRUE(DynCubeObj_IsFiled(&dot->base));
    }
    Task_Delete(&dot->base.obj.task);
}

// Drawn only when visible, enabled and in front of the camera: a dot
// behind it or in its plane is not drawn.
TEST_F(LaserDotTest, NotDrawnBehindTheCamera) {
    LaserDotTest_CameraAlongY(TransContext_GetActive());
    LaserDot* dot = LaserDot_Create();
    struct Case {
        const char* name;
        double y;
        int32_t visible, enabled;
        bool drawn;
    } const cases[] = {
        {"in front", 4096, 1, 1, true},    {"just in front", 1, 1, 1, true},
        {"in the camera plane", 0, 1, 1, false}, {"behind", -4096, 1, 1, false},
        {"hidden", 4096, 0, 1, false},     {"disabled", 4096, 1, 0, false},
    };
    const Vec3 normal{0, -1, 0};
    for (const Case& c : cases) {
        const Vec3d point{0, c.y, 0};
        LaserDot_Place(dot, &point, &normal);
        dot->visible = c.visible;
        dot->enabled = c.enabled;
        const int32_t before = dot->drawnFrames;
        Task_SendEvent(&dot->base.obj.task, QTASK_EVENT_ENTER, nullptr);
        EXPECT_EQ(dot->drawnFrames - before, c.drawn ? 1 : 0) << c.name;
        if (c.drawn) {
            EXPECT_DOUBLE_EQ(dot->list->base.obj.position.y, c.y) << c.name;
        }
    }
    Task_Delete(&dot->base.obj.task);
}

// The weapon handler's frame: a weapon with a laser that is on (or always
// on) puts the dot where the 100 m trace meets the wall; off, without a
// laser, or aimed at nothing within 100 m, the dot is hidden.
TEST_F(LaserDotTest, HandlerPlacesTheDotWhereTheLaserMeetsAWall) {
    MakeWall(0, 40960);
    LaserDotTestHolder* holder =
        reinterpret_cast<LaserDotTestHolder*>(Task_Create(g_laserDotHolderType, level, nullptr));
    WeaponHandler* handler = WeaponHandler_Create(&holder->task, 0);
    LaserDot* dot = reinterpret_cast<LaserDot*>(QTaskRef_GetTask(handler->laserDot));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->base.obj.task.parent, nullptr);
    WeaponType weapon{};
    WeaponItem item{};
    item.weapon = &weapon;
    handler->active = &item;
    struct Case {
        const char* name;
        uint8_t hasLaser, alwaysOn, on;
        double eyeX;
        int32_t visible;
    } const cases[] = {
        {"laser on", 1, 0, 1, -40960, 1},
        {"laser off", 1, 0, 0, -40960, 0},
        {"always on, switched off", 1, 1, 0, -40960, 1},
        {"no laser, flags set", 0, 1, 1, -40960, 0},
        {"wall 99 m away", 1, 0, 1, -405504, 1},
        {"wall 101 m away", 1, 0, 1, -413696, 0},
    };
    for (const Case& c : cases) {
        weapon.laserDot = c.hasLaser;
        weapon.laserDotAlwaysOn = c.alwaysOn;
        item.laserDotOn = c.on;
        holder->position[0] = c.eyeX;
        holder->position[1] = 100;
        holder->position[2] = -200;
        dot->visible = 1 - c.visible;
        WeaponHandler_UpdateLaserDot(handler);
        EXPECT_EQ(dot->visible, c.visible) << c.name;
        if (c.visible) {
            EXPECT_DOUBLE_EQ(dot->position.x, 0.0) << c.name;
            EXPECT_DOUBLE_EQ(dot->position.y, 100.0) << c.name;
            EXPECT_DOUBLE_EQ(dot->position.z, -200.0) << c.name;
            EXPECT_NEAR(dot->orientation.m[2], 1.0f, 1e-6f) << c.name;  // facing out along +x
        }
    }
    // Without a held weapon the dot is hidden.
    handler->active = nullptr;
    WeaponHandler_UpdateLaserDot(handler);
    EXPECT_EQ(dot->visible, 0);
    QTaskRef* ref = Task_NewRef(&dot->base.obj.task);
    Task_Delete(&handler->header);
    EXPECT_EQ(QTaskRef_GetTask(ref), nullptr);  // the handler takes its dot along
    Task_ReleaseRef(ref);
}

// Each release of the switch toggles the held weapon's laser, so two give
// back the state before; pressing the trigger changes nothing.
TEST_F(LaserDotTest, SwitchTogglesOnReleaseOnly) {
    QTask* holder = Task_Create(g_laserDotHolderType, level, nullptr);
    WeaponHandler* handler = WeaponHandler_Create(holder, 0);
    WeaponItem item{};
    handler->active = &item;
    QTask* laserSwitch = Task_Create(LaserDotSwitch_Type, level, nullptr);
    struct Case {
        uint8_t start;
        const char* actions;  // p: press, r: release
        uint8_t expected;
    } const cases[] = {
        {0, "r", 1}, {1, "r", 0}, {0, "rr", 0}, {1, "rr", 1}, {0, "p", 0}, {1, "ppp", 1}, {0, "prp", 1},
    };
    for (const Case& c : cases) {
        item.laserDotOn = c.start;
        for (const char* a = c.actions; *a != '\0'; a++) {
            if (*a == 'p') {
                WeaponFireRequest request{};
                request.handler = handler;
                Task_SendEvent(laserSwitch, WeaponFire_Event, &request);
            } else {
                WeaponReleaseRequest request{};
                request.handler = handler;
                Task_SendEvent(laserSwitch, WeaponRelease_Event, &request);
            }
        }
        EXPECT_EQ(item.laserDotOn, c.expected) << int(c.start) << " " << c.actions;
    }
    handler->active = nullptr;
}
