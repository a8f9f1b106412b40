// Whole-program runs of a network game on 127.0.0.1: the real program as a
// dedicated server of map 30 and as headless clients, each in a game folder
// of its own (links to the sample data, its own networkconfig.cfg and
// XDG_RUNTIME_DIR), and the test peer (tests/net/peer.py), which frames its
// packets and reads the session record from the wire tables alone. Every
// wait ends at a line of a log or at a process's end, with a deadline, and
// every process the test starts is waited for or killed before it ends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

// The deadline of one wait. A wait ends as soon as its line is there; this
// only bounds a run that went wrong (a start under the sanitizers on a
// loaded machine takes many seconds).
constexpr int kJoinWaitSeconds = 150;

// A free UDP port on 127.0.0.1 (bound and released; the program binds it next).
int Join_FreePort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// True when one line of the text holds both texts.
bool Join_HasLine(const std::string& text, const std::string& first, const std::string& second) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(first) != std::string::npos && line.find(second) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One run of the program in its own game folder; its network log is the
// folder's Multiplayer.log.
struct JoinProgram {
    std::string name;
    std::string dir;
    pid_t pid = -1;
    int exitCode = -2;  // -2 running or not started, -1 ended by a signal

    std::string Log() const { return tv::ReadWholeFile(dir + "/Multiplayer.log"); }
    std::string Errors() const { return tv::ReadWholeFile(dir + "/program.err"); }
    std::string Describe() const { return name + " log:\n" + Log() + "\n" + name + " stderr:\n" + Errors(); }

    // Notes the exit status when the program has ended; true while it runs.
    bool Running() {
        if (pid <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }

    // Waits until the log holds the text; false when the program ended
    // first or the deadline passed.
    bool WaitFor(const std::string& text) {
        return WaitUntil([&](const std::string& log) { return log.find(text) != std::string::npos; });
    }
    // Waits until one line of the log holds both texts.
    bool WaitForLine(const std::string& first, const std::string& second) {
        return WaitUntil([&](const std::string& log) { return Join_HasLine(log, first, second); });
    }

    template <typename Test>
    bool WaitUntil(Test test) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const bool running = Running();
            if (test(Log())) {
                return true;
            }
            if (!running) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the program's end: its exit code, -1 when a signal ended it
    // or it had to be killed at the deadline.
    int WaitExit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid > 0) {
            Kill();
            return -1;
        }
        return exitCode;
    }

    void Signal(int number) const {
        if (pid > 0) {
            kill(pid, number);
        }
    }

    void Kill() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

