// Tests of the AI soldiers' configuration: the settings loaded by slot (and
// the defaults without a file), items naming no slot, the parameter list and
// what the object-file writer keeps of it, the accuracy by distance, the
// values a difficulty gives a brain and the sample settings of the game folder.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/objectfile.h"
#include "human_test_support.h"
#include "humans/humanaiconfig.h"
#include "humans/humansoldier.h"

namespace {

using htest::HumanTest;

// Checks how AI settings become items in slots and then converted values for a brain. Most tests
// write or copy a settings file into the private game folder, call Load() to fill the slots, then
// read items by slot or combine a base item with a scale item through Difficulty(). Base items
// belong to an AI type and scale items to a difficulty, and a converted value needs one of each.
// The fixture clears the settings folder before a test and puts the sample file back afterwards,
// so a test must write its file before it calls Load(). The last test carries the values on into a
// brain and its soldier through the active player profile.
std::filesystem::path AIConfigTest_SettingsDir() { return htest::GameDir() / "common" / "ai"; }

// The values of the behaviour table, with their base and scale defaults,
// in the table's order, as a reader of the settings names them.
struct AIConfigTestRow {
    // Must match the registered parameter name to the letter, brackets included, because it serves
    // both for lookups and as the name declared in written files.
    const char* name;
    // Default in an AI type's item, in the unit of the settings file: seconds, metres, degrees or
    // percent, before conversion.
    float base;
    // Default in a difficulty's item, a plain multiplier without a unit.
    float scale;
};
// Row order matters: EveryValueIsBaseTimesScaleConverted changes rows 8 and 9 by index, so a row
// inserted above them would shift its 40 m and 60 m onto other parameters. The last row is the one
// whose default scale is not 1.
const AIConfigTestRow aiconfigtest_rows[] = {
    {"DangerTimeout[0..100]", 5, 1},
    {"InquireTimeout[0..100]", 5, 1},
    {"DetectionTimeDistanceFactor[0..100]", 0.1f, 1},
    {"PercentFirecPerBurst[0..100]", 10, 1},
    {"EvasiveActionProb[0..100]", 30, 1},
    {"MinRangeAccuracy[0..100]", 50, 1},
    {"MedRangeAccuracy[0..100]", 10, 1},
    {"MaxRangeAccuracy[0..100]", 5, 1},
    {"AccuracyMedRange[0..]", 50, 1},
    {"AccuracyMaxRange[0..]", 100, 1},
    {"MinFireInterval[0..1]", 0.3f, 1},
    {"MaxTrackingTime[0..500]", 30, 1},
    {"MaxTrackingDist[0..500]", 100, 1},
    {"GrenadeThrowProb[0..100]", 50, 1},
    {"GrenadeTimer[0..100]", 4, 1},
    {"GrenadeReactionProb[0..100]", 50, 1},
    {"CloseCombatDamage[0..10]", 1, 1},
    {"HitPoints[0..100]", 100, 1},
    {"HitAnimThreshold[0..100]", 10, 1},
    {"CombatView1Alpha[0..180]", 30, 1},
    {"CombatView1Length[0..500]", 100, 1},
    {"CombatView2Alpha[0..180]", 90, 1},
    {"CombatView2Length[0..500]", 10, 1},
    {"IdleView1Alpha[0..180]", 20, 1},
    {"IdleView1Length[0..500]", 40, 1},
    {"IdleView2Alpha[0..180]", 90, 1},
    {"IdleView2Length[0..500]", 5, 1},
    {"IdleAnimFreq[0..100]", 30, 1},
    {"InvView1Alpha[0..180]", 40, 1},
    {"InvView1Length[0..500]", 60, 1},
    {"InvView2Alpha[0..180]", 90, 1},
    {"InvView2Length[0..500]", 10, 1},
    {"InvShoutFreq[0..100]", 10, 1},
    {"AnimSpeed[0..1]", 1, 1},
    {"DetectionToAttackTime[0..100]", 2, 0.5f},
};
// Indexed by body part number. Entry p names multiplier p, and the list test expects the
// multipliers in this same order after the other parameters.
const char* const aiconfigtest_parts[HUMANBODYPART_COUNT] = {
    "Right Foot", "Right Lower Leg", "Right Upper Leg", "Right Hand", "Right Lower Arm", "Right Upper Arm",
    "Left Foot",  "Left Lower Leg",  "Left Upper Leg",  "Left Hand",  "Left Lower Arm",  "Left Upper Arm",
    "Upper Body", "Chest",           "Back",            "Groin",      "Head"};
// Indexed by AI type, so the position is the slot: "HUMANAI_TYPE_C2_TOUGH_SOLDIER" is slot 3 and
// "HUMANAI_TYPE_C3_TOUGH_SOLDIER" slot 5. Items made for empty slots must carry these texts too.
const char* const aiconfigtest_typeNames[HUMANAICONFIG_AI_TYPES] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};
// Indexed by difficulty. The first loading test also checks that these names exist as script
// constants with the values 0, 1 and 2.
const char* const aiconfigtest_difficultyNames[HUMANAICONFIG_DIFFICULTIES] = {"DIFF_SCALE_GD_1", "DIFF_SCALE_GD_2",
                                                                              "DIFF_SCALE_GD_3"};

// A value of an item by its parameter name, through the item's parameter list.
float AIConfigTest_Value(const HumanAIConfigItem* item, const char* name) {
    // Goes through the registered list rather than a struct member, so a parameter bound to the
    // wrong offset shows up as a wrong value.
    const ParamList* list = ParamList_GetForType(HumanAIConfigItem_GetTypeID());
    const ParamListEntry* entry = list != nullptr ? ParamList_FindEntry(list, name) : nullptr;
    // An unknown name is recorded as a failure without ending the test. The NAN returned then
    // compares unequal to whatever the caller expects, so the caller's own check fails as well.
    if (entry == nullptr) {
        ADD_FAILURE() << "no parameter " << name;
        return NAN;
    }
    // The offset counts bytes from the start of the item. The cast holds for the Real32 parameters
    // alone; "AI Type" and "isBaseData" must not be read this way.
    return *reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(item) + entry->offset);
}

