// Saved task state and the serializer parameter types: record forms with
// anchors and paths, restoring, the order of DeSerializeDone, the text forms
// of arrays, structures, lists and references, and records that must be
// skipped rather than end the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "objects_test.h"
#include "core/file.h"
#include "script/script_expr.h"
#include "script/script_load.h"
#include "script/serialize_load.h"

namespace {

// The list links come first, so a pointer to a list node can be cast to Elem, as the tests do with
// the list's head.
struct Elem {
    ListNode node;
    int32_t value;
};

struct Pair {
    float a;
    float b;
};

// A task with one field for each serializer parameter type. The header comes first so that a QTask
// pointer can be cast. `before` and `after` frame the others: if a type consumed one argument too
// many or too few, `after` would get the wrong value.
struct Holder {
    QTask header;
    int32_t before;
    uint8_t six[6];
    uint8_t four[4];
    uint8_t three[3];
    Pair pair;
    ListHeader list;
    QTaskRef* ref;
    int32_t after;
};

int g_freed;
// Gives back elements made with Mem_Alloc and counts them, so a test can tell that a list was
// emptied by freeing and not just by unlinking.
void CountingFree(SerializeListType*, void* element) {
    g_freed++;
    Mem_Free(element);
}

// Builds the task types and parameter lists that the tests write and read. They are static because
// the event handlers are plain functions without access to the fixture object; SetUp fills them
// anew for each test and TearDown releases them.
class SerializeTest : public ObjectsTest {
protected:
    static inline ParamList* stateList = nullptr;
    static inline ParamList* holderList = nullptr;
    static inline ParamList* pairList = nullptr;
    static inline ParamList* elemList = nullptr;
    static inline SerializeListType* elemType = nullptr;
    static inline uint16_t holderType = QTASK_TYPE_UNDEFINED;
    static inline uint16_t uType = QTASK_TYPE_UNDEFINED;
    static inline uint16_t spawnType = QTASK_TYPE_UNDEFINED;
    static inline std::string console;
    // What the native SerRead reads into.
    static inline const ParamListEntry* readEntry = nullptr;
    // Read sets these before it evaluates the script, and the native picks them up, since a script
    // call has no way to pass a C++ pointer along.
    static inline void* readRecord = nullptr;
    static inline int readConsumed = 0;

    // The handler answers through data: the sender passes the address of a list pointer and finds
    // it filled afterwards.
    static void GetStateList(QTask*, void* data) { *static_cast<ParamList**>(data) = stateList; }
    static void GetHolderList(QTask*, void* data) { *static_cast<ParamList**>(data) = holderList; }
    // The second word allows a missing child to be created while loading. SpawnObj is the one type
    // here that sets it, so a missing UObj stays missing.
    static void SpawnInfo(QTask*, void* data) { static_cast<int32_t*>(data)[1] = 1; }
    static void ConsoleOut(const char* text, void*) { console += text; }
    // The list has to be set up before anything reads or deletes the task, because HolderDelete
    // walks it.
    static void HolderCreate(QTask* task, void*) { List_Init(&reinterpret_cast<Holder*>(task)->list); }
    // The holder owns its elements and its reference. The reference may be null, for instance when
    // a record held -1.
    static void HolderDelete(QTask* task, void*) {
        Holder* h = reinterpret_cast<Holder*>(task);
        SerializeList_FreeElements(elemType, &h->list);
        if (h->ref != nullptr) {
            Task_ReleaseRef(h->ref);
        }
    }
    // Runs inside the script call, with a cursor on its first argument. The index after the read
    // is the number of arguments consumed, which the tests compare with the text's length.
    static ScriptValue* NativeRead(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
        ParamCursor cursor = {0, ctx, "[N/A]", 0, readEntry};
        Param_Read(readEntry->type, &cursor, static_cast<char*>(readRecord) + readEntry->offset);
        readConsumed = cursor.index;
        return Script_SetIntValue(result, cursor.index);
    }

