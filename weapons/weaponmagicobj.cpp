// Weapon parts on models: the hand, back, pin, rocket and backpack magic objects.
#include "weapons/weaponmagicobj.h"

#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "render/shadowvolume.h"
#include "script/script_symbols.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/editboneobj.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

uint16_t WeaponMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t PrimaryMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t GrenadePin_Type = QTASK_TYPE_UNDEFINED;
uint16_t RPGRocket_Type = QTASK_TYPE_UNDEFINED;
uint16_t BombBackpack_Type = QTASK_TYPE_UNDEFINED;
uint16_t GetWeaponObject_Event = QTASK_EVENT_UNDEFINED;

namespace {

// The primary-weapon inventory category.
constexpr int32_t WEAPONMAGICOBJ_PRIMARY_CATEGORY = 3;

bool WeaponParts_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && TaskType_IsDefined(type) && TaskType_IsA(task->type, type);
}

// One step up: a magic-object container is stepped over to the object that owns it.
QTask* WeaponParts_Up(QTask* task) {
    QTask* parent = task->parent;
    if (parent != nullptr && WeaponParts_IsA(parent, MagicObjContainer_Type)) {
        QTask* owner = reinterpret_cast<MagicObjContainer*>(parent)->owner;
        return owner != nullptr ? owner : parent->parent;
    }
    return parent;
}

// The first ancestor of `from` (itself included) of the type, or NULL.
QTask* WeaponParts_FindAncestor(QTask* from, uint16_t type) {
    // A tree is never this deep; a damaged one must not hang a draw.
    for (int guard = 0; from != nullptr && guard < 4096; guard++, from = WeaponParts_Up(from)) {
        if (WeaponParts_IsA(from, type)) {
            return from;
        }
    }
    return nullptr;
}

Human* WeaponParts_HumanAbove(QTask* from) {
    return reinterpret_cast<Human*>(WeaponParts_FindAncestor(from, Human_GetTypeID()));
}

const char* WeaponParts_ModelOrNone(const char* name) {
    return name != nullptr && name[0] != '\0' ? name : WEAPONMAGICOBJ_NONE;
}

WeaponType* WeaponParts_HeldWeapon(Human* human) {
    WeaponHandler* handler = human->pWeaponHandler;
    return handler != nullptr && handler->active != nullptr && handler->active->carried ? handler->active->weapon
                                                                                       : nullptr;
}

/*
WeaponParts_CreateWithModel: the configured definition with the chosen model
in its place, then the MagicObj create.
*/
void WeaponParts_CreateWithModel(QTask* task, void* data, uint16_t type, const char* model) {
    if (data == nullptr) {
        TaskType_CallBaseHandler(type, QTASK_EVENT_CREATE, task, nullptr);
        return;
    }
    MagicObjInit init = *static_cast<const MagicObjInit*>(data);
    MagicObjDef def{};
    if (init.config != nullptr) {
        def = *init.config;
    } else {
        def.taskType = type;
    }
    std::snprintf(def.modelName, sizeof(def.modelName), "%s", model);
    init.config = &def;
    TaskType_CallBaseHandler(type, QTASK_EVENT_CREATE, task, &init);
    // A weapon held by a first-person model is drawn as the model is: with
    // the first-person projection, not as a world object.
    if (init.creator != nullptr && WeaponParts_IsA(init.creator, ModelObj_Type) &&
        reinterpret_cast<const ModelObj*>(init.creator)->trailing[0] == 0) {
        reinterpret_cast<ModelObj*>(task)->trailing[0] = 0;
    }
}

void WeaponMagicObj_CreateHandler(QTask* task, void* data) {
    WeaponParts_CreateWithModel(task, data, WeaponMagicObj_Type, WeaponMagicObj_ChooseHandModel(task->parent));
}

void PrimaryMagicObj_CreateHandler(QTask* task, void* data) {
    WeaponParts_CreateWithModel(task, data, PrimaryMagicObj_Type, WeaponMagicObj_ChooseBackModel(task->parent));
}

// A hidden part leaves the draw untouched; a shown one draws as a magic object.
void WeaponParts_Draw(QTask* task, void* data, uint16_t type, bool shown) {
    if (shown) {
        TaskType_CallBaseHandler(type, MagicObjEnter_Event, task, data);
    }
}