// These names have a space before the bracket, unlike the rows of the table: the last part gives
// "Damagemultiplier Head [0..100]".
std::string AIConfigTest_MultiplierName(int part) {
    return std::string("Damagemultiplier ") + aiconfigtest_parts[part] + " [0..100]";
}

// One item of a settings file: its AI type text, its kind and the values
// that differ from the defaults of its kind, by parameter name.
struct AIConfigTestItem {
    // Written to the file as quoted text. It may be an expression, such as "DIFF_SCALE_GD_3 + 1",
    // which is how a test reaches a number past the last slot.
    std::string aiType;
    // 1 for an AI type's base values, 0 for a difficulty's scales. It also chooses which column of
    // the table fills the values not given.
    int isBaseData;
    // A name that matches no parameter is dropped without a message, so a misspelt one leaves the
    // default in place.
    std::vector<std::pair<std::string, double>> values;
};

// Writes the settings file the loader reads, one declaration and one item
// statement per item, each with every value (as the object-file writer
// writes them): the defaults of its kind where the item gives none.
void AIConfigTest_WriteSettings(const std::vector<AIConfigTestItem>& items) {
    // The fixture has removed this folder, and opening the stream would not create it.
    std::filesystem::create_directories(AIConfigTest_SettingsDir());
    // Opening truncates, so a second call within one test replaces the earlier settings instead of
    // adding to them.
    std::ofstream out(AIConfigTest_SettingsDir() / "settings.qsc");
    for (const AIConfigTestItem& item : items) {
        // Declaration and statement are both printed from this one list. The statement's arguments
        // carry no names, so the two must keep the same order.
        std::vector<std::pair<std::string, double>> values;
        for (const AIConfigTestRow& row : aiconfigtest_rows) values.emplace_back(row.name, item.isBaseData ? row.base : row.scale);
        for (int p = 0; p < HUMANBODYPART_COUNT; p++) values.emplace_back(AIConfigTest_MultiplierName(p), 1.0);
        // Overrides replace a default in place and never append, which keeps the number and order
        // of arguments fixed. If a name is given twice, the later value wins.
        for (const auto& given : item.values) {
            for (auto& value : values) {
                if (value.first == given.first) value.second = given.second;
            }
        }
        // "Accuracy values" is left out of the declaration, so the text found after a load has
        // been worked out from the figures and not read from the file.
        out << "Task_DeclareParameters(\"HumanAIConfigItem\", \"AI Type\", \"String256\", \"isBaseData\", \"bool8\"";
        // One value a line: the script reader takes lines of up to 2 KB.
        for (const auto& value : values) out << ",\n  \"" << value.first << "\", \"Real32\"";
        out << ");\nTask_New(-1, \"HumanAIConfigItem\", \"\", \"" << item.aiType << "\", " << item.isBaseData;
        // The stream prints six significant digits, so the 0.1f default, slightly off 0.1 once
        // widened to double, is written as 0.1.
        for (const auto& value : values) out << ",\n  " << value.second;
        out << ");\n";
    }
}

// Gives each test an empty settings folder, a root task of its own and a clean warning list, on
// top of the world and level of HumanTest.
class HumanAIConfigTest : public HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // Without this a test would load the sample settings or a file left from before, and the
        // test of the defaults would not see a missing file.
        std::filesystem::remove_all(AIConfigTest_SettingsDir());
        // A root without a parent, so the configuration is kept apart from the level's tasks and
        // is torn down separately.
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        // Cleared last, so that warnings from the set-up do not count in tests that expect none or
        // exactly one.
        tv::CapturedReports().warnings.clear();
    }
    void TearDown() override {
        // Goes before HumanTest::TearDown(), which deletes the level and frees the world.
        Task_Delete(root_);
        // The game folder keeps the sample settings for the suites that follow.
        std::filesystem::remove_all(AIConfigTest_SettingsDir());
        // The folder was removed just above because copy_file without options throws when the
        // target exists, which it does after a test that wrote settings.
        std::filesystem::create_directories(AIConfigTest_SettingsDir());
        std::filesystem::copy_file(std::filesystem::path(TV_SOURCE_DIR) / "data" / "common" / "ai" / "settings.qsc",
                                   AIConfigTest_SettingsDir() / "settings.qsc");
        HumanTest::TearDown();
    }
    // The cast relies on the task being the first member of HumanAIConfig. May be called
    // repeatedly in one test: later loads use the same root_, and the slots then answer with the
    // newly loaded items.
    HumanAIConfig* Load() { return reinterpret_cast<HumanAIConfig*>(HumanAIConfig_LoadSettings(root_)); }
    // The converted values of an AI type at a difficulty, which must exist.
    HumanAIDifficulty Difficulty(int aiType, int difficulty) {
        // Starts zeroed and the check below does not stop the test, so when a slot is empty the
        // caller goes on with zeros instead of stray memory.
        HumanAIDifficulty d{};
        EXPECT_EQ(HumanAIConfig_ComputeDifficulty(aiType, difficulty, &d), 1) << aiType << " " << difficulty;
        return d;
    }

    // Passed to each load as the task to load under; owned by the fixture from SetUp to TearDown.
    QTask* root_ = nullptr;
};

