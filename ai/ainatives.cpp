// The AIFunction_ natives of the AI scripts, AIAction_CallForBackup and the
// registration of every AI native.
#include "core/param.h"
#include "ai/ainatives.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aisquad.h"
#include "ai/aimoveactions.h"
#include "ai/aicombatactions.h"
#include "ai/aireactionactions.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "core/levelid.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "script/script_load.h"
#include "weapons/stationarygun.h"
#include "world/qobj.h"

namespace {

// Ninety degrees in radians, the upper limit of the combat and idle cone angles in the
// configuration table. The investigate angles have no limit there.
constexpr double AINATIVES_HALF_PI = 1.5707963267948966;
// The default handler may not call itself without end: runs deeper than this are refused.
constexpr int AINATIVES_DEFAULT_HANDLER_DEPTH = 4;
// Runs of the default handler that are nested at this moment. It is raised just before Script_Run
// and lowered just after, so it is back at 0 once the outermost run has returned.
int ainatives_defaultDepth = 0;
// Counts calls of AINatives_RegisterOne since the last reset, including those that got no symbol
// back. The natives of the move, combat and reaction modules are not part of it.
int ainatives_ownCount = 0;

// Within lo..hi; a value that is not a number gives lo.
double AINatives_Clamp(double v, double lo, double hi) {
    // The test is negated on purpose: a comparison with NaN is false, so NaN takes this branch,
    // whereas a plain v < lo would let it through to the return below.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// A real as float32 storage: values beyond its range are held at its ends.
float AINatives_ToFloat(double v) {
    // The largest finite float32. Converting a double beyond a float's range is undefined in C++,
    // so the value is held before the cast; 1e39 becomes the top value.
    constexpr double top = 3.4028234663852886e38;
    // NaN has to be caught before the clamp, which would turn it into the lower end, a huge
    // negative number, instead of 0.
    if (std::isnan(v)) return 0.0f;
    return float(AINatives_Clamp(v, -top, top));
}

Human* AINatives_Human(HumanAI* ai) { return ai != nullptr ? HumanAI_GetHuman(ai) : nullptr; }

// The next value of the game's random generator (0 without one).
uint32_t AINatives_Random() {
    RandomState* random = Game_GetLevelRandom();
    return random != nullptr ? Random_Next(random) : 0u;
}

// --- Natives that answer the current event -----------------------------------------------------

ScriptValue* AIFunction_GetCurrentEventType(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // AINatives_Begin has already stored 0 in the result, so the early returns in these natives
    // answer 0 unless a value was set before them.
    if (AINatives_Begin(result, ctx, 0) == nullptr) return result;
    const HumanAIQueuedEvent* event = AINatives_CurrentEvent();
    if (event == nullptr) {
        Script_Error("AIFunction_GetCurrentEventType: EventStack empty");
        return result;
    }
    return Script_SetIntValue(result, event->code);
}

// Gives the straight-line distance from the brain's eye to the current event in world units. It is
// not converted to metres, although the range and length setters take metres. An event offset by
// (3, 4, 12) gives 13.
ScriptValue* AIFunction_GetEventDistance(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai == nullptr) return result;
    const HumanAIQueuedEvent* event = AINatives_CurrentEvent();
    if (event == nullptr) {
        Script_Error("AIFunction_GetEventDistance: No EVENT to distance");
        return result;
    }
    const double dx = event->position.x - ai->tEyePosition.x, dy = event->position.y - ai->tEyePosition.y,
                 dz = event->position.z - ai->tEyePosition.z;
    return Script_SetRealValue(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Unlike the natives that look at the current event, this one walks the whole event queue and
// answers 1 as soon as one event lies behind the eye. With an empty or absent queue the answer
// stays 0.
ScriptValue* AIFunction_IsEventBehind(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai == nullptr || AIScript_Context.eventQueue == nullptr) return result;
    const float* m = ai->tEyeOrientation.m;
    const double fx = m[1], fy = m[4], fz = m[7];  // the eye's forward axis (second column)
    LIST_FOREACH(node, AIScript_Context.eventQueue) {
        // The cast from list node to event relies on the node standing at the very start of
        // HumanAIQueuedEvent.
        const HumanAIQueuedEvent* event = reinterpret_cast<const HumanAIQueuedEvent*>(node);
        // Dot product of the eye-to-event offset with the forward axis. Only its sign matters, so
        // nothing is normalised. With forward (0, 1, 0) and an offset of (3, -2, 0) it is -2,
        // which is behind; an event exactly to the side gives 0 and does not count.
        const double along = (event->position.x - ai->tEyePosition.x) * fx +
                             (event->position.y - ai->tEyePosition.y) * fy +
                             (event->position.z - ai->tEyePosition.z) * fz;
        if (along < 0.0) return Script_SetIntValue(result, 1);
    }
    return result;
}

// Answers the task named as the event's second task, not its source, with an alert response
// limited by the same-team flag. When that reference resolves to no task, nothing is sent and no
// error is raised.
ScriptValue* AIFunction_SendResponse(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai == nullptr) return result;
    const HumanAIQueuedEvent* event = AINatives_CurrentEvent();
    if (event == nullptr) {
        Script_Error("AIFunction_SendResponse: No EVENT to respond");
        return result;
    }
    QTask* asker = QTaskRef_GetTask(event->secondTask);
    const Human* human = AINatives_Human(ai);
    if (asker != nullptr) {
        // The sender's team travels with the event because the same-team flag needs a team to
        // compare with; a brain without a human sends team 0.
        HumanAI_SendCodeEvent(asker, AIEVENT_ALERT_RESPONSE, AIEVENT_FLAG_SAMETEAM, human != nullptr ? human->Team : 0);
    }
    return result;
}

// Repackages the current event as a SquadEvent and queues it at the brain's squad, with this
// brain's own task as the single receiver entry. Without an event or a valid squad, or when the
// human is dead, it returns quietly.
ScriptValue* AIFunction_PassEventOnToSquad(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai == nullptr) return result;
    const HumanAIQueuedEvent* event = AINatives_CurrentEvent();
    QTask* squad = HumanAI_GetSquad(ai);
    // AISquad_Type is compared with the undefined type before it is handed to TaskType_IsA, so the
    // type test runs only once the squad type has been registered.
    if (event == nullptr || squad == nullptr || AISquad_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(squad->type, AISquad_Type) || HumanAI_IsHumanDead(ai)) {
        return result;
    }
    SquadEvent passed{};
    passed.code = event->code;
    // The priority comes from the script context, not from the queued event, so it is the one
    // under which the running script handles the event.
    passed.priority = AIScript_Context.eventPriority;
    passed.receiverCount = 1;
    // Makes a reference that this function owns; it is released after the event has been queued.
    passed.receivers[0] = Task_NewRef(&ai->task);
    QTask* source = QTaskRef_GetTask(event->source);
    // When the event's source no longer resolves, the second task stands in for it, but only if it
    // is a human. Otherwise the squad event goes out with a null source.
    if (source == nullptr) {
        QTask* second = QTaskRef_GetTask(event->secondTask);
        if (Human_IsHuman(second)) source = second;
    }
    passed.source = source != nullptr ? Task_NewRef(source) : nullptr;
    passed.position = event->position;
    // The direction is narrowed from double to float and occupies the first three value slots; the
    // remaining fields keep the zeros from the initialiser.
    passed.values[0] = static_cast<float>(event->direction.x);
    passed.values[1] = static_cast<float>(event->direction.y);
    passed.values[2] = static_cast<float>(event->direction.z);
    // The copy below takes its length from the destination, so equal sizes guarantee that it
    // neither reads past the event's extra data nor drops part of it.
    static_assert(sizeof(passed.data) == sizeof(event->extra), "event data sizes differ");
    std::memcpy(passed.data, event->extra, sizeof(passed.data));
    AISquad_QueueEvent(squad, &passed);
    // The references made above are released only after AISquad_QueueEvent has returned, since the
    // event points at them during that call. The source is released only when one was made.
    Task_ReleaseRef(passed.receivers[0]);
    if (passed.source != nullptr) Task_ReleaseRef(passed.source);
    return result;
}

