// Test support for the parameter suites: a fixture that brings up the
// parameter system through the start-up (its types, the core task types and
// the enum types), and a native that reads its arguments into a field
// through one parameter type.
#pragma once

#include <string>

#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "engine_test.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

class ParamTest : public EngineTest {
protected:
    // What the native "ParamRead" reads into.
    static inline int readType = -1;
    static inline void* readValue = nullptr;
    static inline const ParamListEntry* readEntry = nullptr;
    static inline int readConsumed = 0;

    static ScriptValue* NativeRead(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        ParamCursor cursor = {0, ctx, "test.qsc", Script_GetArgLine(0, ctx), readEntry};
        Param_Read(readType, &cursor, readValue);
        readConsumed = cursor.index;
        return Script_SetIntValue(result, cursor.index);
    }

    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(tv::ENGINE_PARAMS);
        Script_RegisterIntFunction("ParamRead", NativeRead, -1);
        readEntry = nullptr;
    }

    void TearDown() override {
        tv::Engine_Stop(tv::ENGINE_PARAMS);
        EngineTest::TearDown();
    }

    // Reads the argument text (a comma-separated list) into the value.
    // With ownLine the arguments stand on lines of their own, as long texts
    // stand in object files (the script reader's lines are bounded).
    int Read(int type, void* value, const std::string& args, const ParamListEntry* entry = nullptr,
             bool ownLine = false) {
        readType = type;
        readValue = value;
        readEntry = entry;
        readConsumed = 0;
        std::string text = ownLine ? "ParamRead(\n" + args + "\n)" : "ParamRead(" + args + ")";
        Script_EvalIntText(text.c_str());
        return readConsumed;
    }

    std::string Print(int type, const void* value, int quote = 1, const ParamListEntry* entry = nullptr,
                      int room = 1 << 16) {
        std::string buffer(static_cast<size_t>(room), '\x7f');
        Param_Print(type, entry, value, quote, buffer.data(), room);
        return std::string(buffer.c_str());
    }
};
