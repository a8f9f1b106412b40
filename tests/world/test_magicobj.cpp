// Magic-object definitions and the MagicObj type's own answers.
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/qtask.h"
#include "cubeworld_test.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/magicobj.h"
#include "world/worldquery.h"

namespace {
// Asks for 8 bytes, just enough for the two int32_t values that LampParse stores.
void LampSize(QTask*, void* data) { *static_cast<int32_t*>(data) = 8; }
// Fills the block from the arguments that follow the type: for "..., 3, 4" the block becomes {3,
// 4}. It writes 8 bytes, so it has to stay in step with LampSize.
void LampParse(QTask*, void* data) {
    MagicObjParseRecord* r = static_cast<MagicObjParseRecord*>(data);
    int32_t* block = static_cast<int32_t*>(r->block);
    block[0] = Script_GetIntArg(r->first, r->args);
    block[1] = Script_GetIntArg(r->first + 1, r->args);
}
}  // namespace

// Provides a magic-object type with a two-integer parameter block, plus a way to run definition
// scripts from memory. SetUp registers the type and collects script errors; the tests then inspect
// the definition table through its lookup functions.
class MagicObjTest : public WorldTest {
protected:
    uint16_t lampType = QTASK_TYPE_UNDEFINED;
    // Error texts are appended, so an empty string means that no script run so far has failed.
    std::string errors;
    // The rigid and magic-object types with the engine's others.
    MagicObjTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        WorldTest::SetUp();
        // Derived from MagicObj_Type and of the same size, so it adds just the two parameter
        // handlers and takes its collision answer from MagicObj.
        lampType = TaskType_Create(0, sizeof(MagicObj), "TestLamp", MagicObj_Type);
        TaskType_SetHandler(lampType, GetMagicObjParameterSize_Event, LampSize);
        TaskType_SetHandler(lampType, GetParseMagicObjParameters_Event, LampParse);
        // The lambda captures nothing and reaches the string through the user pointer.
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors);
    }
    void TearDown() override {
        // The type goes before the world it was registered on top of is torn down.
        TaskType_Delete(lampType);
        WorldTest::TearDown();
    }
    void Run(const std::string& text) { Script_InterpretText(text.data(), static_cast<int>(text.size()), "magic.qsc"); }
};

TEST_F(MagicObjTest, DefineKeepsEveryRowAndFindsTheEarlier) {
    // The type number is assigned at run time, so it is pasted into the script as a literal.
    std::string type = std::to_string(lampType);
    Run("DefineMagicObj(\"lamp\", \"post\", " + type + ", 3, 4);\n"
        "DefineMagicObj(\"lamp\", \"bulb\", " + type + ", 5, 6);\n"
        "DefineMagicObj(\"Lamp\", \"other\", 0);\n");
    EXPECT_EQ(errors, "");
    ASSERT_EQ(MagicObjDef_GetCount(), 3);
    MagicObjDef* lamp = MagicObjDef_Find("lamp");
    // Two rows now carry the name "lamp"; the lookup returns the earlier one, and the later is
    // reached by its index 1.
    ASSERT_EQ(lamp, MagicObjDef_Get(0));
    EXPECT_STREQ(lamp->modelName, "post");
    ASSERT_NE(lamp->parameters, nullptr);
    EXPECT_EQ(static_cast<int32_t*>(lamp->parameters)[1], 4);
    EXPECT_EQ(static_cast<int32_t*>(MagicObjDef_Get(1)->parameters)[0], 5);
    // Case-sensitive; a type without a size handler has no block.
    EXPECT_STREQ(MagicObjDef_Find("Lamp")->modelName, "other");
    EXPECT_EQ(MagicObjDef_Find("Lamp")->parameters, nullptr);
    EXPECT_EQ(MagicObjDef_Find("LAMP"), nullptr);
    // Too few arguments: a script error, no row.
    Run("DefineMagicObj(\"x\", \"y\");\n");
    EXPECT_NE(errors.find("DefineMagicObj"), std::string::npos);
    EXPECT_EQ(MagicObjDef_GetCount(), 3);
}

