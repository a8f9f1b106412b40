// Shared object messages and helpers: the events and registries, the
// shared evaluation handlers, explosion damage with its falloff and
// occlusion, the ground trace, frames and cones from directions, view-cone
// target picking and the precache lists.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "game/game.h"
#include "game_folder.h"
#include "rigid_test.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"
#include "working_folder.h"

using tv::FixtureModel;
using tv::FixtureTriangle;

namespace {

// A 4000-unit square wall in the plane x = wallX (both faces count), or a floor at z = 0 when `floor`.
void BuildSquare(FixtureModel* m, bool floor, float at, uint16_t material) {
    std::vector<Vec3> points;
    if (floor) {
        points = {{-2000, -2000, at}, {2000, -2000, at}, {-2000, 2000, at}, {2000, 2000, at}};
    } else {
        points = {{at, -2000, -2000}, {at, 2000, -2000}, {at, -2000, 2000}, {at, 2000, 2000}};
    }
    m->Build(points, {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}}, {{-1, material}}, {}, 3000.0f);
}

}  // namespace

class ObjMessagesTest : public RigidTest {
protected:
    std::optional<tv::PrivateWorkingFolder> gameFolder;
    // The object messages are the game's: the game's registrations start
    // with the engine's, in a game folder of their own holding the weapons
    // archive they keep resident.
    ObjMessagesTest() { parts |= tv::ENGINE_GAME; }
    void SetUp() override {
        gameFolder.emplace();
        tv::ProvideWeaponsArchive(".");
        RigidTest::SetUp();
        for (int i = 0; i < 8; i++) {
            GameMaterial_Get(i)->penetration = 0.0f;
            CubeWorld_SetMaterial(world, i, &GameMaterial_Get(i)->q);
        }
        Game_SetCurrentWorld(world);
    }
    void TearDown() override {
        Game_SetCurrentWorld(nullptr);
        for (int i = 0; i < 8; i++) GameMaterial_Get(i)->penetration = 0.0f;
        RigidTest::TearDown();
        gameFolder.reset();
    }
    ExplosionRecord Explosion(const Vec3d* centre, float inner) {
        return ExplosionRecord{centre, 100.0f, inner, 8192.0f, 0, {1, {nullptr, nullptr, nullptr}}};
    }
};

TEST_F(ObjMessagesTest, EventsAndRegistries) {
    EXPECT_STREQ(TaskEvent_GetName(ObjMsg_GetNotifyEvent()), "Notify");
    EXPECT_STREQ(TaskEvent_GetName(ObjMsg_GetGetNextZEvaluateEvent()), "GetNextZEvaluate");
    EXPECT_LT(ObjMsg_GetNotifyEvent(), ObjMsg_GetGetNextZEvaluateEvent()) << "created in order";
    const int capacities[] = {512, 64, 256, 512, 16, 128};
    for (int i = 0; i < OBJMSG_REGISTRIES; i++) {
        ASSERT_NE(ObjMsg_GetRegistry(i), nullptr);
        EXPECT_EQ(ObjMsg_GetRegistry(i)->capacity, capacities[i]);
    }
    EXPECT_EQ(ObjMsg_GetRegistry(6), nullptr);
}

TEST_F(ObjMessagesTest, SharedHandlers) {
    QTask* a = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* b = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    WeaponCollisionRecord weapon{7, {nullptr, a, nullptr}};
    ObjMsg_CollideUnlessListed(a, &weapon);
    EXPECT_EQ(weapon.answer, 0);
    ObjMsg_CollideUnlessListed(b, &weapon);
    EXPECT_EQ(weapon.answer, 1);
    ObjectCollisionRecord object{1, a};
    ObjMsg_NeverCollideObject(b, &object);
    EXPECT_EQ(object.answer, 0);
    GroundEvaluateRecord ground{0, a};
    ObjMsg_GroundUnlessSelf(a, &ground);
    EXPECT_EQ(ground.answer, 0);
    ObjMsg_GroundUnlessSelf(b, &ground);
    EXPECT_EQ(ground.answer, 1);
    Task_Delete(a);
    Task_Delete(b);
}

