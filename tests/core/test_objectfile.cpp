// Object files: loading a hand-written file into the expected tree, the
// writer's exact layout and line wrapping, byte-stable round trips, the
// failures with their messages, and the level loaders.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "file_size_limit.h"
#include "objects_test.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"

namespace {

const char* const kLevelText =
    "Task_DeclareParameters(\"TestObj\", \"Position\", \"Real64x3\", \"Name\", \"VarString\", \"Count\", \"Int32\",\n"
    "  \"Enabled\", \"bool8\");\n"
    "Task_New(1, \"Static\", \"\",\n"
    "  Task_New(10, \"TestObj\", \"a note\", 1.5, 2.25, -3, \"rock\", 7, TRUE));\n"
    "Task_New(2, \"Dynamic\", \"\",\n"
    "  Task_New(11, \"TestObj\", \"\", 0, 0, 4096.5, \"say \\\"hi\\\" \\\\ there\", -1, FALSE,\n"
    "    Task_New(-1, \"TestObj\", \"\", 1, 2, 3, \"child\", 2, TRUE)),\n"
    "  Task_New(12, \"TestObj\", \"\", 0, 0, 0, \"\", 0, FALSE));\n"
    "Task_New(3, \"Idle\", \"\");\n"
    "Task_New(4, \"CameraBase\", \"\");\n";

class ObjectFileTest : public ObjectsTest {};

TEST_F(ObjectFileTest, HandWrittenFileLoadsIntoTheExpectedTree) {
    QTask* level = NewLevel();
    QTask* first = LoadText("objfiles/level.qsc", kLevelText, level);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, Static_GetCurrent());
    EXPECT_EQ(ChildTypes(level), "Static,Dynamic,Idle,CameraBase");
    EXPECT_EQ(Static_GetCurrent(), Task_GetFirstChild(level));
    EXPECT_NE(Dynamic_GetCurrent(), nullptr);
    EXPECT_NE(Idle_GetCurrent(), nullptr);
    EXPECT_NE(CameraBase_GetCurrent(), nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(2), Dynamic_GetCurrent());

    TestObj* rock = AsObj(LevelQTaskID_GetTask(10));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->header.parent, Static_GetCurrent());
    EXPECT_DOUBLE_EQ(rock->position[0], 1.5);
    EXPECT_DOUBLE_EQ(rock->position[1], 2.25);
    EXPECT_DOUBLE_EQ(rock->position[2], -3.0);
    EXPECT_STREQ(rock->name, "rock");
    EXPECT_EQ(rock->count, 7);
    EXPECT_EQ(rock->enabled, 1);

    TestObj* quoted = AsObj(LevelQTaskID_GetTask(11));
    ASSERT_NE(quoted, nullptr);
    EXPECT_STREQ(quoted->name, "say \"hi\" \\ there");
    EXPECT_DOUBLE_EQ(quoted->position[2], 4096.5);
    EXPECT_EQ(quoted->count, -1);
    EXPECT_EQ(quoted->enabled, 0);
    TestObj* child = AsObj(Task_GetFirstChild(&quoted->header));
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->name, "child");
    EXPECT_EQ(LevelQTaskID_Find(&child->header), -1);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(12))->name, nullptr);

    // The context of Task_New is put back after the file.
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol("Task_New", &symbol));
    EXPECT_EQ(symbol->value, 0u);

    // Every task got its values once and the after-load event once.
    for (TestObj* obj : {rock, quoted, child, AsObj(LevelQTaskID_GetTask(12))}) {
        EXPECT_EQ(obj->updates, 1);
        EXPECT_EQ(obj->afterLoad, 1);
    }
}

TEST_F(ObjectFileTest, WriterProducesTheExactLayout) {
    QTask* level = NewLevel();
    ASSERT_NE(LoadText("objfiles/layout.qsc", kLevelText, level), nullptr);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/layout_out.qsc", level, 0, 0), 1);
    const std::string expected =
        "Task_DeclareParameters(\"TestObj\", \"Position\", \"Real64x3\", \"Name\", \"VarString\", \"Count\", "
        "\"Int32\", \"Enabled\", \"bool8\");\n"
        "Task_New(1, \"Static\", \"\",\r\n"
        "  Task_New(10, \"TestObj\", \"\", 1.5, 2.25, -3, \"rock\", 7, TRUE));\r\n"
        "Task_New(2, \"Dynamic\", \"\",\r\n"
        "  Task_New(11, \"TestObj\", \"\", 0, 0, 4096.5, \"say \\\"hi\\\" \\\\ there\", -1, FALSE,\r\n"
        "    Task_New(-1, \"TestObj\", \"\", 1, 2, 3, \"child\", 2, TRUE)),\r\n"
        "  Task_New(12, \"TestObj\", \"\", 0, 0, 0, \"\", 0, FALSE));\r\n"
        "Task_New(3, \"Idle\", \"\");\r\n"
        "Task_New(4, \"CameraBase\", \"\");\r\n";
    EXPECT_EQ(ReadFile("objfiles/layout_out.qsc"), expected);
}

TEST_F(ObjectFileTest, LoadSaveLoadSaveIsByteIdentical) {
    QTask* level = NewLevel();
    // A long text (300 characters with quotes, backslashes and blanks) makes
    // the statement wrap; the wrap must never fall inside the string.
    std::string longText;
    for (int i = 0; i < 30; i++) {
        longText += "ab \\\"c\\\\ d 0";
    }
    std::string text = std::string(kLevelText) + "Task_New(20, \"TestObj\", \"\", 1, 2, 3, \"" + longText +
                       "\", 5, TRUE);\n";
    ASSERT_NE(LoadText("objfiles/round.qsc", text, level), nullptr);
    std::string stored = AsObj(LevelQTaskID_GetTask(20))->name;
    EXPECT_EQ(stored.size(), 30u * 9u + 30u);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/round1.qsc", level, 0, 0), 1);

    QTask* level2 = NewLevel();
    Level_DeleteObjects();  // the ids of the first level are no longer defined
    ASSERT_NE(Task_LoadObjectFile("objfiles/round1.qsc", level2, 0), nullptr);
    EXPECT_EQ(std::string(AsObj(LevelQTaskID_GetTask(20))->name), stored);
    EXPECT_STREQ(AsObj(LevelQTaskID_GetTask(11))->name, "say \"hi\" \\ there");
    ASSERT_EQ(Task_SaveObjectFile("objfiles/round2.qsc", level2, 0, 0), 1);
    std::string first = ReadFile("objfiles/round1.qsc");
    EXPECT_EQ(first, ReadFile("objfiles/round2.qsc"));

    // The 300-character text is one token: the line runs past the column
    // with it and breaks at the first blank after it.
    size_t at = first.find("Task_New(20,");
    ASSERT_NE(at, std::string::npos);
    size_t br = first.find("\r\n", at);
    std::string line = first.substr(at, br - at);
    EXPECT_GT(line.size(), 300u);
    EXPECT_EQ(line.substr(line.size() - 3), "0\",");
    EXPECT_EQ(first.substr(br, 15), "\r\n  5, TRUE);\r\n");
}

