// Humans: the HumanPlayer task type. Registration with its handlers, lists,
// natives, constants, consoles and area criterion; the one local player;
// the player settings and the two hit tables; the weapon cycle and
// ammunition limit lists; creation, deletion, the saved state and its
// restoring; the visibility parameters; the save requests and the setters
// the player's states and the map computer use.
#include "humans/humanplayer.h"
#include "game/computerobject.h"
#include "humans/playerdamage.h"
#include "humans/playerstatus.h"
#include "humans/playerweapon.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "core/serialize.h"
#include "game/computer.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/server.h"
#include "net/networkclient.h"
#include "menus/actionmenu.h"
#include "game/savegame.h"
#include "humans/humanview.h"
#include "humans/human.h"
#include "humans/playeractivation.h"
#include "humans/humanplayerinput.h"
#include "menus/config.h"
#include "net/networkcommand.h"
#include "objects/levelobjects.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"

// Defines the task type of the player's human and holds the module state behind it: one local
// player, the settings, two hit tables, and the weapon cycle and ammunition limit lists.
// HumanPlayer_Register creates the type, its parameter lists and the global natives, and
// HumanPlayer_Unregister takes them down again. Creating an instance starts the movement and
// weapon-handling machines and binds the instance natives; deletion undoes this. A restored saved
// state restarts both machines in a plain pose. Natives and queries find the player through
// humanplayer_local or through level slot 0, so both need a NULL check.
uint16_t HumanPlayer_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t HUMANPLAYER_PARAM_FLAGS = 7;
constexpr uint8_t HUMANPLAYER_PARAM_EDITOR_ONLY = 6;
constexpr uint32_t HUMANPLAYER_CLASS_FLAG = 1;
// The number passed when the Human object list is extended. HumanPlayer_BuildObjectList adds
// exactly seven entries, so a new object parameter needs this raised as well.
constexpr int HUMANPLAYER_OBJECT_EXTRA = 7;
// The number passed when the Human saved list is extended. HumanPlayer_BuildSavedList adds 68
// entries: the Action record, 55 named fields, the tStateContext array and 11 tail fields. That
// leaves four of the 72 for new saved fields.
constexpr int HUMANPLAYER_SAVED_EXTRA = 72;
constexpr int HUMANPLAYER_WEAPON_ID_SIZE = 32;
constexpr int32_t HUMANPLAYER_MAX_LEVEL_ID = 4095;
constexpr int32_t HUMANPLAYER_LOCAL_LEVEL_ID = 0;

// --- Module state ---------------------------------------------------------------------
HumanPlayer* humanplayer_local;
HumanPlayerSettings humanplayer_settings;
HumanHitTable humanplayer_singleTable;
HumanHitTable humanplayer_multiTable;
// Only the first humanplayer_weaponCycleCount entries are valid. Redefining the list resets the
// count and leaves old ids behind it, so read through HumanPlayer_GetWeaponCycle, which checks the
// index against the count.
int32_t humanplayer_weaponCycle[HUMANPLAYER_LIST_MAX];
int32_t humanplayer_weaponCycleCount;
HumanPlayerAmmoLimit humanplayer_ammoLimits[HUMANPLAYER_LIST_MAX];
int32_t humanplayer_ammoLimitCount;
ParamList* humanplayer_params;
// Describes the fields of the nested Action record. The saved list is built with a pointer to it,
// so it is kept for as long as that list and freed after it.
ParamList* humanplayer_actionParams;
ParamList* humanplayer_savedParams;
// A negative number means that no console is allocated. HumanPlayer_Unregister tests for this
// before it frees the console and puts -1 back, so a second call frees nothing.
int32_t humanplayer_console = -1;
int32_t humanplayer_logConsole = -1;
// Zero means that the area criterion is not registered; HumanPlayer_Unregister removes the
// criterion only when this is nonzero.
uint32_t humanplayer_criteriaBit;
uint16_t humanplayer_smokeDamageEvent = QTASK_EVENT_UNDEFINED;
uint16_t humanplayer_drawComputerObjectEvent = QTASK_EVENT_UNDEFINED;

// HumanPlayer_Unregister removes exactly these names. A native added in HumanPlayer_Register has
// to be listed here too, or its symbol would outlive the type.
const char* const humanplayer_globalNatives[] = {
    "DefineHumanPlayerWeaponCycle",     "DefineHumanPlayerAmmoLimit",      "HumanPlayer_isInPlay",
    "HumanPlayer_isDead",               "HumanPlayer_DisableAllWeapons",   "HumanPlayer_EnableWeapon",
    "updatestats",                      "HumanPlayer_GetPrimaryWeaponModel", "HumanPlayer_GetPrimaryWeaponID",
};
// These names get the player as their context when an instance is created. A further instance
// native has to be added in three places: its registration in HumanPlayer_RegisterInstanceNatives,
// this array, and the names removed in HumanPlayer_DeleteHandler.
const char* const humanplayer_instanceNatives[] = {"HumanPlayer_Activate", "HumanPlayer_LockActivate"};

