// The network game's pages of the in-game menu, through the real program:
// a client of a dedicated server of map 30 clicks past the briefing and,
// with the keys alone, watches as a spectator, chooses a team and a look,
// spawns and plays, and opens the shop and the radio menu. The player's
// mode is read after every few steps (`--watch`), the pages in frames.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../net/game_programs.h"
#include "tga_shot.h"

namespace {

// The local mode as one number (9, the map over, reads 0 as mode 0 does;
// neither comes up here after the briefing).
const char* const kMpInGameModeExpression =
    "NetManager_isMode(1) + 2*NetManager_isMode(2) + 3*NetManager_isMode(3) + 4*NetManager_isMode(4) + "
    "5*NetManager_isMode(5) + 6*NetManager_isMode(6) + 7*NetManager_isMode(7) + 8*NetManager_isMode(8) + "
    "10*NetManager_isMode(10)";

// The values of one watched expression by step, from `STEP: watch EXPR = VALUE` lines.
std::map<int, int> MpInGame_Watched(const std::string& out, const std::string& expression) {
    std::map<int, int> values;
    std::istringstream lines(out);
    const std::string marker = ": watch " + expression + " = ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        values[std::stoi(line.substr(0, at))] = int(std::stod(line.substr(at + marker.size())));
    }
    return values;
}

// The modes one after the other from the step on, each change once.
std::vector<int> MpInGame_Changes(const std::map<int, int>& values, int from) {
    std::vector<int> changes;
    for (const auto& [step, value] : values) {
        if (step >= from && (changes.empty() || changes.back() != value)) changes.push_back(value);
    }
    return changes;
}

// Pixels of the menus' and the HUD's light blue (51.2, 76.8, 128 of 128)
// in the box: blue well above red, as the map's sky and ground never are.
int MpInGame_BluePixels(const tv::TgaShot& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            if (!shot.Inside(x, y)) continue;
            const int r = shot.Channel(x, y, 0);
            const int b = shot.Channel(x, y, 2);
            count += b > 200 && b > r + 80;
        }
    }
    return count;
}

// A box of the menus' 640 by 480 space, drawn centred on the frame.
struct MpInGameBox {
    int x, y, w, h;
};

int MpInGame_BlueInMenuBox(const tv::TgaShot& shot, MpInGameBox box) {
    const int left = shot.width / 2 - 320 + box.x;
    const int top = shot.height / 2 - 240 + box.y;
    return MpInGame_BluePixels(shot, left, top, left + box.w, top + box.h);
}

class MpInGamePlayTest : public GameProgramTest {
protected:
    // A dedicated server of map 30 and a client of it that clicks three
    // times on an empty spot of the screen (past the briefing, to the team
    // page), then takes the options given over STEPS steps, the mode, the
    // team and the menu's page watched every 5 steps. The client's output;
    // its folder in `dir`.
    std::string RunOnce(int steps, const std::vector<std::string>& options, std::string* dir) {
        const int port = Join_FreePort();
        EXPECT_GT(port, 0);
        JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0"});
        EXPECT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
        std::vector<std::string> arguments = {"play", "IP127.0.0.1", "Port" + std::to_string(port), "Playeringame",
                                              "--real-time", "--steps", std::to_string(steps),
                                              // A wait that fails says so well within the test's own deadline.
                                              "--wait-limit", "3000"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--every", "5", "--watch", kMpInGameModeExpression, "--watch",
                                           "NetManager_GetTeam()", "--watch", "MenuManager_GetActiveMenuScreen()"});
        JoinProgram& client =
            Start("ingame", ClientConfig(), arguments, true, TV_TOOL_PATH, {}, {{"LP_NUM_THREADS", "0"}});
        client.logName = "program.out";
        EXPECT_TRUE(client.WaitFor("end " + std::to_string(steps) + " ")) << client.Describe() << server.Describe();
        EXPECT_EQ(client.WaitExit(), 0) << client.Describe();
        *dir = client.dir;
        const std::string out = client.Log();
        server.Signal(SIGTERM);
        EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
        return out;
    }
    // The run is on the real clock, so its keys wait in the run for what a
    // player would wait for: the clicks past the briefing for the map to have
    // loaded (mode 10), the options given for the team page to have opened
    // and taken the keys by step 430 (the options' own waits for their pages).
    std::string RunClient(int steps, const std::vector<std::string>& options, std::string* dir) {
        std::vector<std::string> arguments = {"--wait", "150:NetManager_isMode(10)"};
        for (int step : {150, 250, 350}) {
            arguments.insert(arguments.end(), {"--mouse", std::to_string(step) + ":20,460,1", "--mouse",
                                               std::to_string(step + 2) + ":20,460,0"});
        }
        arguments.insert(arguments.end(), {"--wait-page", "430:995"});
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunOnce(steps, arguments, dir);
    }
};

}  // namespace

