// tessavoor-tool world on the spline path sample: the guide moves the box
// along the four-node path from the start, and stops it at the last node.
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolPathsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
        std::filesystem::create_directories("levels");
        for (const char* item : {"material", "physicsobj", "levels/world", "levels/paths"}) {
            std::filesystem::copy(data + item, item, std::filesystem::copy_options::recursive);
        }
        std::filesystem::copy(data + "magicobjconfig.qsc", "magicobjconfig.qsc");
    }
};

TEST_F(ToolPathsTest, GuideMovesTheBoxAlongThePath) {
    const struct {
        int steps;
        const char* position;
        const char* vPosition;
    } cases[] = {
        // 10 steps at 36 km/h and a little more: about 12000 units along the first segment.
        {10, "object 21 EditRigidObj position 103594.5546875 88551.65625 103072 ", "\n0.607311\n"},
        // A non-looping guide stops at the last node: segment 2, T = 1.
        {400, "object 21 EditRigidObj position 90000 110000 103072 ", "\n3.000000\n"},
    };
    for (const auto& c : cases) {
        tv::ToolRun run = tv::RunTool("world levels/paths/objects.qsc --package paths --steps " +
                                      std::to_string(c.steps) +
                                      " --print 21 --console 'eval SplinePathGuideQTask_22.vPosition'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.position), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.vPosition), std::string::npos) << run.out;
    }
}

}  // namespace
