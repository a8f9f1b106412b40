// tessavoor-tool play: readiness points of a key script. A run on the real
// clock reaches a step number whatever the program has done by then: under
// load a menu page may still be fading in (a page drops the keys it gets
// while it fades) or a server may not have answered yet. A wait holds the
// script at a step until what a player would wait for is there.
#include "tools/tool_play_wait.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/app.h"
#include "core/levelid.h"
#include "menus/menumanager.h"
#include "platform/window.h"
#include "tools/tool_input.h"

// The most steps one run takes, as play's own bound.
constexpr long PLAYWAIT_MAX_STEPS = 1000000;
// Each wait's limit unless --wait-limit says otherwise: five minutes of the
// program's steps at 30 a second, far more than any wait of a working run.
constexpr long PLAYWAIT_DEFAULT_LIMIT = 9000;

struct PlayWait {
    bool page;               // --wait-page: a menu page shown whole, its fade ended
    long pageId;             // its level task id, as the menu script numbers it
    std::string expression;  // --wait: a console expression that reads non-zero
};

static std::multimap<long, PlayWait> playwait_waits;
static long playwait_limit = PLAYWAIT_DEFAULT_LIMIT;

void PlayWait_Reset() {
    playwait_waits.clear();
    playwait_limit = PLAYWAIT_DEFAULT_LIMIT;
}

bool PlayWait_IsOption(const std::string& argument) {
    return argument == "--wait" || argument == "--wait-page" || argument == "--wait-limit";
}

/*
PlayWait_Parse: --wait STEP:EXPR, --wait-page STEP:ID (0 to 4095, the ids
of level tasks) and --wait-limit N (1 to 1000000 steps). The steps are
checked against the run's length once it is known.
*/
bool PlayWait_Parse(const std::string& option, const std::string& value) {
    if (option == "--wait-limit") {
        if (!ToolInput_Number(value, 1, PLAYWAIT_MAX_STEPS, &playwait_limit)) {
            std::fprintf(stderr, "tessavoor-tool play: bad --wait-limit '%s' (1 to 1000000)\n", value.c_str());
            return false;
        }
        return true;
    }
    const size_t colon = value.find(':');
    long step = 0;
    PlayWait wait{option == "--wait-page", -1, ""};
    bool good = colon != std::string::npos && ToolInput_Number(value.substr(0, colon), 1, PLAYWAIT_MAX_STEPS, &step);
    if (good && wait.page) {
        good = ToolInput_Number(value.substr(colon + 1), 0, LEVELQTASKID_COUNT - 1, &wait.pageId);
    } else if (good) {
        wait.expression = value.substr(colon + 1);
        good = wait.expression.find_first_not_of(" \t") != std::string::npos;
    }
    if (!good) {
        std::fprintf(stderr, "tessavoor-tool play: bad %s '%s' (%s with STEP from 1)\n", option.c_str(), value.c_str(),
                     wait.page ? "STEP:ID, ID 0 to 4095," : "STEP:EXPR");
        return false;
    }
    playwait_waits.emplace(step, wait);
    return true;
}

bool PlayWait_CheckSteps(long steps) {
    if (!playwait_waits.empty() && playwait_waits.rbegin()->first > steps) {
        std::fprintf(stderr, "tessavoor-tool play: a --wait or --wait-page step is beyond --steps %ld\n", steps);
        return false;
    }
    return true;
}

// The condition as the run's lines name it: "page ID" or the expression.
static std::string PlayWait_Name(const PlayWait& wait) {
    return wait.page ? "page " + std::to_string(wait.pageId) : wait.expression;
}

/*
PlayWait_PageReady: whether the menu shows the page whole: the page is the
open popup, or the current page when none is open, and the menu has ended
its fade (the manager drops the keys typed during a fade when it ends). A
page of the game's own keys (the shop, the radio) takes them from then on
too, with the menu's input off. `state` says what the menu shows, for the
message of a wait that passed its limit.
*/
static bool PlayWait_PageReady(long id, std::string* state) {
    const MenuManager* m = MenuManager_Get();
    if (m == nullptr) {
        *state = "no menu";
        return false;
    }
    const long shown = m->popup != nullptr ? m->popupScreenId
                                           : (m->currentScreen != nullptr ? LevelQTaskID_Find(m->currentScreen) : -1);
    const bool settled = m->action == MENUACTION_INTERACTIVE;
    *state = "the menu shows page " + std::to_string(shown) + (settled ? "" : " fading or closed") + " (action " +
             std::to_string(m->action) + ")";
    return shown == id && settled;
}

// Whether the expression reads a number other than 0 in the console; `state` is what it printed last.
static bool PlayWait_ExpressionHolds(const std::string& expression, const PlayWaitRun& run, std::string* state,
                                     bool* failed) {
    std::vector<std::string> printed;
    if (!run.consoleLine("eval " + expression, &printed)) {
        *failed = true;
        return false;
    }
    const std::string text = printed.empty() ? "" : printed.back();
    *state = "it read '" + text + "'";
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == '\0' && value != 0.0;
}

bool PlayWait_Before(long step, const PlayWaitRun& run) {
    auto range = playwait_waits.equal_range(step);
    for (auto it = range.first; it != range.second; ++it) {
        const PlayWait& wait = it->second;
        for (long waited = 0;; waited++) {
            if (!App_IsRunning() || Plat_QuitRequested()) {
                return true;
            }
            std::string state;
            bool failed = false;
            const bool ready = wait.page ? PlayWait_PageReady(wait.pageId, &state)
                                         : PlayWait_ExpressionHolds(wait.expression, run, &state, &failed);
            if (failed) {
                return false;
            }
            if (ready) {
                std::printf("%ld: ready %s after %ld steps\n", step, PlayWait_Name(wait).c_str(), waited);
                std::fflush(stdout);
                break;
            }
            if (waited == playwait_limit) {
                std::fprintf(stderr,
                             "tessavoor-tool play: not ready at step %ld: %s did not hold within %ld steps (%s)\n",
                             step, PlayWait_Name(wait).c_str(), playwait_limit, state.c_str());
                return false;
            }
            if (!run.step()) {
                return false;
            }
        }
    }
    return true;
}
