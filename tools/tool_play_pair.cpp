// tessavoor-tool play --server-and-client: a dedicated server and a client
// of it on 127.0.0.1. Each is this tool's play in a copy of the game folder
// of its own (DIR/server and DIR/client), on the real clock, since each
// waits for the other in real time; their lines come out prefixed with
// "server " and "client ". The client starts once the server has loaded its
// map; the server runs until the client's run has ended and is then told to
// quit. A quit signal to the pair is passed on to the client.
#include "tools/tool_play_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/window.h"
#include "tools/tool_input.h"
#include "tools/tool.h"

namespace {

constexpr long PLAYPAIR_DEFAULT_PORT = 26001;
constexpr int PLAYPAIR_DEFAULT_MAP = 30;
// A player name: letters, digits, '_' and '-', as one switch of the command line.
constexpr size_t PLAYPAIR_NAME_MAX = 31;
// The server's run is ended by the pair, not by a step count.
constexpr const char* PLAYPAIR_SERVER_STEPS = "1000000";
// What a run writes into its game folder: never copied from the source folder.
const std::set<std::string> playpair_written = {"Multiplayer.log", "MultiMonitor.log", "warninglog.txt", "savegames"};

struct PlayPairPlan {
    long port = PLAYPAIR_DEFAULT_PORT;
    std::string player;
    std::string folders;
    std::string level;                   // the server's LevelN switch
    std::vector<std::string> switches;   // further switches, for both
    std::vector<std::string> options;    // play's options, for both
    std::string steps = "1";
};


bool PlayPair_IsName(const std::string& name) {
    if (name.empty() || name.size() > PLAYPAIR_NAME_MAX) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// "LevelN": the server's map.
bool PlayPair_IsLevelSwitch(const std::string& argument) {
    if (argument.size() <= 5 || argument.compare(0, 5, "Level") != 0) {
        return false;
    }
    return argument.find_first_not_of("0123456789", 5) == std::string::npos;
}

/*
PlayPair_Parse: the pair's own options, play's options for both runs
(checked here as a run would check them) and the switches. Options that
act on one window (keys, the mouse, shots, save slots, AI lines) are
refused. 0, or 2 with the refusal on standard error.
*/
int PlayPair_Parse(int argc, char** argv, PlayPairPlan* plan) {
    const std::set<std::string> withValue = {"--steps", "--every", "--watch", "--at"};
    std::vector<std::string> checked;
    for (int i = 0; i < argc; i++) {
        const std::string argument = argv[i];
        if (argument == "--server-and-client" || argument == "--real-time") {
            continue;
        }
        if (argument == "--trace") {
            plan->options.push_back(argument);
            checked.push_back(argument);
            continue;
        }
        if (argument.rfind("--", 0) == 0) {
            const bool own = argument == "--port" || argument == "--player" || argument == "--folders";
            if (!own && withValue.count(argument) == 0) {
                std::fprintf(stderr, "tessavoor-tool play: %s is not taken with --server-and-client\n",
                             argument.c_str());
                Tool_UsageError("play");
                return 2;
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tessavoor-tool play: %s needs a value\n", argument.c_str());
                Tool_UsageError("play");
                return 2;
            }
            const std::string value = argv[++i];
            if (argument == "--port") {
                if (!ToolInput_Number(value, 1, 65535, &plan->port)) {
                    std::fprintf(stderr, "tessavoor-tool play: bad --port '%s' (1 to 65535)\n", value.c_str());
                    return 2;
                }
            } else if (argument == "--player") {
                if (!PlayPair_IsName(value)) {
                    std::fprintf(stderr,
                                 "tessavoor-tool play: bad --player '%s' (1 to %zu letters, digits, '_' or '-')\n",
                                 value.c_str(), PLAYPAIR_NAME_MAX);
                    return 2;
                }
                plan->player = value;
            } else if (argument == "--folders") {
                if (value.empty()) {
                    std::fprintf(stderr, "tessavoor-tool play: bad --folders '' (a folder)\n");
                    return 2;
                }
                plan->folders = value;
            } else {
                if (argument == "--steps") {
                    plan->steps = value;
                } else {
                    plan->options.push_back(argument);
                    plan->options.push_back(value);
                }
                checked.push_back(argument);
                checked.push_back(value);
            }
            continue;
        }
        if (PlayPair_IsLevelSwitch(argument)) {
            plan->level = argument;
        } else {
            plan->switches.push_back(argument);
        }
    }
    if (plan->level.empty()) {
        plan->level = "Level" + std::to_string(PLAYPAIR_DEFAULT_MAP);
    }
    std::vector<char*> pointers;
    for (std::string& argument : checked) {
        pointers.push_back(argument.data());
    }
    return Play_CheckArguments(static_cast<int>(pointers.size()), pointers.data());
}

/*
PlayPair_CopyTree: a file, link or folder with everything in it; files keep
their modification times, so that a compiled script stays as new as its
source and the copy's scripts are not compiled again. False with the
reason in the error.
*/
bool PlayPair_CopyTree(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
    const std::filesystem::file_status status = std::filesystem::symlink_status(from, error);
    if (error) {
        return false;
    }
    if (std::filesystem::is_symlink(status)) {
        std::filesystem::copy_symlink(from, to, error);
        return !error;
    }
    if (std::filesystem::is_directory(status)) {
        if (!std::filesystem::create_directory(to, error) && error) {
            return false;
        }
        for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
            if (!PlayPair_CopyTree(entry.path(), to / entry.path().filename(), error)) {
                return false;
            }
        }
        return !error;
    }
    if (!std::filesystem::copy_file(from, to, error)) {
        return false;
    }
    const auto written = std::filesystem::last_write_time(from, error);
    if (!error) {
        std::filesystem::last_write_time(to, written, error);
    }
    return !error;
}

/*
PlayPair_CopyFolder: the game folder (the current one) into a new folder,
without what a run writes there and without the pair's own folders when
they lie inside it. False with the reason on standard error.
*/
bool PlayPair_CopyFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::filesystem::path& folders) {
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        std::fprintf(stderr, "tessavoor-tool play: %s exists (remove it or name other --folders)\n", target.c_str());
        return false;
    }
    if (!std::filesystem::create_directories(target, error)) {
        std::fprintf(stderr, "tessavoor-tool play: cannot make %s: %s\n", target.c_str(), error.message().c_str());
        return false;
    }
    const std::filesystem::path foldersCanonical = std::filesystem::weakly_canonical(folders, error);
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(source, error)) {
        entries.push_back(entry.path());
    }
    if (error) {
        std::fprintf(stderr, "tessavoor-tool play: cannot read %s: %s\n", source.c_str(), error.message().c_str());
        return false;
    }
    for (const std::filesystem::path& path : entries) {
        const std::string name = path.filename().string();
        if (playpair_written.count(name) != 0 || std::filesystem::weakly_canonical(path, error) == foldersCanonical) {
            continue;
        }
        if (!PlayPair_CopyTree(path, target / name, error)) {
            std::fprintf(stderr, "tessavoor-tool play: cannot copy %s into %s: %s\n", path.c_str(), target.c_str(),
                         error.message().c_str());
            return false;
        }
    }
    return true;
}

