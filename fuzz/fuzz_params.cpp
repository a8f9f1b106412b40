// Fuzz entry: random text as the arguments of a native that reads them into
// a field of every parameter type in turn (each read bounded by its field,
// fields placed at the end of their own heap blocks so that any overrun is
// seen) and prints every field. For the field the first byte picks, it
// checks that a printed value reads back to the same value (bit for bit,
// texts of any length and non-finite reals included) and prints the same
// again. The rest of the input is the argument text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/qtask.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "world/animtask.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {


constexpr int PRINT_ROOM = 1 << 15;

ParamEnumeration g_enumeration;

// One field per type: the bytes of its largest form at the end of a block
// of exactly that size, so that a read past the field leaves the block.
struct TypedField {
    int type;
    size_t size;
    std::vector<unsigned char>* storage;
    ParamListEntry entry;
    char expressionBuffer[64];
};

// Never destroyed, so that the fields stay reachable until the process ends.
std::vector<TypedField>& g_fields = *new std::vector<TypedField>();
int g_readingType = -1;  // -1: the native reads into every field

size_t FieldSize(int type) {
    int fixed = ParamType_GetFixedStringSize(type);
    if (fixed > 0) {
        return static_cast<size_t>(fixed);
    }
    // Types whose size depends on the value (texts by pointer) hold a pointer.
    if (ParamType_DerivesFrom(type, ParamType_GetVarString()) ||
        ParamType_DerivesFrom(type, ParamType_GetLevelExpression())) {
        return sizeof(char*);
    }
    int32_t size = Param_GetSize(type, nullptr);
    return size > 0 ? static_cast<size_t>(size) : 1;
}

void ResetField(TypedField& f) {
    if (ParamType_DerivesFrom(f.type, ParamType_GetVarString())) {
        char* text;
        std::memcpy(&text, f.storage->data(), sizeof(text));
        if (text != nullptr) {
            Mem_Free(text);
        }
    }
    // One memset: a byte-by-byte fill of the larger fields (instrumented for
    // coverage like any loop here) was most of an input's time.
    std::memset(f.storage->data(), 0, f.storage->size());
    if (ParamType_DerivesFrom(f.type, ParamType_GetLevelExpression())) {
        std::memset(f.expressionBuffer, 'x', sizeof(f.expressionBuffer) - 1);
        f.expressionBuffer[sizeof(f.expressionBuffer) - 1] = '\0';
        char* p = f.expressionBuffer;
        std::memcpy(f.storage->data(), &p, sizeof(p));
    }
}

void ReadInto(TypedField& f, ScriptCallContext* ctx) {
    ParamCursor cursor = {0, ctx, "fuzz.qsc", 1, &f.entry};
    try {
        Param_Read(f.type, &cursor, f.storage->data());
    } catch (const tv::FatalCaught&) {
        // Too few arguments: the field stays as it was.
    }
    if (cursor.index < 0 || cursor.index > Script_GetArgCount(ctx) + 0) {
        // A read handler moved the cursor past the arguments it may use.
        if (cursor.index > Script_GetArgCount(ctx)) {
            __builtin_trap();
        }
    }
}

ScriptValue* NativeReadAll(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    for (TypedField& f : g_fields) {
        if (g_readingType < 0 || g_readingType == f.type) {
            ReadInto(f, ctx);
        }
    }
    return Script_SetIntValue(result, 0);
}

std::string PrintField(TypedField& f) {
    // One buffer for every print (a fresh 32 KiB block each time costs more than the print).
    static std::vector<char> out(PRINT_ROOM + 1);
    std::memset(out.data(), '\x7f', out.size());
    Param_Print(f.type, &f.entry, f.storage->data(), 1, out.data(), PRINT_ROOM);
    if (out[PRINT_ROOM] != '\x7f' || std::memchr(out.data(), '\0', PRINT_ROOM) == nullptr) {
        __builtin_trap();
    }
    return std::string(out.data());
}

// The saved-state types read with the shape their list entry gives them (an
// element list, a field list, a byte count), which only code supplies; the
// state-record entry reads them through real lists.
bool IsSavedStateType(int type) {
    for (const char* name : {"SerializeList", "SerializeArray", "SerializeStruct", "SerializeQTaskRef"}) {
        if (type == ParamType_Find(name)) {
            return true;
        }
    }
    return false;
}

