// The weapon handler: items, trigger pull, shot, burst, release, reload,
// zoom request, weapon switch, sounds and their queue, the HUD pass and the
// saved lists. The game-mode dispatch and the messages are in weaponnet.cpp,
// the inventory operations in weaponinventory.cpp.
#include "weapons/weaponhandler.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/rundelayed.h"
#include "core/serialize.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "menus/statusscreen.h"
#include "net/humanremote.h"
#include "net/netlog.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "sound/sounddef.h"
#include "sound/sounddefsound.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/zoom.h"
#include "weapons/gun.h"
#include "weapons/gunshot.h"
#include "weapons/laserdot.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

// Trigger, reload, zoom and switch requests are turned into WeaponNetMessage records, passed to
// WeaponHandler_Dispatch, and carried out by the Weapon_Single handlers, which read the message
// back and send an event to the parameter object of the weapon's slot. That object answers by
// writing into the request struct, and the handler then books rounds, busy time and kick. The two
// FireTypeState slots tie the stages together: requests mark pulls, shots count rounds, and the
// delayed step continues a burst or ends it with a pending release. Registration must come before
// any handler is created, because it makes the event ids and the list types that size the items.
uint16_t WeaponHandler_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponFire_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponRelease_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponReload_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponZoom_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponActivate_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponDeActivate_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponGetParentParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponCreateProjectile_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponPositionOverlay_Event = QTASK_EVENT_UNDEFINED;

// World units per metre: fire messages carry metres.
static constexpr double WEAPONHANDLER_UNITS_PER_METRE = 4096.0;
// The grenade tick sounds every second of the countdown.
static constexpr int32_t WEAPONHANDLER_TICK_STEPS = 30;

// Built by WeaponHandler_BuildSavedLists during registration and freed by
// WeaponHandler_Unregister. The two list types also give the size of new items and free them, so
// no handler may be created before or outlive them.
static ParamList* wh_savedList;
static ParamList* wh_weaponItemList;
static ParamList* wh_ammoItemList;
static SerializeListType* wh_weaponListType;
static SerializeListType* wh_ammoListType;

SerializeListType* WeaponHandler_GetWeaponListType() { return wh_weaponListType; }
SerializeListType* WeaponHandler_GetAmmoListType() { return wh_ammoListType; }

// ---------------------------------------------------------------------------
// Small helpers

QTask* WeaponHandler_GetHolder(WeaponHandler* handler) { return handler->header.parent; }

// The user is kept as a task reference and resolved on each call, so callers must test the result
// for NULL, as the accuracy count does.
QTask* WeaponHandler_GetUser(WeaponHandler* handler) { return QTaskRef_GetTask(handler->user); }

// NULL has two causes: nothing is in hand, or the item in hand has no definition.
WeaponType* WeaponHandler_GetActiveWeaponType(WeaponHandler* handler) {
    return handler->active != nullptr ? handler->active->weapon : nullptr;
}

// The fire mode's rounds in succession; a fire mode outside 0..2 reads mode 0.
int32_t WeaponHandler_GetRoundsInSuccession(const WeaponItem* item) {
    // Zero is also a value that a definition can give. WeaponHandler_Fire then skips its busy,
    // outstanding-request and burst-limit tests, so a 0 does not mean that firing is refused.
    if (item == nullptr || item->weapon == nullptr) {
        return 0;
    }
    int32_t mode = (item->fireMode >= 0 && item->fireMode < WEAPONTYPE_FIREMODE_COUNT) ? item->fireMode : 0;
    return item->weapon->roundsInSuccession[mode];
}

// Steps since a pull in the one byte the fire message has for them: a
// trigger held longer than 255 steps reads 255, never a small number again.
uint8_t WeaponHandler_StepsSince(int32_t now, int32_t then) {
    // The subtraction is done in 64 bits so that it cannot overflow. A pull at step 100 seen at
    // step 130 gives 30, a difference of 400 saturates, and a pull step that lies in the future
    // gives 0.
    int64_t steps = int64_t(now) - int64_t(then);
    if (steps < 0) {
        return 0;
    }
    return steps > WEAPONHANDLER_STEPS_SATURATE ? uint8_t(WEAPONHANDLER_STEPS_SATURATE) : uint8_t(steps);
}

// The slot's parameter object when its task type is defined, else NULL.
static QTask* WeaponHandler_SlotObject(WeaponType* weapon, int32_t slot) {
    if (weapon == nullptr) {
        return nullptr;
    }
    // The type is tested as well as the pointer because callers go on to use object->type for
    // handler lookups and for TaskType_IsA.
    QTask* object = WeaponType_GetSlotObject(weapon, slot);
    if (object == nullptr || !TaskType_IsDefined(object->type)) {
        return nullptr;
    }
    return object;
}

// The slot's object when it answers the event, else NULL.
static QTask* WeaponHandler_SlotFor(WeaponType* weapon, int32_t slot, uint16_t event) {
    QTask* object = WeaponHandler_SlotObject(weapon, slot);
    // The range test comes before the lookup, so an event id outside the event table is not passed
    // to QTask_GetHandler.
    if (object == nullptr || event >= QTASK_MAX_EVENTS || QTask_GetHandler(event, object->type) == nullptr) {
        return nullptr;
    }
    return object;
}

// A zoom slot is exempt from the busy test in both WeaponHandler_Fire and
// Weapon_SingleFireHandler, so sights still work while the gun is cycling. TaskType_IsA also
// accepts types derived from the zoom type.
static bool WeaponHandler_SlotIsZoom(WeaponType* weapon, int32_t slot) {
    QTask* object = WeaponHandler_SlotObject(weapon, slot);
    return object != nullptr && Zoom_Type < QTASK_MAX_TYPES && TaskType_IsA(object->type, Zoom_Type);
}

// The holder's firing position and orientation; 0 when it cannot answer.
static int WeaponHandler_AskParent(WeaponHandler* handler, int32_t spread, WeaponParentParameters* out) {
    QTask* holder = WeaponHandler_GetHolder(handler);
    // The output is filled before the holder is asked. Callers that ignore the result, such as
    // WeaponHandler_Fire and the step, then work with a zero position and an unrotated matrix
    // instead of stack garbage.
    std::memset(out, 0, sizeof(*out));
    Matrix_FromAngles(&out->orientation, 0.0f, 0.0f, 0.0f);
    // This is an input for the holder's handler, so it has to be set after the memset and before
    // the event is sent.
    out->spread = spread;
    if (holder == nullptr || QTask_GetHandler(WeaponGetParentParameters_Event, holder->type) == nullptr) {
        return 0;
    }
    Task_SendEvent(holder, WeaponGetParentParameters_Event, out);
    return 1;
}

// The index is a position in the list, counted from 0. Fire and release messages carry weapon->id
// and are looked up here, so the list order must keep an item's position equal to its definition's
// id. The casts in these list walks need the node to be the item's first member.
static WeaponItem* WeaponHandler_ItemAt(WeaponHandler* handler, int32_t index) {
    if (index < 0) {
        return nullptr;
    }
    int32_t i = 0;
    LIST_FOREACH(node, &handler->weapons) {
        if (i++ == index) {
            return reinterpret_cast<WeaponItem*>(node);
        }
    }
    return nullptr;
}

// Definitions are compared by pointer, not by text. A slot without an ammunition type gives NULL
// here, which callers treat as having no pool.
AmmoItem* WeaponHandler_FindAmmoByType(WeaponHandler* handler, const AmmoType* ammo) {
    if (ammo == nullptr) {
        return nullptr;
    }
    LIST_FOREACH(node, &handler->ammo) {
        AmmoItem* item = reinterpret_cast<AmmoItem*>(node);
        if (item->ammo == ammo) {
            return item;
        }
    }
    return nullptr;
}

// The list has an item for each enumerated weapon definition, so finding one does not mean that
// the holder has it. Test carried as well, or call WeaponHandler_IsCarried.
WeaponItem* WeaponHandler_FindWeapon(WeaponHandler* handler, const char* weaponId) {
    if (handler == nullptr || weaponId == nullptr) {
        return nullptr;
    }
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (item->weapon != nullptr && std::strcmp(item->weapon->weaponId, weaponId) == 0) {
            return item;
        }
    }
    return nullptr;
}