HumanPlayer* AsPlayer(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* PlayerTask(HumanPlayer* player) { return &player->human.bone.model.base.obj.task; }
bool HumanPlayer_IsNetworkGame() { return Game_GetMode() == 1; }

// The player in level slot 0, or NULL when the slot is empty or holds another type.
HumanPlayer* HumanPlayer_InLevelSlot() {
    QTask* task = LevelQTaskID_GetTask(HUMANPLAYER_LOCAL_LEVEL_ID);
    return HumanPlayer_IsHumanPlayer(task) ? AsPlayer(task) : nullptr;
}

// Clears the caller's pointer after the release, so the same field can be released again, for
// example on restoring a saved state and later on deletion, without touching a reference that is
// gone.
void HumanPlayer_ReleaseRef(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

// --- Hit tables ------------------------------------------------------------------------
/*
HumanPlayer_FillHitTables: the tables before any configuration. Each row
group shares its hit-reaction words: the first four and the last seven name
the group's standing hit animation kind, the middle three the standing
death; both tables hold the same words and differ in their multipliers.
*/
void HumanPlayer_FillHitTables() {
    // Covers the body parts first to last, both included. The multipliers are indexed by part
    // minus first, so a group can hold at most four parts. Parts 12 to 15 use all four, and part
    // 13 takes index 1: 1.0 in single player and 4.0 in multiplayer.
    struct Group {
        int first, last;
        float single[4];
        float multi[4];
        int32_t hitKind;
    };
    // The six groups cover parts 0 to 16 without a gap or an overlap. A multiplier left out of a
    // list is 0, so widening a range without adding its value would make hits on the new part
    // carry a multiplier of 0.
    const Group groups[] = {
        {0, 2, {0.5f, 0.75f, 1.0f}, {0.8f, 0.6f, 1.5f}, 58},
        {3, 5, {0.5f, 0.75f, 1.0f}, {0.8f, 0.6f, 0.6f}, 61},
        {6, 8, {0.5f, 0.75f, 1.0f}, {0.8f, 0.6f, 1.5f}, 62},
        {9, 11, {0.5f, 0.75f, 1.0f}, {0.8f, 0.6f, 0.6f}, 63},
        {12, 15, {1.0f, 1.0f, 1.0f, 1.0f}, {2.0f, 4.0f, 2.0f, 4.0f}, 64},
        {16, 16, {100.0f}, {100.0f}, 64},
    };
    constexpr int32_t deathKind = 59;
    for (const Group& g : groups) {
        for (int part = g.first; part <= g.last; part++) {
            // One pass fills the same row in both tables, so the reaction words cannot drift
            // apart. The table's address decides which multiplier column is read.
            for (HumanHitTable* table : {&humanplayer_singleTable, &humanplayer_multiTable}) {
                HumanHitRow& row = table->rows[part];
                row.multiplier = table == &humanplayer_singleTable ? g.single[part - g.first] : g.multi[part - g.first];
                for (int w = 0; w < HUMAN_HIT_REACTION_WORDS; w++) {
                    // Words are numbered from 1: words 5 to 7 are indices 4 to 6.
                    row.reactions[w] = (w >= 4 && w <= 6) ? deathKind : g.hitKind;
                }
            }
        }
    }
}

// --- Script natives ----------------------------------------------------------------------
/*
HumanPlayer_DefineWeaponCycle: empties the list, then appends each argument
as an integer. The list holds 64 ids: further ones are dropped with a
warning naming how many were given.
*/
ScriptValue* HumanPlayer_DefineWeaponCycle(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    const int count = Script_GetArgCount(call);
    // The count is reset before any argument is read, so a call without arguments simply empties
    // the list.
    humanplayer_weaponCycleCount = 0;
    for (int i = 0; i < count && i < HUMANPLAYER_LIST_MAX; i++) {
        humanplayer_weaponCycle[humanplayer_weaponCycleCount++] = Script_GetIntArg(i, call);
    }
    if (count > HUMANPLAYER_LIST_MAX) {
        PC_Warning("DefineHumanPlayerWeaponCycle: %d weapon ids given, only the first %d kept\n", count,
                   HUMANPLAYER_LIST_MAX);
    }
    return Script_SetIntValue(result, 1);
}

/*
HumanPlayer_DefineAmmoLimit: empties the list, then appends the pairs (ammo
id, limit) in order. A last id without its limit is ignored; more than 64
pairs are dropped with a warning.
*/
ScriptValue* HumanPlayer_DefineAmmoLimit(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    const int count = Script_GetArgCount(call);
    // Integer division drops an unpaired last id. Five arguments give two pairs, from arguments 0
    // to 3; argument 4 is left unread and causes the warning about the odd count below.
    const int pairs = count / 2;
    humanplayer_ammoLimitCount = 0;
    for (int i = 0; i < pairs && i < HUMANPLAYER_LIST_MAX; i++) {
        HumanPlayerAmmoLimit& entry = humanplayer_ammoLimits[humanplayer_ammoLimitCount++];
        entry.ammoId = Script_GetIntArg(2 * i, call);
        entry.limit = Script_GetIntArg(2 * i + 1, call);
    }
    if (pairs > HUMANPLAYER_LIST_MAX) {
        PC_Warning("DefineHumanPlayerAmmoLimit: %d pairs given, only the first %d kept\n", pairs,
                   HUMANPLAYER_LIST_MAX);
    }
    if (count % 2 != 0) {
        PC_Warning("DefineHumanPlayerAmmoLimit: the last ammo id has no limit\n");
    }
    return Script_SetIntValue(result, 1);
}

ScriptValue* HumanPlayer_IsInPlayNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, HumanPlayer_IsInPlay() ? 1 : 0);
}

ScriptValue* HumanPlayer_IsDeadNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, HumanPlayer_IsDead() ? 1 : 0);
}

// The numeric value of a script constant (a weapon id), -1 when it is not defined.
int32_t HumanPlayer_ConstantValue(const char* name) {
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol(name, &symbol)) {
        return -1;
    }
    return Script_EvalIntText(name);
}

