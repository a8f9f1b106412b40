// The player's folder: the program keeps the player's options, multiplayer
// settings, saves and logs in a folder of the player's and leaves the game
// folder as it found it; the tool's play keeps them in the game folder unless
// told otherwise, and the tool's file commands leave no logs. Every run here
// is a separate program in a folder of links to the sample data, with HOME
// and the data folder in the test's own temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

namespace fs = std::filesystem;

// The state of a folder, links followed: each path with its size and
// modification time, so that a file rewritten in place shows as well as a
// new one.
using PlayerFolderListing = std::map<std::string, std::pair<uintmax_t, long long>>;

PlayerFolderListing PlayerFolder_List(const fs::path& root) {
    PlayerFolderListing listing;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat facts;
        if (stat(it->path().c_str(), &facts) != 0) {
            continue;
        }
        const bool folder = S_ISDIR(facts.st_mode);
        listing[fs::relative(it->path(), root).string()] = {
            folder ? 0 : static_cast<uintmax_t>(facts.st_size),
            folder ? 0 : static_cast<long long>(facts.st_mtim.tv_sec) * 1000000000LL + facts.st_mtim.tv_nsec};
    }
    return listing;
}

// The names in a folder (not below it), sorted.
std::vector<std::string> PlayerFolder_Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct PlayerFolderRun {
    int status;
    std::string err;
};

class PlayerFolderTest : public ::testing::Test {
protected:
    fs::path root;  // the test's folder: game/, home/ and whatever a case makes
    fs::path game;
    fs::path oldDir;

    void SetUp() override {
        oldDir = fs::current_path();
        char pattern[] = "/tmp/tv_playerfolder_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        game = root / "game";
        fs::create_directories(game);
        fs::create_directories(root / "home");
        tv::LinkSampleData(game);
        fs::current_path(game);
    }

    void TearDown() override {
        std::error_code error;
        fs::current_path(oldDir, error);
        fs::remove_all(root, error);
    }

    /*
    Runs the program as a dedicated server without a level, which starts,
    finds no mission to host and shuts down with status 1 (kNoMapStatus),
    writing the player's files on the way out: the end of the run is the
    point waited for. The
    environment starts from HOME in the test's folder, with no data folder
    and no TESSAVOOR_HOME; the entries given are set on top.
    */
    static constexpr int kNoMapStatus = 1;
    PlayerFolderRun RunProgram(const std::vector<std::string>& switches,
                               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const std::string errPath = (root / "program.err").string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int out = open("/dev/null", O_WRONLY);
            dup2(err, 2);
            dup2(out, 1);
            if (chdir(game.c_str()) != 0) {
                _exit(126);
            }
            unsetenv("TESSAVOOR_HOME");
            unsetenv("XDG_DATA_HOME");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            for (const auto& [name, value] : environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<std::string> args = {TV_GAME_PATH, "ServerDedicated", "quiet"};
            args.insert(args.end(), switches.begin(), switches.end());
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tv::ReadWholeFile(errPath)};
    }
};

const std::vector<std::string> playerfolder_files = {"Multiplayer.log", "config.qvm", "networkconfig.cfg",
                                                     "warninglog.txt"};

