// tessavoor-tool world, run as a separate program in a game folder with the
// sample materials.
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

// Runs the tool's world command as a separate program inside a temporary game folder and checks
// its exit status, printed lines and error text. SetUp writes the material script and a one-task
// level that the tests share; tests that need a package, a physics type or the lamp configuration
// first copy those under the same relative paths. The tool handles its options in command line
// order, so one run can list or photograph an object, step the world and do so again. Results are
// read as text or, for shots, as raw image bytes, so a change of output format breaks these tests.
class ToolWorldTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Every run needs this script: the end of BadOptionsFail deletes it and the same plain
        // command then fails. The path is relative, so it is written after the base SetUp.
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        tv::WriteWholeFile("level/objects.qsc", "Task_New(1, \"Static\", \"\");\n");
    }
};

TEST_F(ToolWorldTest, InsertsTracesAFrameAndMaterials) {
    // The options run from left to right. The frame is drawn before 4094 is removed, so both
    // inserted objects are queued, and the statistics come last. A semicolon separates the
    // segments of one --trace.
    tv::ToolRun run = tv::RunTool(
        "world level/objects.qsc --insert 100,100,100,0 --insert 5000,5000,60000,10 "
        "--trace '0,0,0,1000,0,0;5,5,5,5,5,-100' --vtrace 1,1,1,-50 --los 0,0,0,10,10,10 "
        "--material 0,0,0 --frame 0,0,-100000,0,0,0 --materials --remove 4094 --stats");
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so order and number format count. Ids are handed out downwards
    // from 4095. The fourth number of --vtrace is added to the height: from z 1 by -50 the miss
    // ends at z -49. A sight line with nothing in its way prints 1 1 -1.
    EXPECT_EQ(run.out,
              "id 4095\n"
              "id 4094\n"
              "miss 1000 0 0\n"
              "miss 5 5 -100\n"
              "miss 1 1 -49\n"
              "sight 1 1 -1\n"
              "material -1\n"
              "frame queued 2 free 8000\n"
              "material 0 Default 0 1 0\n"
              "material 1 Unassigned 0 1 0\n"
              "material 2 Water 0 0 1\n"
              "material 3 Concrete 0 1 0\n"
              "material 4 Glass 0.5 1 0\n"
              "material 5 ConveyorBelt 0 1 0\n"
              "removed 4094 1\n"
              "stats traces 3 segments 4 sights 1 nodes 18 free 3482\n");
}

// Rigid objects of the sample package answer traces and sight lines with their triangles.
TEST_F(ToolWorldTest, PlacesModelsOfAPackage) {
    // The parent folder must exist first, as a recursive copy creates its target folder but not
    // the folders above it.
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/world", "levels/world",
                          std::filesystem::copy_options::recursive);
    // The slab gets id 4095 and the post 4094, which is why --print asks for 4094. The trace and
    // the sight line both run straight down through the slab beside the post.
    tv::ToolRun run = tv::RunTool(
        "world level/objects.qsc --package world --place slab,100000,100000,100000 "
        "--place post,100000,100000,102048 --print 4094 "
        "--trace '101000,102000,110000,101000,102000,90000' --los 101000,102000,110000,101000,102000,90000");
    ASSERT_EQ(run.status, 0) << run.err;
    // The slab's top is 1024 above its centre, so the ray from z 110000 hits at 101024, a distance
    // of about 8976, with material 3. The lamp offset of 6144 on the post at 102048 gives the
    // magic object's height of 108192. The long distance is compared digit for digit, so even a
    // change of rounding in the trace shows here.
    EXPECT_EQ(run.out,
              "package world\n"
              "id 4095\n"
              "id 4094\n"
              "object 4094 RigidDynCubeObj position 100000 100000 102048 radius 6186.51953 cube 32768\n"
              "orientation 1 0 0 0 1 0 0 0 1\n"
              "scale 1 1 1\n"
              "model post lod 0\n"
              "magic lamp 0 0 6144\n"
              "magicobj MagicObj none position 100000 100000 108192\n"
              "hit 101000 102000 101024 0 0 1 8975.9999513626099 3\n"
              "sight 0 0 3\n");
    // A model that the package lacks ends the run with an error naming it, rather than placing an
    // empty object.
    tv::ToolRun missing = tv::RunTool("world level/objects.qsc --package world --place nosuch,0,0,0");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("VirModel \"nosuch\" not available"), std::string::npos) << missing.err;
}

