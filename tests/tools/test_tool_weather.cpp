// tessavoor-tool world on the weather sample: rain and snow switched on and
// stepped before the shot fall in front of the camera (pixels differ from
// the same shot without them), and a bad kind is refused.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolWeatherTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
        std::filesystem::create_directories("levels");
        for (const char* item : {"material", "physicsobj", "levels/world", "levels/weather"}) {
            std::filesystem::copy(data + item, item, std::filesystem::copy_options::recursive);
        }
    }
    // The number of pixels that differ between two 24-bit Targa images of one size.
    static int Differing(const std::string& a, const std::string& b) {
        int count = 0;
        for (size_t at = 18; at + 2 < a.size() && at + 2 < b.size(); at += 3) {
            count += a.compare(at, 3, b, at, 3) != 0 ? 1 : 0;
        }
        return count;
    }
};

// 3 m over the floor, looking along the floor: the sky and the floor alone,
// then with drops (streaks) or flakes over them.
TEST_F(ToolWeatherTest, RainAndSnowFallInFrontOfTheCamera) {
    const std::string level = "world levels/weather/objects.qsc --package world --display 160,120 ";
    const std::string shot = ",100000,80000,112288,-1.5708,0,0";
    tv::ToolRun dry = tv::RunTool(level + "--steps 40 --shot dry.tga" + shot);
    ASSERT_EQ(dry.status, 0) << dry.err;
    tv::ToolRun wet = tv::RunTool(level + "--rain rain --steps 40 --shot wet.tga" + shot);
    ASSERT_EQ(wet.status, 0) << wet.err;
    EXPECT_NE(wet.out.find("rain rain\nsteps 40\n"), std::string::npos) << wet.out;
    tv::ToolRun white = tv::RunTool(level + "--rain snow --steps 150 --shot snow.tga" + shot);
    ASSERT_EQ(white.status, 0) << white.err;

    const std::string dryImage = tv::ReadWholeFile("dry.tga");
    ASSERT_EQ(dryImage.size(), 18u + 160 * 120 * 3);
    const int rained = Differing(dryImage, tv::ReadWholeFile("wet.tga"));
    const int snowed = Differing(dryImage, tv::ReadWholeFile("snow.tga"));
    EXPECT_GT(rained, 160 * 120 / 100) << "drops cover some of the view";
    EXPECT_GT(snowed, 160 * 120 / 200) << "flakes cover some of the view";
}

TEST_F(ToolWeatherTest, AnUnknownKindIsRefused) {
    tv::ToolRun run = tv::RunTool("world levels/weather/objects.qsc --package world --rain hail");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--rain needs rain or snow"), std::string::npos) << run.err;
}

}  // namespace
