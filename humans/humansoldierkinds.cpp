// Humans: the soldier's kind tables. Every kind 0..152 names an animation
// slot of the held weapon's animation table; the kinds that are body states
// also have an enter handler, which the movement, weapon and hit files fill.
// The tables are written once at registration and read by every soldier.
#include <cstring>

#include "humans/humansoldier.h"
#include "humans/humananim.h"

namespace {

// Kind -> slot of the weapon animation table.
constexpr int32_t soldierkinds_slots[SOLDIER_KIND_COUNT] = {
    0,   1,   2,   26,  4,   62,  13,  3,   22,  23,  78,  79,   // 0..11
    46,  47,  48,  60,  233, 78,  78,  24,  114, 25,  127, 62,   // 12..23
    63,  64,  67,  100, 101, 107, 113, 112, 110, 111, 110, 115,  // 24..35
    120, 121, 122, 0,   238, 143, 126, 187, 188, 189, 190, 191,  // 36..47
    207, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203,  // 48..59
    204, 205, 206, 0,   208, 209, 210, 211, 212, 213, 214, 215,  // 60..71
    216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227,  // 72..83
    0,   21,  0,   151, 159, 147, 155, 143, 52,  117, 163, 54,   // 84..95
    55,  56,  57,  58,  59,  120, 60,  61,  34,  35,  36,  37,   // 96..107
    38,  39,  40,  41,  42,  43,  44,  144, 145, 146, 148, 149,  // 108..119
    150, 152, 153, 154, 156, 157, 158, 160, 161, 162, 164, 165,  // 120..131
    166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177,  // 132..143
    178, 183, 184, 185, 186, 179, 180, 181, 182,                 // 144..152
};

// The kinds that are body states (the others are only played).
constexpr int32_t soldierkinds_bodyStates[] = {
    0,  1,  3,  5,  6,  8,  9,  12, 14, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
    66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 100, 101, 102};

int32_t soldierkinds_slotTable[SOLDIER_KIND_COUNT];
StateRecordFn soldierkinds_enter[SOLDIER_KIND_COUNT];
const StateRecordFn soldierkinds_leave[SOLDIER_KIND_COUNT] = {};

// Fire pressed, released, pressed, released, at most 4 steps between the changes.
constexpr StateSequenceStep soldierkinds_fireSteps[4] = {
    {STATESEQUENCE_ALL_SET, 0, 0x200}, {STATESEQUENCE_NONE_SET, 4, 0x200},
    {STATESEQUENCE_ALL_SET, 4, 0x200}, {STATESEQUENCE_NONE_SET, 4, 0x200}};
constexpr StateSequence soldierkinds_sequences[1] = {{4, soldierkinds_fireSteps}};

/*
SoldierKinds_InterimStand / SoldierKinds_InterimEnter: a body state whose
file has not filled its row yet. Standing holds the body still and plays
the stand kind; any other such state goes back to standing at once, so
that a soldier never enters a kind without a handler.
*/
void SoldierKinds_InterimStandUpdate(StateRecord*, QTask*) {}

void SoldierKinds_InterimStand(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_FromTask(task);
    if (soldier == nullptr) return;
    Human* h = &soldier->human;
    h->ePose = 0;
    HumanSoldier_DropFullBody(soldier);
    h->isDisableDeltaTranslation = 1;
    h->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
    HumanAnim_PlayWeaponAnim(SOLDIERKIND_STAND, h, 0.0f, 0.0f);
    StateRecord_SetHandler(record, SoldierKinds_InterimStandUpdate);
}

void SoldierKinds_InterimEnter(StateRecord* record, QTask* task) {
    StateRecord_SetState(record, task, SOLDIERKIND_STAND);
}

}  // namespace

// HumanSoldier_InitStateAnims: the kind-to-slot table every soldier animates by.
void HumanSoldier_InitStateAnims() {
    std::memcpy(soldierkinds_slotTable, soldierkinds_slots, sizeof(soldierkinds_slotTable));
}

/*
HumanSoldier_InitStateTable: every row empty, then the movement, weapon
and hit files fill their kinds; a body state left empty gets the interim
handler (standing for the stand kinds, back to standing for the others).
*/
void HumanSoldier_InitStateTable() {
    for (StateRecordFn& entry : soldierkinds_enter) entry = nullptr;
    HumanSoldierMove_FillStates(soldierkinds_enter);
    HumanSoldierWeapon_FillStates(soldierkinds_enter);
    HumanSoldierHit_FillStates(soldierkinds_enter);
    for (int32_t kind : soldierkinds_bodyStates) {
        if (soldierkinds_enter[kind] != nullptr) continue;
        const bool stand = kind == SOLDIERKIND_STAND || kind == SOLDIERKIND_STAND2;
        soldierkinds_enter[kind] = stand ? SoldierKinds_InterimStand : SoldierKinds_InterimEnter;
    }
}

const int32_t* HumanSoldier_GetKindSlotTable() { return soldierkinds_slotTable; }
int32_t HumanSoldier_GetKindSlot(int32_t kind) { return soldierkinds_slotTable[kind]; }
const StateRecordFn* HumanSoldier_GetEnterTable() { return soldierkinds_enter; }
const StateRecordFn* HumanSoldier_GetLeaveTable() { return soldierkinds_leave; }
const StateSequence* HumanSoldier_GetSequenceTable() { return soldierkinds_sequences; }