// The walker of the bone sample level: its bones before and after some steps of its walk.
TEST_F(ToolWorldTest, BonesOfTheSampleLevelMove) {
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/bones", "levels/bones",
                          std::filesystem::copy_options::recursive);
    tv::ToolRun run = tv::RunTool("world levels/bones/objects.qsc --package bones --bones 10 --steps 10 --bones 10");
    ASSERT_EQ(run.status, 0) << run.err;
    // The search for the second listing starts at the steps line, otherwise it would find the
    // first one. If either text is absent the result is npos, which the assertion below catches
    // before the value is used.
    size_t second = run.out.find("bones 10 4", run.out.find("steps 10"));
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    ASSERT_EQ(run.out.rfind("package bones\nbones 10 4\n", 0), 0u) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    // Cuts out the first listing, from its first bone line up to the steps line.
    std::string before = run.out.substr(run.out.find("bone 0"), run.out.find("steps 10") - run.out.find("bone 0"));
    // sizeof counts the terminating zero, so it gives 11: the ten characters of the heading plus
    // its newline. The cut therefore starts at the first bone line, like the text before the
    // steps, and the two can be compared.
    std::string after = run.out.substr(second + sizeof("bones 10 4"));
    // Before any step the first bone has the identity orientation.
    EXPECT_EQ(before.rfind("bone 0 100000 100000 104096 1 0 0 0 1 0 0 0 1\n", 0), 0u) << before;
    EXPECT_NE(before, after);
    for (int bone = 0; bone < 4; bone++) {
        EXPECT_NE(after.find("bone " + std::to_string(bone) + " "), std::string::npos) << after;
    }
    // What counts is the kind of object, not its model: --place makes a rigid object even of the
    // walker, so asking for its bones fails with status 1.
    tv::ToolRun rigid = tv::RunTool("world levels/bones/objects.qsc --package bones --place walker,0,0,0 --bones 4095");
    EXPECT_EQ(rigid.status, 1);
    EXPECT_NE(rigid.err.find("object 4095 is no bone object"), std::string::npos) << rigid.err;
}

// Ground below or above a point, and an explosion's damage at a point.
TEST_F(ToolWorldTest, GroundAndDamage) {
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/world", "levels/world",
                          std::filesystem::copy_options::recursive);
    // The slab is 1024 thick on either side of z 100000. From above, the ground is its top at
    // 101024; from below, its underside at 98976; with nothing there, the point's own height of 5
    // comes back. The first blast point is 8192 away, 4096 past the inner radius, which is half of
    // the falloff of 8192, so 100 becomes 50. Kind 1 gives 25 at the same point, and a point 1000
    // away lies within the inner radius and takes the full 100.
    tv::ToolRun run = tv::RunTool(
        "world level/objects.qsc --package world --place slab,100000,100000,100000 --ground 100000,100000,200000 "
        "--ground 100000,100000,0 --ground 0,0,5 --damage 0,0,0,100,4096,8192,0,8192,0,0 "
        "--damage 0,0,0,100,4096,8192,1,8192,0,0 --damage 0,0,0,100,4096,8192,0,1000,0,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "package world\n"
              "id 4095\n"
              "ground 100000 100000 101024\n"
              "ground 100000 100000 98976\n"
              "ground 0 0 5\n"
              "damage 50\n"
              "damage 25\n"
              "damage 100\n");
}