// --- Loading by slot --------------------------------------------------------------------------
TEST_F(HumanAIConfigTest, WithoutASettingsFileEverySlotHasTheDefaults) {
    HumanAIConfig* config = Load();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(HumanAIConfig_GetTask(), &config->task);
    // Constant() gives -9999 for an unknown name, so these lines check that the symbols exist as
    // well as their values.
    EXPECT_EQ(htest::Constant("DIFF_SCALE_GD_1"), 0);
    EXPECT_EQ(htest::Constant("DIFF_SCALE_GD_2"), 1);
    EXPECT_EQ(htest::Constant("DIFF_SCALE_GD_3"), 2);
    for (int t = 0; t < HUMANAICONFIG_AI_TYPES; t++) {
        const HumanAIConfigItem* item = HumanAIConfig_GetBaseItem(t);
        ASSERT_NE(item, nullptr) << t;
        EXPECT_EQ(item->task.parent, &config->task);
        EXPECT_STREQ(item->aiTypeText, aiconfigtest_typeNames[t]);
        EXPECT_EQ(item->isBaseData, 1);
        for (const AIConfigTestRow& row : aiconfigtest_rows) {
            EXPECT_FLOAT_EQ(AIConfigTest_Value(item, row.name), row.base) << t << " " << row.name;
        }
        for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
            EXPECT_FLOAT_EQ(AIConfigTest_Value(item, AIConfigTest_MultiplierName(p).c_str()), 1.0f) << p;
        }
        // 50 % at 0 m falling to 10 % at 50 m and 5 % at 100 m.
        EXPECT_STREQ(item->accuracyText, "50%, 26%, 14%, 9%, 7%, 5%");
    }
    for (int d = 0; d < HUMANAICONFIG_DIFFICULTIES; d++) {
        // Scale items use the same type and parameters as base items, so the same lookup reads
        // them; what differs is isBaseData and the defaults.
        const HumanAIConfigItem* item = HumanAIConfig_GetScaleItem(d);
        ASSERT_NE(item, nullptr) << d;
        EXPECT_STREQ(item->aiTypeText, aiconfigtest_difficultyNames[d]);
        EXPECT_EQ(item->isBaseData, 0);
        // In a scale item this field holds the difficulty's number, not an AI type.
        EXPECT_EQ(item->aiType, d);
        // A scale item holds multipliers, not accuracies at distances, so there is no curve to
        // show.
        EXPECT_STREQ(item->accuracyText, "");
        for (const AIConfigTestRow& row : aiconfigtest_rows) {
            EXPECT_FLOAT_EQ(AIConfigTest_Value(item, row.name), row.scale) << d << " " << row.name;
        }
    }
    // Numbers just outside the slots must give null, since callers tell a missing item by that.
    EXPECT_EQ(HumanAIConfig_GetBaseItem(-1), nullptr);
    EXPECT_EQ(HumanAIConfig_GetBaseItem(HUMANAICONFIG_AI_TYPES), nullptr);
    EXPECT_EQ(HumanAIConfig_GetScaleItem(HUMANAICONFIG_DIFFICULTIES), nullptr);
    // A missing settings file is a normal case and must not be reported.
    EXPECT_TRUE(tv::CapturedReports().warnings.empty());
}

TEST_F(HumanAIConfigTest, LoadedItemsTakeTheirSlotsAndTheRestAreMade) {
    AIConfigTest_WriteSettings({
        {"HUMANAI_TYPE_C2_TOUGH_SOLDIER", 1, {{"HitPoints[0..100]", 80}, {"Damagemultiplier Head [0..100]", 2.5}}},
        {"DIFF_SCALE_GD_3", 0, {{"MinRangeAccuracy[0..100]", 1.5}}},
    });
    HumanAIConfig* config = Load();
    // Slot 3 follows from the item's type text, not from its place in the file, where it is the
    // first item.
    const HumanAIConfigItem* tough = HumanAIConfig_GetBaseItem(3);
    ASSERT_NE(tough, nullptr);
    EXPECT_EQ(tough->aiType, 3);
    EXPECT_FLOAT_EQ(AIConfigTest_Value(tough, "HitPoints[0..100]"), 80.0f);
    EXPECT_FLOAT_EQ(AIConfigTest_Value(tough, "Damagemultiplier Head [0..100]"), 2.5f);
    // Not among the overrides, so the helper wrote the base default 2 into the file.
    EXPECT_FLOAT_EQ(AIConfigTest_Value(tough, "DetectionToAttackTime[0..100]"), 2.0f);
    const HumanAIConfigItem* hard = HumanAIConfig_GetScaleItem(2);
    ASSERT_NE(hard, nullptr);
    EXPECT_FLOAT_EQ(AIConfigTest_Value(hard, "MinRangeAccuracy[0..100]"), 1.5f);
    // Counts the items under the configuration. A default item made beside a loaded one would
    // raise the total above one per slot.
    int children = 0;
    for (QTask* child = Task_GetFirstChild(&config->task); child != nullptr; child = Task_GetNextSibling(child)) {
        children++;
    }
    EXPECT_EQ(children, HUMANAICONFIG_AI_TYPES + HUMANAICONFIG_DIFFICULTIES);
    // The AI types the file does not mention, that is all but 3. Their items must be base
    // defaults, with a detection time of 2 and not the 0.5 of a scale item.
    for (int t : {0, 1, 2, 4, 5}) {
        ASSERT_NE(HumanAIConfig_GetBaseItem(t), nullptr);
        EXPECT_STREQ(HumanAIConfig_GetBaseItem(t)->aiTypeText, aiconfigtest_typeNames[t]);
        EXPECT_FLOAT_EQ(AIConfigTest_Value(HumanAIConfig_GetBaseItem(t), "DetectionToAttackTime[0..100]"), 2.0f);
    }
    EXPECT_STREQ(HumanAIConfig_GetScaleItem(0)->aiTypeText, "DIFF_SCALE_GD_1");
}

