// The bullet impact effect: the material's parameter block (through the
// material script), and the effects of an impact on a wall, on a skinned
// body, through a door, with and without a hole texture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app.h"
#include "effects_test.h"
#include "engine_test.h"
#include "script/script_symbols.h"
#include "weapons/bullethole.h"
#include "weapons/gunshoteffect.h"
#include "world/boneobj.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"

using effects_test::EffectsTest;
using effects_test::Wall;

namespace {

// A material definition with the 36 fixed arguments, then the effects.
std::string GunShotEffectTest_Define(const std::string& name, const std::string& effects) {
    // The name, five numbers, 29 sound names and "text" make the 36 fixed arguments (1 + 5 + 29 +
    // 1), so the effects text must start with the first effect's type.
    std::string s = "DefineGameMaterial(\"" + name + "\", 2.5, 30.0, 4.0, 0, 1000.0";
    for (int i = 0; i < 29; i++) {
        s += ", \"snd" + std::to_string(i) + "\"";
    }
    return s + ", \"text\", " + effects + ");\n";
}

// Runs a material script in place of the folder's, then puts the folder's back.
class GunShotEffectMaterials {
public:
    // Order matters: the old text, the compiled file and the compile setting are saved before
    // anything is replaced, and the load comes last so that it sees the new text.
    explicit GunShotEffectMaterials(const std::string& text) {
        std::ifstream in("material/material.qsc");
        std::stringstream old;
        old << in.rdbuf();
        old_ = old.str();
        hadQvm_ = std::filesystem::exists("material/material.qvm");
        if (hadQvm_) std::filesystem::rename("material/material.qvm", "material/material.qvm.keep");
        compile_ = App_GetCompileScripts();
        App_SetCompileScripts(0);
        std::filesystem::create_directories("material");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the load below opens it.
        std::ofstream("material/material.qsc") << text;
        GameMaterial_LoadParameters();
    }
    // Both files go back before the reload, which still runs with compiling off; the caller's
    // setting returns last.
    ~GunShotEffectMaterials() {
        std::ofstream("material/material.qsc") << old_;
        if (hadQvm_) std::filesystem::rename("material/material.qvm.keep", "material/material.qvm");
        GameMaterial_LoadParameters();
        App_SetCompileScripts(compile_);
    }

private:
    std::string old_;
    // Guards the rename in the destructor: without a .keep file it would throw there and end the
    // program.
    bool hadQvm_ = false;
    int compile_ = 0;
};

// Global because the handler is a plain function; a test must zero it before use.
int g_gunShotEffectWarnings;
void GunShotEffectTest_Warning(const char* text, void*) {
    // Other warnings reach the same handler while a script loads, so only those with this prefix
    // count.
    if (std::strstr(text, "GunShotEffect:") != nullptr) g_gunShotEffectWarnings++;
}

}  // namespace

class GunShotEffectTest : public EffectsTest {
protected:
    // Impact passes the address of this block, so a change to a field takes effect from the next
    // impact.
    GunShotEffectParameters parameters{};
    void SetUp() override {
        EffectsTest::SetUp();
        GunShotEffect_ResetStats();
        parameters.sparks = 1;
        parameters.smoke = 0;
        std::strcpy(parameters.holeTexture, "hole_concrete.tex");
        std::strcpy(parameters.penetratedHoleTexture, "hole_through.tex");
        // The block is filled by hand here, without the script reader, so the texture records have
        // to be looked up as well as the names.
        parameters.holeTextureRecord = Precache_FindTexture(Precache_AddTexture("hole_concrete.tex"));
        parameters.penetratedHoleTextureRecord = Precache_FindTexture(Precache_AddTexture("hole_through.tex"));
        parameters.holeSize = 100.0f;
    }
    void Impact(const TraceResult* r, uint32_t penetrated) {
        ImpactEffectRequest request{r, &parameters, {1, 0, 0}, 2048.0f, 1.0f, penetrated};
        // The event goes to the type's handler, with no effect task needed; the request lives on
        // the stack for the length of the call.
        TaskType_CallHandler(CreateEffect_Event, GunShotEffect_Type, &request);
    }
};

