// The core layer's place in the program: no file in core/ includes a header
// of a subsystem folder above it, nor of the program's assembly in app/.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The folders above the core layer; platform/ lies below it and is allowed.
const char* const layers_above[] = {"script", "render",  "world",   "environment", "sound",
                                    "humans", "weapons", "game",    "menus",       "ai",
                                    "objects", "vehicles", "net",   "app"};

// An include line naming a header in a folder above the core layer; the header in group 1.
std::regex Layers_IncludeUp() {
    std::string alternatives;
    for (const char* folder : layers_above) {
        alternatives += alternatives.empty() ? "" : "|";
        alternatives += folder;
    }
    return std::regex("^\\s*#\\s*include\\s*[\"<]((" + alternatives + ")/[^\">]+)[\">]");
}

// Every "file -> header" include edge from core/ into a folder above it.
std::set<std::string> Layers_CoreEdgesUp() {
    const std::regex include = Layers_IncludeUp();
    std::set<std::string> edges;
    const std::filesystem::path core = std::filesystem::path(TV_SOURCE_DIR) / "core";
    for (const auto& entry : std::filesystem::directory_iterator(core)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".inc") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (std::regex_search(line, match, include)) {
                edges.insert("core/" + entry.path().filename().string() + " -> " + match[1].str());
            }
        }
    }
    return edges;
}

std::string Layers_Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

}  // namespace

TEST(CoreLayers, CoreIncludesNoFolderAboveIt) {
    const std::set<std::string> edges = Layers_CoreEdgesUp();
    EXPECT_TRUE(edges.empty()) << "core/ includes folders above it:\n"
                               << Layers_Join(std::vector<std::string>(edges.begin(), edges.end()));
}

// The line matcher: which include lines count as an edge up.
TEST(CoreLayers, IncludeLinesThatCountAsEdgesUp) {
    struct Case {
        const char* line;
        const char* header;  // NULL: not an edge up
    };
    const Case cases[] = {
        {"#include \"script/script_symbols.h\"", "script/script_symbols.h"},
        {"#include <render/mtp.h>", "render/mtp.h"},
        {"  #  include \"app/startup.h\"", "app/startup.h"},
        {"#include \"environment/lightmap.h\"", "environment/lightmap.h"},
        {"#include \"platform/window.h\"", nullptr},
        {"#include \"core/app.h\"", nullptr},
        {"#include <cstdio>", nullptr},
        {"// #include \"world/qobj.h\"", nullptr},
        {"#include \"worlds/qobj.h\"", nullptr},
    };
    const std::regex include = Layers_IncludeUp();
    for (const Case& c : cases) {
        std::smatch match;
        const std::string line = c.line;
        const bool found = std::regex_search(line, match, include);
        EXPECT_EQ(found, c.header != nullptr) << c.line;
        if (found && c.header != nullptr) {
            EXPECT_EQ(match[1].str(), c.header) << c.line;
        }
    }
}
