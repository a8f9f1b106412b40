// Ammunition definitions: one AmmoType task per kind of ammunition, under one
// AmmoTypeContainer in the detached tree the root Flow task owns, loaded once
// from "LOCAL:weapons/ammo.qsc". Each registers its "Ammo ID" text as a
// script constant whose value is its id (the order of definition).
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct ParamEnumeration;

// Ids live in a cache of this many entries; a definition beyond it is refused.
constexpr int32_t AMMOTYPE_MAX_AMMOTYPES = 255;
constexpr int32_t AMMO_ID_UNDEFINED = -1;

struct AmmoType {
    QTask header;
    // --- parameters, in list order ---
    char ammoId[32];            // "Ammo ID": the constant registered for this ammunition
    char casingModel[32];       // "Casing Model"
    char pickupModel[32];       // "Model (Used for ammopickup)"
    uint8_t enableTracer;       // "Enable Tracer"
    uint8_t accuracyScore;      // "Used for Accuracy-Score"
    int32_t tracerStart[3];     // "Tracer Start R/G/B" (0..255)
    int32_t tracerEnd[3];       // "Tracer End R/G/B"
    int32_t shopPrice;          // "Shop price"
    int32_t shopAmount;         // "Shop amount"
    char shopNameResource[32];  // "Shop Name Resource"
    // --- internal ---
    int32_t id;                 // handed out at creation, -1 when refused (cache full)
    char registeredName[32];    // the constant registered, when registered is set
    uint8_t registered;
};

// The record of GetAmmoTypeFromID.
struct AmmoTypeGetRequest {
    int32_t id;
    AmmoType* result;
};

// The record of WeaponType-EnumTypes and EnumerateAmmoTypes.
struct WeaponEnumRequest {
    void (*callback)(QTask* definition, void* user);
    void* user;
};

// The record of CheckForDuplicate: set found when another ammunition has the text.
struct AmmoTypeDuplicateRequest {
    const AmmoType* ammo;
    int32_t found;
};

extern uint16_t AmmoType_Type;
extern uint16_t AmmoTypeContainer_Type;

void AmmoType_Register();
void AmmoType_Unregister();

// Creates the container under parent and runs "LOCAL:weapons/ammo.qsc" in it.
// The name the ammunition definitions are loaded under (a file, or a resource registered under it).
const char* AmmoType_GetDefinitionsFile();
QTask* AmmoType_LoadDefinitions(QTask* parent);
// NULL for -1, for an id outside the cache and for an id without definition.
AmmoType* AmmoType_GetFromID(int32_t id);
// The text evaluated as a script integer expression, then looked up.
AmmoType* AmmoType_GetFromIDText(const char* text);
void AmmoType_EnumTypes(void (*callback)(QTask* definition, void* user), void* user);
// The container the definitions were loaded into (NULL when none lives).
QTask* AmmoType_GetContainer();
// The next id to be handed out (the count of ammunition created this run).
int32_t AmmoType_GetCreatedCount();

// The constant list "AMMO_ID_.*" (the choices of "AmmoType ID" parameters).
ParamEnumeration* AmmoType_GetAmmoIdList();

// Events created by AmmoType_Register.
extern uint16_t GetAmmoTypeFromID_Event;   // AmmoTypeGetRequest
extern uint16_t CheckForDuplicate_Event;   // AmmoTypeDuplicateRequest
extern uint16_t EnumerateAmmoTypes_Event;  // WeaponEnumRequest
