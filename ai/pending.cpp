// Neutral stand-ins for the services of AI, until the AI subsystem is built.
#include "ai/pending.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/graph.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humansoldier.h"
#include "script/script_symbols.h"

uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAI_Type = QTASK_TYPE_UNDEFINED;

uint16_t HumanAISendEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t HumanAICheckFirePath_Event = QTASK_EVENT_UNDEFINED;

void HumanAI_CreateEvents() {
    HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    HumanAICheckFirePath_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAICheckFirePath");
}

void AISquad_Register() {
    AISquad_Type = TaskType_Create(0, sizeof(QTask), "AISquad", QTask_GetTypeID());
}

// --- The brain stand-in ------------------------------------------------------------------
const char* const HumanAI_TypeNames[HUMANAI_TYPE_COUNT] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};

static ParamList* humanai_params;

HumanAI* HumanAI_FromTask(QTask* task) {
    if (task == nullptr || HumanAI_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, HumanAI_Type)) {
        return nullptr;
    }
    return reinterpret_cast<HumanAI*>(task);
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

// Attaches the brain to its parent human (when the parent is one) and the human to the brain.
static void HumanAI_Attach(HumanAI* brain) {
    QTask* parent = brain->task.parent;
    if (brain->human != nullptr && brain->human != parent && Human_IsHuman(brain->human)) {
        Human* old = reinterpret_cast<Human*>(brain->human);
        if (old->pHumanAI == &brain->task) Human_SetAI(old, nullptr);
    }
    brain->human = Human_IsHuman(parent) ? parent : nullptr;
    if (brain->human != nullptr) Human_SetAI(reinterpret_cast<Human*>(brain->human), &brain->task);
}

/*
HumanAI_CreateHandler: the defaults of a brain: the first AI type, no
graph, no grenade, the identity firing orientation.
*/
static void HumanAI_CreateHandler(QTask* task, void*) {
    HumanAI* brain = reinterpret_cast<HumanAI*>(task);
    std::memset(reinterpret_cast<uint8_t*>(brain) + sizeof(QTask), 0, sizeof(HumanAI) - sizeof(QTask));
    std::snprintf(brain->aiTypeText, sizeof(brain->aiTypeText), "%s", HumanAI_TypeNames[0]);
    std::snprintf(brain->animTypeText, sizeof(brain->animTypeText), "%s", "HUMANAI_ANIMTYPE_SOLDIER_RIFLE");
    brain->graphID = -1;
    brain->nGrenadeWeaponID = -1;
    brain->nCurrentNodeIndex = -1;
    brain->tAimOrientation = Matrix33{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
    HumanAI_Attach(brain);
}

// HumanAI_DeleteHandler: the human forgets its brain.
static void HumanAI_DeleteHandler(QTask* task, void*) {
    HumanAI* brain = reinterpret_cast<HumanAI*>(task);
    if (brain->human != nullptr && Human_IsHuman(brain->human)) {
        Human* h = reinterpret_cast<Human*>(brain->human);
        if (h->pHumanAI == task) Human_SetAI(h, nullptr);
    }
    brain->human = nullptr;
}

// HumanAI_ParentChangedHandler: the brain follows its new parent.
static void HumanAI_ParentChangedHandler(QTask* task, void*) { HumanAI_Attach(reinterpret_cast<HumanAI*>(task)); }

/*
HumanAI_UpdateInternalDataHandler: the AI type from its text (an unknown
text keeps slot 0 and says so), the graph from its level id, and the AI
type's values at the current difficulty from the AI configuration.
*/
static void HumanAI_UpdateInternalDataHandler(QTask* task, void*) {
    HumanAI* brain = reinterpret_cast<HumanAI*>(task);
    brain->aiTypeText[sizeof(brain->aiTypeText) - 1] = '\0';
    const int32_t type = HumanAI_TypeFromText(brain->aiTypeText);
    if (type < 0) {
        std::fprintf(stderr, "HumanAI: unknown AI Type '%s', using %s\n", brain->aiTypeText, HumanAI_TypeNames[0]);
    }
    brain->eAIType = type < 0 ? 0 : type;
    Graph* graph = brain->graphID >= 0 ? Graph_FindByID(brain->graphID) : nullptr;
    brain->pGraph = reinterpret_cast<QTask*>(graph);
    HumanAI_Attach(brain);
    HumanAIConfig_ApplyDifficulty(task);
}

static void HumanAI_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = humanai_params; }