/*
Where the program's player folder is, by what is set: the Home: switch, then
TESSAVOOR_HOME, then XDG_DATA_HOME/tessavoor (an absolute one; a relative
one is ignored, as the convention says), then ~/.local/share/tessavoor. The
folder is made on the first run and holds the options, the multiplayer
settings and the logs; the game folder is as it was, to the size and time
of every file, and no other candidate folder was made.
*/
TEST_F(PlayerFolderTest, TheProgramKeepsThePlayersFilesInThePlayersFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> switches;
        std::vector<std::pair<std::string, std::string>> environment;  // values relative to the test's folder
        const char* expected;                                           // relative to the test's folder
    };
    const std::vector<Case> cases = {
        {"HOME alone", {}, {}, "home/.local/share/tessavoor"},
        {"XDG_DATA_HOME", {}, {{"XDG_DATA_HOME", "xdg"}}, "xdg/tessavoor"},
        {"relative XDG_DATA_HOME", {}, {{"XDG_DATA_HOME", "relative"}}, "home/.local/share/tessavoor"},
        {"TESSAVOOR_HOME", {}, {{"XDG_DATA_HOME", "xdg"}, {"TESSAVOOR_HOME", "own/player"}}, "own/player"},
        {"Home: switch", {"Home:" + (root / "switched").string()}, {{"TESSAVOOR_HOME", "own/player"}}, "switched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        for (const char* made : {"home", "xdg", "own", "switched"}) {
            fs::remove_all(root / made, error);
        }
        fs::create_directories(root / "home");
        std::vector<std::pair<std::string, std::string>> environment;
        for (const auto& [name, value] : c.environment) {
            environment.emplace_back(name, value == "relative" ? value : (root / value).string());
        }
        const PlayerFolderListing before = PlayerFolder_List(game);
        PlayerFolderRun run = RunProgram(c.switches, environment);
        ASSERT_EQ(run.status, kNoMapStatus) << run.err;
        EXPECT_EQ(PlayerFolder_List(game), before) << "the run changed the game folder";
        EXPECT_EQ(PlayerFolder_Names(root / c.expected), playerfolder_files) << run.err;
        for (const char* other :
             {"home/.local/share/tessavoor", "xdg/tessavoor", "own/player", "switched", "game/relative"}) {
            if (std::string(other) != c.expected) {
                EXPECT_FALSE(fs::exists(root / other)) << other;
            }
        }
    }
}

/*
A new player folder takes the game folder's options and multiplayer settings
as its first ones; later runs read and write the player's own, whatever the
game folder holds. The game folder's files are never written.
*/
TEST_F(PlayerFolderTest, TheFirstRunTakesTheGameFoldersDefaultsAndTheNextReadsWhatItWrote) {
    // The game folder's options: the defaults with the first profile renamed.
    tv::ToolRun written = tv::RunTool("config --write " + (root / "default/config.qsc").string());
    ASSERT_EQ(written.status, 0) << written.err;
    std::string options = tv::ReadWholeFile(root / "default/config.qsc");
    const size_t name = options.find("Arlen Velko");
    ASSERT_NE(name, std::string::npos) << options;
    options.replace(name, 11, "Tessa Probe");
    tv::WriteWholeFile(game / "config.qsc", options);
    const std::string settings = "lo svname(\"Game Folder Server\");\r\n";
    tv::WriteWholeFile(game / "networkconfig.cfg", settings);
    fs::remove_all(root / "default");

    const fs::path player = root / "home/.local/share/tessavoor";
    const PlayerFolderListing before = PlayerFolder_List(game);
    PlayerFolderRun first = RunProgram({});
    ASSERT_EQ(first.status, kNoMapStatus) << first.err;
    EXPECT_EQ(PlayerFolder_List(game), before) << "the run changed the game folder";
    tv::ToolRun shown = tv::RunTool("config " + (player / "config.qsc").string());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("profile 0 Tessa Probe\n"), std::string::npos) << shown.out;
    EXPECT_NE(tv::ReadWholeFile(player / "networkconfig.cfg").find("lo svname(\"Game Folder Server\");"),
              std::string::npos);

    // The player's own settings from now on: the game folder's are not taken again.
    std::string own = tv::ReadWholeFile(player / "networkconfig.cfg");
    const size_t server = own.find("Game Folder Server");
    own.replace(server, 18, "Player Own Server");
    tv::WriteWholeFile(player / "networkconfig.cfg", own);
    fs::remove(game / "config.qsc");
    PlayerFolderRun second = RunProgram({});
    ASSERT_EQ(second.status, kNoMapStatus) << second.err;
    shown = tv::RunTool("config " + (player / "config.qsc").string());
    EXPECT_NE(shown.out.find("profile 0 Tessa Probe\n"), std::string::npos) << shown.out;
    EXPECT_NE(tv::ReadWholeFile(player / "networkconfig.cfg").find("lo svname(\"Player Own Server\");"),
              std::string::npos);
    EXPECT_EQ(tv::ReadWholeFile(game / "networkconfig.cfg"), settings);
}

