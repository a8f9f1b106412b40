// Whole-program runs of a network game on 127.0.0.1: a dedicated server of
// map 30, headless clients and the test peer (tests/net/game_programs.h).
#include "game_programs.h"

namespace {

const char* const kJoinPassword = "harbourgate2026";

class JoinTest : public GameProgramTest {};

}  // namespace

/*
One dedicated server with a join password and room for one player, met by
the peer and by a headless client: the server info on the wire (230 bytes,
the record's fields) and what netquery prints of it, then each refusal of
the connect handler: a wrong password (also one that shares its first eight
characters with the right one), a wrong map, a full server; a join (CRPL,
then INIT carrying the server's record), and the same address connecting
again, taken for a restarted game: its old player goes and it joins anew. The headless client with a wrong password is
refused and, started from the command line, ends.
*/
TEST_F(JoinTest, TheServerAnswersItsInfoAndRefusesOrAdmitsConnects) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo svname(\"Harbour Yard\");",
                                             std::string("lo svoggyjack(\"") + kJoinPassword + "\");",
                                             "lo maxplayers 1", "lo autokick 0", "lo idlemax 600000",
                                             "lo timeout 600"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    const std::string portArg = " --port " + std::to_string(port);

    // A headless client with a wrong password is refused once it has loaded
    // the map, and ends. (It goes first: every search adds its host to the
    // server's loading hosts for a while, and with them the room of one
    // would look taken.)
    JoinProgram& dora = StartClient("dora", port, {"Passwordwrongpass"});
    EXPECT_EQ(dora.WaitExit(), 0) << dora.Describe();
    EXPECT_NE(dora.Log().find("Network: Connection failed: PASSWORD\n"), std::string::npos) << dora.Describe();
    // The loading screen's refusal line, logged as shown: the refusal's number and its text.
    EXPECT_NE(dora.Log().find("[1] The password is wrong or missing\n"), std::string::npos) << dora.Describe();
    EXPECT_EQ(dora.Log().find("has been created"), std::string::npos) << dora.Describe();

    int status = -1;
    const std::string info = Join_RunPeer("info" + portArg, &status);
    ASSERT_EQ(status, 0) << info << server.Describe();
    const auto fields = Join_Fields(info);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"datagram", "230"}, {"size", "204"}, {"name", "Harbour Yard"}, {"version", "0.0"},
        {"map", "30"}, {"password", "1"}, {"players", "0"}, {"maxplayers", "1"}};
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(fields.count(key) ? fields.at(key) : "(none)", value) << key << "\n" << info;
    }
    // netquery, from a game folder of its own, prints the same values.
    const std::string queryDir = MakeFolder("netquery", ClientConfig());
    const std::string query = Join_RunCommand("cd " + queryDir + " && " + TV_TOOL_PATH + " netquery 127.0.0.1:" +
                                                  std::to_string(port),
                                              &status);
    std::error_code error;
    std::filesystem::remove_all(queryDir, error);
    EXPECT_EQ(status, 0) << query;
    const auto queried = Join_Fields(query);
    const std::pair<const char*, const char*> same[] = {{"name", "name"},       {"version", "version"},
                                                        {"map", "mapid"},       {"password", "password"},
                                                        {"players", "players"}, {"maxplayers", "maxplayers"}};
    for (const auto& [peerName, toolName] : same) {
        EXPECT_EQ(queried.count(toolName) ? queried.at(toolName) : "(none)", fields.at(peerName))
            << toolName << "\n" << query;
    }
    // The password itself never reaches the log.
    EXPECT_EQ(server.Log().find(kJoinPassword), std::string::npos);

    struct Refusal {
        const char* what;
        std::string arguments;
        const char* response;
    };
    const Refusal refusals[] = {
        {"a wrong password", " --password wrongpass", "response 1 -1\n"},
        {"the first eight characters only", " --password harbourgXXXXXXX", "response 1 -1\n"},
        {"no password", "", "response 1 -1\n"},
        {"another map", std::string(" --map 29 --password ") + kJoinPassword, "response 4 -1\n"},
    };
    for (const Refusal& refusal : refusals) {
        const std::string out = Join_RunPeer("connect" + portArg + refusal.arguments, &status);
        EXPECT_EQ(out, refusal.response) << refusal.what;
    }
    EXPECT_TRUE(server.WaitFor("IsClientMapCorrect: Client 29 Server 30\n")) << server.Describe();

    // The join: response 0 with an id, INIT with the server's record, then the
    // same socket connecting again is a game restarted at that address: the
    // old player is removed and the request joins anew, with a fresh id.
    const std::string joined =
        Join_RunPeer("join" + portArg + " --name carol --again --password " + kJoinPassword, &status);
    ASSERT_EQ(status, 0) << joined << server.Describe();
    const auto response = Join_Fields(joined);
    ASSERT_EQ(response.count("response"), 1u) << joined;
    EXPECT_EQ(response.at("response").substr(0, 2), "0 ") << joined;
    ASSERT_EQ(response.count("again"), 1u) << joined;
    EXPECT_EQ(response.at("again").substr(0, 2), "0 ") << joined;
    EXPECT_NE(response.at("again"), response.at("response")) << joined;
    EXPECT_TRUE(server.WaitForLine("its player [" + response.at("response").substr(2) + "] restarted its game", ""))
        << server.Describe();
    EXPECT_NE(joined.find("codes INIT"), std::string::npos) << joined;
    const auto init = Join_Fields(joined, "init\n");
    for (const auto& [key, value] : fields) {
        // The record's time, and its counts of players and loading hosts, move between the two.
        if (key == "servertime" || key == "players" || key == "joining" || key == "datagram" || key == "size" ||
            key == "payload") {
            continue;
        }
        EXPECT_EQ(init.count(key) ? init.at(key) : "(none)", value) << key << "\n" << joined;
    }
    EXPECT_TRUE(server.WaitFor("Client[" + response.at("response").substr(2) + "][carol] created locally\n"))
        << server.Describe();
    // The restarted game announced its player under its new id: that player holds the room.
    EXPECT_TRUE(server.WaitFor("Client[" + response.at("again").substr(2) + "][carol] created locally\n"))
        << server.Describe();

    // One player is in and the maximum is one: full, however long the steps above took.
    EXPECT_EQ(Join_RunPeer("connect" + portArg + " --password " + kJoinPassword, &status), "response 3 -1\n");

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
    EXPECT_NE(server.Log().find("Server removing all players...\n"), std::string::npos) << server.Describe();
}

