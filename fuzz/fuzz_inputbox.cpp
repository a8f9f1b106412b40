// Fuzz entry: key-code streams into an editing input box of a menu loaded
// once. The bytes pick the box's length limit and its numeric and hidden
// flags, then codes as the key queue carries them (typed bytes 0..255 and the
// editing keys, Enter and Escape among them), with runs and draws between
// them; a box that stopped editing is started again by Enter. After each
// step the text must stay terminated, within its limit and made only of
// the characters the box accepts, with the caret inside it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/resarchive.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "menu_setup.h"
#include "menus/inputbox.h"
#include "menus/menumanager.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/screen.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int Next() { return at < size ? data[at++] : (at++, 0); }
    bool Done() const { return at >= size; }
};

// The editing keys of the key queue, Enter and Escape among them.
const int32_t kKeys[] = {KEYCHAR_LEFT,  KEYCHAR_RIGHT,  KEYCHAR_UP,   KEYCHAR_DOWN, KEYCHAR_BACKSPACE, KEYCHAR_DELETE,
                         KEYCHAR_RETURN, KEYCHAR_ESCAPE, KEYCHAR_HOME, KEYCHAR_END,  KEYCHAR_TAB};

const char kDeclarations[] =
    "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
    "\"Default menuscreen expression\", \"VarString\", \"Enable demo expression\", \"VarString\");\n"
    "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", "
    "\"Int32\", \"Frame y1\", \"Int32\");\n"
    "Task_DeclareParameters(\"InputBox\", \"Width\", \"Int32\", \"String Length\", \"Int32\", "
    "\"Hide Input\", \"bool8\", \"Numeric Input\", \"bool8\");\n";

bool fuzz_display;

void Start() {
    fuzzfolder::Make("tv_fuzzinputbox");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    if (!tv::MenuSetup_WriteArchives("LOCAL:menusystem/fuzz.res", false)) {
        __builtin_trap();
    }
    fuzz_display = tv::MenuSetup_OpenDisplay("fuzz", 320, 240, true);
    fuzzlive::Epoch()++;
}

// The box's invariants after a step.
void Check(const InputBox* box) {
    const void* end = std::memchr(box->text, 0, sizeof(box->text));
    if (end == nullptr) {
        __builtin_trap();
    }
    int32_t length = static_cast<int32_t>(std::strlen(box->text));
    int32_t limit = box->maxLength < INPUTBOX_TEXT_SIZE ? box->maxLength : INPUTBOX_TEXT_SIZE;
    if (length > (limit > 0 ? limit - 1 : 0)) {
        __builtin_trap();
    }
    for (int32_t i = 0; i < length; i++) {
        if (!InputBox_Accepts(static_cast<unsigned char>(box->text[i]), box->digitsOnly)) {
            __builtin_trap();
        }
    }
    if (box->editing && (box->caret < 0 || box->caret > length)) {
        __builtin_trap();
    }
}

// One step of the menu, drawn when asked.
void StepMenu(bool draw) {
    MenuManager* m = MenuManager_Get();
    if (m == nullptr) {
        return;
    }
    Task_SendEventNoArg(&m->task, QTASK_EVENT_RUN);
    m = MenuManager_Get();
    if (m != nullptr && draw) {
        Task_SendEventNoArg(&m->task, Screen_GetDrawEvent());
        if (fuzz_display) {
            Display_FlushFrame();
        }
    }
}

// The menu with the box, loaded once and kept across inputs, as a shown menu stays.
QTask* fuzz_root;

InputBox* LoadMenu() {
    FILE* out = std::fopen("menusystem/fuzz.qsc", "wb");
    if (out == nullptr) {
        __builtin_trap();
    }
    std::fputs(kDeclarations, out);
    std::fputs("Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/fuzz.res\", \"900\", \"1\",\n"
               " Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480,\n"
               "  Task_New(930, \"InputBox\", \"\", 200, 20, 0, 0)));\n",
               out);
    std::fclose(out);
    fuzz_root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    MenuManager_Load(fuzz_root, "LOCAL:menusystem/fuzz.qsc", 0, 1, 0);
    for (int i = 0; i < 40; i++) {
        MenuManager* m = MenuManager_Get();
        if (m == nullptr || m->action == MENUACTION_INTERACTIVE) {
            break;
        }
        StepMenu(true);
    }
    return reinterpret_cast<InputBox*>(LevelQTaskID_GetTask(930));
}

int TestOneInput(const uint8_t* data, size_t size) {
    static InputBox* box = nullptr;
    if (box == nullptr) {
        Start();
        try {
            box = LoadMenu();
        } catch (const tv::FatalCaught& fatal) {
            std::fprintf(stderr, "%s\n", fatal.text.c_str());
            __builtin_trap();
        }
        if (box == nullptr) {
            __builtin_trap();
        }
    }
    Bytes b{data, size};
    // The box's settings from the first bytes: limits from none and tiny to beyond the text field.
    int length = b.Next() - 8;
    if (b.Next() % 4 == 0) {
        length = 256 + b.Next() * 8;
    }
    box->maxLength = length;
    box->hideInput = static_cast<uint8_t>(b.Next() & 1);
    box->digitsOnly = static_cast<uint8_t>(b.Next() & 1);
    box->text[0] = '\0';
    box->caret = 0;
    try {
        while (!b.Done()) {
            if (!box->editing) {
                Keyboard_PushChar(KEYCHAR_RETURN);
                StepMenu(false);
            }
            // A burst of codes, then a step that takes them.
            int burst = 1 + b.Next() % 8;
            for (int i = 0; i < burst && !b.Done(); i++) {
                int value = b.Next();
                if (value >= 0xF0) {
                    Keyboard_PushChar(kKeys[(value - 0xF0) % (sizeof(kKeys) / sizeof(kKeys[0]))]);
                } else if (value == 0xEF) {
                    int any = b.Next();  // any byte, 0xF0 and above too (0 ends a queue: never queued)
                    if (any != 0) {
                        Keyboard_PushChar(any);
                    }
                } else if (value != 0) {
                    Keyboard_PushChar(value);
                }
            }
            StepMenu(false);
            Check(box);
        }
        // One drawn frame of what the input left (the caret, the stars).
        StepMenu(true);
    } catch (const tv::FatalCaught& fatal) {
        std::fprintf(stderr, "%s\n", fatal.text.c_str());
        __builtin_trap();
    }
    Keyboard_ClearChars();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
