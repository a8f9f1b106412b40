// Tests of the world tool with humans: the carry-over after loading, the
// common packages, --human and --explosion-hit, run as a separate program in
// the suite's game folder.
#include <fstream>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

// Three humans of the sample "velko_1": id 3 with a knife script, id 4 bare,
// id 5 far away.
void HumanToolTest_WriteLevel() {
    std::ofstream(htest::GameDir() / "humans_tool.qsc")
        << "Task_DeclareParameters(\"Human\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
           "\"String16\", \"Team\", \"Int32\", \"Weapon\", \"VarString\");\n"
           "Task_New(1, \"Static\", \"\");\n"
           "Task_New(2, \"Dynamic\", \"\",\n"
           "  Task_New(3, \"Human\", \"guard\", 100000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 1, "
           "\"Human_AddWeapon(WEAPON_ID_KNIFE)\"),\n"
           "  Task_New(4, \"Human\", \"bare\", 102048.0, 100000.0, 100000.0, 1.5, \"velko_1\", 0, \"\"),\n"
           "  Task_New(5, \"Human\", \"far\", 180000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 0, \"\"));\n";
}

TEST(HumanToolTest, WorldCarriesOverAndPrintsHumansAndExplosionHits) {
    HumanToolTest_WriteLevel();
    const tv::ToolRun run = tv::RunTool(
        "world humans_tool.qsc --common --human 3 --human 4 --explosion-hit 100000,100000,100000,4096,4096,60 "
        "--human 3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("common 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("human 3 Human model velko_1 team 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("weapon WEAPON_ID_KNIFE"), std::string::npos) << "the carry-over ran the Weapon script";
    EXPECT_NE(run.out.find("human 4 Human model velko_1 team 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("heading 1.5\n"), std::string::npos) << run.out;
    // The explosion reaches 3 and 4 but not 5. The base type has no hit table
    // (its derived types bring one), so the chest multiplier is 0 and the
    // limit 0: the hit adds nothing, marks the chest and kills.
    EXPECT_NE(run.out.find("human 3 damage 0 dead 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("human 4 damage 0 dead 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("human 5 damage 0 dead 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("damage 0 max 0 last 13\n"), std::string::npos) << run.out;
}

TEST(HumanToolTest, BadHumanOptionsAreRefused) {
    HumanToolTest_WriteLevel();
    struct Case {
        const char* options;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--human 2", 1, "no human with id 2"},
        {"--human x", 2, "--human needs ID"},
        {"--explosion-hit 1,2,3", 2, "--explosion-hit needs"},
        {"--explosion-hit 1,2,3,-5,0,10", 2, "--explosion-hit needs"},
    };
    for (const Case& c : cases) {
        const tv::ToolRun run = tv::RunTool(std::string("world humans_tool.qsc ") + c.options);
        EXPECT_EQ(run.status, c.status) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << "\n" << run.err;
    }
}

}  // namespace