/*
Two headless clients join a dedicated server and leave it: each creates its
local player from the connect response, the server creates each from its
CRPL and the second client learns of the first from the server's CRPL.
SIGTERM makes alice leave (DEPL reason 1), which the server and bob log;
SIGTERM to the server removes everybody (reason 3), and bob, started from
the command line, ends.
*/
TEST_F(JoinTest, TwoClientsJoinAndLeave) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo svname(\"Harbour Yard\");", "lo maxplayers 4", "lo autokick 0",
                                             "lo idlemax 600000", "lo timeout 600"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();

    JoinProgram& alice = StartClient("alice", port);
    ASSERT_TRUE(alice.WaitFor("Local client [1] has been created\n")) << alice.Describe() << server.Describe();
    ASSERT_TRUE(server.WaitFor("Client[1][alice] created locally\n")) << server.Describe();

    JoinProgram& bob = StartClient("bob", port);
    ASSERT_TRUE(bob.WaitFor("Local client [2] has been created\n")) << bob.Describe() << server.Describe();
    EXPECT_TRUE(bob.WaitFor("Client[1][alice] created locally\n")) << bob.Describe();
    EXPECT_TRUE(server.WaitFor("Client[2][bob] created locally\n")) << server.Describe();
    EXPECT_TRUE(alice.WaitFor("Client[2][bob] created locally\n")) << alice.Describe();

    alice.Signal(SIGTERM);
    EXPECT_EQ(alice.WaitExit(), 0) << alice.Describe();
    EXPECT_NE(alice.Log().find("LeaveGame: Signaling that self[1] is leaving game\n"), std::string::npos)
        << alice.Describe();
    EXPECT_NE(alice.Log().find("LeaveGame: Server responded to client destroy message\n"), std::string::npos)
        << alice.Describe();
    // The reason's text from the sample language, with the player for its /1.
    EXPECT_TRUE(server.WaitForLine("[1][alice] has left the game", "")) << server.Describe();
    EXPECT_TRUE(bob.WaitForLine("[1][alice] has left the game", "")) << bob.Describe();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
    const std::string serverLog = server.Log();
    EXPECT_NE(serverLog.find("Server removing all players...\n"), std::string::npos) << server.Describe();
    // The player table, logged on leaving: bob and his address.
    const size_t table = serverLog.rfind("] --Players\n");
    EXPECT_NE(table, std::string::npos) << server.Describe();
    EXPECT_NE(serverLog.find("] [2] bob[127.0.0.1:", table == std::string::npos ? 0 : table), std::string::npos)
        << server.Describe();
    EXPECT_EQ(bob.WaitExit(), 0) << bob.Describe();
    EXPECT_TRUE(Join_HasLine(bob.Log(), "[2][bob] was removed: the server is shutting down", "")) << bob.Describe();
}
