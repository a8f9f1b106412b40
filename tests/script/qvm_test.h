// Test support for the compiled-script suites: a fixture in a fresh game
// folder that records the script handlers' texts and registers a few
// natives that write a call trace.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "script/qvm.h"
#include "script/qvm_asm.h"
#include "script/script_codegen.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "temp_dir.h"

class QvmTest : public TempDirTest {
protected:
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    static inline std::vector<std::string>* trace;
    static inline int counter;

    static void RecordText(const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }

    // Trace(a, ...): records every argument read as an integer.
    static ScriptValue* Trace(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        std::string line = "Trace";
        for (int i = 0; i < Script_GetArgCount(ctx); i++) {
            line += " " + std::to_string(Script_GetIntArg(i, ctx));
        }
        trace->push_back(line);
        return Script_SetEmptyValue(result);
    }
    // TraceR(a, ...): records every argument read as a real ("%g").
    static ScriptValue* TraceR(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        std::string line = "TraceR";
        for (int i = 0; i < Script_GetArgCount(ctx); i++) {
            char text[64];
            std::snprintf(text, sizeof(text), " %g", Script_GetRealArg(i, ctx));
            line += text;
        }
        trace->push_back(line);
        return Script_SetEmptyValue(result);
    }
    // TraceS(s): records its argument read as a string.
    static ScriptValue* TraceS(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        char buffer[256];
        Script_GetStringArg(0, ctx, buffer, sizeof(buffer));
        trace->push_back(std::string("TraceS ") + buffer);
        return Script_SetEmptyValue(result);
    }
    // Count(): 1, 2, 3, ... and a trace line per call.
    static ScriptValue* Count(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        trace->push_back("Count");
        return Script_SetIntValue(result, ++counter);
    }
    // Twice(a): reads its argument twice and returns the sum.
    static ScriptValue* Twice(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        int32_t a = Script_GetIntArg(0, ctx);
        int32_t b = Script_GetIntArg(0, ctx);
        return Script_SetIntValue(result, a + b);
    }

    std::vector<std::string> calls;

    void SetUp() override {
        TempDirTest::SetUp();
        Script_SetErrorHandler(RecordText, &errors);
        Script_SetMessageHandler(RecordText, &messages);
        trace = &calls;
        counter = 0;
        Script_RegisterIntFunction("Trace", Trace, -1);
        Script_RegisterIntFunction("TraceS", TraceS, 1);
        Script_RegisterIntFunction("TraceR", TraceR, -1);
        Script_RegisterIntFunction("Count", Count, 0);
        Script_RegisterIntFunction("Twice", Twice, 1);
        App_SetCompileScripts(1);
        App_SetCompiledScriptsOnly(0);
    }

    void TearDown() override {
        trace = nullptr;
        TempDirTest::TearDown();
    }

    static void Write(const std::string& name, const std::string& text) { tv::WriteWholeFile(name, text); }
    static std::string Read(const std::string& name) { return tv::ReadWholeFile(name); }
    static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

    // Sets a file's modification time relative to now.
    static void SetAge(const std::string& name, int secondsAgo) {
        auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(name, now - std::chrono::seconds(secondsAgo));
    }

    // Assembles a text into "t.qvm"; the error count.
    static int Assemble(const std::string& text, const char* name = nullptr) {
        Write("t.qas", text);
        return QVMAsm("t.qas", "t.qvm", name);
    }

    // The code bytes of the image "t.qvm".
    static std::vector<uint8_t> Code() {
        std::string image = Read("t.qvm");
        if (image.size() < QVM_HEADER_SIZE) return {};
        uint32_t offset = QVM_ReadU32(image.data() + 44);
        uint32_t size = QVM_ReadU32(image.data() + 48);
        return std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + size);
    }

    bool HasError(const std::string& text) const {
        for (const std::string& e : errors) {
            if (e.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::string AllErrors() const {
        std::string all;
        for (const std::string& e : errors) all += "[" + e + "]";
        return all;
    }
};
