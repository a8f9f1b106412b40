// Tracers, muzzle flashes and cartridge cases: a tracer's visible stretch
// and frame, the flash's weights, intensities and life at the muzzle
// vertex, and a case's fall and life.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "effects_test.h"
#include "humans/humanquery.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/texture.h"
#include "world/objmessages.h"
#include "weapons/guncasing.h"
#include "weapons/muzzleflash.h"
#include "weapons/tracer.h"
#include "weapons/weaponmagicobj.h"

using effects_test::EffectsTest;

namespace {

// A weapon model of one level whose magic vertices 0 to 3 are given.
struct TracerTestWeaponModel {
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    std::vector<uint8_t> vertices;
    explicit TracerTestWeaponModel(const std::vector<Vec3>& points) {
        for (const Vec3& p : points) {
            uint8_t entry[MESH_MAGIC_VERTEX_SIZE] = {};
            Byte_WriteF32LE(entry, p.x);
            Byte_WriteF32LE(entry + 4, p.y);
            Byte_WriteF32LE(entry + 8, p.z);
            vertices.insert(vertices.end(), entry, entry + MESH_MAGIC_VERTEX_SIZE);
        }
        mesh.slots.magicVertices = vertices.data();
        mesh.header.magicVertexCount = int16_t(points.size());
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
        std::strcpy(model.name, "tracertestgun");
    }
};

// A holder that answers GetWeaponObject with its weapon object.
struct TracerTestHolder {
    QTask task;
    QTask* weapon;
    int32_t firstPerson;
};
uint16_t g_tracerTestHolderType = QTASK_TYPE_UNDEFINED;
void TracerTest_GetWeapon(QTask* task, void* data) {
    TracerTestHolder* holder = reinterpret_cast<TracerTestHolder*>(task);
    HumanWeaponObjectQuery* q = static_cast<HumanWeaponObjectQuery*>(data);
    q->answer = holder->weapon;
    q->firstPerson = holder->firstPerson;
}

void TracerTest_Step(QTask* level, QTask* task) {
    reinterpret_cast<LevelTask*>(level)->ticks++;
    Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
}

// Alive while a reference to it still finds it.
bool TracerTest_Alive(QTaskRef* ref) { return QTaskRef_GetTask(ref) != nullptr; }

}  // namespace

class TracerTest : public EffectsTest {};

// End-on and side weights of the view angle.
TEST_F(TracerTest, FlashWeightsFromTheViewAngle) {
    struct Case {
        float c;
        int side;
        float endOn, sideWeight;
    } cases[] = {
        {1.0f, 1, 1.0f, 0.0f},   // along the barrel: end-on only
        {0.0f, 1, 0.0f, 1.0f},   // from the side: side only
        {0.5f, 1, 0.125f, 0.875f},
        {0.3f, 1, 0.0f, 1.0f},   // 1.5 c^2 - 0.25 below 0
        {0.0f, 0, 1.0f, 0.0f},   // no side texture: end-on at full weight
    };
    for (const Case& c : cases) {
        float e = -1, s = -1;
        MuzzleFlash_Weights(c.c, c.side, &e, &s);
        EXPECT_FLOAT_EQ(e, c.endOn) << c.c;
        EXPECT_FLOAT_EQ(s, c.sideWeight) << c.c;
    }
}


// A 5 m shot ends before the beam may show; a 50 m one shows from 10 m on.
TEST_F(TracerTest, BeamShowsOnlyPastTenMetres) {
    struct Case {
        double length;
        int drawnMin;
    } cases[] = {{20480, 0}, {204800, 1}};
    for (const Case& c : cases) {
        const Vec3d start{0, 0, 0}, end{c.length, 0, 0};
        Tracerbullet* tracer = Tracerbullet_Spawn(&end, &start, level, nullptr, 0, 30.0f);  // 4096 units a step
        ASSERT_NE(tracer, nullptr);
        QTaskRef* ref = Task_NewRef(&tracer->base.obj.task);
        int steps = 0, drawn = 0;
        while (TracerTest_Alive(ref) && steps < 100) {
            Task_SendEvent(&tracer->base.obj.task, QTASK_EVENT_ENTER, nullptr);
            drawn = tracer->drawnFrames;
            TracerTest_Step(level, &tracer->base.obj.task);
            steps++;
        }
        EXPECT_FALSE(TracerTest_Alive(ref));
        // length / speed steps, rounded up.
        EXPECT_EQ(steps, int(std::ceil(c.length / 4096.0))) << c.length;
        if (c.drawnMin == 0) {
            EXPECT_EQ(drawn, 0) << c.length;
        } else {
            EXPECT_EQ(drawn, steps - 10) << c.length;
        }
        Task_ReleaseRef(ref);
    }
    const Vec3d same{5, 5, 5};
    EXPECT_EQ(Tracerbullet_Spawn(&same, &same, level, nullptr, 0, 900.0f), nullptr);
}