TEST_F(HumanAIConfigTest, AnItemNamingNoSlotIsIgnoredWithAWarningNamingIt) {
    // The three texts evaluate to 6, -1 and 3: one past the last AI type, one below the first, and
    // one past the last difficulty.
    AIConfigTest_WriteSettings({
        {"HUMANAI_TYPE_C3_TOUGH_SOLDIER + 1", 1, {{"HitPoints[0..100]", 70}}},
        {"-1", 1, {{"HitPoints[0..100]", 60}}},
        {"DIFF_SCALE_GD_3 + 1", 0, {{"HitPoints[0..100]", 2}}},
    });
    Load();
    // The rejected items carry 70 and 60, so a base slot that shows anything but 100 has taken one
    // of them.
    for (int t = 0; t < HUMANAICONFIG_AI_TYPES; t++) {
        ASSERT_NE(HumanAIConfig_GetBaseItem(t), nullptr);
        EXPECT_FLOAT_EQ(AIConfigTest_Value(HumanAIConfig_GetBaseItem(t), "HitPoints[0..100]"), 100.0f) << t;
    }
    for (int d = 0; d < HUMANAICONFIG_DIFFICULTIES; d++) {
        EXPECT_FLOAT_EQ(AIConfigTest_Value(HumanAIConfig_GetScaleItem(d), "HitPoints[0..100]"), 1.0f) << d;
    }
    const std::vector<std::string>& warnings = tv::CapturedReports().warnings;
    // The quotes around -1 are part of the search, so that a -1 printed elsewhere in a warning
    // does not count.
    for (const char* name : {"HUMANAI_TYPE_C3_TOUGH_SOLDIER + 1", "\"-1\"", "DIFF_SCALE_GD_3 + 1"}) {
        int found = 0;
        // Adds one for each warning that holds the text. The expected total is exactly 1, so a
        // warning given twice for the same item fails too.
        for (const std::string& w : warnings) found += w.find(name) != std::string::npos;
        EXPECT_EQ(found, 1) << name;
    }
}

TEST_F(HumanAIConfigTest, ADeletedItemLeavesItsSlot) {
    Load();
    HumanAIConfigItem* item = HumanAIConfig_GetBaseItem(2);
    ASSERT_NE(item, nullptr);
    // The slot must let go of the item on deletion, or later lookups would return a dangling
    // pointer. It is also not refilled with a default.
    Task_Delete(&item->task);
    EXPECT_EQ(HumanAIConfig_GetBaseItem(2), nullptr);
    HumanAIDifficulty d{};
    EXPECT_EQ(HumanAIConfig_ComputeDifficulty(2, 1, &d), 0);
    // Type 0 still has its base item here, so difficulty 1 fails for want of its scale alone,
    // while difficulty 0 still works.
    Task_Delete(&HumanAIConfig_GetScaleItem(1)->task);
    EXPECT_EQ(HumanAIConfig_ComputeDifficulty(0, 1, &d), 0);
    EXPECT_EQ(HumanAIConfig_ComputeDifficulty(0, 0, &d), 1);
    // Deleting the configuration must clear its own pointer and the slots of the items that were
    // still in place.
    Task_Delete(HumanAIConfig_GetTask());
    EXPECT_EQ(HumanAIConfig_GetTask(), nullptr);
    EXPECT_EQ(HumanAIConfig_GetBaseItem(0), nullptr);
    EXPECT_EQ(HumanAIConfig_ComputeDifficulty(0, 0, &d), 0);
}

// --- The parameter list and the object-file writer ---------------------------------------------
TEST_F(HumanAIConfigTest, TheWriterKeepsTheValuesInListOrderWithoutTheShownAccuracies) {
    HumanAIConfig* config = Load();
    // The list's order differs from that of the value table: here "AnimSpeed" comes before
    // "CloseCombatDamage", in the table after it. A parameter added to the type needs its place
    // here as well.
    const char* const listOrder[] = {
        "AI Type", "isBaseData", "DangerTimeout[0..100]", "InquireTimeout[0..100]",
        "DetectionTimeDistanceFactor[0..100]", "MinRangeAccuracy[0..100]", "MedRangeAccuracy[0..100]",
        "MaxRangeAccuracy[0..100]", "AccuracyMedRange[0..]", "AccuracyMaxRange[0..]", "Accuracy values",
        "AnimSpeed[0..1]", "CloseCombatDamage[0..10]", "CombatView1Alpha[0..180]", "CombatView1Length[0..500]",
        "CombatView2Alpha[0..180]", "CombatView2Length[0..500]", "EvasiveActionProb[0..100]",
        "GrenadeTimer[0..100]", "GrenadeReactionProb[0..100]", "GrenadeThrowProb[0..100]", "HitPoints[0..100]",
        "HitAnimThreshold[0..100]", "IdleAnimFreq[0..100]", "IdleView1Alpha[0..180]", "IdleView1Length[0..500]",
        "IdleView2Alpha[0..180]", "IdleView2Length[0..500]", "InvShoutFreq[0..100]", "InvView1Alpha[0..180]",
        "InvView1Length[0..500]", "InvView2Alpha[0..180]", "InvView2Length[0..500]", "MinFireInterval[0..1]",
        "PercentFirecPerBurst[0..100]", "MaxTrackingDist[0..500]", "MaxTrackingTime[0..500]",
        "DetectionToAttackTime[0..100]"};
    const ParamList* list = ParamList_GetForType(HumanAIConfigItem_GetTypeID());
    ASSERT_NE(list, nullptr);
    // Entries from this index on are the damage multipliers, so entry i belongs to body part i -
    // named.
    const int named = int(sizeof(listOrder) / sizeof(listOrder[0]));
    ASSERT_EQ(list->count, named + HUMANBODYPART_COUNT);
    for (int i = 0; i < list->count; i++) {
        const std::string expected = i < named ? listOrder[i] : AIConfigTest_MultiplierName(i - named);
        EXPECT_EQ(list->entries[i].name, expected) << i;
        // Three cases: 2 for the shown accuracies, 3 for the first two entries, 7 for the numeric
        // values. The entry without the lowest bit is also the one that must be missing from the
        // saved text below.
        const uint8_t flags = expected == "Accuracy values" ? 2 : (i < 2 ? 3 : 7);
        EXPECT_EQ(list->entries[i].flags, flags) << expected;
    }
    // Editor ranges: the angles to 90 degrees, the close-combat damage to 1, the ranges without.
    const struct {
        const char* name;
        double lo, hi;
    } ranges[] = {{"CombatView2Alpha[0..180]", 0, 90}, {"CloseCombatDamage[0..10]", 0, 1},
                  {"AnimSpeed[0..1]", 0, 1}, {"MaxTrackingTime[0..500]", 0, 500},
                  {"Damagemultiplier Groin [0..100]", 0, 100}};
    // The stored range is separate from the bracket in the name: "CombatView2Alpha[0..180]" has
    // the range 0 to 90.
    for (const auto& r : ranges) {
        const ParamRange* range = ParamListEntry_GetRange(ParamList_FindEntry(list, r.name));
        ASSERT_NE(range, nullptr) << r.name;
        EXPECT_EQ(range->minimum, r.lo) << r.name;
        EXPECT_EQ(range->maximum, r.hi) << r.name;
    }
    // A name with an open upper end has no range at all, so code that uses the result must allow
    // for null.
    EXPECT_EQ(ParamListEntry_GetRange(ParamList_FindEntry(list, "AccuracyMedRange[0..]")), nullptr);

    // Written out and read back under a new configuration, every item says the same.
    HumanAIConfigItem* tough = HumanAIConfig_GetBaseItem(5);
    // Set directly in the item, to figures that differ from the defaults 100 and 1, so that they
    // can be recognised after the round trip.
    tough->values.hitPoints = 75.0f;
    tough->values.damageMultipliers[HUMANBODYPART_CHEST] = 0.5f;
    const std::string path = (htest::GameDir() / "aiconfig_written.qsc").string();
    ASSERT_TRUE(Task_SaveObjectFile(path.c_str(), &config->task, 0, 0));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The shown accuracies are derived from other parameters. Both the name and a piece of the
    // text are looked for, to cover the declaration and the statement.
    EXPECT_EQ(text.find("Accuracy values"), std::string::npos);
    EXPECT_EQ(text.find("50%"), std::string::npos);
    EXPECT_NE(text.find("\"HUMANAI_TYPE_C3_TOUGH_SOLDIER\""), std::string::npos);
    // Checks that the file follows the parameter list, since the value table has these two the
    // other way round.
    EXPECT_LT(text.find("\"AnimSpeed[0..1]\""), text.find("\"CloseCombatDamage[0..10]\""));
    std::filesystem::create_directories(AIConfigTest_SettingsDir());
    // Moves the written file to where the loader looks for it, so that the next load reads the
    // writer's own output.
    std::filesystem::rename(path, AIConfigTest_SettingsDir() / "settings.qsc");
    Load();
    const HumanAIConfigItem* again = HumanAIConfig_GetBaseItem(5);
    ASSERT_NE(again, nullptr);
    // Shows that the slot holds an item made by the second load, not the one edited above.
    EXPECT_NE(again, tough);
    EXPECT_FLOAT_EQ(again->values.hitPoints, 75.0f);
    EXPECT_FLOAT_EQ(again->values.damageMultipliers[HUMANBODYPART_CHEST], 0.5f);
    EXPECT_STREQ(again->accuracyText, "50%, 26%, 14%, 9%, 7%, 5%");
    EXPECT_TRUE(tv::CapturedReports().warnings.empty());
}

