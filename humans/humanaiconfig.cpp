// Humans: the AI soldiers' configuration. The HumanAIConfig container and
// its HumanAIConfigItem tasks come from "LOCAL:common/ai/settings.qsc": a
// base item per AI type (the type's own figures) and a scale item per
// difficulty (factors). A brain's set-up takes its AI type's base values
// times the current difficulty's scale, in the engine's units; accuracy
// falls off with distance along a curve through three configured points.
#include "humans/humanaiconfig.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/humanai.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "humans/human.h"
#include "menus/config.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

uint16_t HumanAIConfig_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t HUMANAICONFIG_VALUE_FLAGS = 7;     // written to object files, shown, editable
constexpr uint8_t HUMANAICONFIG_KEY_FLAGS = 3;       // "AI Type", "isBaseData"
constexpr uint8_t HUMANAICONFIG_DISPLAY_FLAGS = 2;   // "Accuracy values": shown, never written
constexpr uint8_t HUMANAICONFIG_BUTTON_FLAGS = 6;    // "Save all settings": editor only
constexpr double HUMANAICONFIG_UNITS_PER_METRE = 4096.0;
constexpr double HUMANAICONFIG_STEPS_PER_SECOND = 30.0;
constexpr double HUMANAICONFIG_RADIANS_PER_DEGREE = 0.017453292;

// The names of the difficulty constants and of the AI type constants, in slot order.
constexpr const char* humanaiconfig_difficultyNames[HUMANAICONFIG_DIFFICULTIES] = {
    "DIFF_SCALE_GD_1", "DIFF_SCALE_GD_2", "DIFF_SCALE_GD_3"};
constexpr const char* humanaiconfig_aiTypeNames[HUMANAICONFIG_AI_TYPES] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};

// How a value, base times scale, becomes what the brain keeps.
enum HumanAIConfigConvert : uint8_t {
    HACONV_NONE,            // unchanged
    HACONV_UNIT_CLAMP,      // clamped to 0..1
    HACONV_PERCENT,         // x 0.01
    HACONV_PERCENT_MIN001,  // x 0.01, at least 0.01
    HACONV_PERCENT_MIN0,    // x 0.01, at least 0
    HACONV_RANGE,           // metres to world units, at least 1
    HACONV_LENGTH,          // metres to world units
    HACONV_STEPS,           // seconds to steps
    HACONV_STEPS_BASE,      // seconds to steps, the base value alone
    HACONV_RADIANS,         // degrees to radians
    HACONV_ANIMSPEED,       // clamped to 0.8..1.2
};

// One behaviour value: its parameter name, its place in the item and in the
// brain's values, its editor range (none when minimum > maximum), its two
// defaults and its conversion.
struct HumanAIConfigParam {
    const char* name;
    int32_t valueOffset;
    int32_t difficultyOffset;
    float editorMin, editorMax;
    float baseDefault, scaleDefault;
    HumanAIConfigConvert convert;
};

#define HAC_V(field) int32_t(offsetof(HumanAIConfigValues, field))
#define HAC_D(field) int32_t(offsetof(HumanAIDifficulty, field))
#define HAC_ROW(name, field, brainField, lo, hi, base, scale, convert) \
    {name, HAC_V(field), HAC_D(brainField), lo, hi, base, scale, convert}
constexpr float HAC_NO_RANGE_MIN = 1.0f;
constexpr float HAC_NO_RANGE_MAX = 0.0f;