/*
HumanPlayer_DisableAllWeapons: the player in level slot 0 loses every
weapon and all ammunition and holds the knife, without ammunition.
*/
ScriptValue* HumanPlayer_DisableAllWeapons(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    // The script reaches whatever player holds level slot 0, with no context needed. An empty
    // slot, another task type there or a player without a weapon handler makes the call do
    // nothing.
    HumanPlayer* player = HumanPlayer_InLevelSlot();
    if (player != nullptr && player->human.pWeaponHandler != nullptr) {
        WeaponHandler* handler = player->human.pWeaponHandler;
        // Everything is taken away before the knife is given and activated. In the other order the
        // knife would be taken along with the rest and there would be nothing to hold.
        WeaponHandler_TakeAllWeapons(handler);
        WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 0);
        WeaponHandler_Activate(handler, "WEAPON_ID_KNIFE", 1);
        player->eCurrentUpperBody = 0;
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* HumanPlayer_EnableWeapon(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    HumanPlayer* player = HumanPlayer_InLevelSlot();
    if (player != nullptr && player->human.pWeaponHandler != nullptr && Script_GetArgCount(call) >= 1) {
        char id[HUMANPLAYER_WEAPON_ID_SIZE] = {};
        Script_GetStringArg(0, call, id, sizeof(id));
        // An argument that reads as empty text gives nothing. The id is expected as text here,
        // unlike in Human_AddWeapon, which also accepts the number of the weapon's constant.
        if (id[0] != '\0') {
            WeaponHandler_GiveWeapon(player->human.pWeaponHandler, id, 1);
        }
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* HumanPlayer_UpdateStats(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    int32_t timeSends = 0;
    int32_t diffSends = 0;
    // The two counters start at 0 in case they are left unwritten. The text goes out as the result
    // of the network command, while the script value itself stays empty.
    HumanPlayerInput_GetLocalSendCounts(&timeSends, &diffSends);
    char text[96];
    std::snprintf(text, sizeof(text), "#time-sends=%d, #diff-sends=%d", timeSends, diffSends);
    NetworkCommand_SetResultText(text);
    return Script_SetEmptyValue(result);
}

ScriptValue* HumanPlayer_GetPrimaryWeaponModel(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const WeaponType* weapon = HumanPlayer_GetPrimaryWeapon();
    // A missing weapon gives an empty string, so the script receives a string value in either
    // case.
    return Script_SetStringValue(result, weapon != nullptr ? weapon->fixedModel : "");
}

ScriptValue* HumanPlayer_GetPrimaryWeaponID(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const WeaponType* weapon = HumanPlayer_GetPrimaryWeapon();
    return Script_SetStringValue(result, weapon != nullptr ? weapon->weaponId : "");
}

/*
HumanPlayer_ActivateNative: the player's activation of an object by level
task id (ids outside 0..4095, empty slots and objects without an
activation type are ignored there).
*/
ScriptValue* HumanPlayer_ActivateNative(ScriptValue* result, uintptr_t context, ScriptCallContext* call) {
    // The context is the instance that HumanPlayer_RegisterInstanceNatives stored with the symbol.
    // The delete handler removes the symbol together with the local player, which keeps this
    // pointer from being used after the instance is gone.
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(context);
    if (player != nullptr && Script_GetArgCount(call) >= 1) {
        HumanPlayer_ActivateByLevelId(player, Script_GetIntArg(0, call));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* HumanPlayer_LockActivateNative(ScriptValue* result, uintptr_t context, ScriptCallContext* call) {
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(context);
    if (player != nullptr && Script_GetArgCount(call) >= 1) {
        // Any nonzero argument is stored as 1. The flag is one of the saved fields, so a lock set
        // by a script comes back with a saved game.
        player->isPlayerActivateLocked = Script_GetIntArg(0, call) != 0 ? 1 : 0;
    }
    return Script_SetEmptyValue(result);
}

void HumanPlayer_RemoveSymbols(std::initializer_list<const char*> names) {
    // Each name is looked up before its removal, so names that were never registered or are
    // already gone are passed over. That lets the delete handler and HumanPlayer_Unregister call
    // this in any state.
    for (const char* name : names) {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(name, &symbol)) {
            Script_RemoveSymbol(name);
        }
    }
}

// --- Handlers ------------------------------------------------------------------------------
/*
HumanPlayer_SetUpMachines: the movement machine with its two double-tap
detectors and the weapon-handling machine in its ready state. A network
game starts the body waiting to be spawned, out of sight, with the
multiplayer hit table; single player starts it standing, with the share of
the configured maximum damage that the profile's difficulty allows.
*/
const StateSequenceStep humanplayer_fireTap[4] = {
    {STATESEQUENCE_ALL_SET, 0, 0x200}, {STATESEQUENCE_NONE_SET, 6, 0x200},
    {STATESEQUENCE_ALL_SET, 6, 0x200}, {STATESEQUENCE_NONE_SET, 6, 0x200}};
// Both sequences watch a single bit that must be set, clear, set and clear again, which makes two
// full taps. They differ only in the bit: 0x200 for the first and 0x80000 for this one.
const StateSequenceStep humanplayer_nextWeaponTap[4] = {
    {STATESEQUENCE_ALL_SET, 0, 0x80000}, {STATESEQUENCE_NONE_SET, 6, 0x80000},
    {STATESEQUENCE_ALL_SET, 6, 0x80000}, {STATESEQUENCE_NONE_SET, 6, 0x80000}};
const StateSequence humanplayer_sequences[2] = {{4, humanplayer_fireTap}, {4, humanplayer_nextWeaponTap}};

// Both state records keep pointers to static tables and sequences, so several instances could
// share them. The tables come from getters, and HumanPlayer_InitStateTable has run in
// HumanPlayer_Register before any instance is created. The Action machine has no leave table and
// no tap sequences.
void HumanPlayer_SetUpMachines(HumanPlayer* p) {
    Human* h = &p->human;
    int32_t start = HUMANPLAYER_STATE_STAND;
    if (HumanPlayer_IsNetworkGame()) {
        start = HUMANPLAYER_STATE_MP_WAIT;
        p->isDisplayPlayer = 0;
        h->damage.maxDamage = humanplayer_settings.maxDamage;
        h->damage.hitTable = &humanplayer_multiTable;
    } else {
        p->isDisplayPlayer = 1;
        // HumanPlayer_ComputeHealth measures damage against this maximum, so a smaller share makes
        // the same hit cost more health. Damage of 25 leaves 75 against a maximum of 100, but 50
        // against a maximum of 50. The value is fixed here; a later change of profile or settings
        // does not alter a player that already exists.
        h->damage.maxDamage = humanplayer_settings.maxDamage * HumanPlayer_DifficultyShare();
        h->damage.hitTable = &humanplayer_singleTable;
    }
    StateRecord_Init(&h->State, HumanPlayer_StateSignals, HumanPlayer_GetEnterTable(), HumanPlayer_GetLeaveTable(),
                     HUMANPLAYER_STATE_COUNT, start, humanplayer_sequences, 2);
    HumanHit_Reset(&h->damage);
    // Body part 0 is a real row of the hit tables, so "no hit yet" has to be -1. It is written
    // after HumanHit_Reset so that this value is the one that stays.
    h->damage.lastHitBodyPart = -1;
    h->pAnimKindTable = HumanPlayer_GetAnimKindTable();
    StateRecord_Init(&p->Action, HumanPlayer_ActionSignals, HumanPlayer_GetActionEnterTable(), nullptr,
                     HUMANPLAYER_ACTION_STATE_COUNT, HUMANPLAYER_ACTION_READY, nullptr, 0);
}

// The natives are registered before their context is set, because the context is attached to an
// existing symbol found by its name.
void HumanPlayer_RegisterInstanceNatives(HumanPlayer* p) {
    Script_RegisterIntFunction("HumanPlayer_Activate", HumanPlayer_ActivateNative, 1);
    Script_RegisterIntFunction("HumanPlayer_LockActivate", HumanPlayer_LockActivateNative, 1);
    for (const char* name : humanplayer_instanceNatives) {
        Script_SetSymbolContext(name, p);
    }
}

// The bounding sphere's centre lies at rootOffset from the object's position, while the body is
// filed by that position. Adding the offset's length gives a sphere around the position that
// encloses the bounding sphere however the body turns. An offset of (0, 3, 4) with a bounding
// radius of 10 gives 5 + 10 = 15.
float HumanPlayer_FilingRadius(Human* h) {
    const Vec3& c = h->bone.rootOffset;
    return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius;
}

}  // namespace

/*
=============
HumanPlayer_CreateHandler

The first player takes level id 0 when it is free and becomes the local
player; a second one, while a local player lives, marks itself for deletion
and does nothing else. The fields then take their creation values.
=============
*/
void HumanPlayer_CreateHandler(QTask* task, void* data) {
    // The id is defined before the base type's creation, so a lookup of slot 0 during that
    // creation already finds this task. A slot that is in use is left to its present holder.
    if (LevelQTaskID_GetTask(HUMANPLAYER_LOCAL_LEVEL_ID) == nullptr) {
        LevelQTaskID_Define(task, HUMANPLAYER_LOCAL_LEVEL_ID);
    }
    TaskType_CallBaseHandler(HumanPlayer_Type, QTASK_EVENT_CREATE, task, data);
    HumanPlayer* p = AsPlayer(task);
    Human* h = &p->human;
    // The instance after the Human record starts cleared.
    std::memset(reinterpret_cast<uint8_t*>(p) + sizeof(Human), 0, sizeof(HumanPlayer) - sizeof(Human));
    // This test comes after the clearing above, so a rejected player still has NULL references and
    // no compiled expression when it is deleted. As it never becomes humanplayer_local, its
    // deletion also leaves the first player's natives in place.
    if (humanplayer_local != nullptr) {
        h->isDelete = 1;
        return;
    }
    humanplayer_local = p;
    h->isGroundCollision = h->isObjectCollision = h->isRoofCollision = h->isHumanCollision = 1;
    // The identity quaternion, meaning no extra turn. The value has to be set, since four zeros
    // would not be a rotation.
    h->tUpperBodyOrientation = Quat{0.0f, 0.0f, 0.0f, 1.0f, 0};
    // A single-player body enters the cube world at once, unless the base type's creation has
    // already filed it; filing it twice is avoided. In a network game the body waits unfiled for
    // its spawn.
    if (!HumanPlayer_IsNetworkGame() && h->bone.model.world != nullptr &&
        !DynCubeObj_IsFiled(&h->bone.model.base)) {
        CubeWorld_Insert(&h->bone.model.base, &h->bone.model.base.obj.position, h->bone.model.world,
                         HumanPlayer_FilingRadius(h));
        p->isFiledInWorld = 1;
    }
    p->visibilityGamma = HUMANPLAYER_VISIBILITY_GAMMA;
    p->visibilityMinimum = HUMANPLAYER_VISIBILITY_MINIMUM;
    p->visibilityMaximum = HUMANPLAYER_VISIBILITY_MAXIMUM;
    HumanPlayer_SetUpMachines(p);
    p->nWeaponCycle = 0;
    // The clearing above left 0 in these fields, and 0 could be read as a real id or category, so
    // -1 is written explicitly.
    p->nChangeWeaponID = -1;
    p->nWeaponCategory = -1;
    // A network player counts as dead from the start, which matches its waiting state.
    // HumanPlayer_IsDead therefore answers true for it until something clears the flag.
    if (HumanPlayer_IsNetworkGame()) {
        h->isDead = 1;
    }
    HumanPlayer_RegisterInstanceNatives(p);
    if (HumanPlayer_IsNetworkGame() && h->pWeaponHandler != nullptr) {
        WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_KNIFE", 1);
    }
    if (!HumanPlayer_IsNetworkGame()) {
        const int32_t newest = Game_FindNewestSaveSlot(Config_GetActiveProfile(), Game_GetMissionID());
        // Slots are stored as slot + 1 so that 0 can mean none. Slot 0 is kept as 1, and a
        // negative search result becomes 0. HumanPlayer_GetNewestSaveSlot takes the 1 off again.
        p->newestSaveSlot = newest >= 0 ? newest + 1 : 0;
    } else {
        p->netSend.lastSendTime = -1;
    }
    p->vCrossHairDamping = 1.0f;
    // Sets up the expression that HumanPlayer_UpdateInternalDataHandler compiles from its source
    // text and HumanPlayer_DeleteHandler frees. A player rejected above never gets here and relies
    // on the cleared memory instead.
    LevelExpression_Init(&p->DisableSpottedIncrease);
}

/*
=============
HumanPlayer_DeleteHandler

The per-instance natives go, the sounds the player started are deleted,
the local player is forgotten, and the body leaves the world before its
base type's deletion; the action menu is cleared.
=============
*/
void HumanPlayer_DeleteHandler(QTask* task, void* data) {
    HumanPlayer* p = AsPlayer(task);
    Human* h = &p->human;
    // Only the registered local player takes the natives and the global pointer with it. Without
    // this test, deleting a rejected second player would cut the living one off from its scripts.
    if (humanplayer_local == p) {
        HumanPlayer_RemoveSymbols({"HumanPlayer_Activate", "HumanPlayer_LockActivate"});
        humanplayer_local = nullptr;
    }
    // The killer is another task that lives on, so just the reference is dropped. The sounds in
    // the loop below belong to this player and are deleted along with their references.
    HumanPlayer_ReleaseRef(&p->killer);
    for (QTaskRef** ref : {&p->breathingSound, &p->breathStopSound, &p->equipmentSound, &p->activitySound[0],
                           &p->activitySound[1], &p->crawlSound}) {
        Task_DeleteRef(ref);
    }
    LevelExpression_Free(&p->DisableSpottedIncrease);
    // The body has to leave the cube world while its record is still whole; otherwise the world
    // would keep a pointer to a deleted object. The test skips a body that was never filed or has
    // already been removed.
    if (h->bone.model.world != nullptr && DynCubeObj_IsFiled(&h->bone.model.base)) {
        CubeWorld_Remove(h->bone.model.world, &h->bone.model.base);
    }
    p->isFiledInWorld = 0;
    TaskType_CallBaseHandler(HumanPlayer_Type, QTASK_EVENT_DELETE, task, data);
    ActionMenu_Clear();
}

// The player's own body is put on the draw lists only while it is displayed.
void HumanPlayer_EnterHandler(QTask* task, void* data) {
    if (AsPlayer(task)->isDisplayPlayer) {
        TaskType_CallBaseHandler(HumanPlayer_Type, QTASK_EVENT_ENTER, task, data);
    }
}

// The event's data is the address of the caller's list pointer. The list remains the module's
// property and is freed in HumanPlayer_Unregister, so callers must not free it.
void HumanPlayer_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = humanplayer_params; }

void HumanPlayer_GetSerializeParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanplayer_savedParams;
}

/*
=============
HumanPlayer_UpdateInternalDataHandler

After the parameters were set: the base type's work, the view bound as the
local player's, the visibility parameters (the reset button restores their
defaults; a maximum below the minimum is raised to it), the spine
callbacks on the model's spine bones and the compiled expression.
=============
*/
void HumanPlayer_UpdateInternalDataHandler(QTask* task, void* data) {
    // The base type runs first because the steps below read the view, the model and the bone
    // numbers of the Human part, and these should already reflect the new parameters.
    TaskType_CallBaseHandler(HumanPlayer_Type, Param_GetUpdateInternalDataEvent(), task, data);
    HumanPlayer* p = AsPlayer(task);
    Human* h = &p->human;
    if (h->pHumanView != nullptr) {
        HumanView_Attach(reinterpret_cast<HumanView*>(h->pHumanView));
    }
    HumanPlayer_UpdateVisibilityParameters(p);
    if (h->bone.model.model != nullptr) {
        const struct {
            int32_t bone;
            BoneCallback callback;
        } spine[3] = {{h->anim.nLowerBodyBone, HumanPlayer_BendSpineLow},
                      {h->anim.nUpperBodyBone, HumanPlayer_BendSpineMid},
                      {h->anim.nShouldersBone, HumanPlayer_BendSpineHigh}};
        for (const auto& s : spine) {
            // A negative bone number means that the model has no such bone, and its callback is
            // skipped. The other spine bones still get theirs.
            if (s.bone >= 0) {
                BoneObj_SetBoneCallback(s.bone, &h->bone, s.callback);
            }
        }
    }
    LevelExpression_Compile(&p->DisableSpottedIncrease, task);
}

void HumanPlayer_UpdateVisibilityParameters(HumanPlayer* p) {
    // The button flag is cleared once it has been acted on; left set, it would overwrite every
    // later edit with the defaults.
    if (p->resetVisibility) {
        p->visibilityGamma = HUMANPLAYER_VISIBILITY_GAMMA;
        p->visibilityMinimum = HUMANPLAYER_VISIBILITY_MINIMUM;
        p->visibilityMaximum = HUMANPLAYER_VISIBILITY_MAXIMUM;
        p->resetVisibility = 0;
    }
    // The two limits are separate parameters with the same range of 0.01 to 1.0, so they can be
    // entered crossed. A minimum of 0.5 with a maximum of 0.2 ends with both at 0.5. The check
    // also covers values just restored by the reset.
    if (p->visibilityMaximum < p->visibilityMinimum) {
        p->visibilityMaximum = p->visibilityMinimum;
    }
}

void HumanPlayer_UpdateInternalDataAfterLoadHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(HumanPlayer_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), task, data);
    // The player takes no HumanUpdateAfterCarryover of its own: its Weapon
    // text equips it here, once its file has been read.
    Human_AfterCarryoverHandler(task, data);
}