// --- Accuracy by distance ---------------------------------------------------------------------------
TEST_F(HumanAIConfigTest, AccuracyPassesThroughTheThreeConfiguredPoints) {
    Load();
    // Difficulty 1 scales these values by 1, so the curve has the plain defaults: 50 % at 0 m, 10
    // % at 50 m, 5 % at 100 m.
    const HumanAIDifficulty d = Difficulty(0, 1);
    // Between two points the accuracy falls by a constant ratio, not along a line. Halfway to 50 m
    // it is 0.5 * sqrt(0.1 / 0.5) = 0.224, where a straight line would give 0.3. Past 100 m it
    // stays at 0.05.
    const struct {
        double metres;
        float accuracy;
    } cases[] = {{0, 0.5f}, {25, 0.5f * std::sqrt(0.2f)}, {50, 0.1f}, {75, 0.1f * std::sqrt(0.5f)}, {100, 0.05f},
                 {150, 0.05f}, {4000, 0.05f}};
    // Distances are passed in world units, 4096 to the metre.
    for (const auto& c : cases) {
        const float accuracy =
            HumanAIConfig_GetRangeAccuracy(d.vMinRangeAccuracy, d.vMedRangeAccuracy, d.vAccuracyMedRange,
                                           d.vAccuracyMaxRange, d.vRangeFactor1, d.vRangeFactor2, float(c.metres * 4096));
        // The factors are single precision: within half a percent.
        EXPECT_NEAR(accuracy, c.accuracy, c.accuracy * 0.005f) << c.metres << " m";
    }
    // A distance that is not a number must give the far accuracy, so that it neither spreads NAN
    // further nor makes a perfect shot.
    EXPECT_NEAR(HumanAIConfig_GetRangeAccuracy(d.vMinRangeAccuracy, d.vMedRangeAccuracy, d.vAccuracyMedRange,
                                               d.vAccuracyMaxRange, d.vRangeFactor1, d.vRangeFactor2, NAN),
                0.05f, 0.05f * 0.005f);
}

TEST_F(HumanAIConfigTest, EqualRangesKeepTheMediumAccuracyBeyond) {
    float factor1 = 0, factor2 = 0;
    // In world units: 50 m for both, then a maximum of 25 m that lies below the medium range.
    // Neither leaves a span over which to fall from medium to maximum accuracy, and dividing by
    // that span would give no usable factor.
    const struct {
        float medRange, maxRange;
    } cases[] = {{204800, 204800}, {204800, 102400}};
    for (const auto& c : cases) {
        HumanAIConfig_GetRangeFactors(0.5f, 0.1f, 0.05f, c.medRange, c.maxRange, &factor1, &factor2);
        EXPECT_TRUE(std::isfinite(factor1));
        EXPECT_FLOAT_EQ(factor2, 1.0f) << c.maxRange;
        // At the medium range, one metre past it and far out. The result stays 0.1, so the maximum
        // accuracy of 0.05 is not used in this case.
        for (float d : {c.medRange, c.medRange + 4096.0f, 1.0e7f}) {
            EXPECT_NEAR(HumanAIConfig_GetRangeAccuracy(0.5f, 0.1f, c.medRange, c.maxRange, factor1, factor2, d), 0.1f,
                        1e-6)
                << d;
        }
    }
    // Through the settings: both ranges 30 m.
    AIConfigTest_WriteSettings(
        {{"HUMANAI_TYPE_C1_NORMAL_SOLDIER", 1, {{"AccuracyMedRange[0..]", 30}, {"AccuracyMaxRange[0..]", 30}}}});
    Load();
    const HumanAIDifficulty d = Difficulty(0, 1);
    EXPECT_FLOAT_EQ(d.vRangeFactor2, 1.0f);
    // The text fits samples 20 m apart from 0 to 100 m. Here 20 m gives 0.5 * 0.2^(20/30) = 17 %,
    // and from 40 m on it stays at 10 %. With the default ranges 20 m gives 0.5 * 0.2^(20/50) = 26
    // %.
    EXPECT_STREQ(HumanAIConfig_GetBaseItem(0)->accuracyText, "50%, 17%, 10%, 10%, 10%, 10%");
}

