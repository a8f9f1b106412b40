// The brain of an AI soldier (HumanAI): registration, creation, parameters,
// the per-step run, saved states and death.
#include "ai/humanai.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/graph.h"
#include "ai/pending.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humansoldier.h"
#include "script/script_symbols.h"

uint16_t HumanAI_Type = QTASK_TYPE_UNDEFINED;

const char* const HumanAI_TypeNames[HUMANAI_TYPE_COUNT] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};

static ParamList* humanai_params;

uint16_t HumanAI_GetTypeID() { return HumanAI_Type; }
uint16_t HumanAI_GetFindActivateEventID() { return QTASK_EVENT_UNDEFINED; }
uint16_t HumanAI_GetCheckFirePathEventID() { return HumanAICheckFirePath_Event; }
uint16_t HumanAI_GetCommunicateEventID() { return QTASK_EVENT_UNDEFINED; }

HumanAI* HumanAI_FromTask(QTask* task) {
    if (task == nullptr || HumanAI_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, HumanAI_Type)) {
        return nullptr;
    }
    return reinterpret_cast<HumanAI*>(task);
}

Human* HumanAI_GetHuman(HumanAI* ai) {
    if (ai == nullptr || !Human_IsHuman(ai->task.parent)) return nullptr;
    return reinterpret_cast<Human*>(ai->task.parent);
}

QTask* HumanAI_GetSquad(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    return h != nullptr ? reinterpret_cast<QTask*>(h)->parent : nullptr;
}

/*
HumanAI_TypeFromText: the slot of an "AI Type" text: one of the six names,
or a whole number 0..5 written as digits; -1 for anything else.
*/
int32_t HumanAI_TypeFromText(const char* text) {
    if (text == nullptr) return -1;
    for (int32_t i = 0; i < HUMANAI_TYPE_COUNT; i++) {
        if (std::strcmp(text, HumanAI_TypeNames[i]) == 0) return i;
    }
    if (text[0] >= '0' && text[0] <= '9' && text[1] == '\0') {
        const int32_t v = text[0] - '0';
        return v < HUMANAI_TYPE_COUNT ? v : -1;
    }
    return -1;
}

void HumanAI_SetChannels(HumanAI* ai, const float* channels) {
    if (ai == nullptr || channels == nullptr) return;
    std::memcpy(ai->avChannel, channels, sizeof(ai->avChannel));
    ai->isDriven = 1;
}

int HumanAI_IsInvulnerable(QTask* task) {
    const HumanAI* ai = HumanAI_FromTask(task);
    return ai != nullptr ? ai->isInvulnerable : 0;
}

QTask* HumanAI_GetNearestTarget(QTask* task) {
    HumanAI* ai = HumanAI_FromTask(task);
    return ai != nullptr ? HumanAI_GetNearestTarget(ai, true) : nullptr;
}

GraphNodeRecord* HumanAI_GetGraphNode(HumanAI* ai, int32_t index) {
    if (ai == nullptr || ai->pGraph == nullptr) return nullptr;
    return Graph_GetNode(index, reinterpret_cast<const Graph*>(ai->pGraph));
}

// Attaches the brain to its parent human (when the parent is one) and the human to the brain.
static void HumanAI_Attach(HumanAI* ai) {
    QTask* parent = ai->task.parent;
    if (ai->human != nullptr && ai->human != parent && Human_IsHuman(ai->human)) {
        Human* old = reinterpret_cast<Human*>(ai->human);
        if (old->pHumanAI == &ai->task) Human_SetAI(old, nullptr);
    }
    ai->human = Human_IsHuman(parent) ? parent : nullptr;
    if (ai->human != nullptr) Human_SetAI(reinterpret_cast<Human*>(ai->human), &ai->task);
}

static void HumanAI_CreateHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    std::memset(reinterpret_cast<uint8_t*>(ai) + sizeof(QTask), 0, sizeof(HumanAI) - sizeof(QTask));
    std::snprintf(ai->aiTypeText, sizeof(ai->aiTypeText), "%s", HumanAI_TypeNames[0]);
    std::snprintf(ai->animTypeText, sizeof(ai->animTypeText), "%s", "HUMANAI_ANIMTYPE_SOLDIER_RIFLE");
    ai->graphID = -1;
    ai->nGrenadeWeaponID = -1;
    ai->nCurrentNodeIndex = -1;
    ai->tAimOrientation = Matrix33{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
    List_Init(&ai->reservations);
    HumanAI_InitEvents(ai);
    HumanAI_InitActions(ai);
    HumanAI_Attach(ai);
}

static void HumanAI_DeleteHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    if (ai->human != nullptr && Human_IsHuman(ai->human)) {
        Human* h = reinterpret_cast<Human*>(ai->human);
        if (h->pHumanAI == task) Human_SetAI(h, nullptr);
    }
    ai->human = nullptr;
}

static void HumanAI_ParentChangedHandler(QTask* task, void*) { HumanAI_Attach(reinterpret_cast<HumanAI*>(task)); }

