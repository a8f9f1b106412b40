// Test support for the forest suites: the rigid-object fixture with the
// devices and the engine's types (the forest among them) started, a temporary mission folder, and a tree model held in memory
// (a flat square of 8 m at z 0 .. a 4 m high tip) bound under the name "tree".
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../world/rigid_test.h"
#include "core/byteorder.h"
#include "core/file.h"
#include "core/param.h"
#include "environment/forest.h"
#include "game/game.h"
#include "game_folder.h"
#include "temp_dir.h"
#include "world/objmessages.h"

// A data file image: header length, header text, then records of nine floats and (40-byte form) a colour.
struct ForestTestRecord {
    float x, y, z, a, b, g, sx, sy, sz;
    uint32_t light;
};
inline std::string ForestTest_Image(const std::string& header, const std::vector<ForestTestRecord>& records,
                                    bool withLight) {
    std::vector<uint8_t> out(4 + header.size());
    Byte_WriteU32LE(out.data(), uint32_t(header.size()));
    std::memcpy(out.data() + 4, header.data(), header.size());
    for (const ForestTestRecord& r : records) {
        for (float f : {r.x, r.y, r.z, r.a, r.b, r.g, r.sx, r.sy, r.sz}) {
            uint8_t b[4];
            Byte_WriteF32LE(b, f);
            out.insert(out.end(), b, b + 4);
        }
        if (withLight) {
            uint8_t b[4];
            Byte_WriteU32LE(b, r.light);
            out.insert(out.end(), b, b + 4);
        }
    }
    return std::string(out.begin(), out.end());
}

inline const std::string& ForestTest_OldHeader() {
    static const std::string header = std::string(60, '*') + "\nWoodland Data Maker\nTessavoor woodland format\n" +
                                      "Version: 2.1\nOutput: tree record set\n" + std::string(64, '*') + "\n";
    return header;
}

class ForestTest : public RigidTest {
protected:
    std::filesystem::path dir, oldDir;
    tv::FixtureModel treeModel;
    VirModel* tree = nullptr;

    // The game's registrations too: the ground evaluation's event is one of
    // the game's object messages. They read the weapons archive of the
    // working folder, the test's own.
    ForestTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES | tv::ENGINE_GAME; }
    void SetUp() override {
        oldDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_forest_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        tv::ProvideWeaponsArchive(".");
        RigidTest::SetUp();
        File_RegisterAlias("MISSION:", "LOCAL:");
        Game_SetCurrentWorld(world);
        // A level square 8 m wide at z = 0 whose normal points up, and a tip 4 m above (the height).
        treeModel.Build({{-16384, -16384, 0}, {16384, -16384, 0}, {16384, 16384, 0}, {-16384, 16384, 0}, {0, 0, 16384}},
                        {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}}, {{-1, 2}}, {}, 23170.0f);
        tree = MTP_NewVirModel("tree");
        tree->levels[0] = &treeModel.level;
        tree->levelCount = 1;
    }
    void TearDown() override {
        Game_SetCurrentWorld(nullptr);
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        RigidTest::TearDown();
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }
    // A forest of the tree model over an area (metres), updated once.
    Forest* NewForest(float area = 100.0f, int32_t count = 0, Vec3d position = {0, 0, 0}) {
        Forest* f = reinterpret_cast<Forest*>(Task_Create(Forest_GetTypeID(), nullptr, nullptr));
        made.push_back(Task_NewRef(&f->model.base.obj.task));
        std::strcpy(f->modelName, "tree");
        f->areaSize = area;
        f->treeCount = count;
        f->position = position;
        Update(f);
        return f;
    }
    static void Update(Forest* f) { Task_SendEvent(&f->model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr); }
    static void Press(Forest* f, uint8_t Forest::*button) {
        f->*button = 1;
        Update(f);
        f->*button = 0;
    }
    bool Warned(const std::string& needle) {
        for (const std::string& w : reports().warnings) {
            if (w.find(needle) != std::string::npos) return true;
        }
        return false;
    }
};
