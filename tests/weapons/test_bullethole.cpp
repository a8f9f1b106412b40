// The decal ring: near hits, the ring of 200, the 100 decorated objects,
// decals over an edge, skinned objects and the redraw.
#include <gtest/gtest.h>

#include "effects_test.h"
#include "menus/config.h"
#include "render/d3dskin.h"
#include "render/meshrender.h"
#include "render/rendermode.h"
#include "weapons/bullethole.h"
#include "world/boneobj.h"
#include "world/magicobj.h"

using effects_test::EffectsTest;
using effects_test::Wall;

namespace {

// A decal of `size` on the wall at (y, z) through the object's message.
void BulletHoleTest_Send(Wall* w, double y, double z, float size = 100.0f, Vec3 normal = {1, 0, 0}) {
    TraceResult r = EffectsTest::HitOnPublic(w, y, z, normal);
    BulletHoleRequest request{&r, 0, nullptr, size};
    Task_SendEvent(&w->rigid.model.base.obj.task, CreateBulletHole_Event, &request);
}

int g_bulletHoleMarks;
QTask* g_bulletHoleMarked;
int BulletHoleTest_Mark(void* argument) {
    g_bulletHoleMarks++;
    g_bulletHoleMarked = static_cast<D3DMeshBoneHit*>(argument)->object;
    return 1;
}

}  // namespace

class BulletHoleTest : public EffectsTest {};

// Near an existing decal with a normal dot above 0.9: nothing; farther or turned: a new decal.
TEST_F(BulletHoleTest, NearHitsAddNoDecal) {
    Wall* w = MakeWall(0, 100000);
    BulletHoleTest_Send(w, 0, 0);
    BulletHole* hole = BulletHole_Find(&w->rigid.model.base.obj.task);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->count, 1);
    struct Case {
        double y;
        Vec3 normal;
        int count;
    } cases[] = {
        {149, {1, 0, 0}, 1},            // within 1.5 sizes, same normal
        {0, {0.95f, 0.3122499f, 0}, 1},  // same point, dot 0.95
        {0, {0.85f, 0.5267827f, 0}, 2},  // same point, dot 0.85: a new decal
        {1000, {1, 0, 0}, 3},           // 10 sizes away
    };
    for (const Case& c : cases) {
        BulletHoleTest_Send(w, c.y, 0, 100.0f, c.normal);
        EXPECT_EQ(hole->count, c.count) << c.y;
    }
}

// The 201st decal replaces decal 0, the 202nd decal 1.
TEST_F(BulletHoleTest, RingOverwritesOldest) {
    Wall* w = MakeWall(0, 1.0e7);
    for (int i = 0; i < BULLETHOLE_DECALS; i++) {
        BulletHoleTest_Send(w, i * 1000.0, 0);
    }
    BulletHole* hole = BulletHole_Find(&w->rigid.model.base.obj.task);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->count, 200);
    BulletHoleTest_Send(w, 0, 5000);
    EXPECT_EQ(hole->newest, 0);
    EXPECT_FLOAT_EQ(hole->decals[0].point.z, 5000.0f);
    EXPECT_FLOAT_EQ(hole->decals[1].point.y, 1000.0f);
    BulletHoleTest_Send(w, 0, 10000);
    EXPECT_EQ(hole->newest, 1);
    EXPECT_FLOAT_EQ(hole->decals[1].point.z, 10000.0f);
    EXPECT_EQ(hole->count, 200);
}

// The 101st decorated object evicts the one used longest ago.
TEST_F(BulletHoleTest, HundredAndFirstObjectEvictsLeastRecentlyUsed) {
    std::vector<Wall*> made;
    for (int i = 0; i < BULLETHOLE_MAX_TASKS; i++) {
        made.push_back(MakeWall(0, 100000));
        BulletHoleTest_Send(made.back(), 0, 0);
    }
    EXPECT_EQ(BulletHole_GetCount(), 100);
    // Object 0 is used again: object 1 is now the oldest.
    BulletHoleTest_Send(made[0], 0, 5000);
    Wall* extra = MakeWall(0, 100000);
    BulletHoleTest_Send(extra, 0, 0);
    EXPECT_EQ(BulletHole_GetCount(), 100);
    EXPECT_NE(BulletHole_Find(&made[0]->rigid.model.base.obj.task), nullptr);
    EXPECT_EQ(BulletHole_Find(&made[1]->rigid.model.base.obj.task), nullptr);
    EXPECT_NE(BulletHole_Find(&made[2]->rigid.model.base.obj.task), nullptr);
    EXPECT_NE(BulletHole_Find(&extra->rigid.model.base.obj.task), nullptr);
    // Deleting an object takes its ring along.
    DeleteWall(made[2]);
    EXPECT_EQ(BulletHole_GetCount(), 99);
    BulletHole_DeleteAll();
    EXPECT_EQ(BulletHole_GetCount(), 0);
}

// A decal whose corner hangs over the wall's edge is kept unused and not drawn.
TEST_F(BulletHoleTest, DecalOverAnEdgeIsNotDrawn) {
    Wall* w = MakeWall(0, 1000);
    BulletHoleTest_Send(w, 0, 0);      // inside: drawn
    BulletHoleTest_Send(w, 950, 0);    // corners at y = 1050: over the edge
    BulletHole* hole = BulletHole_Find(&w->rigid.model.base.obj.task);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->decals[0].inUse, BULLETHOLE_IN_USE);
    EXPECT_EQ(hole->decals[1].inUse, BULLETHOLE_NOT_IN_USE);
    // The quad lies 3 mm out along the normal, in the object's frame.
    for (const Vec3& c : hole->decals[0].corners) {
        EXPECT_FLOAT_EQ(c.x, BULLETHOLE_LIFT);
        EXPECT_FLOAT_EQ(std::fabs(c.y), 100.0f);
    }
    EXPECT_FLOAT_EQ(hole->decals[0].shade[0], 1.0f);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    const Vec3d at{0, 0, 0};
    MagicObjEnterMessage enter{nullptr, &at, &identity, 1};
    Task_SendEvent(&hole->task, MagicObjEnter_Event, &enter);
    EXPECT_EQ(hole->triangles, 2);
    EXPECT_EQ(hole->list->count, 2);
    EXPECT_EQ(hole->dirty, 0);
}

// A skinned body hands the hit to the render mode's bone mark, only with blood on; no ring.
TEST_F(BulletHoleTest, SkinnedObjectMarksTheSkin) {
    QTask* body = Task_Create(BoneDynCubeObj_GetTypeID(), level, nullptr);
    const int32_t mode = RenderMode_Create("BulletHoleTestMode");
    RenderMode_SetMethod(mode, MeshRender_GetMarkBoneHit(), BulletHoleTest_Mark);
    RenderMode_Push(mode);
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    const uint8_t blood = profile->blood;
    g_bulletHoleMarks = 0;
    TraceResult r{};
    r.object = body;
    r.point = {1, 2, 3};
    r.reserved1 = 4;
    BulletHoleRequest request{&r, 0, nullptr, 100.0f};
    profile->blood = 0;
    Task_SendEvent(body, CreateBulletHole_Event, &request);
    EXPECT_EQ(g_bulletHoleMarks, 0);
    profile->blood = 1;
    Task_SendEvent(body, CreateBulletHole_Event, &request);
    EXPECT_EQ(g_bulletHoleMarks, 1);
    EXPECT_EQ(g_bulletHoleMarked, body);
    EXPECT_EQ(BulletHole_Find(body), nullptr);
    profile->blood = blood;
    RenderMode_Pop();
    RenderMode_Free(mode);
    Task_Delete(body);
}