// The sample level: its placed rigid objects load with the package, the post
// carries the lamp of the sample configuration, the glass wall stops a sight
// line with material 4; the sample box (a true 1 m box) dropped onto the
// slab, flat and on an edge, comes to rest on it.
TEST_F(ToolWorldTest, SampleLevelAndDrop) {
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/world", "levels/world",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories("physicsobj");
    // A dropped model needs its physics type, so the box's script is copied beside the package.
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/physicsobj/box.qsc", "physicsobj/box.qsc");
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/magicobjconfig.qsc", "magicobjconfig.qsc");
    // Object 4 belongs to the level itself, unlike the ids from 4095 down that --place and
    // --insert hand out.
    tv::ToolRun run = tv::RunTool(
        "world levels/world/objects.qsc --package world --print 4 --los 100000,110000,107168,100000,120000,107168 "
        "--drop box,100000,90000,105120");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("object 4 EditRigidObj position 110000 100000 107168"), std::string::npos) << run.out;
    // The lamp sits 6144 above its object: 107168 + 6144 = 113312.
    EXPECT_NE(run.out.find("magicobj EditorMagicObj box position 110000 100000 113312\n"), std::string::npos)
        << run.out;
    // The second number is no distance: a clear line gives 1 and concrete gives 0. Glass has the
    // figure 0.5 in the material list, and 0.25 is that figure applied twice, 0.5 * 0.5.
    EXPECT_NE(run.out.find("sight 0 0.25 4\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("drop box type Box\n"), std::string::npos) << run.out;
    // One line per step until the box rests, its centre half a metre (2048) above the slab's top (101024).
    size_t rest = run.out.find("rest ");
    ASSERT_NE(rest, std::string::npos) << run.out;
    // Skips the five characters of the word and its blank; stoi then stops at the first character
    // that is no digit.
    int steps = std::stoi(run.out.substr(rest + 5));
    EXPECT_LE(steps, 300);
    // Searching backwards from the rest line finds the last step line before it, which holds the
    // final position.
    size_t last = run.out.rfind("step ", rest);
    ASSERT_NE(last, std::string::npos);
    std::istringstream line(run.out.substr(last));
    std::string word;
    int step = 0;
    double x = 0, y = 0, z = 0;
    line >> word >> step >> x >> y >> z;
    // The count on the rest line must be the number of the last step printed.
    EXPECT_EQ(step, steps);
    // The expected centre is 103072, with two centimetres (about 82 units) allowed for settling.
    EXPECT_NEAR(z, 101024.0 + 2048.0, 0.02 * 4096.0);
    // Dropped on an edge (turned 45 degrees about x) it tips over and rests flat.
    tv::ToolRun edge =
        tv::RunTool("world levels/world/objects.qsc --package world --drop box,100000,90000,108000,300,45,0,0");
    ASSERT_EQ(edge.status, 0) << edge.err;
    rest = edge.out.find("rest ");
    ASSERT_NE(rest, std::string::npos) << edge.out;
    last = edge.out.rfind("step ", rest);
    ASSERT_NE(last, std::string::npos);
    std::istringstream edgeLine(edge.out.substr(last));
    edgeLine >> word >> step >> x >> y >> z;
    // The tolerance tells flat from balanced: on its edge the centre would be about 2896 above the
    // slab instead of 2048.
    EXPECT_NEAR(z, 101024.0 + 2048.0, 0.02 * 4096.0);
    // Without a rest in time: the last line says so.
    tv::ToolRun few = tv::RunTool("world levels/world/objects.qsc --package world --drop box,100000,90000,105120,3");
    ASSERT_EQ(few.status, 0) << few.err;
    EXPECT_NE(few.out.find("step 3 "), std::string::npos) << few.out;
    EXPECT_NE(few.out.find("moving 3\n"), std::string::npos) << few.out;
}

TEST_F(ToolWorldTest, BadOptionsFail) {
    // Status 2 stands for a malformed or unknown option, status 1 for a well-formed request that
    // names something absent, such as an object id or a level file. An id too large for 32 bits
    // must be reported as typed, not as some wrapped number that might match an object.
    struct Case {
        const char* arguments;
        int status;
        const char* error;
    } cases[] = {
        {"world level/objects.qsc --insert 1,2,3", 2, "--insert needs X,Y,Z,R"},
        {"world level/objects.qsc --trace '0,0,0,1,1,1;2'", 2, "--trace needs"},
        {"world level/objects.qsc --move 7,1,1,1,1", 1, "no object with id 7,1,1,1,1"},
        {"world level/objects.qsc --bogus 1", 2, "unknown option '--bogus'"},
        {"world level/objects.qsc --package ../x", 2, "--package needs a package name"},
        {"world level/objects.qsc --drop box,1,2", 2, "--drop needs MODEL,X,Y,Z[,STEPS]"},
        {"world level/objects.qsc --drop box,1,2,3,0", 2, "--drop needs MODEL,X,Y,Z[,STEPS]"},
        {"world level/objects.qsc --drop ,1,2,3", 2, "--drop needs MODEL,X,Y,Z[,STEPS]"},
        {"world level/objects.qsc --drop box,1,2,3,10,45", 2, "--drop needs MODEL,X,Y,Z[,STEPS]"},
        // Numbers out of range are refused, never wrapped.
        {"world level/objects.qsc --steps 99999999999", 2, "--steps needs a count"},
        {"world level/objects.qsc --steps 1000001", 2, "--steps needs a count"},
        {"world level/objects.qsc --steps -1", 2, "--steps needs a count"},
        {"world level/objects.qsc --insert 1,2,nan,4", 2, "--insert needs X,Y,Z,R"},
        {"world level/objects.qsc --insert 1,2,1e300,4", 2, "--insert needs X,Y,Z,R"},
        {"world level/objects.qsc --move 3000000000,1,1,1,1", 1, "no object with id 3000000000,1,1,1,1"},
        {"world level/objects.qsc --damage 0,0,0,1,1,1,3000000000,0,0,0", 2, "--damage needs"},
        {"world level/objects.qsc --drop box,1,2,3,10,0,400,0", 2, "--drop needs MODEL,X,Y,Z[,STEPS]"},
        {"world level/objects.qsc --place box,1,2", 2, "--place needs MODEL,X,Y,Z"},
        {"world level/objects.qsc --print 9", 1, "no object with id 9"},
        {"world level/objects.qsc --bones 9", 1, "no object with id 9"},
        {"world level/objects.qsc --bones x", 2, "--bones needs ID"},
        {"world level/objects.qsc --damage 1,2,3", 2, "--damage needs CX,CY,CZ,DMG,INNER,FALLOFF,KIND,PX,PY,PZ"},
        {"world level/objects.qsc --ground 1,2", 2, "--ground needs X,Y,Z"},
        {"world missing.qsc", 1, "Couldn't load object file: missing.qsc"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        // Only a part of the error text is compared, so the table can hold just the start of a
        // longer message.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << "\n" << run.err;
    }
    // This comes after the table because each of its runs needs the material script; without it
    // even a plain run must fail.
    std::filesystem::remove("material/material.qsc");
    tv::ToolRun run = tv::RunTool("world level/objects.qsc");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("GameMaterial_LoadParameters: Couldn't load script"), std::string::npos) << run.err;
}

}  // namespace