// Matches by the text id, and unlike WeaponHandler_FindAmmoByType it accepts a NULL handler. The
// item it returns may well have a count of 0.
AmmoItem* WeaponHandler_FindAmmo(WeaponHandler* handler, const char* ammoId) {
    if (handler == nullptr || ammoId == nullptr) {
        return nullptr;
    }
    LIST_FOREACH(node, &handler->ammo) {
        AmmoItem* item = reinterpret_cast<AmmoItem*>(node);
        if (item->ammo != nullptr && std::strcmp(item->ammo->ammoId, ammoId) == 0) {
            return item;
        }
    }
    return nullptr;
}

int WeaponHandler_IsCarried(WeaponHandler* handler, const char* weaponId) {
    WeaponItem* item = WeaponHandler_FindWeapon(handler, weaponId);
    // The && binds tighter than the ?:, so an unknown id gives 0 without touching the item.
    return item != nullptr && item->carried ? 1 : 0;
}

void WeaponHandler_GetFireTypeInfo(WeaponHandler* handler, WeaponItem* item, int32_t slot, WeaponFireTypeInfo* out) {
    // Clearing first means that a bad item or slot leaves a NULL ammunition type and zero counts,
    // and callers can read the result without a return code.
    std::memset(out, 0, sizeof(*out));
    if (item == nullptr || item->weapon == nullptr || slot < 0 || slot > 1) {
        return;
    }
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(item->weapon, &info);
    out->ammo = info.slot[slot].ammoType;
    out->clip = item->clip[slot];
    AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, out->ammo);
    // A missing pool reads as empty. The switch code relies on this figure to decide whether a
    // grenade is used up.
    out->pool = pool != nullptr ? pool->count : 0;
    out->bulletsPerRound = info.slot[slot].bulletsPerRound;
    out->clipSize = info.slot[slot].clipSize;
}

// Each call replaces the previous kick instead of adding to it. kickActive depends on the two
// angles alone, so a call that changes only the damping values leaves it at 0.
void WeaponHandler_SetKick(WeaponHandler* handler, float damping, float crosshair, float alpha, float gamma) {
    handler->kickDamping = damping;
    handler->crosshairDamping = crosshair;
    handler->alphaKick = alpha;
    handler->gammaKick = gamma;
    handler->kickActive = (alpha != 0.0f || gamma != 0.0f) ? 1 : 0;
}

// Reading the kick neither clears nor damps it.
void WeaponHandler_GetKick(WeaponHandler* handler, float* alpha, float* gamma) {
    *alpha = handler->alphaKick;
    *gamma = handler->gammaKick;
}

void WeaponHandler_SetUser(WeaponHandler* handler, QTask* user) {
    // The old reference is released before the new one is taken, so the handler owns one user
    // reference at most. Passing NULL just drops the user.
    if (handler->user != nullptr) {
        Task_ReleaseRef(handler->user);
        handler->user = nullptr;
    }
    if (user != nullptr) {
        handler->user = Task_NewRef(user);
    }
}

/*
WeaponHandler_SetZoom: 0 leaves zoom and deletes the overlay; any value is
then stored. The user's view keeps its own zoom mode (the human's view
clears it when it sees the state go to 0).
*/
void WeaponHandler_SetZoom(WeaponHandler* handler, int32_t state) {
    // overlay is a plain task pointer, not a reference, so it must be cleared together with the
    // delete. The HUD pass tests it before sending events to it.
    if (state == 0 && handler->overlay != nullptr) {
        Task_Delete(handler->overlay);
        handler->overlay = nullptr;
    }
    handler->zoomState = state;
}

// ---------------------------------------------------------------------------
// Sounds

void WeaponHandler_StopWeaponSound(WeaponHandler* handler, int32_t slot) {
    if (slot < 0 || slot > 1 || handler->sounds[slot] == nullptr) {
        return;
    }
    // A sound can be gone while its reference still exists. The task is therefore deleted only
    // when it resolves, but the reference is released in both cases, or it would leak.
    QTask* sound = QTaskRef_GetTask(handler->sounds[slot]);
    if (sound != nullptr) {
        Task_Delete(sound);
    }
    Task_ReleaseRef(handler->sounds[slot]);
    handler->sounds[slot] = nullptr;
}

/*
WeaponHandler_PlayWeaponSound: a weapon sound slot plays one sound at a
time; a missing definition plays nothing.
*/
void WeaponHandler_PlayWeaponSound(const char* name, int32_t slot, WeaponHandler* handler) {
    if (slot < 0 || slot > 1 || name == nullptr) {
        return;
    }
    // Stopping first frees the slot's reference before it is overwritten. A NULL name has already
    // returned and leaves the running sound alone, while a name that yields no instance has
    // silenced it by now.
    WeaponHandler_StopWeaponSound(handler, slot);
    QTask* sound = SoundDef_CreateInstance(name, &handler->header);
    if (sound != nullptr) {
        handler->sounds[slot] = Task_NewRef(sound);
    }
}

int WeaponHandler_QueueSound(const char* name, WeaponHandler* handler, float stopTime) {
    // A name that does not fit with its terminator is refused rather than cut short, since a
    // shortened name would ask for a different sound. A full queue also gives 0.
    if (name == nullptr || std::strlen(name) >= size_t(WEAPONHANDLER_SOUND_NAME) ||
        handler->queueCount >= WEAPONHANDLER_SOUND_QUEUE) {
        return 0;
    }
    WeaponSoundQueueEntry* entry = &handler->queue[handler->queueCount++];
    std::snprintf(entry->name, sizeof(entry->name), "%s", name);
    // Nothing plays yet: the sound is created when the entry reaches the front. A stopTime of 0 or
    // less sets no time limit.
    entry->stopTime = stopTime;
    entry->sound = nullptr;
    return 1;
}

// Removes the first entry: stops its sound and moves the others up.
static void WeaponHandler_PopSound(WeaponHandler* handler) {
    if (handler->queueCount <= 0) {
        return;
    }
    WeaponSoundQueueEntry* first = &handler->queue[0];
    if (first->sound != nullptr) {
        QTask* sound = QTaskRef_GetTask(first->sound);
        if (sound != nullptr) {
            Task_Delete(sound);
        }
        Task_ReleaseRef(first->sound);
    }
    // The ranges overlap, hence memmove. With 3 entries queued, 2 are moved up; with 1 entry, zero
    // bytes are moved.
    std::memmove(&handler->queue[0], &handler->queue[1], sizeof(handler->queue[0]) * size_t(handler->queueCount - 1));
    handler->queueCount--;
    // After the move the vacated last entry still holds a copy of a reference, or the one just
    // released if it was the only entry. Clearing it keeps each reference in one place, so it
    // cannot be released twice.
    handler->queue[handler->queueCount].sound = nullptr;
}

// Only the front entry plays. When it ends it is removed and the loop goes on, so the next sound
// starts in the same step without a gap.
void WeaponHandler_UpdateSoundQueue(WeaponHandler* handler) {
    while (handler->queueCount > 0) {
        WeaponSoundQueueEntry* first = &handler->queue[0];
        // An entry whose sound cannot be created stays at the front and holds up the entries
        // behind it until it succeeds or the queue is cleared.
        if (first->sound == nullptr) {
            QTask* sound = SoundDef_CreateInstance(first->name, &handler->header);
            if (sound == nullptr) {
                return;  // tried again next step
            }
            if (sound->type == SoundDefSound_Type) {
                SoundDefSound* plain = reinterpret_cast<SoundDefSound*>(sound);
                // elapsed starts at one step of 1/30 second, and it is this field that is compared
                // with stopTime below.
                plain->elapsed = 1.0f / 30.0f;
                plain->handle.flags &= ~int32_t(2);
            }
            first->sound = Task_NewRef(sound);
        }
        QTask* sound = QTaskRef_GetTask(first->sound);
        // A reference that no longer resolves means that the sound finished or was deleted
        // elsewhere.
        bool ended = sound == nullptr;
        // The time limit works only for the plain sound type, whose elapsed field is known here.
        // Other types play until their task is gone, whatever stopTime says.
        if (!ended && first->stopTime > 0.0f && sound->type == SoundDefSound_Type &&
            reinterpret_cast<SoundDefSound*>(sound)->elapsed > first->stopTime) {
            ended = true;
        }
        if (!ended) {
            return;
        }
        WeaponHandler_PopSound(handler);
    }
}

void WeaponHandler_ClearSoundQueue(WeaponHandler* handler) {
    // Each removal lowers queueCount by one, so the loop ends. A sound that is playing is deleted
    // with its entry.
    while (handler->queueCount > 0) {
        WeaponHandler_PopSound(handler);
    }
}

