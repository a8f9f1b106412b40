// The network log and statistics: log lines in the multiplayer log, the
// channels, period reports, bandwidth names, the overflow of codes, notices,
// forwarding with its limit, LIST routing by kind and the player table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/byteorder.h"
#include "core/pc_error.h"
#include "core/timer.h"
#include "engine_test.h"
#include "game_folder.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkcommand.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "temp_dir.h"
#include "tool_profile_folder.h"

namespace {

tv::ToolProfileFolder netlog_engine;
std::string netlog_report;
std::vector<NetLogPlayer> netlog_players;

// Appends rather than assigns, so a report printed in several pieces is still seen whole.
void NetLogTest_Print(const char* text) { netlog_report += text; }

// Hands out pointers into netlog_players, so the list must not change while a visit is running.
void NetLogTest_Source(NetLogPlayerVisitor fn, void* user) {
    for (const NetLogPlayer& player : netlog_players) {
        fn(&player, user);
    }
}

NetLogPlayer NetLogTest_Player(int32_t id, int32_t team, int monitor) {
    NetLogPlayer player{};
    player.id = id;
    player.team = team;
    player.monitor = static_cast<int8_t>(monitor);
    std::snprintf(player.name, sizeof(player.name), "p%d", id);
    std::snprintf(player.address, sizeof(player.address), "127.0.0.1:%d", 27000 + id);
    return player;
}

// Packs exactly four letters, the first into the highest byte: "CHAT" becomes 0x43484154. The
// uint8_t casts keep a negative char from spreading sign bits over the other letters.
uint32_t NetLogTest_Code(const char* letters) {
    return (uint32_t(uint8_t(letters[0])) << 24) | (uint32_t(uint8_t(letters[1])) << 16) |
           (uint32_t(uint8_t(letters[2])) << 8) | uint32_t(uint8_t(letters[3]));
}

// The messages kept by the send stand-in: (destination-free) bytes of each.
std::vector<std::string> NetLogTest_Sent() {
    // The bytes are copied out, so the result stays valid after NetManager_ClearSent.
    std::vector<std::string> out;
    for (int i = 0; i < NetManager_GetSentCount(); i++) {
        const uint8_t* bytes = nullptr;
        int size = NetManager_GetSent(i, &bytes);
        // A negative size would turn into a huge length when converted for the string constructor,
        // so it is taken as empty.
        out.emplace_back(reinterpret_cast<const char*>(bytes), size > 0 ? size : 0);
    }
    return out;
}

class NetLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { netlog_engine.Start("tv_netlog"); }
    static void TearDownTestSuite() { netlog_engine.Stop(); }
    void SetUp() override {
        netlog_report.clear();
        netlog_players.clear();
        NetManager_SetPlayerSource(NetLogTest_Source);
        NetManager_ResetAnnounceCounter();
        NetManager_ClearSent();
        NetManager_SetServer(0);
    }
    // The player source and the server flag live outside the fixture, so they are put back here
    // for whatever runs next.
    void TearDown() override {
        NetManager_SetPlayerSource(nullptr);
        NetManager_SetServer(0);
    }
};

TEST_F(NetLogTest, LinesAreTimeStampedInGmtAndAtMost305Characters) {
    // Closing first makes the next line start a new file; otherwise lines logged earlier would
    // upset the count of three.
    NetManager_CloseLog();
    NetManager_Log("first %d\n", 1);
    NetManager_Log("%s\n", std::string(400, 'x').c_str());
    NetManager_Log("last\n");
    // The file is read while the log is still open, so each line has to reach the disk without
    // waiting for a close.
    std::string text = tv::ReadWholeFile("Multiplayer.log");
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    // The stamp "[HH:MM:SS] " takes 11 characters, hence the substr(11) calls below.
    const std::regex stamp(R"(^\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] .*)");
    for (const std::string& l : lines) {
        EXPECT_TRUE(std::regex_match(l, stamp)) << l;
        EXPECT_LE(l.size() + 1, 305u) << l;  // with its line end
    }
    EXPECT_EQ(lines[0].substr(11), "first 1");
    // The 400 letters are cut to 293: 11 for the stamp, 293 of text and 1 for the line end make
    // 305. The line end has to survive the cut, or "last" would join this line.
    EXPECT_EQ(lines[1].size() + 1, 305u);
    // The hour is GMT's.
    std::time_t now = std::time(nullptr);
    std::tm gmt{};
    gmtime_r(&now, &gmt);
    int hour = std::stoi(lines[2].substr(1, 2));
    // The hour may turn between logging and this check, so a stamp one hour behind passes too; the
    // modulo covers 23 followed by 0.
    EXPECT_TRUE(hour == gmt.tm_hour || (hour + 1) % 24 == gmt.tm_hour);
    // A new run of the log starts a new file.
    NetManager_CloseLog();
    NetManager_Log("again\n");
    // Comparing the whole file shows that the earlier lines are gone, not merely followed by a new
    // one.
    EXPECT_EQ(tv::ReadWholeFile("Multiplayer.log").substr(11), "again\n");
    NetManager_MonitorLog("monitored\n");
    // The monitor log carries no time stamp, so the text is compared as it was given.
    EXPECT_EQ(tv::ReadWholeFile("MultiMonitor.log"), "monitored\n");
}