// The bone sample level: its editor bone object finds the walker once the
// package is loaded and walks it; after 30 steps the legs have swung.
TEST_F(ToolWorldTest, TheSampleBoneLevelMovesTheWalkersBones) {
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/bones", "levels/bones",
                          std::filesystem::copy_options::recursive);
    tv::ToolRun run = tv::RunTool("world levels/bones/objects.qsc --package bones --bones 10 --steps 30 --bones 10");
    ASSERT_EQ(run.status, 0) << run.err;
    // The full line of bone 1 in its rest pose, with the newline, so that it cannot match just the
    // beginning of a longer line.
    const std::string rest = "bone 1 100000 99600 103696 1 0 0 0 1 0 0 0 1\n";
    size_t steps = run.out.find("steps 30\n");
    ASSERT_NE(steps, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bones 10 4\n"), std::string::npos) << run.out;
    // The output is split at the steps line: the rest pose must appear before it and be gone after
    // it.
    EXPECT_NE(run.out.substr(0, steps).find(rest), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(steps).find(rest), std::string::npos) << run.out;
    // The walked pose is exact: 0.913545489 and 0.406736642 are the cosine and sine of 24 degrees,
    // a turn about x, and the bone has risen by 163.2 from 103696.
    EXPECT_NE(run.out.substr(steps).find("bone 1 100000 99600 103859.2 1 0 0 0 0.913545489 0.406736642 0 "
                                         "-0.406736642 0.913545489\n"),
              std::string::npos)
        << run.out;
}