ScriptValue* AIFunction_DefaultHandler(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 0) == nullptr) return result;
    ScriptProgram* handler = HumanAI_GetDefaultScript();
    if (handler == nullptr) return result;
    // The depth counts runs already under way, so with a limit of 4 the calls that find 0, 1, 2 or
    // 3 go ahead, and the one that finds 4 is refused with a script error.
    if (ainatives_defaultDepth >= AINATIVES_DEFAULT_HANDLER_DEPTH) {
        Script_Error("AIFunction_DefaultHandler: the default handler calls itself too deep");
        return result;
    }
    // The increment and decrement must stay paired around the run. A return added between them
    // would leave the depth raised, and after four of those the default handler would be refused
    // for good.
    ainatives_defaultDepth++;
    Script_Run(handler);
    ainatives_defaultDepth--;
    return result;
}

// A code outside 0..46 is refused (HumanAI_SetEventPriority), as is one already accepted.
ScriptValue* AIFunction_SetEventPriority(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai != nullptr) HumanAI_SetEventPriority(ai, AINatives_IntArg(0, ctx));
    return result;
}

// Ends the entries started for the alarm (the rank of AIEVENT_ALARMON in the order); none when the code has no rank.
ScriptValue* AIFunction_RemoveAlarmActions(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai == nullptr) return result;
    const int32_t rank = HumanAI_GetEventRank(ai, AIEVENT_ALARMON);
    if (rank < 0) return result;
    // An end handler may finish other entries: the walk starts again from the top after each ending.
    for (int ended = 0; ended < HUMANAI_ACTIONS; ended++) {
        // The enclosing loop allows at most HUMANAI_ACTIONS endings per call, so it stops even if
        // end handlers keep pushing new entries with the same rank.
        AIActionEntry* found = nullptr;
        LIST_FOREACH(node, &ai->actions.stack) {
            AIActionEntry* entry = reinterpret_cast<AIActionEntry*>(node);
            // Entries are matched by the event rank they were started under, not by the kind of
            // action, so any action begun while handling the alarm is ended here.
            if (entry->eventPriority == rank) {
                found = entry;
                break;
            }
        }
        if (found == nullptr) break;
        HumanAI_FinishAction(ai, found);
    }
    return result;
}

// --- Natives of the brain's state --------------------------------------------------------------

ScriptValue* AIFunction_HasTarget(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai != nullptr && HumanAI_GetNearestTarget(ai, false) != nullptr) Script_SetIntValue(result, 1);
    return result;
}

ScriptValue* AIFunction_HasSeenDeadFriendlyBefore(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    // The answer is the masked bit itself, which need not be 1. Callers should test for zero or
    // nonzero.
    if (ai != nullptr) Script_SetIntValue(result, int32_t(ai->Flags & HUMANAI_FLAG_SEEN_DEAD_FRIEND));
    return result;
}

// Sets or clears one bit mask and leaves the other flags as they were.
void AINatives_SetFlag(HumanAI* ai, uint32_t bit, bool on) {
    ai->Flags = on ? (ai->Flags | bit) : (ai->Flags & ~bit);
}

