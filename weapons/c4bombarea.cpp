// Bomb sites: the box, its words and script variables, the offers to
// planters and defenders, the bomb placed in it and the placement record.
#include "weapons/c4bombarea.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/gamestate.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "menus/actionmenu.h"
#include "net/netclock.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/playeractivation.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "humans/staterecord.h"
#include "net/netmessage.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/bomb.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"
#include "world/editorobj.h"
#include "world/objmessages.h"
#include "game/netmission.h"

uint16_t C4BombArea_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t C4AREA_PARAM_FLAGS = 7;
constexpr const char* C4AREA_C4_ID = "WEAPON_ID_C4BOMB";
constexpr size_t C4AREA_ID_COMPARE = 17;
constexpr const char* C4AREA_TICK_SOUND = "tba_c4seconds";
// The site's script words; ".nClientID" is the client who planted the site's
// bomb (kept with its placement), which a mission's objective names as the
// one who did it.
constexpr const char* C4AREA_SYMBOLS[4] = {".isInside", ".isExploded", ".isDisarmed", ".nClientID"};

// One node of the site list.
struct C4AreaNode {
    ListNode node;
    C4BombArea* site;
};

ListHeader c4area_list;
bool c4area_listReady;
ParamList* c4area_params;
C4BombAreaStats c4area_stats;

C4BombArea* C4Area_Of(QTask* task) { return reinterpret_cast<C4BombArea*>(task); }

ListHeader* C4Area_List() {
    if (!c4area_listReady) {
        List_Init(&c4area_list);
        c4area_listReady = true;
    }
    return &c4area_list;
}

// The site of a list node, NULL at the list's end.
C4BombArea* C4Area_SiteOf(ListNode* node) {
    if (node == nullptr || node->ptNext == nullptr) return nullptr;
    return reinterpret_cast<C4AreaNode*>(node)->site;
}

// The column `axis` of an orientation (its x, y or z axis in world space).
Vec3d C4Area_Axis(const Matrix33& m, int axis) {
    return Vec3d{double(m.m[axis]), double(m.m[3 + axis]), double(m.m[6 + axis])};
}

/*
C4Area_Create: no bomb, cleared words and expression, the node appended to
the site list, 1 m edges.
*/
void C4Area_Create(QTask* task, void*) {
    C4BombArea* site = C4Area_Of(task);
    Matrix_SetIdentity(&site->orientation);
    LevelExpression_Init(&site->active);
    site->bomb = nullptr;
    site->bombRef = nullptr;
    site->inUse = 0;
    site->isActive = 0;
    site->isInside = 0;
    site->bombExploded = 0;
    site->bombDisarmed = 0;
    site->usePlacement = 0;
    site->symbolsRegistered = 0;
    site->actiSent = 0;
    site->placement = BombPlacement{};
    Matrix_SetIdentity(&site->placement.orientation);
    for (float& d : site->dimensions) d = C4BOMBAREA_DEFAULT_DIMENSION;
    for (float& h : site->half) h = C4BOMBAREA_DEFAULT_DIMENSION * 0.5f;
    site->boxMin = site->boxMax = Vec3d{0.0, 0.0, 0.0};
    C4AreaNode* node = static_cast<C4AreaNode*>(Mem_Alloc(alignof(C4AreaNode), sizeof(C4AreaNode)));
    if (node == nullptr) {
        PC_Fatal("Unable to allocate memory for node");
    }
    node->site = site;
    List_AddTail(&node->node, C4Area_List());
    site->node = &node->node;
}

void C4Area_RemoveSymbols(QTask* task, void*) {
    C4BombArea* site = C4Area_Of(task);
    if (!site->symbolsRegistered) return;
    for (const char* suffix : C4AREA_SYMBOLS) EditorRigidObj_RemoveInt(task, suffix);
    site->symbolsRegistered = 0;
}

