// tessavoor-tool play, run as a separate program on the sample game folder:
// the program's own start-up, the flow events it carries out, the frames it
// writes, and the arguments it refuses.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

using tv::ReadWholeFile;

/*
A game folder of its own for each test: every entry of the sample data/
linked into the temporary folder, so that what the program writes (its
configuration, the frames) stays there and the sample folder is left alone.
*/
class ToolPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

TEST_F(ToolPlayTest, StartsAsTheProgramPrintsFlowEventsAndWritesFrames) {
    tv::ToolRun run = tv::RunTool("play --steps 5 --shot 2:early.tga --shot 5:frame.tga --shot 5:again.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    // The program starts with the intro: flow event 2, carried out in the first step.
    EXPECT_EQ(lines.front(), "flow 2 1") << run.out;
    EXPECT_EQ(lines.back(), "end 5 running") << run.out;
    for (const char* file : {"early.tga", "frame.tga"}) {
        SCOPED_TRACE(file);
        std::string shot;
        for (const std::string& line : lines) {
            if (line.rfind(std::string("shot "), 0) == 0 && line.find(file) != std::string::npos) {
                shot = line;
            }
        }
        ASSERT_FALSE(shot.empty()) << run.out;
        long step = 0;
        int width = 0;
        int height = 0;
        char name[64] = {};
        ASSERT_EQ(std::sscanf(shot.c_str(), "shot %ld %63s %d %d", &step, name, &width, &height), 4) << shot;
        EXPECT_EQ(step, std::string(file) == "early.tga" ? 2 : 5);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        // A 24-bit Targa of the printed size, top row first.
        std::string image = ReadWholeFile(file);
        ASSERT_EQ(image.size(), 18u + static_cast<size_t>(width) * static_cast<size_t>(height) * 3u);
        const uint8_t* header = reinterpret_cast<const uint8_t*>(image.data());
        EXPECT_EQ(header[2], 2);
        EXPECT_EQ(header[12] | (header[13] << 8), width);
        EXPECT_EQ(header[14] | (header[15] << 8), height);
        EXPECT_EQ(header[16], 24);
    }
    // Two shots of one step hold the same frame.
    EXPECT_EQ(ReadWholeFile("again.tga"), ReadWholeFile("frame.tga"));
}

TEST_F(ToolPlayTest, SwitchesReachTheProgramsCommandLine) {
    // The Level switch starts a mission without the intro: flow event 4 first.
    tv::ToolRun run = tv::RunTool("play Level 2 --steps 2");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "flow 4 1") << run.out;
    EXPECT_FALSE(HasLine(lines, "flow 2 1")) << run.out;
}

TEST_F(ToolPlayTest, KeysAndMouseAreFedAsWindowMessages) {
    // Every named kind of key, a move to negative coordinates, a press and
    // a release: the run takes them all and keeps going.
    tv::ToolRun run = tv::RunTool(
        "play --steps 4 --key 1:Down,Enter,escape,a,Z,0,9,F1,F12,Space,Tab,Backspace,PageDown,Home,Alt,Ctrl "
        "--key 1:Up --mouse 2:-20,32767 --mouse 3:100,200,1 --mouse 4:100,200,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "end 4 running") << run.out;
}

TEST_F(ToolPlayTest, BadArgumentsAreRefusedBeforeAnythingStarts) {
    struct Case {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"play --steps 0", "bad step count '0' (1 to 1000000)"},
        {"play --steps ten", "bad step count 'ten'"},
        {"play --steps 1000001", "bad step count '1000001'"},
        {"play --steps", "--steps needs a value"},
        {"play --frames 3", "unknown option '--frames'"},
        {"play --steps 10 --key 3:Enter,Nokey", "unknown key name 'Nokey'"},
        {"play --steps 10 --key 3:Enter,,Up", "unknown key name ''"},
        {"play --steps 10 --key Enter", "bad --key 'Enter' (STEP:... with STEP from 1)"},
        {"play --steps 10 --key 0:Enter", "bad --key '0:Enter'"},
        {"play --steps 10 --key 11:Enter", "bad --key '11:Enter': the step is beyond --steps 10"},
        {"play --steps 10 --mouse 2:40000,0", "bad --mouse '2:40000,0' (STEP:X,Y[,BUTTONS]"},
        {"play --steps 10 --mouse 2:1,2,8", "bad --mouse '2:1,2,8'"},
        {"play --steps 10 --mouse 2:1", "bad --mouse '2:1'"},
        {"play --steps 10 --mouse 2:1,2,3,4", "bad --mouse '2:1,2,3,4'"},
        {"play --steps 10 --mouse 2:1.5,2", "bad --mouse '2:1.5,2'"},
        {"play --steps 10 --shot 4:", "bad --shot '4:' (STEP:FILE.tga)"},
        {"play --shot 2:a.tga", "bad --shot '2:a.tga': the step is beyond --steps 1"},
        {"play --steps 3 --key 2:A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P --key 2:Q,R,S,T,U,V,W,X,Y,Z,0,1,2,3,4,5,6",
         "more than 32 keys at step 2"},
        {"play --steps 3 --mouse 1:1,1 --mouse 1:2,2 --mouse 1:3,3 --mouse 1:4,4 --mouse 1:5,5 --mouse 1:6,6 "
         "--mouse 1:7,7 --mouse 1:8,8 --mouse 1:9,9 --mouse 1:10,10 --mouse 1:11,11 --mouse 1:12,12 "
         "--mouse 1:13,13 --mouse 1:14,14 --mouse 1:15,15 --mouse 1:16,16 --mouse 1:17,17",
         "more than 16 --mouse at step 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Nothing ran: no flow event, no end line.
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
