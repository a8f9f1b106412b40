// Saving and loading from the sample menus, through the real program:
// tessavoor-tool play drives the in-game menu by keys alone (Escape, the
// pause page's "Save Game" and "Load Game", Tab into the slot list, Enter)
// and the main menu's single-player "Load Game" page from the intro. What
// the player would see is read from the run: the save file and its header
// (`savegame`), the flow events, the level's variables (`--watch`) and the
// humans' places, rounds and damage (`--body`). Each test works in a game
// folder of its own, as a new player, so that the options and the saves
// the program writes stay there.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample_game_folder.h"
#include "tool_run.h"

namespace {

class SaveLoadMenuPlayTest : public SampleGameFolderTest {
protected:
    void SetUp() override {
        SampleGameFolderTest::SetUp();
        // The player's options and saves are made here, not in data/.
        for (const char* name : {"config.qvm", "config.qsc", "savegames"}) {
            std::filesystem::remove(name);
        }
    }
};

// The value printed for a watch after a step, "" when there is no such line.
std::string SaveLoadMenu_Watch(const std::string& out, long step, const std::string& expression) {
    std::istringstream in(out);
    const std::string prefix = std::to_string(step) + ": watch " + expression + " = ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return "";
}

// The step at which the flow carried out an event ("flow EVENT STEP"), -1 for none.
long SaveLoadMenu_FlowStep(const std::string& out, int event) {
    std::istringstream in(out);
    long step = -1;
    int e = 0;
    for (std::string line; std::getline(in, line);) {
        if (std::sscanf(line.c_str(), "flow %d %ld", &e, &step) == 2 && e == event) {
            return step;
        }
    }
    return -1;
}

// A "STEP: body ID at X Y Z clip C pool P damage D" line.
struct SaveLoadMenuBody {
    double x = 0, y = 0, z = 0;
    int clip = 0, pool = 0;
    double damage = 0;
};

// The bodies printed after a step, by level id.
std::map<int, SaveLoadMenuBody> SaveLoadMenu_Bodies(const std::string& out, long step) {
    std::map<int, SaveLoadMenuBody> bodies;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        long s = 0;
        int id = 0;
        SaveLoadMenuBody b;
        if (std::sscanf(line.c_str(), "%ld: body %d at %lf %lf %lf clip %d pool %d damage %lf", &s, &id, &b.x, &b.y,
                        &b.z, &b.clip, &b.pool, &b.damage) == 8 &&
            s == step) {
            bodies[id] = b;
        }
    }
    return bodies;
}

// One step of a 32-bit real at the value: what a place saved in that
// precision may differ by.
double SaveLoadMenu_Real32Step(double value) {
    const float f = static_cast<float>(std::fabs(value));
    return double(std::nextafter(f, 2.0f * f + 1.0f) - f);
}

// The keys that open the pause page (Escape at step E) and walk its entries
// (Resume, Save Game, Load Game, ...) to the one DOWNS below the first; a
// page is interactive about 20 steps after the key that asks for it, and
// the slot list takes the keys once Tab gave it the focus.
std::string SaveLoadMenu_PageKeys(long escape, int downs, long list) {
    std::string keys = " --key " + std::to_string(escape) + ":Escape --key " + std::to_string(escape + 20) + ":";
    for (int i = 0; i < downs; i++) keys += "Down,";
    keys += "Enter --key " + std::to_string(list) + ":Tab";
    return keys;
}