void C4Area_RegisterSymbols(QTask* task, void*) {
    C4BombArea* site = C4Area_Of(task);
    if (site->symbolsRegistered) return;
    EditorRigidObj_PublishInt(task, C4AREA_SYMBOLS[0], &site->isInside, 4);
    EditorRigidObj_PublishInt(task, C4AREA_SYMBOLS[1], &site->bombExploded, 4);
    EditorRigidObj_PublishInt(task, C4AREA_SYMBOLS[2], &site->bombDisarmed, 4);
    EditorRigidObj_PublishInt(task, C4AREA_SYMBOLS[3], &site->placement.clientId, 4);
    site->symbolsRegistered = 1;
}

// Delete: the node leaves the list, the script words go, the expression and the bomb's reference are freed.
void C4Area_Delete(QTask* task, void*) {
    C4BombArea* site = C4Area_Of(task);
    if (site->node != nullptr) {
        List_Remove(site->node);
        Mem_Free(site->node);
        site->node = nullptr;
    }
    if (LevelQTaskID_Find(task) >= 0) {
        EditorRigidObj_RemoveSymbols(task);
    }
    C4Area_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&site->active);
    if (site->bombRef != nullptr) {
        Task_ReleaseRef(site->bombRef);
        site->bombRef = nullptr;
    }
    site->bomb = nullptr;
}

void C4Area_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = c4area_params; }

/*
C4Area_UpdateInternalData: half edges, the world box over the eight
corners, and the expression compiled for this site.
*/
void C4Area_UpdateInternalData(QTask* task, void*) {
    C4BombArea* site = C4Area_Of(task);
    for (int i = 0; i < 3; i++) site->half[i] = site->dimensions[i] * 0.5f;
    const Vec3d ax = C4Area_Axis(site->orientation, 0);
    const Vec3d ay = C4Area_Axis(site->orientation, 1);
    const Vec3d az = C4Area_Axis(site->orientation, 2);
    bool first = true;
    for (int corner = 0; corner < 8; corner++) {
        const double sx = (corner & 1) ? site->half[0] : -site->half[0];
        const double sy = (corner & 2) ? site->half[1] : -site->half[1];
        const double sz = (corner & 4) ? site->half[2] : -site->half[2];
        const Vec3d p{site->position.x + ax.x * sx + ay.x * sy + az.x * sz,
                      site->position.y + ax.y * sx + ay.y * sy + az.y * sz,
                      site->position.z + ax.z * sx + ay.z * sy + az.z * sz};
        if (first) {
            site->boxMin = site->boxMax = p;
            first = false;
            continue;
        }
        site->boxMin = Vec3d{std::fmin(site->boxMin.x, p.x), std::fmin(site->boxMin.y, p.y),
                             std::fmin(site->boxMin.z, p.z)};
        site->boxMax = Vec3d{std::fmax(site->boxMax.x, p.x), std::fmax(site->boxMax.y, p.y),
                             std::fmax(site->boxMax.z, p.z)};
    }
    LevelExpression_Compile(&site->active, task);
}

// The expression's value latches the site on: its whole part's low 8 bits not 0.
bool C4Area_ExpressionOn(C4BombArea* site) {
    if (site->active.expanded == nullptr || site->active.expanded[0] == '\0') return false;
    const double value = LevelExpression_Evaluate(&site->active, &site->task);
    if (!std::isfinite(value)) return false;
    return std::fmod(std::trunc(value), 256.0) != 0.0;
}

// The bomb's explode flag (a task that is no bomb has none).
bool C4Area_ExplodeFlag(QTask* task) {
    const Bomb* bomb = Bomb_FromTask(task);
    return bomb != nullptr && bomb->explode.isExplode != 0;
}

// The held weapon is the C4 (its id compared over 17 bytes).
bool C4Area_HoldsC4(WeaponHandler* handler) {
    const WeaponType* held = WeaponHandler_GetActiveWeaponType(handler);
    return held != nullptr && std::strncmp(held->weaponId, C4AREA_C4_ID, C4AREA_ID_COMPARE) == 0;
}

// The player's client is not on the attacking team of the mission.
bool C4Area_IsDefender(HumanPlayer* p) {
    QTask* human = reinterpret_cast<QTask*>(&p->human);
    return NetworkClient_GetTeamOfHuman(human) != NetworkMission_GetAttackingTeam();
}

