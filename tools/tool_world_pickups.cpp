// The world command's pickup options:
//   --track TYPE     after every step of --steps, a line for each live object
//                    of that task type under the level: the step, the type,
//                    its id, its position and velocity (for grenades the fuse
//                    and contacts, and a line for a blast; for bombs and mines
//                    their countdowns and flags; for gun pickups
//                    whether it still falls, has landed, and lies on its side).
//   --pickup HUMAN,ID sends the shared object message "Pickup" from the human
//                    to the object, as the player's scan does, and prints the
//                    answer.
// Objects without a level id (dropped weapons) are given the next free one
// when first tracked, so that --pickup can name them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "humans/human.h"
#include "tools/tool_world.h"
#include "weapons/bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/grenade.h"
#include "weapons/gunpickup.h"
#include "weapons/pickup.h"
#include "world/modelobj.h"
#include "world/physicsobj.h"
#include "world/qobj.h"

namespace {

// Level ids handed to tracked objects that have none start here.
constexpr int TOOLWORLDPICKUP_FIRST_ID = 4000;
constexpr int TOOLWORLDPICKUP_LAST_ID = 4095;

std::vector<uint16_t> toolworldpickup_tracked;

bool ToolWorldPickup_IsGrenade(const QTask* task) {
    return Grenade_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Grenade_Type);
}

int ToolWorldPickup_IdOf(QTask* task) {
    int id = LevelQTaskID_Find(task);
    if (id >= 0) return id;
    // A thrown grenade is named by its network id.
    if (ToolWorldPickup_IsGrenade(task)) return reinterpret_cast<const Grenade*>(task)->netId;
    for (int candidate = TOOLWORLDPICKUP_FIRST_ID; candidate <= TOOLWORLDPICKUP_LAST_ID; candidate++) {
        if (LevelQTaskID_GetTask(candidate) == nullptr && LevelQTaskID_Define(task, candidate) >= 0) {
            return LevelQTaskID_Find(task);
        }
    }
    return -1;
}

void ToolWorldPickup_PrintObject(long step, QTask* task) {
    const int id = ToolWorldPickup_IdOf(task);
    const char* type = TaskType_GetName(task->type);
    if (GunPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, GunPickup_Type)) {
        const GunPickup* p = reinterpret_cast<const GunPickup*>(task);
        const Matrix33& o = p->rigid.model.orientation;
        const int side = std::fabs(o.m[6]) > 0.99f ? 1 : 0;
        std::printf("track %ld %s %d position %.9g %.9g %.9g velocity %.9g %.9g %.9g moving %d landed %d side %d\n",
                    step, type, id, p->tFallPos.x, p->tFallPos.y, p->tFallPos.z, p->tVelocity.x, p->tVelocity.y,
                    p->tVelocity.z, p->isMoving, p->isLanded, side);
        return;
    }
    // A bomb site: its words, and its bomb's countdowns (steps) while it holds one.
    if (C4BombArea* site = C4BombArea_FromTask(task)) {
        std::printf("track %ld %s %d active %d inside %d inuse %d exploded %d disarmed %d", step, type, id,
                    int(site->isActive), site->isInside, site->inUse, site->bombExploded, site->bombDisarmed);
        if (const Bomb* bomb = Bomb_FromTask(C4BombArea_GetBomb(site))) {
            std::printf(" bomb arm %d explode %d armed %d", bomb->nTimeBeforeArm, bomb->nTimeBeforeExplode,
                        int(bomb->isArmed));
        }
        std::printf("\n");
        return;
    }
    // Objects without a place in the world are listed without one.
    if (!TaskType_IsA(task->type, DynCubeObj_Type)) {
        std::printf("track %ld %s %d\n", step, type, id);
        return;
    }
    const Vec3d& at = reinterpret_cast<const DynCubeObj*>(task)->obj.position;
    std::printf("track %ld %s %d position %.9g %.9g %.9g", step, type, id, at.x, at.y, at.z);
    if (PhysicsObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, PhysicsObj_Type)) {
        const Vec3& v = reinterpret_cast<const PhysicsObj*>(task)->body.velocity;
        std::printf(" velocity %.9g %.9g %.9g", double(v.x), double(v.y), double(v.z));
    }
    if (ToolWorldPickup_IsGrenade(task)) {
        const Grenade* g = reinterpret_cast<const Grenade*>(task);
        std::printf(" fuse %d contacts %d", int(g->fuse), int(g->physics.touchingCount));
    }
    // Placed charges: their countdowns and flags.
    if (const Bomb* b = Bomb_FromTask(task)) {
        std::printf(" arm %d explode %d armed %d explodeflag %d exploded %d", int(b->nTimeBeforeArm),
                    int(b->nTimeBeforeExplode), int(b->isArmed), int(b->explode.isExplode),
                    int(b->explode.isExploded));
    } else if (const Mine* m = Mine_FromTask(task)) {
        std::printf(" arm %d explode %d armable %d armed %d explodeflag %d exploded %d", int(m->nTimeBeforeArm),
                    int(m->nTimeBeforeExplode), int(m->isArmable), int(m->isArmed), int(m->explode.isExplode),
                    int(m->explode.isExploded));
    }
    std::printf("\n");
}

