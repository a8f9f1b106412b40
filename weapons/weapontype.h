// Weapon definitions: one WeaponType task per weapon, under one
// WeaponTypeContainer in the detached tree the root Flow task owns, loaded
// once from "weapons/weapon.qsc". A weapon's firing is not its own: each of
// its two fire-type slots holds a parameter object of a fire task type
// (weapons/firetype.h) inside a WeaponTypeParameterContainer child. The
// weapon also owns two animation tables (weapons/weapontypeanim.h) and draws
// its holder's icon box and crosshair.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "weapons/ammotype.h"

struct ParamEnumeration;
struct Sprite;
struct TextObj;

// Ids live in a cache of this many entries; a definition beyond it is refused.
constexpr int32_t WEAPONTYPE_MAX_WEAPONS = 100;
constexpr int32_t WEAPON_ID_UNDEFINED = -1;
constexpr int32_t WEAPONTYPE_SLOT_COUNT = 2;       // primary (0) and secondary (1)
constexpr int32_t WEAPONTYPE_FIREMODE_COUNT = 3;   // fire modes 0, 1, 2
// The chosen type of an empty fire-type slot (the script constant TASKTYPE_NONE).
constexpr int32_t TASKTYPE_NONE = 512;

// "Weapon Category": the inventory category.
enum WeaponCategory : int32_t {
    WEAPONCATEGORY_NONE = 0,
    WEAPONCATEGORY_KNIFE = 1,
    WEAPONCATEGORY_SIDEARM = 2,
    WEAPONCATEGORY_PRIMARY = 3,
    WEAPONCATEGORY_GRENADE = 4,
    WEAPONCATEGORY_PROXIMITYMINE = 5,
    WEAPONCATEGORY_FLASHBANG = 6,
    WEAPONCATEGORY_SMOKEGRENADE = 7,
    WEAPONCATEGORY_MEDIPACK = 8,
    WEAPONCATEGORY_C4 = 9,
    WEAPONCATEGORY_LASERDESIGNATOR = 10,
    WEAPONCATEGORY_THERMOCHEMICAL = 11,
    WEAPONCATEGORY_BINOCULARS = 12,
};

// "Weapon Type": the weapon class.
enum WeaponClass : int32_t {
    WEAPONTYPE_GUN = 0,
    WEAPONTYPE_PISTOL = 1,
    WEAPONTYPE_SHOTGUN = 2,
    WEAPONTYPE_KNIFE = 3,
    WEAPONTYPE_GRENADE = 4,
    WEAPONTYPE_BINOCULAR = 5,
    WEAPONTYPE_MEDIPACK = 6,
    WEAPONTYPE_PROXIMITYMINE = 7,
    WEAPONTYPE_C4BOMB = 8,
    WEAPONTYPE_SPECIAL = 9,
};

// "Sight Display Type": the crosshair shape.
enum SightDisplayType : int32_t {
    SIGHTDISPLAYTYPE_NONE = 0,
    SIGHTDISPLAYTYPE_PISTOL = 1,
    SIGHTDISPLAYTYPE_SHOTGUN = 2,
    SIGHTDISPLAYTYPE_SMG = 3,
    SIGHTDISPLAYTYPE_ASSAULTRIFLE = 4,
    SIGHTDISPLAYTYPE_MINIMI = 5,
    SIGHTDISPLAYTYPE_RPG = 6,
    SIGHTDISPLAYTYPE_GRENADE = 7,
    SIGHTDISPLAYTYPE_SNIPERRIFLE = 8,
};

// The ammunition readout of a fire type ("Ammo Display Type").
enum AmmoDisplayType : int32_t {
    AMMODISPLAYTYPE_NONE = 0,
    AMMODISPLAYTYPE_NORMAL = 1,
    AMMODISPLAYTYPE_CLIP = 2,
    AMMODISPLAYTYPE_BARREL = 3,
    AMMODISPLAYTYPE_SHELL = 4,
    AMMODISPLAYTYPE_GRENADE = 5,
};

// One fire-type slot of a weapon.
struct WeaponTypeSlot {
    int32_t chosenType;          // "Primary/Secondary Fire TaskType": the fire task type id (512: none)
    int32_t madeForType;         // the type the current parameter object was made for (512: none)
    uint8_t forceReload;         // "... Force Reload": fire straight from the pool, no clip
    uint8_t reloadIndividually;  // "... Reload rounds individiually": a reload loads one round
    QTaskRef* parameters;        // weak reference to the slot's parameter object, NULL when none
    QTask* container;            // the slot's WeaponTypeParameterContainer, NULL until made or found
};

