// tessavoor-tool world on the level-logic sample: steps, the script
// debugger's console, the offered view and a shot through the viewport task;
// and tessavoor-tool objects writing a level with a world origin.
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolLogicTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
        for (const char* item : {"material", "physicsobj", "levels/world", "levels/logic"}) {
            std::filesystem::create_directories(std::filesystem::path(item).parent_path().empty()
                                                    ? "."
                                                    : std::filesystem::path(item).parent_path());
            std::filesystem::copy(data + item, item, std::filesystem::copy_options::recursive);
        }
        std::filesystem::copy(data + "magicobjconfig.qsc", "magicobjconfig.qsc");
    }
};

TEST_F(ToolLogicTest, SampleLevelRunsItsLogic) {
    tv::ToolRun run = tv::RunTool(
        "world levels/logic/objects.qsc --package world --steps 30 --console 'eval LevelTimer_5.nTick' --view "
        "--print 7");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("steps 30\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("30.000000\n"), std::string::npos) << "the timer counted every step: " << run.out;
    // The AnimCam aims from the lamp post at the box with the priority of its offer.
    EXPECT_NE(run.out.find("view 110000 100000 107168 1 409.600006 1 500 "), std::string::npos) << run.out;
    // The lift is halfway between its poses after 30 of 60 ticks.
    EXPECT_NE(run.out.find("object 7 MoveRigidObj position 90000 100000 106144 "), std::string::npos) << run.out;
}

// The shot goes through the viewport's world walk (objects queued near the
// box, one far away) and draws the level's models: from the south at eye
// height the box stands above the floor's horizon against the empty sky.
TEST_F(ToolLogicTest, ShotGoesThroughTheViewport) {
    tv::ToolRun run = tv::RunTool(
        "world levels/logic/objects.qsc --package world --display 320,240 "
        "--shot near.tga,100000,40000,104000,0,0,0 --shot far.tga,100000,-900000,104000,0,0,0 "
        "--shot box.tga,100000,80000,104000,-1.5708,0,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("display 320 240\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shot near.tga 320 240 6\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shot far.tga 320 240 1\n"), std::string::npos) << run.out;
    std::string image = tv::ReadWholeFile("box.tga");
    ASSERT_EQ(image.size(), 18u + 320 * 240 * 3);
    EXPECT_EQ(static_cast<uint8_t>(image[2]), 2);
    EXPECT_EQ(static_cast<uint8_t>(image[16]), 24);
    EXPECT_EQ(static_cast<uint8_t>(image[17]), 32);
    // Top row first: the pixel's three bytes, blue first; 0 where nothing was drawn.
    auto lit = [&](int x, int y) {
        size_t at = 18 + (static_cast<size_t>(y) * 320 + x) * 3;
        return static_cast<uint8_t>(image[at]) + static_cast<uint8_t>(image[at + 1]) +
               static_cast<uint8_t>(image[at + 2]);
    };
    EXPECT_GT(lit(160, 120), 0) << "the box's face above the horizon";
    EXPECT_EQ(lit(110, 120), 0) << "sky beside the box";
    EXPECT_EQ(lit(160, 60), 0) << "sky above the box";
    EXPECT_GT(lit(160, 200), 0) << "the floor";
}

TEST_F(ToolLogicTest, BadOptionsFail) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"--display 0,10", 2, "--display needs W,H"},
        {"--shot ,1,2", 2, "--shot needs FILE.tga"},
        {"--shot a.tga,1,2,3", 2, "--shot needs FILE.tga"},
        {"--load nosuch.qsc", 1, "Couldn't load object file: nosuch.qsc"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(std::string("world levels/logic/objects.qsc --package world ") + c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
}

TEST_F(ToolLogicTest, ObjectsKeepsTheOriginsPosition) {
    tv::WriteWholeFile("in.qsc",
                       "Task_DeclareParameters(\"Origo\", \"Position\", \"ObjectPos\");\n"
                       "Task_New(1, \"Static\", \"\",\n"
                       "  Task_New(5, \"Origo\", \"\", 3.7, -2.2, 9));\n");
    tv::ToolRun run = tv::RunTool("objects in.qsc out.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(tv::ReadWholeFile("out.qsc").find("Task_New(5, \"Origo\", \"\", 3.7000000000000001776, "),
              std::string::npos);
}

// The sample settings are stored non-decreasing.
TEST_F(ToolLogicTest, LevelOfDetailSampleIsStoredNonDecreasing) {
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/lod.qsc", "lod.qsc");
    tv::ToolRun run = tv::RunTool("objects lod.qsc out.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(tv::ReadWholeFile("out.qsc").find("\"box\", 100, 100, 200, 200, 200);"), std::string::npos);
}

}  // namespace
