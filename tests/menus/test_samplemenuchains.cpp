// The sample menus' action texts run in the order they read. A menu widget
// evaluates its action text with the real evaluator, which takes the right
// operand of "+" before the left one, so "A() + B()" runs B first; "," runs
// in reading order. This lint takes every string of the sample menu scripts
// that calls two or more natives, evaluates it with each call replaced by a
// probe that records its place in the text, and fails where the engine runs
// the calls out of reading order and one of them changes state: the later
// call in the text would see state from before the earlier one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "menu_test.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

namespace {

std::vector<int>* g_probeTrace = nullptr;

// Probe(n, ...): records n, the call's place in the text; never reads the
// rest, so a call nested in another's arguments never runs (as with a
// native that reads its arguments lazily, its order follows its caller).
ScriptValue* NativeProbe(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (g_probeTrace != nullptr) {
        g_probeTrace->push_back(Script_GetIntArg(0, ctx));
    }
    return Script_SetIntValue(result, 1);
}

// A string literal of a script and the line it starts on.
struct ScriptString {
    std::string text;
    int line;
};

// The string literals of a script text, "//" and "/* */" comments skipped.
std::vector<ScriptString> ScriptStrings(const std::string& source) {
    std::vector<ScriptString> strings;
    int line = 1;
    for (size_t i = 0; i < source.size(); i++) {
        char c = source[i];
        if (c == '\n') {
            line++;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') i++;
            line++;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            for (i += 2; i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'); i++) {
                line += source[i] == '\n' ? 1 : 0;
            }
            i++;
        } else if (c == '"') {
            ScriptString s{"", line};
            for (i++; i < source.size() && source[i] != '"'; i++) {
                if (source[i] == '\\' && i + 1 < source.size()) {
                    s.text += source[i++];
                }
                line += source[i] == '\n' ? 1 : 0;
                s.text += source[i];
            }
            strings.push_back(s);
        }
    }
    return strings;
}

// A native that only reads: by this code's naming, the part after the
// module prefix starts with Get, Is or Has. Every other native is taken to
// change something (apply a page, write a file, fill a list, push a page).
bool NativeOnlyReads(const std::string& name) {
    size_t bar = name.find('_');
    std::string verb = bar == std::string::npos ? name : name.substr(bar + 1);
    return verb.rfind("Get", 0) == 0 || verb.rfind("Is", 0) == 0 || verb.rfind("Has", 0) == 0;
}

// The calls of an action text in the order the engine runs them (indexes
// into `names`, the calls in reading order); empty when the text calls
// fewer than two natives or is no expression.
std::vector<int> EngineCallOrder(const std::string& text, std::vector<std::string>* names) {
    static const std::regex call(R"(([A-Za-z_][A-Za-z_0-9]*)\s*\((\s*\))?)");
    std::string probed;
    size_t last = 0;
    names->clear();
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        const std::smatch& m = *it;
        probed += text.substr(last, static_cast<size_t>(m.position(0)) - last);
        probed += "Probe(" + std::to_string(names->size()) + (m[2].matched ? ")" : ", ");
        names->push_back(m[1].str());
        last = static_cast<size_t>(m.position(0) + m.length(0));
    }
    probed += text.substr(last);
    std::vector<int> order;
    if (names->size() < 2) {
        return order;
    }
    g_probeTrace = &order;
    Script_EvalRealTextValue(probed.c_str());  // as a menu widget evaluates its action
    g_probeTrace = nullptr;
    return order;
}

// Where the engine runs a call before one that precedes it in the text and
// either of the two changes state: "line N: 'text' runs B before A".
std::vector<std::string> ChainFaults(const std::string& file, const ScriptString& s) {
    std::vector<std::string> faults;
    std::vector<std::string> names;
    std::vector<int> order = EngineCallOrder(s.text, &names);
    for (size_t i = 0; i < order.size(); i++) {
        for (size_t j = i + 1; j < order.size(); j++) {
            int ran = order[i], later = order[j];  // `ran` ran first
            if (later < ran && !(NativeOnlyReads(names[static_cast<size_t>(ran)]) &&
                                 NativeOnlyReads(names[static_cast<size_t>(later)]))) {
                std::ostringstream fault;
                fault << file << " line " << s.line << ": '" << s.text << "' runs "
                      << names[static_cast<size_t>(ran)] << " before " << names[static_cast<size_t>(later)];
                faults.push_back(fault.str());
            }
        }
    }
    return faults;
}

class SampleMenuChainTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Script_RegisterIntFunction("Probe", NativeProbe, -1);
    }
};

// The lint itself: the chain forms it must refuse and those it must pass.
TEST_F(SampleMenuChainTest, TheLintRefusesPlusChainsOfActionsOnly) {
    struct Case {
        const char* text;
        bool fault;
    } cases[] = {
        {"MenuManager_PopScreen(1) + Config_SaveConfig()", true},  // saves, then applies the page
        {"Config_DeletePlayerProfile(ScrollListBox_951.nActiveID) + MenuManager_DeactivatePopuScreen() + "
         "MenuManager_ForceUpdateWindow(951)",
         true},
        {"MenuManager_PopScreen(1) * Config_SaveConfig()", true},
        {"MenuManager_PopScreen(1) - Config_SaveConfig()", false},  // the real evaluator's "-" goes left first
        {"MenuManager_PopScreen(1), Config_SaveConfig()", false},
        {"Config_DeletePlayerProfile(ScrollListBox_951.nActiveID), MenuManager_DeactivatePopuScreen(), "
         "MenuManager_ForceUpdateWindow(951)",
         false},
        {"Config_CreateNewPlayerProfile(InputBox_950.zData, Config_GetActiveDifficultyLevel())", false},
        {"Config_GetActiveDifficultyLevel() + Config_GetActivePlayerProfileIndex()", false},  // readers only
        {"MenuManager_PushScreen(901)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!ChainFaults("case", ScriptString{c.text, 1}).empty(), c.fault) << c.text;
    }
}

// Every action list of the sample menus runs in the order it reads.
TEST_F(SampleMenuChainTest, EverySampleMenuActionRunsInReadingOrder) {
    std::filesystem::path folder = std::filesystem::path(TV_SOURCE_DIR) / "data" / "menusystem";
    int chains = 0;
    for (const char* file : {"mainmenu.qsc", "ingamemenu.qsc"}) {
        std::ifstream in(folder / file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::stringstream source;
        source << in.rdbuf();
        for (const ScriptString& s : ScriptStrings(source.str())) {
            std::vector<std::string> names;
            chains += EngineCallOrder(s.text, &names).size() >= 2 ? 1 : 0;
            for (const std::string& fault : ChainFaults(file, s)) {
                ADD_FAILURE() << fault;
            }
        }
    }
    // The profile page's and option pages' apply-and-save, New Profile and
    // the delete confirmation are chains: the lint saw them.
    EXPECT_GE(chains, 10);
}

}  // namespace