struct WeaponType {
    QTask header;
    // --- parameters, in list order ---
    char weaponId[32];                  // "Weapon ID": the constant registered for this weapon
    char weaponName[256];               // "Weapon Name": key under "weapons/strings/"
    char animationName[256];            // "Weapon Animation Name"
    char weaponSprite[256];             // "Weapon Sprite": HUD sprite file
    int32_t weaponClass;                // "Weapon Type" (WeaponClass)
    int32_t category;                   // "Weapon Category" (WeaponCategory)
    int32_t sightDisplayType;           // "Sight Display Type" (SightDisplayType)
    char fixedModel[32];                // "Fixed Model (Used by GunPickup)"
    int32_t availableFireModes;         // "Available FireModes" (0..3)
    int32_t roundsInSuccession[WEAPONTYPE_FIREMODE_COUNT];  // "Firemode Rounds In Succession" (, 1, 2)
    char fireModeName[WEAPONTYPE_FIREMODE_COUNT][32];       // "Firemode Name" (, 1, 2)
    float fireSoundStopTime[WEAPONTYPE_FIREMODE_COUNT];     // "Firemode Firesound Stop Time" (, 1, 2)
    // "Standing", "Running", "Walking", "Crouching", "Crouch Walking",
    // "Lying Flat", "Crawling Precision (Degrees)", in radians.
    float precision[7];
    float jumpingPrecisionModifier;     // "Jumping Precision Modifier"
    float turningPrecisionModifier;     // "Turning Precision Modifier"
    float movementSpeedModifier;        // "Movement Speed Modifier"
    float activateTime;                 // "(De)Activate Time", seconds
    char firstPersonAnim[4][32];        // "1st Person Stand/Move/Activate/DeActivate Anim"
    // "3rd Person Stand/Walk/Run/Crouch Stand/Crouch Walk/Activate/DeActivate Anim"
    char thirdPersonAnim[7][32];
    char activateSound[32];             // "Activate Sound"
    char deactivateSound[32];           // "DeActivate Sound"
    char tracerTexture[16];             // "TracerTexture" (".tex" is appended)
    float tracerVelocity;               // "TracerVelocity(m/s)"
    WeaponTypeSlot slots[WEAPONTYPE_SLOT_COUNT];  // the slot parameters write into these
    uint8_t selectableWhenEmpty;        // "Selectable When Empty"
    char pickupSprite[256];             // "Pickup sprite"
    uint8_t laserDot;                   // "Laser Dot"
    uint8_t laserDotAlwaysOn;           // "Laser Dot Always On"
    int32_t netshopPrice;               // "Netshop price"
    uint8_t badGuysCanBuy;              // "Bad Guys can buy"
    uint8_t goodGuysCanBuy;             // "Good Guys can buy"
    int32_t netshopCategory;            // "Netshop category"
    int32_t netshopSlot;                // "Netshop slot position"
    float smokeParticleSize;            // "Smoke Particle Size"
    uint8_t droppableInSinglePlayer;    // "Can weapon be dropped in 1P game"
    // --- internal ---
    int32_t id;                         // handed out at creation, -1 when refused (cache full)
    char registeredName[32];
    uint8_t registered;
    uint8_t loadedAfterLoad;            // UpdateInternalDataAfterLoad has run once
    uint8_t weaponSpriteLoaded;
    uint8_t pickupSpriteLoaded;
    Sprite* weaponSpriteData;
    Sprite* pickupSpriteData;
    char tracerTextureName[32];         // "%s.tex" of "TracerTexture" once precached
    uint8_t tracerPrecached;
    QTask* animTables[2];               // WeaponTypeAnim children: first person, third person
};

// The record of WeaponType-Get: the answer is the weapon whose id equals id
// (id not -1) or whose "Fixed Model (Used by GunPickup)" equals name.
struct WeaponTypeGetRequest {
    int32_t id;
    const char* name;
    WeaponType* result;
};

// The record of Weapon_GetPrecision, sent to the holder (divisor preset to 1).
struct WeaponPrecisionRequest {
    float precision;
    float divisor;
};

// The record of WeaponType-DrawIcon and of StatusDisplay sent to a weapon
// or passed on to its slots' parameter objects.
struct WeaponStatusRequest {
    void* screen;           // the HUD's status-screen record, NULL when none
    QTask* handler;         // the weapon handler asking; its parent is the holder
    int32_t slot;           // -1 at the weapon, the slot index when passed on
    int32_t fireMode;       // the held item's fire mode (0..2)
    int32_t zoomed;         // zoom on and the held weapon's slot 1 is a Zoom
    int32_t switching;      // the wanted weapon is not yet the active one: no crosshair
    void* slotState;        // the handler's per-slot fire state, filled when passed on
    QTask* object;          // the slot's parameter object, filled when passed on
    TextObj* text;          // the HUD's weapon text object, NULL: the icon box draws no text
};

// The box of WeaponType_GetIconRect. Mode 0: left and right come in as
// distances a and b back from the right edge; mode 1: left becomes the edge.
struct WeaponIconRect {
    int32_t mode;
    float left;
    float right;
    float top;
    float height;
};