// The end of the activity at the site, told to the server: ACTI with action 0.
void C4Area_SendEnd(C4BombArea* site) {
    int32_t index = LevelQTaskID_Find(&site->task);
    const int32_t client = NetManager_GetLocalClientID(nullptr);
    const NetActivateMessage message{NetManager_GetNetTime(), 0, index, client, 0};
    uint8_t bytes[NETMSG_ACTI_BYTES];
    if (NetActivate_Write(&message, bytes, NETMSG_ACTI_BYTES) == NETMSG_ACTI_BYTES) {
        NetManager_SendMessage(bytes, NETMSG_ACTI_BYTES, client, 0, NETMESSAGE_GUARANTEED);
        c4area_stats.notices++;
    }
}

/*
C4Area_Run: children first; the explode flag seen; the expression latches
the site on; for the local player inside it on the ground with a C4 among
his weapons: Activate with another weapon asks for the C4, and the site is
offered with the C4 armed to Activate. With a live bomb a defender within
2 m is offered the site and starts defusing while Activate is held; once
the bomb went off the site lets go of it and tells the server.
*/
void C4Area_Run(QTask* task, void*) {
    C4BombArea* site = C4Area_Of(task);
    EditorRigidObj_RunChildren(task);
    QTask* bomb = C4BombArea_GetBomb(site);
    if (bomb != nullptr && !site->bombDisarmed) {
        if (C4Area_ExplodeFlag(bomb)) site->bombExploded = 1;
    }
    if (C4Area_ExpressionOn(site)) site->isActive = 1;
    HumanPlayer* p = HumanPlayer_GetLocal();
    if (p == nullptr || !site->isActive) return;
    Human* h = &p->human;
    site->isInside = C4BombArea_IsInside(site, Human_GetPosition(h)) ? 1 : 0;
    WeaponHandler* handler = h->pWeaponHandler;
    const bool onGround = (h->State.bStateSignal & HPSIGNAL_ON_GROUND) != 0;
    if (site->isInside && onGround && handler != nullptr &&
        WeaponHandler_FindWeaponByCategory(handler, nullptr, WEAPONCATEGORY_C4) != nullptr) {
        if (!C4Area_HoldsC4(handler) && h->avChannel[HPCHANNEL_ACTIVATE] != 0.0f) {
            if (const WeaponType* c4 = WeaponType_GetFromIDText(C4AREA_C4_ID)) {
                p->nChangeWeaponID = c4->id;
                c4area_stats.requests++;
            }
        }
        ActionMenu_SetAction(task, 0, nullptr);
        c4area_stats.offers++;
        p->weaponValues[HPWEAPON_C4_ACTIVATE] = 1;
    }
    bomb = C4BombArea_GetBomb(site);
    if (bomb == nullptr || site->bombDisarmed) return;
    if (Game_GetMode() == 1 && C4Area_IsDefender(p)) {
        Vec3d centre{};
        BoneObj_GetCentreWorld(&h->bone, &centre);
        const Vec3d& at = site->placement.position;
        const double dx = centre.x - at.x, dy = centre.y - at.y, dz = centre.z - at.z;
        if (dx * dx + dy * dy + dz * dz <= C4_DEFUSE_REACH * C4_DEFUSE_REACH) {
            ActionMenu_SetAction(task, 0, nullptr);
            c4area_stats.offers++;
            if (h->avChannel[HPCHANNEL_ACTIVATE] != 0.0f &&
                h->State.nStateState != HPSTATE_C4) {
                C4BombArea_StartC4State(site, p);
            }
        }
    }
    if (site->bombExploded) {
        if (site->bombRef != nullptr) Task_ReleaseRef(site->bombRef);
        site->bombRef = nullptr;
        site->bomb = nullptr;
        if (!site->actiSent && Game_GetMode() == 1) C4Area_SendEnd(site);
        site->actiSent = 1;
    }
}