// The string writer closes its segment a few characters short of its room
// when the next character is an escape: such a value was cut, and the text
// must grow and print it again. The lengths put the escape at every place
// near the edge of the first room (512 bytes for a fresh small text).
TEST_F(ObjectFileTest, AValueThatAlmostFillsTheRoomIsPrintedWhole) {
    ParamListEntry entry = {0, ParamType_GetVarString(), nullptr, PARAM_FLAG_SAVE, "Name"};
    for (int length = 496; length <= 512; length++) {
        std::string value = std::string(static_cast<size_t>(length), 'a') + "\"tail";
        const char* record = value.c_str();
        ObjText text;
        ObjText_Init(&text, 16);
        ObjText_AppendParam(&text, &entry, &record, 1);
        EXPECT_EQ(std::string(text.data), "\"" + std::string(static_cast<size_t>(length), 'a') + "\\\"tail\"")
            << "length " << length;
        EXPECT_EQ(text.length, static_cast<int32_t>(std::strlen(text.data)));
        ObjText_Free(&text);
    }
}

TEST_F(ObjectFileTest, WrapBreaksOnlyOutsideStrings) {
    struct Case {
        std::string text;
        int indent;
        std::string expected;
    };
    std::string a(250, 'a');
    std::string q = "\"" + std::string(120, 'x') + " " + std::string(140, 'y') + "\"";
    const Case cases[] = {
        {"short line", 2, "short line"},
        {"one  two", 2, "one two"},
        {a + " bb cc", 2, a + " bb cc"},
        {a + "aaaa bb cc", 2, a + "aaaa bb\r\n  cc"},
        {a + "12345 bb", 4, a + "12345\r\n    bb"},
        // A blank inside a string is no break point, even past the column.
        {"x " + q + " z", 2, "x " + q + "\r\n  z"},
        // An escaped backslash before the closing quote ends the string.
        {"\"a\\\\\" " + a + " b", 2, "\"a\\\\\" " + a + "\r\n  b"},
        // A token too long for the script reader's line starts a line of its
        // own, at the margin when the indentation would not fit either.
        {"xxxx " + std::string(2044, 'l') + " y", 2, "xxxx\r\n  " + std::string(2044, 'l') + "\r\n  y"},
        {"xxxx " + std::string(2045, 'l') + " y", 2, "xxxx\r\n" + std::string(2045, 'l') + "\r\n  y"},
    };
    for (const Case& c : cases) {
        ObjText text;
        ObjText spare;
        ObjText_Init(&text, 16);
        ObjText_Init(&spare, 16);
        ObjText_Append(&text, c.text.c_str());
        Task_WrapParameterLine(&text, c.indent, &spare);
        EXPECT_EQ(std::string(text.data, text.length), c.expected) << c.text.substr(0, 20);
        ObjText_Free(&text);
        ObjText_Free(&spare);
    }
}

// The tokenizer cuts at any of the separators outside strings, skips runs
// of them, and keeps escaped quotes and backslashes inside a string.
TEST(ObjectFileTokens, CutAtSeparatorsOutsideStrings) {
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b  c", " ", {"a", "b", "c"}},
        {"  lead trail  ", " ", {"lead", "trail"}},
        {"x, \"one, two\",y", ", ", {"x", "\"one, two\"", "y"}},
        {"\"a \\\" b\" c", " ", {"\"a \\\" b\"", "c"}},
        {"\"ends \\\\\" tail", " ", {"\"ends \\\\\"", "tail"}},
        {"a;b,c d", ";,", {"a", "b", "c d"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"whole", "", {"whole"}},
        {"a\"b c\"d e", " ", {"a\"b c\"d", "e"}},  // a string inside a token
        {"x \"open \\", " ", {"x", "\"open \\"}},   // an unclosed string ends with the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        std::vector<std::string> got;
        for (char* token = Task_TokenizeLine(buffer.data(), c.separators); token != nullptr;
             token = Task_TokenizeLine(nullptr, c.separators)) {
            got.emplace_back(token);
        }
        EXPECT_EQ(got, c.tokens);
    }
}

TEST_F(ObjectFileTest, DeclarationsMatchByNameAndRelatedType) {
    QTask* level = NewLevel();
    struct Case {
        const char* declare;
        const char* values;
        int32_t count;
        const char* name;
    };
    // Values of a declared name without a field, or of an unrelated type, are
    // skipped; names match ignoring case; a bad declaration reads nothing.
    const Case cases[] = {
        {"\"count\", \"Int32\", \"name\", \"VarString\"", "5, \"n\"", 5, "n"},
        {"\"Missing\", \"Int32\", \"Count\", \"Int32\"", "9, 6", 6, nullptr},
        {"\"Count\", \"Real32\", \"Name\", \"VarString\"", "9, \"r\"", 0, "r"},
        {"\"Count\", \"Int32\", \"Name\"", "", 0, nullptr},
        {"\"Count\", \"NoSuchType\"", "", 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string text = std::string("Task_DeclareParameters(\"TestObj\", ") + c.declare + ");\nTask_New(" +
                           std::to_string(100 + n) + ", \"TestObj\", \"\"" + (c.values[0] ? ", " : "") + c.values +
                           ");\n";
        ASSERT_NE(LoadText("objfiles/decl.qsc", text, level), nullptr) << c.declare;
        TestObj* obj = AsObj(LevelQTaskID_GetTask(100 + n));
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->count, c.count) << c.declare;
        if (c.name == nullptr) {
            EXPECT_EQ(obj->name, nullptr) << c.declare;
        } else {
            EXPECT_STREQ(obj->name, c.name) << c.declare;
        }
        n++;
    }
    // A declaration longer than any type's own list: the values after forty
    // names without a field still reach theirs.
    std::string declare;
    std::string values;
    for (int i = 0; i < 40; i++) {
        declare += "\"Spare" + std::to_string(i) + "\", \"Int32\", ";
        values += std::to_string(i) + ", ";
    }
    std::string text = "Task_DeclareParameters(\"TestObj\", " + declare +
                       "\"Count\", \"Int32\", \"Name\", \"VarString\");\nTask_New(150, \"TestObj\", \"\", " + values +
                       "41, \"many\");\n";
    ASSERT_NE(LoadText("objfiles/decl.qsc", text, level), nullptr);
    TestObj* obj = AsObj(LevelQTaskID_GetTask(150));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->count, 41);
    EXPECT_STREQ(obj->name, "many");
}

// A Task_DeclareParameters among a Task_New's own values replaces the
// declaration from the next Task_New on: the task being read goes on with
// the declaration it started with, and the replaced one is freed once the
// read is over.
TEST_F(ObjectFileTest, ADeclarationReplacedWhileValuesAreReadHoldsFromTheNextTask) {
    QTask* level = NewLevel();
    // A first load sets up what every load keeps.
    ASSERT_NE(LoadText("objfiles/redeclare.qsc", "Task_New(-1, \"Idle\", \"\");\n", level), nullptr);
    Task_Delete(Task_GetFirstChild(level));
    const int before = Mem_GetLiveCount();
    const std::string text =
        "Task_DeclareParameters(\"TestObj\", \"Count\", \"Int32\", \"Name\", \"VarString\");\n"
        "Task_New(200, \"TestObj\", \"\", 1 + Task_DeclareParameters(\"TestObj\", \"Name\", \"VarString\"),\n"
        "  \"kept\");\n"
        "Task_New(201, \"TestObj\", \"\", \"second\");\n";
    ASSERT_NE(LoadText("objfiles/redeclare.qsc", text, level), nullptr);
    TestObj* first = AsObj(LevelQTaskID_GetTask(200));
    TestObj* second = AsObj(LevelQTaskID_GetTask(201));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->count, 1);
    EXPECT_STREQ(first->name, "kept");
    EXPECT_EQ(second->count, 0);
    EXPECT_STREQ(second->name, "second");
    EXPECT_EQ(ObjectFile_GetDeclarationCount(testType), 1);
    while (Task_GetFirstChild(level) != nullptr) {
        Task_Delete(Task_GetFirstChild(level));
    }
    LevelQTaskID_ClearAllDefined();
    ObjectFile_ClearAllDeclarations();
    EXPECT_EQ(Mem_GetLiveCount(), before);
}