/*
The whole way in, keys only. Three clicks on an empty spot of the screen
(so that one falls after the map has loaded however long the join takes)
pass the briefing and ask for a team. Escape on the team page watches
instead (the spectator page); its first entry, "Choose Team", leads back;
Enter takes the first team (VARNEX), Enter its first body, and the player
waits to spawn; Fire (Ctrl) spawns him into play. J opens the shop, 1 its
side arms (the team's pistol is within the account), J closes it; Y opens
the radio on the player's messages and 1 sends the first, which closes it.
Each page stands in its frame with its texts, and the frame in play shows
the HUD without a menu.
*/
TEST_F(MpInGamePlayTest, AJoinedPlayerGetsIntoPlayAndUsesTheShopAndTheRadioWithTheKeys) {
    std::string dir;
    const std::string out = RunClient(
        760, {"--shot", "430:team.tga", "--key", "440:Escape",
              "--wait-page", "465:984", "--shot", "465:spectate.tga", "--key", "470:Enter",
              "--wait-page", "500:995", "--key", "500:Enter",
              "--wait-page", "525:996", "--shot", "525:look.tga", "--key", "530:Enter",
              "--wait", "560:NetManager_isMode(5)", "--hold", "560:Ctrl", "--hold", "561:Ctrl", "--hold", "562:Ctrl",
              "--wait", "620:NetManager_isMode(7)", "--shot", "620:play.tga", "--key", "630:j",
              "--wait-page", "645:907", "--key", "645:1", "--shot", "665:shop.tga", "--key", "670:j",
              "--wait", "690:NetManager_isMode(7)", "--key", "690:y",
              "--wait-page", "715:908", "--shot", "715:radio.tga", "--key", "720:1"},
        &dir);

    // Team page (0), spectating (2), team page, look (1), waiting to spawn
    // (5), play (7), shop (3), play, radio (4), play; on team 0 at the end.
    const std::map<int, int> modes = MpInGame_Watched(out, kMpInGameModeExpression);
    EXPECT_EQ(MpInGame_Changes(modes, 430), (std::vector<int>{0, 2, 0, 1, 5, 7, 3, 7, 4, 7})) << out;
    const std::map<int, int> team = MpInGame_Watched(out, "NetManager_GetTeam()");
    ASSERT_FALSE(team.empty()) << out;
    EXPECT_EQ(team.rbegin()->second, 0) << out;

    // Each page's entries in their box; in play, the HUD's health bar at the
    // foot on the left and no menu where the pages were.
    struct Page {
        const char* file;
        MpInGameBox box;
        int least;
        int most;
    };
    const Page pages[] = {
        {"team.tga", {200, 180, 240, 216}, 200, 1 << 30},       // four team entries
        {"spectate.tga", {180, 322, 280, 144}, 200, 1 << 30},   // title and three entries
        {"look.tga", {200, 180, 240, 150}, 150, 1 << 30},       // three bodies
        {"play.tga", {180, 110, 280, 300}, 0, 10},              // no page open
        {"shop.tga", {30, 150, 260, 220}, 50, 1 << 30},         // the pistol one can buy
        {"radio.tga", {30, 168, 260, 220}, 200, 1 << 30},       // nine messages
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.file);
        tv::TgaShot shot;
        ASSERT_TRUE(shot.Read(dir + "/" + page.file)) << out;
        ASSERT_EQ(shot.width, 1024);
        ASSERT_EQ(shot.height, 768);
        const int blue = MpInGame_BlueInMenuBox(shot, page.box);
        EXPECT_GE(blue, page.least);
        EXPECT_LE(blue, page.most);
    }
    tv::TgaShot play;
    ASSERT_TRUE(play.Read(dir + "/play.tga"));
    EXPECT_GT(MpInGame_BluePixels(play, 20, play.height - 90, 60, play.height - 15), 100) << "no health bar";
}

/*
A player who has a team (the server gave him one at the join) goes from
the spectator page straight to the spawn: Escape on the team page, Down to
"Spawn", Enter, and Fire (Ctrl) spawns him in his team's area, into play.
*/
TEST_F(MpInGamePlayTest, AWatchingPlayerSpawnsStraightFromTheSpectatorPage) {
    std::string dir;
    const std::string out = RunClient(
        640, {"--key", "440:Escape", "--wait-page", "480:984", "--key", "480:Down", "--key", "500:Enter", "--wait",
              "560:NetManager_isMode(5)", "--hold", "560:Ctrl", "--hold", "561:Ctrl", "--hold", "562:Ctrl",
              "--wait", "640:NetManager_isMode(7)"},
        &dir);
    const std::map<int, int> modes = MpInGame_Watched(out, kMpInGameModeExpression);
    EXPECT_EQ(MpInGame_Changes(modes, 430), (std::vector<int>{0, 2, 5, 7})) << out;
}