static void HumanAI_UpdateInternalDataHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    ai->aiTypeText[sizeof(ai->aiTypeText) - 1] = '\0';
    const int32_t type = HumanAI_TypeFromText(ai->aiTypeText);
    if (type < 0) {
        std::fprintf(stderr, "HumanAI: unknown AI Type '%s', using %s\n", ai->aiTypeText, HumanAI_TypeNames[0]);
    }
    ai->eAIType = type < 0 ? 0 : type;
    Graph* graph = ai->graphID >= 0 ? Graph_FindByID(ai->graphID) : nullptr;
    ai->pGraph = reinterpret_cast<QTask*>(graph);
    HumanAI_Attach(ai);
    HumanAIConfig_ApplyDifficulty(task);
}

static void HumanAI_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = humanai_params; }

static void HumanAI_RunHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    if (ai->human == nullptr) return;
    HumanSoldier* soldier = HumanSoldier_FromTask(ai->human);
    if (soldier != nullptr) {
        HumanSoldier_GetEyeOffset(soldier, &ai->tEyePosition, nullptr);
    }
    HumanUpdateData update{ai->avChannel};
    Task_SendEvent(ai->human, Human_GetUpdateEvent(), &update);
    std::memset(ai->avChannel, 0, sizeof(ai->avChannel));
}

void HumanAI_Register() {
    HumanAI_Type = TaskType_Create(0, sizeof(HumanAI), "HumanAI", QTask_GetTypeID());
    TaskType_SetHandler(HumanAI_Type, QTASK_EVENT_CREATE, HumanAI_CreateHandler);
    TaskType_SetHandlerNoArg(HumanAI_Type, QTASK_EVENT_RUN, HumanAI_RunHandler);
    TaskType_SetHandlerNoArg(HumanAI_Type, QTASK_EVENT_DELETE, HumanAI_DeleteHandler);
    TaskType_SetHandlerNoArg(HumanAI_Type, QTASK_EVENT_PARENTCHANGED, HumanAI_ParentChangedHandler);
    TaskType_SetHandler(HumanAI_Type, Param_GetParameterListEvent(), HumanAI_GetParameterListHandler);
    TaskType_SetHandler(HumanAI_Type, Param_GetUpdateInternalDataEvent(), HumanAI_UpdateInternalDataHandler);
    TaskType_SetAllowSaveAll(HumanAI_Type);
    humanai_params = ParamList_Create(3);
    ParamList_Add(humanai_params, "AI Type", ParamType_GetString32(), int(offsetof(HumanAI, aiTypeText)), 7, nullptr);
    ParamList_Add(humanai_params, "Anim Type", ParamType_GetString32(), int(offsetof(HumanAI, animTypeText)), 7,
                  nullptr);
    ParamList_Add(humanai_params, "Graph ID", ParamType_GetInt32(), int(offsetof(HumanAI, graphID)), 7, nullptr);
    for (int32_t i = 0; i < HUMANAI_TYPE_COUNT; i++) Script_RegisterIntConstant(HumanAI_TypeNames[i], i);
}

void HumanAI_Unregister() {
    ScriptSymbol* symbol = nullptr;
    for (int32_t i = 0; i < HUMANAI_TYPE_COUNT; i++) {
        if (Script_FindSymbol(HumanAI_TypeNames[i], &symbol)) Script_RemoveSymbol(HumanAI_TypeNames[i]);
    }
    if (humanai_params != nullptr) ParamList_Free(humanai_params);
    humanai_params = nullptr;
    TaskType_DeleteAndClear(&HumanAI_Type);
}

// --- Nodes, reservations, patrols, voice (built next) ----------------------------------------
void HumanAI_SetCurrentNode(HumanAI* ai, int32_t node) {
    if (ai != nullptr) ai->nCurrentNodeIndex = node;
}
HumanAINodeReservation* HumanAI_AddNodeReservation(HumanAI*) { return nullptr; }
void HumanAI_ReleaseNodeReservation(HumanAI*, HumanAINodeReservation*) {}
void HumanAI_ReleaseNodeReservations(HumanAI*) {}
void HumanAI_PushPatrolPath(HumanAI*, int32_t) {}
void HumanAI_PopPatrolPath(HumanAI*) {}
void HumanAI_QueueVoice(HumanAI*, const char*) {}
void HumanAI_PlayQueuedVoice(HumanAI*) {}
void HumanAI_ResetDoorCheck(HumanAI*) {}
bool HumanAI_InViewCones(const Vec3d&, const HumanAI*, bool) { return false; }
float HumanAI_GetPitchOffset(const Matrix33&, const Matrix33&) { return 0.0f; }
bool HumanAI_IsHumanDead(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    return h != nullptr && h->isDead != 0;
}
void HumanAI_UpdateHeadTurn(HumanAI*) {}
bool HumanAI_MayLookAround(HumanAI*) { return false; }
void HumanAI_UpdateNodeSector(HumanAI*) {}
void HumanAI_UpdatePerception(HumanAI*) {}
void HumanAI_HandleDeath(HumanAI*) {}
void HumanAI_CheckGrenades(HumanAI*) {}
int32_t HumanAI_SidekickCriterion(QTask*) { return 0; }
void HumanAI_TraceEvent(HumanAI*, int32_t, int32_t) {}
void HumanAI_TraceScriptRun(HumanAI*, int32_t) {}
void HumanAI_NameAction(AIActionHandler, const char*) {}
const char* HumanAI_GetActionName(const AIActionEntry*) { return "action"; }