struct TagObj {
    QTask header;
    char tag[16];
    char guard[16];
};
ParamList* g_tagList;
void TagList(QTask*, void* data) { *static_cast<ParamList**>(data) = g_tagList; }

TEST_F(ObjectFileTest, ALargerDeclaredTextIsCutToTheField) {
    uint16_t tagType = TaskType_Create(0, sizeof(TagObj), "TagObj", QTask_GetTypeID());
    g_tagList = ParamList_Create(1);
    ParamList_Add(g_tagList, "Tag", ParamType_GetString16(), offsetof(TagObj, tag), 7, nullptr);
    TaskType_SetHandler(tagType, Param_GetParameterListEvent(), TagList);
    QTask* level = NewLevel();
    QTask* task = LoadText("objfiles/tag.qsc",
                           "Task_DeclareParameters(\"TagObj\", \"Tag\", \"String256\");\n"
                           "Task_New(-1, \"TagObj\", \"\", \"abcdefghijklmnopqrstuvwxyz0123456789\");\n",
                           level);
    ASSERT_NE(task, nullptr);
    TagObj* obj = reinterpret_cast<TagObj*>(task);
    EXPECT_STREQ(obj->tag, "abcdefghijklmno");
    EXPECT_EQ(obj->guard[0], '\0');
    Task_Delete(task);
    ParamList_Free(g_tagList);
    TaskType_Delete(tagType);
}

struct ScriptObj {
    QTask header;
    char script[256];
};
ParamList* g_scriptList;
void ScriptList(QTask*, void* data) { *static_cast<ParamList**>(data) = g_scriptList; }

// A value declared as String256 fits a ScriptFile field: both derive from
// FixedString, so the declared type reads it.
TEST_F(ObjectFileTest, ADeclaredTypeSharingAnAncestorIsRead) {
    uint16_t scriptType = TaskType_Create(0, sizeof(ScriptObj), "ScriptObj", QTask_GetTypeID());
    g_scriptList = ParamList_Create(1);
    ParamList_Add(g_scriptList, "Script", ParamType_GetScriptFile(), offsetof(ScriptObj, script), 7, nullptr);
    TaskType_SetHandler(scriptType, Param_GetParameterListEvent(), ScriptList);
    QTask* level = NewLevel();
    QTask* task = LoadText("objfiles/script.qsc",
                           "Task_DeclareParameters(\"ScriptObj\", \"Script\", \"String256\");\n"
                           "Task_New(-1, \"ScriptObj\", \"\", \"scripts/door.qsc\");\n",
                           level);
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(reinterpret_cast<ScriptObj*>(task)->script, "scripts/door.qsc");
    Task_Delete(task);
    ParamList_Free(g_scriptList);
    TaskType_Delete(scriptType);
}

TEST_F(ObjectFileTest, IdsAreIgnoredOnRequestAndNegativeIdsDefineNothing) {
    QTask* level = NewLevel();
    Task_SetUseLevelQTaskIDs(0);
    QTask* task = LoadText("objfiles/ids.qsc", "Task_New(40, \"Idle\", \"\");", level);
    Task_SetUseLevelQTaskIDs(1);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(40), nullptr);
    EXPECT_EQ(LevelQTaskID_Find(task), -1);
}

// Every top-level statement waits for the end of its file; a level with
// more of them than the reference pool holds must still load, and the queue
// must hold nothing once the events are delivered.
TEST_F(ObjectFileTest, ALevelOfMoreStatementsThanReferencesLoads) {
    QTask* level = NewLevel();
    constexpr int kTasks = 9000;
    constexpr int kWithIds = 4040;
    std::string text;
    for (int i = 0; i < kTasks; i++) {
        text += "Task_New(" + std::to_string(i < kWithIds ? i : -1) + ", \"TestObj\", \"\");\n";
    }
    int refsBefore = QTaskRef_GetLiveCount();
    mkdir("objfiles/big", 0755);
    WriteFile("objfiles/big/objects.qsc", text);
    Level_LoadObjects("objfiles/big", 30);
    int count = 0;
    int delivered = 0;
    for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c)) {
        count++;
        delivered += AsObj(c)->afterLoad == 1 ? 1 : 0;
    }
    EXPECT_EQ(count, kTasks);
    EXPECT_EQ(delivered, kTasks);
    // What stays referenced is the id table, one reference per id.
    EXPECT_EQ(QTaskRef_GetLiveCount(), refsBefore + kWithIds);
    EXPECT_EQ(LevelQTaskID_Find(LevelQTaskID_GetTask(kWithIds - 1)), kWithIds - 1);
}

// A queued task that is deleted before the end of its file gets no event,
// and its queue entry goes with the delivery.
void DeleteTaskSeven(QTask* task, void*) {
    QTask* seven = LevelQTaskID_GetTask(7);
    if (seven != nullptr && seven != task) {
        Task_Delete(seven);
    }
}

TEST_F(ObjectFileTest, AQueuedTaskDeletedDuringTheLoadIsPassedOver) {
    QTask* level = NewLevel();
    uint16_t killer = TaskType_Create(0, sizeof(TestObj), "KillerObj", testType);
    TaskType_SetHandler(killer, Param_GetUpdateInternalDataEvent(), DeleteTaskSeven);
    ASSERT_NE(LoadText("objfiles/kill.qsc",
                       "Task_New(7, \"TestObj\", \"\");\nTask_New(8, \"KillerObj\", \"\");\n"
                       "Task_New(9, \"TestObj\", \"\");\n",
                       level),
              nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(7), nullptr);
    EXPECT_EQ(ChildTypes(level), "KillerObj,TestObj");
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(8))->afterLoad, 1);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(9))->afterLoad, 1);
    Level_DeleteObjects();
    TaskType_Delete(killer);
}

// A script that runs Task_New on its own (no file is loading) gets the
// after-load event at once, over the whole statement, and leaves no
// reference behind; a later load does not deliver it again.
TEST_F(ObjectFileTest, ATaskNewOutsideALoadIsFinishedAtOnce) {
    QTask* level = NewLevel();
    Script_SetSymbolContext("Task_New", level);
    Script_EvalIntText("Task_New(-1, \"TestObj\", \"\", Task_New(-1, \"TestObj\", \"\"))");
    Script_SetSymbolContext("Task_New", nullptr);
    QTask* made = Task_GetFirstChild(level);
    ASSERT_NE(made, nullptr);
    QTask* child = Task_GetFirstChild(made);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(List_IsEmpty(&made->refs));
    EXPECT_TRUE(List_IsEmpty(&child->refs));
    EXPECT_EQ(AsObj(made)->afterLoad, 1);
    EXPECT_EQ(AsObj(child)->afterLoad, 1);
    ASSERT_NE(LoadText("objfiles/later.qsc", "Task_New(-1, \"Idle\", \"\");\n", level), nullptr);
    EXPECT_EQ(AsObj(made)->afterLoad, 1);
    EXPECT_EQ(AsObj(child)->afterLoad, 1);
}

// Symbols a task publishes under its unique name, as level types do.
std::vector<std::string> g_published;
void PublishSymbols(QTask* task, void*) {
    char name[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, name, sizeof(name));
    g_published.push_back(name);
}

