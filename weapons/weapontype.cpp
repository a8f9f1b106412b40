// Weapon definitions: the WeaponType, WeaponTypeContainer and
// WeaponTypeParameterContainer task types, the "weapon.qsc" vocabulary, the
// weapon constants and constant lists, the lookups by id, the fire-type
// slot upkeep, the HUD sprites, the icon box and the crosshair.
#include "weapons/weapontype.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/game.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/modelres.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/viewport.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/weapontypeanim.h"
#include "world/animstream.h"
#include "world/objmessages.h"

// Weapon definitions are tasks under one container: a script file creates them, a definition takes
// the next free number as its id, and its id text becomes a script constant with that value.
// Registration comes first, because it makes the events, parameter lists and types the handlers
// hang on; loading then fills the container. Lookups, enumeration and sprite loading are
// broadcasts into that container, and answers by id are kept in a cache. A definition's fire slots
// hold parameter objects that follow the chosen fire task type and receive forwarded events. The
// drawing functions size an icon box and a crosshair from the screen and the definition.
uint16_t WeaponType_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponTypeContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponTypeParameterContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponTypeCreateParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeDeleteParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeGet_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeCheckForDuplicate_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeEnumTypes_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeLoadSprite_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeUnLoadSprite_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeDrawIcon_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeFindChildren_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeGetAnim_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeGetAmmoInfo_Event = QTASK_EVENT_UNDEFINED;
// Neither made nor deleted by the register pair below. WeaponType_StatusDisplay tests it against
// the undefined value before sending, and otherwise keeps its default precision.
uint16_t WeaponGetPrecision_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr const char* WEAPON_FILE = "weapons/weapon.qsc";
constexpr const char* WEAPON_ARCHIVE = "LOCAL:weapons/weapons.res";

// The record of a WeaponTypeParameterContainer.
struct WeaponTypeParameterContainer {
    // Must stay the first member: the handlers reach the whole record by casting the QTask pointer
    // they are given.
    QTask header;
    int32_t parameterId;  // "Parameter ID": the slot it serves, -1 when none
};

// The record of a WeaponTypeContainer.
struct WeaponTypeContainer {
    QTask header;
    uint8_t save;  // "Save" push button, not written to object files
};

// The three lists are shared by all tasks of their type; the GetParameterList handlers hand out
// the pointer itself, not a copy. They live from WeaponType_BuildParams until
// WeaponType_Unregister frees them.
ParamList* weapon_params;
ParamList* weapon_containerParams;
ParamList* weapon_slotContainerParams;

// The constant lists of the enum parameters, one pattern each.
enum WeaponConstantList {
    // The values index both weapon_listPatterns and weapon_lists, so a new entry needs its pattern
    // at the same position, ahead of LIST_COUNT.
    LIST_CATEGORY,
    LIST_CLASS,
    LIST_SIGHT,
    LIST_AMMODISPLAY,
    LIST_WEAPON_ID,
    LIST_TASKTYPE,
    LIST_DETECTION,
    LIST_COUNT
};
// Same order as WeaponConstantList. Beware that LIST_CLASS goes with the WEAPONTYPE_ names and
// LIST_CATEGORY with the WEAPONCATEGORY_ names; swapping two patterns would still compile but
// offer one parameter the choices of another.
constexpr const char* weapon_listPatterns[LIST_COUNT] = {
    "WEAPONCATEGORY_.*", "WEAPONTYPE_.*",  "SIGHTDISPLAYTYPE_.*",           "AMMODISPLAYTYPE_.*",
    "WEAPON_ID_.*",      "TASKTYPE_.*",    "HUMANAI_DETECTIONEVENT_.*_RANGE"};
// The enum parameters are given the addresses of these elements, so the array has to outlive the
// parameter lists built on it.
ParamEnumeration weapon_lists[LIST_COUNT];
// True from the set-up of the lists in WeaponType_Register until they are freed. The list getters
// at the end answer NULL while it is false, and it keeps the lists from being freed twice.
bool weapon_listsReady;

// Names may share a value: WEAPONCATEGORY_EXPLOSIVE, WEAPONCATEGORY_RPG and WEAPONCATEGORY_OTHER
// read 0 just as WEAPONCATEGORY_NONE does. A value therefore cannot always be turned back into one
// name; the name is the key for adding and removing.
struct WeaponConstant {
    const char* name;
    int32_t value;
};
// The constants the register function publishes (and the unregister removes).
constexpr WeaponConstant weapon_constants[] = {
    {"WEAPONCATEGORY_NONE", 0},
    {"WEAPONCATEGORY_KNIFE", 1},
    {"WEAPONCATEGORY_SIDEARM", 2},
    {"WEAPONCATEGORY_PRIMARY", 3},
    {"WEAPONCATEGORY_GRENADE", 4},
    {"WEAPONCATEGORY_PROXIMITYMINE", 5},
    {"WEAPONCATEGORY_FLASHBANG", 6},
    {"WEAPONCATEGORY_SMOKEGRENADE", 7},
    {"WEAPONCATEGORY_MEDIPACK", 8},
    {"WEAPONCATEGORY_C4", 9},
    {"WEAPONCATEGORY_LASERDESIGNATOR", 10},
    {"WEAPONCATEGORY_THERMOCHEMICAL", 11},
    {"WEAPONCATEGORY_BINOCULARS", 12},
    {"WEAPONCATEGORY_EXPLOSIVE", 0},
    {"WEAPONCATEGORY_RPG", 0},
    {"WEAPONCATEGORY_OTHER", 0},
    {"WEAPONTYPE_GUN", 0},
    {"WEAPONTYPE_PISTOL", 1},
    {"WEAPONTYPE_SHOTGUN", 2},
    {"WEAPONTYPE_KNIFE", 3},
    {"WEAPONTYPE_GRENADE", 4},
    {"WEAPONTYPE_BINOCULAR", 5},
    {"WEAPONTYPE_MEDIPACK", 6},
    {"WEAPONTYPE_PROXIMITYMINE", 7},
    {"WEAPONTYPE_C4BOMB", 8},
    {"WEAPONTYPE_SPECIAL", 9},
    {"SIGHTDISPLAYTYPE_NONE", 0},
    {"SIGHTDISPLAYTYPE_PISTOL", 1},
    {"SIGHTDISPLAYTYPE_SHOTGUN", 2},
    {"SIGHTDISPLAYTYPE_SMG", 3},
    {"SIGHTDISPLAYTYPE_ASSAULTRIFLE", 4},
    {"SIGHTDISPLAYTYPE_MINIMI", 5},
    {"SIGHTDISPLAYTYPE_RPG", 6},
    {"SIGHTDISPLAYTYPE_GRENADE", 7},
    {"SIGHTDISPLAYTYPE_SNIPERRIFLE", 8},
    {"SIGHTDISPLAYTYPE_CROSSHAIR", 0},
    {"SIGHTDISPLAYTYPE_CIRCLE", 0},
    {"AMMODISPLAYTYPE_NONE", 0},
    {"AMMODISPLAYTYPE_NORMAL", 1},
    {"AMMODISPLAYTYPE_CLIP", 2},
    {"AMMODISPLAYTYPE_BARREL", 3},
    {"AMMODISPLAYTYPE_SHELL", 4},
    {"AMMODISPLAYTYPE_GRENADE", 5},
    {"WEAPON_ID_UNDEFINED", WEAPON_ID_UNDEFINED},
    {"TASKTYPE_NONE", TASKTYPE_NONE},
};

// The answers of WeaponType_GetFromID by id; NULL: ask again.
WeaponType* weapon_cache[WEAPONTYPE_MAX_WEAPONS];
// The id the next definition gets. It only grows until WeaponType_Register sets it back to 0, so
// the id of a deleted definition is not handed out again.
int32_t weapon_nextId;
// Counts the broadcasts made by WeaponType_GetFromID on cache misses; the model search and the
// enumeration do not add to it.
uint32_t weapon_broadcasts;
// The container created last, and the root of the lookup broadcasts. NULL before one exists and
// after it is deleted, which makes the lookups answer NULL.
QTask* weapon_container;
// Set only while WeaponType_LoadDefinitions runs the file, so that the warning about too many
// definitions can name it.
const char* weapon_loadingFile;

// A plain cast without a type check. Code that walks tasks of mixed types has to test TaskType_IsA
// first, as WeaponType_DropRefused and SlotContainer_FindChildren do.
WeaponType* AsWeapon(QTask* task) { return reinterpret_cast<WeaponType*>(task); }

// ---------------------------------------------------------------------------
// Create, id constant, delete