ScriptValue* AIFunction_SetSideKick(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai != nullptr) AINatives_SetFlag(ai, HUMANAI_FLAG_SIDEKICK, AINatives_IntArg(0, ctx) != 0);
    return result;
}

ScriptValue* AIFunction_LimitViewRange(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    // The stored flag has the opposite sense of the argument: 0 switches the limit off by setting
    // the no-limit flag, and any other value clears that flag.
    if (ai != nullptr) AINatives_SetFlag(ai, HUMANAI_FLAG_NO_VIEW_LIMIT, AINatives_IntArg(0, ctx) == 0);
    return result;
}

ScriptValue* AIFunction_UseCombatView(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai != nullptr) HumanAI_UseCombatView(ai);
    return result;
}

ScriptValue* AIFunction_UseIdleView(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai != nullptr) HumanAI_UseIdleView(ai);
    return result;
}

// The brain's own view cones: one real argument times a factor into a double of the brain.
struct AIViewSetter {
    const char* name;
    size_t offset;   // of the double in HumanAI
    // Converts the script's unit, metres or degrees, into the world units or radians that the
    // brain stores.
    double factor;
};
// A row's address becomes the context of its native, so the table must keep static storage. Each
// offset must name a double, because the setter writes eight bytes there without checking the
// type.
constexpr AIViewSetter ainatives_viewSetters[] = {
    {"AIFunction_SetViewLength", offsetof(HumanAI, vView1Length), AINATIVES_UNITS_PER_METRE},
    {"AIFunction_SetSecondaryViewLength", offsetof(HumanAI, vView2Length), AINATIVES_UNITS_PER_METRE},
    {"AIFunction_SetViewAlpha", offsetof(HumanAI, vView1Alpha), AINATIVES_RADIANS_PER_DEGREE},
    {"AIFunction_SetSecondaryViewAlpha", offsetof(HumanAI, vView2Alpha), AINATIVES_RADIANS_PER_DEGREE},
    {"AIFunction_SetViewGamma", offsetof(HumanAI, vView1Gamma), AINATIVES_RADIANS_PER_DEGREE},
    {"AIFunction_SetSecondaryViewGamma", offsetof(HumanAI, vView2Gamma), AINATIVES_RADIANS_PER_DEGREE},
};

// One function serves every row of the view table. The script system passes the symbol's value as
// context, and AINatives_RegisterRows has put the row's address there. The row then tells where to
// write and by what to multiply. Nothing is limited here, unlike in the limited rows of the
// configuration table.
ScriptValue* AINatives_ViewSetter(ScriptValue* result, uintptr_t context, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    const AIViewSetter* setter = reinterpret_cast<const AIViewSetter*>(context);
    if (ai == nullptr || setter == nullptr) return result;
    // The offset is in bytes, so the brain's address is taken as a byte pointer before adding it.
    double* field = reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(ai) + setter->offset);
    *field = AINatives_RealArg(0, ctx) * setter->factor;
    return result;
}

ScriptValue* AIFunction_SetHearingRangeFactor(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    // A factor above 1 is held at 1, and a negative one or NaN becomes 0: 1.5 stores 1.0 and -0.2
    // stores 0.
    if (ai != nullptr) ai->vHearingFactor = float(AINatives_Clamp(AINatives_RealArg(0, ctx), 0.0, 1.0));
    return result;
}

ScriptValue* AIFunction_SetStandActionAnimation(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai == nullptr) return result;
    char name[AINATIVES_TEXT_SIZE];
    AINatives_TextArg(0, ctx, name);
    // The name is cut to the size of the brain's field if it is too long, and snprintf terminates
    // it in either case.
    std::snprintf(ai->szAnimationName, sizeof(ai->szAnimationName), "%s", name);
    return result;
}

ScriptValue* AIFunction_SetInvulnerability(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai != nullptr) ai->isInvulnerable = uint8_t(AINatives_IntArg(0, ctx));
    return result;
}

ScriptValue* AIFunction_SetInstantDeath(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    // The stored value is the inverse of the argument: 0 stores 1, and anything else stores 0.
    if (ai != nullptr) ai->isFullHeadDamage = AINatives_IntArg(0, ctx) == 0 ? 1 : 0;
    return result;
}

// Integer settings of the brain: one integer argument stored as it is.
struct AIIntSetter {
    const char* name;
    size_t offset;   // of the int32 in HumanAI
};
// The same scheme as the view table, without a factor. Each offset must name a 32-bit integer,
// since the setter copies exactly four bytes.
constexpr AIIntSetter ainatives_intSetters[] = {
    {"AIFunction_SetDeathAnimation", offsetof(HumanAI, nDeathAnimation)},
    {"AIFunction_SetAlarmAccess", offsetof(HumanAI, nAlarmAccess)},
    {"AIFunction_SetGunnerID", offsetof(HumanAI, nGunnerID)},
};

ScriptValue* AINatives_IntSetter(ScriptValue* result, uintptr_t context, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    const AIIntSetter* setter = reinterpret_cast<const AIIntSetter*>(context);
    if (ai == nullptr || setter == nullptr) return result;
    const int32_t value = AINatives_IntArg(0, ctx);
    // Copies the bytes of the value, so no typed pointer into the brain is needed.
    std::memcpy(reinterpret_cast<uint8_t*>(ai) + setter->offset, &value, sizeof(value));
    return result;
}

ScriptValue* AIFunction_GetGunnerID(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai != nullptr) Script_SetIntValue(result, ai->nGunnerID);
    return result;
}

