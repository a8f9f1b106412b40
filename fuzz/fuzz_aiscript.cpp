// Fuzz entry: AI scripts of random native calls against a soldier standing
// on mission 5's navigation graph. Each 8 bytes of the input (at most 48
// records) make one call: which AI native (every AIFunction_ and AIAction_
// name registered), how many arguments (mostly the registered count, else
// any from 0 to 4), and each argument as an integer, a real or a text. A
// record's last byte runs the call inside an event run (a queued event of
// a code the input picks, at a position, with the other soldier as its
// second task and source) or inside a creation run; then the actions it
// queued are installed and the stack may update a step.
// The program starts once through its own start-up lists in a private
// folder; the level holds the graph (id 5), the soldier with its brain and a
// second soldier. No input may end the program; after each input every
// action entry and record is free again, every reserved node is released,
// and no engine block, task or reference is left behind.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ainatives.h"
#include "ai/aievent.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_aisoldier.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"

namespace {

constexpr int FUZZAISCRIPT_RECORD = 8;
constexpr int FUZZAISCRIPT_RECORDS = 48;
constexpr int FUZZAISCRIPT_GRAPH_ID = 5;

QTask* fuzzaiscript_level = nullptr;
HumanSoldier* fuzzaiscript_soldier = nullptr;
HumanSoldier* fuzzaiscript_other = nullptr;
HumanAI* fuzzaiscript_ai = nullptr;
std::vector<std::string> fuzzaiscript_names;
std::vector<int32_t> fuzzaiscript_counts;
HumanAIDifficulty fuzzaiscript_difficulty;

[[noreturn]] void FuzzAIScript_Fail(const char* what) {
    std::fprintf(stderr, "fuzz_aiscript: %s\n", what);
    __builtin_trap();
}

HumanSoldier* FuzzAIScript_Soldier(const Vec3d& at, int32_t team) {
    return fuzzai::Soldier(fuzzaiscript_level, at, team);
}

void FuzzAIScript_CollectName(const char* name, ScriptSymbol* symbol, void*) {
    const std::string n = name;
    if (n.rfind("AIFunction_", 0) != 0 && n.rfind("AIAction_", 0) != 0) return;
    fuzzaiscript_names.push_back(n);
    fuzzaiscript_counts.push_back(symbol->size);
}

// The program, the sample graph, the two soldiers and the brain on node 0.
void FuzzAIScript_Start() {
    const std::filesystem::path graph = std::filesystem::path(TV_SOURCE_DIR) / "data/missions/m05/graphs/graph5.dat";
    fuzzfolder::Make("tv_fuzz_aiscript");
    std::filesystem::create_directories("graphs");
    std::filesystem::copy_file(graph, "graphs/graph5.dat", std::filesystem::copy_options::overwrite_existing);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    File_RegisterAlias("MISSION:", "LOCAL:");
    Game_SetMode(0);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzaiscript_level = Level_Create(nullptr);
    Graph* g = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), fuzzaiscript_level, nullptr));
    LevelQTaskID_Define(&g->task, FUZZAISCRIPT_GRAPH_ID);
    Graph_LoadFile("graphs/graph5.dat", g);
    fuzzaiscript_soldier = FuzzAIScript_Soldier(Vec3d{65536.0, 65536.0, 0.0}, 1);
    fuzzaiscript_other = FuzzAIScript_Soldier(Vec3d{147456.0, 98304.0, 0.0}, 0);
    QTask* brain = Task_Create(HumanAI_Type, reinterpret_cast<QTask*>(fuzzaiscript_soldier), nullptr);
    fuzzaiscript_ai = HumanAI_FromTask(brain);
    if (fuzzaiscript_ai == nullptr) FuzzAIScript_Fail("no brain");
    fuzzaiscript_ai->graphID = FUZZAISCRIPT_GRAPH_ID;
    Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
    fuzzaiscript_ai->FirstUpdate = 1;
    fuzzaiscript_ai->tEyePosition = Vec3d{65536.0, 65536.0, 6758.4};
    Matrix_SetIdentity(&fuzzaiscript_ai->tEyeOrientation);
    HumanAI_SetCurrentNode(fuzzaiscript_ai, 0);
    fuzzaiscript_difficulty = fuzzaiscript_ai->difficulty;
    Script_ForEachSymbol(nullptr, FuzzAIScript_CollectName);
    std::sort(fuzzaiscript_names.begin(), fuzzaiscript_names.end());
    fuzzaiscript_counts.clear();
    for (const std::string& n : fuzzaiscript_names) {
        ScriptSymbol* symbol = nullptr;
        fuzzaiscript_counts.push_back(Script_FindSymbol(n.c_str(), &symbol) ? symbol->size : 0);
    }
    if (fuzzaiscript_names.size() < 69) FuzzAIScript_Fail("AI natives missing");
}

