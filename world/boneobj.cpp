// Bone objects: skeleton, pose update, filing and the bone helpers.
#include "world/boneobj.h"

uint16_t BoneDynCubeObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t BoneInterpolate_Event = QTASK_EVENT_UNDEFINED;
