// Test support for the navigation-graph suites: the program's start-up once
// for the whole test program, in a private game folder whose MISSION: is the
// folder itself; graphs made under one root task; and a writer of graph-file
// bytes that follows the file format's own rules (typed values, the name
// hash), so that the engine's reader and writer are checked against the
// format rather than against themselves.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ai/graph.h"
#include "app/startup.h"
#include "core/byteorder.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "game_folder.h"
#include "temp_dir.h"

namespace tv {

class GraphEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_graph_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        ProvideRequiredScripts(".");
        std::filesystem::create_directories("graphs");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        InstallCaptureHandlers();
        File_RegisterAlias("MISSION:", "LOCAL:");
    }
    void TearDown() override {
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path oldDir_, dir_;
};

// Graphs under one root task, deleted after each case.
class GraphTestBase : public ::testing::Test {
protected:
    void SetUp() override { root = Task_Create(QTask_GetTypeID(), nullptr, nullptr); }
    void TearDown() override {
        Task_Delete(root);
        for (int id : usedIds) LevelQTaskID_ClearDefinedFlag(id);
    }
    // A graph with the LevelQTaskID (its file is "graphs/graph<id>.dat" in the game folder).
    Graph* NewGraph(int levelId, QTask* parent = nullptr) {
        Graph* g = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), parent != nullptr ? parent : root, nullptr));
        if (levelId >= 0) {
            LevelQTaskID_Define(&g->task, levelId);
            usedIds.push_back(levelId);
        }
        return g;
    }
    GraphNodeRecord* Node(Graph* g, int id, double x, double y, double z = 0.0, const char* criteria = "",
                          float radius = 1.0f) {
        Vec3d p{x, y, z};
        return Graph_CreateNode(criteria, g, id, &p, 0.0f, radius, nullptr, 0.0f, 0);
    }
    static std::string FilePath(int levelId) { return "graphs/graph" + std::to_string(levelId) + ".dat"; }
    QTask* root = nullptr;
    std::vector<int> usedIds;
};

// Graph-file bytes written by the format's rules.
struct GraphBytes {
    std::string b;

    // The sum of each upper-cased character (signed) times a 16-bit weight from 1, growing by 317.
    static uint32_t Hash(const std::string& name) {
        uint32_t hash = 0;
        uint16_t weight = 1;
        for (char c : name) {
            if (c >= 'a' && c <= 'z') c = char(c - 32);
            hash += uint32_t(int32_t(static_cast<signed char>(c)) * int32_t(weight));
            weight = uint16_t(weight + 317);
        }
        return hash;
    }
    GraphBytes& Byte(uint8_t v) {
        b.push_back(char(v));
        return *this;
    }
    GraphBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; i++) Byte(uint8_t(v >> (8 * i)));
        return *this;
    }
    GraphBytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    GraphBytes& F64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; i++) Byte(uint8_t(v >> (8 * i)));
        return *this;
    }
    GraphBytes& Magic() { return Byte(0xCC).Byte(0xDD).Byte(0xEE).Byte(0xFF); }
    // Typed values.
    GraphBytes& Int(int32_t v) { return Byte(5).U32(uint32_t(v)); }
    GraphBytes& Real(float f) { return Byte(6).F32(f); }
    GraphBytes& Vec(double x, double y, double z) { return Byte(8).F64(x).F64(y).F64(z); }
    GraphBytes& Text(const std::string& t) {
        Byte(9).Byte(uint8_t(t.size() + 1));
        b += t;
        return Byte(0);
    }
    // A field's head: its name's hash (type 4) and its value's type (type 0).
    GraphBytes& Head(const std::string& name, uint8_t type) { return Byte(4).U32(Hash(name)).Byte(0).Byte(type); }
    GraphBytes& FieldInt(const std::string& name, int32_t v) { return Head(name, 5).Int(v); }
    GraphBytes& FieldReal(const std::string& name, float v) { return Head(name, 6).Real(v); }
    GraphBytes& FieldVec(const std::string& name, double x, double y, double z) { return Head(name, 8).Vec(x, y, z); }
    GraphBytes& FieldText(const std::string& name, const std::string& t) { return Head(name, 9).Text(t); }
    GraphBytes& NodeFields(int32_t id, double x, double y, double z, const std::string& criteria, float radius = 1.0f,
                           float light = 0.0f, int32_t onTerrain = 0, float gamma = 0.0f) {
        FieldInt("nNodeID", id).FieldVec("tNodePosition", x, y, z).FieldReal("vNodeGamma", gamma);
        FieldReal("vNodeRadius", radius).FieldInt("nNodeMaterial", -1).FieldReal("vNodeLightValue", light);
        return FieldInt("nNodeOnTerrain", onTerrain).FieldText("nNodeCriteria", criteria);
    }
    GraphBytes& LinkFields(int32_t a, int32_t c, int32_t type) {
        return FieldInt("nLinkID1", a).FieldInt("nLinkID2", c).FieldInt("eLinkType", type);
    }
};

}  // namespace tv
