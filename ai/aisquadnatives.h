// The AISquad_ natives of the squad scripts and the squad's script
// constants. Every native acts on the current squad (the one whose script
// AISquad_DispatchEvents runs) and its current event; outside a squad
// script run each returns 0 and does nothing.
#pragma once

#include <cstdint>

struct AISquad;

void AISquadNatives_Register();
void AISquadNatives_Unregister();

// Sends a member to the alarm / the stationary gun; up to two members throw
// a grenade (1 when team 0 has a leader). The natives of the same names call them.
void AISquad_TriggerAlarm(AISquad* squad);
void AISquad_ManStationaryGun(AISquad* squad);
int AISquad_ThrowGrenade(AISquad* squad);