// A hand or back part with the model "none" (nothing held or carried) shows
// nothing: drawn without a model, it would show the renderer's stand-in box.
void WeaponMagicObj_EnterHandler(QTask* task, void* data) {
    WeaponParts_Draw(task, data, WeaponMagicObj_Type, WeaponMagicObj_HasModel(task));
}
void PrimaryMagicObj_EnterHandler(QTask* task, void* data) {
    WeaponParts_Draw(task, data, PrimaryMagicObj_Type, WeaponMagicObj_HasModel(task));
}

void GrenadePin_EnterHandler(QTask* task, void* data) {
    WeaponParts_Draw(task, data, GrenadePin_Type, GrenadePin_IsShown(task));
}
void RPGRocket_EnterHandler(QTask* task, void* data) {
    WeaponParts_Draw(task, data, RPGRocket_Type, RPGRocket_IsShown(task));
}
void BombBackpack_EnterHandler(QTask* task, void* data) {
    WeaponParts_Draw(task, data, BombBackpack_Type, BombBackpack_IsShown(task));
}

// The backpack casts the owner's shadow only while it is shown.
void BombBackpack_ShadowInfoHandler(QTask* task, void* data) {
    if (BombBackpack_IsShown(task)) {
        if (QTask* owner = WeaponMagicObj_GetOwner(task)) {
            Task_SendEvent(owner, GetShadowInfo_Event, data);
        }
    } else if (data != nullptr) {
        static_cast<ShadowInfo*>(data)->enabled = 0;
    }
}

/*
WeaponParts_NotGround / WeaponParts_NotInSight: a weapon part is carried by
its owner's body and moves with it. Filed in the cube world with its model's
collision set, it would be met by every query around the carrier: the
carrier would stand on the grenade in its own hand and climb with it, its
throw, rocket, charge and mine would start inside the weapon that makes
them. So no movement, ground, weapon or sight query takes it as an
obstacle; a shot at a soldier passes his rifle and meets his body.
*/
void WeaponParts_NotGround(QTask*, void* data) {
    if (GroundEvaluateRecord* record = static_cast<GroundEvaluateRecord*>(data)) {
        record->answer = 0;
    }
}
void WeaponParts_NotInSight(QTask*, void* data) {
    if (AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data)) {
        query->takesPart = 0;
    }
}

struct WeaponPartsQueryRow {
    uint16_t event;
    QTaskHandler handler;
};

// The queries a weapon part stays out of, with the answer it gives.
void WeaponParts_SetQueryHandlers(uint16_t type) {
    const WeaponPartsQueryRow rows[] = {
        {ObjMsg_GetObjectCollisionEvaluateEvent(), ObjMsg_NeverCollideObject},
        {ObjMsg_GetGetNextZEvaluateEvent(), WeaponParts_NotGround},
        {ObjMsg_GetWeaponCollisionEvaluateEvent(), ObjMsg_NeverCollideWeapon},
        {AIDetection_LineOfSight_Event, WeaponParts_NotInSight},
    };
    for (const WeaponPartsQueryRow& row : rows) {
        if (row.event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(type, row.event, row.handler);
        }
    }
}

struct WeaponPartsTypeRow {
    uint16_t* type;
    const char* name;
    const char* constant;
};
constexpr WeaponPartsTypeRow weaponparts_types[] = {
    {&WeaponMagicObj_Type, "WeaponMagicObj", "TASKTYPE_WEAPONMAGICOBJ"},
    {&PrimaryMagicObj_Type, "PrimaryMagicObj", "TASKTYPE_PRIMARYMAGICOBJ"},
    {&GrenadePin_Type, "GrenadePin", "TASKTYPE_GRENADEPIN"},
    {&RPGRocket_Type, "RPGRocket", "TASKTYPE_RPGROCKET"},
    {&BombBackpack_Type, "BombBackpack", "TASKTYPE_BOMBBACKPACK"},
};