// Only sounds are removed: the two slot sounds and the queue. The items, the laser dot and the
// shot emitter stay until the handler itself is deleted.
void WeaponHandler_DeleteObjects(WeaponHandler* handler) {
    WeaponHandler_StopWeaponSound(handler, 0);
    WeaponHandler_StopWeaponSound(handler, 1);
    WeaponHandler_ClearSoundQueue(handler);
}

// ---------------------------------------------------------------------------
// Requests

/*
WeaponHandler_Fire: a pull (or hold) of the trigger of a slot becomes a
fire message, dispatched by the game mode.
*/
void WeaponHandler_Fire(WeaponHandler* handler, int32_t slot) {
    if (slot < 0 || slot > 1) {
        return;
    }
    // remoteFireEnable starts at 1, and Weapon_SingleFireHandler clears it on the server when a
    // round of a burst goes through. Other game modes ignore it.
    if (Game_GetMode() == 1 && !handler->remoteFireEnable) {
        return;  // the local player's fire-request flag belongs to the player
    }
    WeaponItem* item = handler->active;
    QTask* holder = WeaponHandler_GetHolder(handler);
    if (item == nullptr || item->weapon == nullptr || holder == nullptr ||
        QTask_GetHandler(WeaponGetParentParameters_Event, holder->type) == nullptr ||
        WeaponHandler_SlotObject(item->weapon, slot) == nullptr) {
        return;
    }
    // An empty clip ends the request before a message is built. The state set here goes back to
    // idle on a reload.
    if (item->clip[slot] == 0) {
        handler->firingState = WEAPONSTATE_NO_AMMO;
        return;
    }
    FireTypeState* state = &handler->slots[slot];
    int32_t n = WeaponHandler_GetRoundsInSuccession(item);
    // With a count of 0 there is no limit, and a held trigger sends a message on each call. Any
    // other count passes through three gates: busy time, a request still on its way, and the
    // rounds allowed for one pull.
    if (n != 0) {
        if (handler->busy > 0 && !WeaponHandler_SlotIsZoom(item->weapon, slot)) {
            return;
        }
        // Single shots and the second slot allow one request at a time. The flag is cleared when
        // the fire message is carried out, even if that shot is then refused.
        if ((n == 1 || slot == 1) && state->requestOutstanding) {
            return;
        }
        // With a burst of 3, the third round brings roundsThisPull to 3, and holding the trigger
        // longer only reports the burst as done. The counter goes back to 0 on release or reload.
        if (state->roundsThisPull >= n) {
            state->requestOutstanding = 0;
            handler->firingState = WEAPONSTATE_BURST_DONE;
            return;
        }
    }
    int32_t now = Game_GetStepCount();
    // pullStep is set once for each pull and kept while the trigger is held, so the message
    // reports the length of the whole hold. WeaponHandler_Release clears pullStarted and so allows
    // a new start.
    if (!state->pullStarted) {
        state->pullStep = now;
        state->requestOutstanding = 1;
        state->pullStarted = 1;
    }
    WeaponParentParameters parent;
    WeaponHandler_AskParent(handler, 1, &parent);
    float metres[3];
    for (int i = 0; i < 3; i++) {
        // A coordinate of 8192 world units travels as 2.0 metres, and Weapon_SingleFireHandler
        // multiplies it back.
        metres[i] = float(parent.position[i] / WEAPONHANDLER_UNITS_PER_METRE);
    }
    float angles[3];
    Matrix_ToAngles(parent.orientation, &angles[0], &angles[1], &angles[2]);
    WeaponNetMessage msg;
    WeaponMsg_BuildFire(&msg, item->weapon->id, slot, WeaponHandler_StepsSince(now, state->pullStep), metres, angles);
    // The message names the weapon by its numeric id, and the receiver uses that number as the
    // position in its own item list.
    WeaponHandler_Dispatch(WEAPONMSG_FIRE, &msg, handler, WEAPONMSG_FIRE_SIZE);
}

/*
WeaponHandler_CountAccuracyShots: the rounds of a shot count towards the
user's accuracy score (its shots statistic) when the slot's ammunition is
used for the score and the held weapon is a gun, a pistol or a shotgun:
grenades, knives and launchers never lower a player's accuracy.
*/
static void WeaponHandler_CountAccuracyShots(WeaponHandler* handler, int32_t slot, int32_t rounds) {
    QTask* user = WeaponHandler_GetUser(handler);
    WeaponType* weapon = WeaponHandler_GetActiveWeaponType(handler);
    if (user == nullptr || weapon == nullptr || !Human_IsHuman(user)) {
        return;  // a gun without an operator, or a holder that keeps no statistics
    }
    const AmmoType* ammo = WeaponType_GetFireTypeAmmoType(weapon, slot);
    if (ammo == nullptr || !ammo->accuracyScore) {
        return;
    }
    if (weapon->weaponClass != WEAPONTYPE_GUN && weapon->weaponClass != WEAPONTYPE_PISTOL &&
        weapon->weaponClass != WEAPONTYPE_SHOTGUN) {
        return;
    }
    // Rounds are counted, not trigger pulls. The cast is valid because Human_IsHuman was tested
    // above.
    reinterpret_cast<Human*>(user)->nShots += rounds;
}

// Takes the rounds a fire type used from the clip, or from the pool for a
// slot that fires from it.
static void WeaponHandler_TakeRounds(WeaponHandler* handler, WeaponItem* item, int32_t slot, int32_t used) {
    WeaponTypeSlot* typeSlot = &item->weapon->slots[slot];
    // forceReload marks a slot that bypasses its clip and is fed from the pool.
    if (!typeSlot->forceReload) {
        int32_t clip = item->clip[slot] - used;
        // The result is held at 0: with 2 rounds in the clip and 3 used, the clip ends at 0 and
        // not at -1.
        item->clip[slot] = clip > 0 ? clip : 0;
        // The rounds of a pull are counted only in the clip branch. Firing from the pool leaves
        // roundsThisPull alone, so such a slot does not move towards the burst limit.
        handler->slots[slot].roundsThisPull += used;
    } else {
        AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, WeaponType_GetFireTypeAmmoType(item->weapon, slot));
        if (pool != nullptr) {
            pool->count -= used;
        }
    }
}