    void SetUp() override {
        ObjectsTest::SetUp();
        console.clear();
        g_freed = 0;
        // The number given to each ParamList_Create matches the entries added below it: two for
        // the state, one for an element, two for the pair and eight for the holder.
        stateList = ParamList_Create(2);
        ParamList_Add(stateList, "Count", ParamType_GetInt32(), offsetof(TestObj, count), 0, nullptr);
        ParamList_Add(stateList, "Name", ParamType_GetVarString(), offsetof(TestObj, name), 0, nullptr);
        TaskType_SetHandler(testType, Serialize_GetSerializeParameterListEvent(), GetStateList);
        // UObj and SpawnObj get no list handler of their own. They derive from the test type, and
        // their records carry the same Count and Name.
        uType = TaskType_Create(0, sizeof(TestObj), "UObj", testType);
        // Lets a UObj without a level id be written, addressed from an ancestor that has one.
        Serialize_SetWriteByAncestor(uType);
        spawnType = TaskType_Create(0, sizeof(TestObj), "SpawnObj", testType);
        TaskType_SetHandler(spawnType, Serialize_GetSerializeInfoEvent(), SpawnInfo);

        elemList = ParamList_Create(1);
        ParamList_Add(elemList, "Value", ParamType_GetInt32(), offsetof(Elem, value), 0, nullptr);
        elemType = SerializeList_CreateType("Elems", elemList, sizeof(Elem), nullptr, CountingFree, nullptr);
        pairList = ParamList_Create(2);
        ParamList_Add(pairList, "A", ParamType_GetReal32(), offsetof(Pair, a), 0, nullptr);
        ParamList_Add(pairList, "B", ParamType_GetReal32(), offsetof(Pair, b), 0, nullptr);
        holderList = ParamList_Create(8);
        ParamList_Add(holderList, "Before", ParamType_GetInt32(), offsetof(Holder, before), 0, nullptr);
        // The last two numbers multiply to the field's size in bytes: 6 * 1, 2 * 2 and 3 * 1.
        ParamList_AddSerializeArray(holderList, "Six", offsetof(Holder, six), 0, 6, 1);
        ParamList_AddSerializeArray(holderList, "Four", offsetof(Holder, four), 0, 2, 2);
        ParamList_AddSerializeArray(holderList, "Three", offsetof(Holder, three), 0, 3, 1);
        ParamList_AddSerializeStruct(holderList, "Pair", offsetof(Holder, pair), 0, pairList);
        // The list's element type travels in the extra argument; the entry type alone does not say
        // what the elements look like.
        ParamList_Add(holderList, "List", SerializeList_GetType(), offsetof(Holder, list), 0, elemType);
        ParamList_Add(holderList, "Ref", SerializeQTaskRef_GetType(), offsetof(Holder, ref), 0, nullptr);
        ParamList_Add(holderList, "After", ParamType_GetInt32(), offsetof(Holder, after), 0, nullptr);
        holderType = TaskType_Create(0, sizeof(Holder), "Holder", QTask_GetTypeID());
        TaskType_SetHandler(holderType, Serialize_GetSerializeParameterListEvent(), GetHolderList);
        TaskType_SetHandler(holderType, QTASK_EVENT_CREATE, HolderCreate);
        TaskType_SetHandlerNoArg(holderType, QTASK_EVENT_DELETE, HolderDelete);
        Script_RegisterIntFunction("SerRead", NativeRead, -1);
        DebugConsole_SetOutputCallback(ConsoleOut, nullptr);
    }

    void TearDown() override {
        DebugConsole_ClearOutputCallback();
        // The tasks go first, because deleting a Holder uses elemType. The types follow, then the
        // list type, and last the parameter lists that the types and handlers referred to.
        for (QTask* root : roots) {
            Task_Delete(root);
        }
        roots.clear();
        TaskType_Delete(holderType);
        TaskType_Delete(spawnType);
        TaskType_Delete(uType);
        SerializeList_DeleteType(elemType);
        for (ParamList** list : {&stateList, &holderList, &pairList, &elemList}) {
            ParamList_Free(*list);
            *list = nullptr;
        }
        ObjectsTest::TearDown();
    }

    // Prints one field of a record as the saved-state writer does.
    static std::string Print(const ParamListEntry* entry, const void* record) {
        // Starts with room for 16 characters, far less than many fields need, so the buffer has to
        // grow while printing.
        ObjText text;
        ObjText_Init(&text, 16);
        ObjText_AppendParam(&text, entry, record, 1);
        std::string out(text.data, text.length);
        ObjText_Free(&text);
        return out;
    }

    // Reads a field of a record from an argument text.
    static int Read(const ParamListEntry* entry, void* record, const std::string& args) {
        // All three are set before the script runs. Starting the count at 0 shows a call that did
        // not reach the native.
        readEntry = entry;
        readRecord = record;
        readConsumed = 0;
        Script_EvalIntText(("SerRead(" + args + ")").c_str());
        return readConsumed;
    }

