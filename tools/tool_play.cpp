// tessavoor-tool play: the program itself, headless. It starts as the game's
// own entry does (the switches, the window, App_Init with the start-up list
// and the Flow root task) in the current folder as game folder, then steps
// the flow's clock itself, feeds keys and the mouse as window messages and
// writes frames.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "render/display.h"
#include "sound/sound.h"
#include "tools/tool.h"

// The most steps one run takes, and the frames one step may need before it has stepped.
constexpr long PLAY_MAX_STEPS = 1000000;
constexpr int PLAY_FRAMES_PER_STEP = 16;
constexpr int PLAY_WINDOW_WIDTH = 640;
constexpr int PLAY_WINDOW_HEIGHT = 480;
constexpr int PLAY_BUTTON_LEFT = 1;
constexpr int PLAY_BUTTON_RIGHT = 2;
constexpr int PLAY_BUTTON_MIDDLE = 4;
// At most this many keys and mouse entries at one step: the window layer's
// message queue (256) must hold them all, or some would be lost.
constexpr size_t PLAY_MAX_KEYS_PER_STEP = 32;
constexpr size_t PLAY_MAX_MICE_PER_STEP = 16;

// A key the tool can press: its name, virtual key, scan code (set 1, 0x100
// for the extended keys) and the character it types (0 for none).
struct PlayKey {
    const char* name;
    uintptr_t virtualKey;
    unsigned scan;
    unsigned character;
};

static const PlayKey play_namedKeys[] = {
    {"Enter", VK_RETURN, 0x1C, 13},     {"Return", VK_RETURN, 0x1C, 13},  {"Escape", VK_ESCAPE, 0x01, 27},
    {"Esc", VK_ESCAPE, 0x01, 27},       {"Space", VK_SPACE, 0x39, ' '},   {"Tab", VK_TAB, 0x0F, 9},
    {"Backspace", VK_BACK, 0x0E, 8},    {"Up", VK_UP, 0x148, 0},          {"Down", VK_DOWN, 0x150, 0},
    {"Left", VK_LEFT, 0x14B, 0},        {"Right", VK_RIGHT, 0x14D, 0},    {"Home", VK_HOME, 0x147, 0},
    {"End", VK_END, 0x14F, 0},          {"PageUp", VK_PRIOR, 0x149, 0},   {"PageDown", VK_NEXT, 0x151, 0},
    {"Insert", VK_INSERT, 0x152, 0},    {"Delete", VK_DELETE, 0x153, 0},  {"Shift", VK_SHIFT, 0x2A, 0},
    {"Ctrl", VK_CONTROL, 0x1D, 0},      {"Alt", VK_MENU, 0x38, 0},
};

/*
Play_FindKey: a key by name, without regard to case: the named keys above,
a letter A-Z, a digit 0-9 or F1-F12. False for any other name.
*/
static bool Play_FindKey(const std::string& name, PlayKey* out) {
    for (const PlayKey& key : play_namedKeys) {
        if (strcasecmp(key.name, name.c_str()) == 0) {
            *out = key;
            return true;
        }
    }
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
        static const char rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
        char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        unsigned scan = 0;
        for (unsigned i = 0; i < sizeof(rows) - 1; i++) {
            if (rows[i] == upper) {
                scan = 0x10 + i;
            }
        }
        *out = PlayKey{nullptr, static_cast<uintptr_t>(upper), scan,
                       static_cast<unsigned>(std::tolower(static_cast<unsigned char>(upper)))};
        return true;
    }
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) {
        unsigned digit = static_cast<unsigned>(name[0] - '0');
        *out = PlayKey{nullptr, static_cast<uintptr_t>(name[0]), digit == 0 ? 0x0Bu : 0x01u + digit,
                       static_cast<unsigned>(name[0])};
        return true;
    }
    if ((name[0] == 'F' || name[0] == 'f') && name.size() >= 2 && name.size() <= 3) {
        char* end = nullptr;
        long number = std::strtol(name.c_str() + 1, &end, 10);
        if (*end == '\0' && number >= 1 && number <= 12 && std::isdigit(static_cast<unsigned char>(name[1]))) {
            unsigned scan = number <= 10 ? 0x3Au + static_cast<unsigned>(number) : 0x57u + static_cast<unsigned>(number - 11);
            *out = PlayKey{nullptr, VK_F1 + static_cast<uintptr_t>(number - 1), scan, 0};
            return true;
        }
    }
    return false;
}

// What the run does at one step.
struct PlayMouse {
    int x;
    int y;
    int buttons;
};
struct PlayStep {
    std::vector<std::pair<std::string, PlayKey>> keys;
    std::vector<PlayMouse> mouse;
    std::vector<std::string> shots;
};