TEST_F(ObjectFileTest, IdsFromAFileAreCheckedWithFileAndLine) {
    TaskType_SetHandlerNoArg(testType, QTask_GetRegisterLevelScriptSymbolsEvent(), PublishSymbols);
    struct Case {
        const char* text;
        const char* warning;    // nullptr: none
        const char* published;  // the symbol names, comma-separated
    };
    const Case cases[] = {
        {"Task_New(7, \"TestObj\", \"\");\nTask_New(8, \"TestObj\", \"\");\nTask_New(7, \"TestObj\", \"\");\n",
         "LevelQTaskID 7 given again in line 3 of file 'objfiles/ids.qsc' (first in line 1)",
         "TestObj_7,TestObj_8,TestObj_7"},
        {"Task_New(-2, \"TestObj\", \"\");\n", "LevelQTaskID -2 out of range in line 1 of file 'objfiles/ids.qsc'",
         ""},
        {"\n Task_New(-2147483648, \"TestObj\", \"\");\n",
         "LevelQTaskID -2147483648 out of range in line 2 of file 'objfiles/ids.qsc'", ""},
        {"Task_New(4096, \"TestObj\", \"\");\n", "LevelQTaskID 4096 out of range in line 1 of file 'objfiles/ids.qsc'",
         ""},
        {"Task_New(4095, \"TestObj\", \"\");\nTask_New(-1, \"TestObj\", \"\");\n", nullptr, "TestObj_4095"},
    };
    QTask* level = NewLevel();
    for (const Case& c : cases) {
        g_published.clear();
        size_t warnings = reports().warnings.size();
        ASSERT_NE(LoadText("objfiles/ids.qsc", c.text, level), nullptr) << c.text;
        std::string published;
        for (const std::string& name : g_published) {
            published += (published.empty() ? "" : ",") + name;
        }
        EXPECT_EQ(published, c.published) << c.text;
        if (c.warning == nullptr) {
            EXPECT_EQ(reports().warnings.size(), warnings) << c.text;
        } else {
            ASSERT_EQ(reports().warnings.size(), warnings + 1) << c.text;
            EXPECT_NE(reports().warnings.back().find(c.warning), std::string::npos) << reports().warnings.back();
        }
        Level_DeleteObjects();
    }
    // The later task holds a duplicated id, the earlier one none.
    QTask* first = LoadText("objfiles/ids.qsc", cases[0].text, level);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LevelQTaskID_Find(first), -1);
    EXPECT_EQ(LevelQTaskID_GetTask(7), Task_GetLastChild(level));
    // An id that another load gave moves to the new task without a word.
    size_t warnings = reports().warnings.size();
    QTask* again = LoadText("objfiles/ids.qsc", "Task_New(8, \"TestObj\", \"\");\n", level);
    EXPECT_EQ(LevelQTaskID_GetTask(8), again);
    EXPECT_EQ(reports().warnings.size(), warnings);
}

// A declaration that no longer matches the type's registered parameters is
// reported with the file, the line, the type and the parameter; the load
// itself goes on as before (the values of a drifted name are skipped, a
// field left undeclared keeps its default). Fields left out are reported
// only beside such a difference: a declaration may name a subset.
TEST_F(ObjectFileTest, DeclarationsThatDriftFromTheTypeAreReported) {
    struct Case {
        const char* name;
        const char* declaration;            // the arguments after "TestObj"
        std::vector<const char*> warnings;  // one text each, in order
    };
    const char* const kFile = "Object file 'objfiles/drift.qsc', line ";
    const Case cases[] = {
        {"as the writer writes it", "\"Position\", \"Real64x3\", \"Name\", \"VarString\", \"Count\", \"Int32\", "
                                    "\"Enabled\", \"bool8\"",
         {}},
        {"names in another case and another order",
         "\"enabled\", \"bool8\", \"COUNT\", \"Int32\", \"name\", \"VarString\", \"position\", \"Real64x3\"", {}},
        // Hand-written files may leave fields at their defaults.
        {"a field left out", "\"Position\", \"Real64x3\", \"Name\", \"VarString\", \"Count\", \"Int32\"", {}},
        {"a field left out beside a retyped one", "\"Position\", \"Real64x3\", \"Name\", \"Int32\", \"Count\", \"Int32\"",
         {"1: type \"TestObj\" declares parameter \"Name\" as \"Int32\", but it is \"VarString\"; its values are "
          "skipped",
          "1: type \"TestObj\" does not declare parameter \"Enabled\" (\"bool8\"); its tasks keep its default"}},
        {"a name the type does not have",
         "\"Position\", \"Real64x3\", \"Name\", \"VarString\", \"Count\", \"Int32\", \"Enabled\", \"bool8\",\n"
         "  \"Colour\", \"Int32\"",
         {"2: type \"TestObj\" has no parameter \"Colour\"; its values are skipped"}},
        {"a renamed field", "\"Position\", \"Real64x3\", \"Name\", \"VarString\",\n  \"Amount\", \"Int32\", "
                            "\"Enabled\", \"bool8\"",
         {"2: type \"TestObj\" has no parameter \"Amount\"; its values are skipped",
          "1: type \"TestObj\" does not declare parameter \"Count\" (\"Int32\"); its tasks keep its default"}},
        {"a field of an unrelated type", "\"Position\", \"Real64x3\", \"Name\", \"VarString\", \"Count\", \"Real32\", "
                                         "\"Enabled\", \"bool8\"",
         {"1: type \"TestObj\" declares parameter \"Count\" as \"Real32\", but it is \"Int32\"; its values are "
          "skipped"}},
        {"an unknown parameter type", "\"Position\", \"Real64x3\",\n\n  \"Count\", \"Int33\"",
         {"3: type \"TestObj\" declares parameter \"Count\" of unknown parameter type \"Int33\"; its tasks read no "
          "values"}},
        {"a name without its type", "\"Position\", \"Real64x3\", \"Name\"",
         {"1: type \"TestObj\" declares parameter \"Name\" without a parameter type; its tasks read no values"}},
    };
    QTask* level = NewLevel();
    for (const Case& c : cases) {
        const std::string text = std::string("Task_DeclareParameters(\"TestObj\", ") + c.declaration + ");\n" +
                                 "Task_New(5, \"TestObj\", \"\", 1, 2, 3, \"rock\", 7, TRUE);\n";
        const size_t before = reports().warnings.size();
        ASSERT_NE(LoadText("objfiles/drift.qsc", text, level), nullptr) << c.name;
        ASSERT_EQ(reports().warnings.size(), before + c.warnings.size()) << c.name;
        for (size_t i = 0; i < c.warnings.size(); i++) {
            EXPECT_NE(reports().warnings[before + i].find(kFile + std::string(c.warnings[i])), std::string::npos)
                << c.name << ": " << reports().warnings[before + i];
        }
        Level_DeleteObjects();
    }
}

// The drift check only reports: a renamed field's value is skipped and the
// fields after it are read in place, as without the check.
TEST_F(ObjectFileTest, ADriftedDeclarationLoadsAsBefore) {
    QTask* level = NewLevel();
    const std::string text =
        "Task_DeclareParameters(\"TestObj\", \"Position\", \"Real64x3\", \"Label\", \"VarString\", \"Count\", "
        "\"Int32\");\n"
        "Task_New(5, \"TestObj\", \"\", 1, 2, 3, \"rock\", 7);\n";
    ASSERT_NE(LoadText("objfiles/drift.qsc", text, level), nullptr);
    TestObj* obj = AsObj(LevelQTaskID_GetTask(5));
    ASSERT_NE(obj, nullptr);
    EXPECT_DOUBLE_EQ(obj->position[2], 3.0);
    EXPECT_EQ(obj->name, nullptr);
    EXPECT_EQ(obj->count, 7);
    EXPECT_EQ(obj->enabled, 0);
}

