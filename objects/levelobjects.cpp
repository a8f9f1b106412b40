// Neutral stand-ins for the services of level objects, until the level-objects subsystem is built.
#include "objects/levelobjects.h"

#include "core/qtask.h"
#include "core/pc_error.h"
#include <cstdio>
#include <cstring>
#include "script/script_symbols.h"
#include "world/rigidobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/serialize.h"
#include "core/timer.h"
#include "core/flowclock.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"

uint16_t Cabinet_Type = QTASK_TYPE_UNDEFINED;
uint16_t Ladder_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wire_Type = QTASK_TYPE_UNDEFINED;
uint16_t Missile_Type = QTASK_TYPE_UNDEFINED;

// No model carries a smoke-emission setting of its own: every missile lays its
// trail from its own position.
int32_t VirModel_GetSmokeEmissionSetting(const VirModel*) { return 0; }

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.




// --- Usable level objects -----------------------------------------------------------------------
namespace {

constexpr double LEVELOBJ_UNITS_PER_METRE = 4096.0;

bool LevelObj_Is(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}

// The asker's feet: the human's position, else the eye point of the query.
Vec3d LevelObj_AskerPosition(const HumanActivateQuery* q) {
    if (q->human != nullptr && Human_IsHuman(q->human)) return *Human_GetPosition(reinterpret_cast<Human*>(q->human));
    return q->eyePosition;
}

// Offers a point to the asker's view cone; the object answers when it is taken.
void LevelObj_Offer(QTask* task, HumanActivateQuery* q, const Vec3d& point) {
    ViewConeObserver observer{};
    observer.position = q->eyePosition;
    observer.orientation = q->eyeOrientation;
    observer.bestAngle = q->coneHorizontal;
    observer.range = double(q->range) * LEVELOBJ_UNITS_PER_METRE;
    if (ViewCone_ConsiderTarget(&point, &observer, 0)) q->answer = task;
}

}  // namespace

// --- What the player asks of them ---

void HumanAIFindActivate(HumanAIFindActivateQuery* query) {
    QTaskList* list = query != nullptr ? ObjMsg_GetRegistry(0) : nullptr;
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count; i++) {
        QTask* object = list->items[i];
        if (object == nullptr || !LevelObject_IsUsable(object)) continue;
        const Vec3d& at = reinterpret_cast<const QObj*>(object)->position;
        const double d = std::sqrt((at.x - query->position.x) * (at.x - query->position.x) +
                                   (at.y - query->position.y) * (at.y - query->position.y) +
                                   (at.z - query->position.z) * (at.z - query->position.z));
        if (d > HUMANAI_FIND_ACTIVATE_REACH || (query->bestDistance >= 0.0 && d >= query->bestDistance)) continue;
        query->bestDistance = d;
        query->result = object;
    }
}

int32_t LevelObject_GetActivateType(QTask* object) {
    if (object == nullptr) return 0;
    const struct {
        uint16_t* type;
        int32_t answer;
    } answers[] = {{&Switch_Type, 1}, {&Door_Type, 2},  {&Cabinet_Type, 3}, {&Terminal_Type, 4},
                   {&Wire_Type, 7},   {&Ladder_Type, 8}, {&Fence_Type, 9},   {&GenericTBA_Type, 10}};
    for (const auto& a : answers) {
        if (LevelObj_Is(object, *a.type)) return a.answer;
    }
    return 0;
}

bool LevelObject_IsUsable(QTask* object) { return LevelObject_GetActivateType(object) != 0; }

Vec3d LevelObject_AskerPosition(const HumanActivateQuery* query) { return LevelObj_AskerPosition(query); }
void LevelObject_Offer(QTask* object, HumanActivateQuery* query, const Vec3d& point) {
    LevelObj_Offer(object, query, point);
}

// What an AI body writes into the object it activates: a switch is pressed
// by it, a door toggled.
void ActivatedObject_MarkUsed(QTask* object, int32_t) {
    if (LevelObj_Is(object, Switch_Type)) Switch_Press(object, -1);
}
void ActivatedObject_Toggle(QTask* object) { Door_Toggle(object, nullptr); }