/*
JoinTest: the processes of one case and their folders, killed and removed
when the case ends whatever happened.
*/
class JoinTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code error;
        for (JoinProgram& program : programs_) {
            program.Kill();
            std::filesystem::remove_all(program.dir, error);
        }
    }

    // A game folder of links to the sample data with a networkconfig.cfg of
    // the lines given. The files the program writes (the settings back at its
    // end, its logs) are its own, never links into the sample, which may hold
    // such files of a run made there.
    static std::string MakeFolder(const std::string& name, const std::vector<std::string>& config) {
        std::string pattern = "/tmp/tv_join_" + name + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return "";
        }
        const std::set<std::string> written = {"networkconfig.cfg", "Multiplayer.log", "MultiMonitor.log",
                                               "warninglog.txt"};
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
            if (written.count(entry.path().filename().string()) == 0) {
                std::filesystem::create_symlink(entry.path(), pattern / entry.path().filename());
            }
        }
        std::string text;
        for (const std::string& line : config) {
            text += line + "\n";
        }
        tv::WriteWholeFile(pattern + "/networkconfig.cfg", text);
        return pattern;
    }

    // Starts the program in a new game folder. A client gets SDL's offscreen
    // display and OpenAL's null device; the instance lock lives in the
    // folder (XDG_RUNTIME_DIR), so that two clients may run side by side.
    JoinProgram& Start(const std::string& name, const std::vector<std::string>& config,
                       const std::vector<std::string>& arguments, bool client) {
        programs_.emplace_back();
        JoinProgram& program = programs_.back();
        program.name = name;
        program.dir = MakeFolder(name, config);
        std::vector<std::string> argv = {TV_GAME_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open((program.dir + "/program.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((program.dir + "/program.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir(program.dir.c_str()) != 0) {
                _exit(126);
            }
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("XDG_RUNTIME_DIR", program.dir.c_str(), 1);
            if (client) {
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
                setenv("ALSOFT_DRIVERS", "null", 1);
                // The display's libraries keep blocks until exit.
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            }
            std::vector<char*> args;
            for (std::string& arg : argv) {
                args.push_back(arg.data());
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        program.pid = pid;
        return program;
    }

    // A dedicated server of map 30 on the port, with the settings given.
    JoinProgram& StartServer(int port, std::vector<std::string> config) {
        config.push_back("lo svport " + std::to_string(port));
        return Start("server", config, {"ServerDedicated", "Level30", "Port" + std::to_string(port), "quiet"}, false);
    }

    // A headless client of the server on the port, named by its player name.
    JoinProgram& StartClient(const std::string& player, int port, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {"IP127.0.0.1", "Port" + std::to_string(port), "Player" + player};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("Window");
        arguments.push_back("quiet");
        return Start(player, ClientConfig(), arguments, true);
    }

    // Until the network clock is built, a joined client receives little, so
    // the idle limits are raised far above a run's length.
    static std::vector<std::string> ClientConfig() {
        return {"lo clport " + std::to_string(Join_FreePort()), "lo idlemax 600000", "lo timeout 600"};
    }

    std::vector<JoinProgram> programs_;

public:
    JoinTest() { programs_.reserve(8); }
};

// Runs a shell command; its standard output (standard error appended) and exit status.
std::string Join_RunCommand(const std::string& line, int* status) {
    const std::string command = line + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        out += buffer;
    }
    const int result = pipe != nullptr ? pclose(pipe) : -1;
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

// Runs the test peer with the arguments.
std::string Join_RunPeer(const std::string& arguments, int* status) {
    return Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/peer.py " + arguments, status);
}

// "KEY VALUE" lines into a map (the value is the rest of the line).
std::map<std::string, std::string> Join_Fields(const std::string& text, const std::string& after = "") {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text.substr(after.empty() ? 0 : std::min(text.size(), text.find(after))));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && fields.count(line.substr(0, space)) == 0) {
            fields[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return fields;
}

const char* const kJoinPassword = "harbourgate2026";


}  // namespace

/*
One dedicated server with a join password and room for one player, met by
the peer and by a headless client: the server info on the wire (230 bytes,
the record's fields) and what netquery prints of it, then each refusal of
the connect handler: a wrong password (also one that shares its first eight
characters with the right one), a wrong map, a full server; a join (CRPL,
then INIT carrying the server's record), and the same address connecting
again, which keeps its id. The headless client with a wrong password is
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
    // same socket connecting again gets 0 and the same id.
    const std::string joined =
        Join_RunPeer("join" + portArg + " --name carol --again --password " + kJoinPassword, &status);
    ASSERT_EQ(status, 0) << joined << server.Describe();
    const auto response = Join_Fields(joined);
    ASSERT_EQ(response.count("response"), 1u) << joined;
    EXPECT_EQ(response.at("response").substr(0, 2), "0 ") << joined;
    EXPECT_EQ(response.at("again"), response.at("response")) << joined;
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

    // One player is in and the maximum is one: full.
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
    // The sample has no text for the "mp/" keys: the text is the key.
    EXPECT_TRUE(server.WaitForLine("mp/left", "[1][alice]")) << server.Describe();
    EXPECT_TRUE(bob.WaitForLine("mp/left", "[1][alice]")) << bob.Describe();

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
    EXPECT_TRUE(Join_HasLine(bob.Log(), "mp/shutdown", "[2][bob]")) << bob.Describe();
}
