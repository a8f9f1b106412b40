// Shared by the AI fuzz entries: a bare soldier (no model) of a team at a
// point under the level, set up and in the level.
#pragma once

#include <cstdint>

#include "core/param.h"
#include "core/qtask.h"
#include "humans/humansoldier.h"

namespace fuzzai {

inline HumanSoldier* Soldier(QTask* level, const Vec3d& at, int32_t team) {
    QTask* task = Task_Create(HumanSoldier_GetTypeID(), level, nullptr);
    HumanSoldier* s = reinterpret_cast<HumanSoldier*>(task);
    s->human.Position = at;
    s->human.bone.model.base.obj.position = at;
    s->human.Team = team;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    s->human.isInWorld = 1;
    return s;
}

}  // namespace fuzzai