// The crosshair look of the active player profile (0..1 colour, alpha, line width).
struct WeaponCrosshairStyle {
    float colour[3];
    float alpha;
    float thickness;
};

extern uint16_t WeaponType_Type;
extern uint16_t WeaponTypeContainer_Type;
extern uint16_t WeaponTypeParameterContainer_Type;

// Events created by WeaponType_Register.
extern uint16_t WeaponTypeCreateParameters_Event;   // WeaponParamCreateRequest (firetype.h)
extern uint16_t WeaponTypeDeleteParameters_Event;   // WeaponParamDeleteRequest
extern uint16_t WeaponTypeGet_Event;                // WeaponTypeGetRequest
extern uint16_t WeaponTypeCheckForDuplicate_Event;  // created, no handler
extern uint16_t WeaponTypeEnumTypes_Event;          // WeaponEnumRequest
extern uint16_t WeaponTypeLoadSprite_Event;
extern uint16_t WeaponTypeUnLoadSprite_Event;
extern uint16_t WeaponTypeDrawIcon_Event;           // WeaponStatusRequest
extern uint16_t WeaponTypeFindChildren_Event;       // no data
extern uint16_t WeaponTypeGetAnim_Event;            // WeaponAnimRequest (firetype.h)
extern uint16_t WeaponTypeGetAmmoInfo_Event;        // WeaponAmmoInfoEntry (firetype.h)
// Weapon_GetPrecision: created by the weapon handler's module, which owns
// it; the crosshair sends it to the holder when it has been created.
extern uint16_t WeaponGetPrecision_Event;

void WeaponType_Register();
void WeaponType_Unregister();

// Creates the container under parent and runs "weapons/weapon.qsc" in it.
// The name the weapons' definitions are loaded under (a file, or a resource registered under it).
const char* WeaponType_GetDefinitionsFile();
QTask* WeaponType_LoadDefinitions(QTask* parent);
// NULL for -1 (no broadcast), for an id outside the cache and for an id
// without definition (broadcast again on every call).
WeaponType* WeaponType_GetFromID(int32_t id);
WeaponType* WeaponType_GetFromIDText(const char* text);
WeaponType* WeaponType_FindByFixedModel(const char* model);
void WeaponType_EnumTypes(void (*callback)(QTask* definition, void* user), void* user);
void WeaponType_LoadAllSprites();
void WeaponType_UnloadAllSprites();
void WeaponType_GetIconRect(WeaponIconRect* box);
// The container the definitions were loaded into (NULL when none lives).
QTask* WeaponType_GetContainer();
// The next id to be handed out (the count of weapons created this run).
int32_t WeaponType_GetCreatedCount();
// How many broadcasts WeaponType_GetFromID has sent (for tests of the cache).
uint32_t WeaponType_GetLookupBroadcasts();

// The class word of the animation tables ("rifle", "pistol", ...), NULL
// outside 0..9; the category's constant name without prefix, for listings.
const char* WeaponType_GetClassWord(int32_t weaponClass);

// The icon box's text: "%s : %s" with the weapon's and the fire mode's
// language texts, or "%s" with the weapon's alone when the mode's is empty.
void WeaponType_FormatIconText(const WeaponType* weapon, int32_t fireMode, char* out, int size);
// Draws the icon box at the bottom right of a width x height screen.
void WeaponType_DrawIcon(WeaponType* weapon, const WeaponStatusRequest* request, int32_t width, int32_t height);
// The crosshair radius: height x precision x pi/240 / divisor, at least 1.
float WeaponType_CrosshairRadius(int32_t height, float precision, float divisor);
// Draws the weapon's crosshair centred on a width x height screen in the style.
void WeaponType_DrawCrosshair(const WeaponType* weapon, float precision, float divisor, int32_t zoomed,
                              const WeaponCrosshairStyle* style, int32_t width, int32_t height);
// The active player profile's crosshair look (white, opaque, width 1 when no profile).
void WeaponType_GetCrosshairStyle(WeaponCrosshairStyle* style);

// The constant lists the register function builds (choices of enum parameters).
ParamEnumeration* WeaponType_GetCategoryList();       // "WEAPONCATEGORY_.*"
ParamEnumeration* WeaponType_GetClassList();          // "WEAPONTYPE_.*"
ParamEnumeration* WeaponType_GetSightList();          // "SIGHTDISPLAYTYPE_.*"
ParamEnumeration* WeaponType_GetAmmoDisplayList();    // "AMMODISPLAYTYPE_.*"
ParamEnumeration* WeaponType_GetWeaponIdList();       // "WEAPON_ID_.*"
ParamEnumeration* WeaponType_GetTaskTypeList();       // "TASKTYPE_.*"
ParamEnumeration* WeaponType_GetDetectionRangeList(); // "HUMANAI_DETECTIONEVENT_.*_RANGE"