    const ParamListEntry* Entry(const char* name) { return ParamList_FindEntry(holderList, name); }

    // A negative id leaves the task without a level id, so its record shows -1. The name is copied
    // to memory from Mem_Alloc because the object gives it back with Mem_Free.
    QTask* Obj(QTask* parent, uint16_t type, int id, int32_t count, const char* name = nullptr) {
        QTask* task = Task_Create(type, parent, nullptr);
        if (id >= 0) {
            LevelQTaskID_Define(task, id);
        }
        AsObj(task)->count = count;
        if (name != nullptr) {
            AsObj(task)->name = static_cast<char*>(Mem_Alloc(1, std::strlen(name) + 1));
            std::strcpy(AsObj(task)->name, name);
        }
        return task;
    }

    std::string WriteState(QTask* root) {
        Serialize_Serialize("objfiles/state.qsc", root);
        return ReadFile("objfiles/state.qsc");
    }

    // Uses another file than WriteState, so a record under test does not overwrite the state that
    // was saved before it.
    void RunState(const std::string& text, QTask* root) {
        WriteFile("objfiles/state_in.qsc", text);
        Serialize_DeSerialize("objfiles/state_in.qsc", root);
    }
};

// A record holds the anchor's id and type, the number of path steps, a type and an index for each
// step, then the task's own id and its fields. The index counts children of that type alone: the
// last UObj is the third child of task 3 but has index 1. Children are written before their
// parent.
TEST_F(SerializeTest, RecordsAddressTasksByAnchorAndPath) {
    QTask* level = NewLevel();
    Obj(level, testType, 7, 5, "five");
    QTask* t3 = Obj(level, testType, 3, 1);
    Obj(t3, uType, -1, 10);
    Obj(t3, testType, -1, 11);  // no id, no flag: not written
    Obj(t3, uType, -1, 12, "u");
    std::string out = WriteState(level);
    EXPECT_EQ(out,
              "DefineTaskState(7, \"TestObj\", 0, 7, 5, \"five\");\n"
              "DefineTaskState(3, \"TestObj\", 1, \"UObj\", 0, -1, 10, \"\");\n"
              "DefineTaskState(3, \"TestObj\", 1, \"UObj\", 1, -1, 12, \"u\");\n"
              "DefineTaskState(3, \"TestObj\", 0, 3, 1, \"\");\n");
}

TEST_F(SerializeTest, AnAncestorAnchorCanBeAskedForAndWriteAllUsesOne) {
    QTask* level = NewLevel();
    QTask* t3 = Obj(level, testType, 3, 1);
    Obj(t3, testType, -1, 11);
    // This switch is global, so it goes back to 0 right after the write, before an expectation can
    // fail. With it on, the plain child without an id gets a record too.
    Serialize_SetWriteAllByAncestor(1);
    std::string out = WriteState(level);
    Serialize_SetWriteAllByAncestor(0);
    // Position 0, not just somewhere in the text: the child's record comes before that of its
    // parent.
    EXPECT_EQ(out.find("DefineTaskState(3, \"TestObj\", 1, \"TestObj\", 0, -1, 11, \"\");\n"), 0u) << out;
}

TEST_F(SerializeTest, ReloadRestoresValuesAndDoneGoesChildrenFirst) {
    QTask* level = NewLevel();
    QTask* t7 = Obj(level, testType, 7, 5, "five");
    QTask* t3 = Obj(level, testType, 3, 1);
    QTask* u0 = Obj(t3, uType, -1, 10);
    QTask* u1 = Obj(t3, uType, -1, 12, "u");
    std::string out = WriteState(level);
    // Clears the counts, so that the values checked below must come from the file.
    for (QTask* t : {t7, t3, u0, u1}) {
        AsObj(t)->count = 0;
    }
    RunState(out, level);
    EXPECT_EQ(AsObj(t7)->count, 5);
    EXPECT_STREQ(AsObj(t7)->name, "five");
    EXPECT_EQ(AsObj(t3)->count, 1);
    EXPECT_EQ(AsObj(u0)->count, 10);
    EXPECT_EQ(AsObj(u1)->count, 12);
    EXPECT_STREQ(AsObj(u1)->name, "u");
    // `done` grows from one finished task to the next, so a smaller value means an earlier
    // DeSerializeDone. Both children come before task 3, and so does its sibling 7.
    EXPECT_LT(AsObj(u0)->done, AsObj(t3)->done);
    EXPECT_LT(AsObj(u1)->done, AsObj(t3)->done);
    EXPECT_LT(AsObj(t7)->done, AsObj(t3)->done);
}

TEST_F(SerializeTest, RecordsThatDoNotMatchAreSkippedWithTheLine) {
    QTask* level = NewLevel();
    QTask* t7 = Obj(level, testType, 7, 5, "five");
    const std::string line = "Failed to de-serialize task (or child of task) id %d (%s), task does not exist or has "
                             "changed.\n";
    auto expected = [&](int id, const char* type) {
        char text[256];
        std::snprintf(text, sizeof(text), line.c_str(), id, type);
        return std::string(text);
    };
    struct Case {
        std::string record;
        std::string message;
    };
    const std::string longName(40, 'L');
    // The message names the anchor, even when it is the path that fails: a missing UObj below task
    // 7 is still reported as id 7 (TestObj). A record that stops after the id has no type to show
    // and leaves the brackets empty.
    const Case cases[] = {
        {"DefineTaskState(7, \"UObj\", 0, 7, 99, \"x\");", expected(7, "UObj")},          // another type
        {"DefineTaskState(8, \"TestObj\", 0, 8, 99, \"x\");", expected(8, "TestObj")},    // no such id
        {"DefineTaskState(7, \"NoSuchType\", 0, 7, 99, \"x\");", expected(7, "NoSuchType")},
        {"DefineTaskState(7, \"" + longName + "\", 0, 7, 99, \"x\");", expected(7, longName.c_str())},
        {"DefineTaskState(7, \"TestObj\", 1, \"NoSuchType\", 0, -1, 99, \"x\");", expected(7, "TestObj")},
        {"DefineTaskState(7, \"TestObj\", 1, \"UObj\", 0, -1, 99, \"x\");", expected(7, "TestObj")},
        {"DefineTaskState(7, \"TestObj\", 5, \"UObj\", 0);", expected(7, "TestObj")},     // path past the end
        {"DefineTaskState(7, \"TestObj\", -1, 7, 99, \"x\");", expected(7, "TestObj")},
        {"DefineTaskState(7, \"TestObj\", 0, 7, 99);", expected(7, "TestObj")},           // cut short
        {"DefineTaskState(7);", expected(7, "")},
    };
    for (const Case& c : cases) {
        console.clear();
        RunState(c.record + "\n", level);
        EXPECT_EQ(console, c.message) << c.record;
        // The records carry 99 and "x"; neither may reach the task, not even from the one that is
        // cut short after the count.
        EXPECT_EQ(AsObj(t7)->count, 5) << c.record;
        EXPECT_STREQ(AsObj(t7)->name, "five") << c.record;
    }
    // A missing file is fatal, in contrast to a record that does not match, which costs one
    // console line.
    EXPECT_FATAL(Serialize_DeSerialize("objfiles/no_such_state.qsc", level),
                 "Serialize_DeSerialize() : File not found: 'objfiles/no_such_state.qsc'");
    // A folder cannot be replaced by a state file: the save fails, says so,
    // and leaves the folder (and no part file) behind.
    EXPECT_EQ(Serialize_Serialize("objfiles", level), 0);
    EXPECT_STREQ(Serialize_GetSaveError(), "Serialize_Serialize() : Couldn't save file: 'objfiles'");
    struct stat info;
    EXPECT_EQ(stat("objfiles", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_NE(stat("objfiles.part", &info), 0);
}

TEST_F(SerializeTest, MissingChildIsCreatedWhenItsTypeAllowsIt) {
    QTask* level = NewLevel();
    QTask* t3 = Obj(level, testType, 3, 1);
    // The path asks for the first SpawnObj below task 3, which has none. The new child takes id 44
    // and then the fields of the same record.
    RunState("DefineTaskState(3, \"TestObj\", 1, \"SpawnObj\", 0, 44, 77, \"born\");\n", level);
    QTask* spawned = Task_FindChild(t3, spawnType);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(44), spawned);
    EXPECT_EQ(AsObj(spawned)->count, 77);
    EXPECT_STREQ(AsObj(spawned)->name, "born");
    EXPECT_EQ(AsObj(spawned)->afterLoad, 1);
    // A child whose saved id is taken gets none and publishes no symbols,
    // which would otherwise be named after id -1.
    static int published;
    published = 0;
    TaskType_SetHandlerNoArg(spawnType, QTask_GetRegisterLevelScriptSymbolsEvent(),
                             [](QTask*, void*) { published++; });
    // The child has to go, or the next record would find it at index 0 and create nothing.
    Task_Delete(spawned);
    // Id 3 belongs to the parent. The child is still created and its fields are loaded, so just
    // the id is lost.
    RunState("DefineTaskState(3, \"TestObj\", 1, \"SpawnObj\", 0, 3, 78, \"again\");\n", level);
    spawned = Task_FindChild(t3, spawnType);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(AsObj(spawned)->count, 78);
    EXPECT_EQ(LevelQTaskID_Find(spawned), -1);
    EXPECT_EQ(published, 0);
    Task_Delete(spawned);
    RunState("DefineTaskState(3, \"TestObj\", 1, \"SpawnObj\", 0, 46, 79, \"named\");\n", level);
    // With the free id 46 the child gets its id, and the symbols are published once.
    EXPECT_EQ(published, 1);
    // Without the creation word nothing is made.
    RunState("DefineTaskState(3, \"TestObj\", 1, \"UObj\", 0, 45, 77, \"x\");\n", level);
    EXPECT_EQ(Task_FindChild(t3, uType), nullptr);
}

TEST_F(SerializeTest, StateFilesSeeOnlyTheNamesTheyNeed) {
    QTask* level = NewLevel();
    QTask* t7 = Obj(level, testType, 7, 5);
    // Task_New is a native of the program, not of state files: the script
    // stops at it, and the record after it does not run.
    RunState("DefineTaskState(7, \"TestObj\", 0, 7, TRUE + 1, \"\");\n"
             "Task_New(1, \"Idle\", \"\");\n"
             "DefineTaskState(7, \"TestObj\", 0, 7, 9, \"\");\n",
             level);
    // TRUE + 1 gives 2, so TRUE and arithmetic do work in a state file. A 9 would mean that the
    // script ran on past Task_New.
    EXPECT_EQ(AsObj(t7)->count, 2);
    EXPECT_EQ(ChildTypes(level), "TestObj");
    // Outside state files the program's names are visible again.
    EXPECT_EQ(Script_GetSymbolFilter(), nullptr);

    // The same holds for a state file that exists only as a compiled image.
    AsObj(t7)->count = 0;
    WriteFile("objfiles/state_image.qsc", "DefineTaskState(7, \"TestObj\", 0, 7, 3, \"\");\n"
                                          "Task_New(1, \"Idle\", \"\");\n"
                                          "DefineTaskState(7, \"TestObj\", 0, 7, 9, \"\");\n");
    Script_Precompile("objfiles/state_image.qsc");
    // With the source gone, the compiled .qvm is all there is to load, although the call below
    // still names the .qsc.
    std::remove("objfiles/state_image.qsc");
    ASSERT_TRUE(File_Exists("objfiles/state_image.qvm"));
    Serialize_DeSerialize("objfiles/state_image.qsc", level);
    EXPECT_EQ(AsObj(t7)->count, 3);
    EXPECT_EQ(ChildTypes(level), "TestObj");
    EXPECT_EQ(Script_GetSymbolFilter(), nullptr);
}

TEST_F(SerializeTest, LongRecordsGrowTheirBuffer) {
    QTask* level = NewLevel();
    std::string text(20000, 'q');
    QTask* t7 = Obj(level, testType, 7, 5, text.c_str());
    std::string out = WriteState(level);
    EXPECT_GT(out.size(), 20000u);
    // Drops the old name, so the text compared at the end can only be the one that was loaded.
    Mem_Free(AsObj(t7)->name);
    AsObj(t7)->name = nullptr;
    RunState(out, level);
    ASSERT_NE(AsObj(t7)->name, nullptr);
    EXPECT_EQ(std::string(AsObj(t7)->name), text);
}

// An array is printed as a count of 4-byte words, a count of single bytes, then the words and the
// bytes. The six bytes give 1 word and 2 bytes: 0x0a0b0c0d has the lowest address as its highest
// digits, and 0x0E and 0x0F follow. That makes 2 + 1 + 2 = 5 arguments. Three bytes hold no word,
// so their text starts with 0, 3.
TEST_F(SerializeTest, ArrayTextForms) {
    Holder h = {};
    const uint8_t six[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    std::memcpy(h.six, six, 6);
    std::memcpy(h.four, "\x01\xAB\x00\xFF", 4);
    std::memcpy(h.three, "\xC0\x01\x7F", 3);
    struct Case {
        const char* field;
        std::string text;
        int consumed;
    };
    const Case cases[] = {
        {"Six", "1, 2, 0x0a0b0c0d, 0x0E, 0x0F", 5},
        {"Four", "1, 0, 0x01ab00ff", 3},
        {"Three", "0, 3, 0xC0, 0x01, 0x7F", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Print(Entry(c.field), &h), c.text);
        Holder back = {};
        EXPECT_EQ(Read(Entry(c.field), &back, c.text), c.consumed);
        size_t offset = Entry(c.field)->offset;
        // The entry keeps the array's size in bytes in its extra pointer, as a plain number.
        size_t size = static_cast<size_t>(reinterpret_cast<intptr_t>(Entry(c.field)->extra));
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&back) + offset, reinterpret_cast<char*>(&h) + offset, size), 0)
            << c.field;
    }
}