constexpr HumanAIConfigParam humanaiconfig_params[] = {
    HAC_ROW("DangerTimeout[0..100]", dangerTimeout, vDangerTimeout, 0, 100, 5, 1, HACONV_NONE),
    HAC_ROW("InquireTimeout[0..100]", inquireTimeout, vInquireTimeout, 0, 100, 5, 1, HACONV_NONE),
    HAC_ROW("DetectionTimeDistanceFactor[0..100]", detectionTimeDistanceFactor, vDetectionTimeDistanceFactor, 0, 100, 0.1f, 1, HACONV_UNIT_CLAMP),
    HAC_ROW("PercentFirecPerBurst[0..100]", percentFirePerBurst, vPercentFirePerBurst, 0, 100, 10, 1, HACONV_PERCENT),
    HAC_ROW("EvasiveActionProb[0..100]", evasiveActionProb, vEvasiveActionProb, 0, 100, 30, 1, HACONV_PERCENT),
    HAC_ROW("MinRangeAccuracy[0..100]", minRangeAccuracy, vMinRangeAccuracy, 0, 100, 50, 1, HACONV_PERCENT_MIN001),
    HAC_ROW("MedRangeAccuracy[0..100]", medRangeAccuracy, vMedRangeAccuracy, 0, 100, 10, 1, HACONV_PERCENT_MIN001),
    HAC_ROW("MaxRangeAccuracy[0..100]", maxRangeAccuracy, vMaxRangeAccuracy, 0, 100, 5, 1, HACONV_PERCENT_MIN0),
    HAC_ROW("AccuracyMedRange[0..]", accuracyMedRange, vAccuracyMedRange, HAC_NO_RANGE_MIN, HAC_NO_RANGE_MAX, 50, 1, HACONV_RANGE),
    HAC_ROW("AccuracyMaxRange[0..]", accuracyMaxRange, vAccuracyMaxRange, HAC_NO_RANGE_MIN, HAC_NO_RANGE_MAX, 100, 1, HACONV_RANGE),
    HAC_ROW("MinFireInterval[0..1]", minFireInterval, vMinFireInterval, 0, 1, 0.3f, 1, HACONV_STEPS),
    HAC_ROW("MaxTrackingTime[0..500]", maxTrackingTime, vMaxTrackingTime, 0, 500, 30, 1, HACONV_STEPS),
    HAC_ROW("MaxTrackingDist[0..500]", maxTrackingDist, vMaxTrackingDist, 0, 500, 100, 1, HACONV_LENGTH),
    HAC_ROW("GrenadeThrowProb[0..100]", grenadeThrowProb, vGrenadeThrowProb, 0, 100, 50, 1, HACONV_PERCENT),
    HAC_ROW("GrenadeTimer[0..100]", grenadeTimer, vGrenadeTimer, 0, 100, 4, 1, HACONV_STEPS_BASE),
    HAC_ROW("GrenadeReactionProb[0..100]", grenadeReactionProb, vGrenadeReactionProb, 0, 100, 50, 1, HACONV_PERCENT),
    HAC_ROW("CloseCombatDamage[0..10]", closeCombatDamage, vCloseCombatDamage, 0, 1, 1, 1, HACONV_NONE),
    HAC_ROW("HitPoints[0..100]", hitPoints, vHitPoints, 0, 100, 100, 1, HACONV_PERCENT),
    HAC_ROW("HitAnimThreshold[0..100]", hitAnimThreshold, vHitAnimThreshold, 0, 100, 10, 1, HACONV_PERCENT),
    HAC_ROW("CombatView1Alpha[0..180]", combatView1Alpha, vCombatView1Alpha, 0, 90, 30, 1, HACONV_RADIANS),
    HAC_ROW("CombatView1Length[0..500]", combatView1Length, vCombatView1Length, 0, 500, 100, 1, HACONV_LENGTH),
    HAC_ROW("CombatView2Alpha[0..180]", combatView2Alpha, vCombatView2Alpha, 0, 90, 90, 1, HACONV_RADIANS),
    HAC_ROW("CombatView2Length[0..500]", combatView2Length, vCombatView2Length, 0, 500, 10, 1, HACONV_LENGTH),
    HAC_ROW("IdleView1Alpha[0..180]", idleView1Alpha, vIdleView1Alpha, 0, 90, 20, 1, HACONV_RADIANS),
    HAC_ROW("IdleView1Length[0..500]", idleView1Length, vIdleView1Length, 0, 500, 40, 1, HACONV_LENGTH),
    HAC_ROW("IdleView2Alpha[0..180]", idleView2Alpha, vIdleView2Alpha, 0, 90, 90, 1, HACONV_RADIANS),
    HAC_ROW("IdleView2Length[0..500]", idleView2Length, vIdleView2Length, 0, 500, 5, 1, HACONV_LENGTH),
    HAC_ROW("IdleAnimFreq[0..100]", idleAnimFreq, vIdleAnimFreq, 0, 100, 30, 1, HACONV_STEPS),
    HAC_ROW("InvView1Alpha[0..180]", invView1Alpha, vInvView1Alpha, 0, 90, 40, 1, HACONV_RADIANS),
    HAC_ROW("InvView1Length[0..500]", invView1Length, vInvView1Length, 0, 500, 60, 1, HACONV_LENGTH),
    HAC_ROW("InvView2Alpha[0..180]", invView2Alpha, vInvView2Alpha, 0, 90, 90, 1, HACONV_RADIANS),
    HAC_ROW("InvView2Length[0..500]", invView2Length, vInvView2Length, 0, 500, 10, 1, HACONV_LENGTH),
    HAC_ROW("InvShoutFreq[0..100]", invShoutFreq, vInvShoutFreq, 0, 100, 10, 1, HACONV_STEPS),
    HAC_ROW("AnimSpeed[0..1]", animSpeed, vAnimSpeed, 0, 1, 1, 1, HACONV_ANIMSPEED),
    HAC_ROW("DetectionToAttackTime[0..100]", detectionToAttackTime, vDetectionToAttackTime, 0, 100, 2, 0.5f, HACONV_STEPS),
};
constexpr int HUMANAICONFIG_PARAM_COUNT = int(sizeof(humanaiconfig_params) / sizeof(humanaiconfig_params[0]));
static_assert(HUMANAICONFIG_PARAM_COUNT * int(sizeof(float)) == int(offsetof(HumanAIConfigValues, damageMultipliers)),
              "every behaviour value has its row");

