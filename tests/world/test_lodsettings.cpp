// Level-of-detail settings and their containers.
#include <gtest/gtest.h>

#include "core/mem.h"
#include "level_test.h"
#include "render/mtp.h"

namespace {

// Keeps the global LODSettings_Values from leaking between tests: SetUp copies it and TearDown
// puts it back. The helpers build containers and settings whose fields are written directly, so a
// test must send Update or call LoadFile itself to have them take effect.
class LodSettings : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        saved = LODSettings_Values;
    }
    void TearDown() override {
        // The tasks go while the level still exists, and the values are restored afterwards, so a
        // change made during deletion would not last.
        Task_DeleteChildren(level);
        LODSettings_Values = saved;
        LevelTest::TearDown();
    }
    QTask* NewContainer(const char* path) {
        // Created with no file to load, then pointed at the one the test gives.
        tv::WriteWholeFile("lod.qsc", "");
        QTask* c = Task_Create(ModelLODSettingsContainer_GetTypeID(), level, nullptr);
        // Writing the path loads nothing; tests that want the file call
        // ModelLODSettingsContainer_LoadFile.
        std::snprintf(reinterpret_cast<ModelLODSettingsContainer*>(c)->path, 256, "%s", path);
        return c;
    }
    // Spreads the list over the fields: the first four values go to lod and a fifth to cutoff, so
    // {100, 50, 200, 10, 0} ends with cutoff 0. A shorter list leaves the remaining fields as they
    // were created.
    ModelLODSettings* NewSettings(QTask* container, const char* model, std::initializer_list<float> d) {
        ModelLODSettings* s = New<ModelLODSettings>(ModelLODSettings_GetTypeID(), container);
        std::snprintf(s->model, sizeof(s->model), "%s", model);
        int i = 0;
        for (float v : d) {
            if (i < 4) s->lod[i] = v; else s->cutoff = v;
            i++;
        }
        return s;
    }
    LODSettingsValues saved;
};

