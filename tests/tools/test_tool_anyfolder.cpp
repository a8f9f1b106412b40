// The tool's file and drawing commands run in any folder: each brings up
// only the engine parts it needs, none of which reads a game folder, and
// leaves behind only what it was asked to write. Every run here is a
// separate program in an empty folder of its own (no weapons archive, no
// sample data).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct AnyFolderRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool in the current folder with its output collected outside it,
// so that the folder holds only what the tool wrote.
AnyFolderRun AnyFolder_Run(const fs::path& outside, const std::string& arguments) {
    const fs::path out = outside / "tool.out";
    const fs::path err = outside / "tool.err";
    const std::string command =
        std::string(TV_TOOL_PATH) + " " + arguments + " > " + out.string() + " 2> " + err.string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tv::ReadWholeFile(out.string()),
            tv::ReadWholeFile(err.string())};
}

// The names in the current folder and below, sorted.
std::set<std::string> AnyFolder_List() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        names.insert(fs::relative(entry.path(), ".").string());
    }
    return names;
}

class ToolAnyFolderTest : public ::testing::Test {
protected:
    fs::path root;    // the test's folder: the empty folder and the runs' output beside it
    fs::path folder;  // where the tool runs
    fs::path oldDir;

    void SetUp() override {
        oldDir = fs::current_path();
        char pattern[] = "/tmp/tv_anyfolder_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root / "work";
        fs::create_directories(folder);
        fs::current_path(folder);
    }

    void TearDown() override {
        fs::current_path(oldDir);
        std::error_code error;
        fs::remove_all(root, error);
    }
};

// A 4x4 uncompressed 24-bit Targa image, top row first, every pixel (30, 20, 10).
std::string AnyFolder_Targa() {
    std::string image(18, '\0');
    image[2] = 2;
    image[12] = 4;
    image[14] = 4;
    image[16] = 24;
    image[17] = 0x20;
    for (int i = 0; i < 16; i++) {
        image += std::string{'\x0a', '\x14', '\x1e'};
    }
    return image;
}

/*
Each command in turn in the empty folder, with the inputs it takes made
there first: it succeeds, and the folder then holds the inputs and exactly
the files the command was asked to write: no logs, no compile leftovers,
no files of a game folder.
*/
TEST_F(ToolAnyFolderTest, FileAndDrawingCommandsLeaveOnlyTheirOutput) {
    tv::WriteWholeFile("a.qsc", "x = 1;\nTrace(x);\n");
    tv::WriteWholeFile("note.txt", "tessavoor\n");
    tv::WriteWholeFile("img.tga", AnyFolder_Targa());
    tv::WriteWholeFile("texts.txt", "menusystem/Back = Back\n");
    tv::WriteWholeFile("tri.desc", "kind rigid\nvertex 0 0 0  0 0 1  0 0\nvertex 100 0 0  0 0 1  1 0\n"
                                   "vertex 0 100 0  0 0 1  0 1\nface 0 1 2\n");
    tv::WriteWholeFile("pack.desc", "mesh tri\nmodel tri 0\n");
    struct Case {
        const char* arguments;
        std::vector<std::string> writes;  // the files it was asked to write
        const char* out;                  // a line its output holds
    } cases[] = {
        {"compile a.qsc", {"a.qas", "a.qvm"}, "Wrote a.qas and a.qvm\n"},
        {"pack --format resource arch.res NOTE=note.txt", {"arch.res"}, ""},
        {"list arch.res", {}, "NOTE"},
        {"cat --archive arch.res NOTE", {}, "tessavoor\n"},
        {"texture img.tga out.tga", {"out.tga"}, "level 0 4 4\n"},
        {"makemesh tri.desc models/tri.mef", {"models", "models/tri.mef"}, "mesh 0 3 vertices 1 triangles"},
        {"makemtp pack.desc pk/pk.mtp", {"pk", "pk/pk.mtp"}, "package 0 textures"},
        {"pack --format ires pk/models/pk.res LOCAL:models/tri.mef=models/tri.mef",
         {"pk/models", "pk/models/pk.res"},
         ""},
        {"pack --format ires pk/textures/pk.res LOCAL:textures/unused=note.txt",
         {"pk/textures", "pk/textures/pk.res"},
         ""},
        {"mtp pk --prefix LOCAL:pk/ tri", {}, "model tri mesh pk:0 slots 0\n"},
        {"maketile tile", {"tile.ctr", "tile.cmd", "tile.bit", "tile.hmp", "tile.lmp", "tile.qsc", "tile.tex"}, ""},
        {"makelang ENGLISH texts.txt lang.res", {"lang.res"}, "lang ENGLISH 1 lang.res\n"},
        {"netpacket --type 5", {}, "frame DEADBEEF00000000000000000000000005000000BADEABEE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::set<std::string> expected = AnyFolder_List();
        AnyFolderRun run = AnyFolder_Run(root, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        expected.insert(c.writes.begin(), c.writes.end());
        EXPECT_EQ(AnyFolder_List(), expected);
    }
}

// A compile that fails leaves no assembly text half written.
TEST_F(ToolAnyFolderTest, AFailedCompileLeavesNoAssembly) {
    tv::WriteWholeFile("bad.qsc", "x = 1;\ny = (2;\n");
    AnyFolderRun run = AnyFolder_Run(root, "compile bad.qsc");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("An error occured when compiling file: bad.qsc"), std::string::npos) << run.err;
    EXPECT_EQ(AnyFolder_List(), (std::set<std::string>{"bad.qsc"}));
}

}  // namespace