ScriptValue* AIFunction_GetGunnerStatus(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    // A negative gunner ID means that no gun is assigned, and the level is not searched for it;
    // the answer stays 0.
    if (ai == nullptr || ai->nGunnerID < 0) return result;
    StationaryGun* gun = StationaryGun_FromTask(LevelQTaskID_GetTask(ai->nGunnerID));
    // The status is the gun's inUse field as it stands. An ID that leads to no stationary gun also
    // answers 0, so a script cannot tell it from a gun with inUse 0.
    if (gun != nullptr) Script_SetIntValue(result, gun->inUse);
    return result;
}

// An index of the four script values; -1 outside them (the call then does nothing).
int32_t AINatives_ValueIndex(ScriptCallContext* ctx) {
    const int32_t index = AINatives_IntArg(0, ctx);
    return index >= 0 && index < HUMANAI_SCRIPT_VALUES ? index : -1;
}

ScriptValue* AIFunction_SetScriptIntegerValue(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 2);
    if (ai == nullptr) return result;
    const int32_t index = AINatives_ValueIndex(ctx);
    const int32_t value = AINatives_IntArg(1, ctx);
    if (index >= 0) ai->anScriptInt[index] = value;
    return result;
}

ScriptValue* AIFunction_GetScriptIntegerValue(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai == nullptr) return result;
    const int32_t index = AINatives_ValueIndex(ctx);
    // An index out of range leaves the 0 from AINatives_Begin, which looks the same to the script
    // as a stored 0.
    if (index >= 0) Script_SetIntValue(result, ai->anScriptInt[index]);
    return result;
}

ScriptValue* AIFunction_SetScriptRealValue(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 2);
    if (ai == nullptr) return result;
    const int32_t index = AINatives_ValueIndex(ctx);
    const double value = AINatives_RealArg(1, ctx);
    if (index >= 0) ai->avScriptReal[index] = value;
    return result;
}

ScriptValue* AIFunction_GetScriptRealValue(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai == nullptr) return result;
    const int32_t index = AINatives_ValueIndex(ctx);
    if (index >= 0) Script_SetRealValue(result, ai->avScriptReal[index]);
    return result;
}

ScriptValue* AIFunction_GetRandomValue(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const double maximum = AINatives_RealArg(0, ctx);
    // The low 16 bits of the draw become a fraction from 0 up to 65535/65536, so the maximum
    // itself is not reached. With a maximum of 10, bits of 32768 give 5.0. Without a random
    // generator the answer is 0.
    return Script_SetRealValue(result, maximum * double(AINatives_Random() & 0xFFFFu) / 65536.0);
}

// A spread of 0 (or less) draws nothing: the countdown is the base.
ScriptValue* AIFunction_SetAnimationInterval(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 2);
    if (ai == nullptr) return result;
    // Both times are converted to simulation steps and kept in the brain; the first countdown is
    // then drawn from them at once, replacing the one that was running.
    ai->nIdleAnimBase = AINatives_SecondsToSteps(AINatives_RealArg(0, ctx));
    ai->nIdleAnimSpread = AINatives_SecondsToSteps(AINatives_RealArg(1, ctx));
    int32_t drawn = 0;
    // The check for a positive spread also prevents a division by zero. The draw lies in
    // 0..spread-1: with base 90, spread 30 and a random value of 100 it is 10, so the countdown
    // becomes 100.
    if (ai->nIdleAnimSpread > 0) drawn = int32_t(AINatives_Random() % uint32_t(ai->nIdleAnimSpread));
    // The sum is tested in 64 bits because a large base plus the draw could overflow a signed
    // 32-bit integer; past the maximum the countdown is held there.
    ai->nIdleAnimCountdown = int32_t(int64_t(ai->nIdleAnimBase) + drawn > INT32_MAX ? INT32_MAX
                                                                                     : ai->nIdleAnimBase + drawn);
    return result;
}

ScriptValue* AIFunction_AddAnimationEntry(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 2);
    if (ai == nullptr) return result;
    const int32_t animation = AINatives_IntArg(0, ctx);
    const double weight = AINatives_RealArg(1, ctx);
    // The count is also the index of the next free slot. Once the table is full, further entries
    // are dropped without an error. No native here lowers the count, so repeated calls keep adding
    // entries.
    if (ai->nIdleAnimCount >= 0 && ai->nIdleAnimCount < HUMANAI_IDLE_ANIMATIONS) {
        ai->aIdleAnim[ai->nIdleAnimCount++] = HumanAIIdleAnimation{animation, weight};
    }
    return result;
}

ScriptValue* AIFunction_GetAnimationToPlay(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 0);
    if (ai == nullptr) return result;
    // A single draw serves both ways of choosing in AINatives_PickAnimation: its low 16 bits as a
    // fraction for the weighted choice, and the whole number for the even choice used when the
    // weights are negligible.
    const uint32_t a = AINatives_Random();
    return Script_SetIntValue(result, AINatives_PickAnimation(ai, double(a & 0xFFFFu) / 65536.0, a));
}

// --- Natives of the brain's configuration ---------------------------------------------------------