TEST_F(LodSettings, DistancesBecomeNonDecreasing) {
    QTask* c = NewContainer("lod.qsc");
    ModelLODSettings* s = NewSettings(c, "box  ", {100, 50, 200, 10, 0});
    Update(&s->task);
    // Each distance is raised to the largest before it: 50 becomes 100, 10 becomes 200, and the
    // cutoff 0 also becomes 200.
    const float expected[5] = {100, 100, 200, 200, 200};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(s->lod[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(s->cutoff, expected[4]);
    EXPECT_STREQ(s->model, "box") << "trailing blanks go";
}

TEST_F(LodSettings, NameDifferingOnlyInCaseIsRefused) {
    QTask* c = NewContainer("lod.qsc");
    ModelLODSettings* first = NewSettings(c, "Box", {1, 2, 3, 4, 5});
    Update(&first->task);
    ModelLODSettings* second = NewSettings(c, "BOX", {100, 50, 200, 10, 0});
    reports().warnings.clear();
    Update(&second->task);
    // An update that went on would have raised this 50 to 100, as in the test above.
    EXPECT_FLOAT_EQ(second->lod[1], 50) << "refused before anything is made of it";
    ASSERT_EQ(reports().warnings.size(), 1u);
    EXPECT_NE(reports().warnings[0].find("already exist"), std::string::npos);
    EXPECT_EQ(ModelLODSettings_Find(c, "Box", nullptr), &first->task);
    // The settings are held as "Box", so the refusal of "BOX" cannot rest on this lookup and needs
    // its own comparison without case.
    EXPECT_EQ(ModelLODSettings_Find(c, "box", nullptr), nullptr) << "the lookup itself is exact";
}

TEST_F(LodSettings, GlobalSettingsPublishScaledValues) {
    LODSettings* g = New<LODSettings>(LODSettings_GetTypeID());
    g->firstSwitch[1] = 50.0f;
    g->cutoff[2] = 1000.0f;
    Update(&g->task);
    // Both values come out divided by 50: 50 / 50 = 1 here and 1000 / 50 = 20 for the cutoff.
    EXPECT_FLOAT_EQ(LODSettings_Values.firstSwitch[1], 1.0f);
    EXPECT_FLOAT_EQ(LODSettings_Values.cutoff[2], 20.0f);
    // The test sets neither of these two, so they check what a newly created task publishes: 4 *
    // 4096 = 16384 for the radius.
    EXPECT_FLOAT_EQ(LODSettings_Values.idealRadius, 4.0f * 4096.0f);
    EXPECT_FLOAT_EQ(LODSettings_Values.radiusInfluence, 1.0f);
}

TEST_F(LodSettings, ContainerLoadsItsFile) {
    // The file declares just the model and one distance, so 12 lands in lod[0].
    tv::WriteWholeFile("mine.qsc",
                       "Task_DeclareParameters(\"ModelLODSettings\", \"Model\", \"String16\", \"Distance to LOD 2\", "
                       "\"Real32\");\n"
                       "Task_New(-1, \"ModelLODSettings\", \"\", \"post\", 12);\n");
    // The LOCAL: prefix has to lead to the file just written in the working folder.
    QTask* c = NewContainer("LOCAL:mine.qsc");
    ModelLODSettingsContainer_LoadFile(c);
    QTask* s = ModelLODSettings_Find(c, "post", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(reinterpret_cast<ModelLODSettings*>(s)->lod[0], 12.0f);
    EXPECT_EQ(ModelLODSettingsContainer_GetCurrent(), c);
}

// The path names a script that is run: only the game's own folders.
TEST_F(LodSettings, UnsafePathsAreRefused) {
    tv::WriteWholeFile("sub/x.qsc", "Task_New(-1, \"ModelLODSettings\", \"\");\n");
    // These cover a leading parent step, one in the middle, an absolute path, a prefix that is not
    // allowed, and backslashes as separators.
    for (const char* path : {"../x.qsc", "sub/../../x.qsc", "/etc/passwd", "REMOTE:x.qsc", "sub\\..\\x.qsc"}) {
        QTask* c = NewContainer(path);
        // Creating the container may report too, so the list is cleared just before the load and
        // the refusal must be the single entry.
        reports().warnings.clear();
        ModelLODSettingsContainer_LoadFile(c);
        EXPECT_EQ(Task_GetFirstChild(c), nullptr) << path;
        ASSERT_EQ(reports().warnings.size(), 1u) << path;
        EXPECT_NE(reports().warnings[0].find("refused"), std::string::npos) << path;
        Task_Delete(c);
    }
    // Only the lack of a warning is checked here; nothing requires the file to exist or to yield
    // children.
    QTask* ok = NewContainer("MISSION:x.qsc");
    reports().warnings.clear();
    ModelLODSettingsContainer_LoadFile(ok);
    EXPECT_TRUE(reports().warnings.empty()) << "MISSION: is allowed";
}

TEST_F(LodSettings, PathCheckTable) {
    // The accepted prefixes are passed in with their count, so the check itself is not tied to
    // these two.
    static const char* const both[] = {"LOCAL:", "MISSION:"};
    struct Case {
        const char* path;
        int ok;
    } cases[] = {{"lod.qsc", 1},        {"LOCAL:grab", 1},  {"local:a/b", 1}, {"MISSION:lod.qsc", 1},
                 {"a/..b/c", 1},        {"..", 0},          {"a/..", 0},      {"C:\\x", 0},
                 {"LOCAL:/abs", 0},     {"\\x", 0},         {"RAM:x", 0}};
    // Two dots count only as a whole path part, so "a/..b/c" passes and "a/.." fails. Prefixes
    // match without case, and what follows one must still be relative, so "LOCAL:/abs" fails.
    for (const Case& c : cases) EXPECT_EQ(File_IsConfinedPath(c.path, both, 2), c.ok) << c.path;
}

}  // namespace