/*
Weapon_SingleFireHandler: carries a fire message out: the slot's fire type
fires once with the handler's clip and pool, and the handler keeps the
rounds, the busy time and the kick.
*/
void Weapon_SingleFireHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    const WeaponNetMessage* msg = static_cast<const WeaponNetMessage*>(data);
    WeaponFireMsg fire;
    WeaponMsg_ReadFire(msg, &fire);
    int32_t slot = fire.slot;
    if (slot < 0 || slot > 1) {
        return;  // the two slot states are all there are
    }
    // Cleared before any of the tests below, so a shot that is refused for ammunition or busy time
    // does not block the next request.
    handler->slots[slot].requestOutstanding = 0;
    handler->activeSlot = slot;
    // The first round of a multi-round mode on the first slot starts the burst, and the step then
    // fires the remaining rounds without further requests.
    if (handler->active != nullptr && slot == 0 && WeaponHandler_GetRoundsInSuccession(handler->active) > 1) {
        handler->burst = 1;
    }
    // The item comes from the message rather than from handler->active, so a shot uses the weapon
    // it was fired with.
    WeaponItem* item = WeaponHandler_ItemAt(handler, fire.weaponId);
    if (item == nullptr || item->weapon == nullptr) {
        return;
    }
    QTask* object = WeaponHandler_SlotFor(item->weapon, slot, WeaponFire_Event);
    if (object == nullptr) {
        return;
    }
    // Stamped before the ammunition and busy tests, so a refused attempt also counts as the latest
    // shot.
    handler->slots[slot].lastShotStep = Game_GetStepCount();
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(item->weapon, &info);
    const WeaponAmmoInfoEntry* entry = &info.slot[slot];
    int32_t need = entry->roundsPerShot;
    // Ammunition is tested in three cases. A normal slot needs the rounds in its clip. A slot fed
    // from the pool needs them there, and a missing pool counts as empty. A pool slot without an
    // ammunition type may fire only if a shot costs 0 rounds.
    if (!item->weapon->slots[slot].forceReload) {
        if (need > item->clip[slot]) {
            handler->firingState = WEAPONSTATE_NO_AMMO;
            return;
        }
    } else if (entry->ammoType != nullptr) {
        AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, entry->ammoType);
        if (pool == nullptr || need > pool->count) {
            handler->firingState = WEAPONSTATE_NO_AMMO;
            return;
        }
    } else if (need > 0) {
        handler->firingState = WEAPONSTATE_NO_AMMO;
        return;
    }
    // Busy is tested here too because the step calls this function directly for burst rounds,
    // without the gates of WeaponHandler_Fire. The state goes back to idle once the busy count
    // reaches 0.
    if (handler->busy > 0 && !WeaponHandler_SlotIsZoom(item->weapon, slot)) {
        handler->firingState = WEAPONSTATE_BUSY;
        return;
    }
    WeaponFireRequest request;
    std::memset(&request, 0, sizeof(request));
    request.handler = handler;
    request.holder = WeaponHandler_GetHolder(handler);
    request.user = WeaponHandler_GetUser(handler);
    for (int i = 0; i < 3; i++) {
        request.position[i] = double(fire.metres[i]) * WEAPONHANDLER_UNITS_PER_METRE;
    }
    Matrix_FromAngles(&request.orientation, fire.angles[0], fire.angles[1], fire.angles[2]);
    // A peer may claim any origin: on the server a human's shot from more
    // than 2 m away from its eye fires from the eye.
    if (Game_GetMode() == 1 && NetManager_IsServer() && request.holder != nullptr && Human_IsHuman(request.holder)) {
        WeaponParentParameters eye;
        // The eye position is asked for with a spread of 0, whereas the shot itself was built with
        // 1. If the holder cannot answer, the origin from the message stands.
        if (WeaponHandler_AskParent(handler, 0, &eye)) {
            Gun_CheckShotOrigin(request.position, eye.position);
        }
    }
    request.stepsSincePull = fire.stepsSincePull;
    request.netId = fire.netId;
    request.object = object;
    request.weapon = item->weapon;
    // The number of rounds already fired in this pull: 0 for the first round, 2 for the third of a
    // burst.
    request.roundsBefore = handler->slots[slot].roundsThisPull;
    // The memset left this at 0. A fire type that does not set it must hand back the neutral 1,
    // because the value goes straight into WeaponHandler_SetKick below.
    request.crosshairDamping = 1.0f;
    // The shot's trace on the server judges the targets where they stood at
    // the message's time (the header holds it in a network game, 0 else).
    handler->lastFireNetTime = fire.netTime;
    Human_SetLagShotTime(fire.netTime);
    // The fire type answers through the request, which is why roundsUsed, busySteps and the kick
    // fields are read only after this call.
    Task_SendEvent(object, WeaponFire_Event, &request);
    handler->roundsFired += request.roundsUsed;
    // Both at zero means that the fire type did nothing, and the earlier busy time must then stay
    // as it was. A fire type that uses no rounds but takes time still sets busy.
    if (request.roundsUsed != 0 || request.busySteps != 0) {
        handler->busy = request.busySteps;
        if (Game_GetMode() == 1 && NetManager_IsServer() && handler->burst) {
            handler->remoteFireEnable = 0;
        }
        WeaponHandler_TakeRounds(handler, item, slot, request.roundsUsed);
        WeaponHandler_CountAccuracyShots(handler, slot, request.roundsUsed);
    }
    handler->firingState = WEAPONSTATE_FIRED;
    // Runs even when no round was used, so a fire type that leaves the kick fields at zero cancels
    // an earlier kick.
    WeaponHandler_SetKick(handler, request.kickDamping, request.crosshairDamping, request.alphaKick,
                          request.gammaKick);
}

// Only marks the slot. The message is sent by the next WeaponHandler_Release, so several marks
// before that call count as one release.
void WeaponHandler_SetReleasePending(WeaponHandler* handler, int32_t slot) {
    if (slot < 0 || slot > 1) {
        return;
    }
    handler->slots[slot].releasePending = 1;
    handler->firingState = WEAPONSTATE_IDLE;
}

/*
WeaponHandler_Release: the trigger went up. A burst that has begun and can
finish within the clip completes by itself; every other pending release
becomes a release message.
*/
void WeaponHandler_Release(WeaponHandler* handler) {
    WeaponItem* item = handler->active;
    if (item == nullptr || item->weapon == nullptr) {
        return;
    }
    WeaponParentParameters parent;
    // Unlike a pull, a release is dropped when the holder cannot give its position. The pending
    // flags stay set, and the next call tries again.
    if (!WeaponHandler_AskParent(handler, 1, &parent)) {
        return;
    }
    for (int32_t slot = 0; slot < 2; slot++) {
        FireTypeState* state = &handler->slots[slot];
        if (!state->releasePending) {
            continue;
        }
        if (slot == 0) {
            int32_t n = WeaponHandler_GetRoundsInSuccession(item);
            WeaponFireTypeInfo info;
            WeaponHandler_GetFireTypeInfo(handler, item, 0, &info);
            // With a burst of 3, one round fired and a clip size of 30, the release is swallowed
            // and slotContinue keeps the step firing. The test looks at the clip's size, not at
            // the rounds left in it; if the clip runs dry, the step ends the burst.
            if (n > 1 && state->roundsThisPull > 0 && state->roundsThisPull < n && n < info.clipSize) {
                handler->slotContinue[0] = 1;
                // pullStarted stays set here, because the pull is not over until the step marks
                // the slot as released again.
                state->releasePending = 0;
                continue;
            }
        }
        handler->slotContinue[slot] = 0;
        float angles[3];
        Matrix_ToAngles(parent.orientation, &angles[0], &angles[1], &angles[2]);
        int64_t held = int64_t(Game_GetStepCount()) - int64_t(state->pullStep);
        // The hold time is made positive and capped to 32 bits. A hold from step 100 to step 145
        // gives 45.
        if (held < 0) {
            held = -held;
        }
        WeaponNetMessage msg;
        // The position goes out in world units, without the conversion to metres that a fire
        // message uses, and the receiver copies it unchanged.
        WeaponMsg_BuildRelease(&msg, item->weapon->id, slot, item->fireMode, parent.position, angles,
                               held > INT32_MAX ? INT32_MAX : int32_t(held));
        WeaponHandler_Dispatch(WEAPONMSG_RELEASE, &msg, handler, WEAPONMSG_RELEASE_SIZE);
        // These are cleared after the dispatch because the release handler copies roundsThisPull
        // into its request. It would read 0 if it ran inside the dispatch with the counter already
        // cleared.
        state->pullStarted = 0;
        state->releasePending = 0;
        state->roundsThisPull = 0;
    }
}

void Weapon_SingleReleaseHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    const WeaponNetMessage* msg = static_cast<const WeaponNetMessage*>(data);
    WeaponReleaseMsg release;
    WeaponMsg_ReadRelease(msg, &release);
    int32_t slot = release.slot;
    if (slot < 0 || slot > 1) {
        return;
    }
    // Only the first slot starts bursts, so a release of the second slot leaves a running one
    // alone.
    if (slot == 0) {
        handler->burst = 0;
    }
    handler->activeSlot = slot;
    WeaponItem* item = WeaponHandler_ItemAt(handler, release.weaponId);
    QTask* object = nullptr;
    // The item is again taken from the message, but nothing is released unless some weapon is in
    // hand. The state still goes to idle at the end.
    if (handler->active != nullptr && item != nullptr && item->weapon != nullptr) {
        object = WeaponHandler_SlotFor(item->weapon, slot, WeaponRelease_Event);
    }
    if (object != nullptr) {
        WeaponReleaseRequest request;
        std::memset(&request, 0, sizeof(request));
        request.handler = handler;
        request.holder = WeaponHandler_GetHolder(handler);
        request.user = WeaponHandler_GetUser(handler);
        for (int i = 0; i < 3; i++) {
            request.position[i] = release.position[i];
        }
        Matrix_FromAngles(&request.orientation, release.angles[0], release.angles[1], release.angles[2]);
        request.stepsHeld = release.stepsHeld;
        request.object = object;
        request.weapon = item->weapon;
        request.roundsThisPull = handler->slots[slot].roundsThisPull;
        Task_SendEvent(object, WeaponRelease_Event, &request);
        // A fire type that shoots when the trigger goes up reports its rounds here, and they are
        // taken just as for a pull. With no rounds used, the current busy time is kept.
        if (request.roundsUsed != 0) {
            handler->busy = request.busySteps;
            WeaponHandler_TakeRounds(handler, item, slot, request.roundsUsed);
        }
    }
    handler->firingState = WEAPONSTATE_IDLE;
}