// Shots of the bone sample level from the walker's side: at the start its
// legs hang straight below the hips; after 30 steps of walking they have
// swung forward and back, so the pixels under the hips change places.
TEST_F(ToolWorldTest, ShotsOfTheBoneLevelShowTheWalkerPosedAnew) {
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/bones", "levels/bones",
                          std::filesystem::copy_options::recursive);
    // The text starts with a comma because it is appended to a file name. Both shots share it, so
    // differences between them come from the walker and not from the camera.
    const std::string side = ",94000,99600,102500,-1.5708,0,-1.5708";
    tv::ToolRun run = tv::RunTool("world levels/bones/objects.qsc --package bones --display 160,120 --shot start.tga" +
                                  side + " --steps 30 --shot walked.tga" + side);
    ASSERT_EQ(run.status, 0) << run.err;
    struct Box {
        int x0, x1, y0, y1;
    };
    // Pixel ranges whose upper bounds are excluded: the straight leg box is 6 by 21, or 126
    // pixels. They belong to this camera and the 160 by 120 display, and must be measured anew if
    // either changes.
    const Box straightLeg{67, 73, 60, 81}, swungLeg{50, 59, 60, 73}, body{68, 82, 16, 40};
    auto litIn = [](const std::string& image, const Box& box) {
        int lit = 0;
        for (int y = box.y0; y < box.y1; y++) {
            for (int x = box.x0; x < box.x1; x++) {
                // Skips the 18 byte header, then counts 3 bytes a pixel and 160 pixels a row.
                // Pixel 67 of row 60 starts at 18 + 9667 * 3 = 29019.
                size_t at = 18 + (static_cast<size_t>(y) * 160 + x) * 3;
                // A pixel is lit when any of its three colour bytes is not zero, so the counts
                // rely on a black background.
                lit += (image[at] | image[at + 1] | image[at + 2]) != 0 ? 1 : 0;
            }
        }
        return lit;
    };
    const std::string start = tv::ReadWholeFile("start.tga"), walked = tv::ReadWholeFile("walked.tga");
    // These sizes are asserted, not just expected, because litIn indexes the bytes without
    // checking the range.
    ASSERT_EQ(start.size(), 18u + 160 * 120 * 3);
    ASSERT_EQ(walked.size(), start.size());
    EXPECT_GT(litIn(start, body), 100) << "the body in both frames";
    EXPECT_GT(litIn(walked, body), 100);
    EXPECT_GT(litIn(start, straightLeg), 50) << "legs straight at the start";
    // The zero counts matter as much as the others: each leg box must be empty in the other frame,
    // which shows that the leg moved and was not drawn twice.
    EXPECT_EQ(litIn(start, swungLeg), 0);
    EXPECT_EQ(litIn(walked, straightLeg), 0) << "legs swung after 30 steps";
    EXPECT_GT(litIn(walked, swungLeg), 20);
}
