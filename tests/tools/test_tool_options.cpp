// The tool's options: help lists every option the README documents, each
// command's arguments are checked against its option table before it starts
// (a flag may stand last), and whole numbers go through one checked parser.
// Each run is a separate program.
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// The options named in the README's part on the tool (from its heading up to
// the next part of the same level).
std::set<std::string> ToolOptions_FromReadme() {
    const std::string readme = tv::ReadWholeFile(fs::path(TV_SOURCE_DIR) / "README.md");
    const size_t begin = readme.find("\n## tessavoor-tool\n");
    const size_t end = readme.find("\n## ", begin + 1);
    EXPECT_NE(begin, std::string::npos);
    const std::string part = readme.substr(begin, end - begin);
    std::set<std::string> options;
    const std::regex option("(^|[^-A-Za-z0-9])(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), option); it != std::sregex_iterator(); ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

class ToolOptionsTest : public TempDirTest {};

/*
Every option the README names in its part on the tool is one that help
lists, so that a designer who reads of an option finds it in help, and help
is made from the tables the arguments are checked against. The README also
names options of the Python scripts that drive the tool; those are not the
tool's.
*/
TEST_F(ToolOptionsTest, HelpListsEveryOptionTheReadmeDocuments) {
    const tv::ToolRun help = tv::RunTool("help");
    ASSERT_EQ(help.status, 0) << help.err;
    const std::set<std::string> scriptOptions = {
        "--tool",       // scripts/make_*.py: the tool they run
        "--game-only",  // scripts/make_menu_assets.py: the level archives only
        "--loss",       // tests/net/peer.py echo: the share of datagrams it drops
    };
    for (const std::string& option : ToolOptions_FromReadme()) {
        if (scriptOptions.count(option) != 0) {
            continue;
        }
        EXPECT_TRUE(help.out.find(" " + option + " ") != std::string::npos ||
                    help.out.find(" " + option + "\n") != std::string::npos)
            << option;
    }
}

/*
Arguments against the option tables, before anything starts: a flag may
stand last; an unknown option or one without its values is refused with
status 2 whatever the command; a size is two whole numbers in range, not a
prefix of the argument and not a number past the range read modulo 2^32.
*/
TEST_F(ToolOptionsTest, ArgumentsAreCheckedAgainstTheCommandsOptions) {
    const fs::path game = tv::MakeLinkedSampleFolder("tv_tooloptions");
    ASSERT_FALSE(game.empty());
    const fs::path old = fs::current_path();
    fs::current_path(game);
    struct Case {
        const char* arguments;
        int status;
        const char* err;  // what standard error holds
        const char* out;  // what standard output holds
    } cases[] = {
        {"world levels/sample/objects.qsc --common", 0, "", "common 2\n"},
        {"world levels/sample/objects.qsc --stats --common --tree", 0, "", "common 2\n"},
        {"world levels/sample/objects.qsc --bogus", 2, "tessavoor-tool world: unknown option '--bogus'\n", ""},
        {"world levels/sample/objects.qsc --steps", 2, "tessavoor-tool world: --steps needs a value (N)\n", ""},
        {"pack --format", 2, "tessavoor-tool pack: --format needs a value (ires|resource)\n", ""},
        {"list --archive a.res", 2, "tessavoor-tool list: unknown option '--archive'\nusage: tessavoor-tool list ", ""},
        {"mtp common --then LOCAL:common/", 2, "tessavoor-tool mtp: --then needs a value (PREFIX NAME)\n", ""},
        {"draw scenes/clear.qsc out.tga --size 64x40zz", 2, "bad --size '64x40zz'", ""},
        {"draw scenes/clear.qsc out.tga --size 4294967360x4294967336", 2, "bad --size '4294967360x4294967336'", ""},
        {"draw scenes/clear.qsc out.tga --size 64x", 2, "bad --size '64x'", ""},
        {"debugconsole out.tga --size +64x40", 2, "bad --size '+64x40'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists("out.tga"));
    fs::current_path(old);
    std::error_code error;
    fs::remove_all(game, error);
}

}  // namespace
