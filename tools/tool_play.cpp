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
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/flow.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/savegame.h"
#include "net/session.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_debugger.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "render/display.h"
#include "core/hash.h"
#include "sound/sound.h"
#include "sound/soundinst.h"
#include "sound/sounddef.h"
#include "sound/sounddefsound.h"
#include "world/rigidobj.h"
#include "tools/tool.h"
#include "tools/tool_input.h"
#include "tools/tool_play_ai.h"
#include "tools/tool_play_pair.h"
#include "tools/tool_play_squad.h"
#include "tools/tool_play_wait.h"

// The most steps one run takes, and the frames one step may need before it has stepped.
constexpr long PLAY_MAX_STEPS = 1000000;
constexpr int PLAY_FRAMES_PER_STEP = 16;
constexpr int PLAY_WINDOW_WIDTH = 640;
constexpr int PLAY_WINDOW_HEIGHT = 480;
struct PlayState {
    uint32_t time;
    long step;
    uint32_t presentedFrame;  // the display's frame count after the last shot presented
    bool presented;
};
static PlayState play_state;
// --real-time: the clock is the real one from the start of the run (at 1000
// ms, as the tool's own starts), a step is taken when it is due and the
// program's waits take their time.
static bool play_realTime;
static std::chrono::steady_clock::time_point play_realStart;
// --between N: after each step's frame the clock moves on through the step
// in N equal parts and a frame is asked for at each (the flow draws those it
// allows between two steps); then "STEP: frames COUNT", the flow's frame count.
constexpr long PLAY_MAX_BETWEEN = 8;
static long play_between;