/*
A player folder that cannot be used is a warning that says which folder and
why; the program runs and ends as usual, keeping nothing, and writes nothing
into the game folder instead. Cases: a file stands where a folder is needed
(permissions would not stop the superuser the tests may run as), and a path
longer than the file layer's names of a folder hold.
*/
TEST_F(PlayerFolderTest, AnUnusablePlayerFolderIsAWarningNotAFailure) {
    tv::WriteWholeFile(root / "blocker", "a file, not a folder");
    const struct {
        std::string folder;
        std::string reason;
    } cases[] = {
        {(root / "blocker" / "player").string(), (root / "blocker").string() + " is not a folder"},
        {(root / std::string(200, 'a') / std::string(100, 'b')).string(), "its path is too long or holds a ';'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const PlayerFolderListing before = PlayerFolder_List(game);
        PlayerFolderRun run = RunProgram({}, {{"TESSAVOOR_HOME", c.folder}});
        // Started without a map, the server ends at once, reporting that it served nothing.
        EXPECT_EQ(run.status, kNoMapStatus) << run.err;
        EXPECT_NE(run.err.find("Server: Mission 0 does not exist, aborting..."), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Warning: The player folder " + c.folder + "/ cannot be used (" + c.reason +
                               "): options, profiles, saves and logs of this run are not kept."),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(PlayerFolder_List(game), before) << "the run wrote into the game folder instead";
        EXPECT_FALSE(fs::exists(c.folder));
    }
    EXPECT_EQ(tv::ReadWholeFile(root / "blocker"), "a file, not a folder");
}

/*
The tool's play keeps the player's files in the game folder it runs in (its
runs side by side stay apart); its Home: switch puts them in the folder it
names, the save slot included, and the game folder is then left as it was.
*/
TEST_F(PlayerFolderTest, PlayKeepsTheGameFolderUnlessAHomeSwitchNamesAnother) {
    tv::ToolRun here = tv::RunTool("play Level1 --steps 3 --save 2:0");
    ASSERT_EQ(here.status, 0) << here.err;
    EXPECT_NE(here.out.find("2: save 0 ok\n"), std::string::npos) << here.out;
    EXPECT_TRUE(fs::exists(game / "savegames/0-1-1-0.varnex2save"));
    EXPECT_TRUE(fs::exists(game / "config.qvm"));
    EXPECT_FALSE(fs::exists(root / "home/.local"));

    fs::remove_all(game / "savegames");
    const PlayerFolderListing before = PlayerFolder_List(game);
    const fs::path elsewhere = root / "elsewhere";
    tv::ToolRun away = tv::RunTool("play Level1 Home:" + elsewhere.string() + " --steps 3 --save 2:0");
    ASSERT_EQ(away.status, 0) << away.err;
    EXPECT_NE(away.out.find("2: save 0 ok\n"), std::string::npos) << away.out;
    EXPECT_TRUE(fs::exists(elsewhere / "savegames/0-1-1-0.varnex2save"));
    EXPECT_TRUE(fs::exists(elsewhere / "config.qvm"));
    EXPECT_EQ(PlayerFolder_List(game), before) << "the run changed the game folder";
}

/*
The tool's file commands leave no logs: a compile whose script warns writes
its image and no warning log or network log beside it; the warning is on
standard error. The commands that run a level or a network peer keep theirs.
*/
TEST_F(PlayerFolderTest, FileCommandsLeaveNoLogs) {
    fs::current_path(root / "home");
    tv::ProvideWeaponsArchive(".");
    tv::WriteWholeFile("a.qsc", "NoSuchFunction(1);\n");
    tv::ToolRun run = tv::RunTool("compile a.qsc");
    EXPECT_NE(run.err.find("Unknown function 'NoSuchFunction'"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists("a.qvm"));
    for (const char* log : {"warninglog.txt", "Multiplayer.log", "MultiMonitor.log"}) {
        EXPECT_FALSE(fs::exists(log)) << log;
    }
}

}  // namespace