/*
WeaponType_Create: the defaults of the parameter table, the next id and the
two animation tables. The cache holds 100 ids; a definition beyond them
gets no id (-1), registers no constant, is never found and is deleted when
its file has been read.
*/
void WeaponType_Create(QTask* task, void*) {
    WeaponType* w = AsWeapon(task);
    // Clears everything behind the task header, which is already in use and must survive. The
    // fields not set below rely on this zero: the sprite pointers, the slots' container and
    // parameter references, and the registered and loadedAfterLoad flags.
    std::memset(reinterpret_cast<char*>(w) + sizeof(QTask), 0, sizeof(WeaponType) - sizeof(QTask));
    std::snprintf(w->weaponId, sizeof(w->weaponId), "WEAPON_ID_UNDEFINED");
    w->category = WEAPONCATEGORY_KNIFE;
    w->sightDisplayType = SIGHTDISPLAYTYPE_PISTOL;
    w->availableFireModes = 1;
    for (int32_t& rounds : w->roundsInSuccession) {
        rounds = 1;
    }
    w->activateTime = 0.5f;
    w->tracerVelocity = 75.0f;
    for (WeaponTypeSlot& slot : w->slots) {
        // WeaponType_UpkeepSlot takes TASKTYPE_NONE as the type of a slot without object, so a new
        // slot already agrees with its choice and nothing is created until a fire type is chosen.
        slot.chosenType = TASKTYPE_NONE;
        slot.madeForType = TASKTYPE_NONE;
        slot.forceReload = 1;
        slot.reloadIndividually = 0;
    }
    w->netshopPrice = 90;
    w->netshopCategory = -1;
    w->netshopSlot = -1;
    w->smokeParticleSize = 0.04f;
    w->droppableInSinglePlayer = 1;
    // With a limit of 100, the hundredth definition gets id 99 and leaves the counter at 100. The
    // next one is refused and reported as definition 101; the counter stays where it is, so
    // further refusals report 101 too.
    if (weapon_nextId >= WEAPONTYPE_MAX_WEAPONS) {
        PC_Warning("WeaponType: %s defines more than %d weapons; definition %d refused",
                   weapon_loadingFile != nullptr ? weapon_loadingFile : "(no file)", WEAPONTYPE_MAX_WEAPONS,
                   weapon_nextId + 1);
        w->id = -1;
    } else {
        w->id = weapon_nextId++;
    }
    w->animTables[0] = Task_Create(WeaponTypeAnim_Type, task, nullptr);
    w->animTables[1] = Task_Create(WeaponTypeAnim_Type, task, nullptr);
}

/*
WeaponType_RemoveConstant: the constant goes only while it is still this
definition's: another definition of the same id text may have replaced it
(and removed it since), and that one's constant stays.
*/
void WeaponType_RemoveConstant(WeaponType* w) {
    // The flag and registeredName record what was really registered. The weaponId field cannot
    // serve for that, since it may have been changed since.
    if (!w->registered) {
        return;
    }
    w->registered = 0;
    ScriptSymbol* symbol = nullptr;
    // All three tests must hold: the name exists, it is an integer constant, and it carries this
    // id. If definitions 4 and 7 share an id text, 7 has replaced the constant; deleting 4 then
    // finds the value 7 and leaves it alone.
    if (Script_FindSymbol(w->registeredName, &symbol) && symbol->fn == Script_GetIntConstant &&
        symbol->value == static_cast<uintptr_t>(static_cast<intptr_t>(w->id))) {
        Script_RemoveSymbol(w->registeredName);
    }
}

/*
WeaponType_RegisterConstant: the "Weapon ID" text as a constant whose value
is the id. The undefined name and a refused definition register nothing; a
symbol of the same name is replaced, so the constant holds the last
definition that named it while each stays found by its own number.
*/
void WeaponType_RegisterConstant(WeaponType* w) {
    // Runs first so that a changed id text does not leave its old name behind: going from one text
    // to another removes the first constant before the second is added. A text changed to the
    // undefined name ends with no constant at all.
    WeaponType_RemoveConstant(w);
    // The field can be filled to its last byte, so it is terminated before the string functions
    // below read it.
    w->weaponId[sizeof(w->weaponId) - 1] = '\0';
    if (w->id < 0 || w->weaponId[0] == '\0' || std::strcmp(w->weaponId, "WEAPON_ID_UNDEFINED") == 0) {
        return;
    }
    ScriptSymbol* old = nullptr;
    if (Script_FindSymbol(w->weaponId, &old)) {
        Script_RemoveSymbol(w->weaponId);
    }
    Script_RegisterIntConstant(w->weaponId, w->id);
    // The copy is what WeaponType_RemoveConstant looks up later, whatever the parameter field
    // holds by then.
    std::memcpy(w->registeredName, w->weaponId, sizeof(w->registeredName));
    w->registered = 1;
}

/*
WeaponType_UpkeepSlot: the slot's parameter object follows the chosen fire
task type. A change deletes the old object and asks the new type for one in
the slot's container (made when the slot has none). An undefined type, or
one without create handler, leaves the slot empty.
*/
void WeaponType_UpkeepSlot(WeaponType* w, int32_t index) {
    WeaponTypeSlot& slot = w->slots[index];
    QTask* existing = QTaskRef_GetTask(slot.parameters);
    // The comparison uses the type of the live object, not madeForType. An object that came from
    // the file and already has the right type is thus kept with its values, and a slot with
    // neither choice nor object returns at once.
    int32_t existingType = existing != nullptr ? existing->type : TASKTYPE_NONE;
    if (slot.chosenType == existingType) {
        return;
    }
    // The old object goes before the new one is made, so a slot does not hold two. Its parameter
    // values go with it: changing the type and changing it back starts from a new object.
    WeaponType_DeleteParameters(&slot.parameters);
    if (slot.parameters != nullptr) {
        // A dead reference, or a type that cannot delete its objects: the
        // slot lets go of it rather than keep two.
        Task_ReleaseRef(slot.parameters);
        slot.parameters = nullptr;
    }
    // The slot index travels as the create argument and becomes the container's "Parameter ID".
    // That number lets SlotContainer_FindChildren put a container read from a file back into the
    // same slot.
    if (slot.container == nullptr) {
        int32_t id = index;
        slot.container = Task_Create(WeaponTypeParameterContainer_Type, &w->header, &id);
    }
    slot.parameters = WeaponType_CreateParameters(slot.container, slot.chosenType);
    // Recorded even when no object came back. In that case the live type still differs from the
    // choice, so the next upkeep tries to create the object again.
    slot.madeForType = slot.chosenType;
}

void WeaponType_UpkeepSlots(WeaponType* w) {
    for (int32_t i = 0; i < WEAPONTYPE_SLOT_COUNT; i++) {
        WeaponType_UpkeepSlot(w, i);
    }
}

void WeaponType_UpdateInternalData(QTask* task, void*) {
    WeaponType* w = AsWeapon(task);
    // Done at each update, because the id text itself may be what changed.
    WeaponType_RegisterConstant(w);
    // Range the counts the handler indexes with.
    if (w->availableFireModes < 0) w->availableFireModes = 0;
    if (w->availableFireModes > WEAPONTYPE_FIREMODE_COUNT) w->availableFireModes = WEAPONTYPE_FIREMODE_COUNT;
    // While the file is being read the slots are left alone: their objects may exist as children
    // that are not linked yet, and upkeep would make a second set beside them.
    // WeaponType_AfterLoad sets the flag once the linking is done.
    if (w->loadedAfterLoad) {
        WeaponType_UpkeepSlots(w);
    }
}

/*
WeaponType_UpdateInternalDataAfterLoad: the file's parameter containers and
fire-type objects re-link themselves into the slots, then the slots are
kept, then the tracer texture is precached.
*/
void WeaponType_AfterLoad(QTask* task, void*) {
    WeaponType* w = AsWeapon(task);
    // Must come before the upkeep. Once linked, the objects from the file match the chosen types
    // and are kept; without this step the slots would look empty and get fresh objects with
    // default values.
    Task_BroadcastEventToChildrenNoArg(task, WeaponTypeFindChildren_Event);
    WeaponType_UpkeepSlots(w);
    // From here on a change of fire task type takes effect in WeaponType_UpdateInternalData.
    w->loadedAfterLoad = 1;
    w->tracerTexture[sizeof(w->tracerTexture) - 1] = '\0';
    if (w->tracerTexture[0] != '\0') {
        // The parameter holds the bare name; a value of "trace" is precached as "trace.tex". An
        // empty name precaches nothing and leaves tracerPrecached at 0.
        std::snprintf(w->tracerTextureName, sizeof(w->tracerTextureName), "%s.tex", w->tracerTexture);
        Precache_AddTexture(w->tracerTextureName);
        w->tracerPrecached = 1;
    }
}

void WeaponType_FreeSprite(Sprite** sprite, uint8_t* loaded) {
    // Two layers are released: the sprite's contents, only if loading succeeded, then the record
    // itself. The pointer and the flag are cleared afterwards, so a repeated call does nothing.
    if (*sprite != nullptr) {
        if (*loaded) {
            Sprite_Free(*sprite);
        }
        Mem_Free(*sprite);
        *sprite = nullptr;
    }
    *loaded = 0;
}