// The body-part multipliers: "Damagemultiplier <part> [0..100]", editor range
// 0..100, default 1 in both kinds of item.
constexpr const char* humanaiconfig_partNames[HUMANBODYPART_COUNT] = {
    "Right Foot", "Right Lower Leg", "Right Upper Leg", "Right Hand", "Right Lower Arm", "Right Upper Arm",
    "Left Foot",  "Left Lower Leg",  "Left Upper Leg",  "Left Hand",  "Left Lower Arm",  "Left Upper Arm",
    "Upper Body", "Chest",           "Back",            "Groin",      "Head"};
char humanaiconfig_multiplierNames[HUMANBODYPART_COUNT][64];

// The order in which object files write the values and the editor shows
// them (readers match by name); the multipliers follow in body-part order.
constexpr const char* humanaiconfig_listOrder[] = {
    "AI Type",
    "isBaseData",
    "DangerTimeout[0..100]",
    "InquireTimeout[0..100]",
    "DetectionTimeDistanceFactor[0..100]",
    "MinRangeAccuracy[0..100]",
    "MedRangeAccuracy[0..100]",
    "MaxRangeAccuracy[0..100]",
    "AccuracyMedRange[0..]",
    "AccuracyMaxRange[0..]",
    "Accuracy values",
    "AnimSpeed[0..1]",
    "CloseCombatDamage[0..10]",
    "CombatView1Alpha[0..180]",
    "CombatView1Length[0..500]",
    "CombatView2Alpha[0..180]",
    "CombatView2Length[0..500]",
    "EvasiveActionProb[0..100]",
    "GrenadeTimer[0..100]",
    "GrenadeReactionProb[0..100]",
    "GrenadeThrowProb[0..100]",
    "HitPoints[0..100]",
    "HitAnimThreshold[0..100]",
    "IdleAnimFreq[0..100]",
    "IdleView1Alpha[0..180]",
    "IdleView1Length[0..500]",
    "IdleView2Alpha[0..180]",
    "IdleView2Length[0..500]",
    "InvShoutFreq[0..100]",
    "InvView1Alpha[0..180]",
    "InvView1Length[0..500]",
    "InvView2Alpha[0..180]",
    "InvView2Length[0..500]",
    "MinFireInterval[0..1]",
    "PercentFirecPerBurst[0..100]",
    "MaxTrackingDist[0..500]",
    "MaxTrackingTime[0..500]",
    "DetectionToAttackTime[0..100]",
};
constexpr int HUMANAICONFIG_LIST_ORDER_COUNT = int(sizeof(humanaiconfig_listOrder) / sizeof(humanaiconfig_listOrder[0]));

uint16_t humanaiconfig_itemType = QTASK_TYPE_UNDEFINED;
ParamList* humanaiconfig_configParams;
ParamList* humanaiconfig_itemParams;
HumanAIConfig* humanaiconfig_current;

