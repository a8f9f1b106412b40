// Hits on humans: the zone rule against the body's axes and the groin
// vertex, a skinned body with a bone it does not have, and the blood: off,
// with no wall behind, with walls that do and do not take holes.
#include <gtest/gtest.h>

#include <cstring>

#include "effects_test.h"
#include "humans/human.h"
#include "render/particle2d.h"
#include "menus/config.h"
#include "weapons/bullethole.h"
#include "weapons/gunshoteffect.h"
#include "weapons/humanhit.h"
#include "world/boneobj.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"

using effects_test::EffectsTest;
using effects_test::Wall;

namespace {

// The blood option for one test, put back afterwards.
class HumanHitBlood {
public:
    explicit HumanHitBlood(uint8_t on) : profile_(Config_GetActivePlayerProfile()), old_(profile_->blood) {
        profile_->blood = on;
    }
    ~HumanHitBlood() { profile_->blood = old_; }

private:
    PlayerProfile* profile_;
    uint8_t old_;
};

// A material whose bullet effect does or does not name a hole texture.
struct HumanHitMaterial {
    GameMaterial material{};
    GunShotEffectParameters parameters{};
    explicit HumanHitMaterial(bool holes) {
        material.effect1Type = GunShotEffect_Type;
        material.effect1Params = &parameters;
        if (holes) {
            std::strcpy(parameters.holeTexture, "hole_concrete.tex");
            parameters.holeTextureRecord = Precache_FindTexture(Precache_AddTexture("hole_concrete.tex"));
        }
    }
};

}  // namespace

class HumanHitTest : public EffectsTest {};

// The zone of a hit, from the body's figures: the forward axis is column 1;
// a frontal hit nearer than 0.15 m to magic vertex 1 is the groin.
TEST_F(HumanHitTest, ZonesFromDirectionAndGroin) {
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    const Vec3d groin{0, 0, 4000};
    const Vec3d chestPoint{0, 0, 6000};
    const Vec3d nearGroin{0, 409.6, 4000};  // 0.1 m from the vertex
    struct Case {
        const char* what;
        int32_t part;
        Vec3 direction;  // of the shot: towards the body
        Vec3d point;
        int32_t zone;
    } cases[] = {
        {"upper body from the front", 12, {0, -1, 0}, chestPoint, 13},
        {"upper body from behind", 12, {0, 1, 0}, chestPoint, 14},
        {"upper body from the side", 12, {-1, 0, 0}, chestPoint, 12},
        {"upper body at 45 degrees, side wins ties", 12, {-1, -1, 0}, chestPoint, 12},
        {"upper leg near the groin from the front", 2, {0, -1, 0}, nearGroin, 15},
        {"upper leg near the groin from behind", 2, {0, 1, 0}, nearGroin, 2},
        {"head near the groin from the side", 16, {-1, 0, 0}, nearGroin, 15},
        {"upper leg 0.2 m from the groin", 2, {0, -1, 0}, {0, 819.2, 4000}, 2},
        {"zero direction: upper body, groin test applies", 12, {0, 0, 0}, chestPoint, 12},
        {"zero direction near the groin", 12, {0, 0, 0}, nearGroin, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HumanHit_ZoneOf(c.part, &c.direction, &identity, &c.point, &groin), c.zone) << c.what;
    }
    // The body turned to face +x: a shot along -x comes from in front.
    Matrix33 turned{};
    Matrix_SetRotationZ(&turned, -1.5707964f);
    const Vec3 alongMinusX{-1, 0, 0};
    EXPECT_EQ(HumanHit_ZoneOf(12, &alongMinusX, &turned, &chestPoint, &groin), 13);
}


// A bone the body has not got counts as the upper body.
TEST_F(HumanHitTest, BoneOutsideTheSkeletonIsUpperBody) {
    BoneDynCubeObj* body = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_GetTypeID(), level, nullptr));
    body->model.base.obj.position = {0, 0, -100000};
    Matrix_SetIdentity(&body->model.orientation);
    TraceResult r{};
    r.object = &body->model.base.obj.task;
    r.point = {0, 0, 6000};
    for (int32_t bone : {-1, 0, 255, 256, 100000}) {
        r.reserved1 = bone;
        const Vec3 fromFront{0, -1, 0};
        EXPECT_EQ(Human_GetHitZone(&body->model.base.obj.task, &fromFront, &r), 13) << bone;
    }
}

// Blood off: no decal and no particles.
TEST_F(HumanHitTest, BloodOffLeavesNothing) {
    HumanHitBlood blood(0);
    HumanHitMaterial material(true);
    Wall* wall = MakeWall(-4096, 100000, &material.material.q);
    HumanDamage block{};
    const Vec3 direction{-1, 0, 0};
    const Vec3d point{0, 0, 0};
    Human_SpawnBloodEffects(&block, &direction, &point, nullptr);
    EXPECT_EQ(block.bloodPuff, nullptr);
    EXPECT_EQ(block.bloodDroplets, nullptr);
    EXPECT_EQ(BulletHole_Find(&wall->rigid.model.base.obj.task), nullptr);
}