void WeaponType_FreeSprites(WeaponType* w) {
    WeaponType_FreeSprite(&w->weaponSpriteData, &w->weaponSpriteLoaded);
    WeaponType_FreeSprite(&w->pickupSpriteData, &w->pickupSpriteLoaded);
}

void WeaponType_Delete(QTask* task, void*) {
    WeaponType* w = AsWeapon(task);
    WeaponType_FreeSprites(w);
    for (WeaponTypeSlot& slot : w->slots) {
        // The definition gives up its reference to the parameter object here. The container is a
        // plain pointer without a reference, so it is only cleared.
        if (slot.parameters != nullptr) {
            Task_ReleaseRef(slot.parameters);
            slot.parameters = nullptr;
        }
        slot.container = nullptr;
    }
    WeaponType_RemoveConstant(w);
    // Without this, WeaponType_GetFromID would go on returning the deleted definition from its
    // table. The comparison keeps an entry that points to some other definition.
    if (w->id >= 0 && w->id < WEAPONTYPE_MAX_WEAPONS && weapon_cache[w->id] == w) {
        weapon_cache[w->id] = nullptr;
    }
}

void WeaponType_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = weapon_params; }

// ---------------------------------------------------------------------------
// Lookups

void WeaponType_GetHandler(QTask* task, void* data) {
    WeaponType* w = AsWeapon(task);
    WeaponTypeGetRequest* request = static_cast<WeaponTypeGetRequest*>(data);
    // The first definition to answer wins, and later ones in the same broadcast leave the result
    // as it is. Refused definitions do not answer at all, not even to a model name.
    if (request->result != nullptr || w->id < 0) {
        return;
    }
    // A request carries one key and switches the other off: WeaponType_GetFromID sends an id with
    // a NULL name, WeaponType_FindByFixedModel sends -1 with a name. The bounded compare does not
    // read past fixedModel when that field has no terminator.
    if ((request->id != -1 && request->id == w->id) ||
        (request->name != nullptr && std::strncmp(request->name, w->fixedModel, sizeof(w->fixedModel)) == 0)) {
        request->result = w;
    }
}

void WeaponType_EnumHandler(QTask* task, void* data) {
    const WeaponEnumRequest* request = static_cast<const WeaponEnumRequest*>(data);
    // Refused definitions are hidden from the caller, so a callback only sees ids of 0 and up.
    if (AsWeapon(task)->id >= 0 && request->callback != nullptr) {
        request->callback(task, request->user);
    }
}

// ---------------------------------------------------------------------------
// Slot events passed on

// Sends an event to the parameter object of a slot when its type handles it.
void WeaponType_PassToSlot(WeaponType* w, int32_t index, uint16_t event, void* data) {
    QTask* object = QTaskRef_GetTask(w->slots[index].parameters);
    if (object != nullptr && QTask_GetHandler(event, object->type) != nullptr) {
        Task_SendEvent(object, event, data);
    }
}

// Loads a HUD sprite when the archive holds it or the file exists.
void WeaponType_LoadOneSprite(const char* name, Sprite** sprite, uint8_t* loaded) {
    if (name[0] == '\0') {
        return;
    }
    ResourceNode* node = nullptr;
    // Either place is enough. A name found in neither is skipped without a warning, and the sprite
    // stays NULL.
    if (!Resource_Find(name, &node) && !File_Exists(name)) {
        return;
    }
    *sprite = static_cast<Sprite*>(Mem_Alloc(alignof(Sprite), sizeof(Sprite)));
    std::memset(*sprite, 0, sizeof(Sprite));
    // On failure the record is given back and the pointer cleared, so a non-NULL pointer from here
    // goes with a loaded flag of 1.
    if (Sprite_Load(*sprite, name) != nullptr) {
        *loaded = 1;
    } else {
        Mem_Free(*sprite);
        *sprite = nullptr;
    }
}

void WeaponType_LoadSpriteHandler(QTask* task, void* data) {
    WeaponType* w = AsWeapon(task);
    // Frees what an earlier load left, so that loading twice does not lose the first sprites. It
    // also resets both pointers and flags for names that are now empty or not found.
    WeaponType_FreeSprites(w);
    w->weaponSprite[sizeof(w->weaponSprite) - 1] = '\0';
    w->pickupSprite[sizeof(w->pickupSprite) - 1] = '\0';
    WeaponType_LoadOneSprite(w->weaponSprite, &w->weaponSpriteData, &w->weaponSpriteLoaded);
    WeaponType_LoadOneSprite(w->pickupSprite, &w->pickupSpriteData, &w->pickupSpriteLoaded);
    for (int32_t i = 0; i < WEAPONTYPE_SLOT_COUNT; i++) {
        WeaponType_PassToSlot(w, i, WeaponTypeLoadSprite_Event, data);
    }
}

void WeaponType_UnLoadSpriteHandler(QTask* task, void* data) {
    WeaponType* w = AsWeapon(task);
    WeaponType_FreeSprites(w);
    for (int32_t i = 0; i < WEAPONTYPE_SLOT_COUNT; i++) {
        WeaponType_PassToSlot(w, i, WeaponTypeUnLoadSprite_Event, data);
    }
}

// The width and height of the current viewport (the display's mode when none).
void WeaponType_ScreenSize(int32_t* width, int32_t* height) {
    Viewport* viewport = Viewport_GetCurrent();
    // A viewport of zero width counts as none; the size then comes from the display mode, or is
    // 640 by 480 without one.
    if (viewport != nullptr && viewport->clip.window.width > 0.0f) {
        *width = static_cast<int32_t>(viewport->clip.window.width);
        *height = static_cast<int32_t>(viewport->clip.window.height);
        return;
    }
    DisplayMode* mode = Display_GetMode();
    *width = mode != nullptr ? mode->width : 640;
    *height = mode != nullptr ? mode->height : 480;
}

void WeaponType_DrawIconHandler(QTask* task, void* data) {
    int32_t width = 0;
    int32_t height = 0;
    WeaponType_ScreenSize(&width, &height);
    WeaponType_DrawIcon(AsWeapon(task), static_cast<const WeaponStatusRequest*>(data), width, height);
}

/*
WeaponType_StatusDisplay: the crosshair (only when no switch is under way)
at the holder's precision, then the request passed to the slots' objects.
*/
void WeaponType_StatusDisplay(QTask* task, void* data) {
    WeaponType* w = AsWeapon(task);
    WeaponStatusRequest* request = static_cast<WeaponStatusRequest*>(data);
    if (request == nullptr) {
        return;
    }
    // Used as it stands when there is no holder or no precision event. A precision of 0 leads to
    // the smallest crosshair radius, 1 pixel, and the divisor of 1 changes nothing.
    WeaponPrecisionRequest precision{0.0f, 1.0f};
    // The handler's parent task is asked for the precision, not the handler itself.
    QTask* holder = request->handler != nullptr ? request->handler->parent : nullptr;
    if (holder != nullptr && WeaponGetPrecision_Event != QTASK_EVENT_UNDEFINED) {
        Task_SendEvent(holder, WeaponGetPrecision_Event, &precision);
    }
    if (!request->switching) {
        int32_t width = 0;
        int32_t height = 0;
        WeaponType_ScreenSize(&width, &height);
        WeaponCrosshairStyle style;
        WeaponType_GetCrosshairStyle(&style);
        WeaponType_DrawCrosshair(w, precision.precision, precision.divisor, request->zoomed, &style, width, height);
    }
    for (int32_t i = 0; i < WEAPONTYPE_SLOT_COUNT; i++) {
        QTask* object = QTaskRef_GetTask(w->slots[i].parameters);
        if (object == nullptr || QTask_GetHandler(StatusDisplay_Event, object->type) == nullptr) {
            continue;
        }
        // A copy per slot: the slot number and object are filled in without touching the caller's
        // request, and whatever one object's handler writes into it does not reach the next slot.
        WeaponStatusRequest passed = *request;
        passed.slot = i;
        passed.object = object;
        Task_SendEvent(object, StatusDisplay_Event, &passed);
    }
}

// The length of an animation in seconds (ticks of 1/4800 s).
float WeaponType_AnimSeconds(const AnimRecord* animation) {
    return static_cast<float>(AnimStream_GetLength(animation)) * WEAPONANIM_SECONDS_PER_TICK;
}

// A named animation of the request's model, NULL for an empty name.
AnimRecord* WeaponType_FindNamed(const WeaponAnimRequest* request, const char* name, size_t size) {
    // A name that fills its field without a terminator is refused as well, since the search by
    // name would read past the field.
    if (request->model == nullptr || name[0] == '\0' || std::memchr(name, 0, size) == nullptr) {
        return nullptr;
    }
    return ModelRes_FindAnim(request->model, name);
}