// One run of play: its process, its output and error pipes, the text of an unfinished line of each.
struct PlayPairRun {
    const char* name;
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string outLine;
    std::string errLine;
    int status = -1;
    bool loaded = false;  // the run's flow carried out the game event (its map is loaded)
};

bool PlayPair_Start(PlayPairRun* run, const std::string& folder, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        std::fprintf(stderr, "tessavoor-tool play: no pipe for the %s: %s\n", run->name, std::strerror(errno));
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "tessavoor-tool play: cannot start the %s: %s\n", run->name, std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
            _exit(126);
        }
        std::vector<std::string> argv = {"tessavoor-tool", "play"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        execv("/proc/self/exe", pointers.data());
        std::fprintf(stderr, "cannot run the tool: %s\n", std::strerror(errno));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    run->pid = pid;
    run->out = out[0];
    run->err = err[0];
    return true;
}

// Passes on the whole lines read so far, each led by the run's name.
void PlayPair_TakeLines(PlayPairRun* run, std::string* pending, FILE* to, bool output) {
    size_t end;
    while ((end = pending->find('\n')) != std::string::npos) {
        const std::string line = pending->substr(0, end);
        pending->erase(0, end + 1);
        std::fprintf(to, "%s %s\n", run->name, line.c_str());
        // "STEP: flow event 4 mission M": the run's game is loaded.
        if (output && line.find(": flow event 4 ") != std::string::npos) {
            run->loaded = true;
        }
    }
    std::fflush(to);
}

