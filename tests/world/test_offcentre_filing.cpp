// Objects whose model lies off its origin (a lamp on a tall post, a sign
// raised on its pole) are filed in the cube world by how far the model
// reaches from the origin, as rigid objects are, so that the world's queries
// through the far part of the model find them.
#include <cstring>
#include <string>
#include <vector>

#include "render/mtp.h"
#include "rigid_test.h"
#include "world/magicobj.h"
#include "world/worldquery.h"

using tv::FixtureModel;
using tv::FixtureTriangle;

class OffCentreFilingTest : public RigidTest {
protected:
    int32_t models = 0;  // the model slots the start-up reserved
    void SetUp() override {
        RigidTest::SetUp();
        models = MTP_GetVirModelCount();
    }
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        VirModel* slots = MTP_GetVirModels();
        for (int32_t i = models; i < MTP_GetVirModelCount(); i++) {
            slots[i].levelCount = 0;
            slots[i].levels[0] = nullptr;
        }
        MTP_SetVirModelCount(models);
        RigidTest::TearDown();
    }
    // A model slot of the name holding the fixture's level.
    static void Bind(FixtureModel* model, const char* name) {
        VirModel* slot = MTP_NewVirModel(name);
        slot->levels[0] = &model->level;
        slot->levelCount = 1;
    }
};

// A magic object whose model is a 2000-unit square 10 m above its origin
// (sphere about the square, radius 1500): a segment straight through the
// square hits it in the world's traces, as it does when the object is asked
// directly.
TEST_F(OffCentreFilingTest, RaisedMagicObjectFoundByWorldTraces) {
    const float height = 40000.0f;
    FixtureModel lamp;
    lamp.Build({{-1000, -1000, height}, {1000, -1000, height}, {-1000, 1000, height}, {1000, 1000, height}},
               {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}}, {{-1, 2}}, {}, 1500.0f);
    lamp.mesh.header.sphereCentre[2] = height;
    Bind(&lamp, "raisedlamp");
    MagicObjDef_Set("raisedlamp", "raisedlamp", MagicObj_Type, nullptr);

    QTask* parent = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    made.push_back(Task_NewRef(parent));
    MagicObjInit init{};
    init.definitionName = "raisedlamp";
    init.world = world;
    init.filed = 1;
    init.attachId = -1;
    init.position = {100000, 100000, 50000};
    Matrix_SetIdentity(&init.orientation);
    QTask* task = MagicObj_CreateFromDefinition(parent, &init);
    ASSERT_NE(task, nullptr);
    MagicObj* object = reinterpret_cast<MagicObj*>(task);
    ASSERT_TRUE(DynCubeObj_IsFiled(&object->rigid.model.base));

    const Vec3d from{100500, 100500, 50000 + height - 1000}, to{100500, 100500, 50000 + height + 1000};
    TraceResult r{};
    r.point = to;
    World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG);
    EXPECT_EQ(r.hit, 1);
    EXPECT_EQ(r.object, task);
    EXPECT_NEAR(r.distance, 1000.0, 1e-3);
}
