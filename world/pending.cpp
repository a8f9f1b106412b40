// Neutral stand-ins for the world services, until the world subsystem is built.
#include "world/pending.h"

const char* SoundDefSound_GetSampleName(QTask* task) { return nullptr; }
const char* RigidDynCubeObj_GetModelName(QTask* task) { return nullptr; }