HumanAIConfig* AsConfig(QTask* task) { return reinterpret_cast<HumanAIConfig*>(task); }
HumanAIConfigItem* AsItem(QTask* task) { return reinterpret_cast<HumanAIConfigItem*>(task); }

float* HumanAIConfig_ValueAt(HumanAIConfigValues* values, int32_t offset) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(values) + offset);
}
float HumanAIConfig_ValueOf(const HumanAIConfigValues* values, int32_t offset) {
    return *reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(values) + offset);
}

// Bounds that hold for NaN as well: a value that is not at least `lo` is `lo`.
double HumanAIConfig_AtLeast(double value, double lo) { return value >= lo ? value : lo; }
double HumanAIConfig_Clamp(double value, double lo, double hi) {
    return value >= lo ? (value <= hi ? value : hi) : lo;
}

/*
=============
HumanAIConfig_SetDefaults

The base or the scale column of the table, by the item's kind.
=============
*/
void HumanAIConfig_SetDefaults(HumanAIConfigItem* item) {
    for (const HumanAIConfigParam& p : humanaiconfig_params) {
        *HumanAIConfig_ValueAt(&item->values, p.valueOffset) = item->isBaseData ? p.baseDefault : p.scaleDefault;
    }
    for (float& multiplier : item->values.damageMultipliers) {
        multiplier = 1.0f;
    }
}

/*
=============
HumanAIConfig_BuildAccuracyText

"Accuracy values" of a base item: its accuracy in percent at 0, 20, 40,
60, 80 and 100 m, rounded, as "50%, 26%, ...". The ranges go in world
units; a factor that would divide by nothing is 1, and a figure that is
not a number shows as 0.
=============
*/
void HumanAIConfig_BuildAccuracyText(HumanAIConfigItem* item) {
    item->accuracyText[0] = '\0';
    if (!item->isBaseData) {
        return;
    }
    const HumanAIConfigValues& v = item->values;
    const double medRange = HumanAIConfig_AtLeast(double(v.accuracyMedRange) * HUMANAICONFIG_UNITS_PER_METRE, 1.0);
    const double maxRange = HumanAIConfig_AtLeast(double(v.accuracyMaxRange) * HUMANAICONFIG_UNITS_PER_METRE, 1.0);
    const double factor1 =
        medRange - 1.0 > 0.0 ? std::pow(double(v.medRangeAccuracy) / double(v.minRangeAccuracy), 1.0 / (medRange - 1.0))
                             : 1.0;
    const double factor2 =
        maxRange > medRange ? std::pow(double(v.maxRangeAccuracy) / double(v.medRangeAccuracy), 1.0 / (maxRange - medRange))
                            : 1.0;
    size_t used = 0;
    for (int metres = 0; metres <= 100; metres += 20) {
        const float accuracy =
            HumanAIConfig_GetRangeAccuracy(v.minRangeAccuracy, v.medRangeAccuracy, float(medRange), float(maxRange),
                                           float(factor1), float(factor2), float(metres * HUMANAICONFIG_UNITS_PER_METRE));
        const int percent = Param_RealToInt(double(accuracy) + 0.5);
        const int wrote = std::snprintf(item->accuracyText + used, sizeof(item->accuracyText) - used, "%s%i%%",
                                        metres == 0 ? "" : ", ", percent);
        if (wrote < 0 || size_t(wrote) >= sizeof(item->accuracyText) - used) {
            break;  // the text is full; what fitted stays
        }
        used += size_t(wrote);
    }
}

// --- Handlers ---------------------------------------------------------------------------------

void HumanAIConfig_CreateHandler(QTask* task, void*) {
    HumanAIConfig* config = AsConfig(task);
    config->saveAll = 0;
    for (QTask*& slot : config->baseItems) slot = nullptr;
    for (QTask*& slot : config->scaleItems) slot = nullptr;
}

// The configuration kept for the brains goes with its task.
void HumanAIConfig_DeleteHandler(QTask* task, void*) {
    if (humanaiconfig_current == AsConfig(task)) {
        humanaiconfig_current = nullptr;
    }
}

void HumanAIConfig_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanaiconfig_configParams;
}

void HumanAIConfig_Nothing(QTask*, void*) {}