TEST_F(NetLogTest, FourChannelsAreMade) {
    const char* names[4] = {"NetworkInfo Log", "NetworkInfo Send Log", "NetworkInfo Receive Log", "NetworkInfo"};
    for (int i = 0; i < 4; i++) {
        int32_t id = NetworkInfo_GetChannel(i);
        ASSERT_NE(id, 0) << i;
        DebugConsole* console = DebugConsole_Find(id);
        ASSERT_NE(console, nullptr);
        EXPECT_STREQ(console->name, names[i]);
        EXPECT_EQ(console->capacity, 100);
    }
    EXPECT_EQ(NetworkInfo_GetStatusChannel(), NetworkInfo_GetChannel(3));
}

TEST_F(NetLogTest, BandwidthNames) {
    struct Case {
        double r;
        const char* name;
    };
    // Upper limits are exclusive: 299 is still "300 BAUD" and 300 already the next name. The
    // larger steps count in 1024s, so 384k ends at 393216 (384 * 1024) and 10Mb at 10485760 (10 *
    // 1024 * 1024). Names are padded to nine characters, except the last.
    const Case cases[] = {
        {0.0, "NO DATA  "},      {0.1, "300 BAUD "},      {299, "300 BAUD "},     {300, "9600 BAUD"},
        {12000, "14.4k    "},    {14400, "28.8k    "},    {28800, "ISDN     "},   {64000, "2xISDN   "},
        {128000, "256k     "},   {300000, "384k     "},   {393215, "384k     "},  {393216, "512k     "},
        {600000, "640k     "},   {700000, "768k     "},   {1000000, "1Mb      "}, {2000000, "2Mb      "},
        {10000000, "10Mb     "}, {10485760, ">10Mb"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(NetManager_BandwidthName(c.r), c.name) << c.r;
    }
}

TEST_F(NetLogTest, PeriodReport) {
    NetStatBlock block;
    NetManager_InitStatBlock(&block, "SEND");
    // Moves the start one second back, so the block is inside a running period without the test
    // having to wait.
    block.periodStart = Timer_GetTime() - 1000;
    NetManager_PrintPeriod(&block, NetLogTest_Print);
    // rfind with position 0 tests for a prefix; the seconds that follow depend on the clock and
    // are left unchecked.
    EXPECT_EQ(netlog_report.rfind("-----SEND-----\r\nNO DATA IN COUNTERS\r\nPeriod: 100 s. Time to reset: ", 0), 0u)
        << netlog_report;
    // Without this the second report would be appended to the first.
    netlog_report.clear();
    NetManager_CountMessage(&block, static_cast<int32_t>(NetLogTest_Code("CRPL")), 284);
    NetManager_PrintPeriod(&block, NetLogTest_Print);
    EXPECT_NE(netlog_report.find("[CRPL] count=   1, #bytes=   284\r\n"), std::string::npos) << netlog_report;
    EXPECT_NE(netlog_report.find("MESSAGES  [#1] [ave.size 284.0 ]"), std::string::npos) << netlog_report;
    EXPECT_NE(netlog_report.find("DATA      [#Bytes 284] ["), std::string::npos) << netlog_report;
    EXPECT_EQ(netlog_report.substr(netlog_report.size() - 4), "\r\n\r\n");
}

// 30 codes a period; the 31st and later are counted apart, the totals stay whole,
// and a closed period frees every entry.
TEST_F(NetLogTest, ThirtyFirstCodeIsCountedApart) {
    NetStatBlock block;
    NetManager_InitStatBlock(&block, "RECEIVE");
    // Codes 0x41414100 to 0x4141411D fill entries 0 to 29; the last two of the 32 find no free
    // entry and go to block.other.
    for (int i = 0; i < 32; i++) {
        NetManager_CountMessage(&block, 0x41414100 + i, 10);
    }
    // A code that already has an entry is still counted there when the table is full, so entry 0
    // reaches 2 and block.other stays at 2.
    NetManager_CountMessage(&block, 0x41414100, 10);
    EXPECT_EQ(block.entries[0].count, 2);
    EXPECT_EQ(block.entries[29].code, 0x41414100 + 29);
    EXPECT_EQ(block.other.count, 2);
    EXPECT_EQ(block.other.bytes, 20);
    block.periodStart = Timer_GetTime() - 500;
    NetManager_PrintPeriod(&block, NetLogTest_Print);
    EXPECT_NE(netlog_report.find("[????] count=   2, #bytes=    20\r\n"), std::string::npos) << netlog_report;
    // The total takes in the messages without an entry: 32 from the loop and 1 repeat.
    EXPECT_NE(netlog_report.find("MESSAGES  [#33]"), std::string::npos) << netlog_report;
    // One millisecond more than the 100 s period, so the period is due to be closed.
    block.periodStart = Timer_GetTime() - 100001;
    NetManager_ClosePeriod(&block);
    for (const NetStatEntry& entry : block.entries) {
        EXPECT_EQ(entry.code, NETSTAT_CODE_FREE);
    }
    EXPECT_EQ(block.other.count, 0);
    // After the close a new code takes entry 0 again, which shows that the freed entries can be
    // reused.
    NetManager_CountMessage(&block, 0x42424242, 1);
    EXPECT_EQ(block.entries[0].code, 0x42424242);
}

TEST_F(NetLogTest, NoticeRecord) {
    NetManager_SendNotice(3, std::string(300, 'n').c_str());
    std::vector<std::string> sent = NetLogTest_Sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string& m = sent[0];
    // The 272 bytes are 8 before the text, 256 for the text with its terminator, a 4-byte number
    // at 264, one byte at 268 and 3 zero bytes.
    ASSERT_EQ(m.size(), 272u);
    EXPECT_EQ(Byte_ReadU32LE(m.data()), NetLogTest_Code("CHAT"));
    // The 300 letters are cut to 255, leaving the last byte of the text field for the terminator.
    EXPECT_EQ(m.substr(8, 255), std::string(255, 'n'));
    EXPECT_EQ(m[8 + 255], '\0');
    EXPECT_EQ(static_cast<int32_t>(Byte_ReadU32LE(m.data() + 264)), -1);
    EXPECT_EQ(m[268], 1);
    EXPECT_EQ(m.substr(269), std::string(3, '\0'));
}

// 32 log lines within one window on a server: 30 lines, the suppression notice, nothing more.
TEST_F(NetLogTest, ForwardingLimit) {
    netlog_players = {NetLogTest_Player(1, 0, 1), NetLogTest_Player(2, 0, 0)};
    NetManager_SetServer(1);
    for (int i = 1; i <= 32; i++) {
        NetManager_Log("line %d\n", i);
    }
    std::vector<std::string> sent = NetLogTest_Sent();
    // The send record keeps the last messages only: the last of them are lines 16 to 30 and the notice.
    ASSERT_EQ(sent.size(), static_cast<size_t>(NETMANAGER_SENT_KEEP));
    EXPECT_EQ(NetManager_GetAnnounceCounter(), 31);
    // The text starts at offset 8; going through c_str() stops at the terminator and drops the
    // rest of the record.
    std::string last(sent.back().c_str() + 8);
    EXPECT_EQ(last, "Server: Suppressing announces - too much traffic\n");
    if (sent.size() >= 2) {
        std::string before(sent[sent.size() - 2].c_str() + 8);
        EXPECT_EQ(before, "Server: line 30\n");
    }
    NetManager_ResetAnnounceCounter();
    NetManager_ClearSent();
    NetManager_Log("line 33\n");
    sent = NetLogTest_Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(sent[0].c_str() + 8), "Server: line 33\n");
}