// Straight up or down the frame is still orthonormal with the shot as column 1.
TEST_F(TracerTest, VerticalShotHasAFrame) {
    for (double z : {100000.0, -100000.0}) {
        const Vec3d start{0, 0, 0}, end{0, 0, z};
        Tracerbullet* tracer = Tracerbullet_Spawn(&end, &start, level, nullptr, 0, 900.0f);
        ASSERT_NE(tracer, nullptr);
        const float* m = tracer->orientation.m;
        EXPECT_FLOAT_EQ(m[7], z > 0 ? 1.0f : -1.0f);
        for (int a = 0; a < 3; a++) {
            for (int b = 0; b < 3; b++) {
                const float dot = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << z;
            }
        }
        EXPECT_FLOAT_EQ(tracer->speed, 900.0f * TRACER_SPEED_FACTOR);
        Task_Delete(&tracer->base.obj.task);
    }
}

// A flash sits at the weapon's vertex 2 and shows at 1.0, 0.7, 0.4, 0.1;
// it dies after four steps whether drawn or not.
TEST_F(TracerTest, FlashAtMuzzleFadesInFourSteps) {
    if (g_tracerTestHolderType == QTASK_TYPE_UNDEFINED) {
        g_tracerTestHolderType = TaskType_Create(0, sizeof(TracerTestHolder), "TracerTestHolder", QTask_GetTypeID());
        TaskType_SetHandler(g_tracerTestHolderType, GetWeaponObject_Event, TracerTest_GetWeapon);
    }
    TracerTestWeaponModel model({{0, 0, 0}, {1, 1, 1}, {10, 300, 20}, {5, 40, 6}});
    effects_test::Wall* gun = MakeWall(1000, 10);
    RigidObj_SetModel(&model.model, &gun->rigid);
    gun->rigid.model.base.obj.position = {1000, 2000, 3000};
    TracerTestHolder* holder =
        reinterpret_cast<TracerTestHolder*>(Task_Create(g_tracerTestHolderType, level, nullptr));
    holder->weapon = &gun->rigid.model.base.obj.task;
    Texture endOn{};
    for (bool draw : {true, false}) {
        MuzzleFlash* flash = MuzzleFlash_Spawn(&endOn, nullptr, &holder->task, 0.1f, 0);
        ASSERT_NE(flash, nullptr);
        EXPECT_DOUBLE_EQ(flash->list.base.obj.position.x, 1010.0);
        EXPECT_DOUBLE_EQ(flash->list.base.obj.position.y, 2300.0);
        EXPECT_DOUBLE_EQ(flash->list.base.obj.position.z, 3020.0);
        QTaskRef* ref = Task_NewRef(&flash->list.base.obj.task);
        std::vector<float> shown;
        for (int step = 0; step < 10 && TracerTest_Alive(ref); step++) {
            if (draw) {
                Task_SendEvent(&flash->list.base.obj.task, QTASK_EVENT_ENTER, nullptr);
                shown.push_back(flash->colours[0][0]);
            }
            TracerTest_Step(level, &flash->list.base.obj.task);
            if (step == 3) {
                EXPECT_FALSE(TracerTest_Alive(ref)) << draw;
            }
        }
        EXPECT_FALSE(TracerTest_Alive(ref));
        if (draw) {
            ASSERT_EQ(shown.size(), 4u);
            const float expected[4] = {1.0f, 0.7f, 0.4f, 0.1f};
            for (int i = 0; i < 4; i++) EXPECT_NEAR(shown[i], expected[i], 1e-5f) << i;
        }
        Task_ReleaseRef(ref);
    }
    // Without textures nothing is made.
    EXPECT_EQ(MuzzleFlash_Spawn(nullptr, nullptr, &holder->task, 0.1f, 0), nullptr);
}

// A case falls at 9.8 m/s^2, never collides, and is gone after 19 steps.
TEST_F(TracerTest, CaseFallsForNineteenSteps) {
    const Vec3d at{0, 0, 10000};
    const Vec3 velocity{20, 0, 30};
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    GunCasing* casing = GunCasing_Spawn(level, &at, &velocity, &identity, "nomodel", 1);
    ASSERT_NE(casing, nullptr);
    EXPECT_EQ(casing->rigid.model.trailing[0], 0);
    WeaponCollisionRecord collision{1, {}, 0};
    Task_SendEvent(&casing->rigid.model.base.obj.task, WeaponCollisionEvaluate_Event, &collision);
    EXPECT_EQ(collision.answer, 0);
    QTaskRef* ref = Task_NewRef(&casing->rigid.model.base.obj.task);
    int steps = 0;
    double z = at.z;
    float vz = velocity.z;
    while (TracerTest_Alive(ref) && steps < 50) {
        TracerTest_Step(level, &casing->rigid.model.base.obj.task);
        if (TracerTest_Alive(ref)) {
            vz -= GUNCASING_GRAVITY;
            z += vz;
            EXPECT_NEAR(casing->rigid.model.base.obj.position.z, z, 1e-3) << steps;
            steps++;
        }
    }
    EXPECT_EQ(steps, 19);
    Task_ReleaseRef(ref);
}
