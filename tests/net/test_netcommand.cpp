// The remote console in one process: the result line, "lo" and "sv", the
// remote call list, and network commands received as the LIST handler
// hands them over. Bodies are built from the wire table here; what the
// console sends is read back from the network manager's record of the
// last messages sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcommand_test.h"
#include "net/networkcommand.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/server.h"
#include "net/networkclient.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"

namespace {

tv::RemoteConsoleEngine netcmd_engine;

class NetCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { netcmd_engine.Start("tv_netcmd"); }
    static void TearDownTestSuite() { netcmd_engine.Stop(); }
    QTask* manager = nullptr;
    void SetUp() override {
        manager = tv::StartNetManager(0);
        NetManager_ClearSent();
        for (int32_t id = 0; id <= SERVER_MAX_NID; id++) {
            NetworkClient_SetRemoteAdminFlag(id, -1);
        }
    }
    void TearDown() override { Task_Delete(manager); }
    // The evaluation request or answer sent last: its bytes.
    static std::vector<uint8_t> LastSent() {
        const int count = NetManager_GetSentCount();
        const uint8_t* bytes = nullptr;
        const int size = count > 0 ? NetManager_GetSent(count - 1, &bytes) : -1;
        return size > 0 ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
    }
    static std::string SentText(const std::vector<uint8_t>& bytes) {
        if (bytes.size() < 96) {
            return "<none>";
        }
        return std::string(reinterpret_cast<const char*>(&bytes[56]), strnlen(reinterpret_cast<const char*>(&bytes[56]), 40));
    }
    static void Deliver(const tv::CommandBytes& command, int32_t sender) {
        const std::vector<uint8_t> bytes = command.Bytes();
        NetworkCommand_Dispatch(bytes.data(), int(bytes.size()), sender);
    }
};

std::string NetCmd_Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

// The result line holds 39 characters; 40 or more keep 36 and "...".
TEST_F(NetCommandTest, ResultLineKeepsThirtyNineCharacters) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Value = 26001", "Value = 26001"},
        {NetCmd_Repeat('a', 39), NetCmd_Repeat('a', 39)},
        {NetCmd_Repeat('b', 40), NetCmd_Repeat('b', 36) + "..."},
        {NetCmd_Repeat('c', 300), NetCmd_Repeat('c', 36) + "..."},
    };
    for (const auto& c : cases) {
        NetworkCommand_SetResultText("something before");
        NetworkCommand_SetResultText(c.text.c_str());
        EXPECT_EQ(NetworkCommand_GetResultText(), c.expected) << c.text.size() << " characters";
    }
    NetworkCommand_SetResultText("x");
    NetworkCommand_SetResultText(nullptr);
    EXPECT_STREQ(NetworkCommand_GetResultText(), "");
}

// "sv" builds name(arguments) from the words and sends it to the server as
// an evaluation request; an expression of 40 characters or more is not sent.
TEST_F(NetCommandTest, SvSendsTheBuiltExpressionBelowForty) {
    const struct {
        std::string line;
        std::string sent;  // "" nothing
    } cases[] = {
        {"sv kick 3", "kick(3)"},
        {"sv restartmap", "restartmap()"},
        {"sv votekick 4 5", "votekick(4,5)"},
        {"sv rcon(\"secret\");", "rcon(\"secret\")"},
        {"sv " + NetCmd_Repeat('k', 37), NetCmd_Repeat('k', 37) + "()"},  // 39 characters
        {"sv " + NetCmd_Repeat('k', 38), ""},                             // 40
        {"sv kick " + NetCmd_Repeat('1', 40), ""},
    };
    for (const auto& c : cases) {
        NetManager_ClearSent();
        Console_Execute(c.line.c_str());
        const std::vector<uint8_t> sent = LastSent();
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(sent.size(), 96u) << c.line;
        EXPECT_EQ(tv::CommandField(sent.data(), 0), 0x4C495354) << c.line;
        EXPECT_EQ(tv::CommandField(sent.data(), 12), 11) << c.line;
        EXPECT_EQ(tv::CommandField(sent.data(), 16), 0) << c.line;  // the server's own client id
        EXPECT_EQ(tv::CommandField(sent.data(), 44), 1) << c.line;
        EXPECT_EQ(SentText(sent), c.sent) << c.line;
    }
}