// A grenade that went off since the last step: where, and the damage its blast carries.
void ToolWorldPickup_PrintBlasts(long step) {
    static int32_t blastsSeen = 0;
    const GrenadeStats* stats = Grenade_GetStats();
    if (stats->blasts == blastsSeen) return;
    blastsSeen = stats->blasts;
    std::printf("blast %ld position %.9g %.9g %.9g damage %.9g radius %.9g falloff %.9g\n", step, stats->lastBlast.x,
                stats->lastBlast.y, stats->lastBlast.z, double(stats->lastDamage), double(stats->lastRadius),
                double(stats->lastFalloff));
}

// Every object of a type in the tree under a task, depth first.
void ToolWorldPickup_Walk(QTask* task, uint16_t type, long step) {
    for (QTask* c = Task_GetFirstChild(task); c != nullptr;) {
        QTask* next = Task_GetNextSibling(c);
        if (TaskType_IsA(c->type, type)) ToolWorldPickup_PrintObject(step, c);
        ToolWorldPickup_Walk(c, type, step);
        c = next;
    }
}

}  // namespace

// After each step of --steps: the tracked objects.
void ToolWorld_TrackStep(QTask* level, long step) {
    for (uint16_t type : toolworldpickup_tracked) {
        ToolWorldPickup_Walk(level, type, step);
        if (Grenade_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(Grenade_Type, type)) ToolWorldPickup_PrintBlasts(step);
    }
}

void ToolWorld_TrackReset() { toolworldpickup_tracked.clear(); }

/*
ToolWorld_PickupOption: --track and --pickup; -1 for other options, 0 when
done, else the exit code (errors on stderr).
*/
int ToolWorld_PickupOption(const char* option, const char* value, QTask* level, long step) {
    if (std::strcmp(option, "--track") == 0) {
        const uint16_t type = value != nullptr ? TaskType_FindNoFail(value) : QTASK_TYPE_UNDEFINED;
        if (type >= QTASK_MAX_TYPES) {
            std::fprintf(stderr, "tessavoor-tool world: --track needs a task type name: %s\n", value ? value : "");
            return 2;
        }
        toolworldpickup_tracked.push_back(type);
        std::printf("track %s\n", value);
        ToolWorldPickup_Walk(level, type, step);
        return 0;
    }
    if (std::strcmp(option, "--pickup") != 0) return -1;
    std::vector<double> n;
    if (value == nullptr || !ToolWorld_Numbers(value, n, 2, 2)) {
        std::fprintf(stderr, "tessavoor-tool world: --pickup needs HUMAN,ID\n");
        return 2;
    }
    QTask* human = LevelQTaskID_GetTask(static_cast<int>(n[0]));
    if (!Human_IsHuman(human)) {
        std::fprintf(stderr, "tessavoor-tool world: no human with id %d\n", static_cast<int>(n[0]));
        return 1;
    }
    QTask* object = LevelQTaskID_GetTask(static_cast<int>(n[1]));
    if (object == nullptr) {
        std::fprintf(stderr, "tessavoor-tool world: no object with id %d\n", static_cast<int>(n[1]));
        return 1;
    }
    const int32_t answer = Pickup_SendFrom(human, object, 0);
    std::printf("pickup %d %d %s answer %d\n", static_cast<int>(n[0]), static_cast<int>(n[1]),
                TaskType_GetName(object->type), answer);
    return 0;
}
