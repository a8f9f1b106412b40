// Whole-program runs of a network game on 127.0.0.1 for the tests: the real
// program as a dedicated server of map 30 and as headless clients, each in a
// game folder of its own (links to the sample data, its own
// networkconfig.cfg and XDG_RUNTIME_DIR), and the test peers
// (tests/net/peer.py and the scripts built on it), which frame their packets
// from the wire tables alone. Every wait ends at a line of a log or at a
// process's end, with a deadline, and every process a case starts is waited
// for or killed before the case ends.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

// The deadline of one wait. A wait ends as soon as its line is there; this
// only bounds a run that went wrong (a start under the sanitizers on a
// loaded machine takes many seconds).
inline constexpr int kJoinWaitSeconds = 150;

/*
Join_FreePort: a port for a server (or a client's first port) that no other
test process on the machine is handed while this one runs. A port the
kernel picks (bind to port 0, then close) can be picked again by a test
running beside this one, or taken by any socket's ephemeral port, before
the program binds it. So ports come from below the kernel's ephemeral range
(from 27008 up, clear of the configuration's default 26001 and 26015), in
blocks of 16: a client given `clport` P falls back to P+1 .. P+10 when P is
taken. A block belongs to the test process that holds the lock of
/tmp/tessavoor-test-ports/BASE (the system drops the lock when the process
ends, however it ends), and is handed out only when its first port binds
for UDP and TCP now. 0 when no block is left.
*/
inline int Join_FreePort() {
    constexpr int kFirst = 27008, kBlock = 16, kBlocks = (32768 - kFirst) / kBlock;
    static std::vector<int> held;  // the locks of the blocks this process holds, open until it exits
    const char* folder = "/tmp/tessavoor-test-ports";
    mkdir(folder, 0777);
    const int start = int((unsigned(getpid()) * 2654435761u + unsigned(held.size()) * 97u) % unsigned(kBlocks));
    for (int i = 0; i < kBlocks; i++) {
        const int port = kFirst + ((start + i) % kBlocks) * kBlock;
        const std::string lockName = std::string(folder) + "/" + std::to_string(port);
        const int lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0) {
            continue;
        }
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);
            continue;
        }
        bool free = true;
        for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
            const int fd = socket(AF_INET, type, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            address.sin_port = htons(uint16_t(port));
            free = free && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            if (fd >= 0) {
                close(fd);
            }
        }
        if (!free) {
            close(lock);
            continue;
        }
        held.push_back(lock);
        return port;
    }
    return 0;
}

// True when one line of the text holds both texts.
inline bool Join_HasLine(const std::string& text, const std::string& first, const std::string& second) {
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
// folder's Multiplayer.log (a test script's: the file it writes its lines to).
struct JoinProgram {
    std::string name;
    std::string dir;
    pid_t pid = -1;
    int exitCode = -2;  // -2 running or not started, -1 ended by a signal

    std::string logName = "Multiplayer.log";  // the file Log reads, in the folder

    std::string Log() const { return tv::ReadWholeFile(dir + "/" + logName); }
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

    // Polls the log until the test holds; false when the program ended first
    // or `ms` passed (the generous join deadline unless a caller asks for less,
    // as one that sends its input again while it waits).
    template <typename Test>
    bool WaitUntil(Test test, int ms = kJoinWaitSeconds * 1000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const bool running = Running();
            if (test(Log())) {
                return true;
            }
            if (!running || std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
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
GameProgramTest: the processes of one case and their folders, killed and
removed when the case ends whatever happened.
*/
class GameProgramTest : public ::testing::Test {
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

    // Starts the program (or another executable, found on the PATH) in a new
    // game folder. A client gets SDL's offscreen display and OpenAL's null
    // device; the instance lock lives in the folder (XDG_RUNTIME_DIR), so
    // that two clients may run side by side. The environment given is set
    // last (a display of the test's own).
    JoinProgram& Start(const std::string& name, const std::vector<std::string>& config,
                       const std::vector<std::string>& arguments, bool client,
                       const std::string& executable = TV_GAME_PATH,
                       const std::map<std::string, std::string>& files = {},
                       const std::map<std::string, std::string>& environment = {}) {
        programs_.emplace_back();
        JoinProgram& program = programs_.back();
        program.name = name;
        program.dir = MakeFolder(name, config);
        // Further files of the folder (a telnetd.cfg), written before the program starts.
        for (const auto& [file, text] : files) {
            tv::WriteWholeFile(program.dir + "/" + file, text);
        }
        std::vector<std::string> argv = {executable};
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
            // The program's player files (its settings, its logs) in its own folder, never in the real home.
            setenv("TESSAVOOR_HOME", program.dir.c_str(), 1);
            if (client) {
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
                setenv("ALSOFT_DRIVERS", "null", 1);
                // The display's libraries keep blocks until exit.
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            }
            for (const auto& [variable, value] : environment) {
                setenv(variable.c_str(), value.c_str(), 1);
            }
            std::vector<char*> args;
            for (std::string& arg : argv) {
                args.push_back(arg.data());
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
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
    JoinProgram& StartClient(const std::string& player, int port, const std::vector<std::string>& extra = {},
                             const std::map<std::string, std::string>& files = {}) {
        std::vector<std::string> arguments = {"IP127.0.0.1", "Port" + std::to_string(port), "Player" + player};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("Window");
        arguments.push_back("quiet");
        return Start(player, ClientConfig(), arguments, true, TV_GAME_PATH, files);
    }

    // Until the network clock is built, a joined client receives little, so
    // the idle limits are raised far above a run's length.
    static std::vector<std::string> ClientConfig() {
        return {"lo clport " + std::to_string(Join_FreePort()), "lo idlemax 600000", "lo timeout 600"};
    }

    std::vector<JoinProgram> programs_;

public:
    GameProgramTest() { programs_.reserve(8); }
};

// Runs a shell command; its standard output (standard error appended) and exit status.
inline std::string Join_RunCommand(const std::string& line, int* status) {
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
inline std::string Join_RunPeer(const std::string& arguments, int* status) {
    return Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/peer.py " + arguments, status);
}

// "KEY VALUE" lines into a map (the value is the rest of the line).
inline std::map<std::string, std::string> Join_Fields(const std::string& text, const std::string& after = "") {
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

// A telnet session on 127.0.0.1: what arrived so far, read until a text shows.
struct GameTelnet {
    int fd = -1;
    std::string received;
    size_t mark = 0;  // what the last wait found ends here; the next looks after it
    explicit GameTelnet(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~GameTelnet() {
        if (fd >= 0) ::close(fd);
    }
    GameTelnet(const GameTelnet&) = delete;
    GameTelnet& operator=(const GameTelnet&) = delete;
    bool ReadUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
        while (received.find(text, mark) == std::string::npos && fd >= 0 &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
                if (n <= 0) return false;
                received.append(buffer, size_t(n));
            }
        }
        const size_t at = received.find(text, mark);
        if (at == std::string::npos) return false;
        mark = at + text.size();
        return true;
    }
    void Send(const std::string& line) {
        const std::string bytes = line + "\r\n";
        if (fd >= 0) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
};

// A telnet session with the program's daemon, which listens once the program
// has read its telnetd.cfg: connecting is tried again until it is taken, the
// program ends or the deadline passes (then NULL).
inline std::unique_ptr<GameTelnet> GameTelnet_Connect(int port, JoinProgram& program) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline && program.Running()) {
        auto session = std::make_unique<GameTelnet>(port);
        if (session->fd >= 0) return session;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}