/*
=============
HumanPlayer_DynCubeObjRemoveHandler

The map computer closes; a body filed in the world leaves it through the
base type.
=============
*/
void HumanPlayer_DynCubeObjRemoveHandler(QTask* task, void* data) {
    HumanPlayer* p = AsPlayer(task);
    // The map computer is closed even when the body is not filed, since closing it does not depend
    // on the cube world. The base handler is reached only for a filed body, so a repeated removal
    // has no effect on the world.
    Computer_CloseOpen();
    if (DynCubeObj_IsFiled(&p->human.bone.model.base)) {
        p->isFiledInWorld = 0;
        TaskType_CallBaseHandler(HumanPlayer_Type, DynCubeObjRemove_Event, task, data);
    }
}

// The weapon handler's and the view's states, then the body's.
void HumanPlayer_SerializeHandler(QTask* task, void* data) {
    HumanPlayer* p = AsPlayer(task);
    SerializeWriter* writer = static_cast<SerializeWriter*>(data);
    // Without a writer the nested states of the weapon handler and the view are skipped, but the
    // base type still receives the event.
    if (writer != nullptr) {
        if (p->human.pWeaponHandler != nullptr) {
            Serialize_WriteTaskState(writer, &p->human.pWeaponHandler->header, task);
        }
        if (p->human.pHumanView != nullptr) {
            Serialize_WriteTaskState(writer, p->human.pHumanView, task);
        }
    }
    TaskType_CallBaseHandler(HumanPlayer_Type, Serialize_GetSerializeEvent(), task, data);
}

