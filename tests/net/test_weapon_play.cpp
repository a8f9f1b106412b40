// A client's weapon in a network game with the real programs: a dedicated
// server of map 30, the game's client run headless through tessavoor-tool
// play (its keys pressed by step), and a scripted player
// (tests/net/target_peer.py) who walks into the client's reach and reports
// the damage messages the server sends him. Every wait ends at a line of a
// log or of a script's output, or at a process's end, with a deadline.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "game_programs.h"

namespace {

class WeaponPlayTest : public GameProgramTest {
protected:
    // The target script in a game folder of its own; its lines go to program.out.
    JoinProgram& StartTarget(int port, const std::string& distance) {
        JoinProgram& target =
            Start("target", {}, {std::string(TV_SOURCE_DIR) + "/tests/net/target_peer.py", "stand", "--port",
                                 std::to_string(port), "--folder", ".", "--distance", distance, "--timeout", "300"},
                  false, "python3");
        target.logName = "program.out";
        return target;
    }

    /*
    The client: the spawn choice (mode 5) once the map is loaded (the run
    waits for the briefing's mode 10, however long the join takes), the
    jump key's "next" to the first spawn area of its team, Fire to spawn
    there, then Fire every 20 steps. The run is on the real clock, as the
    server's is.
    */
    JoinProgram& StartShooter(int port, int steps) {
        std::vector<std::string> arguments = {"play",   "IP127.0.0.1", "Port" + std::to_string(port),
                                              "Playerada", "--real-time", "--steps",
                                              std::to_string(steps), "--wait", "150:NetManager_isMode(10)",
                                              "--at", "150:eval NetManager_SetMode(5)",
                                              "--hold", "170:Space", "--hold", "200:Ctrl"};
        for (int step = 230; step <= steps; step += 20) {
            arguments.push_back("--hold");
            arguments.push_back(std::to_string(step) + ":Ctrl");
        }
        JoinProgram& shooter = Start("ada", ClientConfig(), arguments, true, TV_TOOL_PATH);
        return shooter;
    }

    // The weapon id the sample definitions give a "Weapon ID" text, as the weapons command lists them; -1 without it.
    static int WeaponId(const std::string& idText) {
        const std::string folder = MakeFolder("weapons", {});
        if (folder.empty()) return -1;
        int status = -1;
        const std::string out = Join_RunCommand("cd " + folder + " && " + TV_TOOL_PATH + " weapons", &status);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        std::smatch line;
        const std::regex listed("weapon (\\d+) " + idText + "\n");
        return status == 0 && std::regex_search(out, line, listed) ? std::stoi(line[1].str()) : -1;
    }
};

// The whole match and the groups of the first line of the log that matches, empty without one.
std::vector<std::string> WeaponPlay_Match(const std::string& log, const std::regex& line) {
    std::smatch match;
    std::vector<std::string> groups;
    if (std::regex_search(log, match, line)) {
        for (const auto& group : match) groups.push_back(group.str());
    }
    return groups;
}

// The body part a hit in the head reports, and the cause of a shot (as against a blade or a blast).
constexpr int WEAPONPLAY_HEAD = 16;
constexpr int WEAPONPLAY_CAUSE_SHOT = 0;

}  // namespace

/*
ada's pistol reaches the server: bert (team 1) joins first, so that ada is
put into team 0, whose players spawn with the knife and the Glock, the
pistol drawn. Once she is in play bert stands 2 m ahead of her, where the
line of her aim at eye height meets his head. The server carries her fire
message out on its copy of her, whose handler names her as its user: the
9 mm round is traced through the hit zones of bert's body, and bert hears
of the damage as a shot (cause 0) in the head, from ada, by the Glock.
*/
TEST_F(WeaponPlayTest, AClientsPistolShotReachesTheServerAndDamagesTheTarget) {
    const int glock = WeaponId("WEAPON_ID_GLOCK");
    ASSERT_GE(glock, 0);
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server =
        StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600", "lo warmup 0"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    JoinProgram& target = StartTarget(port, "2");
    ASSERT_TRUE(target.WaitFor("ready\n")) << target.Describe() << server.Describe();
    JoinProgram& shooter = StartShooter(port, 3600);
    const std::regex shooterLine("shooter (\\d+) ");
    ASSERT_TRUE(target.WaitUntil([&](const std::string& log) { return std::regex_search(log, shooterLine); }))
        << target.Describe() << shooter.Describe() << server.Describe();
    const std::regex spawned("spawned bert (\\d+) ");
    const std::vector<std::string> spawnedBert = WeaponPlay_Match(target.Log(), spawned);
    const std::vector<std::string> shooterAda = WeaponPlay_Match(target.Log(), shooterLine);
    ASSERT_EQ(spawnedBert.size(), 2u) << target.Describe();
    ASSERT_EQ(shooterAda.size(), 2u) << target.Describe();
    const int bert = std::stoi(spawnedBert[1]);
    const int ada = std::stoi(shooterAda[1]);
    EXPECT_NE(ada, bert);
    ASSERT_TRUE(target.WaitFor("standing ")) << target.Describe() << server.Describe();
    // The shot's damage: "damg DAMAGE PART CAUSE VICTIM SHOOTER WEAPON".
    const std::regex damage("damg ([0-9.]+) (-?\\d+) (\\d+) (-?\\d+) (-?\\d+) (-?\\d+)\n");
    EXPECT_TRUE(target.WaitUntil([&](const std::string& log) { return std::regex_search(log, damage); }))
        << target.Describe() << shooter.Describe() << server.Describe();
    const std::vector<std::string> hit = WeaponPlay_Match(target.Log(), damage);
    if (hit.size() == 7) {
        EXPECT_GT(std::stod(hit[1]), 0.0) << hit[0];
        EXPECT_EQ(std::stoi(hit[2]), WEAPONPLAY_HEAD) << hit[0];
        EXPECT_EQ(std::stoi(hit[3]), WEAPONPLAY_CAUSE_SHOT) << hit[0];
        EXPECT_EQ(std::stoi(hit[4]), bert) << hit[0];
        EXPECT_EQ(std::stoi(hit[5]), ada) << hit[0];
        EXPECT_EQ(std::stoi(hit[6]), glock) << hit[0];
    }
    tv::WriteWholeFile(target.dir + "/stop", "stop\n");
    EXPECT_EQ(target.WaitExit(), 0) << target.Describe();
    shooter.Kill();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}