/*
WeaponType_GetAnimHandler: the weapon's own kinds from its names and its
animation tables; what the weapon does not answer goes to the slot the
request names. Activation speeds stretch the animation over "(De)Activate
Time"; at a time of 0 the speed stays 1.0 for every kind (for kinds 2 and 3
a choice: the division has no guard there).
*/
void WeaponType_GetAnimHandler(QTask* task, void* data) {
    WeaponType* w = AsWeapon(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    // Both outputs are reset first, so a caller that reuses a request does not read the answer to
    // its previous question.
    request->result = nullptr;
    request->speed = 1.0f;
    int32_t kind = request->kind;
    bool timed = false;
    // Of the four first-person kinds only activate and deactivate are timed; stand and move run at
    // speed 1.0.
    if (kind >= WEAPONANIM_1ST_STAND && kind <= WEAPONANIM_1ST_DEACTIVATE) {
        request->result = WeaponType_FindNamed(request, w->firstPersonAnim[kind], sizeof(w->firstPersonAnim[kind]));
        timed = kind >= WEAPONANIM_1ST_ACTIVATE;
    } else if (kind >= WEAPONANIM_3RD_STAND && kind <= WEAPONANIM_3RD_CROUCH_WALK) {
        int32_t index = kind - WEAPONANIM_3RD_STAND;
        request->result = WeaponType_FindNamed(request, w->thirdPersonAnim[index], sizeof(w->thirdPersonAnim[index]));
    } else if (kind == WEAPONANIM_3RD_RAISE || kind == WEAPONANIM_3RD_LOWER) {
        // Raising and lowering do not use the name fields: they are taken by index for the
        // request's model, through WeaponType_GetModelAnim.
        request->result = WeaponType_GetModelAnim(
            request->model, w, kind == WEAPONANIM_3RD_RAISE ? WEAPONANIM_INDEX_RAISE : WEAPONANIM_INDEX_LOWER);
        timed = true;
    } else if (kind == WEAPONANIM_3RD_LIEFLAT_RAISE || kind == WEAPONANIM_3RD_LIEFLAT_LOWER) {
        request->result = WeaponType_GetModelAnim(request->model, w,
                                                  kind == WEAPONANIM_3RD_LIEFLAT_RAISE ? WEAPONANIM_INDEX_LIEFLAT_RAISE
                                                                                        : WEAPONANIM_INDEX_LIEFLAT_LOWER);
        timed = true;
    }
    if (request->result != nullptr && timed && w->activateTime != 0.0f) {
        // Speed is the animation's length over the wanted time. An animation of 4800 ticks lasts 1
        // s; with the default time of 0.5 s it plays at 2.0 and so ends just as the switch does.
        request->speed = WeaponType_AnimSeconds(request->result) / w->activateTime;
    }
    // Reached with the speed still at 1.0, because only a found animation changes it. The same
    // request is sent on, so the slot object's answer lands where the caller reads it; with a slot
    // number out of range the result stays NULL.
    if (request->result == nullptr && request->slot >= 0 && request->slot < WEAPONTYPE_SLOT_COUNT) {
        QTask* object = QTaskRef_GetTask(w->slots[request->slot].parameters);
        if (object != nullptr && QTask_GetHandler(WeaponTypeGetAnim_Event, object->type) != nullptr) {
            request->weapon = w;
            request->object = object;
            Task_SendEvent(object, WeaponTypeGetAnim_Event, request);
        }
    }
}

/*
WeaponType_GetAmmoInfoHandler: per slot its object, the rest cleared, then
the entry passed to the object when its type answers.
*/
void WeaponType_GetAmmoInfoHandler(QTask* task, void* data) {
    WeaponType* w = AsWeapon(task);
    WeaponAmmoInfo* info = static_cast<WeaponAmmoInfo*>(data);
    for (int32_t i = 0; i < WEAPONTYPE_SLOT_COUNT; i++) {
        WeaponAmmoInfoEntry& entry = info->slot[i];
        // The entry is emptied before the object is asked, so nothing from the caller or an
        // earlier call shows through. The object is reported even when its type has no ammo
        // handler.
        entry = WeaponAmmoInfoEntry{};
        entry.object = QTaskRef_GetTask(w->slots[i].parameters);
        if (entry.object != nullptr && QTask_GetHandler(WeaponTypeGetAmmoInfo_Event, entry.object->type) != nullptr) {
            Task_SendEvent(entry.object, WeaponTypeGetAmmoInfo_Event, &entry);
        }
    }
}

// ---------------------------------------------------------------------------
// Containers

void WeaponTypeContainer_Create(QTask* task, void*) {
    reinterpret_cast<WeaponTypeContainer*>(task)->save = 0;
    // Set on creation, before the file runs, so lookups made while the definitions load already
    // find the container. A second container takes over from the first.
    weapon_container = task;
}

void WeaponTypeContainer_Delete(QTask* task, void*) {
    // Deleting an older container must not cut the lookups off from a newer one.
    if (weapon_container == task) {
        weapon_container = nullptr;
    }
}

void WeaponTypeContainer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = weapon_containerParams;
}

void SlotContainer_Create(QTask* task, void* data) {
    // The argument is the slot index given by WeaponType_UpkeepSlot. Without one the id is -1,
    // which SlotContainer_FindChildren ignores, until the "Parameter ID" parameter provides a real
    // one.
    reinterpret_cast<WeaponTypeParameterContainer*>(task)->parameterId =
        data != nullptr ? *static_cast<const int32_t*>(data) : -1;
}

void SlotContainer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = weapon_slotContainerParams;
}

// Re-link: the container becomes its weapon's container of its slot.
void SlotContainer_FindChildren(QTask* task, void*) {
    int32_t slot = reinterpret_cast<WeaponTypeParameterContainer*>(task)->parameterId;
    QTask* parent = task->parent;
    // The id is a parameter and may hold any number, so it is checked before it is used as an
    // index. A container placed under something other than a weapon is passed over.
    if (parent == nullptr || !TaskType_IsA(parent->type, WeaponType_Type) || slot < 0 ||
        slot >= WEAPONTYPE_SLOT_COUNT) {
        return;
    }
    AsWeapon(parent)->slots[slot].container = task;
}

// ---------------------------------------------------------------------------
// Parameter list

