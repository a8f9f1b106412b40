// tessavoor-tool world over the spline path sample level: the path's length
// and waypoints, and trains placed on the rail by distance (each placed
// point lies on the rail, as a trace from above shows).
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

class ToolSplineObjTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/paths", "levels/paths",
                              std::filesystem::copy_options::recursive);
    }
    // The lines of the output that begin with `word`, split into numbers after it.
    static std::vector<std::vector<double>> Lines(const std::string& out, const std::string& word) {
        std::vector<std::vector<double>> lines;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string first;
            fields >> first;
            if (first != word) {
                continue;
            }
            std::vector<double> numbers;
            double v;
            while (fields >> v) {
                numbers.push_back(v);
            }
            lines.push_back(numbers);
        }
        return lines;
    }
};

TEST_F(ToolSplineObjTest, LengthAndPlacementOnTheRail) {
    const std::string level = "world levels/paths/objects.qsc --package paths ";
    tv::ToolRun run = tv::RunTool(level + "--length 30 --place 30,20000,-6000,-6000,13000 --place 30,-10");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto length = Lines(run.out, "length");
    ASSERT_EQ(length.size(), 1u) << run.out;
    ASSERT_EQ(length[0].size(), 3u);
    EXPECT_EQ(length[0][0], 30.0);
    EXPECT_EQ(length[0][2], 4.0);
    const double total = length[0][1];
    EXPECT_GT(total, 100000.0);
    const auto waypoints = Lines(run.out, "waypoint");
    ASSERT_EQ(waypoints.size(), 4u);
    EXPECT_EQ(waypoints[0][1], 80000.0);
    EXPECT_EQ(waypoints[0][4], 0.0);
    EXPECT_EQ(waypoints[3][4], total);
    const auto placed = Lines(run.out, "place");
    ASSERT_EQ(placed.size(), 5u) << run.out;
    for (size_t k = 0; k < 4; k++) {
        EXPECT_EQ(placed[k][0], double(k));
        ASSERT_EQ(placed[k].size(), 13u);
    }
    // Cars 1 and 2 lie 6000 behind one another; car 3 13000 ahead of car 2.
    auto distance = [&](size_t a, size_t b) {
        return std::hypot(placed[a][1] - placed[b][1], placed[a][2] - placed[b][2], placed[a][3] - placed[b][3]);
    };
    EXPECT_NEAR(distance(0, 1), 6000.0, 1.0);
    EXPECT_NEAR(distance(1, 2), 6000.0, 1.0);
    EXPECT_NEAR(distance(2, 3), 13000.0, 1.0);
    EXPECT_LT(placed[1][1], placed[0][1]);
    // -10 wraps to 10 before the end: the last waypoint, 10 units back.
    EXPECT_NEAR(std::hypot(placed[4][1] - waypoints[3][1], placed[4][2] - waypoints[3][2]), 10.0, 0.5);

    // Each placed point lies on the rail: a trace from above hits the rail's top there.
    std::string traces;
    for (size_t k = 0; k < 4; k++) {
        std::ostringstream t;
        t.precision(17);
        t << (k ? ";" : "") << placed[k][1] << "," << placed[k][2] << ",110000," << placed[k][1] << ","
          << placed[k][2] << ",100000";
        traces += t.str();
    }
    tv::ToolRun hits = tv::RunTool(level + "--trace '" + traces + "'");
    ASSERT_EQ(hits.status, 0) << hits.err;
    const auto answers = Lines(hits.out, "hit");
    ASSERT_EQ(answers.size(), 4u) << hits.out;
    for (size_t k = 0; k < 4; k++) {
        EXPECT_NEAR(answers[k][0], placed[k][1], 1.0) << k;
        EXPECT_NEAR(answers[k][2], placed[k][3] + 256.0, 2.0) << k;
    }
}

TEST_F(ToolSplineObjTest, BadPathOptionsFail) {
    struct Case {
        const char* options;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--place 30", 2, "--place needs ID,DIST[,SPACING...]"},
        {"--place 30,x", 2, "--place needs ID,DIST[,SPACING...]"},
        {"--length 31", 1, "no spline path with id 31"},
        {"--length rail", 2, "--length needs ID"},
        {"--place 31,5", 2, "--place needs MODEL,X,Y,Z"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(std::string("world levels/paths/objects.qsc --package paths ") + c.options);
        EXPECT_EQ(run.status, c.status) << c.options;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << ": " << run.err;
    }
}

}  // namespace