// Reads what is there from a pipe; false at its end.
bool PlayPair_Read(int fd, std::string* pending) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n > 0) {
        pending->append(buffer, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

/*
PlayPair_Pump: waits up to the time for output of the runs and passes on
their whole lines; a pipe at its end is closed (an unfinished last line is
passed on then).
*/
void PlayPair_Pump(const std::vector<PlayPairRun*>& runs, int milliseconds) {
    std::vector<pollfd> fds;
    std::vector<std::pair<PlayPairRun*, bool>> owners;
    for (PlayPairRun* run : runs) {
        if (run->out >= 0) {
            fds.push_back(pollfd{run->out, POLLIN, 0});
            owners.emplace_back(run, true);
        }
        if (run->err >= 0) {
            fds.push_back(pollfd{run->err, POLLIN, 0});
            owners.emplace_back(run, false);
        }
    }
    if (fds.empty()) {
        return;
    }
    if (poll(fds.data(), fds.size(), milliseconds) <= 0) {
        return;
    }
    for (size_t i = 0; i < fds.size(); i++) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        PlayPairRun* run = owners[i].first;
        const bool output = owners[i].second;
        std::string* pending = output ? &run->outLine : &run->errLine;
        const bool open = PlayPair_Read(fds[i].fd, pending);
        if (!open) {
            if (!pending->empty()) {
                *pending += '\n';
            }
            close(fds[i].fd);
            (output ? run->out : run->err) = -1;
        }
        PlayPair_TakeLines(run, pending, output ? stdout : stderr, output);
    }
}

// True once the run has ended and both its pipes are read to their end.
bool PlayPair_Ended(PlayPairRun* run) {
    if (run->pid > 0) {
        int status = 0;
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            run->pid = -1;
            run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
    }
    return run->pid <= 0 && run->out < 0 && run->err < 0;
}

}  // namespace

int PlayPair_Run(int argc, char** argv) {
    PlayPairPlan plan;
    const int refused = PlayPair_Parse(argc, argv, &plan);
    if (refused != 0) {
        return refused;
    }
    std::error_code error;
    const std::filesystem::path source = std::filesystem::current_path(error);
    if (error) {
        std::fprintf(stderr, "tessavoor-tool play: no current folder: %s\n", error.message().c_str());
        return 1;
    }
    if (plan.folders.empty()) {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp != nullptr && temp[0] != '\0' ? temp : "/tmp") + "/tessavoor-play-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "tessavoor-tool play: cannot make a folder %s: %s\n", pattern.c_str(),
                         std::strerror(errno));
            return 1;
        }
        plan.folders = pattern;
    }
    const std::filesystem::path folders = std::filesystem::absolute(plan.folders, error);
    const std::filesystem::path serverFolder = folders / "server";
    const std::filesystem::path clientFolder = folders / "client";
    if (!PlayPair_CopyFolder(source, serverFolder, folders) || !PlayPair_CopyFolder(source, clientFolder, folders)) {
        return 1;
    }
    std::printf("folders %s\n", folders.c_str());
    std::fflush(stdout);

    const std::string port = "Port" + std::to_string(plan.port);
    std::vector<std::string> server = {"ServerDedicated", plan.level, port};
    server.insert(server.end(), plan.switches.begin(), plan.switches.end());
    server.insert(server.end(), plan.options.begin(), plan.options.end());
    server.insert(server.end(), {"--steps", PLAYPAIR_SERVER_STEPS, "--real-time"});
    std::vector<std::string> client = {"IP127.0.0.1", port};
    if (!plan.player.empty()) {
        client.push_back("Player" + plan.player);
    }
    client.insert(client.end(), plan.switches.begin(), plan.switches.end());
    client.insert(client.end(), plan.options.begin(), plan.options.end());
    client.insert(client.end(), {"--steps", plan.steps, "--real-time"});

    PlayPairRun serverRun{"server"};
    PlayPairRun clientRun{"client"};
    Plat_InstallQuitSignals();
    if (!PlayPair_Start(&serverRun, serverFolder.string(), server)) {
        return 1;
    }
    // The client looks for the server once the server's map is loaded.
    while (!serverRun.loaded && !PlayPair_Ended(&serverRun)) {
        PlayPair_Pump({&serverRun}, 100);
        if (Plat_QuitRequested() && serverRun.pid > 0) {
            kill(serverRun.pid, SIGTERM);
        }
    }
    if (!serverRun.loaded) {
        std::fprintf(stderr, "tessavoor-tool play: the server ended before its map was loaded\n");
        return serverRun.status != 0 ? serverRun.status : 1;
    }
    if (!PlayPair_Start(&clientRun, clientFolder.string(), client)) {
        kill(serverRun.pid, SIGTERM);
        while (!PlayPair_Ended(&serverRun)) {
            PlayPair_Pump({&serverRun}, 100);
        }
        return 1;
    }
    bool told = false;
    bool passedOn = false;
    while (!PlayPair_Ended(&serverRun) || !PlayPair_Ended(&clientRun)) {
        PlayPair_Pump({&serverRun, &clientRun}, 100);
        // Told to quit: the client ends after its step, and the server after it.
        if (!passedOn && Plat_QuitRequested() && clientRun.pid > 0) {
            kill(clientRun.pid, SIGTERM);
            passedOn = true;
        }
        // The client's run is over: the server is told to quit after its step.
        if (!told && PlayPair_Ended(&clientRun) && serverRun.pid > 0) {
            kill(serverRun.pid, SIGTERM);
            told = true;
        }
    }
    return clientRun.status != 0 ? clientRun.status : serverRun.status;
}