// A file the writer saved declares exactly what the type saves: loading it
// back says nothing.
TEST_F(ObjectFileTest, ASavedFileLoadsWithoutDriftWarnings) {
    QTask* level = NewLevel();
    ASSERT_NE(LoadText("objfiles/saved.qsc", kLevelText, level), nullptr);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/saved_out.qsc", level, 0, 0), 1);
    Level_DeleteObjects();
    const size_t before = reports().warnings.size();
    ASSERT_NE(Task_LoadObjectFile("objfiles/saved_out.qsc", NewLevel(), 0), nullptr);
    EXPECT_EQ(reports().warnings.size(), before);
}

// `levels` Idle tasks nested one in the next, each statement on its own line.
std::string NestedIdle(int levels) {
    std::string text;
    for (int i = 0; i < levels; i++) text += std::string(i > 0 ? ",\n" : "") + "Task_New(-1, \"Idle\", \"\"";
    return text + std::string(static_cast<size_t>(levels), ')') + ";\n";
}

TEST_F(ObjectFileTest, FailuresCarryTheirMessages) {
    QTask* level = NewLevel();
    EXPECT_FATAL(LoadText("objfiles/bad1.qsc", "Task_New(1, \"NoSuchType\", \"\");", level),
                 "QTask type \"NoSuchType\" not defined");
    // One value too few: the child statement stands where the last value was
    // expected; the message names the child's line.
    EXPECT_FATAL(LoadText("objfiles/bad2.qsc",
                          "Task_DeclareParameters(\"TestObj\", \"Count\", \"Int32\", \"Name\", \"VarString\");\n"
                          "Task_New(5, \"TestObj\", \"\", 3,\n"
                          "\n"
                          "  Task_New(6, \"TestObj\", \"\", 4, \"x\"));\n",
                          level),
                 "Too few parameters in line 4 of file 'objfiles/bad2.qsc'");
    EXPECT_EQ(Task_LoadObjectFile("objfiles/no_such_file.qsc", level, 0), nullptr);
    // Nesting past what a walk of the loaded tree can hold.
    EXPECT_FATAL(LoadText("objfiles/deep.qsc", NestedIdle(70).c_str(), level),
                 "Tasks nest more than 24 deep in line 25 of file 'objfiles/deep.qsc'");
    Dynamic_DeleteObjects();
    QTask* dynamic = Task_Create(Dynamic_GetTypeID(), level, nullptr);
    ASSERT_EQ(Dynamic_GetCurrent(), dynamic);
    EXPECT_FATAL(Level_Load("objfiles/no_such_level.qsc", 30),
                 "Level_Load(): Couldn't load script: objfiles/no_such_level.qsc");
}

// The same faults in a load that must not end the program: nothing is made
// for the faulty statement, the rest of the file loads, and the first fault
// is described with its file and line.
TEST_F(ObjectFileTest, ANoFailLoadReportsFaultsAndGoesOn) {
    struct Case {
        std::string text;
        const char* children;  // the level's children afterwards
        const char* fault;     // "" for none
    };
    const Case cases[] = {
        {"Task_New(1, \"Idle\", \"\");\n", "Idle", ""},
        {NestedIdle(24), "Idle", ""},
        {NestedIdle(70), "Idle", "Tasks nest more than 24 deep in line 25 of file 'objfiles/nofail.qsc'"},
        {"Task_New(1, \"NoSuchType\", \"\", Task_New(-1, \"Idle\", \"\"));\nTask_New(2, \"Idle\", \"\");\n", "Idle",
         "Unknown task type \"NoSuchType\" in line 1 of file 'objfiles/nofail.qsc'"},
        {"Task_New(3, \"Static\", \"\",\n  Task_New(-1, \"Other\", \"\"),\n  Task_New(-1, \"Bogus\", \"\"));\n", "Static",
         "Unknown task type \"Other\" in line 2 of file 'objfiles/nofail.qsc'"},
        {"Task_DeclareParameters(\"TestObj\", \"Count\", \"Int32\", \"Name\", \"VarString\");\n"
         "Task_New(5, \"TestObj\", \"\", 3,\n  Task_New(6, \"TestObj\", \"\", 4, \"x\"));\n",
         "TestObj", "Too few parameters in line 3 of file 'objfiles/nofail.qsc'"},
        // Values missing at the end of the statement.
        {"Task_DeclareParameters(\"TestObj\", \"Count\", \"Int32\", \"Position\", \"Real64x3\");\n"
         "Task_New(5, \"TestObj\", \"\", 3, 1.0);\n",
         "TestObj", "Too few parameters in line 2 of file 'objfiles/nofail.qsc'"},
    };
    for (const Case& c : cases) {
        QTask* level = NewLevel();
        WriteFile("objfiles/nofail.qsc", c.text.c_str());
        char fault[256] = "stale";
        try {
            Task_LoadObjectFileNoFail("objfiles/nofail.qsc", level, 0, fault, sizeof(fault));
        } catch (const tv::FatalCaught& fatal) {
            ADD_FAILURE() << c.text << ": " << fatal.text;
        }
        EXPECT_EQ(ChildTypes(level), c.children) << c.text;
        EXPECT_STREQ(fault, c.fault) << c.text;
    }
    // The ordinary load is fatal again afterwards.
    EXPECT_FATAL(LoadText("objfiles/bad1.qsc", "Task_New(1, \"NoSuchType\", \"\");", NewLevel()),
                 "QTask type \"NoSuchType\" not defined");
}

