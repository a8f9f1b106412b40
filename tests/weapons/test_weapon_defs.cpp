// Weapon and ammunition definitions in the process: the program's start-up
// once for the whole program, in a private game folder; each case writes
// the definition files it loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "core/byteorder.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/anim.h"
#include "render/modelres.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "engine_test.h"
#include "game_folder.h"
#include "temp_dir.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/animstream.h"
#include "world/tagitem.h"

namespace {

std::filesystem::path g_oldDir;
std::filesystem::path g_dir;
uint16_t g_testFireType = QTASK_TYPE_UNDEFINED;

// A fire type of the tests: it makes its objects as the parameter types do.
void TestFire_Create(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(g_testFireType, static_cast<WeaponParamCreateRequest*>(data));
}

class WeaponEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_oldDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_weapons_XXXXXX";
        g_dir = mkdtemp(pattern);
        std::filesystem::current_path(g_dir);
        tv::ProvideRequiredScripts(".");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
        g_testFireType = TaskType_Create(0, sizeof(QTask), "TestFire", FireType_Type);
        TaskType_SetHandler(g_testFireType, WeaponTypeCreateParameters_Event, TestFire_Create);
        Script_RegisterIntConstant("TASKTYPE_TESTFIRE", g_testFireType);
    }
    void TearDown() override {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol("TASKTYPE_TESTFIRE", &symbol)) {
            Script_RemoveSymbol("TASKTYPE_TESTFIRE");
        }
        TaskType_DeleteAndClear(&g_testFireType);
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(g_oldDir);
        std::filesystem::remove_all(g_dir);
    }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new WeaponEnvironment);

const char* kWeaponDeclaration =
    "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Name\", \"String256\", "
    "\"Weapon Type\", \"EnumInt32\", \"Sight Display Type\", \"EnumInt32\", \"Firemode Name\", \"String32\", "
    "\"Firemode Name1\", \"String32\", \"(De)Activate Time\", \"Real32\", \"Primary Fire TaskType\", \"EnumInt32\", "
    "\"Secondary Fire TaskType\", \"EnumInt32\");\n"
    "Task_DeclareParameters(\"WeaponTypeParameterContainer\", \"Parameter ID\", \"Int32\");\n";

std::string WeaponLine(const std::string& id, const std::string& name, const std::string& secondary,
                       const std::string& children = "") {
    return "Task_New(-1, \"WeaponType\", \"\", \"" + id + "\", \"" + name +
           "\", WEAPONTYPE_GUN, SIGHTDISPLAYTYPE_PISTOL, \"Single\", \"\", 0.5, TASKTYPE_NONE, " + secondary +
           children + ");\n";
}

// A fresh weapon container loaded from the given file text, deleted at the end.
class WeaponFile {
public:
    explicit WeaponFile(const std::string& text) {
        tv::WriteWholeFile("weapons/weapon.qsc", text);
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        firstId_ = WeaponType_GetCreatedCount();
        container_ = WeaponType_LoadDefinitions(root_);
    }
    ~WeaponFile() { Task_Delete(root_); }
    QTask* container() const { return container_; }
    // The n-th weapon of this file (its id is the first id plus n).
    WeaponType* Weapon(int n) const { return WeaponType_GetFromID(firstId_ + n); }
    int32_t firstId() const { return firstId_; }

private:
    QTask* root_;
    QTask* container_;
    int32_t firstId_;
};

int CountChildren(QTask* task) {
    int n = 0;
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
        n++;
    }
    return n;
}

}  // namespace