// --- Difficulty --------------------------------------------------------------------------------------
// Base value 4 of every parameter (the ranges 40 m and 60 m) times scale 0.5:
// each is converted as its row of the table says.
TEST_F(HumanAIConfigTest, EveryValueIsBaseTimesScaleConverted) {
    std::vector<std::pair<std::string, double>> base, scale;
    for (const AIConfigTestRow& row : aiconfigtest_rows) {
        base.emplace_back(row.name, 4.0);
        scale.emplace_back(row.name, 0.5);
    }
    // The two ranges get figures of their own, so that medium and maximum stay apart: scaled by
    // 0.5 they become 20 m and 30 m.
    base[8].second = 40.0;   // AccuracyMedRange
    base[9].second = 60.0;   // AccuracyMaxRange
    AIConfigTest_WriteSettings({{"HUMANAI_TYPE_C2_NORMAL_SOLDIER", 1, base}, {"DIFF_SCALE_GD_2", 0, scale}});
    Load();
    const HumanAIDifficulty d = Difficulty(2, 1);
    const float deg = 0.017453292f;
    // The product is 4 * 0.5 = 2 for most rows, and the expected figure shows the conversion:
    // percentages become 0.02, metres 2 * 4096 units, degrees radians, and times counted in steps
    // 2 * 30 = 60. The first two timeouts and the close-combat damage stay at 2.
    const struct {
        const char* name;
        float value;
        float expected;
    } cases[] = {
        {"DangerTimeout", d.vDangerTimeout, 2.0f},
        {"InquireTimeout", d.vInquireTimeout, 2.0f},
        {"DetectionTimeDistanceFactor", d.vDetectionTimeDistanceFactor, 1.0f},  // 2, clamped
        {"PercentFirecPerBurst", d.vPercentFirePerBurst, 0.02f},
        {"EvasiveActionProb", d.vEvasiveActionProb, 0.02f},
        {"MinRangeAccuracy", d.vMinRangeAccuracy, 0.02f},
        {"MedRangeAccuracy", d.vMedRangeAccuracy, 0.02f},
        {"MaxRangeAccuracy", d.vMaxRangeAccuracy, 0.02f},
        {"AccuracyMedRange", d.vAccuracyMedRange, 20.0f * 4096.0f},
        {"AccuracyMaxRange", d.vAccuracyMaxRange, 30.0f * 4096.0f},
        {"MinFireInterval", d.vMinFireInterval, 60.0f},
        {"MaxTrackingTime", d.vMaxTrackingTime, 60.0f},
        {"MaxTrackingDist", d.vMaxTrackingDist, 2.0f * 4096.0f},
        {"GrenadeThrowProb", d.vGrenadeThrowProb, 0.02f},
        {"GrenadeTimer", d.vGrenadeTimer, 120.0f},  // the base value alone
        {"GrenadeReactionProb", d.vGrenadeReactionProb, 0.02f},
        {"CloseCombatDamage", d.vCloseCombatDamage, 2.0f},
        {"HitPoints", d.vHitPoints, 0.02f},
        {"HitAnimThreshold", d.vHitAnimThreshold, 0.02f},
        {"CombatView1Alpha", d.vCombatView1Alpha, 2.0f * deg},
        {"CombatView1Length", d.vCombatView1Length, 2.0f * 4096.0f},
        {"CombatView2Alpha", d.vCombatView2Alpha, 2.0f * deg},
        {"CombatView2Length", d.vCombatView2Length, 2.0f * 4096.0f},
        {"IdleView1Alpha", d.vIdleView1Alpha, 2.0f * deg},
        {"IdleView1Length", d.vIdleView1Length, 2.0f * 4096.0f},
        {"IdleView2Alpha", d.vIdleView2Alpha, 2.0f * deg},
        {"IdleView2Length", d.vIdleView2Length, 2.0f * 4096.0f},
        {"IdleAnimFreq", d.vIdleAnimFreq, 60.0f},
        {"InvView1Alpha", d.vInvView1Alpha, 2.0f * deg},
        {"InvView1Length", d.vInvView1Length, 2.0f * 4096.0f},
        {"InvView2Alpha", d.vInvView2Alpha, 2.0f * deg},
        {"InvView2Length", d.vInvView2Length, 2.0f * 4096.0f},
        {"InvShoutFreq", d.vInvShoutFreq, 60.0f},
        {"AnimSpeed", d.vAnimSpeed, 1.2f},  // 2, clamped
        {"DetectionToAttackTime", d.vDetectionToAttackTime, 60.0f},
    };
    // The tolerance is relative, as the expected values run from 0.02 to over 100000.
    for (const auto& c : cases) {
        EXPECT_NEAR(c.value, c.expected, std::fabs(c.expected) * 1e-6) << c.name;
    }
    // The curve's factors come from the converted figures: all three accuracies 2 %.
    EXPECT_FLOAT_EQ(d.vRangeFactor1, 1.0f);
    // Equal accuracies at both ends of a span mean a ratio of 1, so the curve is flat whatever the
    // ranges are.
    EXPECT_FLOAT_EQ(d.vRangeFactor2, 1.0f);
}

