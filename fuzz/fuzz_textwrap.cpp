// Fuzz entry: the two word wrappers of the menu text widgets. The first
// bytes pick the wrapper, a width (negative, zero, narrow or wide) and a
// start position; the rest is the text. AsciiBox_WrapText must turn only
// blanks, tabs, carriage returns and newlines into line ends and count one
// line per end plus one; TextBox_DrawWrapped must end below its start. The
// engine starts once with a headless display and the debug font as a menu
// font, so words are measured and drawn as a menu does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "menu_setup.h"
#include "menus/asciibox.h"
#include "menus/textbox.h"
#include "platform/window.h"
#include "render/debugfont.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/font.h"
#include "render/textobj.h"

namespace {

bool fuzz_display;
Sprite* fuzz_font;
TextObj* fuzz_measure;
TextObj* fuzz_text;

void Start() {
    fuzzfolder::Make("tv_fuzzwrap");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    // Without OpenGL here the wrappers run without a font.
    fuzz_display = tv::MenuSetup_OpenDisplay("fuzz", 320, 240, true);
    if (fuzz_display) {
        FILE* out = std::fopen("wrap.fnt", "wb");
        if (out != nullptr) {
            std::fwrite(DebugFont_Data, 1, DEBUGFONT_SIZE, out);
            std::fclose(out);
        }
        fuzz_font = Font_Get("wrap.fnt");
    }
    if (fuzz_font != nullptr) {
        fuzz_measure = TextObj_Create(fuzz_font, 0.0f, 0.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
        fuzz_text = TextObj_Create(fuzz_font, 0.0f, 0.0f, "");
    }
    fuzzlive::Epoch()++;
}

bool IsBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 4) {
        return 0;
    }
    int mode = data[0] & 1;
    int32_t width = static_cast<int16_t>(data[1] | (data[2] << 8)) % 2000;
    int32_t start = data[3];
    std::vector<char> text(reinterpret_cast<const char*>(data) + 4, reinterpret_cast<const char*>(data) + size);
    text.push_back('\0');
    size_t length = std::strlen(text.data());
    if (mode == 0) {
        std::vector<char> before(text);
        int32_t lines = AsciiBox_WrapText(fuzz_measure, fuzz_font, text.data(), width);
        int32_t ends = 0;
        for (size_t i = 0; i < length; i++) {
            if (text[i] != before[i]) {
                // Only a break may become a line end.
                if (text[i] != '\0' || !IsBreak(before[i])) {
                    __builtin_trap();
                }
                ends++;
            }
        }
        if (lines != ends + 1 || text[length] != '\0') {
            __builtin_trap();
        }
    } else {
        int32_t bottom =
            TextBox_DrawWrapped(start, start, 1.0f, width, 100, text.data(), fuzz_font, fuzz_text, 1.0f);
        if (fuzz_font != nullptr && bottom < start) {
            __builtin_trap();
        }
        if (fuzz_display) {
            Display_FlushFrame();
        }
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
