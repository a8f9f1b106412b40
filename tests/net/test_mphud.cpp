// The multiplayer HUD of a client joined to a dedicated server, as a player
// sees it: past the briefing, the player's account and the spawn line stand
// where the HUD keeps them.
#include <gtest/gtest.h>

#include <string>

#include "game_programs.h"
#include "tga_shot.h"

namespace {

class MultiplayerHudTest : public GameProgramTest {};

// Pixels of the HUD's light blue (51.2, 76.8, 128 on the 0..128 scale) in
// the box: blue well above red, as the sample's backgrounds never are.
int MultiplayerHud_BluePixels(const tv::TgaShot& shot, int left, int top, int right, int bottom) {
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

}  // namespace

/*
A client of map 30 clicks past the briefing once its map has loaded
(several times, so that one click falls when the briefing takes it). Its
human not yet in play, the frame shows the account ("$N" at 0.8 of the
width, 35 pixels above the bottom) and the spawn line (centred at 0.85 of
the height less 20: the spawn is free on this map), both light blue.
*/
TEST_F(MultiplayerHudTest, AClientSeesItsAccountAndTheSpawnLine) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    std::vector<std::string> arguments = {"play", "IP127.0.0.1", "Port" + std::to_string(port), "Playerhud",
                                          "--real-time", "--steps", "450", "--wait", "150:NetManager_isMode(10)"};
    for (int step : {150, 250, 350}) {
        arguments.insert(arguments.end(), {"--mouse", std::to_string(step) + ":320,240,1", "--mouse",
                                           std::to_string(step + 2) + ":320,240,0"});
    }
    arguments.insert(arguments.end(), {"--shot", "450:hud.tga"});
    JoinProgram& client = Start("hud", ClientConfig(), arguments, true, TV_TOOL_PATH, {}, {{"LP_NUM_THREADS", "0"}});
    client.logName = "program.out";
    ASSERT_TRUE(client.WaitFor("end 450 ")) << client.Describe() << server.Describe();
    EXPECT_EQ(client.WaitExit(), 0) << client.Describe();
    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read(client.dir + "/hud.tga")) << client.Describe();
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    const int w = shot.width;
    const int h = shot.height;
    // The account, drawn from (0.8 w, h - 35).
    EXPECT_GT(MultiplayerHud_BluePixels(shot, int(0.8 * w) - 2, h - 38, int(0.8 * w) + 80, h - 20), 10)
        << client.Log();
    // The spawn line, centred on 0.5 w at 0.85 h - 20.
    EXPECT_GT(MultiplayerHud_BluePixels(shot, w / 2 - 120, int(0.85 * h) - 24, w / 2 + 120, int(0.85 * h) - 4), 10)
        << client.Log();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}