// Ids, constants and the lookup cache.
TEST(WeaponDefinitions, IdsConstantsAndLookups) {
    WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_ALPHA", "Alpha", "TASKTYPE_NONE") +
                    WeaponLine("WEAPON_ID_UNDEFINED", "Nameless", "TASKTYPE_NONE") +
                    WeaponLine("WEAPON_ID_TWIN", "First twin", "TASKTYPE_NONE") +
                    WeaponLine("WEAPON_ID_TWIN", "Second twin", "TASKTYPE_NONE"));
    const int32_t first = file.firstId();
    ASSERT_EQ(WeaponType_GetCreatedCount(), first + 4);
    for (int n = 0; n < 4; n++) {
        ASSERT_NE(file.Weapon(n), nullptr) << n;
        EXPECT_EQ(file.Weapon(n)->id, first + n);
    }
    EXPECT_EQ(Script_EvalIntText("WEAPON_ID_ALPHA"), first);
    // The undefined name registers nothing: its constant keeps -1.
    EXPECT_EQ(file.Weapon(1)->registered, 0);
    EXPECT_EQ(Script_EvalIntText("WEAPON_ID_UNDEFINED"), -1);
    // Two weapons with one id text: the constant holds the second; each is found by its own number.
    EXPECT_EQ(Script_EvalIntText("WEAPON_ID_TWIN"), first + 3);
    EXPECT_STREQ(file.Weapon(2)->weaponName, "First twin");
    EXPECT_STREQ(file.Weapon(3)->weaponName, "Second twin");
    EXPECT_EQ(WeaponType_GetFromIDText("WEAPON_ID_TWIN"), file.Weapon(3));

    // -1 is null without a broadcast; ids outside the cache are null.
    uint32_t before = WeaponType_GetLookupBroadcasts();
    EXPECT_EQ(WeaponType_GetFromID(-1), nullptr);
    for (int32_t id : {-2, 100, 101, 1 << 30}) {
        EXPECT_EQ(WeaponType_GetFromID(id), nullptr) << id;
    }
    EXPECT_EQ(WeaponType_GetLookupBroadcasts(), before);
    // A cached id is a table read; an id without definition is asked each call.
    EXPECT_EQ(WeaponType_GetFromID(first), file.Weapon(0));
    EXPECT_EQ(WeaponType_GetLookupBroadcasts(), before);
    const int32_t missing = first + 10;
    ASSERT_LT(missing, WEAPONTYPE_MAX_WEAPONS);
    EXPECT_EQ(WeaponType_GetFromID(missing), nullptr);
    EXPECT_EQ(WeaponType_GetFromID(missing), nullptr);
    EXPECT_EQ(WeaponType_GetLookupBroadcasts(), before + 2);

    // Ammunition: -1 and ids outside its cache read null.
    for (int32_t id : {-1, 255, 256, -7}) {
        EXPECT_EQ(AmmoType_GetFromID(id), nullptr) << id;
    }
}

// The constants the weapon register function publishes.
TEST(WeaponDefinitions, ConstantsHaveTheirValues) {
    struct Case {
        const char* name;
        int32_t value;
    } cases[] = {{"WEAPONCATEGORY_BINOCULARS", 12}, {"WEAPONCATEGORY_RPG", 0},        {"WEAPONTYPE_SPECIAL", 9},
                 {"WEAPONTYPE_C4BOMB", 8},          {"SIGHTDISPLAYTYPE_CIRCLE", 0},  {"SIGHTDISPLAYTYPE_SNIPERRIFLE", 8},
                 {"AMMODISPLAYTYPE_GRENADE", 5},    {"WEAPON_ID_UNDEFINED", -1},     {"AMMO_ID_UNDEFINED", -1},
                 {"TASKTYPE_NONE", 512}};
    for (const Case& c : cases) {
        EXPECT_EQ(Script_EvalIntText(c.name), c.value) << c.name;
    }
}

