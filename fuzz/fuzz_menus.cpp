// Fuzz entry: the bytes pick a menu script of the menu types (a manager,
// up to four screens with escape scripts, time-outs and frames, nested
// frames with any geometry and line-up mode, windows and background
// effects), which is loaded, laid out, run and drawn headless with keys,
// pointer moves and button presses also taken from the bytes (a step's byte
// also says whether it is drawn; the last step always is). The engine
// starts once through the tool's profile in a scratch game folder. The
// archives every menu finds (its own, the sounds, the mission sprites and
// the twelve language archives) are members of one pack loaded at set-up,
// so the manager finds them and leaves them to the pack as in a packed
// game; the script itself is a RAM: file, so an input touches no disk.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/input.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "menu_setup.h"
#include "menus/cursor.h"
#include "menus/menumanager.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/screen.h"

namespace {

constexpr const char* kScript = "RAM:fuzz.qsc";

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int Next(int range) {
        int value = at < size ? data[at] : 0;
        at++;
        return range > 0 ? value % range : value;
    }
    int Signed(int span) { return (Next(256) * 256 + Next(256)) % (2 * span + 1) - span; }
    bool Done() const { return at >= size; }
};

const char* const kNatives[] = {
    "",
    "MenuManager_PushScreen(%d)",
    "MenuManager_PopScreen(%d)",
    "MenuManager_RequestScreen(%d, %d)",
    "MenuManager_ActivatePopupScreen(%d)",
    "MenuManager_DeactivatePopuScreen()",
    "MenuManager_LeaveMenus(%d, %d, %d)",
    "MenuManager_SetEnabled(%d)",
    "MenuManager_ClearStack()",
    "MenuManager_SetLanguage(%d)",
    "MenuManager_ForceUpdateWindow(%d)",
    "MenuManager_GetActiveMenuScreen()",
};

const int32_t kKeys[] = {KEYCHAR_UP, KEYCHAR_DOWN,   KEYCHAR_LEFT, KEYCHAR_RIGHT, KEYCHAR_RETURN,
                         KEYCHAR_ESCAPE, KEYCHAR_TAB, KEYCHAR_HOME, KEYCHAR_BACKSPACE, 'x'};

int AnyId(Bytes& b) { return b.Next(4) == 0 ? b.Signed(20) : 900 + b.Next(40); }

std::string Script(Bytes& b) {
    int index = b.Next(static_cast<int>(sizeof(kNatives) / sizeof(kNatives[0])));
    char text[128];
    std::snprintf(text, sizeof(text), kNatives[index], AnyId(b), b.Next(20) - 2, b.Next(3));
    return text;
}

// The widgets are appended to the script text as they are picked.
void Widgets(Bytes& b, int depth, std::string& out) {
    int count = depth > 2 ? 0 : b.Next(5);
    for (int i = 0; i < count; i++) {
        int kind = b.Next(4);
        if (kind == 0) {
            out += ",\n Task_New(-1, \"BackgroundFX\", \"\")";
        } else if (kind == 1) {
            out += ",\n Task_New(-1, \"MenuWindow\", \"\")";
        } else {
            char frame[256];
            std::snprintf(frame, sizeof(frame),
                          ",\n Task_New(-1, \"MenuFrame\", \"\", \"f%d\", %d, %d, %d, %d, %d, %d, %d, %d, %d",
                          b.Next(3), b.Signed(700), b.Signed(700), b.Signed(700), b.Signed(700), b.Next(12) - 2,
                          b.Next(5) - 1, b.Signed(40), b.Signed(40), b.Next(2));
            out += frame;
            Widgets(b, depth + 1, out);
            out += ")";
        }
    }
}

std::string Menu(Bytes& b) {
    std::string text =
        "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
        "\"Default menuscreen expression\", \"VarString\", \"Enable demo expression\", \"VarString\");\n"
        "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", "
        "\"Int32\", \"Frame y1\", \"Int32\", \"On Press Escape\", \"VarString\", \"On Init Data\", \"VarString\", "
        "\"Ticks to Timeout\", \"Int32\", \"Timeout Screen\", \"Int32\", \"Right Justify?\", \"bool8\", "
        "\"Use Frame?\", \"bool8\");\n"
        "Task_DeclareParameters(\"MenuFrame\", \"Sprite Resource\", \"String32\", \"X-Pos\", \"Int32\", \"Y-Pos\", "
        "\"Int32\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"LineUpMode\", \"Int32\", \"AlignmentMode\", "
        "\"Int32\", \"X-Spacing\", \"Int16\", \"Y-Spacing\", \"Int16\", \"Is Selectable\", \"bool8\");\n";
    char head[160];
    std::snprintf(head, sizeof(head), "Task_New(-1, \"MenuManager\", \"\", \"RAM:menusystem/fuzz.res\", \"%d\", \"%d\"",
                  AnyId(b), b.Next(2));
    text += head;
    int screens = 1 + b.Next(4);
    for (int s = 0; s < screens; s++) {
        char screen[512];
        std::snprintf(screen, sizeof(screen),
                      ",\n Task_New(%d, \"MenuScreen\", \"\", %d, %d, %d, %d, \"%s\", \"%s\", %d, %d, %d, %d", 900 + s * 7,
                      b.Signed(700), b.Signed(700), b.Signed(700), b.Signed(700), Script(b).c_str(), Script(b).c_str(),
                      b.Next(6) - 1, AnyId(b), b.Next(2), b.Next(2));
        text += screen;
        Widgets(b, 0, text);
        text += ")";
    }
    text += ");\n";
    return text;
}

