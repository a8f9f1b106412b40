// Humans: the AI soldiers' configuration. A HumanAIConfig container holds
// one HumanAIConfigItem of base values per AI type and one scale item per
// difficulty, loaded from "LOCAL:common/ai/settings.qsc". When a brain sets
// itself up, the base values of its AI type are multiplied by the scale of
// the current difficulty, converted to the engine's units and stored in the
// brain; the items' body-part multipliers fill the soldiers' hit tables.
#pragma once

#include <cstdint>

#include "ai/humanai.h"
#include "core/qtask.h"
#include "humans/human.h"

// The AI types (slots of the base items) and the difficulties (slots of the scale items).
constexpr int HUMANAICONFIG_AI_TYPES = 6;
constexpr int HUMANAICONFIG_DIFFICULTIES = 3;
// The room of the two texts of an item, terminator included.
constexpr int HUMANAICONFIG_TEXT_SIZE = 256;
// The object file the start-up loads.
constexpr const char* HUMANAICONFIG_FILE = "LOCAL:common/ai/settings.qsc";

// The behaviour values of one item, in the item's field order. A base item
// holds them as an AI type's own figures (percent, seconds, metres, degrees);
// a scale item holds the factors a difficulty applies to them.
struct HumanAIConfigValues {
    float dangerTimeout;                 // "DangerTimeout[0..100]"
    float inquireTimeout;                // "InquireTimeout[0..100]"
    float detectionTimeDistanceFactor;   // "DetectionTimeDistanceFactor[0..100]"
    float percentFirePerBurst;           // "PercentFirecPerBurst[0..100]"
    float evasiveActionProb;             // "EvasiveActionProb[0..100]"
    float minRangeAccuracy;              // "MinRangeAccuracy[0..100]"
    float medRangeAccuracy;              // "MedRangeAccuracy[0..100]"
    float maxRangeAccuracy;              // "MaxRangeAccuracy[0..100]"
    float accuracyMedRange;              // "AccuracyMedRange[0..]" (m)
    float accuracyMaxRange;              // "AccuracyMaxRange[0..]" (m)
    float minFireInterval;               // "MinFireInterval[0..1]" (s)
    float maxTrackingTime;               // "MaxTrackingTime[0..500]" (s)
    float maxTrackingDist;               // "MaxTrackingDist[0..500]" (m)
    float grenadeThrowProb;              // "GrenadeThrowProb[0..100]"
    float grenadeTimer;                  // "GrenadeTimer[0..100]" (s)
    float grenadeReactionProb;           // "GrenadeReactionProb[0..100]"
    float closeCombatDamage;             // "CloseCombatDamage[0..10]"
    float hitPoints;                     // "HitPoints[0..100]"
    float hitAnimThreshold;              // "HitAnimThreshold[0..100]"
    float combatView1Alpha;              // "CombatView1Alpha[0..180]" (degrees)
    float combatView1Length;             // "CombatView1Length[0..500]" (m)
    float combatView2Alpha;              // "CombatView2Alpha[0..180]"
    float combatView2Length;             // "CombatView2Length[0..500]"
    float idleView1Alpha;                // "IdleView1Alpha[0..180]"
    float idleView1Length;               // "IdleView1Length[0..500]"
    float idleView2Alpha;                // "IdleView2Alpha[0..180]"
    float idleView2Length;               // "IdleView2Length[0..500]"
    float idleAnimFreq;                  // "IdleAnimFreq[0..100]" (s)
    float invView1Alpha;                 // "InvView1Alpha[0..180]"
    float invView1Length;                // "InvView1Length[0..500]"
    float invView2Alpha;                 // "InvView2Alpha[0..180]"
    float invView2Length;                // "InvView2Length[0..500]"
    float invShoutFreq;                  // "InvShoutFreq[0..100]" (s)
    float animSpeed;                     // "AnimSpeed[0..1]"
    float detectionToAttackTime;         // "DetectionToAttackTime[0..100]" (s)
    // "Damagemultiplier <part> [0..100]", in body-part order: copied into the
    // soldiers' hit tables, not applied to the brain.
    float damageMultipliers[HUMANBODYPART_COUNT];
};

// The configuration container: the "Save all settings" button (it does
// nothing) and the items by slot (NULL: none).
struct HumanAIConfig {
    QTask task;
    uint8_t saveAll;
    QTask* baseItems[HUMANAICONFIG_AI_TYPES];
    QTask* scaleItems[HUMANAICONFIG_DIFFICULTIES];
};

struct HumanAIConfigItem {
    QTask task;
    int32_t aiType;                                  // "AI Type" evaluated: the item's slot
    uint8_t isBaseData;                              // "isBaseData"
    char aiTypeText[HUMANAICONFIG_TEXT_SIZE];        // "AI Type": an AI type or difficulty constant's name
    char accuracyText[HUMANAICONFIG_TEXT_SIZE];      // "Accuracy values": base items' accuracy by distance, for display
    HumanAIConfigValues values;
};

// Creation data of an item (none: empty text, a scale item).
struct HumanAIConfigItemCreate {
    const char* aiTypeText;
    uint8_t isBaseData;
};

// What a brain is given for its AI type at the current difficulty is its
// HumanAIDifficulty record (ai/humanai.h): base x scale, converted to the
// engine's units (accuracies 0..1, ranges and lengths in world units, times
// in steps, angles in radians), with the two range factors.

// --- Registration ---------------------------------------------------------------------
extern uint16_t HumanAIConfig_Type;
void HumanAIConfig_Register();
void HumanAIConfig_Unregister();
uint16_t HumanAIConfigItem_GetTypeID();
// The start-up's loading: registers the difficulty constants, makes the
// configuration under `parent` and loads the settings file into it; every
// slot the file leaves empty gets an item of the defaults. Returns the configuration.
QTask* HumanAIConfig_LoadSettings(QTask* parent);

// --- The configuration ------------------------------------------------------------------
// The configuration task the last HumanAIConfig_LoadSettings made (NULL: none).
QTask* HumanAIConfig_GetTask();
// The base item of an AI type (0..5) and the scale item of a difficulty
// (0..2) of the configuration; NULL for a slot out of range or empty.
HumanAIConfigItem* HumanAIConfig_GetBaseItem(int aiType);
HumanAIConfigItem* HumanAIConfig_GetScaleItem(int difficulty);

// --- Difficulty ---------------------------------------------------------------------------
// The converted values of an AI type at a difficulty; 0 (out untouched)
// when the configuration, the base item or the scale item is missing.
int HumanAIConfig_ComputeDifficulty(int aiType, int difficulty, HumanAIDifficulty* out);
// The brain's set-up: its AI type's values at the current difficulty go
// into the brain, the hit points also into its human's vMaxDamage.
void HumanAIConfig_ApplyDifficulty(QTask* brain);
// Accuracy at a distance (world units) from the three accuracies, the two
// ranges and the two range factors.
float HumanAIConfig_GetRangeAccuracy(float minAccuracy, float medAccuracy, float medRange, float maxRange,
                                     float factor1, float factor2, float distance);
// The two range factors of the converted accuracies and ranges: the curve
// passes through the minimum accuracy at 0, the medium at the medium range
// and the maximum at the maximum range (factor 2 is 1 when both ranges are one).
void HumanAIConfig_GetRangeFactors(float minAccuracy, float medAccuracy, float maxAccuracy, float medRange,
                                   float maxRange, float* factor1, float* factor2);

// --- The soldiers' hit tables --------------------------------------------------------------
// Builds the soldiers' hit tables from the loaded base items; every item
// rebuilds them when its values are set.
void HumanAIConfig_BuildHitTable();
