// tessavoor-tool makegraph and the world command's graph options: a graph
// file made from a description, and mission 5's sample graph loaded by a
// level's Graph, printed, searched and asked for its nearest node.
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolGraphTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
        for (const char* item : {"material", "physicsobj"}) {
            std::filesystem::copy(data + item, item, std::filesystem::copy_options::recursive);
        }
        std::filesystem::copy(data + "magicobjconfig.qsc", "magicobjconfig.qsc");
        std::filesystem::create_directories("missions/m05");
        std::filesystem::copy(data + "missions/m05/graphs", "missions/m05/graphs");
        // A level holding one Graph with level id 5, which loads graphs/graph5.dat.
        tv::WriteWholeFile("graphlevel.qsc",
                           "Task_DeclareParameters(\"Graph\", \"Graph position\", \"ObjectPos\", \"Relative\", "
                           "\"bool8\", \"Graphdata\", \"Graph\");\n"
                           "Task_New(5, \"Graph\", \"Mission graph\", 0, 0, 0, FALSE, 33, 100, 48);\n");
    }
};

TEST_F(ToolGraphTest, MakeGraphWritesTheDescribedGraphAndRefusesBadLines) {
    tv::WriteWholeFile("small.txt",
                       "# three nodes\n"
                       "node 0 0 0 0 0 2 0 Concrete\n"
                       "node 1 16384 0 0 1.5 2 NODECRITERIA_DOOR|NODECRITERIA_STAIR\n"
                       "\n"
                       "node 250 32768 0 0 0 1 NODECRITERIA_VEHICLE\n"
                       "link 0 1 0\n"
                       "link 1 250 3\n");
    tv::ToolRun run = tv::RunTool("makegraph small.txt small.dat");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "graph 3 300 2\n");
    std::string bytes = tv::ReadWholeFile("small.dat");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), "\xCC\xDD\xEE\xFF");
    // Every bad line is named; with any of them nothing is written.
    const struct {
        const char* line;
        const char* message;
    } bad[] = {
        {"node 2000 0 0 0 0 1 0", "bad.txt:2: node id outside 0..1999"},
        {"node -1 0 0 0 0 1 0", "bad.txt:3: node id outside 0..1999"},
        {"node 0 0 0 0 0 1 0", "bad.txt:4: node id already used"},
        {"node 5 0 0 0 0 1 0 Cheese", "bad.txt:5: no game material of that name"},
        {"node 5 0 zero 0 0 1 0", "bad.txt:6: needs: node ID X Y Z GAMMA RADIUS CRITERIA [MATERIAL]"},
        {"link 0 9 0", "bad.txt:7: link names a node that is not defined above"},
        {"lnk 0 0 0", "bad.txt:8: unknown line"},
    };
    std::string text = "node 0 0 0 0 0 1 0\n";
    for (const auto& b : bad) text += std::string(b.line) + "\n";
    tv::WriteWholeFile("bad.txt", text);
    run = tv::RunTool("makegraph bad.txt bad.dat");
    EXPECT_EQ(run.status, 1);
    for (const auto& b : bad) {
        EXPECT_NE(run.err.find(b.message), std::string::npos) << b.line << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists("bad.dat"));
}

TEST_F(ToolGraphTest, WorldPrintsSearchesAndAsksTheSampleGraph) {
    // The last option names no graph: everything before it is answered, then the run fails.
    tv::ToolRun run = tv::RunTool(
        "world graphlevel.qsc --mission missions/m05 --graph 5 --path 5,0,5 --path 5,0,32,4 --nearest "
        "5,106000,98000,0 --path 5,32,32 --path 5,0,77 --graph 6");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("no graph with id 6"), std::string::npos) << run.err;
    // The capacity, nodes and links, and the door and stair nodes with their criteria bits.
    EXPECT_NE(run.out.find("graph 5 100 33 48\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("node 30 106496 98304 0 2 -1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("node 31 163840 131072 4096 8 -1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("link 14 30 0 8192\n"), std::string::npos) << run.out;
    // Round the wall through the door: 8 links of 4 m and the two half links of the door.
    EXPECT_NE(run.out.find("route 147456 11\nstep 0\nstep 1\nstep 2\nstep 8\nstep 14\nstep 30\nstep 15\nstep 9\n"
                           "step 10\nstep 4\nstep 5\n"),
              std::string::npos)
        << run.out;
    // With a budget of 4 nodes a call the search goes on call after call to the landing.
    size_t calls = run.out.find("calls ");
    ASSERT_NE(calls, std::string::npos) << run.out;
    EXPECT_GT(std::stoi(run.out.substr(calls + 6)), 1);
    EXPECT_NE(run.out.find("step 31\nstep 32\n", calls), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nearest 30 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("route 0 1\nstep 32\nno route\n"), std::string::npos) << run.out;

    // A level whose graph file is missing cannot be played.
    std::filesystem::remove("missions/m05/graphs/graph5.dat");
    run = tv::RunTool("world graphlevel.qsc --mission missions/m05 --graph 5");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Unable to open MISSION:graphs/graph5.dat for reading"), std::string::npos) << run.err;
}

}  // namespace