struct PlayState {
    uint32_t time;
    long step;
    uint32_t presentedFrame;  // the display's frame count after the last shot presented
    bool presented;
};
static PlayState play_state;

static uint32_t Play_Time() { return play_state.time; }
// A wait of the program moves the tool's clock on instead of sleeping.
static void Play_Sleep(uint32_t milliseconds) { play_state.time += milliseconds; }

static void Play_OnFlowEvent(int event, void* user) {
    std::printf("flow %d %ld\n", event, play_state.step);
    std::fflush(stdout);
}

// A whole decimal number within [low, high]; false for anything else.
static bool Play_Number(const std::string& text, long low, long high, long* out) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high ||
        !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return false;
    }
    *out = value;
    return true;
}

static std::vector<std::string> Play_Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

static int Play_Refuse(const char* format, const std::string& value) {
    std::fprintf(stderr, "tessavoor-tool play: ");
    std::fprintf(stderr, format, value.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

// Posts a key's press and release as the window layer does: the key-down,
// the character it types, the key-up; Alt comes as system key messages.
static void Play_PostKey(const PlayKey& key) {
    bool alt = key.virtualKey == VK_MENU;
    uint32_t lParam = 1u | ((key.scan & 0xFFu) << 16) | ((key.scan & 0x100u) != 0 ? 1u << 24 : 0u) |
                      (alt ? 1u << 29 : 0u);
    Plat_PostMessage(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key.virtualKey,
                     static_cast<intptr_t>(static_cast<int32_t>(lParam)));
    if (key.character != 0) {
        Plat_PostMessage(WM_CHAR, key.character, static_cast<intptr_t>(static_cast<int32_t>(lParam)));
    }
    lParam |= (1u << 30) | (1u << 31);
    Plat_PostMessage(alt ? WM_SYSKEYUP : WM_KEYUP, key.virtualKey, static_cast<intptr_t>(static_cast<int32_t>(lParam)));
}

// The window layer's mouse position word: x in the low, y in the high 16 bits, each signed.
static intptr_t Play_MouseLParam(int x, int y) {
    uint32_t packed = (static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16);
    return static_cast<intptr_t>(static_cast<int32_t>(packed));
}

static void Play_PostMouse(const PlayMouse& mouse, int* buttons) {
    intptr_t position = Play_MouseLParam(mouse.x, mouse.y);
    Plat_PostMessage(WM_MOUSEMOVE, 0, position);
    static const struct {
        int bit;
        uint32_t down;
        uint32_t up;
    } messages[] = {{PLAY_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP},
                    {PLAY_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP},
                    {PLAY_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP}};
    for (const auto& entry : messages) {
        bool was = (*buttons & entry.bit) != 0;
        bool is = (mouse.buttons & entry.bit) != 0;
        if (was != is) {
            Plat_PostMessage(is ? entry.down : entry.up, 0, position);
        }
    }
    *buttons = mouse.buttons;
}

/*
Play_Pump: hands the queued window messages to the program's window
procedure, as the main cycle does between frames. A quit message stops the
run.
*/
static void Play_Pump() {
    PlatMessage message;
    while (Plat_PeekMessage(&message)) {
        if (message.message == WM_QUIT) {
            App_SetRunning(0);
            return;
        }
        App_WindowProc(App_GetWindow(), message.message, message.wParam, message.lParam);
    }
}

// The due time of the flow's next step, as its scheduler computes it.
static uint32_t Play_DueTime(const FlowTask* flow) {
    int frequency = flow->frequency > 0 ? flow->frequency : 1;
    double offset = (1000.0 / frequency) * flow->stepCount;
    return flow->startTime + flow->timeOffset + static_cast<uint32_t>(static_cast<int64_t>(offset));
}

/*
Play_Shot: presents the frame the last drawing turn made and writes it as
a 24-bit Targa image; prints "shot STEP FILE WIDTH HEIGHT". When nothing
was drawn since the last shot presented its frame (a step that carried out
a flow event draws nothing), that frame is still in front and is read again.
*/
static bool Play_Shot(const std::string& path) {
    const DisplayMode* mode = Display_GetMode();
    if (App_GetWindow() == nullptr || mode == nullptr || mode->width <= 0 || mode->height <= 0) {
        std::fprintf(stderr, "tessavoor-tool play: no display to take %s from at step %ld\n", path.c_str(),
                     play_state.step);
        return false;
    }
    int width = mode->width;
    int height = mode->height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    if (!play_state.presented || Display_GetFrameCount() != play_state.presentedFrame) {
        Display_Present();
        play_state.presentedFrame = Display_GetFrameCount();
        play_state.presented = true;
    }
    Display_Snapshot(pixels.data());
    if (!Tool_WriteTarga(path.c_str(), pixels.data(), width, height)) {
        std::fprintf(stderr, "tessavoor-tool play: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("shot %ld %s %d %d\n", play_state.step, path.c_str(), width, height);
    std::fflush(stdout);
    return true;
}

static const char play_usage[] =
    "usage: tessavoor-tool play [SWITCH]... [--steps N] [--key STEP:NAME[,NAME]...]... "
    "[--mouse STEP:X,Y[,BUTTONS]]... [--shot STEP:FILE.tga]...\n";

/*
Play_ParseArguments: the switches go to the program's command line; the
options fill the plan of the run. Every bad option is refused here, before
anything starts.
*/
static int Play_ParseArguments(int argc, char** argv, std::string* switches, long* steps,
                               std::map<long, PlayStep>* plan) {
    *steps = 1;
    struct Pending {
        std::string option;
        std::string value;
    };
    std::vector<Pending> scheduled;
    for (int i = 0; i < argc; i++) {
        std::string argument = argv[i];
        if (argument.rfind("--", 0) == 0) {
            if (argument != "--steps" && argument != "--key" && argument != "--mouse" && argument != "--shot") {
                std::fprintf(stderr, "tessavoor-tool play: unknown option '%s'\n%s", argv[i], play_usage);
                return 2;
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tessavoor-tool play: %s needs a value\n%s", argv[i], play_usage);
                return 2;
            }
            std::string value = argv[++i];
            if (argument == "--steps") {
                if (!Play_Number(value, 1, PLAY_MAX_STEPS, steps)) {
                    return Play_Refuse("bad step count '%s' (1 to 1000000)", value);
                }
            } else {
                scheduled.push_back(Pending{argument, value});
            }
            continue;
        }
        if (!switches->empty()) {
            *switches += ' ';
        }
        if (argument.find_first_of(" \t") != std::string::npos) {
            *switches += '"' + argument + '"';
        } else {
            *switches += argument;
        }
    }
    for (const Pending& entry : scheduled) {
        size_t colon = entry.value.find(':');
        long step = 0;
        if (colon == std::string::npos || !Play_Number(entry.value.substr(0, colon), 1, PLAY_MAX_STEPS, &step)) {
            return Play_Refuse(("bad " + entry.option + " '%s' (STEP:... with STEP from 1)").c_str(), entry.value);
        }
        if (step > *steps) {
            return Play_Refuse(("bad " + entry.option + " '%s': the step is beyond --steps " +
                                std::to_string(*steps)).c_str(), entry.value);
        }
        std::string rest = entry.value.substr(colon + 1);
        PlayStep& at = (*plan)[step];
        if (entry.option == "--key") {
            for (const std::string& name : Play_Split(rest, ',')) {
                PlayKey key;
                if (name.empty() || !Play_FindKey(name, &key)) {
                    return Play_Refuse("unknown key name '%s' (A-Z, 0-9, F1-F12, Enter, Escape, Space, Tab, "
                                       "Backspace, Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, "
                                       "Delete, Shift, Ctrl, Alt)", name);
                }
                at.keys.emplace_back(name, key);
            }
            if (at.keys.size() > PLAY_MAX_KEYS_PER_STEP) {
                return Play_Refuse("more than 32 keys at step %s", std::to_string(step));
            }
        } else if (entry.option == "--mouse") {
            std::vector<std::string> parts = Play_Split(rest, ',');
            long x = 0;
            long y = 0;
            long buttons = 0;
            if ((parts.size() != 2 && parts.size() != 3) || !Play_Number(parts[0], -32768, 32767, &x) ||
                !Play_Number(parts[1], -32768, 32767, &y) ||
                (parts.size() == 3 && !Play_Number(parts[2], 0, 7, &buttons))) {
                return Play_Refuse("bad --mouse '%s' (STEP:X,Y[,BUTTONS]: X and Y from -32768 to 32767, "
                                   "BUTTONS 0 to 7: 1 left, 2 right, 4 middle)", entry.value);
            }
            at.mouse.push_back(PlayMouse{static_cast<int>(x), static_cast<int>(y), static_cast<int>(buttons)});
            if (at.mouse.size() > PLAY_MAX_MICE_PER_STEP) {
                return Play_Refuse("more than 16 --mouse at step %s", std::to_string(step));
            }
        } else {
            if (rest.empty()) {
                return Play_Refuse("bad --shot '%s' (STEP:FILE.tga)", entry.value);
            }
            at.shots.push_back(rest);
        }
    }
    return 0;
}

/*
Play_Start: what the program's entry does before its main cycle, without
the single-instance lock (runs side by side are allowed) and with the
window on the headless driver: the command line, the switches, the window
and App_Init, whose start-up list and Flow root task are the program's own.
The flow's clock and waits are the tool's.
*/
static bool Play_Start(const std::string& switches) {
    std::string line = "quiet Window WinInput";
    if (!switches.empty()) {
        line += ' ' + switches;
    }
    App_ResetState();
    App_SetCommandLine(line.c_str());
    App_SetDedicated(0);
    CommandLine_ScanDedicatedSwitch();
    Plat_SetMessageBoxQuiet(1);
    Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
    App_SetInstance(nullptr);
    App_SetFileSystemConfig("filesys.cfg");
    App_SetTitle("Tessavoor");
    App_SetActive(1);
    CommandLine_ScanStartSwitches();
    if (!App_IsDedicated()) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        PlatWindow* window = Plat_InitVideo() ? Plat_CreateWindow("Tessavoor", 0, 0, PLAY_WINDOW_WIDTH,
                                                                  PLAY_WINDOW_HEIGHT, App_IsFullscreen(),
                                                                  App_WindowProc)
                                              : nullptr;
        if (window == nullptr) {
            std::fprintf(stderr, "tessavoor-tool play: no window for the program\n");
            return false;
        }
        App_SetWindow(window);
    }
    play_state = PlayState{1000, 0, 0, false};
    Flow_SetTimeSource(Play_Time);
    Flow_SetSleepFunction(Play_Sleep);
    Flow_SetEventHook(Play_OnFlowEvent, nullptr);
    App_SetRunning(App_Init());
    return true;
}

/*
Play_RunStep: one step of the flow and the drawing turn after it. For the
step the clock stands just past the step's due time, for the drawing turn
exactly at the next step's due time (not yet due), so that each tool step is
one simulation step and one frame whatever the flow's rate, also when a
handler changes the rate or a wait moved the clock on. The window messages
are handed on before each frame.
*/
static bool Play_RunStep() {
    FlowTask* flow = Flow_GetRoot();
    if (flow == nullptr) {
        App_SetRunning(0);
        return true;
    }
    int32_t before = flow->stepCount;
    for (int frame = 0; App_IsRunning(); frame++) {
        flow = Flow_GetRoot();
        if (flow == nullptr || flow->stepCount != before) {
            break;
        }
        if (frame == PLAY_FRAMES_PER_STEP) {
            std::fprintf(stderr, "tessavoor-tool play: the flow did not step at step %ld\n", play_state.step);
            return false;
        }
        play_state.time = Play_DueTime(flow) + 1;
        Play_Pump();
        if (App_IsRunning()) {
            App_RunFrame();
        }
    }
    flow = Flow_GetRoot();
    if (App_IsRunning() && flow != nullptr) {
        play_state.time = Play_DueTime(flow);
        Play_Pump();
        if (App_IsRunning()) {
            App_RunFrame();
        }
    }
    return true;
}

int Tool_Play(int argc, char** argv) {
    std::string switches;
    long steps = 1;
    std::map<long, PlayStep> plan;
    int refused = Play_ParseArguments(argc, argv, &switches, &steps, &plan);
    if (refused != 0) {
        return refused;
    }
    if (!Play_Start(switches)) {
        return 1;
    }
    int result = 0;
    int buttons = 0;
    long done = 0;
    for (long step = 1; step <= steps && App_IsRunning() && result == 0; step++) {
        play_state.step = step;
        auto at = plan.find(step);
        if (at != plan.end()) {
            for (const auto& key : at->second.keys) {
                Play_PostKey(key.second);
            }
            for (const PlayMouse& mouse : at->second.mouse) {
                Play_PostMouse(mouse, &buttons);
            }
        }
        if (!Play_RunStep()) {
            result = 1;
            break;
        }
        done = step;
        if (at != plan.end() && App_IsRunning()) {
            for (const std::string& shot : at->second.shots) {
                if (!Play_Shot(shot)) {
                    result = 1;
                }
            }
        }
    }
    // Frames asked for after the program ended were never drawn.
    for (auto at = plan.lower_bound(App_IsRunning() ? done + 1 : done); result == 0 && at != plan.end(); ++at) {
        if (!at->second.shots.empty()) {
            std::fprintf(stderr, "tessavoor-tool play: the program ended at step %ld, before the shot at step %ld\n",
                         done, at->first);
            result = 1;
        }
    }
    std::printf("end %ld %s\n", done, App_IsRunning() ? "running" : "quit");
    std::fflush(stdout);
    Flow_SetEventHook(nullptr, nullptr);
    App_SetRunning(0);
    App_Shutdown();
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    // The window and the window system stay up until the process ends, as
    // the draw command leaves them.
    return result;
}
