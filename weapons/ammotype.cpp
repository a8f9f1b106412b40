// Ammunition definitions: the AmmoType and AmmoTypeContainer task types,
// their parameter list, the "AMMO_ID_" constants and the lookups by id.
#include "weapons/ammotype.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

uint16_t AmmoType_Type = QTASK_TYPE_UNDEFINED;
uint16_t AmmoTypeContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t GetAmmoTypeFromID_Event = QTASK_EVENT_UNDEFINED;
uint16_t CheckForDuplicate_Event = QTASK_EVENT_UNDEFINED;
uint16_t EnumerateAmmoTypes_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr const char* AMMO_FILE = "LOCAL:weapons/ammo.qsc";

ParamList* ammo_params;
ParamEnumeration ammo_idList;
bool ammo_idListReady;
// The answers of AmmoType_GetFromID by id; NULL: ask again.
AmmoType* ammo_cache[AMMOTYPE_MAX_AMMOTYPES];
int32_t ammo_nextId;
QTask* ammo_container;
// The file whose definitions are being created, for the refusal message.
const char* ammo_loadingFile;

/*
AmmoType_Create: the defaults of the parameter table and the next id. The
cache holds 255 ids; a definition beyond them gets no id (-1), registers
no constant, is never found and is deleted when its file has been read.
*/
void AmmoType_Create(QTask* task, void*) {
    AmmoType* a = reinterpret_cast<AmmoType*>(task);
    std::memset(reinterpret_cast<char*>(a) + sizeof(QTask), 0, sizeof(AmmoType) - sizeof(QTask));
    std::snprintf(a->ammoId, sizeof(a->ammoId), "AMMO_ID_UNDEFINED");
    a->accuracyScore = 1;
    a->tracerStart[0] = 255;
    a->tracerStart[1] = 128;
    a->tracerStart[2] = 0;
    a->tracerEnd[0] = 255;
    a->tracerEnd[1] = 255;
    a->tracerEnd[2] = 0;
    a->shopPrice = 40;
    a->shopAmount = 10;
    if (ammo_nextId >= AMMOTYPE_MAX_AMMOTYPES) {
        PC_Warning("AmmoType: %s defines more than %d ammunition types; definition %d refused",
                   ammo_loadingFile != nullptr ? ammo_loadingFile : "(no file)", AMMOTYPE_MAX_AMMOTYPES,
                   ammo_nextId + 1);
        a->id = -1;
        return;
    }
    a->id = ammo_nextId++;
}

/*
AmmoType_RemoveConstant: the constant goes only while it is still this
definition's: another definition of the same id text may have replaced it
(and removed it since), and that one's constant stays.
*/
void AmmoType_RemoveConstant(AmmoType* a) {
    if (!a->registered) {
        return;
    }
    a->registered = 0;
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(a->registeredName, &symbol) && symbol->fn == Script_GetIntConstant &&
        symbol->value == static_cast<uintptr_t>(static_cast<intptr_t>(a->id))) {
        Script_RemoveSymbol(a->registeredName);
    }
}

/*
AmmoType_UpdateInternalData: (re)register the "Ammo ID" text as a constant
whose value is the id; the undefined name and a refused definition register
nothing. A symbol of the same name is replaced, so the constant holds the
last definition that named it.
*/
void AmmoType_UpdateInternalData(QTask* task, void*) {
    AmmoType* a = reinterpret_cast<AmmoType*>(task);
    AmmoType_RemoveConstant(a);
    a->ammoId[sizeof(a->ammoId) - 1] = '\0';
    if (a->id < 0 || std::strcmp(a->ammoId, "AMMO_ID_UNDEFINED") == 0 || a->ammoId[0] == '\0') {
        return;
    }
    ScriptSymbol* old = nullptr;
    if (Script_FindSymbol(a->ammoId, &old)) {
        Script_RemoveSymbol(a->ammoId);
    }
    Script_RegisterIntConstant(a->ammoId, a->id);
    std::memcpy(a->registeredName, a->ammoId, sizeof(a->registeredName));
    a->registered = 1;
}

void AmmoType_Delete(QTask* task, void*) {
    AmmoType* a = reinterpret_cast<AmmoType*>(task);
    AmmoType_RemoveConstant(a);
    if (a->id >= 0 && a->id < AMMOTYPE_MAX_AMMOTYPES && ammo_cache[a->id] == a) {
        ammo_cache[a->id] = nullptr;
    }
}

void AmmoType_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = ammo_params; }

