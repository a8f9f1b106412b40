// tessavoor-tool world, run as a separate program in a game folder with the
// sample materials.
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolWorldTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        tv::WriteWholeFile("level/objects.qsc", "Task_New(1, \"Static\", \"\");\n");
    }
};

TEST_F(ToolWorldTest, InsertsTracesAFrameAndMaterials) {
    tv::ToolRun run = tv::RunTool(
        "world level/objects.qsc --insert 100,100,100,0 --insert 5000,5000,60000,10 "
        "--trace '0,0,0,1000,0,0;5,5,5,5,5,-100' --vtrace 1,1,1,-50 --los 0,0,0,10,10,10 "
        "--material 0,0,0 --frame 0,0,-100000,0,0,0 --materials --remove 4094 --stats");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "id 4095\n"
              "id 4094\n"
              "miss 1000 0 0\n"
              "miss 5 5 -100\n"
              "miss 1 1 -49\n"
              "sight 1 1 -1\n"
              "material -1\n"
              "frame queued 2 free 8000\n"
              "material 0 Default 0 1 0\n"
              "material 1 Unassigned 0 1 0\n"
              "material 2 Water 0 0 1\n"
              "material 3 Concrete 0 1 0\n"
              "material 4 Glass 0.5 1 0\n"
              "removed 4094 1\n"
              "stats traces 3 segments 4 sights 1 nodes 18 free 3482\n");
}

TEST_F(ToolWorldTest, BadOptionsFail) {
    struct Case {
        const char* arguments;
        int status;
        const char* error;
    } cases[] = {
        {"world level/objects.qsc --insert 1,2,3", 2, "--insert needs X,Y,Z,R"},
        {"world level/objects.qsc --trace '0,0,0,1,1,1;2'", 2, "--trace needs"},
        {"world level/objects.qsc --move 7,1,1,1,1", 1, "no object with id 7,1,1,1,1"},
        {"world level/objects.qsc --bogus 1", 2, "unknown option: --bogus"},
        {"world missing.qsc", 1, "Couldn't load object file: missing.qsc"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << "\n" << run.err;
    }
    std::filesystem::remove("material/material.qsc");
    tv::ToolRun run = tv::RunTool("world level/objects.qsc");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("GameMaterial_LoadParameters: Couldn't load script"), std::string::npos) << run.err;
}

}  // namespace