TEST_F(SerializeTest, StructAndListTextForms) {
    Holder h = {};
    List_Init(&h.list);
    h.pair = {1.0f, 0.5f};
    EXPECT_EQ(Print(Entry("Pair"), &h), "1, 0.5");
    Holder back = {};
    Read(Entry("Pair"), &back, "1, 0.5");
    EXPECT_EQ(back.pair.a, 1.0f);
    EXPECT_EQ(back.pair.b, 0.5f);

    EXPECT_EQ(Print(Entry("List"), &h), "0");
    for (int v : {7, 9}) {
        // Taken from Mem_Alloc because the list type frees its elements through CountingFree,
        // which calls Mem_Free.
        Elem* e = static_cast<Elem*>(Mem_Alloc(8, sizeof(Elem)));
        e->value = v;
        List_AddTail(&e->node, &h.list);
    }
    EXPECT_EQ(Print(Entry("List"), &h), "2, 7, 9");
    List_Init(&back.list);
    // The count comes first and the elements' fields follow: 1 + 3 = 4 arguments for three
    // elements of one field.
    EXPECT_EQ(Read(Entry("List"), &back, "3, 4, 5, 6"), 4);
    ASSERT_EQ(List_Count(&back.list), 3);
    EXPECT_EQ(reinterpret_cast<Elem*>(back.list.head)->value, 4);
    // A count of 0 empties a list that held elements, freeing each.
    EXPECT_EQ(Read(Entry("List"), &back, "0"), 1);
    EXPECT_TRUE(List_IsEmpty(&back.list));
    // These are the three elements that were read; the two in h.list are still there and are freed
    // on the next line.
    EXPECT_EQ(g_freed, 3);
    SerializeList_FreeElements(elemType, &h.list);
    // A list longer than the 1024 characters of one element's text prints whole.
    std::string expected = "400";
    // Each element adds 9 characters, two for the separator and seven for the number, so the text
    // has 3 + 400 * 9 = 3603 of them.
    for (int v = 0; v < 400; v++) {
        Elem* e = static_cast<Elem*>(Mem_Alloc(8, sizeof(Elem)));
        e->value = 1000000 + v;
        List_AddTail(&e->node, &h.list);
        expected += ", " + std::to_string(1000000 + v);
    }
    EXPECT_EQ(Print(Entry("List"), &h), expected);
    SerializeList_FreeElements(elemType, &h.list);
}