/*
HumanAIConfigItem_CreateHandler: the creation data's AI type text and
kind (none: an empty text and a scale item), then that kind's defaults.
*/
void HumanAIConfigItem_CreateHandler(QTask* task, void* data) {
    HumanAIConfigItem* item = AsItem(task);
    std::memset(reinterpret_cast<uint8_t*>(item) + sizeof(QTask), 0, sizeof(HumanAIConfigItem) - sizeof(QTask));
    if (const HumanAIConfigItemCreate* create = static_cast<const HumanAIConfigItemCreate*>(data)) {
        if (create->aiTypeText != nullptr) {
            std::snprintf(item->aiTypeText, sizeof(item->aiTypeText), "%s", create->aiTypeText);
        }
        item->isBaseData = create->isBaseData;
    }
    HumanAIConfig_SetDefaults(item);
}

/*
HumanAIConfigItem_DeleteHandler: a configuration that holds the item in a
slot forgets it, so that no brain reads a deleted item.
*/
void HumanAIConfigItem_DeleteHandler(QTask* task, void*) {
    for (HumanAIConfig* config : {humanaiconfig_current, task->parent != nullptr && task->parent->type == HumanAIConfig_Type
                                                              ? AsConfig(task->parent)
                                                              : nullptr}) {
        if (config == nullptr) {
            continue;
        }
        for (QTask*& slot : config->baseItems) {
            if (slot == task) slot = nullptr;
        }
        for (QTask*& slot : config->scaleItems) {
            if (slot == task) slot = nullptr;
        }
    }
}

void HumanAIConfigItem_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanaiconfig_itemParams;
}

/*
HumanAIConfigItem_UpdateInternalDataHandler: the "AI Type" text names the
item's slot; the shown accuracies and the soldiers' hit tables follow the
new values.
*/
void HumanAIConfigItem_UpdateInternalDataHandler(QTask* task, void*) {
    HumanAIConfigItem* item = AsItem(task);
    item->aiTypeText[sizeof(item->aiTypeText) - 1] = '\0';
    item->aiType = item->aiTypeText[0] != '\0' ? Script_EvalIntText(item->aiTypeText) : 0;
    HumanAIConfig_BuildAccuracyText(item);
    HumanAIConfig_BuildHitTable();
}

#define HAC_ITEM(field) int32_t(offsetof(HumanAIConfigItem, field))

void HumanAIConfig_BuildLists() {
    humanaiconfig_configParams = ParamList_Create(1);
    ParamList_Add(humanaiconfig_configParams, "Save all settings", ParamType_GetPushButton(),
                  int32_t(offsetof(HumanAIConfig, saveAll)), HUMANAICONFIG_BUTTON_FLAGS, nullptr);

    ParamList* l = ParamList_Create(HUMANAICONFIG_LIST_ORDER_COUNT + HUMANBODYPART_COUNT);
    humanaiconfig_itemParams = l;
    const int r32 = ParamType_GetReal32();
    const int32_t values = HAC_ITEM(values);
    for (const char* name : humanaiconfig_listOrder) {
        if (std::strcmp(name, "AI Type") == 0) {
            ParamList_Add(l, name, ParamType_GetString256(), HAC_ITEM(aiTypeText), HUMANAICONFIG_KEY_FLAGS, nullptr);
            continue;
        }
        if (std::strcmp(name, "isBaseData") == 0) {
            ParamList_Add(l, name, ParamType_GetBool8(), HAC_ITEM(isBaseData), HUMANAICONFIG_KEY_FLAGS, nullptr);
            continue;
        }
        if (std::strcmp(name, "Accuracy values") == 0) {
            ParamList_Add(l, name, ParamType_GetString256(), HAC_ITEM(accuracyText), HUMANAICONFIG_DISPLAY_FLAGS,
                          nullptr);
            continue;
        }
        for (const HumanAIConfigParam& p : humanaiconfig_params) {
            if (std::strcmp(p.name, name) != 0) {
                continue;
            }
            if (p.editorMin <= p.editorMax) {
                ParamList_AddRanged(l, values + p.valueOffset, r32, p.name, HUMANAICONFIG_VALUE_FLAGS, p.editorMin,
                                    p.editorMax);
            } else {
                ParamList_Add(l, p.name, r32, values + p.valueOffset, HUMANAICONFIG_VALUE_FLAGS, nullptr);
            }
            break;
        }
    }
    for (int part = 0; part < HUMANBODYPART_COUNT; part++) {
        std::snprintf(humanaiconfig_multiplierNames[part], sizeof(humanaiconfig_multiplierNames[part]),
                      "Damagemultiplier %s [0..100]", humanaiconfig_partNames[part]);
        ParamList_AddRanged(l, values + int32_t(offsetof(HumanAIConfigValues, damageMultipliers)) +
                                   part * int32_t(sizeof(float)),
                            r32, humanaiconfig_multiplierNames[part], HUMANAICONFIG_VALUE_FLAGS, 0.0, 100.0);
    }
}

