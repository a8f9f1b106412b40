// What a hostile peer on the network can do to a dedicated server, tried
// over the wire: the real program as a dedicated server of map 30 and the
// scripted attackers of tests/net/hostile_peers.py (on top of peer.py), which
// frame their packets from the wire tables alone. Every wait ends at a line
// of the server's log or the script's end, with a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game_programs.h"

namespace {

class HostilePeersTest : public GameProgramTest {};

std::string Hostile_Run(const std::string& arguments, int* status) {
    return Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/hostile_peers.py " + arguments,
                           status);
}

int Hostile_Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// The number after `key` on the line that starts with it (-1 when there is none).
int Hostile_Number(const std::string& out, const std::string& key) {
    const size_t at = out.find(key + " ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
}

}  // namespace

/*
32 connects that never announce a player take at most the per-IP share of
the slots, and only for a few seconds: an honest player from the same IP
joins well before the old three-minute reclaim. Then 2,000 rcon guesses of
a joined player: the third wrong one locks its IP out, each failure is
logged once and the right password is refused during the lock-out. 300
Consoled guesses from 150 ports of another IP get three answers and the
right password from a fresh port of that IP gets none; a third IP still logs in.
*/
TEST_F(HostilePeersTest, SquattersLeaveRoomAndGuessesAreLockedOutPerIp) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo rconpass(\"adm1nPass\")"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    const std::string p = " --port " + std::to_string(port);

    int status = -1;
    const std::string squat = Hostile_Run("squat --count 32 --timeout 60" + p, &status);
    ASSERT_EQ(status, 0) << squat << server.Describe();
    EXPECT_LE(Hostile_Number(squat, "squatters 32 answered"), 8) << squat;
    EXPECT_NE(squat.find("\ninit\n"), std::string::npos) << squat;
    EXPECT_TRUE(server.WaitFor("Network: too many connects from 127.0.0.1")) << server.Describe();
    EXPECT_TRUE(server.WaitFor("freed, no player announced within 5 s\n")) << server.Describe();

    const std::string rcon = Hostile_Run("rcon --count 2000 --password adm1nPass --timeout 120" + p, &status);
    ASSERT_EQ(status, 0) << rcon << server.Describe();
    EXPECT_NE(rcon.find("answers 2000 wrong 2000\n"), std::string::npos) << rcon;
    EXPECT_NE(rcon.find("right Wrong password\n"), std::string::npos) << rcon;
    EXPECT_TRUE(server.WaitFor("Limiter: 3 failed logins from 127.0.0.1 within 60 s, locked out for 60 s\n"))
        << server.Describe();
    const std::string log = server.Log();
    auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    };
    // Each lock-out lets three failures into the log; a machine slow enough
    // to take over a minute for the guesses sees the lock-out end and begin
    // again, with its three more.
    const size_t lockouts = count("Limiter: 3 failed logins from 127.0.0.1 within 60 s");
    EXPECT_GE(lockouts, 1u) << log;
    EXPECT_EQ(count("rcon: wrong password from 127.0.0.1"), 3 * lockouts) << log;

    const std::string guesses = Hostile_Run("consoled --count 300 --ports 150 --host 3 --password adm1nPass" + p,
                                            &status);
    ASSERT_EQ(status, 0) << guesses;
    EXPECT_EQ(Hostile_Number(guesses, "answered"), 3) << guesses;
    EXPECT_NE(guesses.find("granted no\n"), std::string::npos) << guesses;
    EXPECT_TRUE(server.WaitFor("Limiter: 3 failed logins from 127.0.0.3")) << server.Describe();
    const std::string other = Hostile_Run("consoled --count 0 --ports 1 --host 4 --password adm1nPass" + p, &status);
    EXPECT_NE(other.find("granted yes\n"), std::string::npos) << other << server.Describe();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}

/*
20,000 datagrams from a source the server does not know add a few lines to
the log and one "more like this suppressed" line. A player named with an
escape sequence who chats escape bytes, a carriage return and a line feed
reaches the log as plain text on one line: no escape byte, no forged line.
*/
TEST_F(HostilePeersTest, StrangersFloodsAndEscapeBytesLeaveTheLogShortAndClean) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    const std::string p = " --port " + std::to_string(port);

    const int before = Hostile_Lines(server.Log());
    int status = -1;
    const std::string flood = Hostile_Run("unknown --count 20000" + p, &status);
    ASSERT_EQ(status, 0) << flood << server.Describe();
    ASSERT_TRUE(server.WaitFor("more like this suppressed (from 127.0.0.1)\n")) << server.Describe();
    // The per-IP burst (40 lines) and two a second, "High input" once a second, the report.
    EXPECT_LT(Hostile_Lines(server.Log()) - before, 80) << server.Describe();

    const std::string texts = Hostile_Run("texts" + p, &status);
    ASSERT_EQ(status, 0) << texts << server.Describe();
    EXPECT_TRUE(server.WaitFor("] hi [31m red  forged line \n")) << server.Describe();
    const std::string log = server.Log();
    EXPECT_NE(log.find("[Esc [2JName] created locally\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    for (size_t at = log.find('\r'); at != std::string::npos; at = log.find('\r', at + 1)) {
        EXPECT_EQ(log[at + 1], '\n') << "a carriage return that is no line end at " << at;  // the program's own CR LF
    }
    EXPECT_EQ(log.find("\nforged line"), std::string::npos);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}
