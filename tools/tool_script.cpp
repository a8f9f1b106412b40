// tessavoor-tool compile and run: scripts through the engine's compile path
// and loader, with the script system's output on the terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/file.h"
#include "script/debugconsole.h"
#include "script/qvm_asm.h"
#include "script/script_codegen.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "tools/tool.h"

static int tool_scriptErrors;  // whether to add a message of the tool's own when a load fails

static void Tool_ScriptError(const char* text, void* user) {
    tool_scriptErrors++;
    std::fprintf(stderr, "%s\n", text);
}

static void Tool_ScriptMessage(const char* text, void* user) { std::fputs(text, static_cast<FILE*>(user)); }

static void Tool_ConsoleToStdout(const char* text, void* user) { std::fputs(text, stdout); }

static void Tool_SetScriptHandlers(FILE* messages) {
    tool_scriptErrors = 0;
    Script_SetErrorHandler(Tool_ScriptError, nullptr);
    Script_SetWarningHandler(Tool_ScriptError, nullptr);
    Script_SetMessageHandler(Tool_ScriptMessage, messages);
}

// run --bench: the integer variable `n` and the native `Tick` that the
// script machine's benchmark registers, so that its scripts run here too.
static int32_t tool_benchN;
static int64_t tool_benchTicks;

static ScriptValue* Tool_BenchTick(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    tool_benchTicks++;
    return Script_SetEmptyValue(result);
}

static bool Tool_EndsWith(const char* text, const char* suffix) {
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

int Tool_Compile(int argc, char** argv) {
    if (argc != 1) {
        return Tool_UsageError("compile");
    }
    const char* source = argv[0];
    Tool_SetScriptHandlers(stdout);
    if (!File_Exists(source)) {
        std::fprintf(stderr, "tessavoor-tool: no such script: %s\n", source);
        return 1;
    }
    size_t size = 0;
    void* text = File_Load(source, &size);
    if (text == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot read %s\n", source);
        return 1;
    }
    char assembly[FILE_NAME_MAX];
    char image[FILE_NAME_MAX];
    if (!Script_DerivedName(source, ".qas", assembly, sizeof(assembly)) ||
        !Script_DerivedName(source, ".qvm", image, sizeof(image))) {
        File_Free(text);
        std::fprintf(stderr, "tessavoor-tool: name too long: %s\n", source);
        return 1;
    }
    if (strcasecmp(assembly, source) == 0 || strcasecmp(image, source) == 0) {
        // Compiling writes both names: the source would be overwritten.
        File_Free(text);
        std::fprintf(stderr, "tessavoor-tool: %s would be overwritten by its own compiled files\n", source);
        return 1;
    }
    // Calls are checked against the registered natives only when the game's
    // registrations are up (in a game folder): elsewhere every native would
    // be unknown.
    int errors = Tool_GameRegistered() ? Script_GenerateAssemblyChecked(assembly, static_cast<const char*>(text),
                                                                        static_cast<int>(size), source)
                                       : Script_GenerateAssemblyText(assembly, static_cast<const char*>(text),
                                                                     static_cast<int>(size));
    File_Free(text);
    if (errors == 0) {
        errors = QVMAsm(assembly, image, nullptr);
    }
    // The status is the compile's result: the generator and the assembler
    // count every failure, the reader's included. A failed compile leaves no
    // assembly text (the generator writes what it got to before the error);
    // an image of an earlier compile stays, as the assembler writes whole
    // images only.
    if (errors != 0) {
        File_Delete(assembly);
        std::fprintf(stderr, "An error occured when compiling file: %s\n", source);
        return 1;
    }
    std::printf("Wrote %s and %s\n", assembly, image);
    return 0;
}

int Tool_Run(int argc, char** argv) {
    const char* name = nullptr;
    int mode = 0;  // 0 as the game does, 1 source, 2 compiled
    bool bench = false;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--source") == 0) {
            mode = 1;
        } else if (std::strcmp(argv[i], "--compiled") == 0) {
            mode = 2;
        } else if (std::strcmp(argv[i], "--bench") == 0) {
            bench = true;
        } else if (name == nullptr) {
            name = argv[i];
        } else {
            name = nullptr;
            break;
        }
    }
    if (name == nullptr) {
        return Tool_UsageError("run");
    }
    Tool_SetScriptHandlers(stderr);
    if (bench) {
        Script_RegisterIntVariable("n", &tool_benchN);
        Script_RegisterFunction("Tick", Tool_BenchTick, 0);
    }
    App_SetCompileScripts(mode == 1 && Tool_EndsWith(name, ".qsc") ? 0 : 1);
    DebugConsole_SetOutputCallback(Tool_ConsoleToStdout, nullptr);
    ScriptProgram* program = Script_Load(name);
    if (program == nullptr) {
        if (tool_scriptErrors == 0) {
            std::fprintf(stderr, "tessavoor-tool: cannot load script: %s\n", name);
        }
        DebugConsole_ClearOutputCallback();
        return 1;
    }
    if (mode == 2 && !program->compiled) {
        std::fprintf(stderr, "tessavoor-tool: %s did not compile; not run\n", name);
        Script_Free(program);
        DebugConsole_ClearOutputCallback();
        return 1;
    }
    // As the game does: a source whose image could not be made still runs
    // from its text, but the game itself would not have it.
    bool compiledAsAsked = mode == 1 || program->compiled || !Tool_EndsWith(name, ".qsc");
    if (!compiledAsAsked) {
        std::fprintf(stderr, "tessavoor-tool: %s did not compile; run from its text\n", name);
    }
    int ran = Script_Run(program);
    Script_Free(program);
    std::fflush(stdout);
    DebugConsole_ClearOutputCallback();
    return ran && compiledAsAsked ? 0 : 1;
}