void WeaponType_BuildParams() {
    // Binds parameter names to byte offsets in the WeaponType record, so the fields can move
    // within the struct without changes here. The names are what a user of the list sees, and
    // their spelling, even the odd one, is part of the vocabulary.
    ParamList* list = ParamList_Create(80);
    const uint8_t f = 7;
    const int i32 = ParamType_GetInt32();
    const int r32 = ParamType_GetReal32();
    const int b8 = ParamType_GetBool8();
    const int s32 = ParamType_GetString32();
    const int s256 = ParamType_GetString256();
    const int e32 = EnumParam_GetInt32Type();
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    ParamList_Add(list, "Weapon ID", s32, at(offsetof(WeaponType, weaponId)), f, nullptr);
    ParamList_Add(list, "Weapon Name", s256, at(offsetof(WeaponType, weaponName)), f, nullptr);
    ParamList_Add(list, "Weapon Animation Name", s256, at(offsetof(WeaponType, animationName)), f, nullptr);
    ParamList_Add(list, "Weapon Sprite", s256, at(offsetof(WeaponType, weaponSprite)), f, nullptr);
    ParamList_Add(list, "Weapon Type", e32, at(offsetof(WeaponType, weaponClass)), f, &weapon_lists[LIST_CLASS]);
    ParamList_Add(list, "Weapon Category", e32, at(offsetof(WeaponType, category)), f, &weapon_lists[LIST_CATEGORY]);
    ParamList_Add(list, "Sight Display Type", e32, at(offsetof(WeaponType, sightDisplayType)), f,
                  &weapon_lists[LIST_SIGHT]);
    ParamList_Add(list, "Fixed Model (Used by GunPickup)", s32, at(offsetof(WeaponType, fixedModel)), f, nullptr);
    // Mind the argument order: ParamList_AddRanged takes the offset and type before the name,
    // while ParamList_Add takes the name first. WeaponType_UpdateInternalData limits this count
    // once more.
    ParamList_AddRanged(list, at(offsetof(WeaponType, availableFireModes)), i32, "Available FireModes", f, 0.0, 3.0);
    static const char* const rounds[3] = {"Firemode Rounds In Succession", "Firemode Rounds In Succession1",
                                          "Firemode Rounds In Succession2"};
    static const char* const names[3] = {"Firemode Name", "Firemode Name1", "Firemode Name2"};
    static const char* const stops[3] = {"Firemode Firesound Stop Time", "Firemode Firesound Stop Time1",
                                         "Firemode Firesound Stop Time2"};
    for (int m = 0; m < 3; m++) {
        // The address of one array element: mode 0 is at the field's start, mode 2 two integers,
        // or 8 bytes, further on.
        ParamList_AddRanged(list, at(offsetof(WeaponType, roundsInSuccession) + m * sizeof(int32_t)), i32, rounds[m],
                            f, 0.0, 100000.0);
    }
    for (int m = 0; m < 3; m++) {
        // The step of 32 is the size of one name row and has to agree with the row size of
        // fireModeName and with the 32-byte string type. The animation names below step in the
        // same way.
        ParamList_Add(list, names[m], s32, at(offsetof(WeaponType, fireModeName) + m * 32), f, nullptr);
    }
    for (int m = 0; m < 3; m++) {
        ParamList_Add(list, stops[m], r32, at(offsetof(WeaponType, fireSoundStopTime) + m * sizeof(float)), f,
                      nullptr);
    }
    static const char* const precisions[7] = {
        "Standing Precision (Degrees)",       "Running Precision (Degrees)",   "Walking Precision (Degrees)",
        "Crouching Precision (Degrees)",      "Crouch Walking Precision (Degrees)",
        "Lying Flat Precision (Degrees)",     "Crawling Precision (Degrees)"};
    // The labels are in the order of the precision array, so a stance inserted in the middle has
    // to be inserted in both.
    for (int p = 0; p < 7; p++) {
        ParamList_Add(list, precisions[p], ParamType_GetDegrees(),
                      at(offsetof(WeaponType, precision) + p * sizeof(float)), f, nullptr);
    }
    ParamList_AddRanged(list, at(offsetof(WeaponType, jumpingPrecisionModifier)), r32, "Jumping Precision Modifier",
                        f, 0.0, 5.0);
    ParamList_AddRanged(list, at(offsetof(WeaponType, turningPrecisionModifier)), r32, "Turning Precision Modifier",
                        f, 0.0, 5.0);
    ParamList_AddRanged(list, at(offsetof(WeaponType, movementSpeedModifier)), r32, "Movement Speed Modifier", f,
                        0.0, 1.0);
    // The range allows 0, which WeaponType_GetAnimHandler must not divide by; it then leaves the
    // speed at 1.0.
    ParamList_AddRanged(list, at(offsetof(WeaponType, activateTime)), r32, "(De)Activate Time", f, 0.0, 30.0);
    static const char* const first[4] = {"1st Person Stand Anim", "1st Person Move Anim", "1st Person Activate Anim",
                                         "1st Person DeActivate Anim"};
    for (int a = 0; a < 4; a++) {
        ParamList_Add(list, first[a], s32, at(offsetof(WeaponType, firstPersonAnim) + a * 32), f, nullptr);
    }
    static const char* const third[7] = {"3rd Person Stand Anim",        "3rd Person Walk Anim",
                                         "3rd Person Run Anim",          "3rd Person Crouch Stand Anim",
                                         "3rd Person Crouch Walk Anim",  "3rd Person Activate Anim",
                                         "3rd Person DeActivate Anim"};
    for (int a = 0; a < 7; a++) {
        ParamList_Add(list, third[a], s32, at(offsetof(WeaponType, thirdPersonAnim) + a * 32), f, nullptr);
    }
    ParamList_Add(list, "Activate Sound", s32, at(offsetof(WeaponType, activateSound)), f, nullptr);
    ParamList_Add(list, "DeActivate Sound", s32, at(offsetof(WeaponType, deactivateSound)), f, nullptr);
    ParamList_Add(list, "TracerTexture", ParamType_GetString16(), at(offsetof(WeaponType, tracerTexture)), f, nullptr);
    ParamList_Add(list, "TracerVelocity(m/s)", r32, at(offsetof(WeaponType, tracerVelocity)), f, nullptr);
    static const char* const slotNames[2][3] = {
        {"Primary Fire TaskType", "Primary Force Reload", "Primary Reload rounds individiually"},
        {"Secondary Fire TaskType", "Secondary Force Reload", "Secondary Reload rounds individiually"}};
    for (int s = 0; s < 2; s++) {
        // An offset within an offset: the start of slot s in the weapon, to which the field's
        // place inside WeaponTypeSlot is added. One loop body thus serves the primary and the
        // secondary slot.
        size_t base = offsetof(WeaponType, slots) + s * sizeof(WeaponTypeSlot);
        ParamList_Add(list, slotNames[s][0], e32, at(base + offsetof(WeaponTypeSlot, chosenType)), f,
                      &weapon_lists[LIST_TASKTYPE]);
        ParamList_Add(list, slotNames[s][1], b8, at(base + offsetof(WeaponTypeSlot, forceReload)), f, nullptr);
        ParamList_Add(list, slotNames[s][2], b8, at(base + offsetof(WeaponTypeSlot, reloadIndividually)), f, nullptr);
    }
    ParamList_Add(list, "Selectable When Empty", b8, at(offsetof(WeaponType, selectableWhenEmpty)), f, nullptr);
    ParamList_Add(list, "Pickup sprite", s256, at(offsetof(WeaponType, pickupSprite)), f, nullptr);
    ParamList_Add(list, "Laser Dot", b8, at(offsetof(WeaponType, laserDot)), f, nullptr);
    ParamList_Add(list, "Laser Dot Always On", b8, at(offsetof(WeaponType, laserDotAlwaysOn)), f, nullptr);
    ParamList_Add(list, "Netshop price", i32, at(offsetof(WeaponType, netshopPrice)), f, nullptr);
    ParamList_Add(list, "Bad Guys can buy", b8, at(offsetof(WeaponType, badGuysCanBuy)), f, nullptr);
    ParamList_Add(list, "Good Guys can buy", b8, at(offsetof(WeaponType, goodGuysCanBuy)), f, nullptr);
    ParamList_Add(list, "Netshop category", i32, at(offsetof(WeaponType, netshopCategory)), f, nullptr);
    ParamList_Add(list, "Netshop slot position", i32, at(offsetof(WeaponType, netshopSlot)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(WeaponType, smokeParticleSize)), r32, "Smoke Particle Size", f, 0.04, 10.0);
    ParamList_Add(list, "Can weapon be dropped in 1P game", b8, at(offsetof(WeaponType, droppableInSinglePlayer)), f,
                  nullptr);
    weapon_params = list;

    weapon_containerParams = ParamList_Create(1);
    ParamList_Add(weapon_containerParams, "Save", ParamType_GetPushButton(), offsetof(WeaponTypeContainer, save), 6,
                  nullptr);
    weapon_slotContainerParams = ParamList_Create(1);
    ParamList_Add(weapon_slotContainerParams, "Parameter ID", i32, offsetof(WeaponTypeParameterContainer, parameterId),
                  5, nullptr);
}

/*
WeaponType_MakeArchiveResident: the weapons' archive stays loaded for the
whole run; when it is loaded already it is only flagged as kept. A missing
archive is fatal.
*/
void WeaponType_MakeArchiveResident() {
    ResourceNode* node = nullptr;
    // Looked up first, so an archive that something else has loaded is not read a second time.
    if (Resource_Find(WEAPON_ARCHIVE, &node)) {
        node->used = 1;
        return;
    }
    Game_PollNetworkWhileLoading("Resource_Load...");
    size_t size = 0;
    void* data = File_Load(WEAPON_ARCHIVE, &size);
    if (data == nullptr || Resource_ParseFile(data, size, WEAPON_ARCHIVE) == nullptr) {
        PC_Fatal("Failed to load resource: '%s'", WEAPON_ARCHIVE);
    }
}

