// A save game named on the command line, started by the real program in a
// game folder: the game folder stays the folder the program was started in,
// not the folder that holds the executable (here the build's bin folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the game in `dir` with its output in dir/game.err and dir/game.out.
pid_t StartGame(const std::vector<std::string>& args, const std::string& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        int err = open((dir + "/game.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int out = open((dir + "/game.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        dup2(out, 1);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the game to end, at most `seconds`; kills it after that.
// Returns its exit code, or -1 when it was killed or ended by a signal.
int WaitForEnd(pid_t pid, int seconds) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

// A dedicated server named with a save game starts mission 7 from the game
// folder's scripts; with no mission data there it ends by itself, writing
// the warning log into the game folder on the way out. Started from the
// executable's folder instead, the required material script is missing and
// start-up fails.
TEST(ProgramSaveGame, ASaveGameStartKeepsTheGameFolder) {
    char pattern[] = "/tmp/tessavoor-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    tv::ProvideRequiredScripts(dir);

    pid_t pid = StartGame({TV_GAME_PATH, "0-1-7-2.varnex2save", "ServerDedicated", "quiet"}, dir);
    ASSERT_GT(pid, 0);
    // The end of the run is the point waited for.
    int code = WaitForEnd(pid, 60);
    std::string errors = ReadText(dir + "/game.err");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors.find("Couldn't load script"), std::string::npos) << errors;
    struct stat info;
    EXPECT_EQ(stat((dir + "/warninglog.txt").c_str(), &info), 0) << "the shutdown wrote no log into the game folder";
    std::filesystem::remove_all(dir);
}