TEST_F(SerializeTest, ReferenceTextForms) {
    QTask* level = NewLevel();
    QTask* t12 = Obj(level, testType, 12, 0);
    // Put ahead of the referenced task so that this one has index 1; with index 0 a reader that
    // ignored the index would pass unnoticed.
    Obj(t12, uType, -1, 0);
    QTask* u = Obj(t12, uType, -1, 0);
    Holder h = {};
    h.ref = Task_NewRef(t12);
    // The task has an id and is its own anchor: no path steps, then its own id again.
    EXPECT_EQ(Print(Entry("Ref"), &h), "12, \"TestObj\", 0, 12");
    QTaskRef_SetTask(h.ref, u);
    std::string text = Print(Entry("Ref"), &h);
    // The task has no id, so it is reached from its parent by one step, and the last value is -1.
    EXPECT_EQ(text, "12, \"TestObj\", 1, \"UObj\", 1, -1");

    Holder back = {};
    EXPECT_EQ(Read(Entry("Ref"), &back, text), 6);
    EXPECT_EQ(QTaskRef_GetTask(back.ref), u);
    Task_Delete(u);
    // Deleting the task does not remove the reference object, which now holds no task and prints
    // as -1.
    EXPECT_EQ(Print(Entry("Ref"), &back), "-1");
    EXPECT_EQ(Read(Entry("Ref"), &back, "-1"), 1);
    EXPECT_EQ(back.ref, nullptr);
    // A path that is not found any more leaves the field empty, and the
    // cursor after the whole address.
    console.clear();
    // One UObj is left, at index 0, so the saved index 1 finds nothing. All six arguments are
    // consumed even so, as the fields after a reference depend on the cursor standing in the right
    // place.
    EXPECT_EQ(Read(Entry("Ref"), &back, text), 6);
    EXPECT_EQ(back.ref, nullptr);
    EXPECT_NE(console.find("id 12 (TestObj)"), std::string::npos);
    // `back.ref` is null by now, which leaves this one to release.
    Task_ReleaseRef(h.ref);
}