static uint32_t Play_RealNow() {
    const auto elapsed = std::chrono::steady_clock::now() - play_realStart;
    return 1000u + static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

static uint32_t Play_Time() { return play_realTime ? Play_RealNow() : play_state.time; }
// A wait of the program moves the tool's clock on instead of sleeping (on the real clock it sleeps).
static void Play_Sleep(uint32_t milliseconds) {
    if (play_realTime) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    play_state.time += milliseconds;
}

// --trace: each labelled step of a level load or restart, as the game passes it on.
static void Play_OnLoadStep(const char* label) {
    std::printf("%ld: load %s\n", play_state.step, label);
    std::fflush(stdout);
}

static void Play_OnFlowEvent(int event, void* user) {
    std::printf("flow %d %ld\n", event, play_state.step);
    // The same event with the mission it acts on (the game event loads that mission).
    std::printf("%ld: flow event %d mission %d\n", play_state.step, event, Game_GetMissionID());
    std::fflush(stdout);
}

// --- Sounds -----------------------------------------------------------------------------------
// --sounds: after each step the mixer renders the step's share of sound
// (the loopback output plays nothing unless asked, where a sound device
// would have taken it meanwhile), then each sound it plays is printed.
constexpr int PLAY_MIX_RATE = 44100;
static bool play_sounds;

struct PlaySampleName {
    const SoundSampleData* sample;
    const char* name;
};

// The key under which the sample table holds a sample.
static const char* Play_SampleName(const SoundSampleData* sample) {
    PlaySampleName found{sample, nullptr};
    HashTable* table = Sound_GetSampleTable();
    if (table != nullptr) {
        HashTable_ForEach(table, [](HashTable*, void* key, void* value, void* user) {
            auto* wanted = static_cast<PlaySampleName*>(user);
            if (value == wanted->sample && wanted->name == nullptr) {
                wanted->name = static_cast<const char*>(key);
            }
        }, &found);
    }
    return found.name != nullptr ? found.name : "-";
}

// The room (its model's name) that the sound instance playing under KEY was placed in; NULL for none.
static const char* Play_SoundRoom(int32_t key) {
    QTaskList* list = SoundSys_GetInstanceList();
    for (int i = 0; list != nullptr && i < list->count; i++) {
        QTask* instance = list->items[i];
        if (SoundDefSound_GetSampleName(instance) == nullptr ||
            reinterpret_cast<const SoundDefSound*>(instance)->handle.key != key) {
            continue;
        }
        QTask* room = SoundDefSound_GetSector(instance);
        return room != nullptr ? RigidDynCubeObj_GetModelName(room) : nullptr;
    }
    return nullptr;
}

// "STEP: sound NAME KEY GAIN" for each sound whose voice the mixer plays, GAIN the voice's gain there,
// followed by "STEP: sound-room KEY ROOM" when the sound was placed in a building's room.
static void Play_PrintSounds(long step) {
    const FlowTask* flow = Flow_GetRoot();
    const int frequency = flow != nullptr && flow->frequency > 0 ? flow->frequency : 30;
    std::vector<int16_t> mix(static_cast<size_t>(PLAY_MIX_RATE / frequency) * 2);
    Sound_Render(mix.data(), PLAY_MIX_RATE / frequency);
    for (const SoundPlayNode* node = Sound_GetPlayingNodes(); node != nullptr; node = node->next) {
        if (node->voice == nullptr || !Sound_IsSamplePlaying(node->voice)) {
            continue;
        }
        PlatAudioSourceState state{};
        Plat_AudioSourceGetState(node->voice->source, &state);
        std::printf("%ld: sound %s %d %.9g\n", step, Play_SampleName(node->sample), node->key,
                    static_cast<double>(state.gain));
        if (const char* room = Play_SoundRoom(node->key)) {
            std::printf("%ld: sound-room %d %s\n", step, node->key, room[0] != '\0' ? room : "-");
        }
    }
    std::fflush(stdout);
}

// --- Console lines and watched expressions -------------------------------------------------
// --every K, --watch EXPR and --at STEP:LINE: lines run in the program's
// "ScriptDebugger" console, as a developer would type them there.
struct PlayConsolePlan {
    long every = 1;
    std::vector<std::string> watches;
    std::multimap<long, std::string> lines;
};
static PlayConsolePlan play_console;

static bool Play_IsConsoleOption(const std::string& argument) {
    return argument == "--every" || argument == "--watch" || argument == "--at";
}

/*
Play_ParseConsoleOption: one of the console options with its value; the
steps of --at are checked against the run's length once it is known.
Returns 0, or 2 with the option named on standard error.
*/
static int Play_ParseConsoleOption(const std::string& option, const std::string& value, PlayConsolePlan* plan,
                                   std::vector<std::pair<std::string, std::string>>* atValues) {
    if (option == "--every") {
        if (!ToolInput_Number(value, 1, PLAY_MAX_STEPS, &plan->every)) {
            std::fprintf(stderr, "tessavoor-tool play: bad --every '%s' (1 to 1000000)\n", value.c_str());
            return 2;
        }
    } else if (option == "--watch") {
        if (value.find_first_not_of(" \t") == std::string::npos) {
            std::fprintf(stderr, "tessavoor-tool play: bad --watch '%s' (an expression)\n", value.c_str());
            return 2;
        }
        plan->watches.push_back(value);
    } else {
        atValues->emplace_back(option, value);
    }
    return 0;
}

static int Play_ScheduleConsoleLines(const std::vector<std::pair<std::string, std::string>>& atValues, long steps,
                                     PlayConsolePlan* plan) {
    for (const auto& at : atValues) {
        const std::string& value = at.second;
        size_t colon = value.find(':');
        long step = 0;
        if (colon == std::string::npos || !ToolInput_Number(value.substr(0, colon), 1, PLAY_MAX_STEPS, &step) ||
            value.find_first_not_of(" \t", colon + 1) == std::string::npos) {
            std::fprintf(stderr, "tessavoor-tool play: bad --at '%s' (STEP:LINE with STEP from 1)\n", value.c_str());
            return 2;
        }
        if (step > steps) {
            std::fprintf(stderr, "tessavoor-tool play: bad --at '%s': the step is beyond --steps %ld\n",
                         value.c_str(), steps);
            return 2;
        }
        plan->lines.emplace(step, value.substr(colon + 1));
    }
    return 0;
}

static void Play_CollectConsole(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

/*
Play_RunConsoleLine: runs a line in the "ScriptDebugger" console and gives
back the lines it printed, without empty ones and without the console's
echo of the line itself. False when the program has no such console.
*/
static bool Play_RunConsoleLine(const std::string& line, std::vector<std::string>* printed) {
    if (!DebugConsole_Push(ScriptDebugger_GetConsoleID())) {
        std::fprintf(stderr, "tessavoor-tool play: the program has no ScriptDebugger console at step %ld\n",
                     play_state.step);
        return false;
    }
    std::string out;
    DebugConsole_SetOutputCallback(Play_CollectConsole, &out);
    Console_Execute(line.c_str());
    DebugConsole_ClearOutputCallback();
    DebugConsole_Pop();
    size_t start = 0;
    bool echoSkipped = false;
    while (start <= out.size()) {
        size_t end = out.find('\n', start);
        std::string text = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (!echoSkipped && text == line) {
            echoSkipped = true;
        } else if (!text.empty()) {
            printed->push_back(text);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

// The --at lines of a step, before it runs: "STEP: at LINE", then "STEP: console TEXT" for each line printed.
static bool Play_RunAtLines(long step) {
    auto range = play_console.lines.equal_range(step);
    for (auto it = range.first; it != range.second; ++it) {
        std::printf("%ld: at %s\n", step, it->second.c_str());
        std::vector<std::string> printed;
        if (!Play_RunConsoleLine(it->second, &printed)) {
            return false;
        }
        for (const std::string& text : printed) {
            std::printf("%ld: console %s\n", step, text.c_str());
        }
    }
    std::fflush(stdout);
    return true;
}

// Every K steps, after the step: "STEP: watch EXPR = VALUE", VALUE as the console's eval prints it.
static bool Play_PrintWatches(long step) {
    if (play_console.watches.empty() || step % play_console.every != 0) {
        return true;
    }
    for (const std::string& watch : play_console.watches) {
        std::vector<std::string> printed;
        if (!Play_RunConsoleLine("eval " + watch, &printed)) {
            return false;
        }
        std::printf("%ld: watch %s = %s\n", step, watch.c_str(), printed.empty() ? "" : printed.back().c_str());
    }
    std::fflush(stdout);
    return true;
}

// The tool's key and mouse messages go into the window layer's queue, as the window system's would.
static void Play_Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Plat_PostMessage(message, wParam, lParam);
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
static uint32_t Play_DueTime(const FlowTask* flow) { return Flow_GetDueTime(flow); }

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

// --- Save slots --------------------------------------------------------------------------
// --save STEP:SLOT and --load STEP:SLOT: after the step, the game is saved
// into or loaded from the slot, as the player's requests do.
struct PlaySlotAction {
    bool load;
    int slot;
};
static std::multimap<long, PlaySlotAction> play_slotActions;

static bool Play_IsSlotOption(const std::string& argument) { return argument == "--save" || argument == "--load"; }

static bool Play_ParseSlotOption(const std::string& option, const std::string& value) {
    size_t colon = value.find(':');
    long step = 0;
    long slot = 0;
    if (colon == std::string::npos || !ToolInput_Number(value.substr(0, colon), 1, PLAY_MAX_STEPS, &step) ||
        !ToolInput_Number(value.substr(colon + 1), 0, SAVEGAME_SLOTS - 1, &slot)) {
        std::fprintf(stderr, "tessavoor-tool play: bad %s '%s' (STEP:SLOT with STEP from 1, SLOT 0 to %d)\n",
                     option.c_str(), value.c_str(), SAVEGAME_SLOTS - 1);
        return false;
    }
    play_slotActions.emplace(step, PlaySlotAction{option == "--load", static_cast<int>(slot)});
    return true;
}

// "STEP: save SLOT ok|failed" and "STEP: load SLOT ok|failed", in the order given.
static void Play_RunSlotActions(long step) {
    auto range = play_slotActions.equal_range(step);
    for (auto it = range.first; it != range.second; ++it) {
        int done = it->second.load ? Game_LoadFromSlot(it->second.slot) : Game_SaveToSlot(it->second.slot);
        std::printf("%ld: %s %d %s\n", step, it->second.load ? "load" : "save", it->second.slot,
                    done ? "ok" : "failed");
    }
}


/*
Play_ParseArguments: the switches go to the program's command line; the
options fill the plan of the run through the tools' shared input parser.
Every bad option is refused here, before anything starts.
*/
static bool play_trace;

static int Play_ParseArguments(int argc, char** argv, std::string* switches, long* steps, ToolInputPlan* plan) {
    *steps = 1;
    play_trace = false;
    play_realTime = false;
    play_sounds = false;
    play_between = 0;
    std::vector<ToolInputOption> scheduled;
    std::vector<std::pair<std::string, std::string>> atValues;
    play_console = PlayConsolePlan{};
    play_slotActions.clear();
    PlayAI_Reset();
    PlayHuman_Reset();
    PlayBody_Reset();
    PlaySquad_Reset();
    PlayWait_Reset();
    for (int i = 0; i < argc; i++) {
        std::string argument = argv[i];
        if (argument == "--trace") {
            play_trace = true;
            continue;
        }
        if (argument == "--real-time") {
            play_realTime = true;
            continue;
        }
        if (argument == "--sounds") {
            play_sounds = true;
            continue;
        }
        if (argument.rfind("--", 0) == 0) {
            if (argument != "--steps" && argument != "--ai" && argument != "--human" && argument != "--body" &&
                argument != "--squad" && argument != "--between" &&
                !ToolInput_IsOption(argument) && !Play_IsConsoleOption(argument) && !Play_IsSlotOption(argument) &&
                !PlayWait_IsOption(argument)) {
                std::fprintf(stderr, "tessavoor-tool play: unknown option '%s'\n", argv[i]);
                Tool_UsageError("play");
                return 2;
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tessavoor-tool play: %s needs a value\n", argv[i]);
                Tool_UsageError("play");
                return 2;
            }
            std::string value = argv[++i];
            if (argument == "--steps") {
                if (!ToolInput_Number(value, 1, PLAY_MAX_STEPS, steps)) {
                    std::fprintf(stderr, "tessavoor-tool play: bad step count '%s' (1 to 1000000)\n", value.c_str());
                    return 2;
                }
            } else if (argument == "--between") {
                if (!ToolInput_Number(value, 0, PLAY_MAX_BETWEEN, &play_between)) {
                    std::fprintf(stderr, "tessavoor-tool play: bad frame count '%s' (0 to 8)\n", value.c_str());
                    return 2;
                }
            } else if (argument == "--ai") {
                if (!PlayAI_Parse(value)) {
                    return 2;
                }
            } else if (argument == "--human") {
                if (!PlayHuman_Parse(value)) {
                    return 2;
                }
            } else if (argument == "--body") {
                if (!PlayBody_Parse(value)) {
                    return 2;
                }
            } else if (argument == "--squad") {
                if (!PlaySquad_Parse(value)) {
                    return 2;
                }
            } else if (PlayWait_IsOption(argument)) {
                if (!PlayWait_Parse(argument, value)) {
                    return 2;
                }
            } else if (Play_IsSlotOption(argument)) {
                if (!Play_ParseSlotOption(argument, value)) {
                    return 2;
                }
            } else if (Play_IsConsoleOption(argument)) {
                if (Play_ParseConsoleOption(argument, value, &play_console, &atValues) != 0) {
                    return 2;
                }
            } else {
                scheduled.push_back(ToolInputOption{argument, value});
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
    if (Play_ScheduleConsoleLines(atValues, *steps, &play_console) != 0) {
        return 2;
    }
    if (!PlayWait_CheckSteps(*steps)) {
        return 2;
    }
    if (!play_slotActions.empty() && play_slotActions.rbegin()->first > *steps) {
        std::fprintf(stderr, "tessavoor-tool play: a --save or --load step is beyond --steps %ld\n", *steps);
        return 2;
    }
    return ToolInput_Schedule("play", scheduled, *steps, plan);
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
    // The program keeps the command line by pointer while it runs.
    static std::string commandLine;
    commandLine = line;
    if (!App_StartHeadless(commandLine.c_str(), PLAY_WINDOW_WIDTH, PLAY_WINDOW_HEIGHT)) {
        std::fprintf(stderr, "tessavoor-tool play: no window for the program\n");
        return false;
    }
    play_state = PlayState{1000, 0, 0, false};
    play_realStart = std::chrono::steady_clock::now();
    Flow_SetTimeSource(Play_Time);
    Flow_SetSleepFunction(Play_Sleep);
    Flow_SetEventHook(Play_OnFlowEvent, nullptr);
    Game_SetLoadTrace(play_trace ? Play_OnLoadStep : nullptr);
    App_SetRunning(App_Init());
    if (App_IsRunning()) {
        Tool_RegisterLevelObjectNatives();
    }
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
static bool Play_RunRealTimeStep();

static bool Play_RunStep() {
    if (play_realTime) {
        return Play_RunRealTimeStep();
    }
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
    if (App_IsRunning() && flow != nullptr && play_between > 0) {
        // The step's frame right after the step, then the frames between it and the next.
        const uint32_t stepTime = play_state.time;
        const uint32_t interval = Play_DueTime(flow) - stepTime;
        for (long part = 0; part <= play_between && App_IsRunning(); part++) {
            play_state.time = stepTime + uint32_t(uint64_t(interval) * uint64_t(part) / uint64_t(play_between + 1));
            Play_Pump();
            if (App_IsRunning()) {
                App_RunFrame();
            }
        }
        flow = Flow_GetRoot();
        if (flow != nullptr) {
            std::printf("%ld: frames %d\n", play_state.step, flow->frameCount);
        }
    } else if (App_IsRunning() && flow != nullptr) {
        play_state.time = Play_DueTime(flow);
        Play_Pump();
        if (App_IsRunning()) {
            App_RunFrame();
        }
    }
    return true;
}

/*
Play_RunRealTimeStep: on the real clock a step waits until it is due and
draws in the frame that takes it; a machine that fell behind takes the
steps that are due at once, as the program does, so that one tool step may
be several of the flow's.
*/
static bool Play_RunRealTimeStep() {
    FlowTask* flow = Flow_GetRoot();
    if (flow == nullptr) {
        App_SetRunning(0);
        return true;
    }
    const int32_t before = flow->stepCount;
    while (App_IsRunning() && !Plat_QuitRequested()) {
        flow = Flow_GetRoot();
        if (flow == nullptr || flow->stepCount != before) {
            break;
        }
        const int32_t wait = static_cast<int32_t>(Play_DueTime(flow) - Play_RealNow());
        if (wait > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        Play_Pump();
        if (App_IsRunning()) {
            App_RunFrame();
        }
    }
    return true;
}

int Play_CheckArguments(int argc, char** argv) {
    std::string switches;
    long steps = 1;
    ToolInputPlan plan;
    return Play_ParseArguments(argc, argv, &switches, &steps, &plan);
}

int Tool_Play(int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--server-and-client") == 0) {
            return PlayPair_Run(argc, argv);
        }
    }
    std::string switches;
    long steps = 1;
    ToolInputPlan plan;
    int refused = Play_ParseArguments(argc, argv, &switches, &steps, &plan);
    if (refused != 0) {
        return refused;
    }
    if (!Play_Start(switches)) {
        return 1;
    }
    // A quit signal ends the run after the step it is in, as a closed window would end the program.
    Plat_InstallQuitSignals();
    int result = 0;
    int buttons = 0;
    long done = 0;
    for (long step = 1; step <= steps && App_IsRunning() && result == 0 && !Plat_QuitRequested(); step++) {
        play_state.step = step;
        // The readiness points before the step's input; what the program does meanwhile is printed under this step.
        if (!PlayWait_Before(step, PlayWaitRun{Play_RunConsoleLine, Play_RunStep})) {
            result = 1;
            break;
        }
        if (!App_IsRunning() || Plat_QuitRequested()) {
            break;
        }
        auto at = plan.find(step);
        if (at != plan.end()) {
            ToolInput_SendBeforeStep(at->second, &buttons, Play_Post);
        }
        if (!Play_RunAtLines(step)) {
            result = 1;
            break;
        }
        if (!Play_RunStep()) {
            result = 1;
            break;
        }
        done = step;
        if (at != plan.end()) {
            // Held keys go up after their step; the program reads them with the next messages.
            ToolInput_SendAfterStep(at->second, Play_Post);
        }
        if (at != plan.end() && App_IsRunning()) {
            for (const std::string& shot : at->second.shots) {
                if (!Play_Shot(shot)) {
                    result = 1;
                }
            }
        }
        if (App_IsRunning()) {
            Play_RunSlotActions(step);
        }
        if (App_IsRunning()) {
            PlayAI_PrintStep(step);
            PlayHuman_PrintStep(step);
            PlayBody_PrintStep(step);
            PlaySquad_PrintStep(step);
            if (play_sounds) {
                Play_PrintSounds(step);
            }
        }
        if (App_IsRunning() && !Play_PrintWatches(step)) {
            result = 1;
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
    Game_SetLoadTrace(nullptr);
    // A network player leaves its session as the program does at its end.
    NetManager_LeaveOnExit();
    App_SetRunning(0);
    Tool_RemoveLevelObjectNatives();
    App_Shutdown();
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    // The window and the window system stay up until the process ends, as
    // the draw command leaves them.
    return result;
}
