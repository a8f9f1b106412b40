// Test support for the BSP suites: the rigid-object fixture with a BspTree
// task, a temporary game folder, and triangle lists built in memory.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../world/rigid_test.h"
#include "environment/bsptree.h"
#include "temp_dir.h"

// A triangle of a list: three corners, listed with the normal (c1 - c0) x (c2 - c0).
struct BspTestTriangle {
    Vec3d c[3];
};

// A list record over vectors the object owns.
struct BspTestList {
    std::vector<Vec3d> vertices;
    std::vector<int32_t> indices;
    std::vector<uint8_t> flags;
    std::vector<float> normals;
    BspListRecord record{};

    explicit BspTestList(const std::vector<BspTestTriangle>& triangles) {
        for (const BspTestTriangle& t : triangles) {
            for (const Vec3d& c : t.c) {
                indices.push_back(int32_t(vertices.size()));
                vertices.push_back(c);
            }
            Vec3d n = Vec3d_Cross({t.c[1].x - t.c[0].x, t.c[1].y - t.c[0].y, t.c[1].z - t.c[0].z},
                                  {t.c[2].x - t.c[0].x, t.c[2].y - t.c[0].y, t.c[2].z - t.c[0].z});
            Vec3d_Normalize(&n);
            normals.insert(normals.end(), {float(n.x), float(n.y), float(n.z)});
            flags.push_back(uint8_t(flags.size() + 1));
        }
        record = {vertices.data(), indices.data(), flags.data(), normals.data(),
                  int32_t(vertices.size()), int32_t(indices.size()), int32_t(vertices.size()),
                  int32_t(indices.size())};
    }
};

// A large triangle in the plane z = height, facing up.
inline BspTestTriangle BspTest_Floor(double height) {
    return {{{-100000, -100000, height}, {100000, -100000, height}, {0, 100000, height}}};
}

class BspTest : public RigidTest {
protected:
    std::filesystem::path dir, oldDir;
    BspTree* tree = nullptr;

    void SetUp() override {
        RigidTest::SetUp();
        oldDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_bsp_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        tree = NewTree();
    }
    void TearDown() override {
        BspTree_SetIndexLimit(BSPTREE_MAX_INDEX);
        RigidTest::TearDown();
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }
    BspTree* NewTree(uint16_t type = BspTree_GetTypeID()) {
        BspTree* t = reinterpret_cast<BspTree*>(Task_Create(type, nullptr, nullptr));
        made.push_back(Task_NewRef(&t->base.obj.task));
        return t;
    }
    void Generate(const std::vector<BspTestTriangle>& triangles, BspTree* into = nullptr) {
        BspTestList list(triangles);
        ASSERT_EQ(BspTree_GenerateFromList(into != nullptr ? into : tree, &list.record), 1);
    }
    bool Warned(const std::string& needle) {
        for (const std::string& w : reports().warnings) {
            if (w.find(needle) != std::string::npos) return true;
        }
        return false;
    }
};
