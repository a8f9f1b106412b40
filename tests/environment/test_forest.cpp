// Forests: planting, the data file in both forms, the k-d tree, the queries
// per candidate tree with rain falling through, and the near-first draw walk.
#include <algorithm>
#include "engine_start.h"
#include <cmath>
#include <random>

#include "core/levelid.h"
#include "environment/rain.h"
#include "forest_test.h"
#include "render/meshrender.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "world/worldquery.h"

namespace {

int32_t Depth(const ForestKdNode* node) {
    if (node == nullptr) return -1;
    return 1 + std::max(Depth(node->lower), Depth(node->upper));
}

// Every node's subtree keeps the k-d order and its z range covers its trees.
bool Ordered(const ForestKdNode* node, int depth, float height) {
    if (node == nullptr) return true;
    const int axis = depth & 1;
    auto key = [axis](const ForestTree* t) { return axis == 0 ? t->position.x : t->position.y; };
    const float split = key(node->tree);
    bool ok = node->minZ <= node->tree->position.z && node->maxZ >= node->tree->position.z + node->tree->scale.z * height;
    std::vector<const ForestKdNode*> stack;
    for (const ForestKdNode* side : {node->lower, node->upper}) {
        if (side != nullptr) stack.push_back(side);
        while (!stack.empty()) {
            const ForestKdNode* n = stack.back();
            stack.pop_back();
            ok = ok && (side == node->lower ? key(n->tree) <= split : key(n->tree) >= split);
            ok = ok && n->minZ >= node->minZ && n->maxZ <= node->maxZ;
            if (n->lower) stack.push_back(n->lower);
            if (n->upper) stack.push_back(n->upper);
        }
    }
    return ok && Ordered(node->lower, depth + 1, height) && Ordered(node->upper, depth + 1, height);
}

}  // namespace

// "Area size" 100 and density 0.02 plant 200 trees inside the square: identity
// orientation, scale 1, white light, at z 2048000; the k-d tree holds them all.
TEST_F(ForestTest, RandomizeAreaPlantsAreaTimesDensityTimesArea) {
    Forest* f = NewForest(100.0f);
    EXPECT_NEAR(f->modelRadius, 23170.5f, 0.5f);
    EXPECT_FLOAT_EQ(f->modelHeight, 16384.0f);
    f->density = 0.02f;
    Press(f, &Forest::randomize);
    ASSERT_EQ(f->treeCount, 200);
    const float half = 100.0f * 2048.0f;
    for (int32_t i = 0; i < f->treeCount; i++) {
        const ForestTree& t = f->trees[i];
        EXPECT_LE(std::fabs(t.position.x), half);
        EXPECT_LE(std::fabs(t.position.y), half);
        EXPECT_EQ(t.position.z, FOREST_RANDOM_Z);
        EXPECT_EQ(t.scale.x, 1.0f);
        EXPECT_EQ(t.scale.z, 1.0f);
        EXPECT_EQ(t.orientation.m[0], 1.0f);
        EXPECT_EQ(t.orientation.m[4], 1.0f);
        EXPECT_EQ(t.light, 0x00FFFFFFu);
    }
    EXPECT_EQ(f->kdDepth, 7) << "a balanced tree of 200 trees is 8 levels";
    EXPECT_EQ(Depth(f->kdRoot), f->kdDepth);
    EXPECT_TRUE(Ordered(f->kdRoot, 0, f->modelHeight));
    EXPECT_FLOAT_EQ(f->kdRoot->minZ, FOREST_RANDOM_Z);
    EXPECT_FLOAT_EQ(f->kdRoot->maxZ, FOREST_RANDOM_Z + 16384.0f);
    // The generator is never reseeded: a second press plants other trees.
    const Vec3 first = f->trees[0].position;
    Press(f, &Forest::randomize);
    EXPECT_NE(f->trees[0].position.x, first.x);
}

// A version 3.0 file written and read back gives the same trees.
TEST_F(ForestTest, DataFileRoundTrip) {
    Forest* f = NewForest(100.0f);
    f->density = 0.002f;
    Press(f, &Forest::randomize);
    ASSERT_EQ(f->treeCount, 20);
    Matrix_FromAngles(&f->trees[3].orientation, 0.25f, 0.5f, 1.5f);
    f->trees[3].scale = {1.5f, 2.0f, 0.5f};
    f->trees[3].light = 0x00123456u;
    ASSERT_EQ(Forest_WriteFile(f), 1);
    const std::string bytes = tv::ReadWholeFile(dir / ("forest_" + std::to_string(f->levelId) + ".dat"));
    ASSERT_EQ(bytes.size(), 4u + 10u + 20u * 40u);
    EXPECT_EQ(bytes.substr(0, 14), std::string("\x0a\0\0\0\nVer. 3.0\n", 14));

    Forest* g = NewForest(100.0f);
    g->treeCount = 20;
    Forest_AllocTrees(g, 20);
    ASSERT_EQ(Forest_ReadFile(g, f->fileName), 1);
    ASSERT_EQ(g->treeCount, 20);
    for (int32_t i = 0; i < 20; i++) {
        EXPECT_EQ(g->trees[i].position.x, f->trees[i].position.x);
        EXPECT_EQ(g->trees[i].position.y, f->trees[i].position.y);
        EXPECT_EQ(g->trees[i].light, f->trees[i].light);
        EXPECT_EQ(g->trees[i].scale.y, f->trees[i].scale.y);
        for (int k = 0; k < 9; k++) EXPECT_NEAR(g->trees[i].orientation.m[k], f->trees[i].orientation.m[k], 1e-5f);
    }
}