void WeaponParts_DeleteRow(uint16_t* type, const char* constant) {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(constant, &symbol)) {
        Script_RemoveSymbol(constant);
    }
    TaskType_DeleteAndClear(type);
}

}  // namespace

QTask* WeaponMagicObj_GetOwner(QTask* part) { return part != nullptr ? WeaponParts_Up(part) : nullptr; }

/*
WeaponMagicObj_ChooseHandModel: a human shows the fixed model of the weapon
it holds, an editor bone object its weapon model; anything else "none".
*/
const char* WeaponMagicObj_ChooseHandModel(QTask* parent) {
    const uint16_t humanType = Human_GetTypeID();
    const uint16_t editType = EditBoneObj_GetTypeID();
    for (int guard = 0; parent != nullptr && guard < 4096; guard++, parent = WeaponParts_Up(parent)) {
        if (WeaponParts_IsA(parent, humanType)) {
            WeaponType* weapon = WeaponParts_HeldWeapon(reinterpret_cast<Human*>(parent));
            return WeaponParts_ModelOrNone(weapon != nullptr ? weapon->fixedModel : nullptr);
        }
        if (WeaponParts_IsA(parent, editType)) {
            return WeaponParts_ModelOrNone(reinterpret_cast<EditBoneObj*>(parent)->weaponModel);
        }
    }
    return WEAPONMAGICOBJ_NONE;
}

const char* WeaponMagicObj_ChooseBackModel(QTask* parent) {
    Human* human = WeaponParts_HumanAbove(parent);
    if (human == nullptr || human->pWeaponHandler == nullptr) {
        return WEAPONMAGICOBJ_NONE;
    }
    LIST_FOREACH(node, &human->pWeaponHandler->weapons) {
        const WeaponItem* item = reinterpret_cast<const WeaponItem*>(node);
        if (item->carried && item->weapon != nullptr && item->weapon->category == WEAPONMAGICOBJ_PRIMARY_CATEGORY) {
            return WeaponParts_ModelOrNone(item->weapon->fixedModel);
        }
    }
    return WEAPONMAGICOBJ_NONE;
}

bool WeaponMagicObj_HasModel(QTask* part) {
    return part != nullptr && WeaponParts_IsA(part, ModelObj_Type) &&
           reinterpret_cast<const ModelObj*>(part)->model != nullptr;
}

// Hidden while the owner holds a grenade whose pin is pulled.
bool GrenadePin_IsShown(QTask* part) {
    if (part == nullptr || !WeaponParts_IsA(WeaponMagicObj_GetOwner(part), MagicObj_Type)) {
        return true;
    }
    Human* human = WeaponParts_HumanAbove(part);
    return !(human != nullptr && human->pWeaponHandler != nullptr && human->pWeaponHandler->grenadeArmed != 0);
}

// Hidden while the launcher (in the hands, or lying as a pickup) has no round in its clip.
bool RPGRocket_IsShown(QTask* part) {
    for (QTask* owner = WeaponMagicObj_GetOwner(part); owner != nullptr; owner = WeaponParts_Up(owner)) {
        if (WeaponParts_IsA(owner, Human_GetTypeID())) {
            Human* human = reinterpret_cast<Human*>(owner);
            WeaponHandler* handler = human->pWeaponHandler;
            if (handler == nullptr || handler->active == nullptr) {
                return true;
            }
            WeaponFireTypeInfo info{};
            WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
            return info.clip > 0;
        }
        if (WeaponParts_IsA(owner, GunPickup_Type)) {
            return GunPickup_GetAmmoInClip(owner) > 0;
        }
    }
    return true;
}

// Shown only while the owner carries the C4 and does not hold it.
bool BombBackpack_IsShown(QTask* part) {
    Human* human = WeaponParts_HumanAbove(WeaponMagicObj_GetOwner(part));
    if (human == nullptr) {
        return true;
    }
    if (human->pWeaponHandler == nullptr || !WeaponHandler_IsCarried(human->pWeaponHandler, WEAPONMAGICOBJ_C4_ID)) {
        return false;
    }
    HumanWeaponObjectQuery query{nullptr, 0, 0};
    Task_SendEvent(&human->bone.model.base.obj.task, GetWeaponObject_Event, &query);
    const char* name = RigidDynCubeObj_GetModelName(query.answer);
    return !(name != nullptr &&
             std::strncmp(name, WEAPONMAGICOBJ_BOMB_IN_HAND, std::strlen(WEAPONMAGICOBJ_BOMB_IN_HAND)) == 0);
}

