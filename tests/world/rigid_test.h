// Test support for the model and rigid object suites: a model built in
// memory (mesh header, collision sets, magic-object definitions) and a
// fixture with the model and rigid object types registered.
#pragma once

#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "cubeworld_test.h"
#include "environment/bsptree.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/magicobjcontainer.h"
#include "core/rundelayed.h"
#include "core/core.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"

namespace tv {

struct FixtureTriangle {
    uint16_t v[3];
    uint16_t surface;
};
struct FixtureSurface {
    int16_t surfaceClass;
    uint16_t material;
};
struct FixtureNode {
    float centre[3];
    float radius;
    uint16_t first, count, child, sibling;
};

inline void PutU16(std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>* b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void PutF32(std::vector<uint8_t>* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, v);
}

// A model of one level held in memory: its collision sets (both the same)
// and its magic-object definitions, laid out as the mesh file holds them.
struct FixtureModel {
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    std::vector<uint8_t> table, faces, vertices, surfaces, nodes, atta;

    // One set over the triangles; with no nodes given, one root leaf holds them all.
    void Build(const std::vector<Vec3>& points, const std::vector<FixtureTriangle>& triangles,
               const std::vector<FixtureSurface>& kinds, std::vector<FixtureNode> tree = {}, float radius = 100.0f) {
        if (tree.empty()) {
            tree.push_back({{0, 0, 0}, 1e9f, 0, uint16_t(triangles.size()), 0, 0});
        }
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            PutU32(&table, uint32_t(triangles.size()));
            PutU32(&table, uint32_t(points.size()));
            PutU32(&table, 0);
            PutU32(&table, uint32_t(tree.size()));
            for (int i = 0; i < 4; i++) PutU32(&table, 0);
        }
        for (const FixtureTriangle& t : triangles) {
            for (uint16_t v : t.v) PutU16(&faces, v);
            PutU16(&faces, t.surface);
            PutU16(&faces, 0xFFFF);
            PutU16(&faces, 0);
        }
        for (const Vec3& p : points) {
            for (float f : {p.x, p.y, p.z, 0.0f, 0.0f}) PutF32(&vertices, f);
        }
        for (const FixtureSurface& k : kinds) {
            PutU16(&surfaces, uint16_t(k.surfaceClass));
            PutU16(&surfaces, k.material);
        }
        for (const FixtureNode& n : tree) {
            for (float f : {n.centre[0], n.centre[1], n.centre[2], n.radius}) PutF32(&nodes, f);
            for (uint16_t w : {n.first, n.count, n.child, n.sibling}) PutU16(&nodes, w);
        }
        mesh.header.sphereRadius = radius;
        std::strcpy(mesh.name, "fixture");
        mesh.slots.collisionTable = table.data();
        const std::vector<uint8_t>* chunks[4] = {&faces, &vertices, &surfaces, &nodes};
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            for (int c = 0; c < 4; c++) {
                mesh.slots.collisionChunks[s][c] = chunks[c]->empty() ? nullptr : chunks[c]->data();
                mesh.slots.collisionLengths[s][c] = uint32_t(chunks[c]->size());
            }
        }
        Bind();
    }
    void AddMagicDef(const char* name, Vec3 position, Vec3 a, Vec3 b, int32_t word, int32_t attachWord) {
        size_t at = atta.size();
        atta.resize(at + MODELOBJ_MAGIC_DEF_SIZE, 0);
        std::memcpy(atta.data() + at, name, std::strlen(name));
        std::vector<uint8_t> fields;
        for (float f : {position.x, position.y, position.z, a.x, a.y, a.z, b.x, b.y, b.z}) PutF32(&fields, f);
        PutU32(&fields, uint32_t(word));
        PutU32(&fields, uint32_t(attachWord));
        std::memcpy(atta.data() + at + 16, fields.data(), fields.size());
        mesh.slots.attachments = atta.data();
        mesh.header.attachmentCount = int16_t(atta.size() / MODELOBJ_MAGIC_DEF_SIZE);
    }
    void Bind() {
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
        std::strcpy(model.name, "fixture");
    }
    ~FixtureModel() { MeshCollision_Free(&mesh); }
};

}  // namespace tv

class RigidTest : public WorldTest {
protected:
    std::vector<QTaskRef*> made;  // every object a test made, deleted at the end when still there
    void SetUp() override {
        WorldTest::SetUp();
        // A derived fixture that starts the engine's types has these already.
        if ((parts & tv::ENGINE_TYPES) == 0) {
            AttachEvents_Init();
            BspTree_Register();
            ModelObj_Register();
            RigidDynCubeObj_Register();
            MagicObjContainer_Register();
        }
    }
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        if ((parts & tv::ENGINE_TYPES) == 0) {
            MagicObjContainer_Unregister();
            RigidDynCubeObj_Unregister();
            ModelObj_Unregister();
            BspTree_Unregister();
            AttachEvents_Quit();
        }
        WorldTest::TearDown();
    }
    // An unfiled rigid object at a position with the model, in the test's world.
    RigidDynCubeObj* NewRigid(VirModel* model, Vec3d position, QTask* parent = nullptr) {
        RigidDynCubeObj* object =
            reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, parent, nullptr));
        made.push_back(Task_NewRef(&object->model.base.obj.task));
        RigidObj_Reset(object, world);
        object->model.base.obj.position = position;
        RigidObj_SetModel(model, object);
        return object;
    }
    void File(RigidDynCubeObj* object) {
        DynCubeObjRegisterData record{0, world, 0};
        Task_SendEvent(&object->model.base.obj.task, DynCubeObjRegister_Event, &record);
    }
};