// Falloff before occlusion: full damage inside the inner radius, linear or quadratic beyond, 0 past the falloff.
TEST_F(ObjMessagesTest, ExplosionFalloff) {
    struct Case {
        double distance;
        int32_t kind;
        float expected;
    };
    const Case cases[] = {{1000, 0, 100.0f}, {4096 + 4096, 0, 50.0f}, {4096 + 4096, 1, 25.0f}, {4096 + 8192, 0, 0.0f}};
    Vec3d centre = {0, 0, 0};
    for (const Case& c : cases) {
        ExplosionRecord e = Explosion(&centre, 4096.0f);
        e.kind = c.kind;
        Vec3d point = {c.distance, 0, 0};
        EXPECT_FLOAT_EQ(Explosion_DamageAtPoint(&e, &point, nullptr, 0.0f), c.expected) << c.distance;
    }
    // The target's radius counts towards the inner radius.
    ExplosionRecord e = Explosion(&centre, 4096.0f);
    Vec3d point = {4096 + 4096, 0, 0};
    EXPECT_FLOAT_EQ(Explosion_DamageAtPoint(&e, &point, nullptr, 4096.0f), 100.0f);
}

// Walls between spend the budget of the inner radius in metres by their penetration power.
TEST_F(ObjMessagesTest, ExplosionOcclusion) {
    FixtureModel wall;
    BuildSquare(&wall, false, 0.0f, 3);
    RigidDynCubeObj* object = NewRigid(&wall.model, {2000, 0, 0});
    File(object);
    struct Case {
        float inner;
        float penetration;
        float share;  // of the damage before occlusion
    };
    const Case cases[] = {
        {0.0f, 5.0f, 1.0f},     // inner radius 0: never reduced
        {4096.0f, 1.0f, 0.0f},  // penetration equal to the budget: nothing left
        {8192.0f, 1.0f, 0.5f},  // half the budget spent
        {8192.0f, 0.0f, 1.0f},  // a wall that stops nothing
    };
    Vec3d centre = {0, 0, 0};
    for (const Case& c : cases) {
        GameMaterial_Get(3)->penetration = c.penetration;
        ExplosionRecord e = Explosion(&centre, c.inner);
        e.falloff = 1e9f;
        Vec3d point = {4000.0 + c.inner, 0, 0};
        float unreduced = 100.0f * (1.0f - float(4000.0 / 1e9));
        EXPECT_NEAR(Explosion_DamageAtPoint(&e, &point, nullptr, 0.0f), unreduced * c.share, 1e-3f)
            << c.inner << " " << c.penetration;
    }
}

TEST_F(ObjMessagesTest, TraceGroundZ) {
    FixtureModel floor;
    BuildSquare(&floor, true, 0.0f, 1);
    RigidDynCubeObj* object = NewRigid(&floor.model, {0, 0, 300});
    File(object);
    Vec3d above = {100, 100, 5000};
    Obj_TraceGroundZ(nullptr, &above);
    EXPECT_NEAR(above.z, 300.0, 1e-3) << "the ground below";
    Vec3d below = {100, 100, -5000};
    Obj_TraceGroundZ(nullptr, &below);
    EXPECT_NEAR(below.z, 300.0, 1e-3) << "nothing below: the surface above";
    Vec3d beside = {50000, 0, 77};
    Obj_TraceGroundZ(nullptr, &beside);
    EXPECT_DOUBLE_EQ(beside.z, 77.0) << "nothing either way";
}

TEST_F(ObjMessagesTest, FramesAndCones) {
    for (Vec3 d : {Vec3{0, 1, 0}, Vec3{0.6f, 0, 0.8f}, Vec3{0, 0, 1}, Vec3{0.2f, 0.1f, -0.97467943f}}) {
        Matrix33 m;
        Matrix_FromDirection(d, &m);
        EXPECT_FLOAT_EQ(m.m[1], d.x);
        EXPECT_FLOAT_EQ(m.m[4], d.y);
        EXPECT_FLOAT_EQ(m.m[7], d.z);
        for (int a = 0; a < 3; a++) {
            for (int b = 0; b < 3; b++) {
                float dot = m.m[a] * m.m[b] + m.m[3 + a] * m.m[3 + b] + m.m[6 + a] * m.m[6 + b];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << b;
            }
        }
        Vec3 out;
        Vec_RandomInCone(d, &out, 0.0f);
        EXPECT_NEAR(out.x, d.x, 1e-5f);
        EXPECT_NEAR(out.y, d.y, 1e-5f);
        EXPECT_NEAR(out.z, d.z, 1e-5f);
        for (int i = 0; i < 20; i++) {
            Vec_RandomInCone({d.x * 3, d.y * 3, d.z * 3}, &out, 0.3f);
            float cosine = out.x * d.x + out.y * d.y + out.z * d.z;
            EXPECT_GE(cosine, std::cos(0.3f) - 1e-5f);
            EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-5f);
        }
    }
}

