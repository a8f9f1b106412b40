// Shared by the AI fuzz entries: a bare soldier (no model) of a team at a
// point under the level, set up and in the level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

/*
One argument of a scripted native call from two bytes: an integer (kind 0),
a real (kind 1), one of the entry's words (kind 2: constants, texts, ids out
of range), or a small number below `span` (kind 3); kind bit 2 widens the
integers and reals.
*/
template <size_t N>
inline std::string Argument(uint8_t kind, uint8_t value, const char* const (&words)[N], int span) {
    char text[64];
    switch (kind & 3) {
    case 0:
        std::snprintf(text, sizeof(text), "%d", int(int8_t(value)) * ((kind & 4) ? 1000 : 1));
        return text;
    case 1:
        std::snprintf(text, sizeof(text), "%.3f", double(int8_t(value)) * ((kind & 4) ? 13.7 : 0.125));
        return text;
    case 2:
        return words[value % N];
    default:
        std::snprintf(text, sizeof(text), "%d", value % span);
        return text;
    }
}

}  // namespace fuzzai