// The message gets neither weapon nor slot from here. The receiver reloads whatever it has in hand
// when the message is carried out, and the checks are made there.
void WeaponHandler_Reload(WeaponHandler* handler) {
    WeaponNetMessage msg;
    WeaponMsg_BuildReload(&msg);
    WeaponHandler_Dispatch(WEAPONMSG_RELOAD, &msg, handler, WEAPONMSG_RELOAD_SIZE);
}

/*
Weapon_SingleReloadHandler: each clip is filled from its pool (unlimited
ammunition takes nothing); a clip holding more than a clip returns the
excess.
*/
void Weapon_SingleReloadHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    WeaponItem* item = handler->active;
    if (item == nullptr || item->weapon == nullptr) {
        return;
    }
    // A reload cancels what is left of the busy time, even if no round is moved below.
    handler->busy = 0;
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(item->weapon, &info);
    for (int32_t slot = 0; slot < 2; slot++) {
        const WeaponAmmoInfoEntry* entry = &info.slot[slot];
        if (entry->ammoType == nullptr) {
            continue;
        }
        // Comes before the full-clip test, so a reload with a full clip still starts the burst
        // count afresh.
        handler->slots[slot].roundsThisPull = 0;
        const WeaponTypeSlot* typeSlot = &item->weapon->slots[slot];
        if (typeSlot->forceReload || item->clip[slot] == entry->clipSize) {
            continue;
        }
        // A clip of 30 that holds 12 lacks 18. A weapon that loads round by round takes 1 for each
        // message, so it needs repeated reloads to fill up.
        int32_t missing = typeSlot->reloadIndividually ? 1 : entry->clipSize - item->clip[slot];
        AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, entry->ammoType);
        if (pool == nullptr) {
            continue;
        }
        if (!handler->unlimitedAmmo) {
            // With 18 missing and 10 in the pool, 10 move over: the clip goes from 12 to 22 and
            // the pool to 0. With 35 in a clip of 30 the figure is -5, and subtracting it raises
            // the pool by 5 while the clip drops to 30.
            missing = missing < pool->count ? missing : pool->count;
            pool->count -= missing;
        }
        item->clip[slot] += missing;
    }
    // Done whatever the pools could give. If the clip is still empty, the next pull sets the state
    // again.
    if (handler->firingState == WEAPONSTATE_NO_AMMO) {
        handler->firingState = WEAPONSTATE_IDLE;
    }
}

void WeaponHandler_Zoom(WeaponHandler* handler, int32_t direction) {
    WeaponNetMessage msg;
    WeaponMsg_BuildZoom(&msg, direction);
    WeaponHandler_Dispatch(WEAPONMSG_ZOOM, &msg, handler, WEAPONMSG_ZOOM_SIZE);
}

void Weapon_SingleZoomHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    const WeaponNetMessage* msg = static_cast<const WeaponNetMessage*>(data);
    WeaponItem* item = handler->active;
    if (item == nullptr || item->weapon == nullptr) {
        return;
    }
    // Both slots are offered the zoom, and only objects with a handler for the event receive it. A
    // weapon without a sight ignores the message.
    for (int32_t slot = 0; slot < 2; slot++) {
        QTask* object = WeaponHandler_SlotFor(item->weapon, slot, WeaponZoom_Event);
        if (object == nullptr) {
            continue;
        }
        WeaponZoomRequest request = {handler, WeaponHandler_GetHolder(handler), object, WeaponMsg_ReadZoom(msg)};
        Task_SendEvent(object, WeaponZoom_Event, &request);
    }
}

void WeaponHandler_Activate(WeaponHandler* handler, const char* weaponId, int32_t forced) {
    WeaponNetMessage msg;
    WeaponMsg_BuildActivate(&msg, weaponId);
    // These bytes are written after WeaponMsg_BuildActivate so that they replace what it filled
    // in. The offsets must match the layout that the receiver of the message reads.
    if (forced) {
        // A switch the server orders: no client, no level object, has-user.
        Byte_WriteU32LE(&msg.bytes[8], uint32_t(-1));
        Byte_WriteU32LE(&msg.bytes[12], uint32_t(-1));
        msg.bytes[16] = 1;
    }
    WeaponHandler_Dispatch(WEAPONMSG_ACTIVATE, &msg, handler, WEAPONMSG_ACTIVATE_SIZE);
}

/*
Weapon_SingleActivateHandler: the switch to a carried weapon. A used-up
grenade, mine or rocket launcher leaves the inventory when the holder
switches away from it.
*/
void Weapon_SingleActivateHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    const WeaponNetMessage* msg = static_cast<const WeaponNetMessage*>(data);
    char text[WEAPONMSG_ID_TEXT];
    WeaponItem* item = WeaponHandler_FindWeapon(handler, WeaponMsg_ActivateText(msg, text));
    if (item == nullptr) {
        NetManager_Log("Weapon_SingleActivateHandler: weapontypeitem not found\n");
        return;
    }
    // The list also holds weapons that the holder does not have, so the carried flag decides
    // whether the switch is allowed.
    if (!item->carried) {
        NetManager_Log("Weapon_SingleActivateHandler: weapontypeitem not active\n");
        return;
    }
    WeaponItem* old = handler->active;
    if (old != nullptr && old->weapon != nullptr) {
        // WeaponHandler_PutAway reads handler->active as the old weapon, so it has to run before
        // the new item is stored. It also sets the local player's weapon status to none, which the
        // activated status below then replaces.
        WeaponHandler_PutAway(handler, item->weapon);
        WeaponHandler_SetZoom(handler, 0);
        const WeaponType* weapon = old->weapon;
        bool rpg = std::strcmp(weapon->weaponId, "WEAPON_ID_RPG18") == 0;
        if (weapon->weaponClass == WEAPONTYPE_GRENADE || weapon->weaponClass == WEAPONTYPE_PROXIMITYMINE || rpg) {
            WeaponFireTypeInfo info;
            WeaponHandler_GetFireTypeInfo(handler, old, 0, &info);
            // A grenade or mine goes once its pool is empty, whatever its clip holds. The launcher
            // must have an empty clip too: with a pool of 0 and 1 round loaded, it stays.
            if (info.pool == 0 && (!rpg || old->clip[0] == 0)) {
                WeaponHandler_TakeWeapon(weapon->weaponId, handler, 1);
            }
        }
    }
    handler->active = item;
    // wanted and active agree again, which ends the switching state shown on the HUD.
    handler->wanted = item;
    // activeIndex is the value that is saved and later finds the held weapon on loading. An item
    // that is not found falls back to position 0.
    handler->activeIndex = WeaponHandler_GetItemIndex(handler, item);
    if (handler->activeIndex < 0) {
        handler->activeIndex = 0;
    }
    // The counters of the old weapon must not reach the new one: leftover busy time would delay
    // its first shot, and an armed countdown would fire it.
    handler->busy = 0;
    handler->grenadeArmed = 0;
    handler->grenadeCountdown = 0;
    handler->roundsFired = 0;
    handler->firingState = WEAPONSTATE_IDLE;
    // The local player's weapon change sees the new weapon in hand and draws it.
    if (HumanPlayer* player = WeaponHandler_LocalPlayerHolder(handler)) {
        player->eWeaponStatus = HPWEAPONSTATUS_ACTIVATED;
    }
    for (int32_t slot = 0; slot < 2; slot++) {
        QTask* object = WeaponHandler_SlotFor(item->weapon, slot, WeaponActivate_Event);
        if (object != nullptr) {
            // The fire type receives the network message itself, not a request struct as with fire
            // or zoom. The cast only satisfies the event's signature.
            Task_SendEvent(object, WeaponActivate_Event, const_cast<WeaponNetMessage*>(msg));
        }
    }
}

/*
WeaponHandler_LocalPlayerHolder: the holder when it is the local player
(whose weapon change the handler reports to), else NULL.
*/
HumanPlayer* WeaponHandler_LocalPlayerHolder(WeaponHandler* handler) {
    HumanPlayer* local = HumanPlayer_GetLocal();
    if (local == nullptr || WeaponHandler_GetHolder(handler) != reinterpret_cast<QTask*>(&local->human)) {
        return nullptr;
    }
    return local;
}

