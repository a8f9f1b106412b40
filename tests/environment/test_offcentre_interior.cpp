// An interior object whose model lies off its origin (a lamp hung high on a
// wall) is filed by how far the model reaches from the origin, so that the
// world's traces through its far part find it.
#include "sector_test.h"
#include "world/worldquery.h"

class OffCentreInteriorTest : public SectorTest {};

TEST_F(OffCentreInteriorTest, RaisedInteriorObjectFoundByWorldTraces) {
    const float height = 40000.0f;
    tv::FixtureModel lamp;
    lamp.Build({{-1000, -1000, height}, {1000, -1000, height}, {-1000, 1000, height}, {1000, 1000, height}},
               {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}}, {{-1, 2}}, {}, 1500.0f);
    lamp.mesh.header.sphereCentre[2] = height;
    RigidDynCubeObj* object = NewInterior({100000, 100000, 50000});
    RigidObj_SetModel(&lamp.model, object);
    DynCubeObjRegisterData record{0, world, 0};
    Task_SendEvent(&object->model.base.obj.task, DynCubeObjRegister_Event, &record);
    ASSERT_TRUE(DynCubeObj_IsFiled(&object->model.base));

    const Vec3d from{100500, 100500, 50000 + height - 1000}, to{100500, 100500, 50000 + height + 1000};
    TraceResult r{};
    r.point = to;
    World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG);
    EXPECT_EQ(r.hit, 1);
    EXPECT_EQ(r.object, &object->model.base.obj.task);
    EXPECT_NEAR(r.distance, 1000.0, 1e-3);
    RigidObj_SetModel(nullptr, object);
}