// Through a door the penetrated texture, stopped in it the plain one; no hole texture: sparks only.
TEST_F(GunShotEffectTest, HolesAndSparksOnAWall) {
    Wall* wall = MakeWall(0, 100000);
    TraceResult through = EffectsTest::HitOnPublic(wall, 0, 0);
    TraceResult stopped = EffectsTest::HitOnPublic(wall, 0, 1000);
    Impact(&through, 1);
    Impact(&stopped, 0);
    BulletHole* hole = BulletHole_Find(&wall->rigid.model.base.obj.task);
    ASSERT_NE(hole, nullptr);
    // Decals are stored in order of impact: the penetrating hit first, then the stopped one.
    EXPECT_EQ(hole->decals[0].texture, parameters.penetratedHoleTextureRecord);
    EXPECT_EQ(hole->decals[1].texture, parameters.holeTextureRecord);
    EXPECT_FLOAT_EQ(hole->decals[1].size, 100.0f);
    EXPECT_EQ(GunShotEffect_GetStats()->sparks, 2);
    // The names stay in the block; clearing the records alone is enough to stop holes.
    parameters.holeTextureRecord = nullptr;
    parameters.penetratedHoleTextureRecord = nullptr;
    TraceResult third = EffectsTest::HitOnPublic(wall, 0, 5000);
    Impact(&third, 0);
    // The third impact adds a spark but no decal, so holes stay at 2 while sparks reach 3.
    EXPECT_EQ(hole->count, 2);
    EXPECT_EQ(GunShotEffect_GetStats()->sparks, 3);
    EXPECT_EQ(GunShotEffect_GetStats()->holes, 2);
}

// A skinned body gets the hole request, no sparks and no dust.
TEST_F(GunShotEffectTest, HumanGetsAHoleNoSparks) {
    // Sparks are on from SetUp and dust is turned on here, so zero counts come from the body and
    // not from the block.
    parameters.smoke = 1;
    QTask* body = Task_Create(BoneDynCubeObj_GetTypeID(), level, nullptr);
    TraceResult r{};
    r.object = body;
    r.point = {0, 0, 0};
    // Dust is a matter of chance, about one impact in two, so a single impact could miss it by
    // luck; 20 in a row would do so about once in a million.
    for (int i = 0; i < 20; i++) {
        Impact(&r, 0);
    }
    EXPECT_EQ(GunShotEffect_GetStats()->holes, 20);
    EXPECT_EQ(GunShotEffect_GetStats()->sparks, 0);
    EXPECT_EQ(GunShotEffect_GetStats()->dust, 0);
}

// With dust on, about half of the impacts puff dust, in the one shared container.
TEST_F(GunShotEffectTest, DustOnHalfTheImpacts) {
    parameters.smoke = 1;
    parameters.sparks = 0;
    // The hits run from 0 to 199000 along the wall, hence its much larger size.
    Wall* wall = MakeWall(0, 1.0e7);
    for (int i = 0; i < 200; i++) {
        TraceResult r = EffectsTest::HitOnPublic(wall, i * 1000.0, 0);
        Impact(&r, 0);
    }
    const int32_t dust = GunShotEffect_GetStats()->dust;
    // With 200 impacts at one half the mean is 100 and the deviation about 7, so limits 40 away
    // leave room for any ordinary random sequence.
    EXPECT_GT(dust, 60);
    EXPECT_LT(dust, 140);
    QTask* container = GunShotEffect_GetContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parent, level);
    int children = 0;
    for (QTask* c = Task_GetFirstChild(container); c != nullptr; c = Task_GetNextSibling(c)) children++;
    // One child per puff: the container is shared, and no puff may have gone before the count.
    EXPECT_EQ(children, dust);
}

