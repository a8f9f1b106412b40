// Containers, the world origin and cube modifiers.
#include <gtest/gtest.h>

#include <limits>

#include "core/mem.h"
#include "level_test.h"
#include "world/cubeworld.h"

namespace {

class WorldOrigin : public LevelTest {};

TEST_F(WorldOrigin, FirstOriginIsTheEvenIntegersOfThePosition) {
    Origo* o = New<Origo>(Origo_GetTypeID());
    o->position = {3.7, -2.2, 9.0};
    Update(&o->rigid.model.base.obj.task);
    EXPECT_EQ(o->firstOrigin[0], 2);
    EXPECT_EQ(o->firstOrigin[1], -2);
    EXPECT_EQ(o->firstOrigin[2], 8);
    EXPECT_EQ(world->originOffset[0], 2);
    EXPECT_EQ(world->originOffset[1], -2);
    EXPECT_EQ(world->originOffset[2], 8);
    EXPECT_EQ(Origo_WorldOffset[0], 0);
    // Moved later, it shifts what object files write by first origin - even position.
    o->position = {103.7, -2.2, 4105.0};
    Update(&o->rigid.model.base.obj.task);
    EXPECT_EQ(o->firstOrigin[0], 2) << "the first origin stays";
    EXPECT_EQ(Origo_WorldOffset[0], -100);
    EXPECT_EQ(Origo_WorldOffset[1], 0);
    EXPECT_EQ(Origo_WorldOffset[2], -4096);
    EXPECT_DOUBLE_EQ(o->rigid.model.base.obj.position.x, 101.7) << "filed relative to the first origin";
}

// An origin far from zero placed after other objects: they are filed again
// under its offset, so the walks still find them where they stand, and the
// walks' start cube is found again.
TEST_F(WorldOrigin, ObjectsFiledBeforeTheOriginAreFiledAgain) {
    struct Placed {
        Vec3d at;
        float radius;
    } placed[] = {{{5000, 0, 100}, 1000.0f}, {{-70000, 123456, -2048}, 30000.0f}, {{0, 0, 0}, 20.0f}};
    std::vector<DynCubeObj*> objects;
    for (const Placed& p : placed) {
        DynCubeObj* o = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, nullptr, nullptr));
        CubeWorld_Insert(o, &p.at, world, p.radius);
        objects.push_back(o);
    }
    // Filed by its box: it keeps a cube that holds the box under the new offset.
    DynCubeObj* boxed = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, nullptr, nullptr));
    Vec3d centre{40000, 40000, 0}, lo{30000, 30000, -10000}, hi{50000, 50000, 10000};
    CubeWorld_InsertBox(boxed, &centre, world, &lo, &hi);
    CubeWorld_UpdateStartCube(world, 0);
    ASSERT_EQ(world->start.valid, 1);
    Origo* o = New<Origo>(Origo_GetTypeID());
    o->position = {9000000, 9000000, 0};
    Update(&o->rigid.model.base.obj.task);
    EXPECT_EQ(world->originOffset[0], 9000000);
    EXPECT_EQ(world->start.valid, 0) << "the start cube is looked for again";
    for (size_t i = 0; i < objects.size(); i++) {
        EXPECT_TRUE(FiledRightly(world, objects[i])) << i;
    }
    EXPECT_TRUE(FiledRightly(world, &o->rigid.model.base));
    // The box's corners, under the new offset, lie in the cube it is filed in.
    ASSERT_NE(boxed->cube, nullptr);
    uint32_t size = boxed->cube->size;
    for (const Vec3d* corner : {&lo, &hi}) {
        CubePoint c = CubeWorld_ToCube(world, corner);
        EXPECT_EQ(CubeOnPath(world, c, size), boxed->cube);
    }
    for (DynCubeObj* d : objects) {
        CubeWorld_Remove(world, d);
        Task_Delete(&d->obj.task);
    }
    CubeWorld_Remove(world, boxed);
    Task_Delete(&boxed->obj.task);
}

