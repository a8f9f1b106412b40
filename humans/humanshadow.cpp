// Human shadows: what a human answers when its shadow volume asks how to
// cast (GetShadowInfoEvent), and the HumanShadow type, the volume under a
// human that takes the detailed shadow model for the player.
#include "humans/humanquery.h"

#include "core/qtask.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "render/shadowvolume.h"
#include "world/magicobjcontainer.h"

namespace {

// The player's own shadow is cast from the detailed model.
constexpr const char* HUMANSHADOW_PLAYER_MODEL = "shadowhi_1";

bool HumanShadow_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}

}  // namespace

/*
Human_GetShadowInfoHandler: a lying human casts no volume. Outdoors the
volume is cast, its length fitted to the ground once a step (the run clears
the hold), and the round simple shadow shows only under a placed blood pool;
inside a room no volume is cast and the simple shadow shows unless switched
off.
*/
void Human_GetShadowInfoHandler(QTask* task, void* data) {
    ShadowInfo* info = static_cast<ShadowInfo*>(data);
    if (info == nullptr) {
        return;
    }
    Human* h = reinterpret_cast<Human*>(task);
    info->boneObject = task;
    if (h->ePose == 2) {
        info->enabled = 0;
        return;
    }
    const bool poolShows = h->isBloodPoolPlaced && !h->shadowOverride;
    if (h->sector != nullptr) {
        info->enabled = 0;
        h->simpleShadow = (h->isShadow == 0 || poolShows) ? 1 : 0;
        return;
    }
    h->simpleShadow = poolShows ? 1 : 0;
    info->enabled = 1;
    if (info->drawn) {
        if (!h->castLengthHold) {
            const Vec3d& at = h->bone.model.base.obj.position;
            const Vec3d from{at.x, at.y, at.z + HUMAN_SHADOW_PROBE_RAISE};
            CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
            h->castLength = ShadowVolume_GetCastLength(&from, world, HUMAN_SHADOW_PROBE_RANGE) + HUMAN_SHADOW_EXTRA;
            h->castLengthHold = 1;
        }
        info->castLength = h->castLength;
    }
}

/*
HumanShadow_CreateHandler: finds the human the shadow hangs under (through
magic-object containers to the object they belong to); the player's shadow
takes the detailed model. Then the volume is made.
*/
void HumanShadow_CreateHandler(QTask* task, void* data) {
    QTask* up = task->parent;
    while (up != nullptr && !Human_IsHuman(up)) {
        if (HumanShadow_IsA(up, MagicObjContainer_Type)) {
            up = reinterpret_cast<MagicObjContainer*>(up)->owner;
        } else {
            up = up->parent;
        }
    }
    const ShadowVolumeCreateRecord* record = static_cast<const ShadowVolumeCreateRecord*>(data);
    if (up != nullptr && record != nullptr && HumanShadow_IsA(up, HumanPlayer_Type)) {
        ShadowVolumeCreateRecord player = *record;
        player.meshName = HUMANSHADOW_PLAYER_MODEL;
        TaskType_CallBaseHandler(HumanShadow_GetTypeID(), QTASK_EVENT_CREATE, task, &player);
        return;
    }
    TaskType_CallBaseHandler(HumanShadow_GetTypeID(), QTASK_EVENT_CREATE, task, data);
}