void C4Area_DrawActionItem(QTask*, void* data) {
    if (data == nullptr) return;
    ActionMenu_DrawActionItem(ActionMenu_GetActionSprite(ACTIVATE_TYPE_BOMB_SITE),
                              static_cast<ActionItemDrawRecord*>(data));
}

// UpdateSoundParameterList: the bomb's place, no channels.
void C4Area_SoundParameters(QTask* task, void* data) {
    C4BombArea* site = C4Area_Of(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr || C4BombArea_GetBomb(site) == nullptr) return;
    answer->position = &site->placement.position;
    answer->orientation = site->placement.orientation.m;
    answer->channels = nullptr;
}

}  // namespace

/*
BombPlacement_Write

The 136 bytes field by field, little-endian; the model name never runs
past its 36 bytes and always ends in a zero.
*/
void BombPlacement_Write(const BombPlacement* placement, uint8_t out[BOMBPLACEMENT_BYTES]) {
    std::memset(out, 0, BOMBPLACEMENT_BYTES);
    Byte_WriteU32LE(out + 0, BOMBPLACEMENT_CODE);
    Byte_WriteU32LE(out + 4, uint32_t(placement->netStep));
    Byte_WriteU32LE(out + 8, uint32_t(placement->clientId));
    Byte_WriteU32LE(out + 12, uint32_t(placement->siteLevelId));
    Byte_WriteU32LE(out + 16, uint32_t(placement->defuse));
    for (int32_t i = 0; i < BOMBPLACEMENT_MODEL_SIZE - 1 && placement->model[i] != '\0'; i++) {
        out[20 + i] = uint8_t(placement->model[i]);
    }
    Byte_WriteF64LE(out + 56, placement->position.x);
    Byte_WriteF64LE(out + 64, placement->position.y);
    Byte_WriteF64LE(out + 72, placement->position.z);
    for (int i = 0; i < 9; i++) {
        Byte_WriteF32LE(out + 80 + 4 * i, placement->orientation.m[i]);
    }
    Byte_WriteU32LE(out + 116, uint32_t(placement->orientation.counter));
    Byte_WriteF32LE(out + 120, placement->armTime);
    Byte_WriteF32LE(out + 124, placement->explodeTime);
    Byte_WriteF32LE(out + 128, placement->explosionRadius);
    Byte_WriteF32LE(out + 132, placement->falloffRadius);
}

/*
BombPlacement_Read

The reverse of the writer, for bytes from the wire: too short or another
code is refused; the name is cut at its 36th byte.
*/
bool BombPlacement_Read(const uint8_t* bytes, int32_t size, BombPlacement* placement) {
    if (bytes == nullptr || placement == nullptr || size < BOMBPLACEMENT_BYTES ||
        Byte_ReadU32LE(bytes) != BOMBPLACEMENT_CODE) {
        return false;
    }
    BombPlacement p{};
    p.netStep = int32_t(Byte_ReadU32LE(bytes + 4));
    p.clientId = int32_t(Byte_ReadU32LE(bytes + 8));
    p.siteLevelId = int32_t(Byte_ReadU32LE(bytes + 12));
    p.defuse = int32_t(Byte_ReadU32LE(bytes + 16));
    std::memcpy(p.model, bytes + 20, BOMBPLACEMENT_MODEL_SIZE);
    p.model[BOMBPLACEMENT_MODEL_SIZE - 1] = '\0';
    p.position = Vec3d{Byte_ReadF64LE(bytes + 56), Byte_ReadF64LE(bytes + 64), Byte_ReadF64LE(bytes + 72)};
    for (int i = 0; i < 9; i++) p.orientation.m[i] = Byte_ReadF32LE(bytes + 80 + 4 * i);
    p.orientation.counter = Math_ClampFileCounter(int32_t(Byte_ReadU32LE(bytes + 116)));
    p.armTime = Byte_ReadF32LE(bytes + 120);
    p.explodeTime = Byte_ReadF32LE(bytes + 124);
    p.explosionRadius = Byte_ReadF32LE(bytes + 128);
    p.falloffRadius = Byte_ReadF32LE(bytes + 132);
    *placement = p;
    return true;
}