/*
HumanAI_RunHandler: one step of the stand-in: the eye of a soldier body,
then HumanUpdate with the channels a driver wrote (zeros when none did),
which are cleared once sent.
*/
static void HumanAI_RunHandler(QTask* task, void*) {
    HumanAI* brain = reinterpret_cast<HumanAI*>(task);
    if (brain->human == nullptr) return;
    HumanSoldier* soldier = HumanSoldier_FromTask(brain->human);
    if (soldier != nullptr) {
        HumanSoldier_GetEyeOffset(soldier, &brain->tEyePosition, nullptr);
    }
    HumanUpdateData update{brain->avChannel};
    Task_SendEvent(brain->human, Human_GetUpdateEvent(), &update);
    std::memset(brain->avChannel, 0, sizeof(brain->avChannel));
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

void AISquad_Unregister() {
    TaskType_DeleteAndClear(&AISquad_Type);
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

void HumanAI_DeleteEvents() {
    if (HumanAISendEvent_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAISendEvent_Event);
    if (HumanAICheckFirePath_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAICheckFirePath_Event);
}


int HumanAI_IsInvulnerable(QTask* task) {
    const HumanAI* brain = HumanAI_FromTask(task);
    return brain != nullptr ? brain->isInvulnerable : 0;
}

// --- What the human collision probes ask of the AI ------------------------------------
// Until the brain is built nobody hears the events; the last ones are kept for tests.
static AIEvent ai_sentEvents[AI_SENT_EVENTS_KEPT];
static Vec3d ai_sentPositions[AI_SENT_EVENTS_KEPT];
static int ai_sentCount;
void HumanAI_SendEventToAll(AIEvent* event) {
    if (event == nullptr) {
        return;
    }
    const int slot = ai_sentCount % AI_SENT_EVENTS_KEPT;
    ai_sentEvents[slot] = *event;
    ai_sentPositions[slot] = event->position != nullptr ? *event->position : Vec3d{};
    ai_sentEvents[slot].position = &ai_sentPositions[slot];
    ai_sentCount = ai_sentCount == INT32_MAX ? AI_SENT_EVENTS_KEPT : ai_sentCount + 1;
}
int HumanAI_GetSentEventCount() { return ai_sentCount; }
const AIEvent* HumanAI_GetSentEvent(int index) {
    const int kept = ai_sentCount < AI_SENT_EVENTS_KEPT ? ai_sentCount : AI_SENT_EVENTS_KEPT;
    if (index < 0 || index >= kept) {
        return nullptr;
    }
    return &ai_sentEvents[(ai_sentCount - kept + index) % AI_SENT_EVENTS_KEPT];
}
void HumanAI_ClearSentEvents() { ai_sentCount = 0; }
QTask* HumanAI_GetNearestTarget(QTask*) { return nullptr; }
int HumanAI_GetGraphState(QTask*, HumanAIGraphState*) { return 0; }
int HumanAI_GetExclusionFlag(QTask* task) {
    const HumanAI* brain = HumanAI_FromTask(task);
    return brain != nullptr ? brain->isVisionPassExclusion : 0;
}

// --- Services of the brain for the bodies ---------------------------------------------------
void HumanAI_SetChannels(HumanAI* brain, const float* channels) {
    if (brain == nullptr || channels == nullptr) return;
    std::memcpy(brain->avChannel, channels, sizeof(brain->avChannel));
}

int HumanAI_FindGrenadeThrow(const Vec3d*, Matrix33*, Vec3*, HumanAI*, int32_t*) { return 0; }

void HumanAI_GetTargetPosition(HumanAI* brain, Vec3d* out) {
    if (out == nullptr) return;
    if (brain == nullptr) {
        *out = Vec3d{0.0, 0.0, 0.0};
        return;
    }
    *out = brain->isTargetLive ? brain->tTargetPosition : brain->tReferencePosition;
}

void HumanAI_PlayVoice(const char* name, HumanAI* brain, int32_t) {
    if (brain == nullptr || name == nullptr || brain->isDead) return;
    brain->nVoiceCount++;
    std::snprintf(brain->szLastVoice, sizeof(brain->szLastVoice), "%s", name);
}

void HumanAI_PlayRandomVoice(HumanAI* brain, const char* const* names, int32_t count) {
    if (brain == nullptr || names == nullptr || count <= 0) return;
    RandomState* random = Game_GetLevelRandom();
    const uint32_t pick = random != nullptr ? Random_Range(random, uint32_t(count)) : 0u;
    HumanAI_PlayVoice(names[pick], brain, 1);
}

void HumanAI_SendEvent(QTask* task, AIEvent* event) {
    if (task == nullptr || event == nullptr || HumanAISendEvent_Event == QTASK_EVENT_UNDEFINED) return;
    Task_SendEvent(task, HumanAISendEvent_Event, event);
}

GraphNodeRecord* HumanAI_GetGraphNode(HumanAI* brain, int32_t index) {
    if (brain == nullptr || brain->pGraph == nullptr) return nullptr;
    return Graph_GetNode(index, reinterpret_cast<const Graph*>(brain->pGraph));
}