/*
WeaponHandler_PutAway: the held weapon leaves the hand (for `next`, NULL
when nothing follows): its fire types hear of it (a thermal sight turns the
infrared view off), then the handler itself.
*/
void WeaponHandler_PutAway(WeaponHandler* handler, WeaponType* next) {
    // handler->active is left as it is, so a caller that wants an empty hand or another weapon
    // must store that itself.
    WeaponItem* old = handler->active;
    if (old == nullptr || old->weapon == nullptr) {
        return;
    }
    WeaponSwitchRequest request = {handler, WeaponHandler_GetHolder(handler), next, old->weapon};
    for (int32_t slot = 0; slot < 2; slot++) {
        QTask* object = WeaponHandler_SlotFor(old->weapon, slot, WeaponDeActivate_Event);
        if (object != nullptr) {
            Task_SendEvent(object, WeaponDeActivate_Event, &request);
        }
    }
    // The handler's own event comes last, after the fire types have switched off their effects.
    // Weapon_DeActivateHandler answers it.
    Task_SendEvent(&handler->header, WeaponDeActivate_Event, &request);
}

/*
Weapon_DeActivateHandler: the held weapon was put away; a weapon change of
the local player that was waiting for the handler starts from its
beginning (it puts away and asks for its weapon again).
*/
void Weapon_DeActivateHandler(QTask* task, void* data) {
    (void)data;
    if (HumanPlayer* player = WeaponHandler_LocalPlayerHolder(reinterpret_cast<WeaponHandler*>(task))) {
        player->eWeaponStatus = HPWEAPONSTATUS_NONE;
    }
}

// ---------------------------------------------------------------------------
// The step

static void WeaponHandler_RunHandler(QTask* task, void* data) { RunDelayed_Queue(task); }

/*
WeaponHandler_RunDelayed: the busy and grenade countdowns, the burst that
goes on by itself, the sound queue; then the children's steps.
*/
static void WeaponHandler_RunDelayed(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    WeaponItem* item = handler->active;
    if (item != nullptr && item->weapon != nullptr) {
        // Counted down before any shot of this step. A busy time of 3 reaches 0 on the third step
        // after the shot, and that same step may fire the next round.
        if (handler->busy > 0) {
            handler->busy--;
        }
        if (handler->grenadeArmed && handler->grenadeCountdown > 0) {
            // From 90, the count passes 60 and 30 with a tick each and fires at 0. The starting
            // value makes no tick, because the count drops to 89 before it is tested.
            handler->grenadeCountdown--;
            if (handler->grenadeCountdown == 0) {
                WeaponHandler_Fire(handler, 0);
                // Marks the release right after the pull, so the next WeaponHandler_Release also
                // lets go of the grenade. The state is set last because WeaponHandler_Fire may
                // have changed it.
                handler->slots[0].releasePending = 1;
                handler->firingState = WEAPONSTATE_GRENADE_EXPIRED;
            } else if (handler->grenadeCountdown % WEAPONHANDLER_TICK_STEPS == 0) {
                WeaponHandler_PlayWeaponSound("grenade_tick", 1, handler);
            }
        }
        bool fire = true;
        int32_t slot = handler->activeSlot >= 0 && handler->activeSlot <= 1 ? handler->activeSlot : 0;
        // Outside a burst, only a burst whose trigger went up early goes on firing, marked by
        // slotContinue.
        if (!handler->burst) {
            handler->autoFireCounter = 0;
            fire = handler->slotContinue[slot] != 0;
        } else {
            handler->autoFireCounter++;
            QTask* holder = WeaponHandler_GetHolder(handler);
            if (Game_GetMode() == 1 && NetManager_IsServer() && holder != nullptr &&
                HumanRemote_Type < QTASK_MAX_TYPES && holder->type == HumanRemote_Type) {
                // For a remote human on the server a round is tried on every third step: counters
                // 1, 4 and 7 pass, since 1 + 2, 4 + 2 and 7 + 2 divide by 3.
                fire = (handler->autoFireCounter + 2) % 3 == 0;
            }
        }
        if (fire) {
            WeaponParentParameters parent;
            WeaponHandler_AskParent(handler, 1, &parent);
            float metres[3];
            for (int i = 0; i < 3; i++) {
                metres[i] = float(parent.position[i] / WEAPONHANDLER_UNITS_PER_METRE);
            }
            float angles[3];
            Matrix_ToAngles(parent.orientation, &angles[0], &angles[1], &angles[2]);
            WeaponNetMessage msg;
            WeaponMsg_BuildFire(&msg, item->weapon->id, 0,
                                WeaponHandler_StepsSince(Game_GetStepCount(), handler->slots[slot].pullStep), metres,
                                angles);
            // Called directly, so the round skips the gates and the dispatch of
            // WeaponHandler_Fire. The ammunition and busy tests inside still apply, and a busy
            // step merely leaves the round for a later one.
            Weapon_SingleFireHandler(task, &msg);
            // Read again because the event sent for the shot may have changed the weapon in hand.
            item = handler->active;
            if (item != nullptr && (item->clip[slot] == 0 ||
                                    handler->slots[slot].roundsThisPull >= WeaponHandler_GetRoundsInSuccession(item))) {
                handler->burst = 0;
                handler->slotContinue[slot] = 0;
                // The burst ends by asking for a release. With roundsThisPull set to 0 on the next
                // line, WeaponHandler_Release cannot take it for an unfinished burst and sends the
                // message. A burst of 3 gets here after its third round.
                handler->slots[slot].releasePending = 1;
                handler->slots[slot].roundsThisPull = 0;
            }
        }
        // The queue moves only while a weapon is in hand. With empty hands the entries wait.
        WeaponHandler_UpdateSoundQueue(handler);
        if (handler->firingState == WEAPONSTATE_BUSY && handler->busy == 0) {
            handler->firingState = WEAPONSTATE_IDLE;
        }
    }
    // Outside the weapon test, so child tasks such as the shot emitter keep running with nothing
    // in hand.
    Task_RunChildren(task);
}

// ---------------------------------------------------------------------------
// HUD

/*
WeaponHandler_UpdateLaserDot: with a held weapon that has a laser, switched
on or always on, the dot goes where a 100 m trace from the holder's eye
meets a surface (the holder itself not counted); otherwise, and on a miss,
the dot is hidden.
*/
void WeaponHandler_UpdateLaserDot(WeaponHandler* handler) {
    LaserDot* dot = handler->laserDot != nullptr ? reinterpret_cast<LaserDot*>(QTaskRef_GetTask(handler->laserDot))
                                                 : nullptr;
    if (dot == nullptr) {
        return;
    }
    // Assumes hidden until a hit is found, so a failure in any of the tests below hides the dot.
    int32_t placed = 0;
    WeaponItem* item = handler->active;
    WeaponType* weapon = item != nullptr ? item->weapon : nullptr;
    CubeWorld* world = Game_GetCurrentWorld();
    WeaponParentParameters parent;
    // The holder is asked last, so its position is worked out only when a laser is really on.
    if (weapon != nullptr && weapon->laserDot && (item->laserDotOn || weapon->laserDotAlwaysOn) && world != nullptr &&
        WeaponHandler_AskParent(handler, 1, &parent)) {
        const float* m = parent.orientation.m;
        const Vec3d start{parent.position[0], parent.position[1], parent.position[2]};
        // The view direction is the middle column of the matrix, elements 1, 4 and 7, scaled to
        // the length of the trace.
        const Vec3d end{start.x + m[1] * LASERDOT_TRACE_LENGTH, start.y + m[4] * LASERDOT_TRACE_LENGTH,
                        start.z + m[7] * LASERDOT_TRACE_LENGTH};
        WeaponCollisionRecord query{0, {WeaponHandler_GetHolder(handler), nullptr, nullptr}, 1.0f};
        TraceResult hit{};
        World_TraceLines(world, &start, &end, &hit, 1, ObjMsg_GetWeaponCollisionEvaluateEvent(), &query, 0xFFFFFFFFu);
        if (hit.hit) {
            LaserDot_Place(dot, &hit.point, &hit.normal);
            placed = 1;
        }
    }
    dot->visible = placed;
}

