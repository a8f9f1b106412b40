// Level files read back what the writer wrote: with the loader keeping
// notes (the objects command), a task's note survives a read and a write,
// so read-write-read is a fixed point with its notes; the game keeps none.
// Notes draw nothing from the reference pool and go with the level. A file
// loaded from an after-load handler below its task (as a sub-level loads
// its file) gives each of its tasks the after-load event exactly once,
// however many files enclose it.
#include <gtest/gtest.h>

#include <string>

#include "core/levelid.h"
#include "core/mem.h"
#include "objects_test.h"

namespace {

// A task whose after-load handler loads "objfiles/nestD.qsc" below itself,
// D its "Depth"; depth 0 loads nothing.
struct NestLoader {
    QTask header;
    int32_t depth;
};

class ObjectFileNotesTest : public ObjectsTest {
protected:
    static inline uint16_t nestType = QTASK_TYPE_UNDEFINED;
    static inline ParamList* nestList = nullptr;

    static void NestGetList(QTask*, void* data) { *static_cast<ParamList**>(data) = nestList; }
    static void NestAfterLoad(QTask* task, void*) {
        const int32_t depth = reinterpret_cast<NestLoader*>(task)->depth;
        if (depth <= 0) return;
        Task_DeleteChildren(task);
        const std::string file = "objfiles/nest" + std::to_string(depth) + ".qsc";
        Task_LoadObjectFile(file.c_str(), task, 0);
    }

    void SetUp() override {
        ObjectsTest::SetUp();
        nestType = TaskType_Create(0, sizeof(NestLoader), "NestLoader", QTask_GetTypeID());
        nestList = ParamList_Create(1);
        ParamList_Add(nestList, "Depth", ParamType_GetInt32(), offsetof(NestLoader, depth), 7, nullptr);
        TaskType_SetHandler(nestType, Param_GetParameterListEvent(), NestGetList);
        TaskType_SetHandlerNoArg(nestType, QTask_GetUpdateInternalDataAfterLoadEvent(), NestAfterLoad);
        TaskType_SetAllowSaveNoChildren(nestType);
    }
    void TearDown() override {
        ObjectFile_SetKeepNotes(0);
        for (QTask* root : roots) Task_Delete(root);
        roots.clear();
        ParamList_Free(nestList);
        nestList = nullptr;
        TaskType_Delete(nestType);
        ObjectsTest::TearDown();
    }

    // Every TestObj below the task with the number of after-load events it had.
    static void CollectAfterLoads(QTask* task, std::vector<int>* counts) {
        for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
            if (c->type == testType) counts->push_back(AsObj(c)->afterLoad);
            CollectAfterLoads(c, counts);
        }
    }
};

constexpr const char* kNotesDeclare =
    "Task_DeclareParameters(\"TestObj\", \"Count\", \"Int32\");\n"
    "Task_DeclareParameters(\"NestLoader\", \"Depth\", \"Int32\");\n";

TEST_F(ObjectFileNotesTest, NotesSurviveAReadAndAWrite) {
    const std::string text = std::string(kNotesDeclare) +
                             "Task_New(3, \"TestObj\", \"Hall guard\", 1);\n"
                             "Task_New(4, \"TestObj\", \"say \\\"hi\\\"\", 2,\n"
                             "  Task_New(-1, \"TestObj\", \"inner\", 3));\n"
                             "Task_New(5, \"TestObj\", \"\", 4);\n";
    // The game's load keeps no note.
    QTask* game = NewLevel();
    ASSERT_NE(LoadText("objfiles/notes.qsc", text, game), nullptr);
    EXPECT_STREQ(QTaskNote_GetText(LevelQTaskID_GetTask(3)), "");
    const int refsWithoutNotes = QTaskRef_GetLiveCount();
    Task_DeleteChildren(game);
    LevelQTaskID_ClearAllDefined();

    ObjectFile_SetKeepNotes(1);
    QTask* level = NewLevel();
    ASSERT_NE(Task_LoadObjectFile("objfiles/notes.qsc", level, 0), nullptr);
    EXPECT_STREQ(QTaskNote_GetText(LevelQTaskID_GetTask(3)), "Hall guard");
    EXPECT_STREQ(QTaskNote_GetText(LevelQTaskID_GetTask(4)), "say \"hi\"");
    EXPECT_STREQ(QTaskNote_GetText(Task_GetFirstChild(LevelQTaskID_GetTask(4))), "inner");
    EXPECT_STREQ(QTaskNote_GetText(LevelQTaskID_GetTask(5)), "");
    // The notes hold none of the pool's references.
    EXPECT_EQ(QTaskRef_GetLiveCount(), refsWithoutNotes);

    ASSERT_EQ(Task_SaveObjectFile("objfiles/notes1.qsc", level, 0, 0), 1);
    const std::string first = ReadFile("objfiles/notes1.qsc");
    EXPECT_NE(first.find("\"Hall guard\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"inner\""), std::string::npos) << first;
    QTask* level2 = NewLevel();
    Level_DeleteObjects();
    ASSERT_NE(Task_LoadObjectFile("objfiles/notes1.qsc", level2, 0), nullptr);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/notes2.qsc", level2, 0, 0), 1);
    EXPECT_EQ(first, ReadFile("objfiles/notes2.qsc"));
}