TEST_F(SerializeTest, HolderRoundTripsAndBadCountsSkipTheRecordWhole) {
    QTask* level = NewLevel();
    QTask* target = Obj(level, testType, 12, 0);
    Holder* h = reinterpret_cast<Holder*>(Task_Create(holderType, level, nullptr));
    LevelQTaskID_Define(&h->header, 20);
    h->before = 1;
    std::memcpy(h->six, "abcdef", 6);
    std::memcpy(h->four, "wxyz", 4);
    std::memcpy(h->three, "pqr", 3);
    h->pair = {2.5f, -1.0f};
    Elem* e = static_cast<Elem*>(Mem_Alloc(8, sizeof(Elem)));
    e->value = 42;
    List_AddTail(&e->node, &h->list);
    h->ref = Task_NewRef(target);
    h->after = 99;
    std::string out = WriteState(level);
    size_t at = out.find("DefineTaskState(20, \"Holder\"");
    ASSERT_NE(at, std::string::npos);
    // The holder was added to the level last, so the rest of the text is its record and nothing
    // else.
    std::string record = out.substr(at);

    // A copy of the bytes, not of what they point to. Its list links and reference are stale after
    // the lines below, so the checks use it for plain values such as `six`.
    Holder saved = *h;
    h->before = 0;
    std::memset(h->six, 0, 6);
    h->pair = {};
    // List and reference are released before the load, so the expectations that follow prove that
    // both were built from the text.
    SerializeList_FreeElements(elemType, &h->list);
    Task_ReleaseRef(h->ref);
    h->ref = nullptr;
    h->after = 0;
    RunState(record, level);
    EXPECT_EQ(h->before, 1);
    EXPECT_EQ(std::memcmp(h->six, saved.six, 6), 0);
    EXPECT_EQ(h->pair.a, 2.5f);
    ASSERT_EQ(List_Count(&h->list), 1);
    EXPECT_EQ(reinterpret_cast<Elem*>(h->list.head)->value, 42);
    EXPECT_EQ(QTaskRef_GetTask(h->ref), target);
    EXPECT_EQ(h->after, 99);

    // Records whose counts do not fit change nothing at all.
    const std::string head = "DefineTaskState(20, \"Holder\", 0, 20, 5, ";
    const std::string rest = ", 1, 0, 0x01020304, 0, 3, 1, 2, 3, 1, 1, 0, -1, 7);\n";
    const std::string bad[] = {
        head + "2, 0, 1, 2" + rest,                       // 8 bytes into 6
        head + "1, 3, 1, 1, 2, 3" + rest,                 // 7 bytes into 6
        head + "-1, 2, 1, 2" + rest,                      // negative count
        head + "1, 2, 1, 2, 3, 1, 0, 0x01020304, 0, 3, 1, 2, 3, 1, 1, 1000000, 1);\n",  // list past the end
        head + "1, 2, 1, 2, 3, 1, 0, 0x01020304, 0, 3, 1, 2, 3, 1, 1, 0, 12, \"TestObj\", 9, \"X\");\n",
        head + "1, 2",                                    // cut short (no closing)
    };
    for (const std::string& record2 : bad) {
        console.clear();
        RunState(record2 + "\n", level);
        EXPECT_EQ(h->before, 1) << record2;
        EXPECT_EQ(h->after, 99) << record2;
        EXPECT_EQ(std::memcmp(h->six, saved.six, 6), 0) << record2;
        EXPECT_EQ(List_Count(&h->list), 1) << record2;
    }
}

