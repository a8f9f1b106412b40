// tessavoor-tool world on the building sample: the portal walk seen from the
// door (--portals lists the rooms it reached with their rectangles) and the
// pixels through the doorway with the inner portal open and closed.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolBuildingTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
        std::filesystem::create_directories("levels");
        for (const char* item : {"material", "physicsobj", "levels/building"}) {
            std::filesystem::copy(data + item, item, std::filesystem::copy_options::recursive);
        }
    }
    // The colour (red, green, blue) at a pixel of a 24-bit Targa written top row first.
    static void Pixel(const std::string& image, int width, int x, int y, int rgb[3]) {
        size_t at = 18 + (static_cast<size_t>(y) * size_t(width) + size_t(x)) * 3;
        rgb[0] = static_cast<uint8_t>(image[at + 2]);
        rgb[1] = static_cast<uint8_t>(image[at + 1]);
        rgb[2] = static_cast<uint8_t>(image[at]);
    }
};

// From 5 m in front of the door, looking into the building: the walk reaches
// the lobby through the door and the study through the lobby's far opening;
// the centre pixel shows the study's green far wall. With the inner portal
// closed the study is not reached and the red backdrop behind the building
// shows through the opening.
TEST_F(ToolBuildingTest, DoorwayShowsTheFarRoomOrWhatLiesBehind) {
    auto shot = [](const char* file) { return std::string(" --shot ") + file + ",100000,80000,104096,-1.5708,0,0"; };
    tv::ToolRun open =
        tv::RunTool("world levels/building/objects.qsc --package building --display 320,240 --portals" + shot("open.tga"));
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_NE(open.out.find("room house 0 1\nrect 0 0 320 240\n"), std::string::npos) << open.out;
    EXPECT_NE(open.out.find("room lobby 0 1\n"), std::string::npos) << open.out;
    EXPECT_NE(open.out.find("room study 0 1\n"), std::string::npos) << open.out;
    tv::ToolRun closed =
        tv::RunTool("world levels/building/objects.qsc --package building --display 320,240 --portal-open 1,0 --portals" +
                    shot("closed.tga"));
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_NE(closed.out.find("portal 1 0 3\n"), std::string::npos) << closed.out;
    EXPECT_NE(closed.out.find("room lobby 0 1\n"), std::string::npos) << closed.out;
    EXPECT_EQ(closed.out.find("room study"), std::string::npos) << closed.out;

    const std::string openImage = tv::ReadWholeFile("open.tga");
    const std::string closedImage = tv::ReadWholeFile("closed.tga");
    ASSERT_EQ(openImage.size(), 18u + 320 * 240 * 3);
    ASSERT_EQ(closedImage.size(), openImage.size());
    int rgb[3];
    Pixel(openImage, 320, 160, 120, rgb);
    EXPECT_GT(rgb[1], rgb[0] + 40) << "the study's green wall: " << rgb[0] << " " << rgb[1] << " " << rgb[2];
    EXPECT_GT(rgb[1], rgb[2] + 40);
    Pixel(closedImage, 320, 160, 120, rgb);
    EXPECT_GT(rgb[0], rgb[1] + 30) << "the red backdrop: " << rgb[0] << " " << rgb[1] << " " << rgb[2];
    EXPECT_GT(rgb[0], rgb[2] + 30);
}

TEST_F(ToolBuildingTest, PortalOptionRefusesBadIds) {
    for (const char* option : {"--portal-open 64,0", "--portal-open -1,1", "--portal-open 3"}) {
        tv::ToolRun run = tv::RunTool(std::string("world levels/building/objects.qsc --package building ") + option);
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_NE(run.err.find("--portal-open needs ID,OPEN"), std::string::npos) << run.err;
    }
}

}  // namespace