void AmmoType_GetHandler(QTask* task, void* data) {
    AmmoType* a = reinterpret_cast<AmmoType*>(task);
    AmmoTypeGetRequest* request = static_cast<AmmoTypeGetRequest*>(data);
    if (request->result == nullptr && a->id >= 0 && request->id == a->id) {
        request->result = a;
    }
}

void AmmoType_CheckDuplicateHandler(QTask* task, void* data) {
    AmmoType* a = reinterpret_cast<AmmoType*>(task);
    AmmoTypeDuplicateRequest* request = static_cast<AmmoTypeDuplicateRequest*>(data);
    if (request->ammo != nullptr && request->ammo != a && std::strcmp(request->ammo->ammoId, a->ammoId) == 0) {
        request->found = 1;
    }
}

void AmmoType_EnumHandler(QTask* task, void* data) {
    const WeaponEnumRequest* request = static_cast<const WeaponEnumRequest*>(data);
    if (reinterpret_cast<AmmoType*>(task)->id >= 0 && request->callback != nullptr) {
        request->callback(task, request->user);
    }
}

void AmmoTypeContainer_Create(QTask* task, void*) { ammo_container = task; }

void AmmoTypeContainer_Delete(QTask* task, void*) {
    std::memset(ammo_cache, 0, sizeof(ammo_cache));
    if (ammo_container == task) {
        ammo_container = nullptr;
    }
}

void AmmoType_BuildParams() {
    ParamList* list = ParamList_Create(16);
    const uint8_t f = 7;
    ParamList_Add(list, "Ammo ID", ParamType_GetString32(), offsetof(AmmoType, ammoId), f, nullptr);
    ParamList_Add(list, "Casing Model", ParamType_GetString32(), offsetof(AmmoType, casingModel), f, nullptr);
    ParamList_Add(list, "Model (Used for ammopickup)", ParamType_GetString32(), offsetof(AmmoType, pickupModel), f,
                  nullptr);
    ParamList_Add(list, "Enable Tracer", ParamType_GetBool8(), offsetof(AmmoType, enableTracer), f, nullptr);
    ParamList_Add(list, "Used for Accuracy-Score", ParamType_GetBool8(), offsetof(AmmoType, accuracyScore), f,
                  nullptr);
    static const char* const start[3] = {"Tracer Start R", "Tracer Start G", "Tracer Start B"};
    static const char* const end[3] = {"Tracer End R", "Tracer End G", "Tracer End B"};
    for (int i = 0; i < 3; i++) {
        ParamList_Add(list, start[i], ParamType_GetInt32(), int(offsetof(AmmoType, tracerStart) + i * sizeof(int32_t)),
                      f, nullptr);
    }
    for (int i = 0; i < 3; i++) {
        ParamList_Add(list, end[i], ParamType_GetInt32(), int(offsetof(AmmoType, tracerEnd) + i * sizeof(int32_t)), f,
                      nullptr);
    }
    ParamList_Add(list, "Shop price", ParamType_GetInt32(), offsetof(AmmoType, shopPrice), f, nullptr);
    ParamList_Add(list, "Shop amount", ParamType_GetInt32(), offsetof(AmmoType, shopAmount), f, nullptr);
    ParamList_Add(list, "Shop Name Resource", ParamType_GetString32(), offsetof(AmmoType, shopNameResource), f,
                  nullptr);
    ammo_params = list;
}

}  // namespace

