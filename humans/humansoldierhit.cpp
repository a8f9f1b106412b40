// Humans: what happens to a soldier that is shot, caught by a blast, struck
// in close combat, dazzled or killed: damage, hit reactions, deaths, drops,
// the per-AI-type hit tables and the services around a dead body.
#include "humans/humansoldier.h"

HumanHitTable SoldierHitTable[SOLDIER_AI_TYPE_COUNT];

// HumanSoldierHit_FillStates: the enter handlers of the hit, death and dead kinds.
void HumanSoldierHit_FillStates(StateRecordFn*) {}

const HumanHitTable* HumanSoldier_GetHitTable(int32_t aiType) {
    if (aiType < 0 || aiType >= SOLDIER_AI_TYPE_COUNT) return nullptr;
    return &SoldierHitTable[aiType];
}

// Hits, blasts, close combat, flashes.
void HumanSoldier_WeaponHitHandler(QTask*, void*) {}
void HumanSoldier_ExplosionHitHandler(QTask*, void*) {}
void HumanSoldier_CloseCombatDamageHandler(QTask*, void*) {}
void HumanSoldier_FlashBangHandler(QTask*, void*) {}

// The shadow answer and the silent kill offered from behind.
void HumanSoldier_GetShadowInfoHandler(QTask*, void*) {}
void HumanSoldier_EvaluateActivateHandler(QTask*, void*) {}
void HumanSoldier_GetActivateHandler(QTask*, void*) {}
void HumanSoldier_ActivateHandler(QTask*, void*) {}
void HumanSoldier_DrawActionItemHandler(QTask*, void*) {}

void HumanSoldier_PrepareWeaponsForDeath(HumanSoldier*) {}
bool HumanSoldier_IsBlastFromFront(const Vec3*, HumanSoldier*) { return false; }