// Deletes the definitions refused while the file was read (no id).
void WeaponType_DropRefused(QTask* container) {
    QTask* child = Task_GetFirstChild(container);
    while (child != nullptr) {
        // The next sibling is fetched before the delete, because the child cannot be asked for it
        // afterwards.
        QTask* next = Task_GetNextSibling(child);
        if (TaskType_IsA(child->type, WeaponType_Type) && AsWeapon(child)->id < 0) {
            Task_Delete(child);
        }
        child = next;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

/*
WeaponType_Register: the three types, the events, the constant lists, the
parameter lists and the constants; the alias "WEAPONS:" and the resident
weapons archive. Ids count from 0 again and the cache is cleared.
*/
void WeaponType_Register() {
    uint16_t root = QTask_GetTypeID();
    // The events come before the task types, since TaskType_SetHandler needs their numbers. They
    // belong to the root type, so a broadcast can meet tasks of other types, and those without a
    // handler have to be reckoned with when an event is sent directly.
    WeaponTypeCreateParameters_Event = TaskEvent_Create(root, "WeaponType-CreateParameters");
    WeaponTypeDeleteParameters_Event = TaskEvent_Create(root, "WeaponType-DeleteParameters");
    WeaponTypeGet_Event = TaskEvent_Create(root, "WeaponType-Get");
    WeaponTypeCheckForDuplicate_Event = TaskEvent_Create(root, "WeaponType-CheckForDuplicate");
    WeaponTypeEnumTypes_Event = TaskEvent_Create(root, "WeaponType-EnumTypes");
    WeaponTypeLoadSprite_Event = TaskEvent_Create(root, "WeaponType-LoadSprite");
    WeaponTypeUnLoadSprite_Event = TaskEvent_Create(root, "WeaponType-UnLoadSprite");
    WeaponTypeDrawIcon_Event = TaskEvent_Create(root, "WeaponType-DrawIcon");
    WeaponTypeFindChildren_Event = TaskEvent_CreateNoArg(root, "WeaponType-FindChildren");
    WeaponTypeGetAnim_Event = TaskEvent_Create(root, "WeaponType_GetAnim");
    WeaponTypeGetAmmoInfo_Event = TaskEvent_Create(root, "WeaponType_GetAmmoInfo");

    // Set up ahead of WeaponType_BuildParams, which hands the addresses of these lists to the enum
    // parameters. Only the patterns are fixed here; the constants that match them are registered
    // further down, and the weapon ids later still, as the definitions load.
    for (int i = 0; i < LIST_COUNT; i++) {
        Enumeration_Init(&weapon_lists[i], EnumParam_AllScriptConstants);
        Enumeration_AddPattern(&weapon_lists[i], weapon_listPatterns[i]);
    }
    weapon_listsReady = true;
    WeaponType_BuildParams();

    WeaponType_Type = TaskType_Create(0, sizeof(WeaponType), "WeaponType", root);
    TaskType_SetHandlerNoArg(WeaponType_Type, QTASK_EVENT_CREATE, WeaponType_Create);
    TaskType_SetHandlerNoArg(WeaponType_Type, QTASK_EVENT_DELETE, WeaponType_Delete);
    TaskType_SetHandler(WeaponType_Type, Param_GetUpdateInternalDataEvent(), WeaponType_UpdateInternalData);
    TaskType_SetHandlerNoArg(WeaponType_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), WeaponType_AfterLoad);
    TaskType_SetHandler(WeaponType_Type, Param_GetParameterListEvent(), WeaponType_GetParameterList);
    // Weapons and their slot containers use the handler that allows saving, the outer container
    // the one that does not. An object file therefore holds definitions but not the container they
    // are loaded into.
    TaskType_SetHandler(WeaponType_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeGet_Event, WeaponType_GetHandler);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeEnumTypes_Event, WeaponType_EnumHandler);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeLoadSprite_Event, WeaponType_LoadSpriteHandler);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeUnLoadSprite_Event, WeaponType_UnLoadSpriteHandler);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeDrawIcon_Event, WeaponType_DrawIconHandler);
    TaskType_SetHandler(WeaponType_Type, StatusDisplay_Event, WeaponType_StatusDisplay);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeGetAnim_Event, WeaponType_GetAnimHandler);
    TaskType_SetHandler(WeaponType_Type, WeaponTypeGetAmmoInfo_Event, WeaponType_GetAmmoInfoHandler);

    WeaponTypeContainer_Type = TaskType_Create(0, sizeof(WeaponTypeContainer), "WeaponTypeContainer", root);
    TaskType_SetHandlerNoArg(WeaponTypeContainer_Type, QTASK_EVENT_CREATE, WeaponTypeContainer_Create);
    TaskType_SetHandlerNoArg(WeaponTypeContainer_Type, QTASK_EVENT_DELETE, WeaponTypeContainer_Delete);
    TaskType_SetHandler(WeaponTypeContainer_Type, Param_GetParameterListEvent(), WeaponTypeContainer_GetParameterList);
    TaskType_SetHandler(WeaponTypeContainer_Type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(WeaponTypeContainer_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNone);

    WeaponTypeParameterContainer_Type =
        TaskType_Create(0, sizeof(WeaponTypeParameterContainer), "WeaponTypeParameterContainer", root);
    TaskType_SetHandler(WeaponTypeParameterContainer_Type, QTASK_EVENT_CREATE, SlotContainer_Create);
    TaskType_SetHandler(WeaponTypeParameterContainer_Type, Param_GetParameterListEvent(),
                        SlotContainer_GetParameterList);
    TaskType_SetHandler(WeaponTypeParameterContainer_Type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(WeaponTypeParameterContainer_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // Answers the broadcast that WeaponType_AfterLoad sends to its children, which is how a
    // container read from the file finds its slot.
    TaskType_SetHandlerNoArg(WeaponTypeParameterContainer_Type, WeaponTypeFindChildren_Event,
                             SlotContainer_FindChildren);

    for (const WeaponConstant& constant : weapon_constants) {
        Script_RegisterIntConstant(constant.name, constant.value);
    }
    std::memset(weapon_cache, 0, sizeof(weapon_cache));
    // Ids are handed out in the order definitions are created, so running the same file after a
    // new registration gives the same numbers again.
    weapon_nextId = 0;
    weapon_broadcasts = 0;

    File_RegisterAlias("WEAPONS:", "LOCAL:weapons/");
    WeaponType_MakeArchiveResident();
}

void WeaponType_Unregister() {
    // Removes the fixed names only. The constants of the weapon ids belong to the definitions and
    // go in WeaponType_Delete.
    for (const WeaponConstant& constant : weapon_constants) {
        Script_RemoveSymbol(constant.name);
    }
    File_RemoveAlias("WEAPONS:");
    // Skips the lists when they were not set up or were freed already, as on a second call.
    if (weapon_listsReady) {
        for (ParamEnumeration& list : weapon_lists) {
            Enumeration_Free(&list);
        }
        weapon_listsReady = false;
    }
    ParamList_Free(weapon_params);
    ParamList_Free(weapon_containerParams);
    ParamList_Free(weapon_slotContainerParams);
    weapon_params = weapon_containerParams = weapon_slotContainerParams = nullptr;
    // Addresses rather than values, so that each event variable is also set back to undefined.
    // WeaponTypeFindChildren_Event is handled on its own below because it was created without an
    // argument and has its own delete function.
    uint16_t* events[] = {&WeaponTypeCreateParameters_Event, &WeaponTypeDeleteParameters_Event, &WeaponTypeGet_Event,
                          &WeaponTypeCheckForDuplicate_Event, &WeaponTypeEnumTypes_Event, &WeaponTypeLoadSprite_Event,
                          &WeaponTypeUnLoadSprite_Event,      &WeaponTypeDrawIcon_Event,  &WeaponTypeGetAnim_Event,
                          &WeaponTypeGetAmmoInfo_Event};
    for (uint16_t* event : events) {
        TaskEvent_DeleteAndClear(event);
    }
    if (WeaponTypeFindChildren_Event != QTASK_EVENT_UNDEFINED) {
        TaskEvent_DeleteNoArg(WeaponTypeFindChildren_Event);
        WeaponTypeFindChildren_Event = QTASK_EVENT_UNDEFINED;
    }
    TaskType_DeleteAndClear(&WeaponType_Type);
    TaskType_DeleteAndClear(&WeaponTypeContainer_Type);
    TaskType_DeleteAndClear(&WeaponTypeParameterContainer_Type);
    // The cache points into the definition tasks, so it must not keep entries beyond this
    // registration.
    std::memset(weapon_cache, 0, sizeof(weapon_cache));
    weapon_container = nullptr;
}

const char* WeaponType_GetDefinitionsFile() { return WEAPON_FILE; }

/*
WeaponType_LoadDefinitions: the container under parent and the weapons'
file run in it (after the ammunition, whose constants it names).
*/
QTask* WeaponType_LoadDefinitions(QTask* parent) {
    // Creating the container also makes it the current one for lookups, so the file can run with
    // WeaponType_GetFromID already working.
    QTask* container = Task_Create(WeaponTypeContainer_Type, parent, nullptr);
    weapon_loadingFile = WEAPON_FILE;
    Task_LoadObjectFile(WEAPON_FILE, container, 0);
    // Cleared again so that a definition created outside a load is reported with "(no file)".
    weapon_loadingFile = nullptr;
    WeaponType_DropRefused(container);
    return container;
}

// ---------------------------------------------------------------------------
// Lookups

/*
WeaponType_GetFromID: a table read when cached; on a miss the definitions
are asked and the answer kept (a NULL answer is asked again next time). Ids
outside the table read NULL: they come from files, saved states, input
channels and messages.
*/
WeaponType* WeaponType_GetFromID(int32_t id) {
    // The bound also protects the table read below. An id of -1, as a refused definition has, ends
    // here.
    if (id < 0 || id >= WEAPONTYPE_MAX_WEAPONS) {
        return nullptr;
    }
    if (weapon_cache[id] != nullptr) {
        return weapon_cache[id];
    }
    // Before the definitions are loaded the answer is NULL and nothing is counted.
    if (weapon_container == nullptr) {
        return nullptr;
    }
    WeaponTypeGetRequest request{id, nullptr, nullptr};
    weapon_broadcasts++;
    Task_BroadcastEvent(weapon_container, WeaponTypeGet_Event, &request);
    // For id 5 the first call broadcasts and stores the answer, and the second only reads the
    // table. Storing NULL leaves the entry as a miss, so an id defined later is still found.
    // WeaponType_Delete clears the entry again.
    weapon_cache[id] = request.result;
    return request.result;
}

WeaponType* WeaponType_GetFromIDText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // The text is evaluated as a script expression, so a weapon id constant yields its number.
    // When several definitions used the same id text, the one registered last is found. A value
    // outside the table gives NULL.
    return WeaponType_GetFromID(Script_EvalIntText(text));
}

WeaponType* WeaponType_FindByFixedModel(const char* model) {
    if (model == nullptr || weapon_container == nullptr) {
        return nullptr;
    }
    // The id of -1 turns the match by number off. The result is not cached, so each call costs a
    // broadcast, and among definitions with the same model the first to be reached is returned.
    WeaponTypeGetRequest request{-1, model, nullptr};
    Task_BroadcastEvent(weapon_container, WeaponTypeGet_Event, &request);
    return request.result;
}

void WeaponType_EnumTypes(void (*callback)(QTask* definition, void* user), void* user) {
    if (weapon_container == nullptr) {
        return;
    }
    // The request lives on the stack and the callback runs within the broadcast, so neither is
    // needed after this function returns.
    WeaponEnumRequest request{callback, user};
    Task_BroadcastEvent(weapon_container, WeaponTypeEnumTypes_Event, &request);
}

void WeaponType_LoadAllSprites() {
    if (weapon_container != nullptr) {
        Task_BroadcastEvent(weapon_container, WeaponTypeLoadSprite_Event, nullptr);
    }
}

void WeaponType_UnloadAllSprites() {
    if (weapon_container != nullptr) {
        Task_BroadcastEvent(weapon_container, WeaponTypeUnLoadSprite_Event, nullptr);
    }
}

QTask* WeaponType_GetContainer() { return weapon_container; }
// The number of ids given out since registration: deleted definitions still count, refused ones do
// not.
int32_t WeaponType_GetCreatedCount() { return weapon_nextId; }
uint32_t WeaponType_GetLookupBroadcasts() { return weapon_broadcasts; }

const char* WeaponType_GetClassWord(int32_t weaponClass) {
    // The order is that of the WEAPONTYPE_ constants: 0, the gun, reads "rifle" and 8, the C4
    // bomb, reads "bomb". A new class needs its word here and a higher bound below.
    static const char* const words[10] = {"rifle", "pistol", "shotgun", "knife",  "grenade",
                                          "binocular", "medipack", "mine", "bomb", "special"};
    return weaponClass >= 0 && weaponClass < 10 ? words[weaponClass] : nullptr;
}

// ---------------------------------------------------------------------------
// Icon box

void WeaponType_GetIconRect(WeaponIconRect* box) {
    int32_t width = 0;
    int32_t height = 0;
    WeaponType_ScreenSize(&width, &height);
    float edge = static_cast<float>(width) * 0.984375f - 10.0f;
    box->top = static_cast<float>(height) * 0.9583333f + 4.0f;
    box->height = 10.0f;
    if (box->mode == 0) {
        // In mode 0 the box comes in with distances from the edge and goes out with screen
        // positions. With an edge of 620, a left of 100 and a right of 20 become 520 and 600. A
        // second call on the same box would convert it again, so it must be refilled first.
        float a = box->left;
        float b = box->right;
        box->left = edge - a;
        box->right = edge - b;
    } else if (box->mode == 1) {
        // Mode 1 sets the left side and leaves the right as the caller had it; other modes change
        // neither.
        box->left = edge;
    }
}

// The language text of "weapons/strings/NAME", the name itself when there is none.
static const char* WeaponType_StringText(const char* name, char* key, size_t size) {
    // The key buffer is only for building the lookup path. The result is either the language text
    // or the caller's own name, so it must not be used after that name is gone.
    std::snprintf(key, size, "weapons/strings/%s", name);
    const char* text = Language_LookupText(key, Language_GetCurrent(), 0);
    return text != nullptr ? text : name;
}

void WeaponType_FormatIconText(const WeaponType* weapon, int32_t fireMode, char* out, int size) {
    if (size <= 0) {
        return;
    }
    char key[300];
    char weaponName[sizeof(weapon->weaponName)];
    // The precision limits how much is read, so a field without a terminator is cut at its last
    // byte instead of being read past its end.
    std::snprintf(weaponName, sizeof(weaponName), "%.*s", int(sizeof(weaponName) - 1), weapon->weaponName);
    char nameText[256];
    // Copied out before the fire mode's lookup, which reuses the key buffer.
    std::snprintf(nameText, sizeof(nameText), "%s", WeaponType_StringText(weaponName, key, sizeof(key)));
    const char* modeText = "";
    char modeName[32] = "";
    // A fire mode outside the table, or one without a name, leaves the weapon's name alone on the
    // line.
    if (fireMode >= 0 && fireMode < WEAPONTYPE_FIREMODE_COUNT) {
        std::snprintf(modeName, sizeof(modeName), "%.*s", 31, weapon->fireModeName[fireMode]);
        if (modeName[0] != '\0') {
            modeText = WeaponType_StringText(modeName, key, sizeof(key));
        }
    }
    // Both parts give, for example, "Rifle : Burst". A translation that is empty also drops the
    // separator.
    if (modeText[0] != '\0') {
        std::snprintf(out, static_cast<size_t>(size), "%s : %s", nameText, modeText);
    } else {
        std::snprintf(out, static_cast<size_t>(size), "%s", nameText);
    }
}

/*
WeaponType_DrawIcon: the weapon's (and fire mode's) name right-aligned at
the bottom right, the weapon sprite above it, a frame box behind both.
*/
void WeaponType_DrawIcon(WeaponType* weapon, const WeaponStatusRequest* request, int32_t width, int32_t height) {
    if (weapon == nullptr) {
        return;
    }
    char text[400];
    // Without a request the text is made for fire mode 0, but no text object is there to draw it,
    // so only the sprite and its box appear.
    WeaponType_FormatIconText(weapon, request != nullptr ? request->fireMode : 0, text, sizeof(text));
    // At 640 by 480 the right edge is 630 and the bottom 458. The content is laid out from this
    // corner to the left and upwards.
    float right = static_cast<float>(width) * 0.984375f;
    float bottom = static_cast<float>(height) * 0.9583333f - 2.0f;
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    TextObj* object = request != nullptr ? request->text : nullptr;
    if (object != nullptr) {
        TextObj_SetText(object, text);
        textWidth = static_cast<float>(TextObj_GetWidth(object));
        textHeight = static_cast<float>(TextObj_GetHeight(object));
    }
    // The top moves up as parts are added: text 16 high puts it at 442, and a sprite 32 high above
    // that at 410. The left side follows the wider of the two.
    float top = bottom - textHeight;
    float boxLeft = right - textWidth;
    if (weapon->weaponSpriteLoaded && weapon->weaponSpriteData != nullptr &&
        weapon->weaponSpriteData->frameCount > 0) {
        const SpriteFrame& frame = weapon->weaponSpriteData->frames[0];
        float spriteWidth = static_cast<float>(frame.width);
        top -= static_cast<float>(frame.height);
        if (right - spriteWidth < boxLeft) {
            boxLeft = right - spriteWidth;
        }
    }
    // With neither text nor sprite the box has no area and is not drawn.
    if (right - boxLeft > 0.0f && bottom - top > 0.0f) {
        // The frame goes 2 pixels beyond the content on each side, hence the 4 added to width and
        // height. It is drawn before the sprite and the text, which would otherwise lie under it.
        Draw2D_RectAlpha(boxLeft - 2.0f, top - 2.0f, right - boxLeft + 4.0f, bottom - top + 4.0f, 0.4f * 128.0f,
                         0.6f * 128.0f, 128.0f, 0.5f, 0x80000, -1);
    }
    if (weapon->weaponSpriteLoaded && weapon->weaponSpriteData != nullptr &&
        weapon->weaponSpriteData->frameCount > 0) {
        const SpriteFrame& frame = weapon->weaponSpriteData->frames[0];
        // By now top includes the frame's height, so the sprite's lower edge meets the upper edge
        // of the text.
        Draw2D_Sprite(weapon->weaponSpriteData, 0, right - static_cast<float>(frame.width), top, 128.0f, 128.0f,
                      128.0f, 0, -1);
    }
    if (object != nullptr) {
        TextObj_SetRGB(object, 51.2f, 76.8f, 128.0f);
        TextObj_SetPosition(object, right - textWidth, bottom - textHeight);
        TextObj_Draw(object);
    }
}

// ---------------------------------------------------------------------------
// Crosshair

float WeaponType_CrosshairRadius(int32_t height, float precision, float divisor) {
    // The divisor is supplied by the holder's answer, so a zero is treated as no division.
    if (divisor == 0.0f) {
        divisor = 1.0f;
    }
    // For a height of 480, a precision of 1 and a divisor of 1 the radius is about 6.28 pixels; a
    // divisor of 2 halves it to 3.14.
    float r = static_cast<float>(height) * precision * 0.01308997f / divisor;
    // A value that is not a number differs from itself and so becomes 1 too. The result is thus at
    // least 1, which WeaponType_DrawCrosshair relies on when it divides by it.
    return r < 1.0f || !(r == r) ? 1.0f : r;
}

void WeaponType_GetCrosshairStyle(WeaponCrosshairStyle* style) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (profile == nullptr) {
        *style = WeaponCrosshairStyle{{1.0f, 1.0f, 1.0f}, 1.0f, 1.0f};
        return;
    }
    for (int i = 0; i < 3; i++) {
        style->colour[i] = profile->crosshairColour[i];
    }
    style->alpha = profile->crosshairAlpha;
    // A thickness of zero or less in the profile is replaced by 1, so the lines do not vanish.
    // Colour and alpha are taken as they are.
    style->thickness = profile->crosshairThickness > 0.0f ? profile->crosshairThickness : 1.0f;
}