// A fatal error in a file (caught by a host that goes on) leaves the load
// from the middle: the program, its tree, a value half read and the events
// the finished statements queued all go back, the context of Task_New and
// the loader state return, and a later load delivers nothing of the failed
// file. The tasks made before the error stay under their parent.
TEST_F(ObjectFileTest, AFatalErrorInAFileHandsBackWhatTheLoadHeld) {
    struct Case {
        std::string text;
        const char* fatal;
    };
    const Case cases[] = {
        {"Task_New(1, \"TestObj\", \"\");\nTask_New(2, \"NoSuchType\", \"\");\n",
         "QTask type \"NoSuchType\" not defined in line 2"},
        // The name's value is a Task_New: reading it as a text ends in the error.
        {"Task_DeclareParameters(\"TestObj\", \"Count\", \"Int32\", \"Name\", \"VarString\");\n"
         "Task_New(4, \"TestObj\", \"\", 1, \"first\");\n"
         "Task_New(5, \"TestObj\", \"\", 3,\n  Task_New(6, \"TestObj\", \"\", 4, \"x\"));\n",
         "Too few parameters in line 4"},
        {"Task_New(7, \"TestObj\", \"\");\n" + NestedIdle(70), "Tasks nest more than 24 deep"},
        // The error comes inside a text expression, whose operands the evaluator holds.
        {"Task_New(8, \"TestObj\", \"\");\nTask_DeclareParameters(Task_New + 1);\n", "not defined in line 2 of file"},
        // A Task_New written without arguments names the line it stands on.
        {"Task_New(9, \"TestObj\", \"\");\n\nTask_DeclareParameters(\"TestObj\", \"Count\",\n  Task_New);\n",
         "not defined in line 4 of file"},
        {"Task_New(10, \"TestObj\", \"\",\n\n  Task_New() * 2);\n", "not defined in line 3 of file"},
    };
    QTask* level = NewLevel();
    QTask* other = NewLevel();
    ASSERT_NE(LoadText("objfiles/good.qsc", kLevelText, level), nullptr);
    for (const Case& c : cases) {
        while (Task_GetFirstChild(level) != nullptr) {
            Task_Delete(Task_GetFirstChild(level));
        }
        LevelQTaskID_ClearAllDefined();
        ObjectFile_ClearAllDeclarations();
        ScriptSymbol* symbol = nullptr;
        ASSERT_TRUE(Script_FindSymbol("Task_New", &symbol));
        const uintptr_t context = symbol->value;
        const int before = Mem_GetLiveCount();
        EXPECT_FATAL(LoadText("objfiles/fatal.qsc", c.text, level), c.fatal);
        EXPECT_EQ(symbol->value, context) << c.text;
        // A later load finishes only its own statements.
        ASSERT_NE(LoadText("objfiles/later.qsc", "Task_New(-1, \"Idle\", \"\");\n", other), nullptr) << c.text;
        for (QTask* made = Task_GetFirstChild(level); made != nullptr; made = Task_GetNextSibling(made)) {
            if (made->type == testType) {
                EXPECT_EQ(AsObj(made)->afterLoad, 0) << c.text;
            }
        }
        while (Task_GetFirstChild(level) != nullptr) {
            Task_Delete(Task_GetFirstChild(level));
        }
        while (Task_GetFirstChild(other) != nullptr) {
            Task_Delete(Task_GetFirstChild(other));
        }
        LevelQTaskID_ClearAllDefined();
        ObjectFile_ClearAllDeclarations();
        EXPECT_EQ(Mem_GetLiveCount(), before) << c.text;
    }
    // The loader goes on as before.
    ASSERT_NE(LoadText("objfiles/good.qsc", kLevelText, level), nullptr);
    EXPECT_EQ(ChildTypes(level), "Static,Dynamic,Idle,CameraBase");
}

// An after-load handler that ends in a fatal error, as a task whose file
// gave it values it cannot use does.
void ObjectFileTest_FatalAfterLoad(QTask*, void*) { PC_Fatal("after-load failed"); }

TEST_F(ObjectFileTest, AFatalErrorInAnAfterLoadHandlerFreesTheProgramOnce) {
    const uint16_t failing = TaskType_Create(0, sizeof(TestObj), "FailingObj", testType);
    TaskType_SetHandlerNoArg(failing, QTask_GetUpdateInternalDataAfterLoadEvent(), ObjectFileTest_FatalAfterLoad);
    QTask* level = NewLevel();
    // A first load sets up what the loader keeps for good.
    ASSERT_NE(LoadText("objfiles/good.qsc", kLevelText, level), nullptr);
    while (Task_GetFirstChild(level) != nullptr) {
        Task_Delete(Task_GetFirstChild(level));
    }
    LevelQTaskID_ClearAllDefined();
    ObjectFile_ClearAllDeclarations();
    const int before = Mem_GetLiveCount();
    EXPECT_FATAL(LoadText("objfiles/failing.qsc", "Task_New(-1, \"FailingObj\", \"\");\n", level),
                 "after-load failed");
    while (Task_GetFirstChild(level) != nullptr) {
        Task_Delete(Task_GetFirstChild(level));
    }
    ObjectFile_ClearAllDeclarations();
    EXPECT_EQ(Mem_GetLiveCount(), before);
    // The loader goes on as before.
    ASSERT_NE(LoadText("objfiles/good.qsc", kLevelText, level), nullptr);
    TaskType_Delete(failing);
}

TEST_F(ObjectFileTest, LevelLoadersLoadUnderTheirContainerAndResetTheClock) {
    QTask* level = NewLevel();
    mkdir("objfiles/lvl", 0755);
    WriteFile("objfiles/lvl/objects.qsc", "Task_New(1, \"Dynamic\", \"\");\n");
    Level_LoadObjects("objfiles/lvl", 20);
    EXPECT_EQ(ChildTypes(level), "Dynamic");
    EXPECT_EQ(Level_GetTickLength(), 50);
    WriteFile("objfiles/lvl/more.qsc", "Task_New(-1, \"TestObj\", \"\");\n");
    Level_Load("objfiles/lvl/more.qsc", 0);
    EXPECT_EQ(ChildTypes(Dynamic_GetCurrent()), "TestObj");
    EXPECT_EQ(Level_GetTickLength(), 1000);  // a rate of 0 counts as 1
}

