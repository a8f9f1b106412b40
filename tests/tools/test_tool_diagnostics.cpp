// Diagnostics in the program itself, through tessavoor-tool play on the
// sample mission 5 in a game folder of links: an AI script that calls a
// misspelt native is reported when it is compiled and when the soldier's
// brain runs it in the game; the player's debug key "invincible",
// delivered by a played-back recording, shows its text in the debug console
// over the game.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Links every entry of `from` into `to`, except the names in `except`.
void Diag_LinkAllBut(const fs::path& from, const fs::path& to, const std::vector<std::string>& except) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        bool skipped = false;
        for (const std::string& e : except) skipped = skipped || name == e;
        if (!skipped) fs::create_symlink(entry.path(), to / name);
    }
}

// A game folder of links to the sample data/ in which mission 5's folder is
// a folder of links too, so that a test may put a file of its own in it.
void Diag_LinkGameFolderWithOwnMission5() {
    const fs::path data = fs::path(TV_SOURCE_DIR) / "data";
    // The logs a run in the game folder may have left are the test's own to write.
    Diag_LinkAllBut(data, ".", {"missions", "warninglog.txt", "Multiplayer.log"});
    Diag_LinkAllBut(data / "missions", "missions", {"m05"});
    Diag_LinkAllBut(data / "missions" / "m05", "missions/m05", {"AI"});
    Diag_LinkAllBut(data / "missions" / "m05" / "AI", "missions/m05/AI", {"17.qsc", "17.qvm"});
}

int Diag_CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
    return count;
}

class DiagnosticsPlayTest : public TempDirTest {};

/*
Soldier 30's brain (level id 17) of mission 5 with a script whose idle
branch calls "AIAction_MoveToNode", which no module registers. The game runs
compiled scripts only: the level designer's `compile` names the call with
its file and line (and still writes the image, as the call is no syntax
error); in the game, when the idle event comes, the brain's run stops at the
call and the program says so, once however often the brain runs it, on
standard error and in "warninglog.txt"; the level plays on.
*/
TEST_F(DiagnosticsPlayTest, AMisspeltNativeInALevelsAIScriptIsNamed) {
    Diag_LinkGameFolderWithOwnMission5();
    tv::WriteWholeFile("missions/m05/AI/17.qsc",
                       "// The guard, with a misspelt action.\n"
                       "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n"
                       "    AIFunction_SetEventPriority(AIEVENT_IDLE);\n"
                       "} else if (AIFunction_GetCurrentEventType() == AIEVENT_IDLE) {\n"
                       "    AIAction_MoveToNode(1, AIACTIONFLAG_NONE);\n"
                       "} else {\n"
                       "    AIFunction_DefaultHandler();\n"
                       "}\n");
    tv::ToolRun compile = tv::RunTool("compile missions/m05/AI/17.qsc");
    ASSERT_EQ(compile.status, 0) << compile.err;
    EXPECT_EQ(compile.err,
              "Unknown function 'AIAction_MoveToNode' in line 5 of file 'missions/m05/AI/17.qsc'.\n");
    ASSERT_TRUE(fs::exists("missions/m05/AI/17.qvm"));

    tv::ToolRun run = tv::RunTool("play Level5 --steps 60");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("end 60 running"), std::string::npos) << run.out;
    EXPECT_EQ(Diag_CountOf(run.err, "Script error: Error in QVM program: MISSION:AI/17.qvm"), 1) << run.err;
    EXPECT_EQ(Diag_CountOf(run.err, "Unknown identifier: AIAction_MoveToNode\n"), 1) << run.err;
    const std::string log = tv::ReadWholeFile("warninglog.txt");
    EXPECT_NE(log.find("Unknown identifier: AIAction_MoveToNode\r\n"), std::string::npos) << log;
}

// A recording of the player's 63 input channels, one 252-byte record (63
// little-endian 32-bit reals) a step: nothing pressed, except channel
// `channel` in the steps listed.
void Diag_WriteRecording(const std::string& file, int steps, int channel, const std::vector<int>& pressedIn) {
    std::string bytes(static_cast<size_t>(steps) * 252, '\0');
    const float one = 1.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &one, sizeof(bits));
    for (int step : pressedIn) {
        for (int b = 0; b < 4; b++) {
            bytes[static_cast<size_t>(step) * 252 + static_cast<size_t>(channel) * 4 + b] =
                static_cast<char>((bits >> (8 * b)) & 0xff);
        }
    }
    tv::WriteWholeFile(file, bytes);
}

// The pixels of a 24-bit Targa frame in the debug console's font colour
// (0.5, 0.75, 0.88 of full scale: 127, 191, 224), which nothing else of
// mission 5's frame has.
int Diag_ConsoleTextPixels(const std::string& image) {
    if (image.size() < 18) return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(image.data());
    const size_t pixels = static_cast<size_t>(p[12] | p[13] << 8) * static_cast<size_t>(p[14] | p[15] << 8);
    if (image.size() < 18 + pixels * 3) return -1;
    int count = 0;
    for (size_t i = 0; i < pixels; i++) {
        const uint8_t* bgr = p + 18 + i * 3;
        count += bgr[2] == 127 && bgr[1] == 191 && bgr[0] == 224 ? 1 : 0;
    }
    return count;
}

/*
The debug key "invincible" (channel 51, which only a played-back recording
delivers) pressed in one step and again three steps later: the player says
"HumanPlayer invincible." and then "HumanPlayer not invincible.", each once.
With the debug console shown over the game (a saved console state with
"Visible" set, whose window shows the "Default" channel) the texts are on
screen: the frame holds more of the console's text than the same frame of
a run without the key.
*/
TEST_F(DiagnosticsPlayTest, TheInvincibleDebugKeyShowsItsTextOnScreen) {
    Diag_LinkGameFolderWithOwnMission5();
    tv::WriteWholeFile("debugconsole.qsc",
                       "Task_DeclareParameters(\"DebugConsoleTask\", \"Visible\", \"bool8\");\n"
                       "Task_New(-1, \"DebugConsoleTask\", \"\", TRUE);\n");
    fs::create_directories("rec");
    Diag_WriteRecording("rec/none_Human0_Mission5.bin", 40, 51, {});
    Diag_WriteRecording("rec/keys_Human0_Mission5.bin", 40, 51, {10, 13});

    tv::ToolRun without = tv::RunTool("play Level5 Playback:rec/none --steps 30 --shot 30:without.tga");
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.err.find("invincible"), std::string::npos) << without.err;
    tv::ToolRun run = tv::RunTool("play Level5 Playback:rec/keys --steps 30 --shot 30:with.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Diag_CountOf(run.err, "HumanPlayer invincible.\n"), 1) << run.err;
    EXPECT_EQ(Diag_CountOf(run.err, "HumanPlayer not invincible.\n"), 1) << run.err;
    EXPECT_LT(run.err.find("HumanPlayer invincible."), run.err.find("HumanPlayer not invincible.")) << run.err;

    const int before = Diag_ConsoleTextPixels(tv::ReadWholeFile("without.tga"));
    const int after = Diag_ConsoleTextPixels(tv::ReadWholeFile("with.tga"));
    ASSERT_GT(before, 0) << "the console shows the channel's other lines";
    // Two lines of some 20 glyphs each, a few pixels per glyph at the least.
    EXPECT_GT(after - before, 150) << before << " " << after;

    // A debug text reports no fault: the warning log is not the place for it.
    EXPECT_EQ(tv::ReadWholeFile("warninglog.txt").find("invincible"), std::string::npos);
}

}  // namespace
