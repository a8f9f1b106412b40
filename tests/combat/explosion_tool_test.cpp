// The world tool's --explosion, run as a separate program in the suite's game folder.
#include <fstream>
#include <string>

#include "../humans/human_test_support.h"
#include "tool_run.h"

namespace {

// A human close to the blast, one within its falloff and one far away.
void ExplosionToolTest_WriteLevel() {
    std::ofstream(htest::GameDir() / "blast_tool.qsc")
        << "Task_DeclareParameters(\"Human\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
           "\"String16\", \"Team\", \"Int32\", \"Weapon\", \"VarString\");\n"
           "Task_New(1, \"Static\", \"\");\n"
           "Task_New(2, \"Dynamic\", \"\",\n"
           "  Task_New(3, \"Human\", \"near\", 100000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 1, \"\"),\n"
           "  Task_New(4, \"Human\", \"edge\", 106144.0, 100000.0, 100000.0, 1.5, \"velko_1\", 0, \"\"),\n"
           "  Task_New(5, \"Human\", \"far\", 180000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 0, \"\"));\n";
}

TEST(ExplosionToolTest, ABlastReportsWhatItMadeAndWhomItReached) {
    ExplosionToolTest_WriteLevel();
    const tv::ToolRun run = tv::RunTool(
        "world blast_tool.qsc --common --explosion 100000,100000,100000,4096,4096,60,3,10 "
        "--explosion 100000,100000,100000,0,0,60,3,10 --explosion 1,2,3,-1,0,5");
    // The third is refused after the first two have gone off.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("--explosion needs X,Y,Z,RADIUS,FALLOFF,DAMAGE[,FIREBALLS,FRAGMENTS]"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("explosion detonations 1 fireballs 3 smokes 1 fragments 10 hits 3\n"), std::string::npos)
        << run.out;
    // Every human of the receiver list gets the hit and weighs it itself. The plain
    // Human has no hit table (a zero chest multiplier and damage limit): its hit
    // adds nothing and its death test kills, near or far.
    EXPECT_NE(run.out.find("human 3 damage 0 dead 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("human 5 damage 0 dead"), std::string::npos) << run.out;
    // Without size a blast makes nothing.
    EXPECT_NE(run.out.find("explosion detonations 0 fireballs 0 smokes 0 fragments 0 hits 0\n"), std::string::npos)
        << run.out;
}

// Without the common package a blast with a fireball cannot show it: fatal.
TEST(ExplosionToolTest, AMissingFireballModelIsFatal) {
    std::ofstream(htest::GameDir() / "blast_empty.qsc") << "Task_New(1, \"Static\", \"\");\n";
    const tv::ToolRun run = tv::RunTool("world blast_empty.qsc --explosion 100000,100000,100000,4096,4096,0,1,0");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("VirModel is null"), std::string::npos) << run.err;
}

}  // namespace