// One argument of a call from two bytes: an integer, a real, a text or an AI constant.
std::string FuzzAIScript_Argument(uint8_t kind, uint8_t value) {
    static const char* const words[] = {"AIEVENT_GUNSHOT", "AIACTIONFLAG_PUSHABLE", "AIEVENT_ALARMON", "\"stand\"",
                                        "\"a_name_much_longer_than_thirty_two_characters\"", "\"\"", "-1", "47"};
    return fuzzai::Argument(kind, value, words, 5);
}

// Every action entry is either free or on the stack, every record free or held by one entry in use.
void FuzzAIScript_Check(HumanAI* ai) {
    const int onStack = HumanAI_CountActions(ai);
    int inUse = 0;
    for (const AIActionEntry& e : ai->actions.entries) inUse += e.inUse ? 1 : 0;
    if (inUse != onStack) FuzzAIScript_Fail("an entry in use off the stack");
    int held = 0;
    for (const AIActionEntry& e : ai->actions.entries) held += (e.inUse && e.record != nullptr) ? 1 : 0;
    if (held + List_Count(&ai->actions.freeRecords) != HUMANAI_ACTIONS) FuzzAIScript_Fail("records lost");
}

// Back to the state of the start: no actions, no order, no reservations, the configuration as it was.
void FuzzAIScript_Reset(HumanAI* ai) {
    HumanAI_ClearAllActions(ai);
    FuzzAIScript_Check(ai);
    if (List_Count(&ai->actions.freeRecords) != HUMANAI_ACTIONS) FuzzAIScript_Fail("records left taken");
    HumanAI_FlushEvents(ai);
    HumanAI_ClearEventPriorities(ai);
    HumanAI_ReleaseNodeReservations(ai);
    AIDetection_ClearDetector(&ai->detector);
    ai->difficulty = fuzzaiscript_difficulty;
    ai->nIdleAnimCount = 0;
    ai->Flags = 0;
    HumanAI_ClearSentEvents();
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzAIScript_Start();
        started = true;
    }
    try {
        HumanAI* ai = fuzzaiscript_ai;
        QTask* other = reinterpret_cast<QTask*>(fuzzaiscript_other);
        const size_t whole = size / FUZZAISCRIPT_RECORD;
        const size_t records = whole < size_t(FUZZAISCRIPT_RECORDS) ? whole : size_t(FUZZAISCRIPT_RECORDS);
        for (size_t r = 0; r < records; r++) {
            const uint8_t* p = data + r * FUZZAISCRIPT_RECORD;
            const size_t which = p[0] % fuzzaiscript_names.size();
            const int32_t registered = fuzzaiscript_counts[which];
            const int count = (p[1] & 0xE0) != 0 && registered >= 0 ? registered : (p[1] & 0x07) % 5;
            std::string call = fuzzaiscript_names[which] + "(";
            for (int a = 0; a < count; a++) {
                if (a > 0) call += ", ";
                call += FuzzAIScript_Argument(uint8_t(p[2 + (a % 3) * 2] ^ uint8_t(a)), p[3 + (a % 3) * 2]);
            }
            call += ")";
            // The run: a creation run, or a run for a queued event of the code the byte picks.
            const uint8_t how = p[7];
            const int32_t code = how % AIEVENT_CODES;
            ListHeader pending;
            List_Init(&pending);
            const AIScriptContext saved = AIScript_Context;
            HumanAIQueuedEvent temporary{};
            temporary.code = code;
            const Vec3d at{65536.0 + double(p[2]) * 512.0, 65536.0 + double(p[3]) * 512.0, 0.0};
            temporary.position = at;
            if (how & 0x80) {
                AIEvent e{};
                e.type = code;
                e.position = &at;
                e.object = other;
                e.source = other;
                if (HumanAIQueuedEvent* entry = HumanAI_QueueEvent(ai, &e)) {
                    List_AddTail(&entry->link, &ai->events.queues[code]);
                }
            } else {
                List_AddHead(&temporary.link, &ai->events.queues[code]);
            }
            AIScript_Context = AIScriptContext{ai, &pending, &ai->events.queues[code], (how & 0x40) ? 1 : -1};
            Script_EvalIntText(call.c_str());
            HumanAI_InstallActions(ai, &pending);
            AIScript_Context = saved;
            if (!(how & 0x80)) List_Remove(&temporary.link);
            HumanAI_DropEvents(ai, code);
            FuzzAIScript_Check(ai);
            if (how & 0x20) HumanAI_UpdateActions(ai);
            FuzzAIScript_Check(ai);
        }
        FuzzAIScript_Reset(ai);
    } catch (const tv::FatalCaught&) {
        FuzzAIScript_Fail("fatal error");
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