// What a configuration setter recomputes after storing.
enum AIConfigRecompute : int32_t {
    // The values are bits: BOTH is FIRST | SECOND, so the setter can test each factor with a mask.
    AICONFIG_RECOMPUTE_NONE = 0,
    AICONFIG_RECOMPUTE_FIRST = 1,
    AICONFIG_RECOMPUTE_SECOND = 2,
    AICONFIG_RECOMPUTE_BOTH = 3,
};
// One setter: its real argument times the factor, held within lo..hi when limited.
struct AIConfigSetter {
    const char* name;
    size_t offset;   // of the float in HumanAIDifficulty
    double factor;
    bool limited;
    // Read only when limited is true; the unlimited rows carry 0 for both, which is not a limit of
    // zero.
    double lo, hi;
    int32_t recompute;
};
constexpr double AINATIVES_PERCENT = 0.01;
// In effect no upper limit, yet still well inside float range, so a value held here converts to
// float32 without being held a second time.
constexpr double AINATIVES_HUGE = 1.0e30;
// Builds a row from a field name, so that the offset cannot drift from the structure. The field
// must be a float, because the setter stores a float there.
#define AICONFIG(name, field, factor, limited, lo, hi, recompute) \
    {name, offsetof(HumanAIDifficulty, field), factor, limited, lo, hi, recompute}
