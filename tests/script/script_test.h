// Test support for the script suites: a fixture that records the script
// error, warning and message handlers' texts.
#pragma once

#include <string>
#include <vector>

#include "engine_test.h"
#include "script/script_expr.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"

class ScriptTest : public EngineTest {
protected:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;

    static void RecordText(const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }

    void SetUp() override {
        EngineTest::SetUp();
        Script_SetErrorHandler(RecordText, &errors);
        Script_SetWarningHandler(RecordText, &warnings);
        Script_SetMessageHandler(RecordText, &messages);
    }

    // Runs a script text through the tree interpreter.
    int Run(const std::string& text) {
        return Script_InterpretText(text.c_str(), static_cast<int>(text.size()), "test.qsc");
    }

    bool HasError(const std::string& text) const {
        for (const std::string& e : errors) {
            if (e == text) {
                return true;
            }
        }
        return false;
    }

    std::string AllErrors() const {
        std::string all;
        for (const std::string& e : errors) {
            all += "[" + e + "]";
        }
        return all;
    }
};
