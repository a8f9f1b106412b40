// tessavoor-tool world --drop with a box that has only its eight corners as
// contact points (no face centres), dropped on the sample level's placed box:
// its edges and faces meet the world as its corners do. And a loose physics
// body whose model is missing, which must neither fall for ever nor go
// unreported.
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

// The sample box's physics type on its eight corners alone (magic vertices
// 0 to 7 of the world package's "box"): a true 1 m box of 100 kg.
const char* const kCornerBox =
    "DefinePhysicsObjType(TASKTYPE_PHYSICSMAGICOBJ, 0, 100.0, 1.0, 1.0, 1.0, \"Box\", \"A 1 m box\", \"box\", 8,\n"
    "  0, 0, 0, 0.15, 0.0, 0.8,\n"
    "  1, 0, 0, 0.15, 0.0, 0.8,\n"
    "  2, 0, 0, 0.15, 0.0, 0.8,\n"
    "  3, 0, 0, 0.15, 0.0, 0.8,\n"
    "  4, 0, 0, 0.15, 0.0, 0.8,\n"
    "  5, 0, 0, 0.15, 0.0, 0.8,\n"
    "  6, 0, 0, 0.15, 0.0, 0.8,\n"
    "  7, 0, 0, 0.15, 0.0, 0.8,\n"
    "  10.0, 0.0001);\n";

class ToolCornerBoxTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
        tv::WriteWholeFile("material/material.qsc", tv::ReadWholeFile(data + "material/material.qsc"));
        std::filesystem::create_directories("levels");
        std::filesystem::copy(data + "levels/world", "levels/world", std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(data + "magicobjconfig.qsc", "magicobjconfig.qsc");
        tv::WriteWholeFile("physicsobj/box.qsc", kCornerBox);
    }
};

// The last line of a drop: "rest N" after "step N X Y Z SPEED TOUCHING".
struct DropEnd {
    bool rested = false;
    double x = 0, y = 0, z = 0;
};

DropEnd LastStep(const std::string& out) {
    DropEnd end;
    size_t rest = out.find("rest ");
    end.rested = rest != std::string::npos;
    size_t last = out.rfind("step ", end.rested ? rest : std::string::npos);
    if (last == std::string::npos) return end;
    std::istringstream line(out.substr(last));
    std::string word;
    int step = 0;
    line >> word >> step >> end.x >> end.y >> end.z;
    return end;
}

// The placed box stands on the slab (top 101024) with its centre at
// (100000, 100000, 103072): its top is at 105120. A 1 m box resting face
// down on it has its centre half a metre higher, at 107168; one that slid or
// tipped off rests on the slab, its centre at 103072. Dropped squarely or
// turned about the vertical it lands on the top and stays; dropped on an
// edge or a corner it tips onto a face, where it rests. Never below the
// slab's top, never inside the placed box.
TEST_F(ToolCornerBoxTest, ACornerBoxRestsOnThePlacedBoxFromEveryHeight) {
    struct Case {
        const char* name;
        double z;             // centre at the drop
        const char* turn;     // degrees about x, y, z
        bool staysOnTop;      // lands face down on the top and stays there
    } cases[] = {
        {"squarely, 1 m above", 111264, "0,0,0", true},
        {"squarely, just above", 107300, "0,0,0", true},
        {"squarely, 4.5 m above", 125000, "0,0,0", true},
        {"turned 10 degrees about the vertical: edges cross edges", 111264, "0,0,10", true},
        {"turned 10 degrees, just above", 107300, "0,0,10", true},
        {"turned 45 degrees about the vertical", 115000, "0,0,45", true},
        {"on an edge", 111264, "45,0,0", false},
        {"on an edge turned about the vertical", 115000, "45,0,10", false},
        {"on a corner", 111264, "35,45,0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream arguments;
        arguments.precision(10);
        arguments << "world levels/world/objects.qsc --package world --drop box,100000,100000," << c.z << ",400,"
                  << c.turn;
        tv::ToolRun run = tv::RunTool(arguments.str());
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_NE(run.out.find("drop box type Box\n"), std::string::npos) << run.out;
        DropEnd end = LastStep(run.out);
        EXPECT_TRUE(end.rested) << run.out.substr(run.out.size() > 600 ? run.out.size() - 600 : 0);
        if (c.staysOnTop) {
            EXPECT_NEAR(end.z, 105120.0 + 2048.0, 0.02 * 4096.0);
            EXPECT_NEAR(end.x, 100000.0, 0.1 * 4096.0);
            EXPECT_NEAR(end.y, 100000.0, 0.1 * 4096.0);
        } else {
            // Face down on the top, or beside the placed box on the slab.
            bool onTop = std::abs(end.z - 107168.0) < 0.02 * 4096.0;
            bool onSlab = std::abs(end.z - 103072.0) < 0.02 * 4096.0;
            EXPECT_TRUE(onTop || onSlab) << "at rest at z " << end.z;
            if (onSlab) {
                // Its centre clear of the placed box's (1 m apart at least, less a sliver).
                EXPECT_GE(std::max(std::abs(end.x - 100000.0), std::abs(end.y - 100000.0)), 0.98 * 4096.0);
            }
        }
    }
}

// A loose body whose model the level names but the game lacks, and one whose
// model has no physics type: each is reported with its file and line, and
// stays where it was placed rather than falling without end.
TEST_F(ToolCornerBoxTest, AGenericPhysicsObjWithoutItsModelIsReportedAndHeld) {
    tv::WriteWholeFile(
        "levels/loose.qsc",
        "Task_DeclareParameters(\"GenericPhysicsObj\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\",\n"
        "  \"Speed\", \"Real32x3\", \"Model\", \"String16\", \"Collision detection\", \"bool8\", \"Force Z\", "
        "\"bool8\");\n"
        "Task_New(1, \"Static\", \"\");\n"
        "Task_New(5, \"Dynamic\", \"\",\n"
        "  Task_New(7, \"GenericPhysicsObj\", \"Lost crate\", 100000, 100000, 110000, 0, 0, 0, 0, 0, 0, "
        "\"nosuchcrate\", TRUE, FALSE),\n"
        "  Task_New(8, \"GenericPhysicsObj\", \"Slab\", 104000, 100000, 110000, 0, 0, 0, 0, 0, 0, \"slab\", TRUE, "
        "FALSE));\n");
    tv::ToolRun run = tv::RunTool("world levels/loose.qsc --package world --track GenericPhysicsObj --steps 60");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Object file 'levels/loose.qsc', line 5: GenericPhysicsObj cannot find its model "
                           "\"nosuchcrate\"; the body stays where it is placed"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Object file 'levels/loose.qsc', line 6: GenericPhysicsObj has no physics type for its "
                           "model \"slab\"; the body stays where it is placed"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("track 60 GenericPhysicsObj 7 position 100000 100000 110000 velocity 0 0 0\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("track 60 GenericPhysicsObj 8 position 104000 100000 110000 velocity 0 0 0\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
