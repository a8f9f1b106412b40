// End-to-end runs of the real program: the window under a virtual X
// server, the single-instance lock, and a dedicated server stopped by a
// signal. Every child is killed after a time-out, so no run can hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    std::string errPath;
    std::string outPath;
};

// A private folder per test: the lock file and the game folder live there,
// so parallel runs never meet.
std::string MakeTempDir() {
    char pattern[] = "/tmp/tessavoor-e2e-XXXXXX";
    char* dir = mkdtemp(pattern);
    return dir ? std::string(dir) : std::string("/tmp");
}

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
            const char* tag) {
    Child child;
    child.errPath = dir + "/" + tag + ".err";
    child.outPath = dir + "/" + tag + ".out";
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int out = open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        dup2(out, 1);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        // Start from a clean display environment; the test names what it wants.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // The window system's libraries keep blocks until exit.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        for (const std::string& entry : env) {
            putenv(strdup(entry.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    child.pid = pid;
    return child;
}

// Waits for the child; kills it after the time-out. Returns the exit code,
// or -1 when it had to be killed or ended by a signal.
int Wait(Child& child, int seconds) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        int status = 0;
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            child.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
    return -1;
}

void Stop(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command and returns its standard output.
std::string Capture(const std::string& command) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        result += buffer;
    }
    pclose(pipe);
    return result;
}

bool HaveProgram(const char* name) { return !Capture(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// A running program is still alive after a moment (it did not refuse to start).
bool StillRunning(const Child& child) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return child.pid > 0 && waitpid(child.pid, nullptr, WNOHANG) == 0;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        tv::ProvideRequiredScripts(dir);
    }
    void TearDown() override {
        for (Child* child : {&first, &second}) {
            Stop(*child);
        }
        // SIGTERM lets the X server remove its socket and lock files.
        if (xserver.pid > 0) {
            kill(xserver.pid, SIGTERM);
            Wait(xserver, 10);
        }
        Capture("rm -rf '" + dir + "'");
    }
    std::string dir;
    Child first;
    Child second;
    Child xserver;
};

}  // namespace

