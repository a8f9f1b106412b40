// Fuzz entry: random patrol command lists through start and advance. The
// input is a start index (a signed byte), a number of advances and one byte
// per command (its low four bits the command, -2 to 13 so that values the
// update resets occur; the next three bits a condition expression from a
// small table). A PatrolPath with those PatrolPathCommand children is made
// and updated as a level load does, the real cursor is started and advanced,
// and each result is checked against a model of the walk over command
// indexes: the command it lands on, the loop marker, NULL results, and the
// fatal report of two ENDs in a row. Nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/startup.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/patrolpath.h"

namespace {

constexpr int PATROLFUZZ_PATH_ID = 70;
constexpr size_t PATROLFUZZ_MAX_COMMANDS = 64;
constexpr int PATROLFUZZ_MAX_ADVANCES = 96;
constexpr const char* PATROLFUZZ_EXPRESSIONS[8] = {"", "1", "0.5", "256", "-1", "1 +", "0", "2 * 3"};
constexpr bool PATROLFUZZ_HOLDS[8] = {false, true, false, false, true, false, false, true};

// The model's cursor: command indexes, -1 for none.
struct PatrolModel {
    std::vector<int32_t> commands;
    int current = -1;
    int marker = -1;
    bool fatal = false;
    int Count() const { return static_cast<int>(commands.size()); }
    bool IsEnd(int i) const { return i >= 0 && commands[static_cast<size_t>(i)] == PATROLPATHCOMMAND_END; }

    void Start(int start) {
        marker = -1;
        for (int i = 0; i < start && i < Count(); i++) {
            if (IsEnd(i)) marker = i;
        }
        current = start >= 0 && start < Count() ? start : -1;
        if (IsEnd(current)) {
            current = current + 1 < Count() ? current + 1 : (marker >= 0 ? marker : 0);
        }
    }
    // The index the advance returns, or -1 for NULL.
    int Next() {
        int candidate = current >= 0 && current + 1 < Count() ? current + 1 : (marker >= 0 ? marker : 0);
        if (!IsEnd(candidate)) {
            current = candidate;
            return candidate;
        }
        if (candidate == marker) return -1;
        current = marker = candidate;
        if (candidate + 1 >= Count()) return -1;
        if (IsEnd(candidate + 1)) {
            fatal = true;
            return -1;
        }
        current = candidate + 1;
        return current;
    }
};

void PatrolFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_patrol");
    App_StartProfile(APP_PROFILE_TOOL);
}

void PatrolFuzz_SetText(char** field, const char* text) {
    size_t n = 0;
    while (text[n] != '\0') n++;
    *field = static_cast<char*>(Mem_Alloc(1, n + 1));
    for (size_t i = 0; i <= n; i++) (*field)[i] = text[i];
}

int PatrolFuzz_IndexOf(const std::vector<PatrolPathCommand*>& tasks, const PatrolPathCommand* command) {
    for (size_t i = 0; i < tasks.size(); i++) {
        if (tasks[i] == command) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        PatrolFuzz_Start();
        started = true;
    }
    if (size < 2) return 0;
    tv::FatalGuard_InstallQuiet();
    const int start = static_cast<int8_t>(data[0]);
    const int advances = data[1] % (PATROLFUZZ_MAX_ADVANCES + 1);
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* pathTask = Task_Create(PatrolPath_Type, root, nullptr);
    LevelQTaskID_Define(pathTask, PATROLFUZZ_PATH_ID);
    PatrolModel model;
    std::vector<PatrolPathCommand*> tasks;
    std::vector<int> expressions;
    for (size_t i = 2; i < size && tasks.size() < PATROLFUZZ_MAX_COMMANDS; i++) {
        PatrolPathCommand* c = reinterpret_cast<PatrolPathCommand*>(Task_Create(PatrolPathCommand_Type, pathTask, nullptr));
        c->command = static_cast<int32_t>(data[i] & 0x0F) - 2;
        c->parameter = static_cast<int32_t>(tasks.size());
        const int expression = (data[i] >> 4) & 7;
        if (expression != 0) PatrolFuzz_SetText(&c->expression.source, PATROLFUZZ_EXPRESSIONS[expression]);
        Task_SendEvent(&c->task, Param_GetUpdateInternalDataEvent(), nullptr);
        const int32_t kept = c->command >= PATROLPATHCOMMAND_NONE && c->command <= PATROLPATHCOMMAND_LAST ? c->command
                                                                                                          : -1;
        if (c->command != kept || PatrolPathCommand_TestCondition(c) != PATROLFUZZ_HOLDS[expression]) {
            __builtin_trap();
        }
        model.commands.push_back(kept);
        tasks.push_back(c);
        expressions.push_back(expression);
    }
    Task_SendEvent(pathTask, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEventNoArg(pathTask, QTask_GetUpdateInternalDataAfterLoadEvent());

    PatrolPathCursor cursor{};
    PatrolPath_Start(&cursor, PATROLFUZZ_PATH_ID, start);
    if (tasks.empty()) {
        if (cursor.path != nullptr || PatrolPath_NextCommand(&cursor) != nullptr) __builtin_trap();
    } else {
        model.Start(start);
        if (cursor.path != reinterpret_cast<PatrolPath*>(pathTask) ||
            PatrolFuzz_IndexOf(tasks, cursor.current) != model.current || cursor.byte1 != 1) {
            __builtin_trap();
        }
        try {
            for (int step = 0; step < advances; step++) {
                const int expected = model.Next();
                PatrolPathCommand* next = PatrolPath_NextCommand(&cursor);
                if (model.fatal) __builtin_trap();  // the real walk should have reported it
                if (PatrolFuzz_IndexOf(tasks, next) != expected ||
                    PatrolFuzz_IndexOf(tasks, cursor.current) != model.current ||
                    PatrolFuzz_IndexOf(tasks, cursor.loopMarker) != model.marker) {
                    __builtin_trap();
                }
                if (next != nullptr && next->command == PATROLPATHCOMMAND_END) __builtin_trap();
            }
        } catch (const tv::FatalCaught&) {
            if (!model.fatal) __builtin_trap();
        }
    }
    Task_Delete(root);
    LevelQTaskID_ClearDefinedFlag(PATROLFUZZ_PATH_ID);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