TEST_F(ObjMessagesTest, PlanarAnglesAndViewCone) {
    EXPECT_FLOAT_EQ(Vec2_AngleFromX(0, 0), 0.0f);
    EXPECT_NEAR(Vec2_AngleFromX(0, 1), float(MATH_HALF_PI), 1e-6f);
    EXPECT_NEAR(Vec2_AngleFromX(0, -1), -float(MATH_HALF_PI), 1e-6f);
    EXPECT_FLOAT_EQ(Vec2_AngleFromY(0, 0), 0.0f);
    EXPECT_NEAR(Vec2_AngleFromY(1, 0), -float(MATH_HALF_PI), 1e-6f);
    EXPECT_NEAR(Vec2_AngleFromY(-1, 0), float(MATH_HALF_PI), 1e-6f);

    ViewConeObserver observer{};
    Matrix_SetIdentity(&observer.orientation);
    observer.bestAngle = 1.0f;
    observer.range = 1000.0;
    observer.flags = 5;
    Vec3d behind = {0, -100, 0}, far = {0, 2000, 0}, wide = {100, 50, 0}, slight = {10, 100, 0}, straight = {0, 100, 0};
    EXPECT_EQ(ViewCone_ConsiderTarget(&behind, &observer, 1), 0);
    EXPECT_EQ(ViewCone_ConsiderTarget(&far, &observer, 2), 0);
    EXPECT_EQ(ViewCone_ConsiderTarget(&wide, &observer, 3), 0) << "wider than the best angle";
    EXPECT_EQ(ViewCone_ConsiderTarget(&slight, &observer, 4), 1);
    EXPECT_EQ(observer.best, 4);
    EXPECT_EQ(observer.flags, 0);
    EXPECT_EQ(ViewCone_ConsiderTarget(&straight, &observer, 5), 1);
    EXPECT_EQ(ViewCone_ConsiderTarget(&slight, &observer, 6), 0) << "worse than the best so far";
    EXPECT_EQ(observer.best, 5);
}

TEST_F(ObjMessagesTest, PrecacheStoresNamesOnce) {
    // The game's start-up lists names of its own: the test's come after them.
    const int textures = Precache_GetTextureCount();
    const int sprites = Precache_GetSpriteCount();
    const char* a = Precache_AddTexture("fixture_smoke.tex");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Precache_AddTexture("fixture_smoke.tex"), a);
    EXPECT_EQ(Precache_GetTextureCount(), textures + 1);
    EXPECT_NE(Precache_AddTexture("fixture_fire.tex"), a);
    EXPECT_EQ(Precache_GetTextureCount(), textures + 2);
    EXPECT_NE(Precache_AddTexture(std::string(23, 'a').c_str()), nullptr);
    EXPECT_EQ(Precache_AddTexture(std::string(24, 'b').c_str()), nullptr) << "names of 24 characters are refused";
    EXPECT_EQ(Precache_GetTextureCount(), textures + 3);
    EXPECT_EQ(Precache_AddSprite("fixture_spark"), Precache_AddSprite("fixture_spark"));
    EXPECT_EQ(Precache_GetSpriteCount(), sprites + 1);
    EXPECT_NE(Precache_FindTexture("fixture_smoke.tex"), nullptr);
    EXPECT_EQ(Precache_FindTexture("none"), nullptr);
}

// A program that ends with names still listed (no shutdown ran) leaves no
// element behind: the leak checker of the sanitized build runs at exit and
// ends the process with its own status when it finds one.
TEST_F(ObjMessagesTest, PrecacheNamesListedAtExitAreFreed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Precache_AddTexture("exit.tex");
            Precache_AddSprite("exit");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjMessagesTest, MagicVertexOfOtherTypesIsZero) {
    QTask* plain = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    Vec3d out = {1, 2, 3};
    EXPECT_EQ(Obj_GetMagicVertexWorld(&out, plain, 0), 0);
    EXPECT_DOUBLE_EQ(out.x, 0.0);
    Vec3 local = {1, 2, 3};
    EXPECT_EQ(Obj_GetMagicVertexLocal(0, &local, plain), 0);
    EXPECT_FLOAT_EQ(local.z, 0.0f);
    Task_Delete(plain);
}
