// End to end: the world tool drives a rifleman of the sample soldiers level
// through the patrol script: it walks, kneels, raises its rifle and fires.
// The watch lines are read for what happened, never for how long an
// animation takes.
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

TEST(SoldierToolTest, ThePatrolScriptWalksKneelsAndFires) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"levels/soldiers", "levels/world", "input"}) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(data / folder, folder, over);
    }
    const tv::ToolRun run = tv::RunTool(
        "world levels/soldiers/objects.qsc --common --package world --drive 2,input/patrol.txt --steps 120 --watch 2");
    for (const char* folder : {"levels", "input"}) std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("drive 2 input/patrol.txt lines 8 steps 120"), std::string::npos) << run.out;

    std::istringstream lines(run.out);
    std::string text;
    int soldierLines = 0;
    double startY = 0.0, lowestY = 1.0e9;
    bool walked = false, kneeled = false, fired = false;
    std::set<std::string> layers;
    while (std::getline(lines, text)) {
        long step = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        int state = 0;
        if (std::sscanf(text.c_str(), "watch %ld 2 position %lf %lf %lf heading %*f state %d", &step, &x, &y, &z,
                        &state) == 5) {
            if (step == 1) startY = y;
            if (y < lowestY) lowestY = y;
            continue;
        }
        int kind = -1;
        char layer[32] = {};
        if (std::sscanf(text.c_str(), "soldier %ld 2 kind %d layer %31s", &step, &kind, layer) != 3) continue;
        soldierLines++;
        EXPECT_TRUE(kind >= 0 && kind <= 152) << text;
        layers.insert(layer);
        if (kind == 6) walked = true;                                       // walking forward
        if (walked && (kind == 19 || kind == 27)) kneeled = true;           // going down to a kneel, kneeling
        if (kneeled && std::string(layer) == "fire") fired = true;
    }
    EXPECT_EQ(soldierLines, 120) << run.out;
    EXPECT_TRUE(walked) << run.out;
    // Facing south, the walk takes it south by at least a metre.
    EXPECT_LT(lowestY, startY - 4096.0) << run.out;
    EXPECT_TRUE(kneeled) << run.out;
    EXPECT_TRUE(fired) << run.out;
    EXPECT_EQ(layers.count("other"), 0u) << run.out;
}

}  // namespace