TEST_F(SerializeTest, ListTypesAreLimited) {
    // One is taken by the fixture.
    SerializeListType* types[SERIALIZELIST_MAX_TYPES - 1];
    for (SerializeListType*& type : types) {
        type = SerializeList_CreateType("X", elemList, sizeof(Elem), nullptr, nullptr, nullptr);
    }
    EXPECT_FATAL(SerializeList_CreateType("X", elemList, sizeof(Elem), nullptr, nullptr, nullptr),
                 "Failed to create new SerializeList type.");
    // The slot that is given back must be the one handed out next: the new type has the same
    // address. The array therefore still names every live type once, and the loop below deletes
    // each a single time.
    SerializeList_DeleteType(types[3]);
    EXPECT_EQ(SerializeList_CreateType("Y", elemList, sizeof(Elem), nullptr, nullptr, nullptr), types[3]);
    for (SerializeListType* type : types) {
        SerializeList_DeleteType(type);
    }
}

struct Tagged {
    QTask header;
    char tag;
};

// The handler is a plain function, so the visits, the tag that triggers a deletion and the task to
// delete are passed through globals.
std::string g_visits;
char g_deleter = 0;
QTask* g_serializeVictim = nullptr;

// The tag is copied first and the visit noted before the deletion, because the victim may be this
// very task, which must not be read afterwards.
void VisitAndMaybeDelete(QTask* task, void*) {
    char tag = reinterpret_cast<Tagged*>(task)->tag;
    g_visits += tag;
    if (tag == g_deleter) {
        Task_Delete(g_serializeVictim);
    }
}