QTask* WeaponMagicObj_FindHeld(QTask* from, int32_t index) {
    if (from == nullptr || GetWeaponObject_Event == QTASK_EVENT_UNDEFINED) {
        return nullptr;
    }
    HumanWeaponObjectQuery query{nullptr, index, 0};
    Task_SendEventUp(from, GetWeaponObject_Event, &query);
    return query.answer;
}

int WeaponMagicObj_GetHeldVertex(QTask* from, int32_t index, int32_t vertex, Vec3d* out, Matrix33* orientation) {
    QTask* object = WeaponMagicObj_FindHeld(from, index);
    if (object == nullptr || !WeaponParts_IsA(object, ModelObj_Type)) {
        return 0;
    }
    const ModelObj* model = reinterpret_cast<const ModelObj*>(object);
    RigidObj_GetMagicVertexWorld(vertex, model, out);
    if (orientation != nullptr) {
        *orientation = model->orientation;
    }
    return 1;
}

void WeaponMagicObj_Register() {
    GetWeaponObject_Event = TaskEvent_Create(QTask_GetTypeID(), "GetWeaponObject");
    const uint16_t parent = TaskType_IsDefined(MagicObj_Type) ? MagicObj_Type : QTask_GetTypeID();
    const int32_t size = TaskType_IsDefined(MagicObj_Type) ? int32_t(sizeof(MagicObj)) : int32_t(sizeof(QTask));
    for (const WeaponPartsTypeRow& row : weaponparts_types) {
        *row.type = TaskType_Create(0, size, row.name, parent);
        Script_RegisterIntConstant(row.constant, *row.type);
        WeaponParts_SetQueryHandlers(*row.type);
    }
    if (parent == MagicObj_Type) {
        TaskType_SetHandler(WeaponMagicObj_Type, QTASK_EVENT_CREATE, WeaponMagicObj_CreateHandler);
        TaskType_SetHandler(PrimaryMagicObj_Type, QTASK_EVENT_CREATE, PrimaryMagicObj_CreateHandler);
        if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(WeaponMagicObj_Type, MagicObjEnter_Event, WeaponMagicObj_EnterHandler);
            TaskType_SetHandler(PrimaryMagicObj_Type, MagicObjEnter_Event, PrimaryMagicObj_EnterHandler);
            TaskType_SetHandler(GrenadePin_Type, MagicObjEnter_Event, GrenadePin_EnterHandler);
            TaskType_SetHandler(RPGRocket_Type, MagicObjEnter_Event, RPGRocket_EnterHandler);
            TaskType_SetHandler(BombBackpack_Type, MagicObjEnter_Event, BombBackpack_EnterHandler);
        }
        if (GetShadowInfo_Event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(BombBackpack_Type, GetShadowInfo_Event, BombBackpack_ShadowInfoHandler);
        }
    }
    for (const WeaponPartsTypeRow& row : weaponparts_types) {
        MagicObjConfig_AddTaskTypeChoice(row.constant);
    }
}

void WeaponMagicObj_DeleteType() {
    if (GetWeaponObject_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&GetWeaponObject_Event);
    WeaponParts_DeleteRow(&WeaponMagicObj_Type, "TASKTYPE_WEAPONMAGICOBJ");
}
void PrimaryMagicObj_DeleteType() { WeaponParts_DeleteRow(&PrimaryMagicObj_Type, "TASKTYPE_PRIMARYMAGICOBJ"); }
void GrenadePin_DeleteType() { WeaponParts_DeleteRow(&GrenadePin_Type, "TASKTYPE_GRENADEPIN"); }
void RPGRocket_DeleteType() { WeaponParts_DeleteRow(&RPGRocket_Type, "TASKTYPE_RPGROCKET"); }
void BombBackpack_DeleteType() { WeaponParts_DeleteRow(&BombBackpack_Type, "TASKTYPE_BOMBBACKPACK"); }
