// Server administration through network commands from peers: requests
// (LIST type 11) are handed to the command handler as the transport would,
// and the answers (type 12) and text lists (type 2) are read back from the
// messages the server sent. Expected texts are the administration answers.
#include "netpace_test.h"

#include <filesystem>
#include <fstream>

#include "game/mission.h"
#include "net/limiter.h"
#include "net/netadmin.h"
#include "net/netconnect.h"
#include "net/networkcommand.h"

namespace {

class NetAdminTest : public netpace::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        BeServer();
        Limiter_Reset();
        Network_FreeBannedList();
        NetworkConfig_SetRemoteAdminPassword("QUILTY");
        NetManager_ResetAnnounceCounter();
    }
    void TearDown() override {
        Network_FreeIDList();
        Network_FreeBannedList();
        Fixture::TearDown();
    }
    // Players 1..count (and the listen server's own player 0 when asked),
    // counted into the session, each with a transport entry at 10.0.0.id.
    void Players(int32_t count, bool serverPlayer = false) {
        if (serverPlayer) Make(0, 1);
        for (int32_t id = 1; id <= count; id++) {
            Make(id, 0);
            NetAddress address{};
            address.family = 2;
            address.port[0] = uint8_t((27000 + id) >> 8);
            address.port[1] = uint8_t(27000 + id);
            address.ip[0] = 10;
            address.ip[3] = uint8_t(id);
            Network_AddIDItem(id, &address);
        }
        NetManager_GetSessionInfo()->players = uint8_t(count + (serverPlayer ? 1 : 0));
    }
    static std::vector<uint8_t> Request(int32_t sender, const std::string& text) {
        std::vector<uint8_t> out(96, 0);
        auto put = [&out](size_t at, int32_t v) {
            for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        };
        put(0, 0x4C495354);
        put(8, sender);
        put(12, 11);
        put(16, sender);
        put(44, 1);
        std::memcpy(&out[56], text.data(), std::min<size_t>(text.size(), 39));
        return out;
    }
    static std::string Text(const std::vector<uint8_t>& m, size_t entry) {
        const char* at = reinterpret_cast<const char*>(&m[56 + 48 * entry]);
        return std::string(at, strnlen(at, 40));
    }
    // The LIST messages of a type sent since the last clear.
    std::vector<std::vector<uint8_t>> Lists(int32_t type) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : Sent()) {
            if (m.size() >= 48 && netpace::Word(m.data()) == 0x4C495354 && netpace::Word(&m[12]) == type) {
                out.push_back(m);
            }
        }
        return out;
    }
    // Sends one request from a peer; the answer line the server sent back.
    std::string Ask(int32_t sender, const std::string& text) {
        NetManager_ClearSent();
        const std::vector<uint8_t> bytes = Request(sender, text);
        NetworkCommand_Dispatch(bytes.data(), int(bytes.size()), sender);
        const auto answers = Lists(12);
        if (answers.empty()) return "<no answer>";
        EXPECT_EQ(netpace::Word(&answers.back()[16]), sender);
        return Text(answers.back(), 0);
    }
    // The evaluation requests the server sent to itself.
    std::vector<std::string> SelfRequests() const {
        std::vector<std::string> out;
        for (const auto& m : Lists(11)) out.push_back(Text(m, 0));
        return out;
    }
    static void Rcon(NetworkClient* client) { client->remoteAdmin = 1; }
};

// "rcon": the whole password, once; a second login is told so; no password
// set refuses everybody; only remote callers on the server.
TEST_F(NetAdminTest, RconLogsInOnceWithTheWholePassword) {
    Players(2);
    const struct {
        int32_t sender;
        const char* expression;
        const char* answer;
    } cases[] = {
        {1, "rcon()", "No password supplied"},
        {1, "rcon(\"QUILTYX\")", "Wrong password"},
        {1, "rcon(\"quilty\")", "Wrong password"},  // two failures: a third would lock the IP out
        {1, "rcon(\"QUILTY\")", "rcon OK"},
        {1, "rcon(\"QUILTY\")", "Already rcon authenticated"},
        {0, "rcon(\"QUILTY\")", "Player not found"},  // a dedicated server has no player 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.sender, c.expression), c.answer) << c.expression;
    }
    EXPECT_EQ(NetManager_FindClient(1)->remoteAdmin, 1);
    EXPECT_EQ(NetManager_FindClient(2)->remoteAdmin, 0);
    NetworkConfig_SetRemoteAdminPassword("");
    EXPECT_EQ(Ask(2, "rcon(\"\")"), "Wrong password");
    EXPECT_EQ(NetManager_FindClient(2)->remoteAdmin, 0);
    // Evaluated here (no caller) or on a client: refused.
    NetworkCommand_SetCaller(-1);
    double value = 0.0;
    Script_EvalRealText("rcon(\"QUILTY\")", &value);
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Not on server or not remote eval");
}