// No wall within 3 m: particles only; a wall 1 m behind that takes holes gets
// a blood decal of 0.15 to 0.3 m; one whose effect names no hole texture, none.
TEST_F(HumanHitTest, WallDecalsAndParticles) {
    HumanHitBlood blood(1);
    HumanHitMaterial holes(true), plain(false);
    struct Case {
        const char* what;
        double wallX;
        HumanHitMaterial* material;
        bool decal;
    } cases[] = {
        {"wall 4 m behind", -16384, &holes, false},
        {"wall 1 m behind", -4096, &holes, true},
        {"wall 1 m behind without holes", -4096, &plain, false},
    };
    for (const Case& c : cases) {
        Wall* wall = MakeWall(c.wallX, 100000, &c.material->material.q);
        HumanDamage block{};
        const Vec3 direction{-2, 0, 0};
        const Vec3d point{0, 0, 0};
        Human_SpawnBloodEffects(&block, &direction, &point, nullptr);
        QTask* puff = QTaskRef_GetTask(block.bloodPuff);
        QTask* drops = QTaskRef_GetTask(block.bloodDroplets);
        EXPECT_NE(puff, nullptr) << c.what;
        ASSERT_NE(drops, nullptr) << c.what;
        // 12 to 14 droplets out, 16 to 18 back.
        const int32_t count = reinterpret_cast<Particle2DSystem*>(drops)->liveCount;
        EXPECT_EQ(count, 20) << c.what;  // 28 to 32 asked of a pool of 20
        BulletHole* hole = BulletHole_Find(&wall->rigid.model.base.obj.task);
        EXPECT_EQ(hole != nullptr, c.decal) << c.what;
        if (hole != nullptr) {
            // 0.15 to 0.3 m.
            EXPECT_GE(hole->decals[0].size, 614.4f);
            EXPECT_LE(hole->decals[0].size, 1228.8f);
            EXPECT_TRUE(hole->decals[0].texture == Precache_FindTexture("hole_blood1.tex") ||
                        hole->decals[0].texture == Precache_FindTexture("hole_blood2.tex"));
        }
        // A second hit reuses the live emitters.
        Human_SpawnBloodEffects(&block, &direction, &point, nullptr);
        EXPECT_EQ(QTaskRef_GetTask(block.bloodPuff), puff);
        HumanHit_Free(&block);
        DeleteWall(wall);
    }
}

// Away from any level nothing would run the blood emitters or free them: a
// hit makes none and holds no reference, however often it comes.
TEST(HumanHitWithoutLevelTest, BloodMakesNoEmitter) {
    ASSERT_EQ(Level_GetCurrent(), nullptr);
    if (Config_GetActivePlayerProfile() == nullptr) {
        Config_Load("effects_test_config.qsc");
    }
    HumanHitBlood blood(1);
    const int tasks = Task_GetCount();
    const int refs = QTaskRef_GetLiveCount();
    HumanDamage block{};
    const Vec3 direction{-1, 0, 0};
    const Vec3d point{0, 0, 0};
    for (int k = 0; k < 3; k++) {
        Human_SpawnBloodEffects(&block, &direction, &point, nullptr);
        EXPECT_EQ(block.bloodPuff, nullptr) << "hit " << k;
        EXPECT_EQ(block.bloodDroplets, nullptr) << "hit " << k;
    }
    HumanHit_Free(&block);
    EXPECT_EQ(Task_GetCount(), tasks);
    EXPECT_EQ(QTaskRef_GetLiveCount(), refs);
}

// A droplet landing on a surface leaves a small spot; one leaving it, none.
TEST_F(HumanHitTest, DropletSpots) {
    Wall* wall = MakeWall(0, 100000);
    TraceResult r = EffectsTest::HitOnPublic(wall, 0, 0);
    const Vec3d above{100, 0, 0}, below{-100, 0, 0};
    BloodDroplet_CollisionHandler(nullptr, nullptr, &r, &below, &above);
    EXPECT_EQ(BulletHole_Find(&wall->rigid.model.base.obj.task), nullptr);
    BloodDroplet_CollisionHandler(nullptr, nullptr, &r, &above, &below);
    BulletHole* hole = BulletHole_Find(&wall->rigid.model.base.obj.task);
    ASSERT_NE(hole, nullptr);
    EXPECT_GE(hole->decals[0].size, 102.4f);
    EXPECT_LE(hole->decals[0].size, 307.2f);
}