// "lo" evaluates at once with local rights and prints the result line and
// the value, on the console that ran it and on "VARNEX2 Console"; a line
// without an expression and an unknown first word are reported.
TEST_F(NetCommandTest, LoEvaluatesLocallyAndPrints) {
    tv::ConsoleCapture capture;
    Console_Execute("lo svport");
    EXPECT_NE(capture.text.find("Value = 26001  (26001.0)\n"), std::string::npos) << capture.text;
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    capture.text.clear();
    Console_Execute("lo");
    EXPECT_NE(capture.text.find("EVAL PARSE: No expression or expression too long\n"), std::string::npos);
    capture.text.clear();
    const std::string tooLong = "lo " + std::string(255, 'x');
    Console_Execute(tooLong.c_str());
    EXPECT_NE(capture.text.find("EVAL PARSE: No expression or expression too long\n"), std::string::npos);
    capture.text.clear();
    char word0[] = "xx";
    char word1[] = "svport";
    char* words[] = {word0, word1};
    NetworkCommand_ParseEval(2, words);
    EXPECT_NE(capture.text.find("NetworkCommand_ParseEval: Could not find command\n"), std::string::npos);
}

// What a remote caller may evaluate: one call of a listed function with
// number or quoted-text arguments.
TEST_F(NetCommandTest, RemoteCallList) {
    const struct {
        const char* expression;
        int onServer;
        int allowed;
    } cases[] = {
        {"kick(3)", 1, 1},
        {" kick ( 3 , -4.5 ) ", 1, 1},
        {"svname(\"My server\")", 1, 1},
        {"rcon(\"pw\")", 1, 1},
        {"restartmap()", 1, 1},
        {"KICK(3)", 1, 1},
        {"svport", 1, 0},              // no call
        {"Quit()", 1, 0},              // not listed
        {"kick(Quit())", 1, 0},        // nested call
        {"kick(svport)", 1, 0},        // a name as argument
        {"kick(3);Quit()", 1, 0},      // a second statement
        {"kick(3)+1", 1, 0},           // an operator
        {"kick(\"a\\\"b\")", 1, 0},    // backslash inside a text
        {"kick(\"open)", 1, 0},        // unterminated text
        {"kick(3,)", 1, 0},
        {"kick(.)", 1, 0},
        {"", 1, 0},
        {"NetManager_GotoMap(3)", 0, 1},
        {"NetManager_RestartMap()", 0, 1},
        {"NetManager_RequestTeamChange(-1)", 0, 1},
        {"NetManager_SetBandwidthFromRemote(500)", 0, 1},
        {"RadioCom_Broadcast(11)", 1, 1},
        {"RadioCom_Say(3,12,0)", 0, 1},
        {"RadioCom_Say(-1,54,3)", 1, 1},  // the server's own messages reach it too
        {"RadioCom_Broadcast(11)", 0, 0},  // a client broadcasts nothing
        {"RadioCom_SayText(\"x\")", 1, 0},
        {"RadioCom_SayText(\"x\")", 0, 0},
        {"kick(3)", 0, 0},              // a server does not kick from a client
        {"playername(\"x\")", 0, 0},    // nor change its settings
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkCommand_IsRemoteCallAllowed(c.expression, c.onServer), c.allowed)
            << c.expression << " on " << (c.onServer ? "server" : "client");
    }
}

// Requests evaluated at the server for the client the transport named: the
// answer (type 12) carries the requester, the server's id and the result
// line; rights follow the remote-admin flag; a listed call is the only thing
// evaluated.
TEST_F(NetCommandTest, RequestsAreAnsweredByTheRightsRule) {
    const struct {
        int32_t sender;
        int adminFlag;  // -1 not connected
        const char* text;
        const char* answer;
    } cases[] = {
        {3, 0, "svport()", "Not authorized"},
        {3, 1, "svport()", "Value = 26001"},
        {0, -1, "svport()", "Value = 26001"},      // the server's own request
        {3, 1, "NetManager_Quit()", "Not authorized"},  // not a remote call
    };
    for (const auto& c : cases) {
        NetManager_ClearSent();
        NetworkClient_SetRemoteAdminFlag(3, c.adminFlag);
        tv::CommandBytes request;
        request.sender = c.sender;
        request.requester = c.sender;
        request.entries = {{0, c.text}};
        Deliver(request, c.sender);
        const std::vector<uint8_t> answer = LastSent();
        ASSERT_EQ(answer.size(), 96u) << c.text;
        EXPECT_EQ(tv::CommandField(answer.data(), 12), 12);
        EXPECT_EQ(tv::CommandField(answer.data(), 16), c.sender);
        EXPECT_EQ(tv::CommandField(answer.data(), 20), 0);
        EXPECT_EQ(answer[24], 0);
        EXPECT_EQ(SentText(answer), c.answer) << c.text;
        EXPECT_EQ(NetworkCommand_GetCaller(), -1);
    }
}