TEST_F(ObjectFileNotesTest, NotesGoWithTheLevel) {
    std::string text = kNotesDeclare;
    for (int i = 0; i < 50; i++) text += "Task_New(-1, \"TestObj\", \"crate " + std::to_string(i) + "\", 0);\n";
    ObjectFile_SetKeepNotes(1);
    QTask* level = NewLevel();
    WriteFile("objfiles/crates.qsc", text);
    // The first load leaves what any load leaves (the file's declarations);
    // each load after it must leave no more: no notes of deleted tasks.
    int blocks = -1;
    int refs = -1;
    for (int round = 0; round < 3; round++) {
        ASSERT_NE(Task_LoadObjectFile("objfiles/crates.qsc", level, 0), nullptr);
        EXPECT_STREQ(QTaskNote_GetText(Task_GetFirstChild(level)), "crate 0");
        Task_DeleteChildren(level);
        LevelQTaskID_ClearAllDefined();
        if (round > 0) {
            EXPECT_EQ(Mem_GetLiveCount(), blocks) << "round " << round;
            EXPECT_EQ(QTaskRef_GetLiveCount(), refs) << "round " << round;
        }
        blocks = Mem_GetLiveCount();
        refs = QTaskRef_GetLiveCount();
    }
}

TEST_F(ObjectFileNotesTest, EveryTaskOfANestedFileGetsItsAfterLoadEventOnce) {
    // The level holds two loaders of depth 3 beside a task of its own; each
    // file nestD holds a task and, above depth 1, two loaders of depth D - 1.
    WriteFile("objfiles/nest1.qsc", std::string(kNotesDeclare) + "Task_New(-1, \"TestObj\", \"\", 1);\n");
    for (int d = 2; d <= 3; d++) {
        const std::string loader = "Task_New(-1, \"NestLoader\", \"\", " + std::to_string(d - 1) + ");\n";
        WriteFile("objfiles/nest" + std::to_string(d) + ".qsc",
                  std::string(kNotesDeclare) + "Task_New(-1, \"TestObj\", \"\", " + std::to_string(d) + ");\n" +
                      loader + loader);
    }
    const std::string level = std::string(kNotesDeclare) +
                              "Task_New(-1, \"NestLoader\", \"\", 3);\n"
                              "Task_New(-1, \"TestObj\", \"\", 0);\n"
                              "Task_New(-1, \"NestLoader\", \"\", 3);\n";
    QTask* root = NewLevel();
    ASSERT_NE(LoadText("objfiles/nest_level.qsc", level, root), nullptr);
    std::vector<int> counts;
    CollectAfterLoads(root, &counts);
    // 1 in the level, 2 x (1 + 2 x (1 + 2 x 1)) below its loaders.
    ASSERT_EQ(counts.size(), 1u + 2u * (1u + 2u * (1u + 2u)));
    for (size_t i = 0; i < counts.size(); i++) EXPECT_EQ(counts[i], 1) << "task " << i;
}

}  // namespace