// The three difficulty constants, registered once however often the settings load.
void HumanAIConfig_RemoveDifficultyConstants() {
    for (const char* name : humanaiconfig_difficultyNames) {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(name, &symbol)) {
            Script_RemoveSymbol(name);
        }
    }
}

// The three difficulty constants, each once however often they are registered.
void HumanAIConfig_RegisterDifficultyConstants() {
    HumanAIConfig_RemoveDifficultyConstants();
    for (int d = 0; d < HUMANAICONFIG_DIFFICULTIES; d++) {
        Script_RegisterIntConstant(humanaiconfig_difficultyNames[d], d);
    }
}

/*
=============
HumanAIConfig_PlaceItem

A loaded item takes the slot its "AI Type" names: 0..5 for a base item,
0..2 for a scale item. An item naming a slot outside them is left out
with a warning that names it (a later item of the same slot replaces an
earlier one).
=============
*/
void HumanAIConfig_PlaceItem(HumanAIConfig* config, HumanAIConfigItem* item) {
    const int slots = item->isBaseData ? HUMANAICONFIG_AI_TYPES : HUMANAICONFIG_DIFFICULTIES;
    if (item->aiType < 0 || item->aiType >= slots) {
        PC_Warning("HumanAIConfigItem \"%s\": %s %d is outside 0..%d, the item is ignored\n", item->aiTypeText,
                   item->isBaseData ? "AI type" : "difficulty", item->aiType, slots - 1);
        return;
    }
    QTask** slot = item->isBaseData ? &config->baseItems[item->aiType] : &config->scaleItems[item->aiType];
    *slot = &item->task;
}

/*
HumanAIConfig_CreateItem: an item of the defaults for an empty slot, named
by the slot's constant, placed in the slot, its number and shown
accuracies set as a loaded item's are (the hit tables follow once the
slots are filled).
*/
void HumanAIConfig_CreateItem(HumanAIConfig* config, const char* name, uint8_t isBaseData, int slot) {
    HumanAIConfigItemCreate create{name, isBaseData};
    QTask* task = Task_Create(humanaiconfig_itemType, &config->task, &create);
    AsItem(task)->aiType = slot;
    HumanAIConfig_BuildAccuracyText(AsItem(task));
    (isBaseData ? config->baseItems : config->scaleItems)[slot] = task;
}

/*
=============
HumanAIConfig_ScaleValue

One behaviour value of the brain from the base and the scale value.
=============
*/
double HumanAIConfig_ScaleValue(const HumanAIConfigParam& p, double base, double scale) {
    const double value = p.convert == HACONV_STEPS_BASE ? base : base * scale;
    switch (p.convert) {
    case HACONV_NONE: return value;
    case HACONV_UNIT_CLAMP: return HumanAIConfig_Clamp(value, 0.0, 1.0);
    case HACONV_PERCENT: return value * 0.01;
    case HACONV_PERCENT_MIN001: return HumanAIConfig_AtLeast(value * 0.01, 0.01);
    case HACONV_PERCENT_MIN0: return HumanAIConfig_AtLeast(value * 0.01, 0.0);
    case HACONV_RANGE: return HumanAIConfig_AtLeast(value * HUMANAICONFIG_UNITS_PER_METRE, 1.0);
    case HACONV_LENGTH: return value * HUMANAICONFIG_UNITS_PER_METRE;
    case HACONV_STEPS:
    case HACONV_STEPS_BASE: return value * HUMANAICONFIG_STEPS_PER_SECOND;
    case HACONV_RADIANS: return value * HUMANAICONFIG_RADIANS_PER_DEGREE;
    case HACONV_ANIMSPEED: return HumanAIConfig_Clamp(value, 0.8, 1.2);
    }
    return value;
}

}  // namespace