// Records that do not hold together or name another sender are dropped:
// a requester that is not the sender, a sender field that is not the
// transport's peer, a sender nobody knows, a count the bytes do not hold.
TEST_F(NetCommandTest, ForgedAndBrokenRequestsAreDropped) {
    NetworkClient_SetRemoteAdminFlag(3, 1);
    NetworkClient_SetRemoteAdminFlag(4, 1);
    tv::ConsoleCapture capture;
    tv::CommandBytes forged;
    forged.sender = 3;
    forged.requester = 4;  // speaks for another client
    forged.entries = {{0, "svport()"}};
    Deliver(forged, 3);
    EXPECT_EQ(NetManager_GetSentCount(), 0);

    tv::CommandBytes misnamed;
    misnamed.sender = 4;
    misnamed.requester = 4;
    misnamed.entries = {{0, "svport()"}};
    Deliver(misnamed, 3);  // the transport says 3
    EXPECT_EQ(NetManager_GetSentCount(), 0);

    tv::CommandBytes stranger;
    stranger.sender = 9;
    stranger.requester = 9;
    stranger.entries = {{0, "svport()"}};
    Deliver(stranger, 9);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    EXPECT_NE(capture.text.find("Networkcommand: Unknown remote: 9. Skipping\n"), std::string::npos);

    tv::CommandBytes overcounted;
    overcounted.sender = 3;
    overcounted.requester = 3;
    overcounted.entries = {{0, "svport()"}};
    overcounted.countField = 2;
    Deliver(overcounted, 3);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    std::vector<uint8_t> shortBody = overcounted.Bytes();
    shortBody.resize(47);
    NetworkCommand_Dispatch(shortBody.data(), int(shortBody.size()), 3);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
}