// LIST routing: who gets a copy, by kind.
TEST_F(NetLogTest, ListKinds) {
    // With these three players kind 1 makes 3 copies and one to 0, so 4. Kind 2 with client 1
    // makes 2 and one to 0, so 3; with client 0 it makes 3 and no extra one.
    netlog_players = {NetLogTest_Player(1, 0, 0), NetLogTest_Player(2, 1, 1), NetLogTest_Player(3, 0, 0)};
    NetManager_SetServer(1);
    struct Case {
        int32_t kind;
        int32_t client;
        int copies;
    };
    // A dedicated server (no player 0) adds a copy to 0 for kinds 1, and 2 with a client other than 0.
    const Case cases[] = {{0, 2, 1}, {1, 1, 4}, {2, 1, 3}, {2, 0, 3}, {3, 1, 2}, {4, 1, 2}, {5, 1, 1}, {6, 0, 1}};
    for (const Case& c : cases) {
        // Cleared for each case, so that both the count and message 0 belong to the case being
        // checked.
        NetManager_ClearSent();
        NetworkCommand command;
        NetworkCommand_Clear(&command, NETWORKCOMMAND_TEXTLIST);
        NetworkCommand_SetText(&command, 7, "hello");
        ASSERT_EQ(NetManager_SendList(&command, c.kind, c.client), 1) << c.kind;
        EXPECT_EQ(NetManager_GetSentCount(), c.copies) << c.kind << " " << c.client;
        const uint8_t* bytes = nullptr;
        // The message is 96 bytes long; the 7 and the text given to NetworkCommand_SetText are
        // found at offsets 48 and 56.
        ASSERT_EQ(NetManager_GetSent(0, &bytes), 96);
        EXPECT_EQ(Byte_ReadU32LE(&bytes[0]), NETWORKCOMMAND_CODE);
        EXPECT_EQ(Byte_ReadU32LE(&bytes[8]), 0u);  // stamped with the server's id
        EXPECT_EQ(Byte_ReadU32LE(&bytes[44]), 1u);
        EXPECT_EQ(Byte_ReadU32LE(&bytes[48]), 7u);
        EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[56]), "hello");
    }
    NetManager_ClearSent();
    NetworkCommand command;
    NetworkCommand_Clear(&command, NETWORKCOMMAND_TEXTLIST);
    command.count = NETWORKCOMMAND_MAX_ENTRIES + 1;  // more entries than a message carries
    EXPECT_EQ(NetManager_SendList(&command, 1, 0), 0);
    command.count = -1;
    EXPECT_EQ(NetManager_SendList(&command, 1, 0), 0);
    // Puts back a valid count, so the refusal that follows can only come from kind 7, one past the
    // last kind accepted above.
    command.count = 0;
    EXPECT_EQ(NetManager_SendList(&command, 7, 0), 0);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
}

