// tessavoor-tool world on the objective sample level: the automatic
// emplacement's gun is the magic object its mount's model carries, standing
// at the mount's pivot 0.9 m above the floor (not a gun made on the holder's
// own place at its foot), and the gun a human mans keeps a tripod without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// The "magicobj TYPE MODEL position X Y Z" lines of a run.
std::vector<std::string> EmplacementMount_MagicObjects(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("magicobj ", 0) == 0) found.push_back(line);
    }
    return found;
}

TEST(EmplacementMountToolTest, TheEmplacementsGunStandsAtItsMountsPivot) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_mount_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/objective",
                             "levels/world", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    const tv::ToolRun emplacement =
        tv::RunTool("world levels/objective/objects.qsc --common --package world --steps 2 --print 63");
    const tv::ToolRun manned =
        tv::RunTool("world levels/objective/objects.qsc --common --package world --steps 2 --print 62");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);

    ASSERT_EQ(emplacement.status, 0) << emplacement.err;
    const std::vector<std::string> guns = EmplacementMount_MagicObjects(emplacement.out);
    ASSERT_EQ(guns.size(), 1u) << emplacement.out;
    char type[64] = {}, model[64] = {};
    double x = 0.0, y = 0.0, z = 0.0;
    ASSERT_EQ(std::sscanf(guns[0].c_str(), "magicobj %63s %63s position %lf %lf %lf", type, model, &x, &y, &z), 5)
        << guns[0];
    EXPECT_STREQ(type, "AIStationaryGun");
    EXPECT_NEAR(x, 118000.0, 1.0);
    EXPECT_NEAR(y, 92000.0, 1.0);
    EXPECT_NEAR(z, 101024.0 + 0.9 * 4096.0, 1.0) << "at the pivot, 0.9 m above the floor";

    ASSERT_EQ(manned.status, 0) << manned.err;
    EXPECT_TRUE(EmplacementMount_MagicObjects(manned.out).empty()) << manned.out;
}

}  // namespace
