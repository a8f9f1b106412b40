// Test support for the world suites: a fixture with the root layer of world
// objects registered, a level-sized world, and a check that every filed
// object sits in the cube the filing rule gives it.
#pragma once

#include <vector>

#include "core/qtask.h"
#include "engine_test.h"
#include "render/display.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

class WorldTest : public EngineTest {
protected:
    CubeWorld* world = nullptr;
    // The parts started over the core: the root object layer and delayed
    // runs, with the parameter system, and what a derived fixture adds in
    // its constructor (the devices and the engine's types, say).
    unsigned parts = tv::ENGINE_OBJECT_LAYER;

    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(parts);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    }
    void TearDown() override {
        CubeWorld_Free(world);
        tv::Engine_Stop(parts);
        EngineTest::TearDown();
    }

    // A DynCubeObj task at a position with a radius, not filed.
    static DynCubeObj* NewObj(double x, double y, double z, float radius, uint16_t type = DynCubeObj_Type) {
        DynCubeObj* object = reinterpret_cast<DynCubeObj*>(Task_Create(type, nullptr, nullptr));
        object->obj.position = {x, y, z};
        object->obj.radius = radius;
        return object;
    }
    DynCubeObj* Filed(double x, double y, double z, float radius, uint16_t type = DynCubeObj_Type) {
        DynCubeObj* object = NewObj(x, y, z, radius, type);
        CubeWorld_Insert(object, &object->obj.position, world, radius);
        return object;
    }
};

// The cube of a size on the path of a point, or NULL when the tree has no such cube.
inline CubeNode* CubeOnPath(CubeWorld* world, CubePoint p, uint32_t size) {
    CubeNode* cube = world->root;
    while (cube != nullptr && cube->size > size) {
        cube = cube->children[CubeWorld_Octant(p, cube->size)];
    }
    return cube;
}

// True when the object is in the cube the filing rule gives it and linked in its list.
inline bool FiledRightly(CubeWorld* world, const DynCubeObj* object) {
    CubePoint c = CubeWorld_ToCube(world, &object->obj.position);
    uint32_t size = CubeWorld_TargetSize(c, CubeWorld_RadiusToInt(object->obj.radius));
    CubeNode* cube = CubeOnPath(world, c, size);
    if (cube == nullptr || cube != object->cube) {
        return false;
    }
    for (DynCubeObj* o = cube->objects; o != nullptr; o = o->next) {
        if (o == object) {
            return true;
        }
    }
    return false;
}

// The objects of a cube in list order.
inline std::vector<DynCubeObj*> ListOf(const CubeNode* cube) {
    std::vector<DynCubeObj*> out;
    for (DynCubeObj* o = cube->objects; o != nullptr; o = o->next) {
        out.push_back(o);
    }
    return out;
}