TEST_F(ProgramTest, OpensTheTitledWindowUnderVirtualXServer) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xwininfo")) {
        GTEST_SKIP() << "Xvfb or xwininfo not installed";
    }
    // A display number far from the usual ones, so that runs of this test
    // on the same machine (also in other mount namespaces, which share the
    // abstract socket names) do not meet; another one when it is taken.
    std::string displayName;
    for (int attempt = 0; attempt < 8 && displayName.empty(); attempt++) {
        int number = 1000 + static_cast<int>((static_cast<unsigned>(getpid()) * 7919u + attempt * 104729u) % 30000u);
        std::string name = ":" + std::to_string(number);
        // -noreset: the server must not reset when the readiness probe or a
        // window query disconnects, or a client connecting then is refused.
        xserver = Spawn({"/usr/bin/Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {},
                        dir, "xvfb");
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        auto deadline = Clock::now() + std::chrono::seconds(15);
        struct stat info;
        while (Clock::now() < deadline) {
            if (waitpid(xserver.pid, nullptr, WNOHANG) == xserver.pid) {
                xserver.pid = -1;  // the display was taken: try another
                break;
            }
            if (stat(socket.c_str(), &info) == 0 &&
                Capture("xdpyinfo -display " + name + " >/dev/null 2>&1 && echo up").find("up") == 0) {
                displayName = name;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (displayName.empty()) {
            Stop(xserver);
        }
    }
    ASSERT_FALSE(displayName.empty()) << "Xvfb did not start: " << ReadFile(xserver.errPath);

    first = Spawn({TV_GAME_PATH, "Window"}, {"DISPLAY=" + displayName}, dir, "first");
    std::string info_text;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        info_text = Capture("xwininfo -display " + displayName + " -name 'VARNEX2 - Quiet Lantern' 2>/dev/null");
        // The window opens at 640 by 480; the game's display mode then
        // makes it 1024 by 768.
        if (info_text.find("Width: 1024") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(info_text.find("Width: 1024"), std::string::npos)
        << displayName << ": " << info_text << "\ngame: " << ReadFile(first.errPath) << ReadFile(first.outPath)
        << "\nx: " << ReadFile(xserver.errPath);
    EXPECT_NE(info_text.find("Height: 768"), std::string::npos) << info_text;
    // Centred on the 1024 by 768 screen.
    EXPECT_NE(info_text.find("Absolute upper-left X:  0"), std::string::npos) << info_text;
    EXPECT_NE(info_text.find("Absolute upper-left Y:  0"), std::string::npos) << info_text;

    // A second instance is refused; with `quiet` its message goes to
    // standard error instead of a box that would wait for a click.
    second = Spawn({TV_GAME_PATH, "Window", "quiet"}, {"DISPLAY=" + displayName}, dir, "second");
    EXPECT_EQ(Wait(second, 30), 0);
    EXPECT_NE(ReadFile(second.errPath).find("TessavoorGame is already running."), std::string::npos);

    // Alt+F4 ends the main cycle and runs the whole shutdown (SIGTERM does
    // the same where no key can be typed into the server).
    if (HaveProgram("xdotool")) {
        std::string prefix = "DISPLAY=" + displayName + " ";
        std::string window = Capture(prefix + "xdotool search --name 'VARNEX2 - Quiet Lantern' 2>/dev/null | head -n 1");
        ASSERT_FALSE(window.empty());
        window.erase(window.find_last_not_of("\n") + 1);
        Capture(prefix + "xdotool windowfocus --sync " + window + " key --clearmodifiers alt+F4 2>&1");
    } else {
        kill(first.pid, SIGTERM);
    }
    EXPECT_EQ(Wait(first, 30), 0) << ReadFile(first.errPath);
    EXPECT_EQ(ReadFile(dir + "/warninglog.txt"), "");
}

TEST_F(ProgramTest, SecondInstanceIsRefusedWithoutDisplay) {
    first = Spawn({TV_GAME_PATH, "Window"}, {"SDL_VIDEODRIVER=offscreen"}, dir, "first");
    ASSERT_TRUE(StillRunning(first)) << ReadFile(first.errPath);
    second = Spawn({TV_GAME_PATH, "Window"}, {"SDL_VIDEODRIVER=offscreen"}, dir, "second");
    EXPECT_EQ(Wait(second, 30), 0);
    EXPECT_NE(ReadFile(second.errPath).find("Error: TessavoorGame is already running."), std::string::npos)
        << ReadFile(second.errPath);
    kill(first.pid, SIGINT);
    EXPECT_EQ(Wait(first, 30), 0) << ReadFile(first.errPath);
}

TEST_F(ProgramTest, TheDisplayOpensHeadlessAndTheGameStopsOnSigterm) {
    first = Spawn({TV_GAME_PATH, "Window"}, {"SDL_VIDEODRIVER=offscreen"}, dir, "first");
    // Ready once the instance lock is taken: the quit signals are handled by then.
    std::string lock = dir + "/TessavoorGameMUTEX.lock";
    auto deadline = Clock::now() + std::chrono::seconds(60);
    struct stat info;
    while (Clock::now() < deadline && stat(lock.c_str(), &info) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(stat(lock.c_str(), &info), 0) << ReadFile(first.errPath);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Wait(first, 60), 0) << ReadFile(first.errPath);
    std::string errors = ReadFile(first.errPath);
    EXPECT_EQ(errors.find("DirectX error message"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("OpenGL 3.3 core was asked for"), std::string::npos) << errors;
}

TEST_F(ProgramTest, DedicatedServersNeedNoDisplayTakeNoLockAndStopOnSigterm) {
    first = Spawn({TV_GAME_PATH, "ServerDedicated"}, {}, dir, "first");
    second = Spawn({TV_GAME_PATH, "ServerDedicated"}, {}, dir, "second");
    ASSERT_TRUE(StillRunning(first)) << ReadFile(first.errPath);
    ASSERT_TRUE(StillRunning(second)) << ReadFile(second.errPath);
    kill(first.pid, SIGTERM);
    kill(second.pid, SIGTERM);
    EXPECT_EQ(Wait(first, 30), 0) << ReadFile(first.errPath);
    EXPECT_EQ(Wait(second, 30), 0) << ReadFile(second.errPath);
    // The shutdown ran to its end: the warning log was written.
    struct stat info;
    EXPECT_EQ(stat((dir + "/warninglog.txt").c_str(), &info), 0);
}

TEST_F(ProgramTest, AFaultLeavesTheCrashReportBesideTheGame) {
    std::string report = std::string(TV_GAME_PATH) + ".RPT";
    std::remove(report.c_str());
    first = Spawn({TV_GAME_PATH, "ServerDedicated"}, {}, dir, "first");
    ASSERT_TRUE(StillRunning(first)) << ReadFile(first.errPath);
    kill(first.pid, SIGSEGV);
    EXPECT_NE(Wait(first, 30), 0);
    std::string text = ReadFile(report);
    EXPECT_EQ(text.find("UNHANDLED EXCEPTION\n\nException code: C0000005 ACCESS_VIOLATION\n"), 0u) << text;
    EXPECT_EQ(text.find("Data address:"), std::string::npos) << "a sent signal has no access address";
    EXPECT_NE(text.find("\nRegisters:\nRAX:"), std::string::npos);
    EXPECT_NE(text.find("Symbols loaded: \"tessavoor\""), std::string::npos);
    // The game's own frames are named through the map file the build wrote.
    EXPECT_NE(text.find("    DbgMap: main + 0x"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("\r\nEnd.\r\n"), text.size() - 8);
    std::remove(report.c_str());
}

TEST_F(ProgramTest, WithoutDisplayTheWindowCannotOpen) {
    first = Spawn({TV_GAME_PATH, "Window"}, {}, dir, "first");
    EXPECT_EQ(Wait(first, 30), 0);
    EXPECT_NE(ReadFile(first.errPath).find("Tessavoor: Couldn't open window"), std::string::npos)
        << ReadFile(first.errPath);
}