// The limits apply after the factor, so they are in stored units: an accuracy of 150 percent
// becomes 1.5 and is held at 1.0, and a minimum range accuracy of 0 is raised to 0.01. The last
// column names the range factors that depend on the field: the medium accuracy and medium range
// feed both, the minimum accuracy only the first, and the maximum accuracy and range only the
// second.
constexpr AIConfigSetter ainatives_configSetters[] = {
    AICONFIG("AIFunction_SetMinRangeAccuracy", vMinRangeAccuracy, AINATIVES_PERCENT, true, 0.01, 1.0,
             AICONFIG_RECOMPUTE_FIRST),
    AICONFIG("AIFunction_SetMedRangeAccuracy", vMedRangeAccuracy, AINATIVES_PERCENT, true, 0.01, 1.0,
             AICONFIG_RECOMPUTE_BOTH),
    AICONFIG("AIFunction_SetMaxRangeAccuracy", vMaxRangeAccuracy, AINATIVES_PERCENT, true, 0.0, 1.0,
             AICONFIG_RECOMPUTE_SECOND),
    AICONFIG("AIFunction_SetAccuracyMedRange", vAccuracyMedRange, AINATIVES_UNITS_PER_METRE, true, 1.0,
             AINATIVES_HUGE, AICONFIG_RECOMPUTE_BOTH),
    AICONFIG("AIFunction_SetAccuracyMaxRange", vAccuracyMaxRange, AINATIVES_UNITS_PER_METRE, true, 1.0,
             AINATIVES_HUGE, AICONFIG_RECOMPUTE_SECOND),
    AICONFIG("AIFunction_SetPercentageFiredPerBurst", vPercentFirePerBurst, AINATIVES_PERCENT, false, 0, 0, 0),
    AICONFIG("AIFunction_SetEvasiveActionProb", vEvasiveActionProb, AINATIVES_PERCENT, false, 0, 0, 0),
    AICONFIG("AIFunction_SetMinDelayBetweenFiring", vMinFireInterval, AINATIVES_STEPS_PER_SECOND, false, 0, 0, 0),
    AICONFIG("AIFunction_SetTrackingTimeout", vMaxTrackingTime, AINATIVES_STEPS_PER_SECOND, false, 0, 0, 0),
    AICONFIG("AIFunction_SetTrackingMaxDistance", vMaxTrackingDist, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetGrenadeThrowProb", vGrenadeThrowProb, AINATIVES_PERCENT, false, 0, 0, 0),
    AICONFIG("AIFunction_SetGrenadeDetonationTimer", vGrenadeTimer, AINATIVES_STEPS_PER_SECOND, false, 0, 0, 0),
    AICONFIG("AIFunction_SetGrenadeLandingReactionProb", vGrenadeReactionProb, AINATIVES_PERCENT, false, 0, 0, 0),
    AICONFIG("AIFunction_SetCloseCombatDamage", vCloseCombatDamage, 1.0, false, 0, 0, 0),
    AICONFIG("AIFunction_SetHitPoints", vHitPoints, 1.0, false, 0, 0, 0),
    AICONFIG("AIFunction_SetHitRecoilThreshold", vHitAnimThreshold, 1.0, false, 0, 0, 0),
    AICONFIG("AIFunction_SetCombatViewCone1Alpha", vCombatView1Alpha, AINATIVES_RADIANS_PER_DEGREE, true, 0.0,
             AINATIVES_HALF_PI, 0),
    AICONFIG("AIFunction_SetCombatViewCone2Alpha", vCombatView2Alpha, AINATIVES_RADIANS_PER_DEGREE, true, 0.0,
             AINATIVES_HALF_PI, 0),
    AICONFIG("AIFunction_SetIdleViewCone1Alpha", vIdleView1Alpha, AINATIVES_RADIANS_PER_DEGREE, true, 0.0,
             AINATIVES_HALF_PI, 0),
    AICONFIG("AIFunction_SetIdleViewCone2Alpha", vIdleView2Alpha, AINATIVES_RADIANS_PER_DEGREE, true, 0.0,
             AINATIVES_HALF_PI, 0),
    AICONFIG("AIFunction_SetCombatViewCone1Length", vCombatView1Length, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetCombatViewCone2Length", vCombatView2Length, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetIdleViewCone1Length", vIdleView1Length, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetIdleViewCone2Length", vIdleView2Length, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetInvestigateViewCone1Length", vInvView1Length, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetInvestigateViewCone2Length", vInvView2Length, AINATIVES_UNITS_PER_METRE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetInvestigateViewCone1Alpha", vInvView1Alpha, AINATIVES_RADIANS_PER_DEGREE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetInvestigateViewCone2Alpha", vInvView2Alpha, AINATIVES_RADIANS_PER_DEGREE, false, 0, 0, 0),
    AICONFIG("AIFunction_SetIdleAnimationFrequency", vIdleAnimFreq, AINATIVES_STEPS_PER_SECOND, false, 0, 0, 0),
    AICONFIG("AIFunction_SetInvestigateShoutFrequency", vInvShoutFreq, AINATIVES_STEPS_PER_SECOND, false, 0, 0, 0),
    AICONFIG("AIFunction_SetAnimSpeedFactor", vAnimSpeed, 1.0, false, 0, 0, 0),
};
#undef AICONFIG

// Shared by all rows of the configuration table. It scales the argument, limits it if the row says
// so, stores it as float in the brain's own difficulty block, and then brings the values derived
// from it up to date. The store comes first because the recomputation reads the fields back from
// the block.
ScriptValue* AINatives_ConfigSetter(ScriptValue* result, uintptr_t context, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    const AIConfigSetter* setter = reinterpret_cast<const AIConfigSetter*>(context);
    if (ai == nullptr || setter == nullptr) return result;
    double value = AINatives_RealArg(0, ctx) * setter->factor;
    if (setter->limited) value = AINatives_Clamp(value, setter->lo, setter->hi);
    HumanAIDifficulty& c = ai->difficulty;
    *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(&c) + setter->offset) = AINatives_ToFloat(value);
    if (setter->recompute != AICONFIG_RECOMPUTE_NONE) {
        // Starting from the present factors means that an output the calculation leaves unwritten
        // keeps its old value.
        float first = c.vRangeFactor1, second = c.vRangeFactor2;
        HumanAIConfig_GetRangeFactors(c.vMinRangeAccuracy, c.vMedRangeAccuracy, c.vMaxRangeAccuracy,
                                      c.vAccuracyMedRange, c.vAccuracyMaxRange, &first, &second);
        // Both factors are calculated, but only those marked in the row are taken over. Setting
        // the maximum range accuracy, for instance, leaves the first factor exactly as it was.
        if (setter->recompute & AICONFIG_RECOMPUTE_FIRST) c.vRangeFactor1 = first;
        if (setter->recompute & AICONFIG_RECOMPUTE_SECOND) c.vRangeFactor2 = second;
    }
    // The human keeps its own copy of the hit points as its damage limit, so this row must update
    // both places. The row is recognised by its offset, and only the maximum is changed here. A
    // brain without a human updates just its configuration.
    if (setter->offset == offsetof(HumanAIDifficulty, vHitPoints)) {
        if (Human* human = AINatives_Human(ai)) human->damage.maxDamage = c.vHitPoints;
    }
    return result;
}

// --- AIAction_CallForBackup -------------------------------------------------------------------------

ScriptValue* AIAction_CallForBackup(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    HumanAI* ai = AINatives_Begin(result, ctx, 1);
    if (ai == nullptr) return result;
    // The script gives the range in metres; the event carries world units.
    const double range = AINatives_RealArg(0, ctx) * AINATIVES_UNITS_PER_METRE;
    if (List_IsEmpty(&ai->detector.enemies)) return result;
    // The target reported is the first entry in the detector's enemy list. The list was checked
    // for being empty just before, so head is a real entry.
    QTask* target = AIDetection_EntryTask(AIDetection_EntryOf(ai->detector.enemies.head));
    Human* human = AINatives_Human(ai);
    if (target == nullptr || human == nullptr) return result;
    Vec3d at{};
    // Only a task derived from QObj has a position to read, so the type is tested before the cast;
    // for any other target the position stays at the origin.
    if (TaskType_IsA(target->type, QObj_GetTypeID())) at = reinterpret_cast<const QObj*>(target)->position;
    AIEvent event{};
    event.type = AIEVENT_BACKUP_REQUEST;
    // The flags go with the fields filled in below: the same-team flag uses the team and the range
    // flag uses the range. A flag added here needs its field set as well.
    event.flags = AIEVENT_FLAG_RANGE | AIEVENT_FLAG_HUMAN | AIEVENT_FLAG_SAMETEAM;
    event.team = human->Team;
    event.range = AINatives_ToFloat(range);
    // The event holds a pointer to the local position, so it is valid only until this function
    // returns.
    event.position = &at;
    event.object = target;
    event.source = ai->human;
    HumanAI_SendEventToAll(&event);
    return result;
}

// --- The registration table -----------------------------------------------------------------------

enum AINativeResult : int32_t { AINATIVE_NONE, AINATIVE_INT, AINATIVE_REAL };
struct AINative {
    const char* name;
    ScriptNative fn;
    int32_t argCount;
    // Selects the registration function in AINatives_RegisterOne, and with it the type the script
    // system expects the native to return.
    int32_t resultType;
};
// The argument count in each row must equal the count its function passes to AINatives_Begin. That
// helper accepts only an exact match, so a row that disagrees would make the native do nothing and
// answer 0.
constexpr AINative ainatives_table[] = {
    {"AIFunction_GetCurrentEventType", AIFunction_GetCurrentEventType, 0, AINATIVE_INT},
    {"AIFunction_GetEventDistance", AIFunction_GetEventDistance, 0, AINATIVE_REAL},
    {"AIFunction_IsEventBehind", AIFunction_IsEventBehind, 0, AINATIVE_INT},
    {"AIFunction_SendResponse", AIFunction_SendResponse, 0, AINATIVE_NONE},
    {"AIFunction_PassEventOnToSquad", AIFunction_PassEventOnToSquad, 0, AINATIVE_NONE},
    {"AIFunction_DefaultHandler", AIFunction_DefaultHandler, 0, AINATIVE_NONE},
    {"AIFunction_SetEventPriority", AIFunction_SetEventPriority, 1, AINATIVE_NONE},
    {"AIFunction_RemoveAlarmActions", AIFunction_RemoveAlarmActions, 0, AINATIVE_NONE},
    {"AIFunction_HasTarget", AIFunction_HasTarget, 0, AINATIVE_NONE},
    {"AIFunction_HasSeenDeadFriendlyBefore", AIFunction_HasSeenDeadFriendlyBefore, 0, AINATIVE_NONE},
    {"AIFunction_SetSideKick", AIFunction_SetSideKick, 1, AINATIVE_NONE},
    {"AIFunction_LimitViewRange", AIFunction_LimitViewRange, 1, AINATIVE_NONE},
    {"AIFunction_UseCombatView", AIFunction_UseCombatView, 0, AINATIVE_NONE},
    {"AIFunction_UseIdleView", AIFunction_UseIdleView, 0, AINATIVE_NONE},
    {"AIFunction_SetHearingRangeFactor", AIFunction_SetHearingRangeFactor, 1, AINATIVE_NONE},
    {"AIFunction_SetStandActionAnimation", AIFunction_SetStandActionAnimation, 1, AINATIVE_NONE},
    {"AIFunction_SetInvulnerability", AIFunction_SetInvulnerability, 1, AINATIVE_NONE},
    {"AIFunction_SetInstantDeath", AIFunction_SetInstantDeath, 1, AINATIVE_NONE},
    {"AIFunction_GetGunnerID", AIFunction_GetGunnerID, 0, AINATIVE_INT},
    {"AIFunction_GetGunnerStatus", AIFunction_GetGunnerStatus, 0, AINATIVE_INT},
    {"AIFunction_SetScriptIntegerValue", AIFunction_SetScriptIntegerValue, 2, AINATIVE_NONE},
    {"AIFunction_GetScriptIntegerValue", AIFunction_GetScriptIntegerValue, 1, AINATIVE_INT},
    {"AIFunction_SetScriptRealValue", AIFunction_SetScriptRealValue, 2, AINATIVE_NONE},
    {"AIFunction_GetScriptRealValue", AIFunction_GetScriptRealValue, 1, AINATIVE_REAL},
    {"AIFunction_GetRandomValue", AIFunction_GetRandomValue, 1, AINATIVE_REAL},
    {"AIFunction_SetAnimationInterval", AIFunction_SetAnimationInterval, 2, AINATIVE_NONE},
    {"AIFunction_AddAnimationEntry", AIFunction_AddAnimationEntry, 2, AINATIVE_NONE},
    {"AIFunction_GetAnimationToPlay", AIFunction_GetAnimationToPlay, 0, AINATIVE_INT},
    {"AIAction_CallForBackup", AIAction_CallForBackup, 1, AINATIVE_NONE},
};

// Registers a native under the function that fits its result type and hands back the symbol, which
// AINatives_RegisterRows needs for attaching the context. AINATIVE_NONE and any unknown type take
// the default branch.
ScriptSymbol* AINatives_RegisterOne(const char* name, ScriptNative fn, int32_t argCount, int32_t resultType) {
    ainatives_ownCount++;
    switch (resultType) {
    case AINATIVE_INT:
        return Script_RegisterIntFunction(name, fn, argCount);
    case AINATIVE_REAL:
        return Script_RegisterRealFunction(name, fn, argCount);
    default:
        return Script_RegisterFunction(name, fn, argCount);
    }
}

// The setters of a table: each native's context is its row.
template <typename Row, size_t N>
void AINatives_RegisterRows(const Row (&rows)[N], ScriptNative fn) {
    // The loop must bind by reference: the address of row is kept in the symbol, and with a copy
    // it would point at a loop variable that is gone after the pass.
    for (const Row& row : rows) {
        // Every table setter takes one argument and returns nothing, which matches the count of 1
        // that the three shared setters pass to AINatives_Begin.
        ScriptSymbol* symbol = AINatives_RegisterOne(row.name, fn, 1, AINATIVE_NONE);
        // This value arrives later as the context argument of the shared setter. Without a symbol
        // there is nowhere to store it, and the row is skipped.
        if (symbol != nullptr) symbol->value = reinterpret_cast<uintptr_t>(&row);
    }
}

void AINatives_RemoveName(const char* name) {
    ScriptSymbol* symbol = nullptr;
    // The name is looked up first, so removal is requested only for a symbol that exists. This
    // lets AINatives_Unregister run even when some natives were not registered.
    if (Script_FindSymbol(name, &symbol)) Script_RemoveSymbol(name);
}

template <typename Row, size_t N>
void AINatives_RemoveRows(const Row (&rows)[N]) {
    for (const Row& row : rows) AINatives_RemoveName(row.name);
}

}  // namespace