/*
Mission 2: Escape opens the pause page; "Save Game" shows the save page
(screen 902), whose list holds the five slots, all free; Tab and Enter pick
slot 0, the menu closes and the player saves as the game runs on: the slot
file of profile 0, difficulty 1 and mission 2 is there, and its header
holds the mission and the player's time, the ticks the level ran before
the pause (the level flow's tick while the menu was open). A second run of
the program moves the player, fires and lets time pass, then opens "Load
Game" (screen 903), whose list holds the save (chosen, the newest) and
"Restart Mission": Enter loads the save by restarting the level (flow event
5), and the level's tick and the player are those of the save again;
"Restart Mission" (Down, Enter) restarts the level without loading, from
its first tick.
*/
TEST_F(SaveLoadMenuPlayTest, TheInGameMenuSavesToASlotAndLoadsItBack) {
    tv::ToolRun save = tv::RunTool("play Level2 --steps 110 --watch 'MenuManager_GetActiveMenuScreen()' "
                                   "--watch LevelFlow_1.nTick --body 0" +
                                   SaveLoadMenu_PageKeys(20, 1, 70) + " --key 72:Enter");
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(SaveLoadMenu_Watch(save.out, 65, "MenuManager_GetActiveMenuScreen()"), "902.000000") << save.out;
    const std::string pausedTick = SaveLoadMenu_Watch(save.out, 65, "LevelFlow_1.nTick");
    ASSERT_FALSE(pausedTick.empty()) << save.out;
    // Paused while the menu is open; running again once it has closed.
    EXPECT_EQ(SaveLoadMenu_Watch(save.out, 40, "LevelFlow_1.nTick"), pausedTick) << save.out;
    EXPECT_NE(SaveLoadMenu_Watch(save.out, 110, "LevelFlow_1.nTick"), pausedTick) << save.out;

    const std::string slot = "savegames/0-1-2-0.varnex2save";
    ASSERT_TRUE(std::filesystem::exists(slot)) << save.out;
    tv::ToolRun header = tv::RunTool("savegame " + slot);
    ASSERT_EQ(header.status, 0) << header.err;
    const int ticks = std::atoi(pausedTick.c_str());
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(header.out, "version 63\nmission 2\ntime " + std::to_string(ticks) + "\nvalid 1\n");
    const SaveLoadMenuBody saved = SaveLoadMenu_Bodies(save.out, 65)[0];

    struct Case {
        const char* what;
        const char* keys;
        bool loads;
    } cases[] = {
        {"the save, chosen as the newest", " --key 152:Enter", true},
        {"Restart Mission, below the save", " --key 152:Down --key 154:Enter", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::ToolRun load = tv::RunTool(
            "play Level2 --steps 180 --watch 'MenuManager_GetActiveMenuScreen()' --watch LevelFlow_1.nTick --body 0 "
            "--at '60:eval Human_PopPosition(0, 25.0, 26.0, 24.5)' --hold 80:Ctrl" +
            SaveLoadMenu_PageKeys(100, 2, 150) + c.keys);
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_EQ(SaveLoadMenu_Watch(load.out, 145, "MenuManager_GetActiveMenuScreen()"), "903.000000") << load.out;
        const long restart = SaveLoadMenu_FlowStep(load.out, 5);
        ASSERT_GT(restart, 154) << load.out;
        // Before the load the level had run on past the save, the player
        // elsewhere.
        EXPECT_GT(std::atoi(SaveLoadMenu_Watch(load.out, 99, "LevelFlow_1.nTick").c_str()), ticks) << load.out;
        EXPECT_NE(SaveLoadMenu_Bodies(load.out, 99)[0].y, saved.y) << load.out;
        const std::string after = SaveLoadMenu_Watch(load.out, restart, "LevelFlow_1.nTick");
        std::map<int, SaveLoadMenuBody> bodies = SaveLoadMenu_Bodies(load.out, restart);
        ASSERT_EQ(bodies.count(0), 1u) << load.out;
        if (c.loads) {
            EXPECT_EQ(after, pausedTick) << load.out;
            EXPECT_EQ(bodies[0].x, saved.x);
            EXPECT_EQ(bodies[0].y, saved.y);
            EXPECT_EQ(bodies[0].z, saved.z);
            EXPECT_EQ(bodies[0].clip, saved.clip);
        } else {
            EXPECT_LT(std::atoi(after.c_str()), ticks) << load.out;
        }
    }
}

/*
Mission 6, with its soldiers, saved and loaded through the in-game menu in
one run. Before the save the player drops 12 m onto the ground (his damage
grows), the hall squad's leader (30) is put 4 m ahead of him and the player
fires one round at him (the leader's damage grows, the player's clip falls
by one); the alarm stays down (a raised alarm fails the mission). Between
the save and the load everything changes: the leader is sent elsewhere, the
player moves and fires twice more. After the load
(at the restart, flow event 5) the player's place, clip, ammunition pool
and damage, each soldier's place, clip and damage, the alarm flags and the
level's tick equal those the level had while the menu was open before the
save. Places come back within the precision of the 32-bit reals they are
saved in (one step of such a real: 1/16 unit, 15 micrometres, at these
distances from the origin).
*/
TEST_F(SaveLoadMenuPlayTest, ALoadedSaveBringsBackTheLevelItWasMadeIn) {
    const int kBodies[] = {0, 30, 31, 32, 33, 34, 35};
    std::string command =
        "play Level6 --steps 300 --watch LevelFlow_2.nTick --watch AlarmControl_60.isAlarm "
        "--watch AlarmControl_61.isAlarm "
        "--at '20:eval Human_PopPosition(0, 50.0, 24.0, 12.0)' --at '58:eval Human_PopPosition(30, 46.0, 24.0, 0.0)' "
        "--hold 60:Ctrl" +
        SaveLoadMenu_PageKeys(80, 1, 130) +
        " --key 132:Enter "
        "--at '160:eval Human_PopPosition(30, 34.0, 30.0, 0.0)' --at '170:eval Human_PopPosition(0, 51.0, 23.0, 0.5)' "
        "--hold 180:Ctrl --hold 185:Ctrl" +
        SaveLoadMenu_PageKeys(220, 2, 270) + " --key 272:Enter";
    for (int id : kBodies) {
        command += " --body " + std::to_string(id);
    }
    tv::ToolRun run = tv::RunTool(command);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(std::filesystem::exists("savegames/0-1-6-0.varnex2save")) << run.out;
    const long restart = SaveLoadMenu_FlowStep(run.out, 5);
    ASSERT_GT(restart, 272) << run.out;

    // The state at the save: the save page is open at step 125.
    const long paused = 125;
    std::map<int, SaveLoadMenuBody> atSave = SaveLoadMenu_Bodies(run.out, paused);
    std::map<int, SaveLoadMenuBody> before = SaveLoadMenu_Bodies(run.out, 215);
    std::map<int, SaveLoadMenuBody> loaded = SaveLoadMenu_Bodies(run.out, restart);
    ASSERT_EQ(atSave.size(), std::size(kBodies)) << run.out;
    ASSERT_EQ(loaded.size(), std::size(kBodies)) << run.out;
    // What the save must bring back differs from what the level came to.
    EXPECT_GT(atSave[0].damage, 0.1);
    EXPECT_LT(atSave[0].damage, 1.0);
    EXPECT_GT(atSave[30].damage, 0.0);
    EXPECT_EQ(atSave[0].clip, 29);
    EXPECT_EQ(before[0].clip, 27);
    EXPECT_NE(before[0].x, atSave[0].x);
    EXPECT_GT(std::abs(before[30].x - atSave[30].x), 4096.0);

    for (int id : kBodies) {
        SCOPED_TRACE("human " + std::to_string(id));
        const SaveLoadMenuBody& want = atSave[id];
        const SaveLoadMenuBody& got = loaded[id];
        EXPECT_NEAR(got.x, want.x, SaveLoadMenu_Real32Step(want.x));
        EXPECT_NEAR(got.y, want.y, SaveLoadMenu_Real32Step(want.y));
        EXPECT_NEAR(got.z, want.z, SaveLoadMenu_Real32Step(want.z));
        EXPECT_EQ(got.clip, want.clip);
        EXPECT_EQ(got.pool, want.pool);
        EXPECT_DOUBLE_EQ(got.damage, want.damage);
    }
    for (const char* watch : {"LevelFlow_2.nTick", "AlarmControl_60.isAlarm", "AlarmControl_61.isAlarm"}) {
        EXPECT_EQ(SaveLoadMenu_Watch(run.out, restart, watch), SaveLoadMenu_Watch(run.out, paused, watch)) << watch;
    }
}

/*
From the intro: Single Player, then its "Load Game" page (904), which lists
the missions reached (a new player: mission 1) and the chosen mission's
saves, the newest chosen. A save made 60 ticks into mission 1 is loaded
either by the page's "Load Game" (Enter) or from the save list (Tab to the
missions, Tab to the saves, Enter): the game starts mission 1 (flow event
4) and, once the level has loaded, the save: the level's tick is the
save's, and the frame after the load shows the level at the game's display
mode, not a menu page.
*/
TEST_F(SaveLoadMenuPlayTest, TheMainMenuLoadsASavedGame) {
    tv::ToolRun made = tv::RunTool("play Level1 --steps 60 --save 60:2 --watch LevelFlow_1.nTick");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_NE(made.out.find("60: save 2 ok\n"), std::string::npos) << made.out;
    ASSERT_EQ(SaveLoadMenu_Watch(made.out, 60, "LevelFlow_1.nTick"), "60.000000") << made.out;

    struct Case {
        const char* what;
        const char* keys;
    } cases[] = {
        {"the page's Load Game", "--key 130:Enter"},
        {"Enter in the save list", "--key 130:Tab --key 132:Tab --key 134:Enter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("level.tga");
        tv::ToolRun run =
            tv::RunTool(std::string("play --steps 170 --hold 1:Escape --key 40:Down,Enter --key 85:Down,Down,Enter "
                                    "--watch 'MenuManager_GetActiveMenuScreen()' --watch LevelFlow_1.nTick "
                                    "--shot 170:level.tga ") +
                        c.keys);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(SaveLoadMenu_Watch(run.out, 125, "MenuManager_GetActiveMenuScreen()"), "904.000000") << run.out;
        const long start = SaveLoadMenu_FlowStep(run.out, 4);
        ASSERT_GT(start, 130) << run.out;
        ASSERT_LT(start, 170) << run.out;
        EXPECT_NE(run.out.find(std::to_string(start) + ": flow event 4 mission 1\n"), std::string::npos) << run.out;
        EXPECT_EQ(SaveLoadMenu_Watch(run.out, start, "LevelFlow_1.nTick"), "60.000000") << run.out;
        EXPECT_NE(run.out.find("shot 170 level.tga 1024 768\n"), std::string::npos) << run.out;
    }
}

}  // namespace