TEST_F(NetLogTest, PlayerTable) {
    std::vector<std::string> logged;
    // The tap is a plain function pointer, so its lambda cannot capture; it reaches the local
    // vector through this static pointer, set again on each run.
    static std::vector<std::string>* sink = nullptr;
    sink = &logged;
    NetManager_SetLogTap([](const char* text) { sink->push_back(text); });
    NetManager_LogPlayers();
    // With no players nothing is logged, not even the heading.
    EXPECT_TRUE(logged.empty());
    NetLogPlayer player = NetLogTest_Player(4, 0, 0);
    player.rconAuthorized = 1;
    player.ping = 7;
    player.lossPercent = 2.5f;
    player.hasShotCounters = 1;
    const int32_t shots[6] = {3, 1, 0, 0, 0, 0};
    std::memcpy(player.shots, shots, sizeof(shots));
    // The list takes a copy, so the fields have to be filled in before this line.
    netlog_players = {player};
    NetManager_LogPlayers();
    // The tap is removed before the ASSERT below, which may leave the test early; a tap left in
    // place would write to a vector that no longer exists.
    NetManager_SetLogTap(nullptr);
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[1], "--Players\n");
    EXPECT_EQ(logged[2], "[4]*p4[127.0.0.1:27004]\n");
    EXPECT_EQ(logged[3], "   [007][2.5][0]m [0]msIdle gout[0] gin[0] b[0]\n");
    // The ping is padded to three digits, 7 to 007, and the loss has one decimal.
    EXPECT_EQ(logged[4], "   t[3]s[1]a[0]g[0]as[0]gs[0]\n");
}

TEST_F(NetLogTest, AnnounceIsForTheServerOnly) {
    netlog_players = {NetLogTest_Player(1, 0, 0), NetLogTest_Player(2, 1, 0)};
    Console_Execute("announce hello");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Available from server only");
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    NetManager_SetServer(1);
    // A caller other than -1 stands for a remote command, which is refused even though this is now
    // the server.
    NetworkCommand_SetCaller(3);
    Console_Execute("announce hello");
    // Must be back at -1 before the next command, or that would be refused as well.
    NetworkCommand_SetCaller(-1);
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Available from server only");
    Console_Execute("announce");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "announce <msg>");
    Console_Execute(("announce " + std::string(50, 'a')).c_str());
    // Two messages for two players, though neither has monitor set; the refused calls and the one
    // without text added none.
    ASSERT_EQ(NetManager_GetSentCount(), 2);
    const uint8_t* bytes = nullptr;
    NetManager_GetSent(0, &bytes);
    // The 50 letters arrive cut to 40.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 8), std::string(40, 'a'));
}

}  // namespace
