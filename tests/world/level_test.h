// Test support for the level-logic suites (level scripts, timers,
// breakpoints, value helpers, origin, containers, cube modifiers and
// level-of-detail settings): the keyframe fixture with quiet message boxes.
#pragma once

#include "anim_test.h"
#include "temp_dir.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "world/levellogic.h"
#include "world/lodsettings.h"
#include "world/magicobj.h"
#include "world/valuehelpers.h"
#include "world/worldorigin.h"

class LevelTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        Plat_SetMessageBoxQuiet(1);
    }
    void TearDown() override {
        // The level's tasks go while their types still exist.
        Task_DeleteChildren(level);
        AnimTest::TearDown();
    }
    template <typename T>
    T* New(uint16_t type, QTask* parent = nullptr) {
        return reinterpret_cast<T*>(Task_Create(type, parent != nullptr ? parent : level, nullptr));
    }
    static void Run(QTask* task, int steps = 1) {
        for (int i = 0; i < steps; i++) Task_SendEventNoArg(task, QTASK_EVENT_RUN);
    }
    // The value of a script expression (0 when it does not parse).
    static double Eval(const char* text) {
        ScriptExprNode* tree = Script_ParseExpressionText(text);
        double value = tree != nullptr ? Script_EvalRealExpr(tree) : 0.0;
        Script_FreeExpr(tree);
        return value;
    }
    static void SetText(char** field, const char* text) {
        if (*field != nullptr) Mem_Free(*field);
        size_t n = std::strlen(text);
        *field = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(*field, text, n + 1);
    }
};
