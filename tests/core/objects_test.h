// Test support for the object-file, base-type and saved-state suites: a
// fixture that brings up the object layer as the start-up does, a test
// type with one field of each common kind, and file helpers.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "engine_test.h"
#include "script/objectfile_load.h"
#include "temp_dir.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "world/qobj.h"
#include "core/rundelayed.h"

// The test type: a position, a name, a count and a flag.
struct TestObj {
    QTask header;
    double position[3];
    char* name;
    int32_t count;
    uint8_t enabled;
    int32_t afterLoad;     // UpdateInternalDataAfterLoad received
    int32_t updates;       // UpdateInternalData received with the from-file flag
    int32_t done;          // order stamp of DeSerializeDone
};

class ObjectsTest : public TempDirTest {
protected:
    static inline uint16_t testType = QTASK_TYPE_UNDEFINED;
    static inline ParamList* testList = nullptr;
    static inline int doneCounter = 0;
    std::vector<QTask*> roots;

    static void GetList(QTask*, void* data) { *static_cast<ParamList**>(data) = testList; }
    static void AfterLoad(QTask* task, void*) { reinterpret_cast<TestObj*>(task)->afterLoad++; }
    static void Update(QTask* task, void* data) {
        if (data != nullptr && *static_cast<int32_t*>(data) != 0) {
            reinterpret_cast<TestObj*>(task)->updates++;
        }
    }
    static void Delete(QTask* task, void*) {
        TestObj* obj = reinterpret_cast<TestObj*>(task);
        if (obj->name != nullptr) {
            Mem_Free(obj->name);
            obj->name = nullptr;
        }
    }
    static void Done(QTask* task, void*) { reinterpret_cast<TestObj*>(task)->done = ++doneCounter; }

    void SetUp() override {
        TempDirTest::SetUp();
        // Object and state files run from their source text unless a test
        // asks for the compile cache.
        App_SetCompileScripts(0);
        // The object layer (root objects, delayed runs) with the parameter system.
        tv::Engine_Start(tv::ENGINE_OBJECT_LAYER);
        testType = TaskType_Create(0, sizeof(TestObj), "TestObj", QTask_GetTypeID());
        testList = ParamList_Create(4);
        ParamList_Add(testList, "Position", ParamType_GetReal64x3(), offsetof(TestObj, position), 7, nullptr);
        ParamList_Add(testList, "Name", ParamType_GetVarString(), offsetof(TestObj, name), 7, nullptr);
        ParamList_Add(testList, "Count", ParamType_GetInt32(), offsetof(TestObj, count), 7, nullptr);
        ParamList_Add(testList, "Enabled", ParamType_GetBool8(), offsetof(TestObj, enabled), 7, nullptr);
        TaskType_SetHandler(testType, Param_GetParameterListEvent(), GetList);
        TaskType_SetHandler(testType, Param_GetUpdateInternalDataEvent(), Update);
        TaskType_SetHandlerNoArg(testType, QTask_GetUpdateInternalDataAfterLoadEvent(), AfterLoad);
        TaskType_SetHandlerNoArg(testType, QTASK_EVENT_DELETE, Delete);
        TaskType_SetHandler(testType, Serialize_GetDeSerializeDoneEvent(), Done);
        TaskType_SetAllowSaveAll(testType);
        doneCounter = 0;
        mkdir("objfiles", 0755);
    }

    void TearDown() override {
        for (QTask* root : roots) {
            Task_Delete(root);
        }
        roots.clear();
        ParamList_Free(testList);
        testList = nullptr;
        TaskType_Delete(testType);
        tv::Engine_Stop(tv::ENGINE_OBJECT_LAYER);
        TempDirTest::TearDown();
    }

    // A Level task at the root of a tree of its own, deleted after the test.
    QTask* NewLevel() {
        QTask* level = Level_Create(nullptr);
        roots.push_back(level);
        return level;
    }

    static void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }

    static std::string ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Writes the text to the file and loads it under the parent.
    QTask* LoadText(const std::string& name, const std::string& text, QTask* parent) {
        WriteFile(name, text);
        return Task_LoadObjectFile(name.c_str(), parent, 0);
    }

    static TestObj* AsObj(QTask* task) { return reinterpret_cast<TestObj*>(task); }

    // The children of a task as "Type" names in order.
    static std::string ChildTypes(QTask* task) {
        std::string out;
        for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
            out += std::string(out.empty() ? "" : ",") + TaskType_GetName(c->type);
        }
        return out;
    }
};