TEST_F(ObjectFileTest, SaveRulesAndErrors) {
    QTask* level = NewLevel();
    QTask* a = Task_Create(testType, level, nullptr);
    Task_Create(testType, a, nullptr);
    uint16_t hidden = TaskType_Create(0, sizeof(TestObj), "HiddenObj", testType);
    TaskType_SetAllowSaveNone(hidden);
    Task_Create(hidden, level, nullptr);
    uint16_t lone = TaskType_Create(0, sizeof(TestObj), "LoneObj", testType);
    TaskType_SetAllowSaveNoChildren(lone);
    QTask* l = Task_Create(lone, level, nullptr);
    Task_Create(testType, l, nullptr);

    ASSERT_EQ(Task_SaveObjectFile("objfiles/rules.qsc", level, 0, 1), 1);
    std::string out = ReadFile("objfiles/rules.qsc");
    // Header lines for every type in use, excluded ones too.
    EXPECT_NE(out.find("Task_DeclareParameters(\"HiddenObj\""), std::string::npos);
    EXPECT_EQ(out.find("Task_New(4095, \"HiddenObj\""), std::string::npos);
    // Ids were assigned from the top; the hidden task got none.
    EXPECT_NE(out.find("Task_New(4095, \"TestObj\", \"\", 0, 0, 0, \"\", 0, FALSE,\r\n  Task_New(4094,"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Task_New(4093, \"LoneObj\", \"\", 0, 0, 0, \"\", 0, FALSE);\r\n"), std::string::npos) << out;
    EXPECT_STREQ(Task_GetSaveObjectFileError(), "");

    // A folder cannot be opened for writing.
    EXPECT_EQ(Task_SaveObjectFile("objfiles", level, 0, 0), 0);
    EXPECT_STREQ(Task_GetSaveObjectFileError(), "Failed to write to file 'objfiles'\nSaved to backup file: 'temptask.txt'");
    EXPECT_EQ(Task_SaveObjectFile("LOCAL:objfiles", level, 0, 0), 0);
    EXPECT_NE(std::string(Task_GetSaveObjectFileError()).find("'LOCAL:temptask.txt'"), std::string::npos);
    // The backup file cannot be written: nothing is saved and the target is
    // not touched.
    unlink("temptask.txt");  // the backup of the saves above
    ASSERT_EQ(mkdir("temptask.txt", 0755), 0);
    EXPECT_EQ(Task_SaveObjectFile("objfiles/rules.qsc", level, 0, 0), 0);
    EXPECT_STREQ(Task_GetSaveObjectFileError(),
                 "Failed to write to backup file: 'temptask.txt'. \nObject file 'objfiles/rules.qsc' not saved.");
    EXPECT_EQ(ReadFile("objfiles/rules.qsc"), out);
    rmdir("temptask.txt");
    EXPECT_EQ(Task_SaveObjectFile("objfiles/rules.qsc", level, 0, 0), 1);
    EXPECT_STREQ(Task_GetSaveObjectFileError(), "");
    TaskType_Delete(lone);
    TaskType_Delete(hidden);
}

// Children that may not be saved still declare their type in the header.
TEST_F(ObjectFileTest, UnsavableChildrenWriteOnlyHeaderLines) {
    QTask* level = NewLevel();
    uint16_t hidden = TaskType_Create(0, sizeof(TestObj), "HiddenObj", testType);
    TaskType_SetAllowSaveNone(hidden);
    Task_Create(hidden, level, nullptr);
    Task_Create(hidden, level, nullptr);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/hidden.qsc", level, 0, 0), 1);
    std::string out = ReadFile("objfiles/hidden.qsc");
    EXPECT_NE(out.find("Task_DeclareParameters(\"HiddenObj\""), std::string::npos) << out;
    EXPECT_EQ(out.find("Task_New("), std::string::npos) << out;
    TaskType_Delete(hidden);
}

TEST_F(ObjectFileTest, SingleWritesTheRootAndFindNextOfTypeWalksDepthFirst) {
    QTask* level = NewLevel();
    QTask* a = Task_Create(testType, level, nullptr);
    QTask* a1 = Task_Create(testType, a, nullptr);
    QTask* s = Task_Create(Static_GetTypeID(), level, nullptr);
    QTask* b = Task_Create(testType, s, nullptr);
    EXPECT_EQ(Task_FindNextOfType(level, nullptr, testType, 1), a);
    EXPECT_EQ(Task_FindNextOfType(level, a, testType, 1), b);  // a's own subtree is passed over
    EXPECT_EQ(Task_FindNextOfType(level, a, testType, 0), nullptr);
    EXPECT_EQ(Task_FindNextOfType(a, nullptr, testType, 1), a1);

    ASSERT_EQ(Task_SaveObjectFile("objfiles/single.qsc", a, 1, 0), 1);
    std::string out = ReadFile("objfiles/single.qsc");
    EXPECT_EQ(out.find("Task_New(-1, \"TestObj\""), out.find("Task_New("));
    EXPECT_NE(out.find(",\r\n  Task_New(-1, \"TestObj\""), std::string::npos);
    EXPECT_EQ(out.find("Static"), std::string::npos);
}

TEST_F(ObjectFileTest, CompiledSavesStillLoad) {
    App_SetCompileScripts(1);
    QTask* level = NewLevel();
    ASSERT_NE(LoadText("objfiles/compiled.qsc", kLevelText, level), nullptr);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/compiled_out.qsc", level, 0, 0), 1);
    Level_DeleteObjects();
    ASSERT_NE(Task_LoadObjectFile("objfiles/compiled_out.qsc", level, 0), nullptr);
    ASSERT_NE(LevelQTaskID_GetTask(10), nullptr);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(10))->count, 7);
    // The image was written beside the saved file, but the text is read:
    // reals keep all 64 bits (a 32-bit real would round this one).
    EXPECT_TRUE(File_Exists("objfiles/compiled_out.qvm"));
    Level_DeleteObjects();
    LoadText("objfiles/precise.qsc",
             "Task_DeclareParameters(\"TestObj\", \"Position\", \"Real64x3\");\n"
             "Task_New(30, \"TestObj\", \"\", 4096000.123456789, -0.1, 1e300);\n",
             level);
    ASSERT_NE(LevelQTaskID_GetTask(30), nullptr);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(30))->position[0], 4096000.123456789);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(30))->position[1], -0.1);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(30))->position[2], 1e300);
    // A file that exists only as an image still loads.
    std::remove("objfiles/compiled_out.qsc");
    Level_DeleteObjects();
    ASSERT_NE(Task_LoadObjectFile("objfiles/compiled_out.qsc", level, 0), nullptr);
    EXPECT_EQ(AsObj(LevelQTaskID_GetTask(10))->count, 7);
    App_SetCompileScripts(0);
}

}  // namespace

// A type whose one saved field is a text, so that the text is the last
// value of its statement and the closing of the call follows it directly.
class LongTextTest : public ObjectsTest {
protected:
    struct TextObj {
        QTask header;
        char* text;
    };
    static inline uint16_t textType = QTASK_TYPE_UNDEFINED;
    static inline ParamList* textList = nullptr;
    static inline ParamList* stateList = nullptr;
    static void GetTextList(QTask*, void* data) { *static_cast<ParamList**>(data) = textList; }
    static void DeleteText(QTask* task, void*) {
        TextObj* obj = reinterpret_cast<TextObj*>(task);
        Mem_Free(obj->text);
        obj->text = nullptr;
    }

    void SetUp() override {
        ObjectsTest::SetUp();
        textType = TaskType_Create(0, sizeof(TextObj), "TextObj", QTask_GetTypeID());
        textList = ParamList_Create(1);
        ParamList_Add(textList, "Text", ParamType_GetVarString(), offsetof(TextObj, text), 7, nullptr);
        TaskType_SetHandler(textType, Param_GetParameterListEvent(), GetTextList);
        TaskType_SetHandlerNoArg(textType, QTASK_EVENT_DELETE, DeleteText);
        TaskType_SetAllowSaveAll(textType);
    }
    void TearDown() override {
        for (QTask* root : roots) {
            Task_Delete(root);
        }
        roots.clear();
        ParamList_Free(textList);
        TaskType_Delete(textType);
        ObjectsTest::TearDown();
    }

    QTask* NewText(QTask* parent, const std::string& text) {
        QTask* task = Task_Create(textType, parent, nullptr);
        const char* source = text.c_str();
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(),
                              &reinterpret_cast<TextObj*>(task)->text, &source);
        return task;
    }
    static std::string TextOf(QTask* task) {
        const char* text = reinterpret_cast<TextObj*>(task)->text;
        return text != nullptr ? text : "";
    }
};

// Texts whose last quoted segment ends near the reader's line length, as
// the last value of a top-level statement (closed by ");"), of a nested one
// (closed by ")" and its parents' closings) and of one with a child (the
// comma follows): every file loads back to the same texts, and saving what
// was loaded writes the same bytes.
TEST_F(LongTextTest, TextsOfEveryLengthNearTheSegmentEdgesSaveAndLoad) {
    constexpr int kSegment = 2043;  // characters of text in a full segment
    std::vector<int> lengths;
    for (int segments = 1; segments <= 3; segments++) {
        for (int d = -12; d <= 4; d++) {
            lengths.push_back(segments * kSegment + d);
        }
    }
    for (int length : lengths) {
        // Plain letters, and texts that end in escapes (two characters each).
        for (const char* fill : {"a", "\""}) {
            std::string text(static_cast<size_t>(length), 'a');
            text.replace(text.size() - 3, 3, std::string(3, fill[0]));
            QTask* level = NewLevel();
            NewText(level, text);                        // last value, then ");"
            QTask* outer = NewText(level, text);         // a child follows: ","
            QTask* inner = NewText(outer, "in");
            NewText(NewText(inner, text), text);         // nested: "))" and more
            ASSERT_EQ(Task_SaveObjectFile("objfiles/long1.qsc", level, 0, 0), 1) << length;
            std::string saved = ReadFile("objfiles/long1.qsc");
            size_t lineStart = 0;
            while (lineStart < saved.size()) {
                size_t end = saved.find('\n', lineStart);
                end = end == std::string::npos ? saved.size() : end;
                ASSERT_LE(end - lineStart, static_cast<size_t>(Script_GetLineBufferSize() - 1)) << length;
                lineStart = end + 1;
            }

            Task_Delete(level);
            roots.pop_back();
            QTask* loaded = NewLevel();
            ASSERT_NE(Task_LoadObjectFile("objfiles/long1.qsc", loaded, 0), nullptr) << length;
            QTask* first = Task_GetFirstChild(loaded);
            ASSERT_NE(first, nullptr) << length;
            EXPECT_EQ(TextOf(first), text) << length;
            QTask* second = Task_GetNextSibling(first);
            ASSERT_NE(second, nullptr) << length;
            EXPECT_EQ(TextOf(second), text) << length;
            QTask* deepest = Task_GetFirstChild(Task_GetFirstChild(second));
            ASSERT_NE(deepest, nullptr) << length;
            ASSERT_NE(Task_GetFirstChild(deepest), nullptr) << length;
            EXPECT_EQ(TextOf(Task_GetFirstChild(deepest)), text) << length;
            ASSERT_EQ(Task_SaveObjectFile("objfiles/long2.qsc", loaded, 0, 0), 1) << length;
            EXPECT_EQ(ReadFile("objfiles/long2.qsc"), saved) << length;
            Task_Delete(loaded);
            roots.pop_back();
        }
    }
}

