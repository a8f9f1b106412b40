// Game materials: the definition functions, the material script, the print
// and the effect messages.
#include <cstring>
#include <fstream>
#include <string>

#include "core/app.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game_folder.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "temp_dir.h"
#include "weapons/gunshoteffect.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"

namespace {

// A material definition with the 36 fixed arguments before the effects.
std::string Define(const std::string& name, const std::string& effects) {
    // Counting from 0, the name is argument 0, the five numbers are 1 to 5, the 29 sounds 6 to 34
    // and the text 35, so `effects` starts with effect 1's type at argument 36.
    std::string s = "DefineGameMaterial(\"" + name + "\", 2.5, 30.0, 4.0, 0, 1000.0";
    for (int i = 0; i < 29; i++) {
        // The numbered names show which argument lands in which field: 0 to 7 are the walk sounds,
        // 8 to 15 the run sounds, 16 the landing, 20 the rain, 21 to 26 the bullet hits and 27 and
        // 28 the grenade hits.
        s += ", \"snd" + std::to_string(i) + "\"";
    }
    return s + ", \"text\", " + effects + ");\n";
}

// The handlers are plain functions that get no test object, so they leave what they saw in
// globals; element 0 is the first argument index of the latest parse.
int32_t g_parsed[4];
int g_sizeCalls;
// Answers the size event with 8 bytes, room for the two int32_t values EffectParse writes; the two
// must change together.
void EffectSize(QTask*, void* data) {
    g_sizeCalls++;
    *static_cast<int32_t*>(data) = 8;
}
// Reads two integer arguments into its block.
void EffectParse(QTask*, void* data) {
    EffectParseRecord* r = static_cast<EffectParseRecord*>(data);
    int32_t* block = static_cast<int32_t*>(r->block);
    block[0] = Script_GetIntArg(r->first, r->args);
    block[1] = Script_GetIntArg(r->first + 1, r->args);
    g_parsed[0] = r->first;
    // Tells the caller how many arguments were taken, from which it finds the next effect's type.
    r->count = 2;
}
EffectCreateRecord g_created;
void EffectCreate(QTask*, void* data) { g_created = *static_cast<EffectCreateRecord*>(data); }

}  // namespace

class GameMaterialTest : public TempDirTest {
protected:
    // The materials are the game's: the game's registrations start with the
    // engine's, in the test's folder holding the weapons archive they keep
    // resident.
    static constexpr unsigned kParts =
        tv::ENGINE_OBJECT_LAYER | tv::ENGINE_DEVICES | tv::ENGINE_TYPES | tv::ENGINE_GAME;
    uint16_t effectType = QTASK_TYPE_UNDEFINED;
    uint16_t plainType = QTASK_TYPE_UNDEFINED;

    void SetUp() override {
        TempDirTest::SetUp();
        App_SetCompileScripts(0);
        tv::ProvideWeaponsArchive(".");
        tv::Engine_Start(kParts);
        // The two types differ in their handlers alone: without a size handler PlainEffect takes
        // no parameters, and without a create handler creating it does nothing.
        effectType = TaskType_Create(0, sizeof(QTask), "TestEffect", QTask_GetTypeID());
        plainType = TaskType_Create(0, sizeof(QTask), "PlainEffect", QTask_GetTypeID());
        TaskType_SetHandler(effectType, GetEffectParametersSize_Event, EffectSize);
        TaskType_SetHandler(effectType, ParseEffectParameters_Event, EffectParse);
        TaskType_SetHandler(effectType, CreateEffect_Event, EffectCreate);
        g_sizeCalls = 0;
        std::memset(g_parsed, 0, sizeof(g_parsed));
    }
    void TearDown() override {
        TaskType_Delete(plainType);
        TaskType_Delete(effectType);
        tv::Engine_Stop(kParts);
        TempDirTest::TearDown();
    }
    void RunMaterials(const std::string& text) {
        std::filesystem::create_directories("material");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is loaded; a later call replaces the earlier script.
        std::ofstream("material/material.qsc") << text;
        GameMaterial_LoadParameters();
    }
};