// DeSerializeDone goes children first; a handler may delete tasks: a
// deleted next sibling is passed over, and a deleted parent ends the pass
// over its children and gets no event itself.
TEST_F(SerializeTest, RecursiveSendSurvivesHandlersThatDeleteTasks) {
    uint16_t type = TaskType_Create(0, sizeof(Tagged), "Tagged", QTask_GetTypeID());
    uint16_t event = TaskEvent_Create(QTask_GetTypeID(), "Visit");
    TaskType_SetHandler(type, event, VisitAndMaybeDelete);
    auto make = [&](QTask* parent, char tag) {
        QTask* task = Task_Create(type, parent, nullptr);
        reinterpret_cast<Tagged*>(task)->tag = tag;
        return task;
    };
    struct Case {
        char deleter;
        char victim;
        const char* visits;
    } cases[] = {
        {0, 0, "abcp"},     // nothing deleted
        {'a', 'b', "acp"},  // the next sibling goes: the pass skips it
        {'a', 'a', "abcp"}, // a task deleting itself
        {'b', 'p', "ab"},   // the parent goes: no further child, no event for it
    };
    for (const Case& c : cases) {
        QTask* p = make(nullptr, 'p');
        // Elements of a braced list are evaluated from left to right, so the children are created,
        // and later visited, in the order a, b, c.
        QTask* tasks[3] = {make(p, 'a'), make(p, 'b'), make(p, 'c')};
        g_visits.clear();
        g_deleter = c.deleter;
        // Turns the victim's letter into a task: 'b' - 'a' = 1 picks the second child, 'p' the
        // parent, and 0 nobody.
        g_serializeVictim = c.victim == 'p' ? p : c.victim != 0 ? tasks[c.victim - 'a'] : nullptr;
        Serialize_SendEventRecursive(p, event, nullptr);
        EXPECT_EQ(g_visits, c.visits) << c.deleter << " deletes " << c.victim;
        // When the parent was the victim it is gone already, together with its children, and
        // deleting it again would use a freed task.
        if (c.victim != 'p') {
            Task_Delete(p);
        }
    }
    // The walks must be counted down again even when a deletion cut one short, as in the case
    // where the parent goes.
    EXPECT_EQ(QTask_GetWalkDepth(), 0);
    g_deleter = 0;
    g_serializeVictim = nullptr;
}

}  // namespace