// Saved after the origin moved, other positions carry the shift and the origin's own does not.
TEST_F(WorldOrigin, ObjectFilesCarryTheShift) {
    LoadText("in.qsc",
             "Task_DeclareParameters(\"Origo\", \"Position\", \"ObjectPos\");\n"
             "Task_DeclareParameters(\"LevelTimer\", \"Position\", \"ObjectPos\");\n"
             "Task_New(5, \"Origo\", \"\", 3.7, -2.2, 9);\n"
             "Task_New(6, \"LevelTimer\", \"\", 100, 200, 300);\n");
    Origo* o = reinterpret_cast<Origo*>(LevelQTaskID_GetTask(5));
    ASSERT_NE(o, nullptr);
    o->position = {1003.7, -2.2, 9.0};
    Update(&o->rigid.model.base.obj.task);
    ASSERT_TRUE(Task_SaveObjectFile("out.qsc", level, 0, 0));
    std::string text = tv::ReadWholeFile("out.qsc");
    EXPECT_NE(text.find("Task_New(5, \"Origo\", \"\", 1003.7"), std::string::npos) << text;
    EXPECT_NE(text.find("Task_New(6, \"LevelTimer\", \"\", -900, 200, 300"), std::string::npos) << text;
}

// The offset is held so that 32-bit cube coordinates never overflow.
TEST_F(WorldOrigin, EvenCoordinatesAreHeldWithinTheWorld) {
    struct Case {
        double in;
        int32_t out;
    } cases[] = {{3.7, 2}, {-2.2, -2}, {-3.0, -4}, {1e12, 1 << 30}, {-1e12, -(1 << 30)},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(Origo_EvenCoordinate(c.in), c.out) << c.in;
}

TEST_F(WorldOrigin, OrigoAnswersOnlyAsACameraTarget) {
    Origo* o = New<Origo>(Origo_GetTypeID());
    for (uint16_t event : {QTASK_EVENT_TRACELINES, QTASK_EVENT_LINEOFSIGHT, QTASK_EVENT_GETMATERIAL}) {
        EXPECT_EQ(QTask_GetHandler(event, o->rigid.model.base.obj.task.type), nullptr);
    }
    o->position = {10, 20, 30};
    CameraTargetRecord target{};
    Task_SendEvent(&o->rigid.model.base.obj.task, QTASK_EVENT_GETCAMERATARGET, &target);
    EXPECT_DOUBLE_EQ(target.position.z, 30);
    EXPECT_FLOAT_EQ(target.radius, 1.0f) << "no model";
}

TEST_F(WorldOrigin, CubeModifierSpansItsLevelsCube) {
    struct Case {
        int32_t level;
        double x;
        double edge, minimum;
    } cases[] = {
        {10, 3000000.0, 2097152.0, 2097152.0},  // 2^21
        {10, -5.0, 2097152.0, -2097152.0},
        {30, 7.5, 2.0, 6.0},
        {0, 1.0, 2147483648.0, 0.0},
        {99, 7.5, 2.0, 6.0},  // beyond the octree: its finest level
    };
    for (const Case& c : cases) {
        CubeModifier* m = New<CubeModifier>(CubeModifier_GetTypeID());
        EXPECT_EQ(m->level, 10);
        m->level = c.level;
        m->position = {c.x, 0, 0};
        Update(&m->task);
        EXPECT_DOUBLE_EQ(m->cubeMax.x - m->cubeMin.x, c.edge) << c.level;
        EXPECT_DOUBLE_EQ(m->cubeMin.x, c.minimum) << c.level;
        Task_Delete(&m->task);
    }
}

TEST_F(WorldOrigin, HundredAndFirstCubeModifierIsFatal) {
    for (int i = 0; i < CUBEMODIFIER_MAX; i++) New<CubeModifier>(CubeModifier_GetTypeID());
    EXPECT_EQ(CubeModifier_GetCount(), 100);
    EXPECT_FATAL(New<CubeModifier>(CubeModifier_GetTypeID()), "Too many cube modifiers (100).");
}

// World registration reaches every child of a container.
TEST_F(WorldOrigin, ContainerPassesRegistrationOn) {
    QTask* container = Container_New(level);
    DynCubeObj* a = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, container, nullptr));
    a->obj.position = {1000, 1000, 1000};
    a->obj.radius = 10;
    DynCubeObjRegisterData reg{0, world, 0};
    Task_SendEvent(container, DynCubeObjRegister_Event, &reg);
    EXPECT_TRUE(DynCubeObj_IsFiled(a));
    DynCubeObjRemoveData rem{world};
    Task_SendEvent(container, DynCubeObjRemove_Event, &rem);
    EXPECT_FALSE(DynCubeObj_IsFiled(a));
}

}  // namespace