TEST_F(GameMaterialTest, PrintLines) {
    // The last integers are fixed-point with 1048576 as 1.0, so 524288 must come back as 0.5 in
    // fractions[1].
    RunMaterials("SetActiveMaterial(3);\nDefineQMaterial(0.5, 1.0, 2.0, 1048576, 524288, 0);\n" +
                 Define("Concrete", "0, 0"));
    GameMaterial* m = GameMaterial_Get(3);
    EXPECT_EQ(m->inUse, 1);
    EXPECT_FLOAT_EQ(m->q.transparency, 0.5f);
    EXPECT_FLOAT_EQ(m->q.value2, 1.0f);
    EXPECT_FLOAT_EQ(m->q.value3, 2.0f);
    EXPECT_FLOAT_EQ(m->q.fractions[1], 0.5f);
    EXPECT_STREQ(m->landSound, "snd16");
    EXPECT_STREQ(m->text, "text");
    std::string text;
    DebugConsole_SetOutputCallback([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &text);
    GameMaterial_Print(m);
    // The callback writes to the local `text`, so it must be removed before the test returns.
    DebugConsole_ClearOutputCallback();
    for (const char* line : {"GameMaterial properties:\n", "  Name: 'Concrete' \n", "  Walk sound0: 'snd0'\n",
                             "  Run sound7: 'snd15'\n", "  Land sound: 'snd16'\n", "  Dead Body Land sound: 'snd19'\n",
                             "  Bullet hit sound5: 'snd26'\n", "  Grenade hit sound1: 'snd28'\n",
                             "  Rain sound 'snd20'\n", "  AI event range: 1000.000000\n",
                             "  Max angle for riccochet: 30.000000\n", "  Min thickness: 4.000000\n",
                             "  Penetration power 2.500000\n", "  Walk through? : FALSE\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
}

// An entry filled only by DefineQMaterial stays unused and keeps its values through FreeAll.
TEST_F(GameMaterialTest, QMaterialOnlyEntryStaysUnused) {
    // DefineGameMaterial is what marks an entry in use, and FreeAll passes over entries without
    // that mark, so the 0.25 survives.
    RunMaterials("SetActiveMaterial(5);\nDefineQMaterial(0.25, 0.0, 0.0, 0, 0, 0);\n");
    EXPECT_EQ(GameMaterial_Get(5)->inUse, 0);
    GameMaterial_FreeAll();
    EXPECT_FLOAT_EQ(GameMaterial_Get(5)->q.transparency, 0.25f);
}

TEST_F(GameMaterialTest, EffectsParseTheirParameters) {
    // Type numbers are given out at run time, so they are pasted into the script as text.
    std::string e = std::to_string(effectType), p = std::to_string(plainType);
    // Effect 1 without a size handler: effect 2's type is argument 37.
    RunMaterials("SetActiveMaterial(6);\n" + Define("A", p + ", " + e + ", 11, 22") +
                 "SetActiveMaterial(7);\n" + Define("B", e + ", 33, 44, " + e + ", 55, 66"));
    GameMaterial* a = GameMaterial_Get(6);
    EXPECT_EQ(a->effect1Type, plainType);
    EXPECT_EQ(a->effect1Params, nullptr);
    EXPECT_EQ(a->effect2Type, effectType);
    ASSERT_NE(a->effect2Params, nullptr);
    EXPECT_EQ(static_cast<int32_t*>(a->effect2Params)[0], 11);
    GameMaterial* b = GameMaterial_Get(7);
    ASSERT_NE(b->effect1Params, nullptr);
    ASSERT_NE(b->effect2Params, nullptr);
    EXPECT_EQ(static_cast<int32_t*>(b->effect1Params)[1], 44);
    EXPECT_EQ(static_cast<int32_t*>(b->effect2Params)[0], 55);
    // B's effect 1 has its type at 36 and parameters at 37 and 38, which puts effect 2's type at
    // 39. The value left is that of the last parse.
    EXPECT_EQ(g_parsed[0], 40);  // effect 2's parameters follow its type at 39
    // FreeAll twice releases each block once (ASan would see a double free).
    GameMaterial_FreeAll();
    GameMaterial_FreeAll();
    // The entry itself stays in the table after FreeAll, so the old pointer can still be read.
    EXPECT_EQ(b->effect1Params, nullptr);
    EXPECT_EQ(b->inUse, 0);
    Vec3 at{1, 2, 3};
    GameMaterial_CreateEffect(1, 2, &at, effectType, 3, 4, 5);
    EXPECT_EQ(g_created.word1, 1);
    EXPECT_EQ(g_created.z, 3.0f);
    EXPECT_EQ(g_created.word5, 5);
    EXPECT_EQ(g_created.word3, 3);
    GameMaterial_CreateEffect(1, 2, &at, plainType, 3, 4, 5);  // no handler: nothing
}

// Bad definitions: a script error (which ends the run) and the entry unchanged.
// The active entry carries over from run to run, as it does within a script.
TEST_F(GameMaterialTest, BadDefinitionsAreRefused) {
    std::string errors;
    Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors);
    RunMaterials("SetActiveMaterial(2);\nDefineQMaterial(0.75, 0.0, 0.0, 0, 0, 0);\n" + Define("Kept", "0, 0"));
    ASSERT_EQ(errors, "");
    // The order matters: the first two scripts meet material 2 still active and fail on their
    // argument count. Index 64 is refused and leaves no active material, which the next script
    // reports; -1 then does the same for the last one.
    struct Case {
        std::string script;
        const char* error;
    } cases[] = {
        {"DefineQMaterial(0.2, 0.0, 0.0);\n", "DefineQMaterial: 3 arguments, 6 needed"},
        {"DefineGameMaterial(\"Short\", 1.0, 2.0);\n", "DefineGameMaterial: 3 arguments, at least 37 needed"},
        {"SetActiveMaterial(64);\n", "SetActiveMaterial: index 64 is outside 0 to 63"},
        {"DefineQMaterial(0.1, 0.0, 0.0, 0, 0, 0);\n", "DefineQMaterial: no active material"},
        {"SetActiveMaterial(-1);\n", "SetActiveMaterial: index -1 is outside 0 to 63"},
        {Define("Lost", "0, 0"), "DefineGameMaterial: no active material"},
    };
    for (const Case& c : cases) {
        errors.clear();
        RunMaterials(c.script);
        EXPECT_NE(errors.find(c.error), std::string::npos) << c.error << "\nin:\n" << errors;
    }
    GameMaterial* m = GameMaterial_Get(2);
    EXPECT_STREQ(m->name, "Kept");
    EXPECT_FLOAT_EQ(m->q.transparency, 0.75f);
    // "Lost" had no active material, so it must not have landed in any entry, not just entry 2.
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        EXPECT_STRNE(GameMaterial_Get(i)->name, "Lost") << i;
    }
}

TEST_F(GameMaterialTest, MissingScriptIsFatal) {
    // RunMaterials has not been called, so the test's folder holds no script.
    EXPECT_FATAL(GameMaterial_LoadParameters(),
                 "GameMaterial_LoadParameters: Couldn't load script \"LOCAL:material/material.qsc\"");
}

TEST_F(GameMaterialTest, WorldTablePointsAtTheEntries) {
    CubeWorld* world = CubeWorld_Create(16);
    GameMaterial_FillWorldTable(world);
    // The table holds the entries' addresses, and FindMaterial turns such an address back into its
    // index. `stray` belongs to no entry, so looking it up is fatal.
    EXPECT_EQ(world->materials[0], &GameMaterial_Get(0)->q);
    EXPECT_EQ(world->materials[63], &GameMaterial_Get(63)->q);
    EXPECT_EQ(CubeWorld_FindMaterial(world, &GameMaterial_Get(4)->q), 4);
    QMaterial stray{};
    EXPECT_FATAL(CubeWorld_FindMaterial(world, &stray), "QMaterial not found");
    CubeWorld_Free(world);
}

// The sample game folder's materials.
TEST_F(GameMaterialTest, SampleMaterials) {
    std::ifstream in(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc");
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string errors;
    Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors);
    // The sample's bullet impacts are impact effects of the weapons' own type.
    RunMaterials(text);
    // A script error ends the run, so no errors means the whole sample was read.
    EXPECT_EQ(errors, "");
    const char* names[] = {"Default", "Unassigned", "Water", "Concrete", "Glass"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(GameMaterial_Get(i)->inUse, 1) << i;
        EXPECT_STREQ(GameMaterial_Get(i)->name, names[i]);
    }
    EXPECT_EQ(GameMaterial_Get(2)->walkThrough, 1);
    EXPECT_FLOAT_EQ(GameMaterial_Get(4)->q.transparency, 0.5f);
}