/*
=============
HumanPlayer_DeSerializeHandler

After a saved state was read into the instance: zoom ends, the body's
transient movement is cleared, its bones are made again, the held weapon is
drawn again (binoculars and the thermal viewer give way to the primary
weapon), and both machines restart: the weapon-handling one ready, the
movement one in the pose the body was saved in.
=============
*/
void HumanPlayer_DeSerializeHandler(QTask* task, void* data) {
    HumanPlayer* p = AsPlayer(task);
    Human* h = &p->human;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler != nullptr) {
        WeaponHandler_SetZoom(handler, 0);
    }
    // These fields are cleared before the base type's restoring runs, so nothing from the moment
    // before loading is carried into it. The fields reset after that call are ones whose restored
    // values must not stay in effect.
    HumanPlayer_ReleaseRef(&h->activatedObject);
    p->returnWeapon = nullptr;
    h->isShadow = 0;
    TaskType_CallBaseHandler(HumanPlayer_Type, Serialize_GetDeSerializeEvent(), task, data);
    // This flag is part of the saved list, so a state saved while it was set would bring it back.
    // Clearing it after the base handler stops the restored player from leaving a computer it is
    // not using.
    p->isQuitComputer = 0;
    h->isLockOrientation = 0;
    p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
    if (h->bone.model.model != nullptr) {
        // The bone data is freed and allocated anew, so poses left from before the load do not
        // carry over into the restored body.
        BoneObj_FreeBoneData(&h->bone);
        BoneObj_AllocBoneData(&h->bone);
    }
    if (handler != nullptr) {
        // The handler's objects are deleted first and the weapon is then activated again from its
        // type, which recreates what the player holds. The active type is still read from the
        // handler after its objects are gone.
        WeaponHandler_DeleteObjects(handler);
        if (WeaponType* held = WeaponHandler_GetActiveWeaponType(handler)) {
            if (held->category == WEAPONCATEGORY_BINOCULARS || held->category == WEAPONCATEGORY_THERMOCHEMICAL) {
                held = HumanPlayer_GetPrimaryWeapon();
            }
            // HumanPlayer_GetPrimaryWeapon can itself give NULL, when there is no primary weapon
            // and the knife's constant is undefined. In that case nothing is activated.
            if (held != nullptr) {
                WeaponHandler_Activate(handler, held->weaponId, 1);
            }
            p->eCurrentUpperBody = 0;
        }
    }
    HumanPlayer_ReleaseRef(&h->activationTarget);
    h->nActivateTime = 0;
    h->attachObject = nullptr;
    ActionMenu_Clear();
    StateRecord_SetState(&p->Action, task, HUMANPLAYER_ACTION_READY);
    // The pose picks the state: 1 kneels, 2 lies and any other value stands. A movement that was
    // under way when the game was saved, such as climbing, is not resumed; the machine starts from
    // the plain pose instead.
    const int32_t state = h->ePose == 1   ? HUMANPLAYER_STATE_KNEEL
                          : h->ePose == 2 ? HUMANPLAYER_STATE_LIE
                                          : HUMANPLAYER_STATE_STAND;
    StateRecord_SetState(&h->State, task, state);
}