// The same texts as the last value of a state record, whose closing is part
// of the re-flowed line.
TEST_F(LongTextTest, StateRecordsEndingInLongTextsLoadBack) {
    stateList = ParamList_Create(1);
    ParamList_Add(stateList, "Text", ParamType_GetVarString(), offsetof(TextObj, text), 0, nullptr);
    TaskType_SetHandler(textType, Serialize_GetSerializeParameterListEvent(),
                        [](QTask*, void* data) { *static_cast<ParamList**>(data) = stateList; });
    for (int length = 2043 - 6; length <= 2043 + 2; length++) {
        std::string text(static_cast<size_t>(length), 's');
        QTask* level = NewLevel();
        QTask* task = NewText(level, text);
        LevelQTaskID_Define(task, 7);
        ASSERT_EQ(Serialize_Serialize("objfiles/state_long.qsc", level), 1) << length;
        const char* empty = "";
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &reinterpret_cast<TextObj*>(task)->text,
                              &empty);
        Serialize_DeSerialize("objfiles/state_long.qsc", level);
        EXPECT_EQ(TextOf(task), text) << length;
        Task_Delete(level);
        roots.pop_back();
    }
    TaskType_SetHandler(textType, Serialize_GetSerializeParameterListEvent(), nullptr);
    ParamList_Free(stateList);
    stateList = nullptr;
}

// SaveTask handlers that delete tasks while the tree is being written: the
// next sibling, or the task itself. Neither the deleted tasks nor anything
// freed is visited, and the file holds exactly the tasks that remained.
TEST_F(ObjectFileTest, SaveTaskHandlersMayDeleteTasks) {
    uint16_t killNext = TaskType_Create(0, sizeof(TestObj), "KillNextObj", testType);
    uint16_t killSelf = TaskType_Create(0, sizeof(TestObj), "KillSelfObj", testType);
    TaskType_SetHandler(killNext, QTask_GetSaveTaskEvent(), [](QTask* task, void*) {
        Task_Delete(Task_GetNextSibling(task));
    });
    TaskType_SetHandler(killSelf, QTask_GetSaveTaskEvent(), [](QTask* task, void*) { Task_Delete(task); });
    QTask* level = NewLevel();
    QTask* a = Task_Create(testType, level, nullptr);
    QTask* k = Task_Create(killNext, level, nullptr);
    Task_Create(testType, level, nullptr);  // deleted by k's handler
    Task_Create(killSelf, level, nullptr);
    QTask* z = Task_Create(testType, level, nullptr);
    Task_Create(killSelf, k, nullptr);
    LevelQTaskID_Define(a, 1);
    LevelQTaskID_Define(k, 2);
    LevelQTaskID_Define(z, 3);
    ASSERT_EQ(Task_SaveObjectFile("objfiles/killers.qsc", level, 0, 0), 1);
    std::string out = ReadFile("objfiles/killers.qsc");
    EXPECT_NE(out.find("Task_New(1, \"TestObj\", \"\", 0, 0, 0, \"\", 0, FALSE);\r\n"
                       "Task_New(2, \"KillNextObj\", \"\", 0, 0, 0, \"\", 0, FALSE);\r\n"
                       "Task_New(3, \"TestObj\", \"\", 0, 0, 0, \"\", 0, FALSE);\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ChildTypes(level), "TestObj,KillNextObj,TestObj");
    EXPECT_EQ(QTask_GetWalkDepth(), 0);
    TaskType_Delete(killSelf);
    TaskType_Delete(killNext);
}

using tv::FileSizeLimit;

// A save that cannot be written whole (here a file-size limit; a full disk
// is the same) reports its failure and leaves the previous file as it was,
// for object files and state files alike.
TEST_F(LongTextTest, AFailedSaveSaysSoAndKeepsThePreviousFile) {
    stateList = ParamList_Create(1);
    ParamList_Add(stateList, "Text", ParamType_GetVarString(), offsetof(TextObj, text), 0, nullptr);
    TaskType_SetHandler(textType, Serialize_GetSerializeParameterListEvent(),
                        [](QTask*, void* data) { *static_cast<ParamList**>(data) = stateList; });
    QTask* level = NewLevel();
    for (int i = 0; i < 8; i++) {
        LevelQTaskID_Define(NewText(level, std::string(3000, static_cast<char>('a' + i))), 10 + i);
    }
    ASSERT_EQ(Task_SaveObjectFile("objfiles/big.qsc", level, 0, 0), 1);
    ASSERT_EQ(Serialize_Serialize("objfiles/big_state.qsc", level), 1);
    const std::string objects = ReadFile("objfiles/big.qsc");
    const std::string state = ReadFile("objfiles/big_state.qsc");
    ASSERT_GT(objects.size(), 16384u);
    ASSERT_GT(state.size(), 16384u);
    LevelQTaskID_Define(NewText(level, "one more"), 30);
    {
        FileSizeLimit limit(16384);
        EXPECT_EQ(Task_SaveObjectFile("objfiles/big.qsc", level, 0, 0), 0);
        EXPECT_EQ(Serialize_Serialize("objfiles/big_state.qsc", level), 0);
    }
    EXPECT_STREQ(Task_GetSaveObjectFileError(),
                 "Failed to write to backup file: 'temptask.txt'. \nObject file 'objfiles/big.qsc' not saved.");
    EXPECT_STREQ(Serialize_GetSaveError(), "Serialize_Serialize() : Couldn't save file: 'objfiles/big_state.qsc'");
    EXPECT_EQ(ReadFile("objfiles/big.qsc"), objects);
    EXPECT_EQ(ReadFile("objfiles/big_state.qsc"), state);
    struct stat info;
    EXPECT_NE(stat("objfiles/big.qsc.part", &info), 0);
    EXPECT_NE(stat("objfiles/big_state.qsc.part", &info), 0);
    // Without the limit both saves succeed and clear their messages.
    EXPECT_EQ(Task_SaveObjectFile("objfiles/big.qsc", level, 0, 0), 1);
    EXPECT_EQ(Serialize_Serialize("objfiles/big_state.qsc", level), 1);
    EXPECT_STREQ(Task_GetSaveObjectFileError(), "");
    EXPECT_STREQ(Serialize_GetSaveError(), "");
    EXPECT_NE(ReadFile("objfiles/big.qsc").find("one more"), std::string::npos);
    TaskType_SetHandler(textType, Serialize_GetSerializeParameterListEvent(), nullptr);
    ParamList_Free(stateList);
    stateList = nullptr;
}