// A definition inside another's arguments: both rows stand whole, and
// every parameter block belongs to a row (none is lost).
TEST_F(MagicObjTest, DefineInsideAnotherDefinitionsArguments) {
    std::string type = std::to_string(lampType);
    // The inner call stands where the outer lamp's first parameter belongs, so it runs while the
    // outer definition is still being read.
    const std::string text = "DefineMagicObj(\"outer\", \"post\", " + type + ", DefineMagicObj(\"inner\", \"bulb\", " +
                             type + ", 5, 6), 7);\n";
    // Once first, so that what the interpreter keeps from its first run is counted before.
    Run(text);
    // The rows and their blocks are released before the count is taken, so the baseline contains
    // none of them.
    MagicObjDef_FreeRows();
    const int live = Mem_GetLiveCount();
    Run(text);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(MagicObjDef_GetCount(), 2);
    MagicObjDef* inner = MagicObjDef_Find("inner");
    MagicObjDef* outer = MagicObjDef_Find("outer");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_STREQ(inner->modelName, "bulb");
    EXPECT_STREQ(outer->modelName, "post");
    ASSERT_NE(inner->parameters, nullptr);
    ASSERT_NE(outer->parameters, nullptr);
    // With a shared block the outer 7 would overwrite the inner 6.
    EXPECT_NE(inner->parameters, outer->parameters);
    EXPECT_EQ(static_cast<int32_t*>(inner->parameters)[0], 5);
    EXPECT_EQ(static_cast<int32_t*>(inner->parameters)[1], 6);
    // Only the second value is checked, because the first is whatever the inner call returned.
    EXPECT_EQ(static_cast<int32_t*>(outer->parameters)[1], 7);
    MagicObjDef_FreeRows();
    // A block that belonged to no row would survive the release and leave the count above the
    // baseline.
    EXPECT_EQ(Mem_GetLiveCount(), live);
}

TEST_F(MagicObjTest, SetReplacesTheRowOfItsName) {
    // The row takes this block over, so the test does not free it.
    void* first = Mem_Alloc(4, 8);
    MagicObjDef* row = MagicObjDef_Set("dish", "radar", lampType, first);
    ASSERT_NE(row, nullptr);
    // Unlike DefineMagicObj in a script, which adds a second row for a repeated name, this call
    // reuses the row, and the count stays 1.
    MagicObjDef* again = MagicObjDef_Set("dish", "radar2", MagicObj_Type, nullptr);  // releases `first`
    EXPECT_EQ(again, row);
    EXPECT_EQ(MagicObjDef_GetCount(), 1);
    EXPECT_STREQ(MagicObjDef_Find("dish")->modelName, "radar2");
    // An empty name is refused and takes up no row, as the later count of 2 confirms.
    EXPECT_EQ(MagicObjDef_Set("", "m", 0, nullptr), nullptr);
    // Names are cut to 15 characters, and the cut name is the key.
    MagicObjDef* longName = MagicObjDef_Set("abcdefghijklmnopqrstuvwxyz", "m", 0, nullptr);
    EXPECT_STREQ(longName->name, "abcdefghijklmno");
    // These 20 letters are cut to the same 15, so the call finds the existing row instead of
    // adding one.
    EXPECT_EQ(MagicObjDef_Set("abcdefghijklmnopqrst", "n", 0, nullptr), longName);
    EXPECT_EQ(MagicObjDef_GetCount(), 2);
    // A freed row is taken again before the table grows.
    MagicObjDef_Free(row);
    EXPECT_EQ(MagicObjDef_Find("dish"), nullptr);
    // The same address comes back, so a pointer kept to a freed row may later refer to a different
    // definition.
    EXPECT_EQ(MagicObjDef_Alloc(), row);
}

TEST_F(MagicObjTest, TableLimit) {
    std::string text;
    // Each name differs and type 0 brings no parameter block, so the loop fills the table exactly
    // to its limit.
    for (int i = 0; i < MAGICOBJDEF_MAX; i++) {
        text += "DefineMagicObj(\"m" + std::to_string(i) + "\", \"x\", 0);\n";
    }
    Run(text);
    EXPECT_EQ(MagicObjDef_GetCount(), MAGICOBJDEF_MAX);
    EXPECT_FATAL(Run("DefineMagicObj(\"over\", \"x\", 0);\n"), "Too many magic object definitions (1024).");
    // The name must be new here as well, since an existing one would be replaced without needing a
    // row.
    EXPECT_FATAL(MagicObjDef_Set("over", "x", 0, nullptr), "Too many magic object definitions (1024).");
}

TEST_F(MagicObjTest, NeverCollidesWithItselfOrItsOwner) {
    QTask* owner = Task_Create(DynCubeObj_Type, nullptr, nullptr);
    MagicObj* lamp = reinterpret_cast<MagicObj*>(Task_Create(lampType, owner, nullptr));
    // Created without an init record, so the owner is set by hand; being the parent task is a
    // separate link.
    lamp->owner = owner;
    QTask* other = Task_Create(DynCubeObj_Type, nullptr, nullptr);
    QTask* self = &lamp->rigid.model.base.obj.task;
    // The object itself and its owner get 0; a stranger and a query with no asking task get 1.
    struct Case {
        QTask* asking;
        uint8_t collides;
    } cases[] = {{self, 0}, {owner, 0}, {other, 1}, {nullptr, 1}};
    for (const Case& k : cases) {
        // Starts at 7, which is neither answer, so a handler that left the field alone would fail
        // every case.
        CollisionQuery q{7, k.asking};
        Task_SendEvent(self, QTASK_EVENT_COLLISIONEVAL, &q);
        EXPECT_EQ(q.collides, k.collides);
    }
    Task_Delete(other);
    // Deletes the lamp too, as it is the owner's child.
    Task_Delete(owner);
}