// --- Helpers -------------------------------------------------------------------------------------

HumanAI* AINatives_CurrentAI() { return AIScript_Context.pending != nullptr ? AIScript_Context.ai : nullptr; }

HumanAIQueuedEvent* AINatives_CurrentEvent() { return HumanAI_GetCurrentEvent(); }

// The common entry of the natives: it zeroes the result, checks the argument count and returns the
// brain whose script is running. Null means the native must return at once without touching a
// brain. The count must match exactly; surplus arguments are refused just like missing ones.
HumanAI* AINatives_Begin(ScriptValue* result, ScriptCallContext* ctx, int count) {
    // Zeroed before the checks so that a refused call also yields a defined value. It is an
    // integer 0 even for natives that otherwise answer with a real.
    if (result != nullptr) Script_SetIntValue(result, 0);
    if (ctx == nullptr || Script_GetArgCount(ctx) != count) return nullptr;
    return AINatives_CurrentAI();
}

int32_t AINatives_SecondsToSteps(double seconds) { return Param_SecondsToSteps(seconds); }

int32_t AINatives_IntArg(int index, ScriptCallContext* ctx) { return Script_GetIntArg(index, ctx); }

double AINatives_RealArg(int index, ScriptCallContext* ctx) { return Script_GetRealArg(index, ctx); }

