// Shared by the squad fuzz entries: the program started once through its own
// start-up lists in a private folder holding mission 6's navigation graph,
// a level with that graph (id 6), a squad (id 40) of three riflemen with
// their brains on the graph's nodes beside an enemy soldier (id 50, team 0),
// made once (the soldiers' first steps take what they keep for good), and
// the squad's state as written after its first step, compiled once, which
// running brings back before each input: its states, targets, voices and
// queued events go. Mission files (the squad's script) live on RAM:, so an
// input never touches the disk.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "core/serialize.h"
#include "script/script_load.h"
#include "script/serialize_load.h"
#include "fatal_guard.h"
#include "fuzz_aisoldier.h"
#include "fuzz_gamefolder.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "world/cubeworld.h"

namespace fuzzsquad {

constexpr int GRAPH_ID = 6;
constexpr int SQUAD_ID = 40;
constexpr int ENEMY_ID = 50;
constexpr int MEMBERS = 3;

struct Tree {
    QTask* squadTask = nullptr;
    AISquad* squad = nullptr;
    HumanSoldier* enemy = nullptr;
};

inline QTask*& Level() {
    static QTask* level = nullptr;
    return level;
}

[[noreturn]] inline void Fail(const char* entry, const char* what) {
    std::fprintf(stderr, "%s: %s\n", entry, what);
    __builtin_trap();
}

inline void Start(const char* folder) {
    const std::filesystem::path graph = std::filesystem::path(TV_SOURCE_DIR) / "data/missions/m06/graphs/graph6.dat";
    fuzzfolder::Make(folder);
    std::filesystem::create_directories("graphs");
    std::filesystem::copy_file(graph, "graphs/graph6.dat", std::filesystem::copy_options::overwrite_existing);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    File_RegisterAlias("MISSION:", "RAM:mission/");
    Game_SetMode(0);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    Level() = Level_Create(nullptr);
    Graph* g = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), Level(), nullptr));
    LevelQTaskID_Define(&g->task, GRAPH_ID);
    Graph_LoadFile("graphs/graph6.dat", g);
    if (AISquad_Type == QTASK_TYPE_UNDEFINED) Fail(folder, "no squad type");
}

// The squad as a level file makes it: its soldiers as children, its script
// loaded ("AI/Squad_40.qsc" when the entry wrote one), its members found.
inline Tree Build() {
    Tree t;
    t.squadTask = Task_Create(AISquad_Type, Level(), nullptr);
    LevelQTaskID_Define(t.squadTask, SQUAD_ID);
    // Three riflemen on the nodes 6, 7 and 12 (4 m apart, west of the wall).
    const Vec3d posts[MEMBERS] = {{65536.0, 81920.0, 0.0}, {81920.0, 81920.0, 0.0}, {65536.0, 98304.0, 0.0}};
    const int nodes[MEMBERS] = {6, 7, 12};
    for (int m = 0; m < MEMBERS; m++) {
        HumanSoldier* s = fuzzai::Soldier(t.squadTask, posts[m], 1);
        QTask* brain = Task_Create(HumanAI_Type, reinterpret_cast<QTask*>(s), nullptr);
        HumanAI* ai = HumanAI_FromTask(brain);
        if (ai == nullptr) Fail("fuzz_squad", "no brain");
        ai->graphID = GRAPH_ID;
        Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
        ai->FirstUpdate = 1;
        ai->tEyePosition = Vec3d{posts[m].x, posts[m].y, 6758.4};
        Matrix_SetIdentity(&ai->tEyeOrientation);
        HumanAI_SetCurrentNode(ai, nodes[m]);
    }
    t.enemy = fuzzai::Soldier(Level(), Vec3d{147456.0, 98304.0, 0.0}, 0);
    LevelQTaskID_Define(reinterpret_cast<QTask*>(t.enemy), ENEMY_ID);
    Task_SendEvent(t.squadTask, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEvent(t.squadTask, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
    t.squad = AISquad_FromTask(t.squadTask);
    if (t.squad == nullptr) Fail("fuzz_squad", "no squad");
    return t;
}

// The squad made once, run one step and written to "RAM:squad_start.qsc";
// that file's text and its program, compiled once as a restore compiles it.
inline Tree& Shared() {
    static Tree tree;
    return tree;
}
inline std::string& StartText() {
    static std::string text;
    return text;
}
inline ScriptProgram*& StartProgram() {
    static ScriptProgram* program = nullptr;
    return program;
}
inline void Reset(Tree* t) { Serialize_RunLoaded(StartProgram(), t->squadTask); }

// A few whole squad steps (its run handler then its soldiers'), each ended
// as the game ends a step: the runs its tasks put off are done.
inline void Steps(Tree* t, int steps) {
    for (int i = 0; i < steps; i++) {
        Task_SendEvent(t->squadTask, QTASK_EVENT_RUN, nullptr);
        RunDelayed_Flush();
    }
}

inline void MakeShared() {
    Shared() = Build();
    Steps(&Shared(), 1);
    Serialize_Serialize("RAM:squad_start.qsc", Shared().squadTask);
    size_t size = 0;
    void* bytes = File_Load("RAM:squad_start.qsc", &size);
    if (bytes == nullptr) Fail("fuzz_squad", "no start state");
    StartText().assign(static_cast<const char*>(bytes), size);
    File_Free(bytes);
    // Compiled to an image (on RAM:) the way the program compiles its scripts:
    // the reset then runs it instead of reading its text again each time.
    const int compile = App_GetCompileScripts();
    App_SetCompileScripts(1);
    Serialize_BeginRestricted();
    StartProgram() = Script_Load("RAM:squad_start.qsc");
    Serialize_EndRestricted();
    App_SetCompileScripts(compile);
    if (StartProgram() == nullptr) Fail("fuzz_squad", "start state does not compile");
    // The compiled state must restore what its text wrote.
    Reset(&Shared());
    Serialize_Serialize("RAM:squad_check.qsc", Shared().squadTask);
    bytes = File_Load("RAM:squad_check.qsc", &size);
    const bool same = bytes != nullptr && std::string(static_cast<const char*>(bytes), size) == StartText();
    if (bytes != nullptr) File_Free(bytes);
    File_Delete("RAM:squad_check.qsc");
    if (!same) Fail("fuzz_squad", "the compiled start state does not restore the squad as written");
    // The mission's AI folder, made here rather than by the first input's script.
    FileHandle* probe = File_Open("w", "MISSION:AI/probe.qsc");
    if (probe != nullptr) File_Close(probe);
    File_Delete("MISSION:AI/probe.qsc");
}

}  // namespace fuzzsquad
