// Fuzz entry: animation trigger scripts (DefineAnimTrigger) run as
// statements, with a trigger type (type 1 by number) that takes a 12-byte
// block parsed from its arguments and records each firing. Every row then
// fires by its key: a row's block is the one it was given, of its size.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/animtrigger.h"
#include "fuzz_live.h"
#include "fuzz_quiet.h"

namespace {

struct Fatal {};
void Quiet(const char*) {}
void AfterFatal(const char*, va_list) { throw Fatal{}; }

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
    volatile int32_t sum = static_cast<const int32_t*>(r->block)[0] + static_cast<const int32_t*>(r->block)[2];
    (void)sum;
}

void Start() {
    PC_SetAllHandlers(nullptr, AfterFatal);  // no one reads warnings: they go unformatted
    PC_SetFatalHandler(Quiet);
    Mem_Init();
    DebugConsole_Init();
    Console_ClearCommandLists();
    Script_Init();
    QTask_Init();
    AnimTrigger_Register();
    g_type = TaskType_Create(0, sizeof(QTask), "FuzzTrigger", QTask_GetTypeID());
    TaskType_SetHandler(g_type, AnimTrigger_GetSizeEvent(), TriggerSize);
    TaskType_SetHandler(g_type, AnimTrigger_GetParseEvent(), TriggerParse);
    TaskType_SetHandler(g_type, AnimTrigger_GetTriggerEvent(), TriggerFire);
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    PC_SetAllHandlers(nullptr, AfterFatal);
    PC_SetFatalHandler(Quiet);
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), "triggers.qsc");
    } catch (const Fatal&) {
        // A 257th trigger: fatal by design.
    }
    if (AnimTrigger_GetCount() > ANIMTRIGGER_MAX) {
        __builtin_trap();
    }
    for (int i = 0; i < AnimTrigger_GetCount(); i++) {
        const AnimTriggerRow* row = AnimTrigger_GetRow(i);
        if ((row->taskType == g_type) != (row->parameters != nullptr)) {
            __builtin_trap();  // only the type with a size has a block, and it always has one
        }
        Vec3d point{1, 2, 3};
        AnimTrigger_Fire(row->key, nullptr, &point);
    }
    // The rows (and their blocks) go with the registration; the type's handlers come back with it.
    AnimTrigger_Unregister();
    AnimTrigger_Register();
    TaskType_SetHandler(g_type, AnimTrigger_GetSizeEvent(), TriggerSize);
    TaskType_SetHandler(g_type, AnimTrigger_GetParseEvent(), TriggerParse);
    TaskType_SetHandler(g_type, AnimTrigger_GetTriggerEvent(), TriggerFire);
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
