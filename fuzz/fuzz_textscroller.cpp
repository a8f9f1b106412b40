// Fuzz entry: arbitrary bytes as texts for a text scroller (chat lines,
// status lines). The program starts once through its own start-up lists in
// a private folder; one scroller of ten slots stands under a parent task.
// The first byte picks the colour code (0 to 7), whether the game is a
// multiplayer one loading a level, and how many steps pass after the text;
// the rest is the text, cut at its first zero byte. Afterwards every slot's
// line fits its slot, holds no blank at its start, and the words of the
// lines taken are the text's words in order (a word may be cut at the end
// of a line); a text over 1024 characters takes no slot.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/gamestate.h"
#include "menus/textscroller.h"
#include "net/localmode.h"
#include "render/screen.h"

namespace {

QTask* fuzzscroll_parent;
TextScroller* fuzzscroll_scroller;

void FuzzScroll_Start() {
    fuzzfolder::Make("tv_fuzz_textscroller");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    fuzzscroll_parent = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    TextScrollerCreateData data{8.0f, 300.0f, 410, 5, nullptr};
    fuzzscroll_scroller = reinterpret_cast<TextScroller*>(TextScroller_New(fuzzscroll_parent, &data));
    if (fuzzscroll_scroller == nullptr) __builtin_trap();
}

std::vector<std::string> FuzzScroll_Words(const char* text) {
    std::vector<std::string> words;
    const char* p = text;
    for (;;) {
        while (*p == ' ') p++;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != ' ') p++;
        words.emplace_back(start, size_t(p - start));
    }
    return words;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzScroll_Start();
        started = true;
    }
    if (size == 0) return 0;
    const int32_t colour = data[0] & 7;
    const bool loading = (data[0] & 8) != 0;
    const int steps = data[0] >> 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
    TextScroller* s = fuzzscroll_scroller;
    for (TextScrollerLine& line : s->lines) line.active = 0;
    s->ring = 0;
    Game_SetMode(loading ? 1 : 0);
    NetManager_SetLocalMode(loading ? 10 : 7);
    try {
        TextScroller_Add(text.c_str(), &s->header, colour);
        for (int i = 0; i < steps; i++) {
            Game_SetStepCount(Game_GetStepCount() + 30);
            Task_SendEventNoArg(&s->header, QTASK_EVENT_RUN);
        }
        if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) Task_SendEvent(&s->header, Screen_GetDrawEvent(), nullptr);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    Game_SetMode(0);
    NetManager_SetLocalMode(0);
    if (s->ring < 0 || s->ring >= TEXTSCROLLER_LINES) __builtin_trap();
    // The lines taken, oldest first (at most ten: a longer text keeps its last ten).
    int taken = 0;
    for (const TextScrollerLine& line : s->lines) {
        if (std::strlen(line.shown) > size_t(TEXTSCROLLER_SLOT_MAX)) __builtin_trap();
        if (line.expiry != 0 || line.active) taken++;
    }
    if (text.size() > size_t(TEXTSCROLLER_TEXT_MAX) || loading) {
        if (taken != 0) __builtin_trap();
        return 0;
    }
    const std::vector<std::string> words = FuzzScroll_Words(text.c_str());
    if (words.empty() && taken != 0) __builtin_trap();
    if (taken > 0 && taken < TEXTSCROLLER_LINES && s->ring == taken) {
        std::vector<std::string> shown;
        for (int i = 0; i < taken; i++) {
            if (s->lines[i].shown[0] == ' ') __builtin_trap();
            for (const std::string& w : FuzzScroll_Words(s->lines[i].shown)) shown.push_back(w);
        }
        if (shown.size() > words.size()) __builtin_trap();
        for (size_t i = 0; i < shown.size(); i++) {
            if (words[i].compare(0, shown[i].size(), shown[i]) != 0) __builtin_trap();
        }
    }
    for (TextScrollerLine& line : s->lines) line.expiry = 0;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
