// Humans: the local player's use of level objects, climbing set-up and end,
// pickups offered in the action menu, the activation message and AI noises.
#include "humans/playeractivation.h"

#include "humans/humanplayer.h"

void HumanPlayer_StartActivation(Human*, int32_t) {}
void HumanPlayer_ActivateObject(HumanPlayer*, QTask*) {}
void HumanPlayer_ActivateByLevelId(HumanPlayer*, int32_t) {}
void HumanPlayer_UpdateLadder(HumanPlayer*) {}
void HumanPlayer_UpdateFence(HumanPlayer*) {}
void HumanPlayer_UpdateWireClimb(HumanPlayer*) {}
void HumanPlayer_UpdateWireSlide(HumanPlayer*) {}
void HumanPlayer_ResetActions(HumanPlayer*) {}
void HumanPlayer_ScanActivatables(HumanPlayer*) {}
void HumanPlayer_UpdateActionMenuItem(HumanPlayer*, QTask*, WeaponType*) {}
void HumanPlayer_SendActivate(int32_t, int32_t) {}
void HumanPlayer_MakeStepNoise(int32_t, Human*) {}
void HumanPlayer_MakeDoorNoise(Human*) {}
int32_t HumanPlayer_LadderRung(double, double, double, int32_t, int) { return 0; }