namespace {

// What the strokes of one crosshair have in common, worked out once per draw; points are given
// relative to the centre (cx, cy).
struct CrosshairPen {
    float cx, cy;
    float colour[3];  // 0..128
    float alpha;
    float thickness;
};

void Crosshair_Lines(const CrosshairPen& pen, int32_t count, const float* points, float alphaFactor, float width,
                     float angle) {
    Draw2D_PolyLine(count, points, pen.cx, pen.cy, 0.0f, pen.colour, pen.alpha * alphaFactor, width, angle, 1.0f,
                    1.0f, 0, -1);
}

// A point list drawn four times, turned by a, a + pi/2, a + pi, a + 3pi/2.
void Crosshair_FourTimes(const CrosshairPen& pen, int32_t count, const float* points, float alphaFactor, float width,
                         float a) {
    // A quarter turn in radians. The shapes below define only one arm or corner and get the other
    // three from here.
    const float quarter = 1.5707964f;
    for (int k = 0; k < 4; k++) {
        Crosshair_Lines(pen, count, points, alphaFactor, width, a + quarter * static_cast<float>(k));
    }
}

void Crosshair_Strokes(const CrosshairPen& pen, float r, float a) {
    const float stroke[4] = {0.0f, r + 8.0f, 0.0f, r};
    Crosshair_FourTimes(pen, 2, stroke, 0.8f, pen.thickness, a);
}

}  // namespace