void Start() {
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT | tv::ENGINE_TASKS);
    tv::Engine_Start(tv::ENGINE_PARAMS);
    AnimData_Register();
    Script_RegisterIntConstant("AMMO_ID_A", 1);
    Script_RegisterIntConstant("AMMO_ID_B", 2);
    Script_RegisterIntFunction("R", NativeReadAll, -1);
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Enumeration_Init(&g_enumeration, EnumParam_AllScriptConstants);
    Enumeration_AddPattern(&g_enumeration, "AMMO_ID_.*");
    g_fields.reserve(PARAM_MAX_TYPES);
    for (int type = 0; type < PARAM_MAX_TYPES; type++) {
        if (ParamType_GetHandler(type, Param_GetReadEvent()) == nullptr || IsSavedStateType(type)) {
            continue;
        }
        TypedField f{};
        f.type = type;
        f.size = FieldSize(type);
        f.storage = new std::vector<unsigned char>(f.size);
        f.entry = {0, type, EnumParam_IsTextType(type) || type > ParamType_GetReal32x9Exact() ? &g_enumeration : nullptr,
                   7, "Field"};
        g_fields.push_back(f);
        ResetField(g_fields.back());
    }
    // A longer text type read into a shorter field: the entry names the field.
    TypedField cut{};
    cut.type = ParamType_GetString256();
    cut.size = 16;
    cut.storage = new std::vector<unsigned char>(16);
    cut.entry = {0, ParamType_GetString16(), nullptr, 7, "Cut"};
    g_fields.push_back(cut);
}

// The field's value as its get handler copies it out (texts: the text), so
// that two readings compare by value whatever pointers they hold.
std::string ValueOf(TypedField& f) {
    int32_t size = Param_GetSize(f.type, f.storage->data());
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    void* destination = out.data();
    ParamType_CallHandler(f.type, Param_GetGetEvent(), f.storage->data(), &destination);
    return out;
}

// Types whose printed form is a value to read back. A level expression is
// written unquoted as the expression it holds, and the cut field prints
// through a longer type than the field it reads into: neither is a saved form.
bool RoundTrips(const TypedField& f) {
    return !ParamType_DerivesFrom(f.type, ParamType_GetLevelExpression()) && f.entry.type == f.type;
}

// Reads a printed value into the field as an object file holds it: the
// call re-flowed into lines that the script reader takes whole.
void ReadPrinted(TypedField& f, const std::string& printed) {
    ObjText line;
    ObjText spare;
    ObjText_Init(&line, static_cast<int32_t>(printed.size()) + 16);
    ObjText_Init(&spare, 16);
    ObjText_Append(&line, "R(");
    ObjText_Append(&line, printed.c_str());
    ObjText_Append(&line, ")");
    Task_WrapParameterLine(&line, 2, &spare);
    ResetField(f);
    g_readingType = f.type;
    try {
        Script_EvalIntText(line.data);
    } catch (const tv::FatalCaught&) {
        std::fprintf(stderr, "%s: '%s' does not read back\n", ParamType_GetName(f.type), printed.c_str());
        __builtin_trap();
    }
    g_readingType = -1;
    ObjText_Free(&line);
    ObjText_Free(&spare);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    if (size == 0) {
        return 0;
    }
    size_t checked = data[0] % g_fields.size();
    std::string args(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text = "R(" + std::string(args.c_str()) + ")";
    for (TypedField& f : g_fields) {
        ResetField(f);
    }
    g_readingType = -1;
    try {
        Script_EvalIntText(text.c_str());
    } catch (const tv::FatalCaught&) {
    }
    for (TypedField& f : g_fields) {
        PrintField(f);
    }
    // One field's round trip per input: each reading parses a script call.
    if (TypedField& f = g_fields[checked]; RoundTrips(f)) {
        // What the input made need not be a saved value (an orientation no
        // angles build): the first reading of its printed form is one, and
        // from there printing and reading change nothing.
        std::string printed = PrintField(f);
        ReadPrinted(f, printed);
        std::string value = ValueOf(f);
        std::string again = PrintField(f);
        ReadPrinted(f, again);
        std::string reread = ValueOf(f);
        std::string third = PrintField(f);
        if (reread != value || third != again) {
            std::fprintf(stderr, "%s: '%s' read back as '%s'\n", ParamType_GetName(f.type), again.c_str(),
                         third.c_str());
            __builtin_trap();
        }
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    // Every block a read allocated belongs to a field that the next input
    // resets: the count of live blocks does not grow from input to input.
    static int baseline = -1;
    for (TypedField& f : g_fields) {
        ResetField(f);
    }
    if (baseline < 0) {
        baseline = Mem_GetLiveCount();
    } else if (Mem_GetLiveCount() > baseline) {
        std::fprintf(stderr, "live blocks grew from %d to %d\n", baseline, Mem_GetLiveCount());
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