void C4BombArea_Register() {
    const uint16_t parent = EditorRigidObj_Type != QTASK_TYPE_UNDEFINED ? EditorRigidObj_Type : QTask_GetTypeID();
    C4BombArea_Type = TaskType_Create(0, int32_t(sizeof(C4BombArea)), "C4BombArea", parent);
    const uint16_t t = C4BombArea_Type;
    TaskType_SetAllowSaveAll(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, C4Area_Create);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, C4Area_Delete);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, C4Area_Run);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), C4Area_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), C4Area_UpdateInternalData);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), C4Area_RegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), C4Area_RemoveSymbols);
    if (DrawActionItem_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DrawActionItem_Event, C4Area_DrawActionItem);
    if (Activate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, Activate_Event, QTask_Nothing);
    if (UpdateSoundParameterList_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, UpdateSoundParameterList_Event, C4Area_SoundParameters);
    }
    ParamList* list = ParamList_Create(4);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(C4BombArea, position)),
                  C4AREA_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(C4BombArea, orientation)),
                  C4AREA_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Dimensions", ParamType_GetReal32x3(), int(offsetof(C4BombArea, dimensions)),
                  C4AREA_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Active Expression", ParamType_GetVarString(),
                  int(offsetof(C4BombArea, active) + offsetof(LevelExpression, source)), C4AREA_PARAM_FLAGS, nullptr);
    c4area_params = list;
    Script_RegisterIntConstant("TASKTYPE_C4BOMBAREA", C4BombArea_Type);
}

void C4BombArea_Unregister() {
    Script_RemoveSymbol("TASKTYPE_C4BOMBAREA");
    ParamList_Free(c4area_params);
    c4area_params = nullptr;
    TaskType_DeleteAndClear(&C4BombArea_Type);
}

C4BombArea* C4BombArea_FromTask(QTask* task) {
    if (task == nullptr || C4BombArea_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, C4BombArea_Type)) {
        return nullptr;
    }
    return reinterpret_cast<C4BombArea*>(task);
}

/*
C4BombArea_IsInside: the offset from the site's position taken along its
three axes, each within its half edge (the boundary counts).
*/
bool C4BombArea_IsInside(const C4BombArea* site, const Vec3d* position) {
    if (site == nullptr || position == nullptr) return false;
    const Vec3d d{position->x - site->position.x, position->y - site->position.y, position->z - site->position.z};
    for (int axis = 0; axis < 3; axis++) {
        const Vec3d a = C4Area_Axis(site->orientation, axis);
        const double along = d.x * a.x + d.y * a.y + d.z * a.z;
        if (!(std::fabs(along) <= double(site->half[axis]))) return false;
    }
    return true;
}

C4BombArea* C4BombArea_First() { return C4Area_SiteOf(List_Head(C4Area_List())); }

C4BombArea* C4BombArea_Next(const C4BombArea* site) {
    if (site == nullptr || site->node == nullptr) return nullptr;
    return C4Area_SiteOf(site->node->ptNext);
}

C4BombArea* C4BombArea_FindPlayerSite() {
    for (C4BombArea* s = C4BombArea_First(); s != nullptr; s = C4BombArea_Next(s)) {
        if (s->isInside) return s;
    }
    return nullptr;
}

C4BombArea* C4BombArea_FindContaining(const Vec3d* position) {
    for (C4BombArea* s = C4BombArea_First(); s != nullptr; s = C4BombArea_Next(s)) {
        if (C4BombArea_IsInside(s, position)) return s;
    }
    return nullptr;
}

/*
C4BombArea_GetBomb: the site follows its bomb by reference, so a bomb
deleted by other means (a cut-scene) reads as none.
*/
QTask* C4BombArea_GetBomb(C4BombArea* site) {
    if (site == nullptr) return nullptr;
    if (site->bombRef != nullptr) {
        QTask* bomb = QTaskRef_GetTask(site->bombRef);
        if (bomb == nullptr) {
            Task_ReleaseRef(site->bombRef);
            site->bombRef = nullptr;
        }
        site->bomb = bomb;
    }
    return site->bomb;
}