// --- Registration ------------------------------------------------------------------------------
void HumanAIConfig_Register() {
    HumanAIConfig_Type = TaskType_Create(0, int32_t(sizeof(HumanAIConfig)), "HumanAIConfig", QTask_GetTypeID());
    uint16_t type = HumanAIConfig_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanAIConfig_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, HumanAIConfig_DeleteHandler);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), HumanAIConfig_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanAIConfig_Nothing);
    TaskType_SetAllowSaveAll(type);

    humanaiconfig_itemType =
        TaskType_Create(0, int32_t(sizeof(HumanAIConfigItem)), "HumanAIConfigItem", QTask_GetTypeID());
    type = humanaiconfig_itemType;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanAIConfigItem_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, HumanAIConfigItem_DeleteHandler);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), HumanAIConfigItem_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanAIConfigItem_UpdateInternalDataHandler);
    TaskType_SetAllowSaveNoChildren(type);
    HumanAIConfig_BuildLists();
    // The settings name their slots by these constants: an item read by any
    // object file (the editor's, a tool's) finds them, not only the start-up's.
    HumanAIConfig_RegisterDifficultyConstants();
}

void HumanAIConfig_Unregister() {
    for (ParamList** list : {&humanaiconfig_itemParams, &humanaiconfig_configParams}) {
        if (*list != nullptr) ParamList_Free(*list);
        *list = nullptr;
    }
    humanaiconfig_current = nullptr;
    HumanAIConfig_RemoveDifficultyConstants();
    TaskType_DeleteAndClear(&humanaiconfig_itemType);
    TaskType_DeleteAndClear(&HumanAIConfig_Type);
}

uint16_t HumanAIConfigItem_GetTypeID() { return humanaiconfig_itemType; }

/*
=============
HumanAIConfig_LoadSettings

Registers the difficulty constants, makes the configuration under `parent`
and loads the settings file into it. Each loaded item takes its slot; an
empty slot gets an item of the defaults named by its constant. Without the
file every slot gets one. The configuration's UpdateInternalData follows,
and the soldiers' hit tables are built from the items as they are placed.
=============
*/
QTask* HumanAIConfig_LoadSettings(QTask* parent) {
    HumanAIConfig_RegisterDifficultyConstants();
    QTask* task = Task_Create(HumanAIConfig_Type, parent, nullptr);
    HumanAIConfig* config = AsConfig(task);
    humanaiconfig_current = config;

    if (Task_LoadObjectFile(HUMANAICONFIG_FILE, task, 0) != nullptr) {
        for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
            if (child->type == humanaiconfig_itemType) {
                HumanAIConfig_PlaceItem(config, AsItem(child));
            }
        }
    }
    for (int t = 0; t < HUMANAICONFIG_AI_TYPES; t++) {
        if (config->baseItems[t] == nullptr) {
            HumanAIConfig_CreateItem(config, humanaiconfig_aiTypeNames[t], 1, t);
        }
    }
    for (int d = 0; d < HUMANAICONFIG_DIFFICULTIES; d++) {
        if (config->scaleItems[d] == nullptr) {
            HumanAIConfig_CreateItem(config, humanaiconfig_difficultyNames[d], 0, d);
        }
    }
    Task_SendEventNoArg(task, Param_GetUpdateInternalDataEvent());
    // The tables follow the items as they are placed now.
    HumanAIConfig_BuildHitTable();
    return task;
}

QTask* HumanAIConfig_GetTask() { return humanaiconfig_current != nullptr ? &humanaiconfig_current->task : nullptr; }

HumanAIConfigItem* HumanAIConfig_GetBaseItem(int aiType) {
    if (humanaiconfig_current == nullptr || aiType < 0 || aiType >= HUMANAICONFIG_AI_TYPES) {
        return nullptr;
    }
    QTask* item = humanaiconfig_current->baseItems[aiType];
    return item != nullptr ? AsItem(item) : nullptr;
}

HumanAIConfigItem* HumanAIConfig_GetScaleItem(int difficulty) {
    if (humanaiconfig_current == nullptr || difficulty < 0 || difficulty >= HUMANAICONFIG_DIFFICULTIES) {
        return nullptr;
    }
    QTask* item = humanaiconfig_current->scaleItems[difficulty];
    return item != nullptr ? AsItem(item) : nullptr;
}