// --- Parameter lists ---------------------------------------------------------------------
namespace {

#define HUMANPLAYER_FIELD(field) int(offsetof(HumanPlayer, field))

void HumanPlayer_BuildObjectList() {
    ParamList* inherited = Human_GetParameterList();
    // The inherited list is copied, so adding entries here leaves Human's own list unchanged for
    // other humans. Without an inherited list a new one holds just the player's parameters.
    ParamList* l = inherited != nullptr ? ParamList_CopyExtend(inherited, HUMANPLAYER_OBJECT_EXTRA)
                                        : ParamList_Create(HUMANPLAYER_OBJECT_EXTRA);
    humanplayer_params = l;
    const uint8_t f = HUMANPLAYER_PARAM_FLAGS;
    const int r32 = ParamType_GetReal32();
    // The offset is taken in Human but used on a HumanPlayer. This works because the Human record
    // sits at the start of the instance, as the casts between task, human and player also require.
    ParamList_Add(l, "1st Person Model", ParamType_GetString16(), int(offsetof(Human, ViewModel)), f, nullptr);
    ParamList_AddRanged(l, HUMANPLAYER_FIELD(visibilityGamma), r32, "Visibility Gamma", f, 0.01, 2.0);
    ParamList_AddRanged(l, HUMANPLAYER_FIELD(visibilityMinimum), r32, "Visibility Minimum", f, 0.01, 1.0);
    ParamList_AddRanged(l, HUMANPLAYER_FIELD(visibilityMaximum), r32, "Visibility Maximum", f, 0.01, 1.0);
    ParamList_Add(l, "Reset Visibility Parameters", ParamType_GetPushButton(), HUMANPLAYER_FIELD(resetVisibility),
                  HUMANPLAYER_PARAM_EDITOR_ONLY, nullptr);
    ParamList_Add(l, "Carry over weapons from previous mission", ParamType_GetBool8(),
                  HUMANPLAYER_FIELD(isWeaponsCarryOver), f, nullptr);
    ParamList_Add(l, "DisableSpottedIncrease", ParamType_GetVarString(),
                  HUMANPLAYER_FIELD(DisableSpottedIncrease.source), f, nullptr);
}

/*
HumanPlayer_BuildSavedList: the body's saved fields, the weapon-handling
machine as a nested record, then the player's named fields in their order.
*/
void HumanPlayer_BuildSavedList() {
    ParamList* inherited = Human_GetSerializeParameterList();
    ParamList* l = inherited != nullptr ? ParamList_CopyExtend(inherited, HUMANPLAYER_SAVED_EXTRA)
                                        : ParamList_Create(HUMANPLAYER_SAVED_EXTRA);
    humanplayer_savedParams = l;
    const uint8_t f = HUMANPLAYER_PARAM_FLAGS;
    // The nested list has to be filled before it is attached to the saved list. It is kept in a
    // module variable because HumanPlayer_Unregister frees it separately.
    humanplayer_actionParams = ParamList_Create(6);
    StateRecord_AddSavedFields(humanplayer_actionParams, f);
    ParamList_AddSerializeStruct(l, "Action", HUMANPLAYER_FIELD(Action), f, humanplayer_actionParams);
    const int b8 = ParamType_GetBool8(), i32 = ParamType_GetInt32(), r32 = ParamType_GetReal32();
    struct Named {
        const char* name;
        int type;
        int offset;
    };
// Each macro makes the member's own name the name of its entry, so renaming a member also renames
// its entry in the saved state. The macro must fit the member's type: HP_B for a byte flag, HP_I
// for a 32-bit integer and HP_R for a float.
#define HP_B(field) {#field, b8, HUMANPLAYER_FIELD(field)}
#define HP_I(field) {#field, i32, HUMANPLAYER_FIELD(field)}
#define HP_R(field) {#field, r32, HUMANPLAYER_FIELD(field)}
    const Named fields[] = {
        HP_B(isLockAction), HP_B(isWalk), HP_I(nWeaponCycle), HP_I(nChangeWeaponID), HP_I(nWeaponCategory),
        HP_I(nFireType), HP_I(ePrecisionType), HP_R(vIdealModifiedPrecision), HP_R(vActualModifiedPrecision),
        HP_R(vIdealWeaponPrecision), HP_R(vActualWeaponPrecision), HP_I(eCurrentUpperBody),
        HP_I(eRequestedUpperBody), HP_I(nHumanPlayerActivateTime), HP_I(nHumanPlayerActivateTimer),
        HP_B(isProgressBar), HP_I(nHumanPlayerHealTimer), HP_I(nCabinetAnim), HP_B(isInitClimbLadder),
        HP_B(isClimbLadder), HP_B(isDeInitClimbLadder), HP_B(isLadderActivateTop), HP_I(nSteps),
        HP_I(nCurrentStep), HP_I(nStepChange), HP_B(isInitClimbFence), HP_B(isClimbFence),
        HP_B(isDeInitClimbFence), HP_B(isInitClimbWire), HP_B(isClimbWire), HP_I(nWireTimeFrame),
        HP_I(nClimbWireSoundSequence), HP_B(isInitSlideWire), HP_B(isSlideWire),
        {"tSlideWireDirection", ParamType_GetReal32x3(), HUMANPLAYER_FIELD(tSlideWireDirection)},
        HP_R(vSlideWireSpeed), HP_B(isInitPeek), HP_B(isPeek), HP_R(avDamageFlash0), HP_R(avDamageFlash1),
        HP_R(avDamageFlash2), HP_R(avDamageFlash3), HP_R(vFlashBangFlash), HP_I(nElectricDamageTimeOut),
        HP_B(isDisplayPlayer), HP_B(isPlayerActivateLocked), HP_I(nSavesUsed), HP_B(isSwimming),
        HP_B(isUnderWater), HP_B(isWeaponsCarryOver), HP_B(isQuitComputer), HP_I(eWeaponStatus),
        HP_I(nGrenadeTickTime), HP_I(nGrenadeHeldTime), HP_R(vMovementSpeedScale),
    };
    for (const Named& n : fields) {
        ParamList_Add(l, n.name, n.type, n.offset, f, nullptr);
    }
    // The context array is added by a different call from the plain fields, which is why these are
    // split into two tables: the array keeps its place between them in the list's order.
    ParamList_AddSerializeArray(l, "tStateContext", HUMANPLAYER_FIELD(tStateContext), f,
                                HUMANPLAYER_STATE_CONTEXT_SIZE, 1);
    const Named tail[] = {
        HP_I(nSpeedHack), HP_I(nPerfectShotTimer), HP_B(isPrintPlayerPosition), HP_B(isInvisible),
        HP_B(isInvincible), HP_B(isUnlimitedAmmo), HP_B(isFire), HP_B(isFirstFire), HP_I(nJumpWaitTimer),
        HP_R(vCrossHairDamping), HP_I(nTBATimeout),
    };
    for (const Named& n : tail) {
        ParamList_Add(l, n.name, n.type, n.offset, f, nullptr);
    }
#undef HP_B
#undef HP_I
#undef HP_R
}

// Found or made by name: the events other modules may already have made.
uint16_t HumanPlayer_FindOrCreateEvent(const char* name) {
    // The search goes through the named events before making one. Two events with the same name
    // would have different numbers, and a handler installed for one would never hear the other.
    for (int number = QTASK_FIRST_NAMED_EVENT; number < QTASK_MAX_EVENTS; number++) {
        const char* existing = TaskEvent_GetName(uint16_t(number));
        if (existing != nullptr && std::strcmp(existing, name) == 0) {
            return uint16_t(number);
        }
    }
    return TaskEvent_Create(QTask_GetTypeID(), name);
}

}  // namespace

// --- Registration ------------------------------------------------------------------------------
/*
=============
HumanPlayer_Register

The type under Human with its class flag and handlers, the object and
saved-state lists, the natives, the type constant, the two debug consoles,
the state tables and the area criterion.
=============
*/
void HumanPlayer_Register() {
    // The parent is Human's type id, so Human has to be registered before this runs. The size
    // covers the whole HumanPlayer, including the part that the create handler clears itself.
    HumanPlayer_Type = TaskType_Create(0, int32_t(sizeof(HumanPlayer)), "HumanPlayer", Human_GetTypeID());
    const uint16_t type = HumanPlayer_Type;
    TaskType_SetFlags(type, HUMANPLAYER_CLASS_FLAG);
    TaskType_SetAllowSaveAll(type);
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanPlayer_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, nullptr);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, HumanPlayer_RunHandler);
    TaskType_SetHandlerNoArg(type, RunDelayed_Event, HumanPlayer_RunDelayedHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, HumanPlayer_DeleteHandler);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, HumanPlayer_EnterHandler);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), HumanPlayer_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanPlayer_UpdateInternalDataHandler);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, HumanPlayer_DynCubeObjRemoveHandler);
    TaskType_SetHandler(type, Human_GetUpdateEvent(), HumanPlayer_HumanUpdateHandler);
    // No handler is set for this event on the player.
    // HumanPlayer_UpdateInternalDataAfterLoadHandler calls Human_AfterCarryoverHandler directly
    // instead, once the player's file has been read.
    TaskType_SetHandler(type, Human_GetUpdateAfterCarryoverEvent(), nullptr);
    TaskType_SetHandler(type, QTask_GetUpdateInternalDataAfterLoadEvent(),
                        HumanPlayer_UpdateInternalDataAfterLoadHandler);
    // The getter finds or creates the event on its first call, so a handler can be installed for
    // it whichever module asked for the name first.
    TaskType_SetHandler(type, HumanPlayer_GetSmokeDamageEvent(), HumanPlayer_SmokeDamageHandler);
    PlayerDamage_InstallHandlers(type);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), HumanPlayer_GetSerializeParameterListHandler);
    TaskType_SetHandler(type, Serialize_GetDeSerializeEvent(), HumanPlayer_DeSerializeHandler);
    TaskType_SetHandler(type, Serialize_GetSerializeEvent(), HumanPlayer_SerializeHandler);
    PlayerWeapon_InstallHandlers(type);
    PlayerStatus_InstallHandlers(type);

    HumanPlayer_FillHitTables();
    HumanPlayer_BuildObjectList();
    Script_RegisterIntFunction("DefineHumanPlayerWeaponCycle", HumanPlayer_DefineWeaponCycle, -1);
    Script_RegisterIntFunction("DefineHumanPlayerAmmoLimit", HumanPlayer_DefineAmmoLimit, -1);
    Script_RegisterIntFunction("HumanPlayer_isInPlay", HumanPlayer_IsInPlayNative, 0);
    Script_RegisterIntFunction("HumanPlayer_isDead", HumanPlayer_IsDeadNative, 0);
    Script_RegisterIntFunction("HumanPlayer_DisableAllWeapons", HumanPlayer_DisableAllWeapons, 0);
    Script_RegisterIntFunction("HumanPlayer_EnableWeapon", HumanPlayer_EnableWeapon, 1);
    Script_RegisterIntFunction("updatestats", HumanPlayer_UpdateStats, 0);
    HumanPlayer_BuildSavedList();
    Script_RegisterIntConstant("TASKTYPE_HUMANPLAYER", type);
    humanplayer_console = DebugConsole_Alloc("HumanPlayer", HUMANPLAYER_CONSOLE_LINES);
    humanplayer_logConsole = DebugConsole_Alloc("HumanPlayer Log", HUMANPLAYER_CONSOLE_LINES);
    HumanPlayer_InitStateTable();
    Script_RegisterStringFunction("HumanPlayer_GetPrimaryWeaponModel", HumanPlayer_GetPrimaryWeaponModel, 0);
    Script_RegisterStringFunction("HumanPlayer_GetPrimaryWeaponID", HumanPlayer_GetPrimaryWeaponID, 0);
    humanplayer_criteriaBit = AreaActivate_RegisterCriteria("CRITERIA_HUMANPLAYER", HumanPlayer_CriteriaTest);
}

