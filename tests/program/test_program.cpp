// End-to-end runs of the real program: the window under a virtual X
// server, the single-instance lock, and a dedicated server stopped by a
// signal. Signals and second instances wait until the program is ready for
// them; every wait has a deadline and every child is killed after it, so no
// run can hang.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.h"
#include "menu_folder.h"
#include "sample_links.h"

namespace {

using Clock = std::chrono::steady_clock;

// How much a child may do, and how long it may stand still, before a wait
// for it gives up (see Patience).
constexpr int kPatienceSeconds = 60;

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
        // The player's files stay in the test's folder, never in the real home.
        setenv("TESSAVOOR_HOME", dir.c_str(), 1);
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields of /proc/PID/stat after the command name: [0] the scheduler
// state, [11] and [12] user and system processor time in clock ticks.
std::vector<std::string> ProcStat(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    std::vector<std::string> values;
    if (pid <= 0 || close == std::string::npos || close + 2 > stat.size()) {
        return values;
    }
    std::istringstream fields(stat.substr(close + 2));
    for (std::string value; fields >> value;) {
        values.push_back(value);
    }
    return values;
}

// Processor time the child has used so far, in seconds; -1 when it is gone.
double ProcessorSeconds(pid_t pid) {
    std::vector<std::string> values = ProcStat(pid);
    if (values.size() < 13) {
        return -1.0;
    }
    return static_cast<double>(std::stoll(values[11]) + std::stoll(values[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

/*
Patience: the deadline of a wait for a child, counted in what the child does
rather than in time passed. It runs out when the child has used
kPatienceSeconds of processor time since the wait began (it spins) or has
used none for kPatienceSeconds (it is stuck). A child that is only waiting
for a processor on a busy machine is waited for: a start that needs two
seconds of processor time was seen to take more than a minute there. The
test's own time-out bounds the whole.
*/
class Patience {
public:
    explicit Patience(const Child& child)
        : pid_(child.pid), start_(ProcessorSeconds(child.pid)), last_(start_), lastChange_(Clock::now()) {}

    bool Left() {
        double used = ProcessorSeconds(pid_);
        auto now = Clock::now();
        if (used > last_) {
            last_ = used;
            lastChange_ = now;
        }
        return last_ - start_ < kPatienceSeconds && now - lastChange_ < std::chrono::seconds(kPatienceSeconds);
    }

private:
    pid_t pid_;
    double start_;
    double last_;
    Clock::time_point lastChange_;
};

// Waits for the child to end; kills it when the patience runs out. Returns
// the exit code, or -1 when it had to be killed or ended by a signal.
int Wait(Child& child) {
    Patience patience(child);
    while (patience.Left()) {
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

// True while the child has not ended. The child is not reaped, so that
// Wait still gets its exit status.
bool Running(const Child& child) {
    if (child.pid <= 0) {
        return false;
    }
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Reads one line that `writer` writes to `fd`; empty when the pipe was
// closed first or the patience ran out.
std::string ReadLine(int fd, const Child& writer) {
    std::string text;
    Patience patience(writer);
    while (patience.Left()) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[64];
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            return "";
        }
        text.append(buffer, static_cast<size_t>(n));
        size_t end = text.find('\n');
        if (end != std::string::npos) {
            return text.substr(0, end);
        }
    }
    return "";
}

// For failure messages: the child's scheduler state, processor time so far
// and where it waits, from /proc.
std::string Describe(const Child& child) {
    std::vector<std::string> values = ProcStat(child.pid);
    if (values.empty()) {
        return "child " + std::to_string(child.pid) + " is gone\n";
    }
    return "child " + std::to_string(child.pid) + " state " + values[0] + ", " +
           std::to_string(ProcessorSeconds(child.pid)) + " s of processor time, waiting in " +
           ReadFile("/proc/" + std::to_string(child.pid) + "/wchan") + "\n";
}

// Watches a game folder for the program's opening of "material/material.qvm":
// the root task reads it when it is created, after the core start-up has
// installed the fault handler and read the map file, and after the quit
// signal handlers are in place. Made before the program starts, so that the
// opening cannot be missed.
class StartWatch {
public:
    explicit StartWatch(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, (folder + "/material").c_str(), IN_OPEN) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~StartWatch() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // True once the program opened the file; false when it ended first or
    // the patience ran out.
    bool WaitStarted(const Child& child) {
        if (fd_ < 0) {
            ADD_FAILURE() << "inotify: " << std::strerror(errno);
            return false;
        }
        Patience patience(child);
        while (true) {
            if (Opened()) {
                return true;
            }
            if (!Running(child)) {
                return Opened();
            }
            if (!patience.Left()) {
                return false;
            }
            pollfd ready = {fd_, POLLIN, 0};
            poll(&ready, 1, 100);
        }
    }

private:
    // Reads the pending events; true when one is the opening of the file.
    bool Opened() {
        alignas(inotify_event) char buffer[4096];
        bool opened = false;
        ssize_t length;
        while ((length = read(fd_, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < length;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, "material.qvm") == 0) {
                    opened = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    }

    int fd_ = -1;
};

// True when the child holds an flock on the file at `path`: one of its open
// files is that path and its fdinfo lists the lock.
bool HoldsLock(const Child& child, const std::string& path) {
    std::string fds = "/proc/" + std::to_string(child.pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool held = false;
    while (dirent* entry = readdir(dir)) {
        char target[4096];
        ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        if (n <= 0) {
            continue;
        }
        target[n] = '\0';
        if (path != target) {
            continue;
        }
        std::string info = ReadFile("/proc/" + std::to_string(child.pid) + "/fdinfo/" + entry->d_name);
        if (info.find("lock:") != std::string::npos && info.find("FLOCK") != std::string::npos) {
            held = true;
        }
    }
    closedir(dir);
    return held;
}

// Waits until the child holds the lock; false when it ended first or the
// patience ran out.
bool WaitForLock(const Child& child, const std::string& path) {
    Patience patience(child);
    while (Running(child) && patience.Left()) {
        if (HoldsLock(child, path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

/*
WindowColours: the distinct colours of a rectangle of the virtual X
server's screen, read from the frame-buffer file it keeps with -fbdir (a
window dump: a big-endian header whose first word is its size, a colour
map of 12-byte entries, then the rows; 32 bits a pixel at depth 24). Empty
when the file is not there or not of that form.
*/
std::vector<uint32_t> WindowColours(const std::string& file, int x, int y, int width, int height) {
    std::string dump = ReadFile(file);
    auto word = [&](size_t index) -> uint32_t {
        size_t at = index * 4;
        if (at + 4 > dump.size()) {
            return 0;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + at;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    uint32_t headerSize = word(0);
    uint32_t screenWidth = word(4);
    uint32_t screenHeight = word(5);
    uint32_t bitsPerPixel = word(11);
    uint32_t bytesPerLine = word(12);
    uint32_t colourCount = word(19);
    std::vector<uint32_t> colours;
    if (headerSize < 100 || bitsPerPixel != 32 || x < 0 || y < 0 ||
        static_cast<uint32_t>(x + width) > screenWidth || static_cast<uint32_t>(y + height) > screenHeight) {
        return colours;
    }
    size_t pixels = static_cast<size_t>(headerSize) + static_cast<size_t>(colourCount) * 12u;
    if (pixels + static_cast<size_t>(bytesPerLine) * screenHeight > dump.size()) {
        return colours;
    }
    for (int row = y; row < y + height; row++) {
        for (int column = x; column < x + width; column++) {
            uint32_t value = 0;
            std::memcpy(&value, dump.data() + pixels + static_cast<size_t>(row) * bytesPerLine + column * 4u, 4);
            value &= 0xFFFFFFu;
            if (std::find(colours.begin(), colours.end(), value) == colours.end()) {
                colours.push_back(value);
            }
        }
    }
    return colours;
}

// The screen pixel at (x, y) of the server's frame-buffer file, 0xRRGGBB;
// -1 when the file is not there, not of that form or the point is outside.
int64_t ScreenPixel(const std::string& file, int x, int y) {
    std::vector<uint32_t> colours = WindowColours(file, x, y, 1, 1);
    return colours.size() == 1 ? static_cast<int64_t>(colours[0]) : -1;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        tv::ProvideRequiredScripts(dir);
        tv::ProvideMainMenu(dir);
    }
    void TearDown() override {
        for (Child* child : {&first, &second}) {
            Stop(*child);
        }
        // SIGTERM lets the X server remove its socket and lock files.
        if (xserver.pid > 0) {
            kill(xserver.pid, SIGTERM);
            Wait(xserver);
        }
        Capture("rm -rf '" + dir + "'");
        if (!otherDir.empty()) {
            Capture("rm -rf '" + otherDir + "'");
        }
    }
    /*
    StartXServer: a virtual X server of 1024 by 768 keeping its screen in a
    file in `dir`; its display name, empty when none started. A display
    number far from the usual ones, so that runs of this test on the same
    machine (also in other mount namespaces, which share the abstract
    socket names) do not meet; another one when it is taken. The server
    writes the number to a pipe once it accepts connections, and ends at
    once, closing the pipe, when the display is taken.
    */
    std::string StartXServer() {
        std::string displayName;
        for (int attempt = 0; attempt < 8 && displayName.empty(); attempt++) {
            int number =
                1000 + static_cast<int>((static_cast<unsigned>(getpid()) * 7919u + attempt * 104729u) % 30000u);
            int ready[2];
            if (pipe2(ready, O_CLOEXEC) != 0) {
                return "";
            }
            fcntl(ready[1], F_SETFD, 0);  // the server's end stays open across exec
            // -noreset: the server must not reset when a window query
            // disconnects, or a client connecting then is refused.
            xserver = Spawn({"/usr/bin/Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(ready[1]),
                             "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", "-fbdir", dir},
                            {}, dir, "xvfb");
            close(ready[1]);
            if (ReadLine(ready[0], xserver) == std::to_string(number)) {
                displayName = ":" + std::to_string(number);
            } else {
                Stop(xserver);
            }
            close(ready[0]);
        }
        return displayName;
    }
    std::string dir;
    std::string otherDir;  // a second game folder where a test needs one
    Child first;
    Child second;
    Child xserver;
};

}  // namespace

TEST_F(ProgramTest, OpensTheTitledWindowUnderVirtualXServer) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xwininfo")) {
        GTEST_SKIP() << "Xvfb or xwininfo not installed";
    }
    std::string displayName = StartXServer();
    ASSERT_FALSE(displayName.empty()) << "Xvfb did not start: " << ReadFile(xserver.errPath);

    // The sample main menu, whose page draws a picture and its frame.
    for (const char* folder : {"menusystem", "language"}) {
        std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / folder,
                              std::filesystem::path(dir) / folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    StartWatch start(dir);
    first = Spawn({TV_GAME_PATH, "Window"}, {"DISPLAY=" + displayName}, dir, "first");
    // The window is made before the root task reads the game materials. The
    // start is awaited through the file watch rather than by asking the
    // server again and again: a query is a process of its own, and on a busy
    // machine many of them slow the start they wait for.
    ASSERT_TRUE(start.WaitStarted(first)) << Describe(first) << ReadFile(first.errPath) << ReadFile(first.outPath);
    std::string info_text;
    Patience patience(first);
    while (patience.Left()) {
        info_text = Capture("xwininfo -display " + displayName + " -name 'VARNEX2 - Quiet Lantern' 2>/dev/null");
        // The window opens at 640 by 480; the game's display mode makes it
        // 1024 by 768, and the main menu after the intro takes its own
        // display of 640 by 480 again.
        if (info_text.find("Width: 640") != std::string::npos &&
            info_text.find("Absolute upper-left X:  192") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_NE(info_text.find("Width: 640"), std::string::npos)
        << displayName << ": " << info_text << "\ngame: " << ReadFile(first.errPath) << ReadFile(first.outPath)
        << "\nx: " << ReadFile(xserver.errPath);
    EXPECT_NE(info_text.find("Height: 480"), std::string::npos) << info_text;
    // Centred on the 1024 by 768 screen.
    EXPECT_NE(info_text.find("Absolute upper-left X:  192"), std::string::npos) << info_text;
    EXPECT_NE(info_text.find("Absolute upper-left Y:  144"), std::string::npos) << info_text;

    // The menu's picture reaches the window: more than the one clear colour.
    // Awaited until the first frames are presented.
    std::vector<uint32_t> colours;
    Patience drawn(first);
    while (drawn.Left()) {
        colours = WindowColours(dir + "/Xvfb_screen0", 192, 144, 640, 480);
        if (colours.size() > 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(colours.size(), 1u) << "the window shows one colour only";

    // A second instance is refused; with `quiet` its message goes to
    // standard error instead of a box that would wait for a click.
    second = Spawn({TV_GAME_PATH, "Window", "quiet"}, {"DISPLAY=" + displayName}, dir, "second");
    EXPECT_EQ(Wait(second), 0);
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
    EXPECT_EQ(Wait(first), 0) << ReadFile(first.errPath);
    EXPECT_EQ(ReadFile(dir + "/warninglog.txt"), "");
}

/*
The Level switch loads mission 1 in the real program's window: once the
level runs, the lower quarter of the screen (the game's display mode fills
the server's 1024 by 768) shows the floor the player's camera looks at, one
colour on both probes that is neither the game's clear colour nor black.
That frame is the readiness point; the run then stops on SIGTERM.
*/
TEST_F(ProgramTest, LoadsTheLevelUnderVirtualXServer) {
    if (!HaveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb not installed";
    }
    std::string displayName = StartXServer();
    ASSERT_FALSE(displayName.empty()) << "Xvfb did not start: " << ReadFile(xserver.errPath);
    otherDir = MakeTempDir();
    tv::LinkSampleData(std::filesystem::path(otherDir));
    first = Spawn({TV_GAME_PATH, "Window", "Level1"}, {"DISPLAY=" + displayName, "ALSOFT_DRIVERS=null"}, otherDir,
                  "first");
    const int64_t clear = 0xAA8484;
    int64_t left = -1;
    int64_t middle = -1;
    Patience patience(first);
    while (Running(first) && patience.Left()) {
        left = ScreenPixel(dir + "/Xvfb_screen0", 10, 576);
        middle = ScreenPixel(dir + "/Xvfb_screen0", 512, 576);
        if (left == middle && middle > 0 && middle != clear) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(left, middle) << ReadFile(first.errPath);
    EXPECT_GT(middle, 0) << ReadFile(first.errPath);
    EXPECT_NE(middle, clear);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Wait(first), 0) << ReadFile(first.errPath);
}

TEST_F(ProgramTest, SecondInstanceIsRefusedWithoutDisplay) {
    first = Spawn({TV_GAME_PATH, "Window"}, {"SDL_VIDEODRIVER=offscreen"}, dir, "first");
    ASSERT_TRUE(WaitForLock(first, dir + "/TessavoorGameMUTEX.lock")) << Describe(first) << ReadFile(first.errPath);
    second = Spawn({TV_GAME_PATH, "Window"}, {"SDL_VIDEODRIVER=offscreen"}, dir, "second");
    EXPECT_EQ(Wait(second), 0);
    EXPECT_NE(ReadFile(second.errPath).find("Error: TessavoorGame is already running."), std::string::npos)
        << ReadFile(second.errPath);
    kill(first.pid, SIGINT);
    EXPECT_EQ(Wait(first), 0) << ReadFile(first.errPath);
}

TEST_F(ProgramTest, TheDisplayOpensHeadlessAndTheGameStopsOnSigterm) {
    first = Spawn({TV_GAME_PATH, "Window"}, {"SDL_VIDEODRIVER=offscreen"}, dir, "first");
    // Ready once the instance lock is held: the quit signals are handled by then.
    ASSERT_TRUE(WaitForLock(first, dir + "/TessavoorGameMUTEX.lock")) << Describe(first) << ReadFile(first.errPath);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Wait(first), 0) << ReadFile(first.errPath);
    std::string errors = ReadFile(first.errPath);
    EXPECT_EQ(errors.find("DirectX error message"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("OpenGL 3.3 core was asked for"), std::string::npos) << errors;
}

TEST_F(ProgramTest, DedicatedServersNeedNoDisplayTakeNoLockAndStopOnSigterm) {
    // Two game folders, so that each server's start can be watched, but one
    // lock folder: a server that took the lock would refuse the other.
    otherDir = MakeTempDir();
    tv::ProvideRequiredScripts(otherDir);
    tv::ProvideMainMenu(otherDir);
    StartWatch firstStart(dir);
    StartWatch secondStart(otherDir);
    first = Spawn({TV_GAME_PATH, "ServerDedicated"}, {}, dir, "first");
    second = Spawn({TV_GAME_PATH, "ServerDedicated"}, {"XDG_RUNTIME_DIR=" + dir}, otherDir, "second");
    ASSERT_TRUE(firstStart.WaitStarted(first)) << Describe(first) << ReadFile(first.errPath);
    ASSERT_TRUE(secondStart.WaitStarted(second)) << Describe(second) << ReadFile(second.errPath);
    kill(first.pid, SIGTERM);
    kill(second.pid, SIGTERM);
    // The folders hold no mission: a server that reached its map before the
    // signal ends by itself, saying so and reporting the failure.
    for (Child* server : {&first, &second}) {
        int code = Wait(*server);
        std::string errors = ReadFile(server->errPath);
        if (code == 1) {
            EXPECT_NE(errors.find("Server: Mission 0 does not exist, aborting...\n"), std::string::npos) << errors;
        } else {
            EXPECT_EQ(code, 0) << errors;
        }
    }
    EXPECT_EQ(ReadFile(second.errPath).find("already running"), std::string::npos) << ReadFile(second.errPath);
    // The shutdown ran to its end: the warning log was written.
    struct stat info;
    EXPECT_EQ(stat((dir + "/warninglog.txt").c_str(), &info), 0);
    EXPECT_EQ(stat((otherDir + "/warninglog.txt").c_str(), &info), 0);
}

TEST_F(ProgramTest, AFaultLeavesTheCrashReportBesideTheGame) {
    std::string report = std::string(TV_GAME_PATH) + ".RPT";
    std::remove(report.c_str());
    StartWatch start(dir);
    first = Spawn({TV_GAME_PATH, "ServerDedicated"}, {}, dir, "first");
    // Sent any earlier, the fault would meet no handler and leave no report.
    ASSERT_TRUE(start.WaitStarted(first)) << Describe(first) << ReadFile(first.errPath);
    kill(first.pid, SIGSEGV);
    EXPECT_NE(Wait(first), 0);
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
    EXPECT_EQ(Wait(first), 0);
    EXPECT_NE(ReadFile(first.errPath).find("Tessavoor: Couldn't open window"), std::string::npos)
        << ReadFile(first.errPath);
}

// A dedicated server named with a save game starts mission 7 from the game
// folder's scripts; with no mission data there it ends by itself, saying so
// on standard error with a failure status, and writes the warning log into
// the game folder on the way out. Started from the
// executable's folder instead, the required material script is missing and
// start-up fails.
TEST_F(ProgramTest, ASaveGameStartKeepsTheGameFolder) {
    first = Spawn({TV_GAME_PATH, "0-1-7-2.varnex2save", "ServerDedicated", "quiet"}, {}, dir, "first");
    // The end of the run is the point waited for.
    int code = Wait(first);
    std::string errors = ReadFile(first.errPath);
    EXPECT_EQ(code, 1) << errors;
    EXPECT_NE(errors.find("Server: Mission 7 does not exist, aborting...\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Couldn't load script"), std::string::npos) << errors;
    struct stat info;
    EXPECT_EQ(stat((dir + "/warninglog.txt").c_str(), &info), 0) << "the shutdown wrote no log into the game folder";
}
