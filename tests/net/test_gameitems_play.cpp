// Game items in a running network game: a dedicated server of map 30 and
// test players (tests/net/item_peer.py) who read its game-item snapshots,
// and a headless client of the real program whose task types must match the
// server's, since a record's kind is a task-type id.
#include "game_programs.h"

namespace {

class GameItemsPlayTest : public GameProgramTest {
protected:
    JoinProgram& StartWatchers(int port) {
        JoinProgram& watchers = Start("watchers", {},
                                      {std::string(TV_SOURCE_DIR) + "/tests/net/item_peer.py", "late", "--port",
                                       std::to_string(port), "--timeout", std::to_string(kJoinWaitSeconds)},
                                      false, "python3");
        watchers.logName = "program.out";
        return watchers;
    }
    static std::vector<std::string> Config() {
        return {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600"};
    }
};

// The first line of the text that holds the key, from the key on (empty: none).
std::string GameItemsPlay_Line(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos) return line.substr(at);
    }
    return "";
}

// The number after "NAME " in the line.
int GameItemsPlay_Number(const std::string& line, const std::string& name) {
    const size_t at = line.find(name + " ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 1);
}

}  // namespace

/*
The gate of map 30 opens 20 s after the start. A player who joins once it
is open gets, in the first snapshot the server sends it, the gate as a
record "id, 2, <Door type id>, isLocked 0, isOpen 1" and the gate's pane as
a one-byte record of the Glass type, unbroken.
*/
TEST_F(GameItemsPlayTest, APlayerJoiningAfterTheGateOpenedSeesItOpenInItsFirstSnapshot) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, Config());
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    const std::string types = GameItemsPlay_Line(server.Log(), "Task types: ");
    ASSERT_FALSE(types.empty()) << server.Describe();
    const int door = GameItemsPlay_Number(types, "Door");
    const int glass = GameItemsPlay_Number(types, "Glass");
    ASSERT_GT(door, 0) << types;
    ASSERT_GT(glass, 0) << types;

    JoinProgram& watchers = StartWatchers(port);
    ASSERT_TRUE(watchers.WaitFor("done\n")) << watchers.Describe() << server.Describe();
    const std::string lines = watchers.Log();
    EXPECT_NE(lines.find("early first"), std::string::npos) << lines;
    const std::string open = GameItemsPlay_Line(lines, "early open ");
    ASSERT_FALSE(open.empty()) << lines;
    const int gateId = std::atoi(open.c_str() + std::strlen("early open "));
    EXPECT_GT(gateId, 0) << lines;
    EXPECT_NE(lines.find("record " + std::to_string(gateId) + " 2 " + std::to_string(door) + " 0001\n"),
              std::string::npos)
        << "the gate: unlocked, open\n"
        << lines;
    EXPECT_TRUE(Join_HasLine(lines, " 1 " + std::to_string(glass) + " 00", "record ")) << "the pane, whole\n" << lines;
}

// Every peer registers its task types in one fixed order: the server's table
// and a client's are the same, so the kinds of the records agree.
TEST_F(GameItemsPlayTest, TheServerAndAClientHaveTheSameTaskTypeTable) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, Config());
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    JoinProgram& client = StartClient("dora", port);
    ASSERT_TRUE(client.WaitFor("Task types: ")) << client.Describe();
    ASSERT_TRUE(client.WaitFor("has been created\n")) << client.Describe() << server.Describe();
    const std::string serverTypes = GameItemsPlay_Line(server.Log(), "Task types: ");
    const std::string clientTypes = GameItemsPlay_Line(client.Log(), "Task types: ");
    ASSERT_FALSE(serverTypes.empty()) << server.Describe();
    EXPECT_EQ(clientTypes, serverTypes);
}