bool C4BombArea_IsBombLive(C4BombArea* site) {
    return C4BombArea_GetBomb(site) != nullptr && !site->bombExploded && !site->bombDisarmed;
}

bool C4BombArea_IsAnyBombUsed() {
    for (C4BombArea* s = C4BombArea_First(); s != nullptr; s = C4BombArea_Next(s)) {
        if (C4BombArea_GetBomb(s) != nullptr || s->bombExploded || s->bombDisarmed) return true;
    }
    return false;
}

void C4BombArea_SetInUse(C4BombArea* site) {
    if (site != nullptr) site->inUse = 1;
}

void C4BombArea_ClearInUse(C4BombArea* site) {
    if (site != nullptr && C4BombArea_GetBomb(site) == nullptr) site->inUse = 0;
}

/*
C4BombArea_PlaceBombAt: one bomb a site; it keeps the placement and the
tick sound under the bomb. A full bomb list places nothing.
*/
QTask* C4BombArea_PlaceBombAt(C4BombArea* site, const BombPlacement* placement) {
    if (site == nullptr || placement == nullptr || C4BombArea_GetBomb(site) != nullptr) return nullptr;
    char model[BOMBPLACEMENT_MODEL_SIZE];
    std::memcpy(model, placement->model, sizeof(model));
    model[sizeof(model) - 1] = '\0';
    QTask* parent = Level_GetCurrent();
    QTask* bomb = Bomb_Create(parent != nullptr ? parent : QTask_WalkTop(), &placement->position,
                              &placement->orientation, model, placement->armTime, placement->explodeTime,
                              placement->explosionRadius, placement->falloffRadius, -1.0f, 0);
    if (bomb == nullptr) return nullptr;
    site->bomb = bomb;
    site->bombRef = Task_NewRef(bomb);
    site->placement = *placement;
    site->placement.model[BOMBPLACEMENT_MODEL_SIZE - 1] = '\0';
    site->actiSent = 0;
    if (QTask* tick = SoundDef_CreateInstance(C4AREA_TICK_SOUND, bomb)) {
        Bomb_SetTickSound(bomb, tick);
    }
    return bomb;
}

QTask* C4BombArea_PlaceBomb(const BombPlacement* placement) {
    if (placement == nullptr) return nullptr;
    C4BombArea* site = C4BombArea_FindContaining(&placement->position);
    if (site == nullptr) {
        // No box holds it: the last site of the list.
        for (C4BombArea* s = C4BombArea_First(); s != nullptr; s = C4BombArea_Next(s)) site = s;
    }
    return C4BombArea_PlaceBombAt(site, placement);
}

void C4BombArea_Disarm(C4BombArea* site) {
    if (site == nullptr) return;
    site->bombDisarmed = 1;
    QTask* task = C4BombArea_GetBomb(site);
    Bomb* bomb = Bomb_FromTask(task);
    if (bomb == nullptr) return;
    Task_DeleteRef(&bomb->tickSound);
    Bomb_Disarm(task);
    bomb->isArmed = 0;
    bomb->nTimeBeforeArm = C4_DISARMED_ARM_STEPS;
}

/*
C4BombArea_StartC4State: the view's zoom reset, the site the target and
the object in use, activation locked without the button check, and the
movement machine in state 43, which plants or defuses by the site's bomb.
*/
void C4BombArea_StartC4State(C4BombArea* site, HumanPlayer* player) {
    if (site == nullptr || player == nullptr) return;
    Human* h = &player->human;
    HumanPlayer_ResetViewZoom(player);
    Human_SetActivationTarget(h, &site->task);
    Human_SetActivatedObject(h, &site->task);
    h->isLockActivate = 1;
    h->isCheckActivateButton = 0;
    h->nActivateTime = 0;
    StateRecord_SetState(&h->State, reinterpret_cast<QTask*>(h), HPSTATE_C4);
    c4area_stats.starts++;
}

const C4BombAreaStats* C4BombArea_GetStats() { return &c4area_stats; }
void C4BombArea_ResetStats() { c4area_stats = C4BombAreaStats{}; }
