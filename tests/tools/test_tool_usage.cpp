// A command's usage, printed on a bad command line, comes from the same row
// of the command table as help: the synopsis of the row and every option of
// its table with its values' form. The synopsis names only options the
// command takes. Each run is a separate program.
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// What help shows of one command: its synopsis line and its option lines.
struct ToolUsageHelp {
    std::string synopsis;              // the text after the name, up to ": "
    std::vector<std::string> options;  // "--name FORM" lines, trimmed
};

std::string ToolUsage_Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    return begin == std::string::npos ? "" : text.substr(begin);
}

// help's text read back: "  NAME       USAGE" lines, each followed by its option lines.
std::map<std::string, ToolUsageHelp> ToolUsage_ReadHelp(const std::string& help) {
    std::map<std::string, ToolUsageHelp> commands;
    std::istringstream lines(help);
    std::string line, current;
    const std::regex commandLine("^  ([a-z0-9]+) +(.*)$");
    const std::regex optionLine("^ {13}(--.*)$");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, optionLine) && !current.empty()) {
            commands[current].options.push_back(match[1].str());
        } else if (std::regex_match(line, match, commandLine)) {
            current = match[1].str();
            const std::string usage = match[2].str();
            const size_t separator = usage.find(": ");
            commands[current].synopsis = separator == std::string::npos ? "" : usage.substr(0, separator);
        }
    }
    return commands;
}

class ToolUsageTest : public TempDirTest {};

/*
A bad command line of each kind (missing operands, an option's own check, an
unknown option found by the table) shows "usage: tessavoor-tool NAME
SYNOPSIS" and every option line help shows of that command, so that the
usage names exactly what help names.
*/
TEST_F(ToolUsageTest, ABadCommandLineShowsTheCommandsOptionsFromItsTable) {
    const tv::ToolRun help = tv::RunTool("help");
    ASSERT_EQ(help.status, 0) << help.err;
    const std::map<std::string, ToolUsageHelp> commands = ToolUsage_ReadHelp(help.out);
    const struct {
        const char* command;
        const char* arguments;
    } cases[] = {
        {"texture", "texture only.tga"},                      // an operand missing
        {"maketile", "maketile tile --depth 17"},             // a value out of range
        {"pack", "pack --format ires"},                       // the files missing
        {"video", "video"},                                   // no file
        {"netpacket", "netpacket --number 3"},                // neither form
        {"mix", "mix --steps 3 --bogus"},                     // an option the table lacks
        {"makemesh", "makemesh only.txt"},                    // a command sharing its reader
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto found = commands.find(c.command);
        ASSERT_NE(found, commands.end());
        const tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, 2) << run.err;
        const std::string head = "usage: tessavoor-tool " + std::string(c.command) +
                                 (found->second.synopsis.empty() ? "" : " " + found->second.synopsis) + "\n";
        EXPECT_NE(run.err.find(head), std::string::npos) << run.err;
        std::vector<std::string> shown;
        std::istringstream lines(run.err.substr(std::min(run.err.size(), run.err.find(head) + head.size())));
        std::string line;
        while (std::getline(lines, line) && line.rfind("       --", 0) == 0) {
            shown.push_back(ToolUsage_Trim(line));
        }
        EXPECT_EQ(shown, found->second.options);
    }
}

// Every option a command's synopsis names is one of its table, so that the
// synopsis cannot promise an option the arguments check would refuse.
TEST_F(ToolUsageTest, EverySynopsisNamesOnlyTheCommandsOwnOptions) {
    const tv::ToolRun help = tv::RunTool("help");
    ASSERT_EQ(help.status, 0) << help.err;
    const std::regex option("(^|[^-A-Za-z0-9])(--[a-z][a-z0-9-]*)");
    for (const auto& [name, command] : ToolUsage_ReadHelp(help.out)) {
        std::set<std::string> own;
        for (const std::string& line : command.options) {
            own.insert(line.substr(0, line.find(' ')));
        }
        const std::string& synopsis = command.synopsis;
        for (auto it = std::sregex_iterator(synopsis.begin(), synopsis.end(), option); it != std::sregex_iterator();
             ++it) {
            EXPECT_EQ(own.count((*it)[2].str()), 1u) << name << ": " << (*it)[2].str();
        }
    }
}

}  // namespace