// The block: six arguments in order, the size in metres, names precached;
// the next effect's arguments follow them. Over-long names are cut with a warning.
TEST_F(GunShotEffectTest, BlockFromTheMaterialScript) {
    int32_t size = 0;
    GunShotEffect_ParametersSizeHandler(nullptr, &size);
    EXPECT_EQ(size, int32_t(sizeof(GunShotEffectParameters)));
    const std::string longName(40, 'x');
    g_gunShotEffectWarnings = 0;
    // Must be set before the materials object, whose constructor loads the script and raises the
    // warnings.
    Script_SetWarningHandler(GunShotEffectTest_Warning, nullptr);
    GunShotEffectMaterials materials(
        "SetActiveMaterial(3);\n" +
        GunShotEffectTest_Define("Wood", "TASKTYPE_GUNSHOTEFFECT, 1, 1, \"hole_wood_through.tex\", \"hole_wood.tex\", "
                                         "0.05, \"spark_01\", TASKTYPE_GUNSHOTEFFECT, 0, 0, \"\", \"\", 0.5, \"\"") +
        "SetActiveMaterial(4);\n" +
        GunShotEffectTest_Define("Long", "TASKTYPE_GUNSHOTEFFECT, 0, 1, \"" + longName + "\", \"hole.tex\", 0.1, \"" +
                                             longName + "\", 0"));
    const GameMaterial* wood = GameMaterial_Get(3);
    // The parameters are untyped, so the type is checked before the cast.
    ASSERT_EQ(wood->effect1Type, GunShotEffect_Type);
    const GunShotEffectParameters* p = static_cast<const GunShotEffectParameters*>(wood->effect1Params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->smoke, 1);
    EXPECT_EQ(p->sparks, 1);
    EXPECT_STREQ(p->penetratedHoleTexture, "hole_wood_through.tex");
    EXPECT_STREQ(p->holeTexture, "hole_wood.tex");
    EXPECT_STREQ(p->sparkModel, "spark_01");
    // 4096 units to the metre: 0.05 * 4096 = 204.8, and 0.5 * 4096 = 2048 for the second effect.
    EXPECT_FLOAT_EQ(p->holeSize, 204.8f);
    EXPECT_EQ(p->holeTextureRecord, Precache_FindTexture("hole_wood.tex"));
    EXPECT_EQ(p->penetratedHoleTextureRecord, Precache_FindTexture("hole_wood_through.tex"));
    // The pass-through effect was read after the six arguments.
    EXPECT_EQ(wood->effect2Type, GunShotEffect_Type);
    const GunShotEffectParameters* q = static_cast<const GunShotEffectParameters*>(wood->effect2Params);
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->holeSize, 2048.0f);
    EXPECT_EQ(q->holeTextureRecord, nullptr);
    EXPECT_EQ(q->penetratedHoleTextureRecord, nullptr);
    const GunShotEffectParameters* l = static_cast<const GunShotEffectParameters*>(GameMaterial_Get(4)->effect1Params);
    ASSERT_NE(l, nullptr);
    // The 40-character name is cut to one less than the buffer, which leaves room for the closing
    // zero.
    EXPECT_EQ(std::strlen(l->penetratedHoleTexture), size_t(GUNSHOTEFFECT_TEXTURE_NAME - 1));
    EXPECT_EQ(std::strlen(l->sparkModel), size_t(GUNSHOTEFFECT_MODEL_NAME - 1));
    // A cut name still gets a texture record.
    EXPECT_NE(l->penetratedHoleTextureRecord, nullptr);
    // One warning for the texture name and one for the spark model; the other names fit.
    EXPECT_EQ(g_gunShotEffectWarnings, 2);
    // The handler goes before the materials object is destroyed, so the reload in its destructor
    // is not counted.
    Script_SetWarningHandler(nullptr, nullptr);
}
