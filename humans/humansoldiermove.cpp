// Humans: the soldier's movement and posture states (stand, turn, walk,
// run, strafe, panic run, rolls, kneel, lie, falls, lying fire and reload).
#include "humans/humansoldier.h"

// HumanSoldierMove_FillStates: the enter handlers of the movement and posture kinds.
void HumanSoldierMove_FillStates(StateRecordFn*) {}