void HumanPlayer_Unregister() {
    // The criterion goes first, so no area can call HumanPlayer_CriteriaTest while the rest is
    // being taken down. The type is deleted last, as the steps before it belong to it.
    if (humanplayer_criteriaBit != 0) {
        AreaActivate_RemoveCriteria("CRITERIA_HUMANPLAYER");
        humanplayer_criteriaBit = 0;
    }
    for (const char* name : humanplayer_globalNatives) {
        HumanPlayer_RemoveSymbols({name});
    }
    HumanPlayer_RemoveSymbols({"TASKTYPE_HUMANPLAYER"});
    for (int32_t* console : {&humanplayer_console, &humanplayer_logConsole}) {
        if (*console >= 0) DebugConsole_DeAlloc(*console);
        *console = -1;
    }
    // The saved list is freed before the Action list it refers to. Each pointer is cleared, so the
    // list getters return NULL afterwards and a second call frees nothing.
    for (ParamList** list : {&humanplayer_savedParams, &humanplayer_actionParams, &humanplayer_params}) {
        if (*list != nullptr) ParamList_Free(*list);
        *list = nullptr;
    }
    if (humanplayer_smokeDamageEvent != QTASK_EVENT_UNDEFINED) {
        TaskEvent_DeleteAndClear(&humanplayer_smokeDamageEvent);
    }
    // This number may belong to another module's event, so just the cached copy is forgotten here.
    // The next call of the getter looks the event up again.
    humanplayer_drawComputerObjectEvent = QTASK_EVENT_UNDEFINED;
    humanplayer_local = nullptr;
    TaskType_DeleteAndClear(&HumanPlayer_Type);
}

// --- Accessors ---------------------------------------------------------------------------------
uint16_t HumanPlayer_GetTypeID() { return HumanPlayer_Type; }

// Accepts NULL and types derived from HumanPlayer. The test for an undefined type makes the answer
// false before registration and after HumanPlayer_Unregister, when there is no type to compare
// with.
bool HumanPlayer_IsHumanPlayer(const QTask* task) {
    return task != nullptr && HumanPlayer_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, HumanPlayer_Type);
}

uint16_t HumanPlayer_GetSmokeDamageEvent() {
    if (humanplayer_smokeDamageEvent == QTASK_EVENT_UNDEFINED) {
        humanplayer_smokeDamageEvent = HumanPlayer_FindOrCreateEvent("SmokeDamage");
    }
    return humanplayer_smokeDamageEvent;
}

uint16_t HumanPlayer_GetDrawComputerObjectEvent() {
    if (humanplayer_drawComputerObjectEvent == QTASK_EVENT_UNDEFINED) {
        // An event already published as DrawComputerObject_Event is preferred, so that senders and
        // handlers use the same number. The choice is cached, and later calls return it without
        // looking again.
        humanplayer_drawComputerObjectEvent = DrawComputerObject_Event != QTASK_EVENT_UNDEFINED
                                                  ? DrawComputerObject_Event
                                                  : HumanPlayer_FindOrCreateEvent("DrawComputerObject");
    }
    return humanplayer_drawComputerObjectEvent;
}

uint32_t HumanPlayer_GetCriteriaBit() { return humanplayer_criteriaBit; }
ParamList* HumanPlayer_GetParameterList() { return humanplayer_params; }
ParamList* HumanPlayer_GetSerializeParameterList() { return humanplayer_savedParams; }
int32_t HumanPlayer_GetConsole() { return humanplayer_console; }
int32_t HumanPlayer_GetLogConsole() { return humanplayer_logConsole; }

HumanPlayer* HumanPlayer_GetLocal() { return humanplayer_local; }
HumanPlayerSettings* HumanPlayer_GetSettings() { return &humanplayer_settings; }
float HumanPlayer_GetSpeedScale() { return humanplayer_settings.movementSpeedScale; }
const HumanHitTable* HumanPlayer_GetSinglePlayerHitTable() { return &humanplayer_singleTable; }
const HumanHitTable* HumanPlayer_GetMultiplayerHitTable() { return &humanplayer_multiTable; }

// Restores the default settings and rewrites both hit tables in place, so a living player's
// hitTable pointer stays valid and sees the new rows. Its maximum damage was copied at creation
// and does not change. The weapon cycle and ammunition limit lists are left alone.
void HumanPlayer_ResetSettings() {
    humanplayer_settings = HumanPlayerSettings{};
    HumanPlayer_FillHitTables();
}

// Without an active profile the difficulty counts as 0. Zero and every value other than 1 and 2
// give the full share of 1.0.
float HumanPlayer_DifficultyShare() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int32_t difficulty = profile != nullptr ? profile->difficulty : 0;
    return difficulty == 1 ? HUMANPLAYER_DAMAGE_SHARE_MEDIUM
           : difficulty == 2 ? HUMANPLAYER_DAMAGE_SHARE_HARD
                             : 1.0f;
}

int32_t HumanPlayer_GetWeaponCycleCount() { return humanplayer_weaponCycleCount; }
// Gives -1 for a negative index or one at or past the count, so callers can step through the list
// until they meet it. With three ids defined, index 2 is the last valid one and index 3 gives -1.
int32_t HumanPlayer_GetWeaponCycle(int32_t index) {
    return index >= 0 && index < humanplayer_weaponCycleCount ? humanplayer_weaponCycle[index] : -1;
}
int32_t HumanPlayer_GetAmmoLimitCount() { return humanplayer_ammoLimitCount; }
int32_t HumanPlayer_GetAmmoLimitAmmo(int32_t index) {
    return index >= 0 && index < humanplayer_ammoLimitCount ? humanplayer_ammoLimits[index].ammoId : -1;
}
int32_t HumanPlayer_GetAmmoLimit(int32_t index) {
    return index >= 0 && index < humanplayer_ammoLimitCount ? humanplayer_ammoLimits[index].limit : -1;
}

