// Fuzz entry: animation trigger scripts (DefineAnimTrigger) run as
// statements, with a trigger type (TASKTYPE_FUZZTRIGGER) that takes a 12-byte
// block parsed from its arguments and records each firing. Every row then
// fires by its key: a row's block is the one it was given, of its size.
// The program starts once through its own start-up lists in a private
// folder, its own trigger types (TASKTYPE_ANIMSOUND) with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/mem.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/animtrigger.h"
#include "fuzz_live.h"
#include "fuzz_quiet.h"

namespace {

constexpr int32_t kBlockSize = 12;
uint16_t g_type = 0;

void TriggerSize(QTask*, void* data) { *static_cast<int32_t*>(data) = kBlockSize; }
// Reads an int, a real and a text (as a script's own trigger type would) from where the row's parameters start.
void TriggerParse(QTask*, void* data) {
    AnimTriggerParseRecord* r = static_cast<AnimTriggerParseRecord*>(data);
    int32_t* block = static_cast<int32_t*>(r->block);
    block[0] = Script_GetIntArg(r->first, r->args);
    const double real = Script_GetRealArg(r->first + 1, r->args);
    block[1] = real > -2147483648.0 && real < 2147483647.0 ? static_cast<int32_t>(real) : 0;
    char text[8];
    Script_GetStringArg(r->first + 2, r->args, text, sizeof(text));
    block[2] = text[0];
}
// A firing reaches its row's block whole.
void TriggerFire(QTask*, void* data) {
    const AnimTriggerFireRecord* r = static_cast<const AnimTriggerFireRecord*>(data);
    if (r->block == nullptr || Mem_GetUserSize(r->block) != size_t(kBlockSize)) {
        __builtin_trap();
    }
    // Read the block's first and last values (summed wide: the int may be any).
    volatile int64_t sum = int64_t{static_cast<const int32_t*>(r->block)[0]} + static_cast<const int32_t*>(r->block)[2];
    (void)sum;
}

// The three events' handlers of every type as the start-up left them (the
// program's own trigger types and the entry's), put back after each input's
// re-registration has emptied the table.
QTaskHandler g_handlers[3][QTASK_MAX_TYPES];

uint16_t EventOf(int which) {
    return which == 0 ? AnimTrigger_GetSizeEvent() : which == 1 ? AnimTrigger_GetParseEvent()
                                                                 : AnimTrigger_GetTriggerEvent();
}

void Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_animtrigger");
    Script_SetMessageHandler(nullptr, nullptr);
    g_type = TaskType_Create(0, sizeof(QTask), "FuzzTrigger", QTask_GetTypeID());
    TaskType_SetHandler(g_type, AnimTrigger_GetSizeEvent(), TriggerSize);
    TaskType_SetHandler(g_type, AnimTrigger_GetParseEvent(), TriggerParse);
    TaskType_SetHandler(g_type, AnimTrigger_GetTriggerEvent(), TriggerFire);
    Script_RegisterIntConstant("TASKTYPE_FUZZTRIGGER", g_type);
    for (int which = 0; which < 3; which++) {
        for (int type = 0; type < QTASK_MAX_TYPES; type++) {
            g_handlers[which][type] = QTaskHandlerTable[EventOf(which)][type];
        }
    }
}

// Empties the table: the rows (and their blocks) go with the registration; the handlers come back with it.
void Reregister() {
    AnimTrigger_Unregister();
    AnimTrigger_Register();
    for (int which = 0; which < 3; which++) {
        for (int type = 0; type < QTASK_MAX_TYPES; type++) {
            QTaskHandlerTable[EventOf(which)][type] = g_handlers[which][type];
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), "triggers.qsc");
    } catch (const tv::FatalCaught&) {
        // A 257th trigger: fatal by design.
    }
    if (AnimTrigger_GetCount() > ANIMTRIGGER_MAX) {
        __builtin_trap();
    }
    for (int i = 0; i < AnimTrigger_GetCount(); i++) {
        const AnimTriggerRow* row = AnimTrigger_GetRow(i);
        const bool sized = TaskType_IsDefined(row->taskType) &&
                           QTask_GetHandler(AnimTrigger_GetSizeEvent(), row->taskType) != nullptr;
        if ((row->taskType == g_type && row->parameters == nullptr) || (!sized && row->parameters != nullptr)) {
            __builtin_trap();  // only a type with a size has a block, and the entry's always has one
        }
        Vec3d point{1, 2, 3};
        AnimTrigger_Fire(row->key, nullptr, &point);
    }
    Reregister();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