/*
AmmoType_Register: the two types, the three events, the parameter list, the
constant list "AMMO_ID_.*" and the constant AMMO_ID_UNDEFINED. Ids count
from 0 again and the cache is cleared.
*/
void AmmoType_Register() {
    uint16_t root = QTask_GetTypeID();
    GetAmmoTypeFromID_Event = TaskEvent_Create(root, "GetAmmoTypeFromID");
    CheckForDuplicate_Event = TaskEvent_Create(root, "CheckForDuplicate");
    EnumerateAmmoTypes_Event = TaskEvent_Create(root, "EnumerateAmmoTypes");

    AmmoType_Type = TaskType_Create(0, sizeof(AmmoType), "AmmoType", root);
    TaskType_SetHandlerNoArg(AmmoType_Type, QTASK_EVENT_CREATE, AmmoType_Create);
    TaskType_SetHandlerNoArg(AmmoType_Type, QTASK_EVENT_DELETE, AmmoType_Delete);
    TaskType_SetHandler(AmmoType_Type, Param_GetUpdateInternalDataEvent(), AmmoType_UpdateInternalData);
    TaskType_SetHandler(AmmoType_Type, Param_GetParameterListEvent(), AmmoType_GetParameterList);
    TaskType_SetHandler(AmmoType_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    TaskType_SetHandler(AmmoType_Type, GetAmmoTypeFromID_Event, AmmoType_GetHandler);
    TaskType_SetHandler(AmmoType_Type, CheckForDuplicate_Event, AmmoType_CheckDuplicateHandler);
    TaskType_SetHandler(AmmoType_Type, EnumerateAmmoTypes_Event, AmmoType_EnumHandler);

    AmmoTypeContainer_Type = TaskType_Create(0, sizeof(QTask), "AmmoTypeContainer", root);
    TaskType_SetHandlerNoArg(AmmoTypeContainer_Type, QTASK_EVENT_CREATE, AmmoTypeContainer_Create);
    TaskType_SetHandlerNoArg(AmmoTypeContainer_Type, QTASK_EVENT_DELETE, AmmoTypeContainer_Delete);

    AmmoType_BuildParams();
    Enumeration_Init(&ammo_idList, EnumParam_AllScriptConstants);
    Enumeration_AddPattern(&ammo_idList, "AMMO_ID_.*");
    ammo_idListReady = true;
    Script_RegisterIntConstant("AMMO_ID_UNDEFINED", AMMO_ID_UNDEFINED);
    std::memset(ammo_cache, 0, sizeof(ammo_cache));
    ammo_nextId = 0;
}

void AmmoType_Unregister() {
    Script_RemoveSymbol("AMMO_ID_UNDEFINED");
    if (ammo_idListReady) {
        Enumeration_Free(&ammo_idList);
        ammo_idListReady = false;
    }
    ParamList_Free(ammo_params);
    ammo_params = nullptr;
    TaskEvent_DeleteAndClear(&GetAmmoTypeFromID_Event);
    TaskEvent_DeleteAndClear(&CheckForDuplicate_Event);
    TaskEvent_DeleteAndClear(&EnumerateAmmoTypes_Event);
    TaskType_DeleteAndClear(&AmmoType_Type);
    TaskType_DeleteAndClear(&AmmoTypeContainer_Type);
    std::memset(ammo_cache, 0, sizeof(ammo_cache));
    ammo_container = nullptr;
}

// Deletes the definitions refused while the file was read (no id).
static void AmmoType_DropRefused(QTask* container) {
    QTask* child = Task_GetFirstChild(container);
    while (child != nullptr) {
        QTask* next = Task_GetNextSibling(child);
        if (child->type == AmmoType_Type && reinterpret_cast<AmmoType*>(child)->id < 0) {
            Task_Delete(child);
        }
        child = next;
    }
}

const char* AmmoType_GetDefinitionsFile() { return AMMO_FILE; }

/*
AmmoType_LoadDefinitions: the container under parent and the ammunition
file run in it, before the weapons, whose file names these constants.
*/
QTask* AmmoType_LoadDefinitions(QTask* parent) {
    QTask* container = Task_Create(AmmoTypeContainer_Type, parent, nullptr);
    ammo_loadingFile = AMMO_FILE;
    Task_LoadObjectFile(AMMO_FILE, container, 0);
    ammo_loadingFile = nullptr;
    AmmoType_DropRefused(container);
    return container;
}

/*
AmmoType_GetFromID: a table read when cached; on a miss the definitions
are asked and the answer is kept (a NULL answer is asked again next time).
Ids outside the table read NULL: they come from files, saved states and
messages.
*/
AmmoType* AmmoType_GetFromID(int32_t id) {
    if (id < 0 || id >= AMMOTYPE_MAX_AMMOTYPES) {
        return nullptr;
    }
    if (ammo_cache[id] != nullptr) {
        return ammo_cache[id];
    }
    if (ammo_container == nullptr) {
        return nullptr;
    }
    AmmoTypeGetRequest request{id, nullptr};
    Task_BroadcastEvent(ammo_container, GetAmmoTypeFromID_Event, &request);
    ammo_cache[id] = request.result;
    return request.result;
}

AmmoType* AmmoType_GetFromIDText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    return AmmoType_GetFromID(Script_EvalIntText(text));
}

void AmmoType_EnumTypes(void (*callback)(QTask* definition, void* user), void* user) {
    if (ammo_container == nullptr) {
        return;
    }
    WeaponEnumRequest request{callback, user};
    Task_BroadcastEvent(ammo_container, EnumerateAmmoTypes_Event, &request);
}

QTask* AmmoType_GetContainer() { return ammo_container; }
int32_t AmmoType_GetCreatedCount() { return ammo_nextId; }
ParamEnumeration* AmmoType_GetAmmoIdList() { return ammo_idListReady ? &ammo_idList : nullptr; }