// Without a local player this answers false and HumanPlayer_IsDead answers true, so callers may
// ask at any time, also between levels. HumanPlayer_IsInPlayOutsideSpawn relies on it to know that
// humanplayer_local can be used.
bool HumanPlayer_IsInPlay() { return humanplayer_local != nullptr && humanplayer_local->isDisplayPlayer != 0; }
bool HumanPlayer_IsDead() { return humanplayer_local == nullptr || humanplayer_local->human.isDead != 0; }
bool HumanPlayer_IsFrozen(const HumanPlayer* player) { return player != nullptr && player->isFrozen != 0; }
void HumanPlayer_SetFrozen(HumanPlayer* player, int frozen) {
    if (player != nullptr) player->isFrozen = frozen != 0 ? 1 : 0;
}
bool HumanPlayer_IsInPlayOutsideSpawn() {
    return HumanPlayer_IsInPlay() && !Human_IsInOwnSpawnArea(&humanplayer_local->human);
}

// --- Save requests --------------------------------------------------------------------------
void HumanPlayer_NoteSave(HumanPlayer* player, int32_t slot) {
    // Stored as slot + 1, with 0 meaning none, as in the other slot fields: slot 3 is kept as 4.
    // Unlike HumanPlayer_RequestSave, this counts the save in nSavesUsed, which is itself a saved
    // field, and leaves the newest slot alone.
    player->savePending = slot + 1;
    player->nSavesUsed++;
}
void HumanPlayer_RequestSave(HumanPlayer* player, int32_t slot) {
    player->saveRequest = slot + 1;
    // The slot becomes the newest one as soon as the request is made. A network game has no newest
    // slot, so the field is held at 0 there.
    player->newestSaveSlot = HumanPlayer_IsNetworkGame() ? 0 : slot + 1;
}
void HumanPlayer_RequestLoad(HumanPlayer* player, int32_t slot) {
    player->loadRequest = slot + 1;
    player->newestSaveSlot = HumanPlayer_IsNetworkGame() ? 0 : slot + 1;
}
void HumanPlayer_SetNewestSaveSlot(HumanPlayer* player, int32_t slot) {
    player->newestSaveSlot = HumanPlayer_IsNetworkGame() ? 0 : slot + 1;
}
bool HumanPlayer_GetNewestSaveSlot(const HumanPlayer* player, int32_t* slot) {
    // With no newest slot the caller's variable is not written, so it may be read only after a
    // true answer. Passing NULL just asks whether there is one.
    if (player->newestSaveSlot == 0) {
        return false;
    }
    if (slot != nullptr) {
        *slot = player->newestSaveSlot - 1;
    }
    return true;
}
void HumanPlayer_QuitComputer(HumanPlayer* player) { player->isQuitComputer = 1; }
void HumanPlayer_LockAction(HumanPlayer* player) { player->isLockAction = 1; }
void HumanPlayer_UnlockAction(HumanPlayer* player) { player->isLockAction = 0; }
void HumanPlayer_ShowProgressBar(HumanPlayer* player) { player->isProgressBar = 1; }
void HumanPlayer_HideProgressBar(HumanPlayer* player) { player->isProgressBar = 0; }
void HumanPlayer_SetRequestedUpperBody(HumanPlayer* player, int32_t kind) { player->eRequestedUpperBody = kind; }

/*
=============
HumanPlayer_ComputeHealth

100 less the share of the maximum damage taken, in percent, rounded, and
kept within 0..100; a maximum of 0 or less counts as dead.
=============
*/
int32_t HumanPlayer_ComputeHealth(float damage, float maxDamage) {
    // Written as a negated comparison so that a maximum that is not a number also ends here, since
    // every comparison with it is false.
    if (!(maxDamage > 0.0f)) {
        return 0;
    }
    const double share = double(damage) / double(maxDamage) * 100.0;
    if (!std::isfinite(share)) {
        return 0;
    }
    // The share is rounded before the subtraction. Damage of 1 against 3 is 33.3 percent, which
    // rounds to 33 and leaves 67. At 99.6 percent the share rounds to 100, so health shows 0
    // although the damage is still below the maximum. Negative damage would give more than 100 and
    // is cut back to it.
    const double health = 100.0 - std::round(share);
    return health < 0.0 ? 0 : health > 100.0 ? 100 : int32_t(health);
}

// Falls back in two steps: a carried weapon of the primary category, then the knife's type. The
// knife is found through its script constant, so it is returned even when there is no player or
// the player does not carry it. The result is NULL if that constant is undefined or negative, or
// if no type has its id.
WeaponType* HumanPlayer_GetPrimaryWeapon() {
    HumanPlayer* player = HumanPlayer_InLevelSlot();
    if (player != nullptr && player->human.pWeaponHandler != nullptr) {
        if (WeaponType* primary =
                WeaponHandler_FindWeaponByCategory(player->human.pWeaponHandler, nullptr, WEAPONCATEGORY_PRIMARY)) {
            return primary;
        }
    }
    const int32_t knife = HumanPlayer_ConstantValue("WEAPON_ID_KNIFE");
    return knife >= 0 ? WeaponType_GetFromID(knife) : nullptr;
}

/*
=============
HumanPlayer_CriteriaTest

A network client leaves the decision to the server. The player in level
slot 0 counts when the centre of its bounding sphere lies in the area; a
server also notes whose player it is and tells the clients of a change.
=============
*/
int HumanPlayer_CriteriaTest(QTask* area, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    if (record == nullptr) {
        return 0;
    }
    const bool network = HumanPlayer_IsNetworkGame();
    const bool server = network && NetManager_IsServer();
    // A client sets the flag and returns before anything is counted, so its own view of the
    // player's position cannot activate the area.
    if (network && !server) {
        record->serverDecides = 1;
        return 0;
    }
    if (HumanPlayer* player = HumanPlayer_InLevelSlot()) {
        Human* h = &player->human;
        const Vec3d& at = h->bone.model.base.obj.position;
        const Vec3& c = h->bone.rootOffset;
        // The offset is added to the position as it stands, without turning it by the body's
        // orientation. The point tested is therefore the sphere's centre and not the object's
        // origin, so an area that covers just the origin may not count the player.
        const Vec3d centre{at.x + c.x, at.y + c.y, at.z + c.z};
        if (AreaActivate_Contains(record, &centre)) {
            if (server) {
                record->clientId = NetManager_GetClientIdByHuman(PlayerTask(player));
            }
            // The player is added to the count already in the record instead of replacing it, and
            // the total is what the function returns.
            record->count++;
        }
    }
    // Comparing with the previous count keeps the server from sending a message at every test.
    // Going from 0 to 1 is sent, staying at 1 is not, and dropping back to 0 is sent again.
    if (server && record->count != record->previousCount) {
        Server_BroadcastActivate(area, record->count, record->clientId);
    }
    return record->count;
}