// The lower bounds and the clamps, with the scales of the defaults.
TEST_F(HumanAIConfigTest, BoundsHoldForSmallLargeAndUnsetValues) {
    // The bounds apply after conversion: a medium accuracy of 0.5 % is 0.005 and is raised to
    // 0.01. Minimum and medium accuracy have that floor, while the maximum may fall to 0. A range
    // is at least 1 world unit, not 1 m, and the animation speed stays within 0.8 and 1.2.
    const struct {
        const char* name;
        double base;
        // A pointer to member, so that each row names the converted field it checks.
        float HumanAIDifficulty::*field;
        float expected;
    } cases[] = {
        {"MinRangeAccuracy[0..100]", 0, &HumanAIDifficulty::vMinRangeAccuracy, 0.01f},
        {"MedRangeAccuracy[0..100]", 0.5, &HumanAIDifficulty::vMedRangeAccuracy, 0.01f},
        {"MaxRangeAccuracy[0..100]", -3, &HumanAIDifficulty::vMaxRangeAccuracy, 0.0f},
        {"AccuracyMedRange[0..]", 0, &HumanAIDifficulty::vAccuracyMedRange, 1.0f},
        {"AccuracyMaxRange[0..]", -1, &HumanAIDifficulty::vAccuracyMaxRange, 1.0f},
        {"DetectionTimeDistanceFactor[0..100]", -0.5, &HumanAIDifficulty::vDetectionTimeDistanceFactor, 0.0f},
        {"AnimSpeed[0..1]", 2, &HumanAIDifficulty::vAnimSpeed, 1.2f},
        {"AnimSpeed[0..1]", 0.5, &HumanAIDifficulty::vAnimSpeed, 0.8f},
        {"AnimSpeed[0..1]", 0.9, &HumanAIDifficulty::vAnimSpeed, 0.9f},
        {"HitPoints[0..100]", 100, &HumanAIDifficulty::vHitPoints, 1.0f},
    };
    // Each pass rewrites the file and loads again, so a row sees its own value with the defaults
    // for the rest.
    for (const auto& c : cases) {
        AIConfigTest_WriteSettings({{"HUMANAI_TYPE_C1_TOUGH_SOLDIER", 1, {{c.name, c.base}}}});
        Load();
        const HumanAIDifficulty d = Difficulty(1, 0);
        EXPECT_FLOAT_EQ(d.*c.field, c.expected) << c.name << " " << c.base;
        // The factors are worked out from the bounded accuracies and ranges; a zero that slipped
        // through as a divisor would show here as an infinity or NAN.
        EXPECT_TRUE(std::isfinite(d.vRangeFactor1) && std::isfinite(d.vRangeFactor2)) << c.name;
    }
}

TEST_F(HumanAIConfigTest, TheGrenadeTimerTakesNoScale) {
    // Both parameters get the same scale of 0.5, so the second shows that the scale item was
    // really used while the timer ignored it.
    AIConfigTest_WriteSettings({{"DIFF_SCALE_GD_1", 0, {{"GrenadeTimer[0..100]", 0.5}, {"InvShoutFreq[0..100]", 0.5}}}});
    Load();
    const HumanAIDifficulty d = Difficulty(4, 0);
    EXPECT_FLOAT_EQ(d.vGrenadeTimer, 4.0f * 30.0f);
    // 10 s at scale 0.5 is 5 s, which at 30 steps a second is 150.
    EXPECT_FLOAT_EQ(d.vInvShoutFreq, 10.0f * 0.5f * 30.0f);
    // The detection-to-attack time of the defaults: 2 s at scale 0.5.
    EXPECT_FLOAT_EQ(d.vDetectionToAttackTime, 30.0f);
}

// --- The sample settings ------------------------------------------------------------------------
TEST_F(HumanAIConfigTest, TheSampleSettingsFillEverySlotFromTheFile) {
    // SetUp removed the folder, and copy_file does not create missing directories.
    std::filesystem::create_directories(AIConfigTest_SettingsDir());
    std::filesystem::copy_file(std::filesystem::path(TV_SOURCE_DIR) / "data" / "common" / "ai" / "settings.qsc",
                               AIConfigTest_SettingsDir() / "settings.qsc");
    HumanAIConfig* config = Load();
    int children = 0;
    for (QTask* child = Task_GetFirstChild(&config->task); child != nullptr; child = Task_GetNextSibling(child)) {
        children++;
    }
    // Nine items from the file, none made for an empty slot.
    EXPECT_EQ(children, HUMANAICONFIG_AI_TYPES + HUMANAICONFIG_DIFFICULTIES);
    // No item of the sample file may name a slot that does not exist.
    EXPECT_TRUE(tv::CapturedReports().warnings.empty());
    for (int t = 0; t < HUMANAICONFIG_AI_TYPES; t++) {
        ASSERT_NE(HumanAIConfig_GetBaseItem(t), nullptr);
        EXPECT_STREQ(HumanAIConfig_GetBaseItem(t)->aiTypeText, aiconfigtest_typeNames[t]);
        for (int d = 0; d < HUMANAICONFIG_DIFFICULTIES; d++) {
            const HumanAIDifficulty v = Difficulty(t, d);
            // Accuracy falls with distance; a soldier dies of whole damage.
            EXPECT_GE(v.vMinRangeAccuracy, v.vMedRangeAccuracy) << t << " " << d;
            EXPECT_GE(v.vMedRangeAccuracy, v.vMaxRangeAccuracy) << t << " " << d;
            EXPECT_GT(v.vAccuracyMaxRange, v.vAccuracyMedRange) << t << " " << d;
            EXPECT_FLOAT_EQ(v.vHitPoints, 1.0f);
        }
    }
    for (int d = 0; d < HUMANAICONFIG_DIFFICULTIES; d++) {
        EXPECT_STREQ(HumanAIConfig_GetScaleItem(d)->aiTypeText, aiconfigtest_difficultyNames[d]);
    }
    // Harder is more accurate and quicker to attack.
    EXPECT_LT(Difficulty(2, 0).vMinRangeAccuracy, Difficulty(2, 2).vMinRangeAccuracy);
    // The time is in steps, so the smaller figure is the quicker attack.
    EXPECT_GT(Difficulty(2, 0).vDetectionToAttackTime, Difficulty(2, 2).vDetectionToAttackTime);
    // A tough soldier's vest takes most of a chest hit.
    EXPECT_LT(HumanAIConfig_GetBaseItem(1)->values.damageMultipliers[HUMANBODYPART_CHEST],
              HumanAIConfig_GetBaseItem(0)->values.damageMultipliers[HUMANBODYPART_CHEST]);
}

}  // namespace