/*
WeaponHandler_StatusDisplay: the overlay of a zoomed sight, then the held
weapon's icon box and crosshair, drawn by its definition.
*/
static void WeaponHandler_StatusDisplay(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    // The dot is moved here in the HUD pass and not in the step, so it follows the view that is
    // being drawn.
    WeaponHandler_UpdateLaserDot(handler);
    if (handler->zoomState == 2 && handler->overlay != nullptr) {
        WeaponParentParameters parent;
        if (WeaponHandler_AskParent(handler, 0, &parent)) {
            // The overlay has to be placed before it is drawn, so this event comes first. If the
            // holder cannot answer, it is drawn where it last was.
            Task_SendEvent(handler->overlay, WeaponPositionOverlay_Event, &parent);
        }
        Task_SendEvent(handler->overlay, StatusDisplay_Event, data);
    }
    // The HUD follows the wanted weapon, not the held one, so icon and counts change as soon as a
    // switch is asked for. The switching flag is set while the two differ.
    WeaponItem* wanted = handler->wanted;
    if (wanted == nullptr || wanted->weapon == nullptr) {
        return;
    }
    handler->slots[0].shownClip = wanted->clip[0];
    handler->slots[1].shownClip = wanted->clip[1];
    WeaponStatusRequest request;
    std::memset(&request, 0, sizeof(request));
    request.screen = data;
    request.handler = task;
    request.slot = -1;
    request.fireMode = wanted->fireMode;
    WeaponType* held = WeaponHandler_GetActiveWeaponType(handler);
    // Any nonzero zoom state counts, but only if the second slot of the weapon really in hand is a
    // zoom.
    request.zoomed = handler->zoomState != 0 && held != nullptr && WeaponHandler_SlotIsZoom(held, 1) ? 1 : 0;
    request.switching = handler->wanted != handler->active ? 1 : 0;
    Task_SendEvent(&wanted->weapon->header, WeaponTypeDrawIcon_Event, &request);
    Task_SendEvent(&wanted->weapon->header, StatusDisplay_Event, &request);
}

// ---------------------------------------------------------------------------
// Creation, deletion and the saved state

static void* WeaponHandler_NewElement(SerializeListType* type) {
    // The size comes from the list type, which also frees these items when the handler is deleted.
    // Zero filling leaves a new item not carried, with empty clips and fire mode 0.
    void* element = Mem_Alloc(8, size_t(type->elementSize));
    std::memset(element, 0, size_t(type->elementSize));
    return element;
}

// Carries the handler through the single user pointer of the two enumeration calls.
struct WeaponHandlerFill {
    WeaponHandler* handler;
};

static void WeaponHandler_AddAmmoItem(QTask* definition, void* user) {
    WeaponHandler* handler = static_cast<WeaponHandlerFill*>(user)->handler;
    AmmoItem* item = static_cast<AmmoItem*>(WeaponHandler_NewElement(wh_ammoListType));
    AmmoType* ammo = reinterpret_cast<AmmoType*>(definition);
    item->count = 0;
    item->limit = -1;
    item->ammo = ammo;
    // The numeric id is what gets saved; the pointer beside it is looked up from the id after
    // loading.
    item->ammoTypeId = ammo->id;
    List_AddTail(&item->node, &handler->ammo);
}

static void WeaponHandler_AddWeaponItem(QTask* definition, void* user) {
    WeaponHandler* handler = static_cast<WeaponHandlerFill*>(user)->handler;
    WeaponItem* item = static_cast<WeaponItem*>(WeaponHandler_NewElement(wh_weaponListType));
    WeaponType* weapon = reinterpret_cast<WeaponType*>(definition);
    item->weapon = weapon;
    item->weaponTypeId = weapon->id;
    // Added at the tail, so the list keeps the order of the enumeration, and message ids are
    // looked up by that position.
    List_AddTail(&item->node, &handler->weapons);
}

static void WeaponHandler_CreateHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    // Clears everything behind the task header, which the task system has already filled in. It
    // must come before the list setup and the nonzero defaults below.
    std::memset(reinterpret_cast<uint8_t*>(handler) + sizeof(QTask), 0, sizeof(WeaponHandler) - sizeof(QTask));
    List_Init(&handler->weapons);
    List_Init(&handler->ammo);
    // Nothing is held yet: the saved index says so, so that a game saved
    // before the first weapon is drawn loads with none in hand.
    handler->activeIndex = -1;
    handler->team = -1;
    handler->accuracy = 1.0f;
    handler->crosshairDamping = 1.0f;
    handler->remoteFireEnable = 1;
    handler->lastFireNetTime = -1;
    for (FireTypeState& state : handler->slots) {
        // Step 0 is a real step, so -1 stands for no pull and no shot yet.
        state.pullStep = -1;
        state.lastShotStep = -1;
    }
    if (data != nullptr) {
        handler->levelId = *static_cast<const int32_t*>(data);
    }
    WeaponHandlerFill fill = {handler};
    AmmoType_EnumTypes(WeaponHandler_AddAmmoItem, &fill);
    WeaponType_EnumTypes(WeaponHandler_AddWeaponItem, &fill);
    // The shot emitter is made as a child of the handler, so its step comes through
    // Task_RunChildren. Without a defined type the reference stays NULL, and deletion allows for
    // that.
    if (GunShot_Type < QTASK_MAX_TYPES && TaskType_IsDefined(GunShot_Type)) {
        handler->shotEmitter = Task_NewRef(Task_Create(GunShot_Type, task, nullptr));
    }
    if (LaserDot* dot = LaserDot_Create()) {
        handler->laserDot = Task_NewRef(&dot->base.obj.task);
    }
}

WeaponHandler* WeaponHandler_Create(QTask* holder, int32_t levelId) {
    // The address of a parameter is passed, which works because the create handler copies the
    // number at once. The pointer must not be kept.
    return reinterpret_cast<WeaponHandler*>(Task_Create(WeaponHandler_Type, holder, &levelId));
}

static void WeaponHandler_DeleteHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    // Sounds are stopped first, while the handler they were created under is still whole.
    WeaponHandler_ClearSoundQueue(handler);
    WeaponHandler_StopWeaponSound(handler, 0);
    WeaponHandler_StopWeaponSound(handler, 1);
    if (handler->user != nullptr) {
        Task_ReleaseRef(handler->user);
        handler->user = nullptr;
    }
    if (handler->shotEmitter != nullptr) {
        QTask* shot = QTaskRef_GetTask(handler->shotEmitter);
        if (shot != nullptr) {
            Task_Delete(shot);
        }
        Task_ReleaseRef(handler->shotEmitter);
        handler->shotEmitter = nullptr;
    }
    // The items are freed through the list types, so handlers must be deleted before
    // WeaponHandler_Unregister runs.
    SerializeList_FreeElements(wh_weaponListType, &handler->weapons);
    SerializeList_FreeElements(wh_ammoListType, &handler->ammo);
    // Both pointers led into the list that was just freed.
    handler->active = nullptr;
    handler->wanted = nullptr;
    if (handler->laserDot != nullptr) {
        // The dot has no parent that would delete it, so it is removed here, or it would outlive
        // its weapon.
        QTask* dot = QTaskRef_GetTask(handler->laserDot);
        if (dot != nullptr) {
            Task_Delete(dot);
        }
        Task_ReleaseRef(handler->laserDot);
        handler->laserDot = nullptr;
    }
}

// A weapon item's definition from its saved id; a fire mode outside 0..2 reads 0.
static void WeaponHandler_WeaponAfterRead(SerializeListType* type, void* element) {
    WeaponItem* item = static_cast<WeaponItem*>(element);
    // Pointers are not saved, so the definition is found again from the id. Code that uses an item
    // tests its weapon for NULL.
    item->weapon = WeaponType_GetFromID(item->weaponTypeId);
    if (item->fireMode < 0 || item->fireMode >= WEAPONTYPE_FIREMODE_COUNT) {
        item->fireMode = 0;
    }
}

static void WeaponHandler_AmmoAfterRead(SerializeListType* type, void* element) {
    AmmoItem* item = static_cast<AmmoItem*>(element);
    // The pool's link to its definition must be restored here, because
    // WeaponHandler_FindAmmoByType compares that pointer.
    item->ammo = AmmoType_GetFromID(item->ammoTypeId);
}

// Hands out the shared list. It stays owned by the registration, and the receiver must not free
// it.
static void WeaponHandler_GetSavedList(QTask* task, void* data) { *static_cast<ParamList**>(data) = wh_savedList; }

/*
WeaponHandler_DeSerialize: the saved lists replace the items; the held
weapon is the item at the saved index, nothing when it is beyond the list.
*/
static void WeaponHandler_DeSerialize(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    // Cleared before the base handler runs, because that replaces the items and these pointers
    // would lead to old ones.
    handler->active = nullptr;
    handler->wanted = nullptr;
    TaskType_CallBaseHandler(WeaponHandler_Type, Serialize_GetDeSerializeEvent(), task, data);
    // Looked up only after the base handler has read activeIndex. A saved -1 gives NULL, an empty
    // hand.
    WeaponItem* item = WeaponHandler_ItemAt(handler, handler->activeIndex);
    handler->active = item;
    handler->wanted = item;
    // burst is not among the saved values, so one that was running before the load is stopped
    // here.
    handler->burst = 0;
}

