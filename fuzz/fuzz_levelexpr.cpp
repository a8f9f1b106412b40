// Fuzz entry: random text as the source of a level expression of a task with
// a level task id, among tasks with ids and per-instance variables;
// compiled, evaluated, checked against deleting a task it may name, and
// evaluated again. Malformed text must evaluate to 0 without a report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/qtask.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {

int g_reports = 0;
void FuzzScriptReport(const char*, void*) { g_reports++; }

uint16_t g_type;
QTask* g_root;
int32_t g_isRun = 1;

void Start() {
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT | tv::ENGINE_TASKS);
    tv::Engine_Start(tv::ENGINE_PARAMS);
    Script_SetErrorHandler(FuzzScriptReport, nullptr);
    Script_SetWarningHandler(FuzzScriptReport, nullptr);
    // The one native that would change the warning level from inside an expression.
    Script_RemoveSymbol("_Script_SetWarningLevel");
    g_type = TaskType_Create(0, sizeof(QTask), "T", QTask_GetTypeID());
    g_root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* self = Task_Create(g_type, g_root, nullptr);
    LevelQTaskID_Define(self, 5);
    Script_RegisterIntVariable("T_5.isRun", &g_isRun);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    // Tasks the text may name: ids 1, 12 and 4095, with a variable each.
    QTask* others[3];
    const int ids[3] = {1, 12, 4095};
    for (int i = 0; i < 3; i++) {
        others[i] = Task_Create(g_type, g_root, nullptr);
        LevelQTaskID_Define(others[i], ids[i]);
    }
    int32_t other = 2;
    Script_RegisterIntVariable("T_12.isRun", &other);

    std::string source(reinterpret_cast<const char*>(data), size);
    LevelExpression e;
    LevelExpression_Init(&e);
    e.source = static_cast<char*>(Mem_Alloc(1, std::strlen(source.c_str()) + 1));
    std::strcpy(e.source, source.c_str());
    QTask* self = LevelQTaskID_GetTask(5);
    g_reports = 0;
    try {
        double first = LevelExpression_Evaluate(&e, self);
        if (e.compiled == nullptr && first != 0.0) {
            __builtin_trap();
        }
        if (e.referenceCount < 0 || e.referenceCount > LEVELEXPRESSION_MAX_REFS) {
            __builtin_trap();
        }
        Script_RemoveSymbol("T_12.isRun");
        Task_Delete(others[1]);
        others[1] = nullptr;
        LevelExpression_Evaluate(&e, self);
        if (e.referenceCount > 0) {
            for (int i = 0; i < e.referenceCount; i++) {
                if (QTaskRef_GetTask(e.references[i]) == nullptr) {
                    __builtin_trap();  // a reference to a gone task survived the check
                }
            }
        }
    } catch (const tv::FatalCaught&) {
        // A fatal error while evaluating a level expression is a finding.
        __builtin_trap();
    }
    // Parsing and evaluating are silent.
    if (g_reports != 0 || Script_GetErrorFlag() != 0) {
        __builtin_trap();
    }
    LevelExpression_Free(&e);
    for (QTask* t : others) {
        if (t != nullptr) {
            Task_Delete(t);
        }
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