// The caller's buffer must hold at least AINATIVES_TEXT_SIZE characters. Longer text is cut to
// fit, and an argument that yields no text gives an empty string.
void AINatives_TextArg(int index, ScriptCallContext* ctx, char* out) {
    out[0] = '\0';
    char buffer[256];
    const char* text = Script_GetStringArg(index, ctx, buffer, int(sizeof(buffer)));
    std::snprintf(out, AINATIVES_TEXT_SIZE, "%s", text != nullptr ? text : "");
}

// Reads the flags from the last argument, wherever that is: with three arguments it takes index 2.
// With no arguments the flags are AIACTIONFLAG_NONE, which also avoids asking for index -1.
int32_t AINatives_FlagsArg(ScriptCallContext* ctx) {
    const int count = Script_GetArgCount(ctx);
    return count > 0 ? AINatives_IntArg(count - 1, ctx) : AIACTIONFLAG_NONE;
}

AIActionRecord* AINatives_TakeRecord(HumanAI* ai) {
    AIActionRecord* record = ai != nullptr ? HumanAI_TakeActionRecord(ai) : nullptr;
    // Clears the arguments so that a native need only fill in the ones it uses and no values from
    // earlier use remain. Callers must still expect null, either for a null brain or when no
    // record was handed out.
    if (record != nullptr) std::memset(record->args, 0, sizeof(record->args));
    return record;
}

bool AINatives_Push(AIActionHandler start, AIActionRecord* record, int32_t flags) {
    return HumanAI_PushAction(start, record, flags) != nullptr;
}

bool AINatives_NodePosition(HumanAI* ai, int32_t node, Vec3d* out) {
    const GraphNodeRecord* record = HumanAI_GetGraphNode(ai, node);
    // On failure the caller's position is left unchanged, so it may be used only when this returns
    // true.
    if (record == nullptr || out == nullptr) return false;
    Graph_GetNodeWorldPos(record, out);
    return true;
}

// Picks an idle animation with a chance proportional to its weight. The fraction, from 0 up to 1,
// is scaled to the sum of weights and the weights are subtracted in turn until nothing is left.
// With weights 1 and 3 and a fraction of 0.5, r starts at 2, is 1 after the first entry and -1
// after the second, so the second is chosen.
int32_t AINatives_PickAnimation(const HumanAI* ai, double fraction, uint32_t draw) {
    const int32_t count = ai != nullptr ? ai->nIdleAnimCount : 0;
    // An empty table, a null brain or a count beyond the array answers -1, meaning no animation.
    // The upper check keeps the loops below inside the array.
    if (count <= 0 || count > HUMANAI_IDLE_ANIMATIONS) return -1;
    double sum = 0.0;
    for (int32_t i = 0; i < count; i++) sum += ai->aIdleAnim[i].weight;
    // When the weights add up to almost nothing, or to NaN, proportions are meaningless and the
    // draw picks an entry by remainder instead: a draw of 7 among 3 entries takes index 1. The
    // negated test is what catches NaN.
    if (!(sum >= 0.01)) return ai->aIdleAnim[draw % uint32_t(count)].animation;
    double r = fraction * sum;
    for (int32_t i = 0; i < count; i++) {
        r -= ai->aIdleAnim[i].weight;
        if (r <= 0.0) return ai->aIdleAnim[i].animation;
    }
    // Reached when rounding leaves r slightly above zero after the last subtraction; the last
    // entry is then the right one.
    return ai->aIdleAnim[count - 1].animation;
}

// --- Registration ---------------------------------------------------------------------------------

void AINatives_Register() {
    // Starting from zero keeps the count right when the natives are registered again.
    ainatives_ownCount = 0;
    for (const AINative& n : ainatives_table) AINatives_RegisterOne(n.name, n.fn, n.argCount, n.resultType);
    AINatives_RegisterRows(ainatives_viewSetters, AINatives_ViewSetter);
    AINatives_RegisterRows(ainatives_intSetters, AINatives_IntSetter);
    AINatives_RegisterRows(ainatives_configSetters, AINatives_ConfigSetter);
    // These modules register their natives themselves, and do so after the tables here;
    // AINatives_Unregister takes everything down in the opposite order of groups.
    AIMoveActions_RegisterNatives();
    AICombatActions_RegisterNatives();
    AIReactionActions_RegisterNatives();
}

void AINatives_Unregister() {
    AIReactionActions_RemoveNatives();
    AICombatActions_RemoveNatives();
    AIMoveActions_RemoveNatives();
    AINatives_RemoveRows(ainatives_configSetters);
    AINatives_RemoveRows(ainatives_intSetters);
    AINatives_RemoveRows(ainatives_viewSetters);
    // Walks the table from its last row to its first. The index is unsigned, so it is compared
    // before being decremented and the body sees N-1 down to 0; a test for i >= 0 would never
    // fail.
    for (size_t i = sizeof(ainatives_table) / sizeof(ainatives_table[0]); i-- > 0;) {
        AINatives_RemoveName(ainatives_table[i].name);
    }
    ainatives_ownCount = 0;
}

int AINatives_GetOwnCount() { return ainatives_ownCount; }
