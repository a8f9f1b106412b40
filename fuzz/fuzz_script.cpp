// Fuzz entry: arbitrary text through the lexer, the expression parser, the
// three evaluators and, as statements, through the tree interpreter with a
// bound on loop passes so that endless loops end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/pc_error.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {


int32_t g_x, g_y;
int16_t g_short;
int8_t g_byte;
double g_real;
char g_text[8];

// Reads its arguments in every type, some twice.
ScriptValue* NativeAll(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    char buffer[16];
    uint32_t sum = 0;  // wraps, as script integers do
    for (int i = 0; i < Script_GetArgCount(ctx) && i < 4; i++) {
        sum += static_cast<uint32_t>(Script_GetIntArg(i, ctx));
        sum += Script_GetRealArg(i, ctx) != 0.0 ? 1u : 0u;
        Script_GetStringArg(i, ctx, buffer, sizeof(buffer));
        sum += static_cast<uint32_t>(Script_GetArgLine(i, ctx));
    }
    return Script_SetIntValue(result, static_cast<int32_t>(sum));
}

ScriptValue* NativeText(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetStringValue(result, "text");
}

void Start() {
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT);
    Script_RegisterIntVariable("x", &g_x);
    Script_RegisterIntVariable("y", &g_y);
    Script_RegisterShortVariable("s", &g_short);
    Script_RegisterBoolVariable("b", &g_byte);
    Script_RegisterRealVariable("r", &g_real);
    Script_RegisterStringVariable("t", g_text, sizeof(g_text));
    Script_RegisterIntConstant("K", 7);
    Script_RegisterIntFunction("f", NativeAll, -1);
    Script_RegisterStringFunction("g", NativeText, 0);
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetLoopLimit(20000);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ScriptExprNode* tree = Script_ParseExpressionText(text.c_str());
        if (tree != nullptr) {
            Script_EvalIntExpr(tree);
            Script_EvalRealExpr(tree);
            char buffer[32];
            Script_EvalStringExpr(tree, buffer, sizeof(buffer));
            if (std::strlen(buffer) >= sizeof(buffer)) {
                __builtin_trap();
            }
            Script_FreeExpr(tree);
        }
        // Looking past the text's first expression (a Weapon text's check)
        // leaves the warning level as it found it.
        const int level = Script_GetWarningLevel();
        Script_ExpressionTextHasRest(text.c_str());
        if (Script_GetWarningLevel() != level) {
            __builtin_trap();
        }
        // The text with its NULs as statements.
        Script_InterpretText(text.data(), static_cast<int>(text.size()), "fuzz.qsc");
    } catch (const tv::FatalCaught&) {
    }
    // Every tree was freed, and with it every symbol reference.
    if (Script_GetSymbolRefCount() != 0 || g_text[sizeof(g_text) - 1] != '\0') {
        __builtin_trap();
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
