// One simulation step of a level's logic objects built without script
// files: 500 of them (100 edit variables counting, 100 conditional
// containers switching their child in and out every second, 20 sequences
// of five commands moving on every step, 100 mission timers counting down,
// half of them paused, and 100 objective sets of eight objectives) run
// under one container, beside two references from the same run: the same
// number of tasks whose Run does nothing (the dispatch floor) and the same
// number of expression evaluations made directly (the expression floor).
// The memory manager's allocation count over the timed steps is reported:
// a step allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "bench_start.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/conditionalcontainer.h"
#include "game/missionobjectives.h"
#include "game/sequencecommand.h"
#include "menu_setup.h"
#include "menus/editvariable.h"
#include "menus/missiontimer.h"
#include "world/qobj.h"
#include "world/worldorigin.h"

namespace {

constexpr int LOGICBENCH_GROUP = 100;
constexpr int LOGICBENCH_OBJECTS = 500;

void LogicBench_SetText(char** field, const char* text) {
    size_t n = std::strlen(text);
    *field = static_cast<char*>(Mem_Alloc(1, n + 1));
    std::memcpy(*field, text, n + 1);
}

void LogicBench_Update(QTask* task) {
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
}

struct LogicBench {
    bool ok = false;
    QTask* level = nullptr;      // the 500 logic objects
    QTask* floor = nullptr;      // 500 tasks that do nothing
    LevelExpression probe;       // an expression of the kind the objects evaluate
    int nextId = 100;

    int NewId(QTask* task) {
        LevelQTaskID_Define(task, nextId);
        return nextId++;
    }

    LogicBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchlogic");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        level = Container_New(nullptr);
        floor = Container_New(nullptr);
        char text[160];
        // The clocks the other objects read.
        for (int i = 0; i < LOGICBENCH_GROUP; i++) {
            EditVariable* v = reinterpret_cast<EditVariable*>(Task_Create(EditVariable_Type, level, nullptr));
            NewId(&v->base.task);
            // 100 counts the steps, 101 runs 0 to 59 round, the others follow 101 up and down.
            const char* add = i == 0   ? "1"
                              : i == 1 ? "EditVariable_101.nValue >= 59 ? -59 : 1"
                                       : "EditVariable_101.nValue < 30 ? 1 : -1";
            LogicBench_SetText(&v->add.source, add);
            LogicBench_SetText(&v->sub.source, "");
            LogicBench_Update(&v->base.task);
        }
        for (int i = 0; i < LOGICBENCH_GROUP; i++) {
            ConditionalContainer* c =
                reinterpret_cast<ConditionalContainer*>(Task_Create(ConditionalContainer_Type, level, nullptr));
            NewId(&c->container.task);
            LogicBench_SetText(&c->condition.source, "EditVariable_101.nValue < 30");
            LogicBench_SetText(&c->runAtStart.source, "EditVariable_102.nValue = EditVariable_102.nValue + 1");
            LogicBench_SetText(&c->runAtStop.source, "");
            DynCubeObj* child = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, &c->container.task, nullptr));
            child->obj.radius = 1.0f;
            LogicBench_Update(&c->container.task);
        }
        for (int s = 0; s < LOGICBENCH_GROUP / 5; s++) {
            QTask* group = Container_New(level);
            for (int i = 0; i < 5; i++) {
                SequenceCommand* c = reinterpret_cast<SequenceCommand*>(Task_Create(SequenceCommand_Type, group, nullptr));
                NewId(&c->task);
                LogicBench_SetText(&c->isRunExpr.source, "EditVariable_100.nValue >= 0");
                LogicBench_SetText(&c->runExpr.source, "EditVariable_103.nValue = EditVariable_100.nValue");
                LogicBench_SetText(&c->isNextExpr.source, "1");
                LogicBench_SetText(&c->nextExpr.source, "SequenceCommand_SetCommand(SEQUENCECOMMAND_NEXT)");
                LogicBench_Update(&c->task);
            }
        }
        for (int i = 0; i < LOGICBENCH_GROUP; i++) {
            MissionTimer* t = reinterpret_cast<MissionTimer*>(Task_Create(MissionTimer_Type, level, nullptr));
            NewId(&t->task);
            t->timeInSeconds = 3600.0f;
            LogicBench_SetText(&t->startExpr.source, "EditVariable_100.nValue >= 1");
            LogicBench_SetText(&t->pauseExpr.source, i % 2 == 0 ? "0" : "EditVariable_100.nValue > 0");
            LogicBench_Update(&t->task);
        }
        for (int i = 0; i < LOGICBENCH_GROUP; i++) {
            DefineComputerObjective* set =
                reinterpret_cast<DefineComputerObjective*>(Task_Create(DefineComputerObjective_Type, level, nullptr));
            NewId(&set->task);
            LogicBench_SetText(&set->validExpr.source, i == 0 ? "" : "EditVariable_100.nValue < 0");
            for (int n = 0; n < COMPUTEROBJECTIVE_COUNT; n++) {
                std::snprintf(text, sizeof(text), "EditVariable_100.nValue > %d", 100 * n);
                LogicBench_SetText(&set->objectives[n].completeExpr.source, text);
                LogicBench_SetText(&set->objectives[n].failedExpr.source, "0");
            }
            LogicBench_Update(&set->task);
        }
        for (int i = 0; i < LOGICBENCH_OBJECTS; i++) {
            Task_Create(QTask_GetTypeID(), floor, nullptr);
        }
        LevelExpression_Init(&probe);
        LogicBench_SetText(&probe.source, "EditVariable_101.nValue < 30");
        LevelExpression_Compile(&probe, level);
        // The first steps start the timers and make their clocks.
        for (int i = 0; i < 4; i++) Task_RunChildren(level);
        ok = true;
    }
};