namespace {

// A soldier under the level with a brain of the given AI type.
HumanAI* AIConfigTest_MakeBrain(QTask* level, const char* aiType) {
    // The soldier comes first because the brain is created as its child.
    QTask* soldier = Task_Create(HumanSoldier_GetTypeID(), level, nullptr);
    // The model name has to be in place before the update event below, which makes the soldier
    // take up its parameters. "velko_1" is in the package the test environment loads.
    std::snprintf(reinterpret_cast<Human*>(soldier)->Model, sizeof(Human::Model), "%s", "velko_1");
    Task_SendEvent(soldier, Param_GetUpdateInternalDataEvent(), nullptr);
    QTask* task = Task_Create(HumanAI_Type, soldier, nullptr);
    HumanAI* brain = HumanAI_FromTask(task);
    // Same order as for the soldier: the text first, then the event, after which the brain's
    // eAIType holds the number the text stands for.
    std::snprintf(brain->aiTypeText, sizeof(brain->aiTypeText), "%s", aiType);
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return brain;
}

// The brain takes its type's values at the active profile's difficulty;
// the hit points become its soldier's damage limit.
TEST_F(HumanAIConfigTest, TheBrainTakesItsTypeAtTheProfilesDifficulty) {
    // Chosen so that type and difficulty can be told apart: 60 % gives 0.6 at scale 1 and 0.9 at
    // the 1.5 of difficulty 2.
    AIConfigTest_WriteSettings({
        {"HUMANAI_TYPE_C3_TOUGH_SOLDIER", 1, {{"HitPoints[0..100]", 80}, {"MinRangeAccuracy[0..100]", 60}}},
        {"DIFF_SCALE_GD_3", 0, {{"MinRangeAccuracy[0..100]", 1.5}}},
    });
    Load();
    HumanAI* brain = AIConfigTest_MakeBrain(level_, "HUMANAI_TYPE_C3_TOUGH_SOLDIER");
    // A second brain whose type is not in the file, to show that each brain gets the values of its
    // own type.
    HumanAI* normal = AIConfigTest_MakeBrain(level_, "HUMANAI_TYPE_C1_NORMAL_SOLDIER");
    ASSERT_EQ(brain->eAIType, 5);
    Human* human = reinterpret_cast<Human*>(brain->human);
    ASSERT_NE(human, nullptr);

    // Without a profile nothing is played at any difficulty: nothing changes.
    if (Config_GetActivePlayerProfile() == nullptr) {
        // 7 is a marker that no settings here produce, so finding it again proves the call wrote
        // nothing.
        human->damage.maxDamage = 7.0f;
        HumanAIConfig_ApplyDifficulty(&brain->task);
        EXPECT_FLOAT_EQ(human->damage.maxDamage, 7.0f);
        EXPECT_FLOAT_EQ(brain->difficulty.vMinRangeAccuracy, 0.0f);
    }
    // Other tests share the profiles, so the count and the active one are kept to be restored at
    // the end.
    const int profilesBefore = Config_GetProfileCount();
    const int activeBefore = Config_GetActiveProfile();
    const struct {
        int difficulty;
        float minAccuracy;
    } cases[] = {{0, 0.6f}, {1, 0.6f}, {2, 0.9f}};
    for (const auto& c : cases) {
        const std::string name = "AI difficulty " + std::to_string(c.difficulty);
        ASSERT_EQ(Config_CreateNewPlayerProfile(name.c_str(), c.difficulty), 1);
        // A new profile is added at the end of the list, so the last index is the one just
        // created.
        ASSERT_EQ(Config_SetActiveProfile(Config_GetProfileCount() - 1), 1);
        // The marker is set again for each profile; otherwise the 0.8 of the previous pass would
        // hide a call that did nothing.
        human->damage.maxDamage = 7.0f;
        HumanAIConfig_ApplyDifficulty(&brain->task);
        // 80 * 1 / 100 = 0.8 at each difficulty, as the file scales nothing but the accuracy.
        EXPECT_FLOAT_EQ(human->damage.maxDamage, 0.8f) << name;
        EXPECT_FLOAT_EQ(brain->difficulty.vHitPoints, 0.8f) << name;
        EXPECT_FLOAT_EQ(brain->difficulty.vMinRangeAccuracy, c.minAccuracy) << name;
        // 2 s at the scale items' default 0.5.
        EXPECT_FLOAT_EQ(brain->difficulty.vDetectionToAttackTime, 30.0f) << name;
        HumanAIConfig_ApplyDifficulty(&normal->task);
        // "HitPoints" 100 is a damage limit of 1.
        EXPECT_FLOAT_EQ(reinterpret_cast<Human*>(normal->human)->damage.maxDamage, 1.0f) << name;
        // The default 50 % is 0.5, and 0.5 * 1.5 = 0.75 at difficulty 2, so the scale reaches
        // types the file does not mention.
        EXPECT_FLOAT_EQ(normal->difficulty.vMinRangeAccuracy, c.difficulty == 2 ? 0.75f : 0.5f) << name;
    }
    // A task that is no brain is left alone.
    HumanAIConfig_ApplyDifficulty(brain->human);
    HumanAIConfig_ApplyDifficulty(nullptr);
    // Deletes from the end, so the indices of the profiles that were there before do not shift.
    while (Config_GetProfileCount() > profilesBefore) {
        Config_DeletePlayerProfile(Config_GetProfileCount() - 1);
    }
    // Comes after the deletions, because until then the active profile is one of those being
    // removed.
    Config_SetActiveProfile(activeBefore);
}

}  // namespace
