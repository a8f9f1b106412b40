// The integer constants of the AI scripts: event codes, action flags,
// detection ranges, AI and animation types, alarm access and look-around
// patterns.
#pragma once

#include <cstdint>

// Animation types (the "Anim Type" texts name them).
constexpr int32_t HUMANAI_ANIMTYPE_CIVILIAN = 0;
constexpr int32_t HUMANAI_ANIMTYPE_KARVOZ_RIFLE = 1;
constexpr int32_t HUMANAI_ANIMTYPE_SOLDIER_RIFLE = 2;
constexpr int32_t HUMANAI_ANIMTYPE_KARVOZ_PISTOL = 3;
constexpr int32_t HUMANAI_ANIMTYPE_SOLDIER_PISTOL = 4;
constexpr int32_t HUMANAI_ANIMTYPE_KARVOS_SUBMACHINEGUN = 5;
constexpr int32_t HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN = 6;

// When an alarm may call the soldier.
constexpr int32_t AIALARMACCESS_BEFORECOMBAT = 0;
constexpr int32_t AIALARMACCESS_AFTERCOMBAT = 1;

// Detection ranges of gunshots and cannon (world units).
constexpr int32_t HUMANAI_DETECTIONEVENT_GUNSHOT_SILENCED_RANGE = 20480;
constexpr int32_t HUMANAI_DETECTIONEVENT_GUNSHOT_PISTOL_RANGE = 204800;
constexpr int32_t HUMANAI_DETECTIONEVENT_GUNSHOT_RANGE = 409600;
constexpr int32_t HUMANAI_DETECTIONEVENT_CANNON_RANGE = 409600;

// One constant: its script name and value.
struct AIConstant {
    const char* name;
    int32_t value;
};
// Every constant in registration order.
int AIConstants_GetCount();
const AIConstant* AIConstants_Get(int index);

void AIConstants_Register();
void AIConstants_Unregister();
