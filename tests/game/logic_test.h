// Test support for the level-logic suites: the program's start-up (tool
// profile) once per suite in a private game folder, level objects made
// under one root task per case with their level task ids, and the steps
// and script expressions the cases drive them with.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "engine_test.h"
#include "game_folder.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"

namespace tv {

class LogicTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        oldDir_ = new std::filesystem::path(std::filesystem::current_path());
        char pattern[] = "/tmp/tv_logic_XXXXXX";
        dir_ = new std::filesystem::path(mkdtemp(pattern));
        std::filesystem::current_path(*dir_);
        ProvideRequiredScripts(".");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        InstallCaptureHandlers();
    }
    static void TearDownTestSuite() {
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::error_code error;
        std::filesystem::current_path(*oldDir_, error);
        std::filesystem::remove_all(*dir_, error);
        delete dir_;
        delete oldDir_;
    }
    void SetUp() override { root = Task_Create(QTask_GetTypeID(), nullptr, nullptr); }
    void TearDown() override {
        if (root != nullptr) Task_Delete(root);
        for (int id : ids) LevelQTaskID_ClearDefinedFlag(id);
    }

    // A level object of the type under `parent` (the root when NULL), with the level task id when >= 0.
    template <typename T>
    T* New(uint16_t type, int id = -1, QTask* parent = nullptr) {
        QTask* task = Task_Create(type, parent != nullptr ? parent : root, nullptr);
        if (id >= 0) {
            LevelQTaskID_Define(task, id);
            ids.push_back(id);
        }
        return reinterpret_cast<T*>(task);
    }
    // What the level load does once the objects are read: their data is updated and their variables published.
    static void Update(QTask* task) {
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEventNoArg(task, QTask_GetUpdateInternalDataAfterLoadEvent());
        Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    }
    static void Run(QTask* task, int steps = 1) {
        for (int i = 0; i < steps; i++) Task_SendEventNoArg(task, QTASK_EVENT_RUN);
    }
    // A VarString field (an expression's source) set as the object-file reader sets it.
    static void SetText(char** field, const char* text) {
        if (*field != nullptr) Mem_Free(*field);
        size_t n = std::strlen(text);
        *field = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(*field, text, n + 1);
    }
    // The value of a script expression (0 when it does not parse).
    static double Eval(const char* text) {
        ScriptExprNode* tree = Script_ParseExpressionText(text);
        double value = tree != nullptr ? Script_EvalRealExpr(tree) : 0.0;
        Script_FreeExpr(tree);
        return value;
    }
    // Writes the saved state of the root's tree, then hands the file to `change` and reads it back.
    template <typename Change>
    void SaveAndRestore(Change change) {
        const char* file = "logic_state.qsc";
        ASSERT_EQ(Serialize_Serialize(file, root), 1) << Serialize_GetSaveError();
        change();
        Serialize_DeSerialize(file, root);
    }
    static std::string ReadState() {
        FILE* f = std::fopen("logic_state.qsc", "rb");
        std::string text;
        if (f != nullptr) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    QTask* root = nullptr;
    std::vector<int> ids;
    static std::filesystem::path* dir_;
    static std::filesystem::path* oldDir_;
};

inline std::filesystem::path* LogicTest::dir_;
inline std::filesystem::path* LogicTest::oldDir_;

}  // namespace tv
