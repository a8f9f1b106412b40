// Fuzz entry: assembler text through the assembler (first byte even), or
// script source through the code generator and the assembler (first byte
// odd); an image that comes out is loaded and run with bounded branches.
// Every file is a RAM: file, so no input touches the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/qvm.h"
#include "script/qvm_asm.h"
#include "script/script_codegen.h"
#include "script/script_symbols.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {


int32_t g_x;
char g_text[8];

// Takes whatever arguments the script passes but reads at most the first three, each as an integer
// and again as text. The integers are folded with XOR, which cannot overflow: arguments 5 and 3
// return 6, and no arguments return 0.
ScriptValue* NativeAll(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    char buffer[16];
    int32_t sum = 0;
    for (int i = 0; i < Script_GetArgCount(ctx) && i < 3; i++) {
        sum ^= Script_GetIntArg(i, ctx);
        Script_GetStringArg(i, ctx, buffer, sizeof(buffer));
    }
    return Script_SetIntValue(result, sum);
}

void Start() {
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT);
    Script_RegisterIntVariable("x", &g_x);
    Script_RegisterStringVariable("t", g_text, sizeof(g_text));
    Script_RegisterIntFunction("f", NativeAll, -1);
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    // An input may loop forever; the limit is what lets QVM_Run come back.
    QVM_SetBranchLimit(20000);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    // Without a first byte there is no mode to pick, and size - 1 below would wrap round.
    if (size == 0) {
        return 0;
    }
    // Byte 0 holds only flags: bit 0 picks script source, bit 1 gives the assembler a name. A
    // first byte of 3 does both, 2 is assembler text with a name.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        int errors;
        if (data[0] & 1) {
            errors = Script_GenerateAssemblyText("RAM:f.qas", text.data(), static_cast<int>(text.size()));
        } else {
            FileHandle* out = File_Open("w", "RAM:f.qas");
            if (out == nullptr) std::abort();
            if (!text.empty()) File_Write(out, text.data(), text.size());
            File_Close(out);
            errors = 0;
        }
        // From here errors holds the result of the last stage that ran, so the image check covers
        // a failed code generation too.
        if (errors == 0) {
            errors = QVMAsm("RAM:f.qas", "RAM:f.qvm", (data[0] & 2) ? "name" : nullptr);
        }
        bool exists = File_Exists("RAM:f.qvm") != 0;
        if (errors != 0 && exists) {
            __builtin_trap();  // a failed assembly must leave no image
        }
        if (exists) {
            QVMContext* ctx = QVM_Load("RAM:f.qvm", 0, 0);
            if (ctx == nullptr) __builtin_trap();
            QVM_Run(ctx);
            QVM_Free(ctx);
        }
    } catch (const tv::FatalCaught&) {
    }
    // Reached after a caught fatal error as well. An image left here would be taken by the next
    // input's File_Exists for its own.
    File_Delete("RAM:f.qvm");
    File_Delete("RAM:f.qas");
    Resource_FreeAll();
    // Counted only after the image and the resources are gone, so a reference still held is a
    // leak.
    if (Script_GetSymbolRefCount() != 0) {
        __builtin_trap();
    }
    // Interpreter state outlives an input, so it is put back for the next one.
    Script_SetBreakRequest(0);
    Script_SetErrorFlag(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