LogicBench& TheLogicBench() {
    static LogicBench bench;
    return bench;
}

// One step of the 500 logic objects.
void BM_LogicObjectsStep(benchmark::State& state) {
    LogicBench& b = TheLogicBench();
    if (!b.ok) {
        state.SkipWithError("the start-up failed");
        return;
    }
    EditVariable* clock = reinterpret_cast<EditVariable*>(LevelQTaskID_GetTask(100));
    const int32_t clockBefore = clock->value;
    const uint64_t allocations = Mem_GetAllocCount();
    for (auto _ : state) {
        Task_RunChildren(b.level);
    }
    state.counters["allocations"] = static_cast<double>(Mem_GetAllocCount() - allocations);
    // The clock advances once a step: the objects did run their expressions.
    state.counters["clock_steps"] = static_cast<double>(clock->value - clockBefore) / static_cast<double>(state.iterations());
    // Every object's expressions compiled (an expression that did not would be skipped, and cheap).
    int invalid = 0;
    for (QTask* t = Task_GetFirstChild(b.level); t != nullptr; t = Task_GetNextSibling(t)) {
        if (t->type == EditVariable_Type) {
            invalid += !LevelExpression_IsValid(&reinterpret_cast<EditVariable*>(t)->add);
        } else if (t->type == ConditionalContainer_Type) {
            invalid += !LevelExpression_IsValid(&reinterpret_cast<ConditionalContainer*>(t)->condition);
        } else if (t->type == MissionTimer_Type) {
            invalid += !LevelExpression_IsValid(&reinterpret_cast<MissionTimer*>(t)->pauseExpr);
        }
    }
    state.counters["invalid"] = invalid;
    state.counters["objects"] = LOGICBENCH_OBJECTS;
}
BENCHMARK(BM_LogicObjectsStep)->Unit(benchmark::kMicrosecond);

// Reference: Run sent to 500 tasks that have no Run handler.
void BM_LogicObjectsDispatchFloor(benchmark::State& state) {
    LogicBench& b = TheLogicBench();
    if (!b.ok) {
        state.SkipWithError("the start-up failed");
        return;
    }
    for (auto _ : state) {
        Task_RunChildren(b.floor);
    }
}
BENCHMARK(BM_LogicObjectsDispatchFloor)->Unit(benchmark::kMicrosecond);

// Reference: 500 evaluations of one compiled expression of the kind the objects use.
void BM_LogicObjectsExpressionFloor(benchmark::State& state) {
    LogicBench& b = TheLogicBench();
    if (!b.ok) {
        state.SkipWithError("the start-up failed");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < LOGICBENCH_OBJECTS; i++) sum += LevelExpression_Evaluate(&b.probe, b.level);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LogicObjectsExpressionFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