// Reading keeps to what both the tree count and the file hold; the older
// form keeps each tree's light; a file too small for its header is ignored.
TEST_F(ForestTest, ReadTakesWhatCountAndFileHold) {
    std::vector<ForestTestRecord> twelve;
    for (int i = 0; i < 12; i++) twelve.push_back({float(i * 100), 5, 7, 0, 0, 0, 1, 1, 2, 0x00010203u + i});
    const std::string v3 = ForestTest_Image("\nVer. 3.0\n", twelve, true);
    const std::string old = ForestTest_Image(ForestTest_OldHeader(), twelve, false);
    struct Case {
        const char* what;
        std::string image;
        int32_t count;
        int read;
        int32_t after;
        uint32_t light;  // of the first tree after reading
    } cases[] = {
        {"12 records into 20", v3, 20, 1, 12, 0x00010203u},
        {"12 records into 5", v3, 5, 1, 5, 0x00010203u},
        {"older form keeps the light", old, 12, 1, 12, 0x00FFFFFFu},
        {"records cut short", v3.substr(0, v3.size() - 3), 12, 1, 11, 0x00010203u},
        {"empty header is the newer form", ForestTest_Image("", twelve, true), 12, 1, 12, 0x00010203u},
        {"header prefix of the newer text", ForestTest_Image("\nVer", twelve, true), 12, 1, 12, 0x00010203u},
        {"header only", v3.substr(0, 14), 12, 0, 12, 0x00FFFFFFu},
        {"shorter than 4 + L", v3.substr(0, 10), 12, 0, 12, 0x00FFFFFFu},
        {"four bytes", v3.substr(0, 4), 12, 0, 12, 0x00FFFFFFu},
        {"L past the file", std::string("\xff\xff\xff\x7f", 4) + v3.substr(4), 12, 0, 12, 0x00FFFFFFu},
        {"no trees asked", v3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::WriteWholeFile(dir / "forest_in.dat", c.image);
        Forest* f = NewForest();
        f->treeCount = c.count;
        Forest_AllocTrees(f, c.count);
        EXPECT_EQ(Forest_ReadFile(f, "MISSION:forest_in.dat"), c.read);
        EXPECT_EQ(f->treeCount, c.after);
        if (c.after > 0) {
            EXPECT_EQ(f->trees[0].light, c.light);
            if (c.read) {
                EXPECT_EQ(f->trees[c.after - 1].position.x, float((c.after - 1) * 100));
                EXPECT_EQ(f->trees[0].scale.z, 2.0f);
            }
        }
    }
}

// A header of neither form, or longer than a stored text, is fatal.
TEST_F(ForestTest, UnknownHeaderIsFatal) {
    std::vector<ForestTestRecord> one{{0, 0, 0, 0, 0, 0, 1, 1, 1, 0}};
    for (const std::string& header : {std::string("\nVer. 4.0\n"), std::string("\nVer. 3.0\n!"),
                                      ForestTest_OldHeader() + "x"}) {
        tv::WriteWholeFile(dir / "forest_bad.dat", ForestTest_Image(header, one, true));
        Forest* f = NewForest();
        f->treeCount = 1;
        Forest_AllocTrees(f, 1);
        EXPECT_FATAL(Forest_ReadFile(f, "MISSION:forest_bad.dat"), "Forest data file MISSION:forest_bad.dat version unknown");
    }
}

// The build drops trees outside the square (x = area x 2048 + 1) and keeps the edge.
TEST_F(ForestTest, BuildDropsTreesOutsideTheSquare) {
    Forest* f = NewForest(100.0f);
    f->treeCount = 4;
    Forest_AllocTrees(f, 4);
    const float edge = 100.0f * 2048.0f;
    f->trees[0].position = {edge + 1.0f, 0, 0};
    f->trees[1].position = {edge, -edge, 0};
    f->trees[2].position = {0, -edge - 1.0f, 0};
    f->trees[3].position = {5, 6, 7};
    Forest_BuildKdTree(f);
    ASSERT_EQ(f->treeCount, 2);
    EXPECT_EQ(f->trees[0].position.x, edge);
    EXPECT_EQ(f->trees[1].position.z, 7.0f);
    // A smaller area rebuilds at the next update and drops what now lies outside.
    f->areaSize = 1.0f;
    Update(f);
    EXPECT_EQ(f->treeCount, 1);
    EXPECT_EQ(Depth(f->kdRoot), 0);
}

// A tree count from an object file above 1,000,000 is refused with a message.
TEST_F(ForestTest, HugeTreeCountIsRefused) {
    Forest* f = NewForest();
    f->treeCount = 2000000000;
    Update(f);
    EXPECT_EQ(f->treeCount, 0);
    EXPECT_TRUE(Warned("Number of trees"));
}

/*
Rain falls through the forest: the forest answers GetNextZEvaluate with
"not ground" for a Rain task only, and every other vertical probe stops on
the tree's top; a segment trace is answered by the forest itself.
*/
TEST_F(ForestTest, RainFallsThroughOtherProbesStop) {
    // The evaluation reads only the asker's type: a bare header of the rain type stands for a rain.
    QTask rainHeader{};
    rainHeader.type = Rain_GetTypeID();
    QTask* rain = &rainHeader;
    QTask* walker = Task_Create(QTask_GetTypeID(), nullptr, nullptr);

    Forest* f = NewForest(100.0f, 0, {409600, 0, 1000});
    f->treeCount = 1;
    Forest_AllocTrees(f, 1);
    f->trees[0].position = {8192, 0, 4096};
    Forest_BuildKdTree(f);

    const Vec3d start{409600 + 8192, 0, 1000000};
    const double down = -2000000.0;
    struct Probe {
        QTask* asker;
        bool stops;
    } probes[] = {{rain, false}, {walker, true}, {nullptr, true}};
    for (const Probe& p : probes) {
        GroundEvaluateRecord record{1, p.asker};
        TraceResult r{};
        r.point = {start.x, start.y, start.z + down};
        World_TraceVertical(world, &r, &start, 1, &down, ObjMsg_GetGetNextZEvaluateEvent(), &record, 0xFFFFFFFFu);
        EXPECT_EQ(r.hit != 0, p.stops);
        if (p.stops) {
            EXPECT_NEAR(r.point.z, 1000 + 4096, 1.0);
            EXPECT_EQ(r.object, &f->model.base.obj.task) << "answers are the forest's";
        }
    }
    // Beside the tree the probe finds nothing.
    const Vec3d beside{409600 + 8192 + 40000, 0, 1000000};
    TraceResult miss{};
    World_TraceVertical(world, &miss, &beside, 1, &down, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(miss.hit, 0);

    Vec3d from{start.x, 0, 100000}, to{start.x, 0, -100000};
    TraceResult line{};
    line.point = to;
    World_TraceLines(world, &from, &to, &line, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(line.hit, 1);
    EXPECT_EQ(line.object, &f->model.base.obj.task);
    SightResult sight{};
    EXPECT_FALSE(World_LineOfSight(world, &from, &to, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu, WORLDQUERY_LOS_OBJECTS,
                                   &sight));

    Task_Delete(walker);
}

// The data file is written when the forest goes without one; with skip-save set it is not.
TEST_F(ForestTest, DeleteWritesAMissingDataFile) {
    Forest* f = NewForest(100.0f);
    f->density = 0.001f;
    Press(f, &Forest::randomize);
    ASSERT_EQ(f->treeCount, 10);
    const std::string name = "forest_" + std::to_string(LevelQTaskID_Find(&f->model.base.obj.task)) + ".dat";
    Task_Delete(&f->model.base.obj.task);
    EXPECT_EQ(std::filesystem::file_size(dir / name), 4u + 10u + 400u);
    std::filesystem::remove(dir / name);

    Forest* g = NewForest(100.0f);
    g->density = 0.001f;
    Press(g, &Forest::randomize);
    g->skipSave = 1;
    Task_Delete(&g->model.base.obj.task);
    EXPECT_FALSE(std::filesystem::exists(dir / name));
}

/*
The older file of the first live forest ("forest1.dat") is converted at the
first update: the data file is written and read back before the older file
goes; when the data file cannot be written the older file stays.
*/
TEST_F(ForestTest, OlderFileIsConvertedOnlyAfterAVerifiedWrite) {
    std::vector<ForestTestRecord> three;
    for (int i = 0; i < 3; i++) three.push_back({float(i * 4096), 0, 0, 0, 0, 0.5f, 1, 1, 1, 0});
    const std::string image = ForestTest_Image(ForestTest_OldHeader(), three, false);
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "data file blocked" : "data file written");
        tv::WriteWholeFile(dir / "forest1.dat", image);
        Forest* f = reinterpret_cast<Forest*>(Task_Create(Forest_GetTypeID(), nullptr, nullptr));
        made.push_back(Task_NewRef(&f->model.base.obj.task));
        ASSERT_EQ(f->oldFilePresent, 1);
        const std::filesystem::path data = dir / ("forest_" + std::to_string(f->levelId) + ".dat");
        if (blocked) std::filesystem::create_directory(data);  // a folder where the file would go
        std::strcpy(f->modelName, "tree");
        f->treeCount = 3;
        Update(f);
        EXPECT_EQ(f->treeCount, 3);
        EXPECT_EQ(f->oldFilePresent, 0);
        EXPECT_NEAR(f->trees[2].position.x, 8192.0f, 0.0f);
        EXPECT_EQ(std::filesystem::exists(dir / "forest1.dat"), blocked);
        if (!blocked) {
            EXPECT_EQ(std::filesystem::file_size(data), 4u + 10u + 3u * 40u);
            std::filesystem::remove(data);
        } else {
            std::filesystem::remove(data);
        }
        f->skipSave = 1;
        Task_Delete(&f->model.base.obj.task);
    }
}

// --- Drawing ------------------------------------------------------------------------------------

namespace {

struct DrawnTree {
    int32_t command;
    int32_t mode;
    Vec3d position;
    uint32_t light;
};
std::vector<DrawnTree> g_drawn;
int RecordDraw(void* argument) {
    const ForestCommand* c = static_cast<const ForestCommand*>(argument);
    g_drawn.push_back({c->command, c->mode, c->tree->model.base.obj.position, c->light});
    return 1;
}

}  // namespace

class ForestDrawTest : public ForestTest {
protected:
    int32_t mode = -1;
    TransContext view{};
    void SetUp() override {
        ForestTest::SetUp();
        mode = RenderMode_Create("forest-test");
        RenderMode_Select(mode);
        RenderMode_SetMethod(mode, MeshRender_GetDrawForest(), RecordDraw);
        g_drawn.clear();
        // Looking along +x from the origin: right = -y, down = -z, forward = +x; 90 degrees wide.
        const float rows[9] = {0, -1, 0, 0, 0, -1, 1, 0, 0};
        std::memcpy(view.rotation, rows, sizeof(rows));
        view.horizontalTangent = 1.0f;
        view.verticalTangent = 0.75f;
    }
    void TearDown() override {
        RenderMode_Deselect();
        ForestTest::TearDown();
    }
    std::vector<DrawnTree> Trees() const {
        std::vector<DrawnTree> out;
        for (const DrawnTree& d : g_drawn) {
            if (d.command == FOREST_COMMAND_TREE) out.push_back(d);
        }
        return out;
    }
};

/*
Mode 0 hands out the trees inside the view volume between a begin and an
end command, nearer trees before farther ones along the view axis; trees
behind the camera, beyond the cutoff or off to the side are left out.
*/
TEST_F(ForestDrawTest, NearFirstWalkOverTheViewVolume) {
    Forest* f = NewForest(200.0f);
    f->viewCutoff = 60.0f;
    Update(f);
    std::vector<Vec3> places;
    // Along the view axis, drifting sideways a little so that both split axes order them by distance.
    for (int i = -5; i <= 20; i++) places.push_back({float(i) * 4.0f * 4096.0f, float(i) * 256.0f, 0});
    places.push_back({40960, 100 * 4096, 0});   // far to the side
    f->treeCount = int32_t(places.size());
    Forest_AllocTrees(f, f->treeCount);
    for (int32_t i = 0; i < f->treeCount; i++) {
        f->trees[i].position = places[size_t(i)];
        f->trees[i].light = uint32_t(i);
    }
    Forest_BuildKdTree(f);
    view.position = {0, 0, 8192};
    Render_GetCamera()->frame++;
    Forest_Draw(f, &view, FOREST_MODE_NORMAL);
    ASSERT_GE(g_drawn.size(), 2u);
    EXPECT_EQ(g_drawn.front().command, FOREST_COMMAND_BEGIN);
    EXPECT_EQ(g_drawn.back().command, FOREST_COMMAND_END);
    const std::vector<DrawnTree> trees = Trees();
    EXPECT_EQ(int32_t(trees.size()), Forest_GetLastDrawCount());
    // In front up to the cutoff wedge (60 m on the axis, trees reaching into it count); the trees at
    // x = -4 m and 0 reach past the near plane with their radius; the tree off to the side is out.
    for (const DrawnTree& d : trees) {
        EXPECT_GE(d.position.x, -4.0 * 4096.0);
        EXPECT_LE(d.position.x, 68.0 * 4096.0);
    }
    EXPECT_GE(trees.size(), 18u);
    EXPECT_LE(trees.size(), 19u);
    // Trees ahead go out nearest first (a tree behind the camera's split may come later).
    std::vector<double> ahead;
    for (const DrawnTree& d : trees) {
        if (d.position.x >= 0.0) ahead.push_back(d.position.x);
    }
    EXPECT_TRUE(std::is_sorted(ahead.begin(), ahead.end())) << "near first";

    // Looking the other way sees the trees behind, nearest first too.
    const float back[9] = {0, 1, 0, 0, 0, -1, -1, 0, 0};
    std::memcpy(view.rotation, back, sizeof(back));
    g_drawn.clear();
    Render_GetCamera()->frame++;
    Forest_Draw(f, &view, FOREST_MODE_NORMAL);
    const std::vector<DrawnTree> behind = Trees();
    ASSERT_GE(behind.size(), 4u);
    std::vector<double> away;
    for (const DrawnTree& d : behind) {
        if (d.position.x <= 0.0) away.push_back(-d.position.x);
    }
    EXPECT_TRUE(std::is_sorted(away.begin(), away.end())) << "near first";
    // Mode 2 draws with the view last handed out, with the same trees.
    g_drawn.clear();
    Forest_Draw(f, nullptr, FOREST_MODE_ENVMAP);
    EXPECT_EQ(Trees().size(), behind.size());
    EXPECT_EQ(g_drawn.front().mode, FOREST_MODE_ENVMAP);
}

// The whole forest is skipped when it lies behind the camera's side view.
TEST_F(ForestDrawTest, ForestBehindTheCameraIsSkipped) {
    Forest* f = NewForest(10.0f);
    f->treeCount = 1;
    Forest_AllocTrees(f, 1);
    Forest_BuildKdTree(f);
    view.position = {100 * 4096, 0, 0};  // 100 m beyond the forest, looking further away along +x
    Render_GetCamera()->frame++;
    Forest_Draw(f, &view, FOREST_MODE_NORMAL);
    EXPECT_TRUE(g_drawn.empty());
    view.position = {-100 * 4096, 0, 0};  // 100 m before it, looking at it
    Render_GetCamera()->frame++;
    Forest_Draw(f, &view, FOREST_MODE_NORMAL);
    EXPECT_EQ(Trees().size(), 1u);
}

// "Update" recomputes the z ranges after trees moved; "Isotropic scaling"
// gives the X and Y ranges the Z range; the level factors past the model's
// last level take the value of factor 4.
TEST_F(ForestTest, UpdateButtonIsotropicScalingAndLevelFactors) {
    Forest* f = NewForest(100.0f);
    f->treeCount = 3;
    Forest_AllocTrees(f, 3);
    f->trees[1].position.z = 1000.0f;
    Forest_BuildKdTree(f);
    EXPECT_FLOAT_EQ(f->kdRoot->maxZ, 1000.0f + 16384.0f);
    f->trees[2].position.z = -500.0f;
    f->trees[2].scale.z = 3.0f;
    Press(f, &Forest::update);
    EXPECT_FLOAT_EQ(f->kdRoot->minZ, -500.0f);
    EXPECT_FLOAT_EQ(f->kdRoot->maxZ, -500.0f + 3.0f * 16384.0f);

    f->scaleRangeZ = 0.25f;
    f->isotropic = 1;
    tree->lodDistances[4] = 7.0f;
    Update(f);
    EXPECT_EQ(f->scaleRangeX, 0.25f);
    EXPECT_EQ(f->scaleRangeY, 0.25f);
    for (int i = 0; i < 5; i++) EXPECT_EQ(tree->lodDistances[i], 7.0f) << i;
}

// Trees far above the forest's position (on high ground, as the sample's
// stand near z 2,048,000) are found by traces that pass only near them: the
// forest is filed over its trees, not over its area about its position.
TEST_F(ForestTest, TracesFindTreesFarAboveTheForest) {
    Forest* f = NewForest(100.0f, 0, {409600, 0, 0});
    f->treeCount = 2;
    Forest_AllocTrees(f, 2);
    f->trees[0].position = {8192, 0, 2048000};
    f->trees[1].position = {-8192, 4096, -1500000};
    Forest_BuildKdTree(f);
    struct Case {
        double x, y, fromZ, toZ;
    } cases[] = {{409600 + 8192, 0, 2100000, 1500000}, {409600 - 8192, 4096, -1400000, -1600000}};
    for (const Case& c : cases) {
        Vec3d from{c.x, c.y, c.fromZ}, to{c.x, c.y, c.toZ};
        TraceResult line{};
        line.point = to;
        World_TraceLines(world, &from, &to, &line, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        EXPECT_EQ(line.hit, 1) << c.fromZ;
        EXPECT_EQ(line.object, &f->model.base.obj.task) << c.fromZ;
    }
}

namespace {

// A tree as the sample's: a trunk 0.5 m square and 4 m high with its top,
// under a crown of two crossing upright quads (3 m .. 9 m), each face given
// twice, once per side; one ordinary surface of material 2. Its sphere is the sample's.
void ForestGraze_BuildTree(tv::FixtureModel* model) {
    std::vector<Vec3> p;
    std::vector<tv::FixtureTriangle> t;
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, bool bothSides) {
        const uint16_t k = uint16_t(p.size());
        p.insert(p.end(), {a, b, c, d});
        t.push_back({{k, uint16_t(k + 2), uint16_t(k + 1)}, 0});
        t.push_back({{k, uint16_t(k + 3), uint16_t(k + 2)}, 0});
        if (bothSides) {
            t.push_back({{k, uint16_t(k + 1), uint16_t(k + 2)}, 0});
            t.push_back({{k, uint16_t(k + 2), uint16_t(k + 3)}, 0});
        }
    };
    const float w = 1024, h = 16384;
    quad({w, -w, 0}, {w, w, 0}, {w, w, h}, {w, -w, h}, false);
    quad({-w, w, 0}, {-w, -w, 0}, {-w, -w, h}, {-w, w, h}, false);
    quad({w, w, 0}, {-w, w, 0}, {-w, w, h}, {w, w, h}, false);
    quad({-w, -w, 0}, {w, -w, 0}, {w, -w, h}, {-w, -w, h}, false);
    quad({-w, -w, h}, {w, -w, h}, {w, w, h}, {-w, w, h}, false);
    const float r = 12288, lo = 12288, hi = 36864;
    quad({-r, 0, lo}, {r, 0, lo}, {r, 0, hi}, {-r, 0, hi}, true);
    quad({0, -r, lo}, {0, r, lo}, {0, r, hi}, {0, -r, hi}, true);
    model->Build(p, t, {{-1, 2}}, {}, 22152.6f);
    // The sphere about the middle of the tree, 4.5 m above its foot: the crown reaches 9.5 m from the origin.
    model->mesh.header.sphereCentre[2] = 18432.0f;
}

// A random point of a random triangle of the set, in the model's space, with the triangle's unit normal.
struct ForestGrazePoint {
    Vec3 at, normal;
};
ForestGrazePoint ForestGraze_PointOn(const CollisionSet* set, std::mt19937* rng, bool onEdge) {
    std::uniform_int_distribution<int> which(0, set->triangleCount - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const CollisionTriangle& tri = set->triangles[which(*rng)];
    Vec3 v[3];
    for (int k = 0; k < 3; k++) v[k] = {set->vertices[tri.v[k]].x, set->vertices[tri.v[k]].y, set->vertices[tri.v[k]].z};
    float a = unit(*rng), b = unit(*rng);
    if (a + b > 1.0f) a = 1.0f - a, b = 1.0f - b;
    if (onEdge) a = 0.0f;
    const Vec3 e1{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z}, e2{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
    Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    return {{v[0].x + a * e1.x + b * e2.x, v[0].y + a * e1.y + b * e2.y, v[0].z + a * e1.z + b * e2.z}, n};
}

}  // namespace

/*
Traces among crowded trees (turned, scaled unevenly, two standing in one
spot, crowns overlapping) answer field for field as when every tree is asked
in the k-d walk's order: segments through points on the trunks and crowns
(some on a triangle's edge) that run along the face within a small angle, or
pass beside it at a small distance, or come at it from anywhere. Sight lines
along the same segments are blocked, dimmed and given a material as when
every tree in their rectangle is asked.
*/
TEST_F(ForestTest, TracesAmongTreesAnswerAsEveryTreeAskedAtGrazingAngles) {
    tv::FixtureModel star;
    ForestGraze_BuildTree(&star);
    tree->levels[0] = &star.level;
    Forest* f = NewForest(40.0f, 0, {-300000, 150000, 50000});
    const int32_t count = 14;
    f->treeCount = count;
    Forest_AllocTrees(f, count);
    std::mt19937 place(77);
    std::uniform_real_distribution<float> spot(-40960.0f, 40960.0f), turn(0.0f, 6.2831853f), size(0.6f, 1.6f);
    for (int32_t i = 0; i < count; i++) {
        ForestTree& t = f->trees[i];
        t.position = {spot(place), spot(place), spot(place) * 0.1f};
        Matrix_FromAngles(&t.orientation, i % 3 == 0 ? 0.05f : 0.0f, 0.0f, turn(place));
        t.scale = i % 2 == 0 ? Vec3{1.0f, 1.0f, 1.0f} : Vec3{size(place), size(place), size(place)};
    }
    // Two trees in one spot and two a few units apart: their hits tie, or fall within the tolerance.
    f->trees[count - 1] = f->trees[0];
    f->trees[count - 2] = f->trees[1];
    f->trees[count - 2].position.x += 12.0f;
    f->trees[count - 2].position.y -= 7.0f;
    Forest_BuildKdTree(f);
    const CollisionSet* set = MeshCollision_GetSet(&star.mesh, 0);
    ASSERT_NE(set, nullptr);

    enum Approach { ALONG, BESIDE, ANYWHERE, INSIDE };
    struct Case {
        const char* what;
        uint32_t seed;
        Approach approach;
        float tilt;     // radians out of the face's plane (ALONG)
        float offset;   // units off the face (BESIDE)
        bool onEdge;    // the point on the triangle's edge
        int minimumHits;
    } cases[] = {
        {"in the face's plane", 1, ALONG, 0.0f, 0.0f, false, 50},
        {"a thousandth of a radian off the face", 2, ALONG, 1e-3f, 0.0f, false, 100},
        {"a hundredth of a radian off the face", 3, ALONG, 1e-2f, 0.0f, false, 100},
        {"a tenth of a radian, through an edge", 4, ALONG, 0.1f, 0.0f, true, 100},
        {"a unit beside the face", 5, BESIDE, 0.0f, 1.0f, false, 20},
        {"forty units beside the face", 6, BESIDE, 0.0f, 40.0f, false, 20},
        {"from anywhere", 7, ANYWHERE, 0.0f, 0.0f, false, 200},
        {"from anywhere, through an edge", 8, ANYWHERE, 0.0f, 0.0f, true, 200},
        // From the tree's upright axis at the height of a point on it (inside the trunk or where the
        // crown's boards cross) outwards.
        {"starting inside the tree", 9, INSIDE, 0.0f, 0.0f, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(c.seed);
        std::uniform_int_distribution<int32_t> pick(0, count - 1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), reach(4096.0f, 122880.0f);
        const int n = 512;
        std::vector<Vec3d> starts(n), ends(n);
        for (int k = 0; k < n; k++) {
            const ForestTree& t = f->trees[pick(rng)];
            ForestGrazePoint g = ForestGraze_PointOn(set, &rng, c.onEdge);
            const Vec3 local{g.at.x * t.scale.x, g.at.y * t.scale.y, g.at.z * t.scale.z};
            // The normal of the scaled face: the inverse scale on the model's normal.
            Vec3 n = {g.normal.x / t.scale.x, g.normal.y / t.scale.y, g.normal.z / t.scale.z};
            const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            n = Matrix_Transform(t.orientation, {n.x / nl, n.y / nl, n.z / nl});
            const Vec3 w = Matrix_Transform(t.orientation, local);
            Vec3d at{f->position.x + t.position.x + w.x, f->position.y + t.position.y + w.y,
                     f->position.z + t.position.z + w.z};
            Vec3 d{unit(rng), unit(rng), unit(rng)};
            if (c.approach != ANYWHERE) {
                // Into the face's plane, then tilted out of it by the case's angle.
                const float along = d.x * n.x + d.y * n.y + d.z * n.z;
                d = {d.x - along * n.x, d.y - along * n.y, d.z - along * n.z};
                const float dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                d = {d.x / dl, d.y / dl, d.z / dl};
                const float s = std::sin(c.tilt), co = std::cos(c.tilt);
                d = {d.x * co + n.x * s, d.y * co + n.y * s, d.z * co + n.z * s};
                const double off = (k % 2 == 0 ? 1.0 : -1.0) * c.offset;
                at = {at.x + off * n.x, at.y + off * n.y, at.z + off * n.z};
            }
            const double dl = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
            const double back = reach(rng), ahead = reach(rng);
            if (c.approach == INSIDE) {
                const Vec3 axis = Matrix_Transform(t.orientation, Vec3{0.0f, 0.0f, local.z});
                at = {f->position.x + t.position.x + axis.x, f->position.y + t.position.y + axis.y,
                      f->position.z + t.position.z + axis.z};
                starts[k] = at;
                ends[k] = {at.x + ahead * d.x / dl, at.y + ahead * d.y / dl, at.z + ahead * d.z / dl};
                continue;
            }
            starts[k] = {at.x - back * d.x / dl, at.y - back * d.y / dl, at.z - back * d.z / dl};
            ends[k] = {at.x + ahead * d.x / dl, at.y + ahead * d.y / dl, at.z + ahead * d.z / dl};
        }
        int hits = 0, differ = 0, blocked = 0;
        for (int first = 0; first < n; first += 256) {
            std::vector<TraceResult> fast(256), full(256);
            World_TraceLines(world, &starts[first], &ends[first], fast.data(), 256, WORLDQUERY_NO_TAG, nullptr,
                             0xFFFFFFFFu);
            World_SetExhaustiveTraces(1);
            World_TraceLines(world, &starts[first], &ends[first], full.data(), 256, WORLDQUERY_NO_TAG, nullptr,
                             0xFFFFFFFFu);
            World_SetExhaustiveTraces(0);
            for (int k = 0; k < 256; k++) {
                const TraceResult &a = fast[k], &b = full[k];
                hits += b.hit;
                const bool same = a.hit == b.hit && a.object == b.object && a.point.x == b.point.x &&
                                  a.point.y == b.point.y && a.point.z == b.point.z &&
                                  (!a.hit || (a.distance == b.distance && a.triangle == b.triangle &&
                                              a.nearTie == b.nearTie && a.normal.x == b.normal.x &&
                                              a.normal.y == b.normal.y && a.normal.z == b.normal.z &&
                                              a.localPoint.x == b.localPoint.x && a.localPoint.y == b.localPoint.y &&
                                              a.localPoint.z == b.localPoint.z && a.bary[0] == b.bary[0] &&
                                              a.bary[1] == b.bary[1] && a.backMaterial == b.backMaterial &&
                                              a.frontMaterial == b.frontMaterial));
                differ += !same;
                EXPECT_TRUE(same) << "segment " << first + k << ": " << a.hit << " " << a.distance << " against "
                                  << b.hit << " " << b.distance;
                // The sight line along the same segment: the trees it may cut answer as every tree asked.
                SightResult fastSight{}, fullSight{};
                const bool fastClear = World_LineOfSight(world, &starts[first + k], &ends[first + k],
                                                         WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu,
                                                         WORLDQUERY_LOS_OBJECTS, &fastSight);
                World_SetExhaustiveTraces(1);
                const bool fullClear = World_LineOfSight(world, &starts[first + k], &ends[first + k],
                                                         WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu,
                                                         WORLDQUERY_LOS_OBJECTS, &fullSight);
                World_SetExhaustiveTraces(0);
                blocked += !fullClear;
                EXPECT_EQ(fastClear, fullClear) << "sight " << first + k;
                EXPECT_EQ(fastSight.visibility, fullSight.visibility) << "sight " << first + k;
                EXPECT_EQ(fastSight.material, fullSight.material) << "sight " << first + k;
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GE(hits, c.minimumHits);
        // Most segments that hit a tree are sight lines it blocks.
        EXPECT_GE(blocked, c.minimumHits / 2);
    }
    tree->levels[0] = &treeModel.level;
}

/*
A tree stood on its foot reaches past its sphere's radius above its origin:
level shots across it hit the trunk low down and the crown's upright board
(x = 0) anywhere up to its top at 9 m, and pass over it above that.
*/
TEST_F(ForestTest, LevelShotsHitTheCrownUpToItsTop) {
    tv::FixtureModel star;
    ForestGraze_BuildTree(&star);
    tree->levels[0] = &star.level;
    Forest* f = NewForest(40.0f, 0, {-300000, 150000, 50000});
    f->treeCount = 1;
    Forest_AllocTrees(f, 1);
    f->trees[0].position = {8192, -4096, 0};
    Matrix_FromAngles(&f->trees[0].orientation, 0.0f, 0.0f, 0.0f);
    f->trees[0].scale = {1.0f, 1.0f, 1.0f};
    Forest_BuildKdTree(f);
    const double x = -300000 + 8192, y = 150000 - 4096 + 100, foot = 50000;
    struct Case {
        double height;  // above the foot
        int hit;
        double hitX;    // where the shot from -x meets the tree
    } cases[] = {
        {2.0 * 4096, 1, x - 1024},  // the trunk's face
        {5.0 * 4096, 1, x},         // the crown, above the trunk
        {7.5 * 4096, 1, x},         // the crown, above the sphere's radius from the foot
        {8.9 * 4096, 1, x},         // just under the crown's top
        {9.5 * 4096, 0, 0},         // over it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const Vec3d from{x - 40000, y, foot + c.height}, to{x + 40000, y, foot + c.height};
        for (int exhaustive = 0; exhaustive < 2; exhaustive++) {
            TraceResult line{};
            World_SetExhaustiveTraces(exhaustive);
            World_TraceLines(world, &from, &to, &line, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
            World_SetExhaustiveTraces(0);
            EXPECT_EQ(line.hit, c.hit) << exhaustive;
            if (c.hit) {
                EXPECT_NEAR(line.point.x, c.hitX, 1.0) << exhaustive;
                EXPECT_EQ(line.object, &f->model.base.obj.task) << exhaustive;
            }
        }
    }
    tree->levels[0] = &treeModel.level;
}