// Text lists print one line per entry; an empty list, an answer and an
// unknown type are reported on "VARNEX2 Console".
TEST_F(NetCommandTest, ListsAnswersAndUnknownTypesPrint) {
    tv::ConsoleCapture capture;
    tv::CommandBytes list;
    list.type = 2;
    list.entries = {{3, "alpha"}, {4, std::string(40, 'z')}};  // the second without a terminator
    Deliver(list, 0);
    EXPECT_NE(capture.text.find("[3]  alpha\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("[4]  " + std::string(39, 'z') + "\n"), std::string::npos) << capture.text;
    capture.text.clear();
    list.entries.clear();
    Deliver(list, 0);
    EXPECT_EQ(capture.text, "Textlist: No entries found\n");
    capture.text.clear();
    tv::CommandBytes answer;
    answer.type = 12;
    answer.entries = {{0, "rcon OK"}};
    Deliver(answer, 0);
    EXPECT_EQ(capture.text, "rcon OK\n");
    capture.text.clear();
    tv::CommandBytes odd;
    odd.type = 7;
    Deliver(odd, 0);
    EXPECT_EQ(capture.text, "Unknown command type received, commandID=7\n");
}

// The wire form: every field where the table puts it, the address byte by
// byte at its unaligned offset, zeros in every byte left unset, and the
// reader gives back what was written.
TEST_F(NetCommandTest, WireFormRoundTripsWithZeroedGaps) {
    NetworkCommand command;
    NetworkCommand_Clear(&command, NETWORKCOMMAND_EVAL_RESPONSE);
    command.time = 123456;
    command.sender = 0;
    command.requester = 7;
    command.answerer = -1;
    command.redirect = 1;
    command.address.family = 2;
    command.address.port[0] = 0x65;
    command.address.port[1] = 0x91;
    command.address.ip[0] = 127;
    command.address.ip[3] = 1;
    NetworkCommand_SetText(&command, 5, "Value = 40");
    uint8_t bytes[200];
    std::memset(bytes, 0xEE, sizeof(bytes));
    ASSERT_EQ(NetworkCommand_Encode(&command, bytes, int(sizeof(bytes))), 96);
    EXPECT_EQ(tv::CommandField(bytes, 0), 0x4C495354);
    EXPECT_EQ(bytes[0], 'T');
    EXPECT_EQ(tv::CommandField(bytes, 4), 123456);
    EXPECT_EQ(tv::CommandField(bytes, 12), 12);
    EXPECT_EQ(tv::CommandField(bytes, 16), 7);
    EXPECT_EQ(tv::CommandField(bytes, 20), -1);
    EXPECT_EQ(bytes[24], 1);
    const uint8_t address[16] = {2, 0, 0x65, 0x91, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&bytes[26], address, 16), 0);
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(bytes[42], 0);
    EXPECT_EQ(bytes[43], 0);
    EXPECT_EQ(tv::CommandField(bytes, 44), 1);
    EXPECT_EQ(tv::CommandField(bytes, 48), 5);
    EXPECT_EQ(tv::CommandField(bytes, 52), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[56]), "Value = 40");
    for (int i = 56 + 10; i < 96; i++) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    NetworkCommand back;
    ASSERT_EQ(NetworkCommand_Decode(bytes, 96, &back), 1);
    EXPECT_EQ(back.time, 123456);
    EXPECT_EQ(back.requester, 7);
    EXPECT_EQ(back.answerer, -1);
    EXPECT_EQ(back.redirect, 1);
    EXPECT_EQ(std::memcmp(&back.address, address, 16), 0);
    EXPECT_EQ(back.count, 1);
    EXPECT_STREQ(back.entries[0].text, "Value = 40");
    // Counts that the bytes cannot hold.
    for (uint32_t count : {2u, 0xFFFFFFFFu, uint32_t(NETWORKCOMMAND_MAX_ENTRIES + 1)}) {
        uint8_t copy[96];
        std::memcpy(copy, bytes, 96);
        for (int i = 0; i < 4; i++) {
            copy[44 + i] = uint8_t(count >> (8 * i));
        }
        EXPECT_EQ(NetworkCommand_Decode(copy, 96, &back), 0) << count;
    }
}

// On the server the rights rule obeys the server itself and players logged
// in with "rcon"; a local evaluation is never "authorized" as a remote one.
TEST_F(NetCommandTest, LocalEvaluationIsNotRemote) {
    EXPECT_EQ(NetworkCommand_GetCaller(), -1);
    EXPECT_EQ(NetworkCommand_IsRemote(), 0);
    EXPECT_EQ(NetworkCommand_IsCaller(-1), 1);
    EXPECT_EQ(NetworkCommand_IsAuthorized(), 0);
}

// On a client the server alone has rights, and only what a server sends
// (map change, restart, team change, bandwidth) is evaluated for it.
TEST_F(NetCommandTest, ClientObeysTheServerOnly) {
    NetManager_SetLocalClientID(2);
    NetworkClient_SetRemoteAdminFlag(2, 0);
    const struct {
        const char* text;
        const char* answer;
    } cases[] = {
        {"svport()", "Not authorized"},  // the server may not read or change a client's settings
        // The server's own calls leave no result: the client does not answer
        // them, so no blank line reaches the server's console for each player.
        {"NetManager_SetBandwidthFromRemote(500)", nullptr},
        {"RadioCom_Say(-1,51,0)", nullptr},
    };
    for (const auto& c : cases) {
        NetManager_ClearSent();
        tv::CommandBytes request;
        request.entries = {{0, c.text}};
        Deliver(request, 0);
        if (c.answer == nullptr) {
            EXPECT_EQ(NetManager_GetSentCount(), 0) << c.text;
            continue;
        }
        const std::vector<uint8_t> answer = LastSent();
        ASSERT_EQ(answer.size(), 96u) << c.text;
        EXPECT_EQ(tv::CommandField(answer.data(), 12), 12);
        EXPECT_EQ(tv::CommandField(answer.data(), 20), 2);  // the answering client
        EXPECT_EQ(SentText(answer), c.answer) << c.text;
    }
    EXPECT_EQ(NetworkCommand_IsAuthorized(), 0);  // local evaluation
    NetManager_SetLocalClientID(0);
}