// A load re-links the file's objects; the slot follows its chosen type.
TEST(WeaponDefinitions, SlotsRelinkRecreateAndKeep) {
    WeaponFile file(std::string(kWeaponDeclaration) +
                    WeaponLine("WEAPON_ID_SLOTS", "Slots", "TASKTYPE_FIREMODE",
                               ",\n  Task_New(-1, \"WeaponTypeParameterContainer\", \"\", 1,\n"
                               "    Task_New(-1, \"FireMode\", \"\"))"));
    WeaponType* w = file.Weapon(0);
    ASSERT_NE(w, nullptr);
    QTask* container = w->slots[1].container;
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parent, &w->header);
    // The file's object is the slot's: no second object was made.
    ASSERT_EQ(CountChildren(container), 1);
    QTask* fromFile = Task_GetFirstChild(container);
    EXPECT_EQ(WeaponType_GetSlotObject(w, 1), fromFile);
    EXPECT_EQ(w->slots[1].madeForType, fromFile->type);

    // The same type again changes nothing.
    Task_SendEvent(&w->header, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(WeaponType_GetSlotObject(w, 1), fromFile);
    EXPECT_EQ(CountChildren(container), 1);

    // Another type: the old object goes, a new one is made in the same container.
    w->slots[1].chosenType = g_testFireType;
    Task_SendEvent(&w->header, Param_GetUpdateInternalDataEvent(), nullptr);
    QTask* made = WeaponType_GetSlotObject(w, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, g_testFireType);
    EXPECT_EQ(made->parent, container);
    EXPECT_EQ(CountChildren(container), 1);
    EXPECT_EQ(w->slots[1].container, container);

    // Back to none: the object is deleted and the slot stays empty.
    w->slots[1].chosenType = TASKTYPE_NONE;
    Task_SendEvent(&w->header, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(WeaponType_GetSlotObject(w, 1), nullptr);
    EXPECT_EQ(CountChildren(container), 0);

    // An undefined type leaves the slot without object.
    EXPECT_EQ(WeaponType_CreateParameters(container, 511), nullptr);
    EXPECT_EQ(WeaponType_CreateParameters(container, TASKTYPE_NONE), nullptr);
}

// Ammunition info of slots: none answers zeros, a fire type a clip of 1.
TEST(WeaponDefinitions, AmmoInfoAndScaledCounts) {
    WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_AMMOINFO", "Info", "TASKTYPE_TESTFIRE"));
    WeaponType* w = file.Weapon(0);
    ASSERT_NE(w, nullptr);
    WeaponAmmoInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    WeaponType_QueryAmmoInfo(w, &info);
    EXPECT_EQ(info.slot[0].object, nullptr);
    EXPECT_EQ(info.slot[0].ammoType, nullptr);
    EXPECT_EQ(info.slot[0].roundsPerShot, 0);
    EXPECT_EQ(info.slot[0].bulletsPerRound, 0);
    EXPECT_EQ(info.slot[0].clipSize, 0);
    ASSERT_NE(info.slot[1].object, nullptr);
    EXPECT_EQ(info.slot[1].object->type, g_testFireType);
    EXPECT_EQ(info.slot[1].ammoType, nullptr);
    EXPECT_EQ(info.slot[1].clipSize, 1);
    EXPECT_EQ(WeaponType_GetFireTypeAmmoType(w, 2), nullptr);

    struct Case {
        float factor;
        int32_t expected[2];
    } cases[] = {{0.0f, {1, 1}}, {1.0f, {1, 1}}, {3.7f, {1, 3}}, {-2.0f, {1, 1}}};
    for (const Case& c : cases) {
        int32_t counts[2] = {-9, -9};
        WeaponType_GetScaledAmmoInfo(w, c.factor, counts);
        EXPECT_EQ(counts[0], c.expected[0]) << c.factor;
        EXPECT_EQ(counts[1], c.expected[1]) << c.factor;
    }
}

// Tag items of parameter types: a missing one is made with 1.0, a present one read.
TEST(WeaponDefinitions, TagItemsAreCreatedWithOne) {
    QTask* holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    EXPECT_EQ(TagItem_Find(holder, "Damage Factor"), nullptr);
    EXPECT_FLOAT_EQ(WeaponTypeParameters_GetTagReal(holder, "Damage Factor"), 1.0f);
    EXPECT_NE(TagItem_Find(holder, "Damage Factor"), nullptr);
    TagItem_CreateReal32("Penetration Power", holder, 0.25f);
    EXPECT_FLOAT_EQ(WeaponTypeParameters_GetTagReal(holder, "Penetration Power"), 0.25f);
    Task_Delete(holder);
}

namespace {

// A skeleton with animations of the given names (each 4800 ticks long).
class FakeModel {
public:
    explicit FakeModel(std::initializer_list<const char*> names) {
        hierarchy_ = ModelRes_Add(nullptr, kHierarchy, nullptr);
        Byte_WriteU32LE(header_ + ANIMSTREAM_HEADER_LENGTH, 4800);
        for (const char* name : names) {
            AnimRecord record{};
            record.header = header_;
            record.name = name;
            records_.push_back(record);
        }
        for (AnimRecord& record : records_) {
            ModelRes_Add(&record, hierarchy_, nullptr);
        }
    }
    ~FakeModel() {
        for (AnimRecord& record : records_) {
            ModelRes_RemoveAnim(&record);
        }
        ModelRes_Release(hierarchy_);
    }
    const uint8_t* model() const { return hierarchy_; }

private:
    static constexpr uint8_t kHierarchy[3] = {2, 0, 0};
    const uint8_t* hierarchy_;
    uint8_t header_[64] = {};
    std::vector<AnimRecord> records_;
};

}  // namespace

// The tables: the search order of a name, its fall-back and the class words.
TEST(WeaponAnimTables, NamesFallBackAndClassesAreChecked) {
    // Index 0 ("stand") with "Weapon Animation Name" W on a rifle.
    struct Case {
        std::initializer_list<const char*> animations;
        const char* expected;  // index 0's animation, NULL: none
    } cases[] = {
        {{"stand_w", "stand_rifle", "stand", "stand_lowerbody"}, "stand_w"},
        {{"stand_rifle", "stand", "stand_lowerbody"}, "stand_rifle"},
        {{"stand", "stand_lowerbody"}, "stand"},
        {{"stand_lowerbody"}, "stand_lowerbody"},
        {{"walk"}, nullptr},
    };
    for (const Case& c : cases) {
        WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_ANIM", "Anim", "TASKTYPE_NONE"));
        WeaponType* w = file.Weapon(0);
        ASSERT_NE(w, nullptr);
        std::snprintf(w->animationName, sizeof(w->animationName), "W");
        FakeModel model(c.animations);
        WeaponTypeAnim_BuildTables(model.model(), w->animTables[1]);
        const AnimRecord* entry = WeaponTypeAnim_GetEntry(w->animTables[1], 0);
        if (c.expected == nullptr) {
            EXPECT_EQ(entry, nullptr);
        } else {
            ASSERT_NE(entry, nullptr) << c.expected;
            EXPECT_STREQ(entry->name, c.expected);
        }
        EXPECT_EQ(WeaponTypeAnim_GetModel(w->animTables[1]), model.model());
        // Only the table built for the model answers for it.
        EXPECT_EQ(WeaponType_GetModelAnim(model.model(), w, 0), entry);
        const uint8_t other[2] = {1, 0};
        EXPECT_EQ(WeaponType_GetModelAnim(other, w, 0), nullptr);
    }
}

TEST(WeaponAnimTables, DefaultNamesAndFindByName) {
    struct Case {
        int32_t index;
        const char* name;
    } cases[] = {{0, "stand"},         {2, "stand_lowerbody"},     {56, "stand"},
                 {129, "crawl"},       {233, "weaponraise"},        {234, "weaponraise"},
                 {235, "lieflat_weaponraise"}, {238, "tba_silent_kill_guard"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(WeaponTypeAnim_GetName(c.index), c.name) << c.index;
    }
    EXPECT_EQ(WeaponTypeAnim_GetName(-1), nullptr);
    EXPECT_EQ(WeaponTypeAnim_GetName(239), nullptr);

    WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_FIND", "Find", "TASKTYPE_NONE"));
    WeaponType* w = file.Weapon(0);
    ASSERT_NE(w, nullptr);
    FakeModel model({"stand", "stand_lowerbody", "kneel_rifle"});
    WeaponTypeAnim_BuildTables(model.model(), w->animTables[0]);
    // Found at index 0 and not found at all both answer 0.
    EXPECT_EQ(WeaponType_FindAnimByName("stand", w->animTables[0]), 0);
    EXPECT_EQ(WeaponType_FindAnimByName("no_such_animation", w->animTables[0]), 0);
    EXPECT_EQ(WeaponType_FindAnimByName("kneel_rifle", w->animTables[0]), 100);
}

TEST(WeaponAnimTables, UnknownWeaponClassIsFatal) {
    WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_CLASS", "Odd", "TASKTYPE_NONE"));
    WeaponType* w = file.Weapon(0);
    ASSERT_NE(w, nullptr);
    w->weaponClass = 10;
    FakeModel model({"stand"});
    EXPECT_FATAL(WeaponTypeAnim_BuildTables(model.model(), w->animTables[0]), "Unknown weapontype Odd");
    // A table whose parent is not a weapon is not built.
    QTask* loose = Task_Create(WeaponTypeAnim_Type, nullptr, nullptr);
    EXPECT_EQ(WeaponTypeAnim_BuildTables(model.model(), loose), nullptr);
    EXPECT_EQ(WeaponTypeAnim_GetModel(loose), nullptr);
    Task_Delete(loose);
}

// Raise and lower kinds from the table; their speed stretches the
// animation over "(De)Activate Time", and stays 1.0 at a time of 0.
TEST(WeaponAnimTables, RaiseAndLowerSpeeds) {
    FakeModel model({"weaponraise", "lieflat_weaponraise"});
    struct Case {
        float activateTime;
        float expected;  // the animation lasts 4800 ticks, one second
    } cases[] = {{0.0f, 1.0f}, {0.5f, 2.0f}, {2.0f, 0.5f}};
    for (const Case& c : cases) {
        WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_SPEED", "Speed", "TASKTYPE_NONE"));
        WeaponType* w = file.Weapon(0);
        ASSERT_NE(w, nullptr);
        w->activateTime = c.activateTime;
        WeaponTypeAnim_BuildTables(model.model(), w->animTables[1]);
        for (int32_t kind : {WEAPONANIM_3RD_RAISE, WEAPONANIM_3RD_LOWER, WEAPONANIM_3RD_LIEFLAT_RAISE,
                             WEAPONANIM_3RD_LIEFLAT_LOWER}) {
            WeaponAnimRequest request{model.model(), nullptr, kind, -1, nullptr, nullptr, 0.0f};
            WeaponType_GetAnim(w, &request);
            ASSERT_NE(request.result, nullptr) << kind;
            EXPECT_NEAR(request.speed, c.expected, 1e-4) << "kind " << kind << " time " << c.activateTime;
        }
    }
}

// The icon box's text: weapon and fire mode, or the weapon alone.
TEST(WeaponIcon, TextNamesWeaponAndMode) {
    WeaponFile file(std::string(kWeaponDeclaration) + WeaponLine("WEAPON_ID_ICON", "Rifle", "TASKTYPE_NONE"));
    WeaponType* w = file.Weapon(0);
    ASSERT_NE(w, nullptr);
    char text[128];
    WeaponType_FormatIconText(w, 0, text, sizeof(text));
    EXPECT_STREQ(text, "Rifle : Single");
    WeaponType_FormatIconText(w, 1, text, sizeof(text));  // an empty mode name
    EXPECT_STREQ(text, "Rifle");
}

// The crosshair radius: height x precision x pi/240 / divisor, at least 1.
TEST(WeaponCrosshair, RadiusFollowsPrecision) {
    struct Case {
        int32_t height;
        float precision;
        float divisor;
        float expected;
    } cases[] = {{480, 1.0f, 1.0f, 480.0f * 3.14159265f / 240.0f},
                 {480, 1.0f, 2.0f, 480.0f * 3.14159265f / 480.0f},
                 {480, 0.0f, 1.0f, 1.0f},
                 {480, 0.1f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(WeaponType_CrosshairRadius(c.height, c.precision, c.divisor), c.expected, 1e-3)
            << c.precision << "/" << c.divisor;
    }
}