// --- Accuracy by distance ----------------------------------------------------------------------

/*
=============
HumanAIConfig_GetRangeFactors

Factor 1 takes the minimum accuracy at 0 to the medium one at the medium
range, factor 2 the medium one to the maximum one at the maximum range.
A maximum range not beyond the medium one has factor 2 = 1: the medium
accuracy holds beyond (rather than a division by nothing).
=============
*/
void HumanAIConfig_GetRangeFactors(float minAccuracy, float medAccuracy, float maxAccuracy, float medRange,
                                   float maxRange, float* factor1, float* factor2) {
    *factor1 = float(std::pow(double(medAccuracy) / double(minAccuracy), 1.0 / double(medRange)));
    *factor2 = maxRange > medRange
                   ? float(std::pow(double(maxAccuracy) / double(medAccuracy), 1.0 / (double(maxRange) - double(medRange))))
                   : 1.0f;
}

/*
=============
HumanAIConfig_GetRangeAccuracy

Below the medium range: min accuracy x factor 1 ^ distance. From it on the
distance is held at the maximum range (and at least 1) and the accuracy is
medium accuracy x factor 2 ^ (distance - medium range). A distance that is
not a number counts as the maximum range.
=============
*/
float HumanAIConfig_GetRangeAccuracy(float minAccuracy, float medAccuracy, float medRange, float maxRange,
                                     float factor1, float factor2, float distance) {
    if (distance < medRange) {
        return float(double(minAccuracy) * std::pow(double(factor1), double(distance)));
    }
    double d = distance <= maxRange ? double(distance) : double(maxRange);
    d = HumanAIConfig_AtLeast(d, 1.0);
    return float(double(medAccuracy) * std::pow(double(factor2), d - double(medRange)));
}

// --- Difficulty ------------------------------------------------------------------------------------

/*
=============
HumanAIConfig_ComputeDifficulty

Every behaviour value is the base item's times the scale item's (the
grenade timer the base value alone), converted as the table says; the two
range factors follow from the converted accuracies and ranges.
=============
*/
int HumanAIConfig_ComputeDifficulty(int aiType, int difficulty, HumanAIDifficulty* out) {
    const HumanAIConfigItem* base = HumanAIConfig_GetBaseItem(aiType);
    const HumanAIConfigItem* scale = HumanAIConfig_GetScaleItem(difficulty);
    if (base == nullptr || scale == nullptr || out == nullptr) {
        return 0;
    }
    HumanAIDifficulty result{};
    for (const HumanAIConfigParam& p : humanaiconfig_params) {
        const double value = HumanAIConfig_ScaleValue(p, double(HumanAIConfig_ValueOf(&base->values, p.valueOffset)),
                                                      double(HumanAIConfig_ValueOf(&scale->values, p.valueOffset)));
        *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(&result) + p.difficultyOffset) = float(value);
    }
    HumanAIConfig_GetRangeFactors(result.vMinRangeAccuracy, result.vMedRangeAccuracy, result.vMaxRangeAccuracy,
                                  result.vAccuracyMedRange, result.vAccuracyMaxRange, &result.vRangeFactor1,
                                  &result.vRangeFactor2);
    *out = result;
    return 1;
}

/*
=============
HumanAIConfig_ApplyDifficulty

The brain's set-up: the values of its AI type at the difficulty of the
game being played (the active player profile's) go into the brain, and the
hit points become its human's damage limit. Nothing without a
configuration, an item for the type or the difficulty, or a profile.
=============
*/
void HumanAIConfig_ApplyDifficulty(QTask* task) {
    HumanAI* brain = HumanAI_FromTask(task);
    const PlayerProfile* record = Config_GetActivePlayerProfile();
    if (brain == nullptr || record == nullptr) {
        return;
    }
    HumanAIDifficulty values{};
    if (!HumanAIConfig_ComputeDifficulty(brain->eAIType, record->difficulty, &values)) {
        return;
    }
    brain->difficulty = values;
    QTask* human = brain->human != nullptr ? brain->human : task->parent;
    if (human != nullptr && Human_IsHuman(human)) {
        reinterpret_cast<Human*>(human)->damage.maxDamage = values.vHitPoints;
    }
}