// "kick": rights, parameters, the server's own player, and a kick that removes the player.
TEST_F(NetAdminTest, KickAnswersAndRemoves) {
    Players(4, true);
    EXPECT_EQ(Ask(2, "kick(3)"), "kick: Not allowed to kick. id=2\n");
    EXPECT_NE(NetManager_FindClient(3), nullptr);
    Rcon(NetManager_FindClient(2));
    const struct {
        const char* expression;
        const char* answer;
    } cases[] = {
        {"kick()", "kick: Inv. params recv. host[0]\n"},
        {"kick(3,4)", "kick: Inv. params recv. host[0]\n"},
        {"kick(0)", "kick: Cannot kick server player,id=0\n"},
        {"kick(17)", "kick: No such player, id=17\n"},
        {"NetManager_KickPlayer(3)", "[2][player2] KICKS [3][player3]\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(2, c.expression), c.answer) << c.expression;
    EXPECT_EQ(NetManager_FindClient(3), nullptr);
    EXPECT_NE(NetManager_FindClient(4), nullptr);
}

// The votes a kick needs by the session's players.
TEST_F(NetAdminTest, KickVotesNeededByPlayers) {
    const struct {
        int players, needed;
    } cases[] = {{0, 2}, {1, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 4}, {11, 4}, {12, 5}, {13, 5}, {14, 6}, {16, 6}, {34, 14}};
    for (const auto& c : cases) {
        NetManager_GetSessionInfo()->players = uint8_t(c.players);
        EXPECT_EQ(NetManager_KickVotesNeeded(), c.needed) << c.players;
    }
}

// With 5 players two votes kick at the next count, through the server's own
// request; with 7 the second vote is told one more is needed.
TEST_F(NetAdminTest, VoteKickCountsAndKicks) {
    Players(5);
    EXPECT_EQ(Ask(1, "votekick()"), "To vote: 'sv votekick [ID]'");
    EXPECT_EQ(Ask(1, "votekick(9)"), "Vote: No such player:[9]");
    EXPECT_EQ(Ask(1, "votekick(4)"), "1 vote(s) on [4]: 1 more needed");
    NetManager_ClearSent();
    NetManager_CountKickVotes();
    EXPECT_TRUE(SelfRequests().empty());
    EXPECT_EQ(Ask(2, "votekick(4)"), "[4] about to be kicked");
    NetManager_ClearSent();
    NetManager_CountKickVotes();
    EXPECT_TRUE(Logged("SERVER KICKING PLAYER [4] AFTER COUNTING VOTES\n"));
    ASSERT_EQ(SelfRequests(), std::vector<std::string>{"NetManager_KickPlayer(4)"});
    EXPECT_EQ(NetManager_FindClient(1)->kickVote, -1);
    EXPECT_EQ(NetManager_FindClient(2)->kickVote, -1);
    // The server's request, as it arrives from id 0, kicks with the kicker "SERVER".
    EXPECT_EQ(Ask(0, "NetManager_KickPlayer(4)"), "[0][SERVER] KICKS [4][player4]\n");
    EXPECT_EQ(NetManager_FindClient(4), nullptr);

    NetManager_GetSessionInfo()->players = 7;
    EXPECT_EQ(Ask(1, "votekick(5)"), "1 vote(s) on [5]: 2 more needed");
    EXPECT_EQ(Ask(2, "votekick(5)"), "2 vote(s) on [5]: 1 more needed");
    NetManager_ClearSent();
    NetManager_CountKickVotes();
    EXPECT_TRUE(SelfRequests().empty());
}

// The most votes win; a tie goes to the target gathered first.
TEST_F(NetAdminTest, KickTieGoesToTheFirstGathered) {
    Players(8);
    NetManager_GetSessionInfo()->players = 5;
    const int32_t votes[] = {7, 6, 6, 7, -1, -1, -1, -1};  // players 1..8
    for (int32_t id = 1; id <= 8; id++) NetManager_FindClient(id)->kickVote = votes[id - 1];
    NetManager_ClearSent();
    NetManager_CountKickVotes();
    EXPECT_EQ(SelfRequests(), std::vector<std::string>{"NetManager_KickPlayer(7)"});
    EXPECT_EQ(NetManager_FindClient(2)->kickVote, 6);  // votes for others stay
}

// Map votes: 2 against 2 go to the mission gathered first; one vote never
// changes the map; the current map and unknown missions never win.
TEST_F(NetAdminTest, MapVotesCountedOnTheServer) {
    // Three multiplayer missions of the test's own.
    const int32_t current = 71, a = 72, b = 73;
    std::filesystem::create_directories("netadmin_missions");
    {
        std::ofstream script("netadmin_missions/mission.qsc");
        for (int32_t id : {current, a, b}) {
            script << "DefineMission(" << id << ", \"M\", \"U\", \"L\", \"T\", \"Map " << id
                   << "\", \"Text\", \"t8\", \"missions/x\", \"locations/town\", \"levels/terrain\", "
                      "\"town\", \"terrain\", \"pic.jpg\");\n";
        }
    }
    Mission_LoadFolder("LOCAL:netadmin_missions");
    ASSERT_NE(Mission_Find(b), nullptr);
    NetManager_GetSessionInfo()->mapId = current;
    Players(5);
    Ask(1, "votemap(" + std::to_string(a) + ")");
    NetManager_ClearSent();
    NetManager_CountMapVotesCB();
    EXPECT_TRUE(SelfRequests().empty());  // a single vote
    Ask(1, "votemap(" + std::to_string(b) + ")");
    Ask(2, "votemap(" + std::to_string(a) + ")");
    Ask(3, "votemap(" + std::to_string(a) + ")");
    Ask(4, "votemap(" + std::to_string(b) + ")");
    Ask(5, "votemap(999999)");  // no such mission: ignored
    EXPECT_EQ(NetManager_FindClient(5)->mapVote, -1);
    NetManager_ClearSent();
    NetManager_CountMapVotesCB();
    EXPECT_TRUE(Logged("SERVER CHANGING MAP TO [" + std::to_string(b) + "] AFTER COUNTING VOTES\n"));
    EXPECT_EQ(SelfRequests(), std::vector<std::string>{"NetManager_GotoMap(" + std::to_string(b) + ")"});
    EXPECT_EQ(NetManager_FindClient(1)->mapVote, b);  // votes stay
    // Everybody on the current map: nothing.
    for (int32_t id = 1; id <= 5; id++) NetManager_FindClient(id)->mapVote = current;
    NetManager_ClearSent();
    NetManager_CountMapVotesCB();
    EXPECT_TRUE(SelfRequests().empty());
    std::filesystem::remove_all("netadmin_missions");
    std::filesystem::create_directories("netadmin_missions");
    Mission_LoadFolder("LOCAL:netadmin_missions");
    std::filesystem::remove_all("netadmin_missions");
}

// "showvotes" and "finger" answer and send the caller their text lists.
TEST_F(NetAdminTest, ShowVotesAndFingerLists) {
    EXPECT_EQ(Ask(0, "showvotes()"), "No players found");
    Players(2);
    NetManager_FindClient(2)->kickVote = 1;
    Rcon(NetManager_FindClient(1));
    EXPECT_EQ(Ask(1, "showvotes()"), "Showing votes");
    auto lists = Lists(2);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(netpace::Word(&lists[0][44]), 2);
    EXPECT_EQ(netpace::Word(&lists[0][48]), 1);
    EXPECT_EQ(Text(lists[0], 0), "[player1][-1][-1]");
    EXPECT_EQ(Text(lists[0], 1), "[player2][-1][1]");

    EXPECT_EQ(Ask(2, "finger()"), "Player status");
    lists = Lists(2);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(netpace::Word(&lists[0][44]), 4);
    EXPECT_EQ(Text(lists[0], 0).substr(0, 15), "*player1-drec0-");
    EXPECT_EQ(Text(lists[0], 2).substr(0, 14), " player2-drec0");
    EXPECT_EQ(netpace::Word(&lists[0][48 + 48 * 3]), 2);
    EXPECT_EQ(Text(lists[0], 3).substr(0, 2), "  ");
}

// "ban" keeps the player in and lists its address; "unban 0" removes it once.
TEST_F(NetAdminTest, BanListAndUnban) {
    Players(3, true);
    EXPECT_EQ(Ask(2, "ban(3)"), "Ban: Not allowed to ban");
    Rcon(NetManager_FindClient(2));
    EXPECT_EQ(Ask(2, "ban()"), "Ban:Invalid parameters");
    EXPECT_EQ(Ask(2, "ban(9)"), "Ban: No such player");
    EXPECT_EQ(Ask(2, "ban(3)"), "Ban: [2][player2] bans [3][player3]");
    EXPECT_EQ(Ask(2, "ban(3)"), "Ban: Already banned or non-existing");
    EXPECT_NE(NetManager_FindClient(3), nullptr);
    const uint8_t ip[4] = {10, 0, 0, 3};
    EXPECT_TRUE(Network_IsBanned(ip));
    EXPECT_EQ(Ask(1, "listban()"), "1 address(es) banned");
    const auto lists = Lists(2);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(netpace::Word(&lists[0][48]), 0);
    EXPECT_EQ(Text(lists[0], 0), "10.0.0.3");
    EXPECT_EQ(Ask(1, "unban(0)"), "unban: Not allowed to unban player. ...");
    EXPECT_EQ(Ask(2, "unban(-1)"), "unban: Bad index given");
    EXPECT_EQ(Ask(2, "unban(0)"), "unban: Address unbanned");
    EXPECT_EQ(Ask(2, "unban(0)"), "unban: No such address");
    EXPECT_FALSE(Network_IsBanned(ip));
}

// "monitor": only for a logged-in player, not for the server's own request;
// the monitoring player gets 30 lines a window and the suppression notice.
TEST_F(NetAdminTest, MonitorForwardsThirtyLinesAWindow) {
    Players(2);
    EXPECT_EQ(Ask(1, "monitor()"), "Not authorized.\n");
    EXPECT_EQ(Ask(0, "monitor()"), "Not effective when called from server\n");
    Rcon(NetManager_FindClient(1));
    EXPECT_EQ(Ask(1, "monitor()"), "Monitoring ON\n");
    NetManager_ResetAnnounceCounter();
    std::vector<std::string> notices;
    for (int i = 1; i <= 32; i++) {
        NetManager_ClearSent();
        NetManager_Log("line %d\n", i);
        for (const auto& m : SentWithCode("CHAT")) notices.emplace_back(reinterpret_cast<const char*>(&m[8]));
    }
    ASSERT_EQ(notices.size(), 31u);
    int prefixed = 0;
    for (size_t i = 0; i < 30; i++) prefixed += notices[i].rfind("Server: ", 0) == 0;
    EXPECT_EQ(prefixed, 30);
    EXPECT_EQ(notices[30], "Server: Suppressing announces - too much traffic\n");
    EXPECT_EQ(Ask(1, "monitor()"), "Monitoring OFF\n");
    NetworkCommand_SetCaller(-1);
    double value = 0.0;
    Script_EvalRealText("monitor()", &value);
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Must be called with rcon.\n");
}

// "suicide" sends a KILL with the caller as killer and victim, cause 13.
TEST_F(NetAdminTest, SuicideSendsTheKill) {
    Players(2);
    EXPECT_EQ(Ask(2, "suicide()"), "Executed");
    bool found = false;
    for (const auto& m : SentWithCode("KILL")) {
        NetKillMessage kill{};
        ASSERT_TRUE(NetKill_Read(m.data(), int32_t(m.size()), &kill));
        found = kill.killer == 2 && kill.victim == 2 && kill.cause == 13;
    }
    EXPECT_TRUE(found);
}

// Bandwidth requests: "rbandwidth" only on the server's own console; the
// client takes the server's request only from the server.
TEST_F(NetAdminTest, BandwidthRequests) {
    Players(2);
    EXPECT_EQ(Ask(1, "rbandwidth(2,300)"), "Locally on server only");
    NetworkCommand_SetCaller(-1);
    double value = 0.0;
    NetManager_ClearSent();
    Script_EvalRealText("rbandwidth(2,300)", &value);
    EXPECT_TRUE(Logged("NetManager_RemoteBandwidthCB called with good params [2]: b=300\n"));
    EXPECT_EQ(SelfRequests(), std::vector<std::string>{"NetManager_SetBandwidthFromRemote(300)"});
    Script_EvalRealText("rbandwidth(2,1001)", &value);
    EXPECT_TRUE(Logged("NetManager_RemoteBandwidthCB called with bad params [2]: b=1001\n"));
    Script_EvalRealText("rbandwidth(0,300)", &value);
    EXPECT_TRUE(Logged("NetManager_RemoteBandwidthCB called with bad params [0]: b=300\n"));
    Script_EvalRealText("NetManager_SetBandwidthFromRemote(300)", &value);
    EXPECT_STREQ(NetworkCommand_GetResultText(), "RBw: Not remote or not auth.");
    NetworkCommand_SetCaller(0);
    Script_EvalRealText("NetManager_SetBandwidthFromRemote(300)", &value);
    EXPECT_STREQ(NetworkCommand_GetResultText(), "RBw: No effect on server");
    NetworkCommand_SetCaller(-1);
}

}  // namespace