/*
WeaponType_DrawCrosshair: the sight's shape around the screen's centre, at
radius r = height x precision x pi/240 / divisor (at least 1), in the
profile's colour and alpha times the shape's factor.
*/
void WeaponType_DrawCrosshair(const WeaponType* weapon, float precision, float divisor, int32_t zoomed,
                              const WeaponCrosshairStyle* style, int32_t width, int32_t height) {
    if (weapon == nullptr || style == nullptr) {
        return;
    }
    float r = WeaponType_CrosshairRadius(height, precision, divisor);
    CrosshairPen pen{};
    pen.thickness = style->thickness;
    // Shifts the centre back for thick lines. At a width of 640, a thickness of 1 gives 1 and a
    // centre of 320, while a thickness of 3 gives 2 and a centre of 319.
    int32_t halfLine = static_cast<int32_t>(pen.thickness * 0.5f + 0.5f);
    pen.cx = static_cast<float>(width / 2 + 1 - halfLine);
    pen.cy = static_cast<float>(height / 2 + 1 - halfLine);
    for (int i = 0; i < 3; i++) {
        // The style's colour runs from 0 to 1 and the drawing calls take 0 to 128. Alpha is not
        // scaled.
        pen.colour[i] = style->colour[i] * 128.0f;
    }
    pen.alpha = style->alpha;
    const float pi = 3.14159265f;
    switch (weapon->sightDisplayType) {
        case SIGHTDISPLAYTYPE_SHOTGUN: {
            // Clamped while still a real: a radius the screen cannot show
            // (a level's precision of any size) must not reach the conversion.
            const float segments = 2.0f * pi * r / 6.0f + 0.5f;
            // One segment for about 6 pixels of circumference: r = 60 gives 63.3 and thus 63
            // segments. The upper limit of 512 is tied to the size of the array below.
            const int32_t n = segments >= 512.0f ? 512 : segments < 1.0f ? 1 : static_cast<int32_t>(segments);
            // Room for 512 segments plus the closing point, two floats each.
            float points[2 * 513];
            // Runs up to and including n: the last point, at a full turn, falls on the first and
            // closes the ring.
            for (int32_t k = 0; k <= n; k++) {
                float angle = static_cast<float>(k) * 2.0f * pi / static_cast<float>(n);
                points[2 * k] = r * std::cos(angle);
                points[2 * k + 1] = r * std::sin(angle);
            }
            Crosshair_Lines(pen, n + 1, points, 0.5f, 2.0f, 0.0f);
            break;
        }
        case SIGHTDISPLAYTYPE_SMG: {
            // The arc keeps a fixed length on screen, so its angle shrinks as r grows: at a width
            // of 640 it is 11 pixels, or 0.25 radians at r = 44. The cap of pi/4 applies below a
            // radius of about 14 and keeps the four arcs apart.
            float span = static_cast<float>(width) * 0.0171875f / r;
            if (span > pi / 4.0f) span = pi / 4.0f;
            // Sixteen points of two floats, matching the count given to the two calls below.
            float points[32];
            for (int k = 0; k < 4; k++) {
                float centre = pi / 2.0f * static_cast<float>(k);
                Draw2D_ArcPoints(16, points, centre - span * 0.5f, centre + span * 0.5f, r);
                Crosshair_Lines(pen, 16, points, 0.2f, pen.thickness, 0.0f);
            }
            Crosshair_Strokes(pen, r, 0.0f);
            break;
        }
        case SIGHTDISPLAYTYPE_MINIMI: {
            // Three points that form a right angle with its tip at (r + 8, r + 8) and arms 8
            // pixels long reaching back towards the axes. The four turns make the corners of a
            // square.
            const float corner[6] = {r, r + 8.0f, r + 8.0f, r + 8.0f, r + 8.0f, r};
            Crosshair_FourTimes(pen, 3, corner, 0.8f, pen.thickness, 0.0f);
            break;
        }
        case SIGHTDISPLAYTYPE_RPG: {
            // r times the cosine of 45 degrees, so (v, v) is the point on the diagonal at distance
            // r. The stroke runs through it at right angles to the diagonal, 4 pixels to either
            // side in x and y.
            float v = r * 0.707106f;
            const float stroke[4] = {v - 4.0f, v + 4.0f, v + 4.0f, v - 4.0f};
            Crosshair_FourTimes(pen, 2, stroke, 0.8f, pen.thickness, 0.0f);
            break;
        }
        case SIGHTDISPLAYTYPE_GRENADE: {
            // Both ends are at the centre, so this mark ignores the radius and looks the same at
            // any precision. Its width is fixed at 2 rather than taken from the profile.
            const float dot[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            Crosshair_FourTimes(pen, 2, dot, 0.8f, 2.0f, 0.0f);
            break;
        }
        case SIGHTDISPLAYTYPE_PISTOL:
            Crosshair_Strokes(pen, r, 0.0f);
            break;
        case SIGHTDISPLAYTYPE_ASSAULTRIFLE:
            Crosshair_Strokes(pen, r, pi / 4.0f);
            break;
        case SIGHTDISPLAYTYPE_SNIPERRIFLE:
            // Without zoom this sight draws nothing.
            if (zoomed) {
                Crosshair_Strokes(pen, r, 0.0f);
            }
            break;
        // Also covers the sight type of value 0, whose names include the none, crosshair and
        // circle types: no shape is drawn for them.
        default:
            break;
    }
}

// The getters return a pointer into the shared array, not a copy. It is good until
// WeaponType_Unregister frees the lists, and NULL is returned outside that time, so callers have
// to check.
ParamEnumeration* WeaponType_GetCategoryList() { return weapon_listsReady ? &weapon_lists[LIST_CATEGORY] : nullptr; }
ParamEnumeration* WeaponType_GetClassList() { return weapon_listsReady ? &weapon_lists[LIST_CLASS] : nullptr; }
ParamEnumeration* WeaponType_GetSightList() { return weapon_listsReady ? &weapon_lists[LIST_SIGHT] : nullptr; }
ParamEnumeration* WeaponType_GetAmmoDisplayList() {
    return weapon_listsReady ? &weapon_lists[LIST_AMMODISPLAY] : nullptr;
}
ParamEnumeration* WeaponType_GetWeaponIdList() { return weapon_listsReady ? &weapon_lists[LIST_WEAPON_ID] : nullptr; }
ParamEnumeration* WeaponType_GetTaskTypeList() { return weapon_listsReady ? &weapon_lists[LIST_TASKTYPE] : nullptr; }
ParamEnumeration* WeaponType_GetDetectionRangeList() {
    return weapon_listsReady ? &weapon_lists[LIST_DETECTION] : nullptr;
}