// The handler has nothing of its own to attach or register, so this event and the next two are
// passed down to its children.
static void WeaponHandler_UpdateAttachment(QTask* task, void* data) {
    Task_SendEventToChildren(task, UpdateAttachment_Event, data);
}
static void WeaponHandler_DynRegister(QTask* task, void* data) {
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}
static void WeaponHandler_DynRemove(QTask* task, void* data) {
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    // The laser dot has no parent task: it hears of the world's removal here.
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    if (QTask* dot = handler->laserDot != nullptr ? QTaskRef_GetTask(handler->laserDot) : nullptr) {
        Task_SendEvent(dot, DynCubeObjRemove_Event, data);
    }
}

static void WeaponHandler_BuildSavedLists() {
    static const char* const clipNames[2] = {"FireTypeAmmoCount0", "FireTypeAmmoCount1"};
    // The argument matches the six entries added below, and likewise the 3 of each of the other
    // lists. Adjust it when adding a field.
    wh_weaponItemList = ParamList_Create(6);
    for (int i = 0; i < 2; i++) {
        ParamList_Add(wh_weaponItemList, clipNames[i], ParamType_GetInt32(),
                      int(offsetof(WeaponItem, clip) + sizeof(int32_t) * size_t(i)), 0, nullptr);
    }
    ParamList_Add(wh_weaponItemList, "WeaponTypeID", ParamType_GetInt32(), int(offsetof(WeaponItem, weaponTypeId)), 0,
                  nullptr);
    ParamList_Add(wh_weaponItemList, "FireMode", ParamType_GetInt32(), int(offsetof(WeaponItem, fireMode)), 0, nullptr);
    // The saved name says active, but the field is the carried flag. The weapon in hand is saved
    // separately as an index.
    ParamList_Add(wh_weaponItemList, "isActive", ParamType_GetBool8(), int(offsetof(WeaponItem, carried)), 0, nullptr);
    ParamList_Add(wh_weaponItemList, "isLaserDotOn", ParamType_GetBool8(), int(offsetof(WeaponItem, laserDotOn)), 0,
                  nullptr);
    wh_weaponListType = SerializeList_CreateType("WeaponItem", wh_weaponItemList, int(sizeof(WeaponItem)), nullptr,
                                                 nullptr, WeaponHandler_WeaponAfterRead);
    wh_ammoItemList = ParamList_Create(3);
    ParamList_Add(wh_ammoItemList, "AmmoCount", ParamType_GetInt32(), int(offsetof(AmmoItem, count)), 0, nullptr);
    ParamList_Add(wh_ammoItemList, "AmmoLimit", ParamType_GetInt32(), int(offsetof(AmmoItem, limit)), 0, nullptr);
    ParamList_Add(wh_ammoItemList, "AmmoTypeID", ParamType_GetInt32(), int(offsetof(AmmoItem, ammoTypeId)), 0, nullptr);
    wh_ammoListType = SerializeList_CreateType("AmmoItem", wh_ammoItemList, int(sizeof(AmmoItem)), nullptr, nullptr,
                                               WeaponHandler_AmmoAfterRead);
    // Comes last because its entries take the two finished item list types as arguments.
    wh_savedList = ParamList_Create(3);
    ParamList_Add(wh_savedList, "AmmoTypeList", SerializeList_GetType(), int(offsetof(WeaponHandler, ammo)), 0,
                  wh_ammoListType);
    ParamList_Add(wh_savedList, "WeaponTypeList", SerializeList_GetType(), int(offsetof(WeaponHandler, weapons)), 0,
                  wh_weaponListType);
    ParamList_Add(wh_savedList, "iActiveWeapon", ParamType_GetInt32(), int(offsetof(WeaponHandler, activeIndex)), 0,
                  nullptr);
}

// ---------------------------------------------------------------------------
// Registration

void WeaponHandler_Register() {
    uint16_t root = QTask_GetTypeID();
    // The event ids are made before the task type, since the handlers set below are hooked to
    // them.
    WeaponFire_Event = TaskEvent_Create(root, "Weapon_Fire");
    WeaponRelease_Event = TaskEvent_Create(root, "Weapon_Release");
    WeaponReload_Event = TaskEvent_Create(root, "Weapon_Reload");
    WeaponZoom_Event = TaskEvent_Create(root, "Weapon_Zoom");
    WeaponActivate_Event = TaskEvent_Create(root, "Weapon_Activate");
    WeaponDeActivate_Event = TaskEvent_Create(root, "Weapon_DeActivate");
    WeaponGetParentParameters_Event = TaskEvent_Create(root, "Weapon_GetParentParameters");
    WeaponCreateProjectile_Event = TaskEvent_Create(root, "Weapon_CreateProjectile");
    WeaponPositionOverlay_Event = TaskEvent_Create(root, "Weapon_PositionOverlay");
    WeaponGetPrecision_Event = TaskEvent_Create(root, "Weapon_GetPrecision");
    WeaponHandler_Type = TaskType_Create(0, int32_t(sizeof(WeaponHandler)), "WeaponHandler", root);
    uint16_t type = WeaponHandler_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, WeaponHandler_CreateHandler);
    // The run event only queues the handler. The real step happens later, in
    // WeaponHandler_RunDelayed.
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, WeaponHandler_RunHandler);
    TaskType_SetHandlerNoArg(type, RunDelayed_Event, WeaponHandler_RunDelayed);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, WeaponHandler_DeleteHandler);
    // These events are created elsewhere. One that is not yet defined at this point is skipped
    // without an error, so its module has to register first or the handler will not hear of it.
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, StatusDisplay_Event, WeaponHandler_StatusDisplay);
    }
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, UpdateAttachment_Event, WeaponHandler_UpdateAttachment);
    }
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, WeaponHandler_DynRegister);
    }
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DynCubeObjRemove_Event, WeaponHandler_DynRemove);
    }
    // The lists must exist before the handler that hands them out can be asked for them.
    WeaponHandler_BuildSavedLists();
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), WeaponHandler_GetSavedList);
    TaskType_SetHandler(type, Serialize_GetDeSerializeEvent(), WeaponHandler_DeSerialize);
    Serialize_SetWriteByAncestor(type);
    TaskType_SetAllowSaveNone(type);
    TaskType_SetHandler(type, WeaponDeActivate_Event, Weapon_DeActivateHandler);
    WeaponHandler_BindGameModeHandlers();
    WeaponNet_BindCodes();
}

void WeaponHandler_Unregister() {
    // The message codes go first, so that no incoming message can be delivered to a type that is
    // already deleted.
    for (uint32_t code : {WEAPONMSG_FIRE, WEAPONMSG_RELEASE, WEAPONMSG_RELOAD, WEAPONMSG_ZOOM, WEAPONMSG_ACTIVATE}) {
        NetworkGameMessage_Unregister(int32_t(code));
    }
    TaskType_DeleteAndClear(&WeaponHandler_Type);
    // The list types were created over the parameter lists, so they are deleted before those are
    // freed.
    SerializeList_DeleteType(wh_weaponListType);
    SerializeList_DeleteType(wh_ammoListType);
    wh_weaponListType = nullptr;
    wh_ammoListType = nullptr;
    for (ParamList** list : {&wh_savedList, &wh_weaponItemList, &wh_ammoItemList}) {
        ParamList_Free(*list);
        *list = nullptr;
    }
    // The events are deleted in the reverse order of their creation.
    for (uint16_t* event : {&WeaponGetPrecision_Event, &WeaponPositionOverlay_Event, &WeaponCreateProjectile_Event,
                            &WeaponGetParentParameters_Event, &WeaponDeActivate_Event, &WeaponActivate_Event,
                            &WeaponZoom_Event, &WeaponReload_Event, &WeaponRelease_Event, &WeaponFire_Event}) {
        TaskEvent_DeleteAndClear(event);
    }
}

/*
WeaponHandler_MarkHeldWeapon

An AI soldier marks the weapon it is about to fire: the fire bits and the
distance to its target, which the weapon's effects read.
*/
void WeaponHandler_MarkHeldWeapon(WeaponHandler* handler, uint32_t flagBits, float distanceMetres) {
    if (handler == nullptr) return;
    // The bits add up over calls, while the distance is replaced: marking with 1 and then 4 leaves
    // 5 and the latest distance.
    handler->heldFireFlags |= flagBits;
    handler->heldTargetDistance = distanceMetres;
}