// The pack of the menu archives: each member is an archive of one note,
// named as the manager finds it.
void WritePack(const char* path) {
    static const char note[] = "fuzz";
    const ResArchiveEntry inner{"LOCAL:menusystem/note.txt", note, sizeof(note) - 1, nullptr};
    std::vector<std::string> names = tv::MenuSetup_ArchiveNames("RAM:menusystem/fuzz.res");
    if (ResArchive_WriteResource("LOCAL:archive.res", &inner, 1) != 1) {
        __builtin_trap();
    }
    size_t size = 0;
    void* archive = File_Load("LOCAL:archive.res", &size);
    if (archive == nullptr) {
        __builtin_trap();
    }
    std::vector<ResArchiveEntry> members;
    for (const std::string& name : names) {
        members.push_back(ResArchiveEntry{name.c_str(), archive, size, nullptr});
    }
    if (ResArchive_WriteResource(path, members.data(), static_cast<int>(members.size())) != 1) {
        __builtin_trap();
    }
    File_Free(archive);
}

// The input's menu script as a RAM: file, written afresh.
void WriteScript(const std::string& text) {
    FileHandle* file = File_Open("w", kScript);
    if (file == nullptr) {
        __builtin_trap();
    }
    File_Write(file, text.data(), text.size());
    File_Close(file);
}

bool fuzz_display;

void Start() {
    fuzzfolder::Make("tv_fuzzmenus");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    WritePack("LOCAL:pack.res");
    if (Resource_Load("LOCAL:pack.res", nullptr) == nullptr) {
        __builtin_trap();
    }
    // No OpenGL on this window driver: the menus run without drawing.
    fuzz_display = tv::MenuSetup_OpenDisplay("fuzz", 320, 240, true);
    fuzzlive::Epoch()++;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    Bytes b{data, size};
    std::string text = Menu(b);
    WriteScript(text);
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    try {
        MenuManager_Load(root, kScript, 0, 1, b.Next(2));
        for (int step = 0; step < 48 && !b.Done(); step++) {
            MenuManager* m = MenuManager_Get();
            if (m == nullptr) {
                break;
            }
            int what = b.Next(8);
            if (what < 3) {
                Keyboard_PushChar(kKeys[b.Next(static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0])))]);
            } else if (what < 5) {
                // A pointer move in window pixels, as the window layer sends it.
                uint32_t x = static_cast<uint32_t>(b.Next(0) * 2), y = static_cast<uint32_t>(b.Next(0) * 2);
                Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, static_cast<intptr_t>((y << 16) | x));
            } else if (what == 5) {
                Mouse_Get()->buttonMask ^= 1u;
            }
            Task_SendEventNoArg(&m->task, QTASK_EVENT_RUN);
            m = MenuManager_Get();
            // A step draws when its byte asks for it (what 6 or 7) and the
            // last step always does: every frame drawing every background
            // line of every effect was most of an input's time, and the
            // frames between two that are drawn show nothing new to the code.
            if (m != nullptr && (what >= 6 || step == 47 || b.Done())) {
                Task_SendEventNoArg(&m->task, Screen_GetDrawEvent());
                if (fuzz_display) {
                    Display_FlushFrame();
                }
            }
        }
    } catch (const tv::FatalCaught& fatal) {
        // A script built only of the menu types must load and run.
        std::fprintf(stderr, "%s\n%s\n", fatal.text.c_str(), text.c_str());
        __builtin_trap();
    }
    Task_Delete(root);
    File_Delete(kScript);
    LevelQTaskID_ClearAllDefined();
    Keyboard_ClearChars();
    Mouse_Get()->buttonMask = 0;
    MenuManager_TakeRequestedFlowEvent();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
