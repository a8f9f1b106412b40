// The main menu's server list with the real programs: a dedicated server of
// map 30 on a port of the local search, and the game in a window of a
// virtual X server, steered by keys from the main page to the multiplayer
// page and its server list. The list shows the server (a new selection in it
// tells the network log what "Is Enabled" gave) and Enter on it aims the
// join at the server's port. Every wait ends at a line of the game's network
// log, with a deadline; keys that a page was not ready for are sent again.
#include "game_programs.h"

#include "net/spybrowser.h"

namespace {

// A UDP port of the local search's range that nothing holds, 0 when all are taken.
int ServerListScreen_FreeSweepPort() {
    for (int port = SPYBROWSER_LAN_FIRST_PORT; port <= SPYBROWSER_LAN_LAST_PORT; port++) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (fd >= 0) {
            close(fd);
        }
        if (free) {
            return port;
        }
    }
    return 0;
}

bool ServerListScreen_HaveProgram(const std::string& name) {
    int status = 0;
    Join_RunCommand("command -v " + name, &status);
    return status == 0;
}

class ServerListScreenTest : public GameProgramTest {
protected:
    void TearDown() override {
        GameProgramTest::TearDown();
        if (xserver_ > 0) {
            kill(xserver_, SIGTERM);
            waitpid(xserver_, nullptr, 0);
        }
        std::error_code error;
        if (!xdir_.empty()) std::filesystem::remove_all(xdir_, error);
    }

    /*
    StartXServer: a virtual X server of 1024 by 768 on a display number far
    from the usual ones; it writes the number to a pipe once it accepts
    connections, or ends at once when the display is taken (then the next
    number is tried). Its display name, empty when none started.
    */
    std::string StartXServer() {
        char pattern[] = "/tmp/tv_xvfb_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return "";
        xdir_ = pattern;
        for (int attempt = 0; attempt < 8; attempt++) {
            const int number =
                1000 + static_cast<int>((static_cast<unsigned>(getpid()) * 7907u + attempt * 104723u + 17u) % 30000u);
            int ready[2];
            if (pipe2(ready, O_CLOEXEC) != 0) return "";
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(ready[1], 3);
                const int err = open((xdir_ + "/xvfb.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(err, 1);
                dup2(err, 2);
                const std::string display = ":" + std::to_string(number);
                execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0", "1024x768x24",
                      "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(ready[1]);
            std::string line;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
            while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
                pollfd p{ready[0], POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                char buffer[32];
                const ssize_t n = read(ready[0], buffer, sizeof(buffer));
                if (n <= 0) break;  // the server ended: the display is taken
                line.append(buffer, size_t(n));
            }
            close(ready[0]);
            if (line == std::to_string(number) + "\n") {
                xserver_ = pid;
                return ":" + std::to_string(number);
            }
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return "";
    }

    // The game's shown window, empty when there is none (yet). The program
    // makes and drops windows while it sets up its display: only a mapped
    // one counts, and one dropped during the search ends it with an X error
    // and no answer, so the caller asks again.
    std::string FindWindow(int seconds) {
        int status = 0;
        std::string window = Join_RunCommand("DISPLAY=" + display_ + " timeout " + std::to_string(seconds) +
                                                 " xdotool search --onlyvisible --sync --name 'VARNEX2 - Quiet Lantern'"
                                                 " 2>/dev/null | head -n 1",
                                             &status);
        window.erase(window.find_last_not_of("\n") + 1);
        return window;
    }

    // Types keys into the game's window (xdotool key names), all at once:
    // the program reads every key waiting at a step, so a page that is not
    // ready yet drops them all, never only the first of them (which would
    // lead the next ones astray). A window the program has dropped since it
    // was found takes no keys: it is then looked up again, and the caller's
    // next try types into the new one.
    void Keys(const std::string& keys) {
        int status = 0;
        Join_RunCommand("DISPLAY=" + display_ + " timeout 10 xdotool windowfocus --sync " + window_ +
                            " key --clearmodifiers --delay 0 " + keys + " 2>/dev/null",
                        &status);
        if (status != 0) {
            const std::string again = FindWindow(5);
            if (!again.empty()) window_ = again;
        }
    }

    // Waits at most `ms` for the log to hold the text.
    static bool Within(JoinProgram& program, const std::string& text, int ms) {
        return program.WaitUntil([&](const std::string& log) { return log.find(text) != std::string::npos; }, ms);
    }

    pid_t xserver_ = -1;
    std::string xdir_;
    std::string display_;
    std::string window_;
};

}  // namespace

TEST_F(ServerListScreenTest, TheServerListShowsTheLoopbackServerAndEnterAimsTheJoinAtIt) {
    if (!ServerListScreen_HaveProgram("Xvfb") || !ServerListScreen_HaveProgram("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    }
    const int port = ServerListScreen_FreeSweepPort();
    if (port == 0) {
        GTEST_SKIP() << "every port of the local search is taken";
    }
    display_ = StartXServer();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << tv::ReadWholeFile(xdir_ + "/xvfb.err");

    JoinProgram& server = StartServer(port, {"lo svname(\"Quayside\");", "lo maxplayers 8"});
    ASSERT_TRUE(server.WaitFor("mode) link created\n")) << server.Describe();

    JoinProgram& game = Start("player", ClientConfig(), {"Window", "quiet"}, false, TV_GAME_PATH, {},
                              {{"DISPLAY", display_}, {"ALSOFT_DRIVERS", "null"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    const auto windowDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
    while (window_.empty() && std::chrono::steady_clock::now() < windowDeadline && game.Running()) {
        window_ = FindWindow(kJoinWaitSeconds);
    }
    ASSERT_FALSE(window_.empty()) << game.Describe();

    // Eight Downs and Enter: Multiplayer on the main page (six entries, the
    // third), then Join Game on the multiplayer page (four entries: eight
    // Downs come round to the first), whose server list starts a search of
    // the local network. Keys that come while a page fades are dropped, so
    // they go again until the search is under way.
    const std::string searching = "GameSpy LAN search initated: 0, ok\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
    while (!Within(game, searching, 1000) && std::chrono::steady_clock::now() < deadline && game.Running()) {
        Keys("Down Down Down Down Down Down Down Down Return");
    }
    ASSERT_TRUE(Within(game, searching, 0)) << game.Describe();

    // Tab gives the list the keys (a second Tab takes them back); Down then
    // selects the first server once the search listed it, and the list tells
    // the log that the server, of this version, may be joined.
    const std::string enabled = "Item is ENABLED\n";
    while (!Within(game, enabled, 0) && std::chrono::steady_clock::now() < deadline && game.Running()) {
        Keys("Tab");
        if (Within(game, enabled, 300)) break;
        Keys("Down");
        Within(game, enabled, 1000);
    }
    ASSERT_TRUE(Within(game, enabled, 0)) << game.Describe();
    EXPECT_EQ(game.Log().find("Item is DISABLED"), std::string::npos) << game.Log();

    // Enter on the selected server aims the join at its port.
    Keys("Return");
    EXPECT_TRUE(game.WaitForLine(" connecting to ", ":" + std::to_string(port) + "...")) << game.Describe();
}
