// The AISquad_ natives and the squad's script constants.
#include "ai/aisquadnatives.h"

#include <cmath>
#include <cstring>

#include "ai/actionstack.h"
#include "ai/aicombatactions.h"
#include "ai/aidetection.h"
#include "ai/aievent.h"
#include "ai/airoutines.h"
#include "ai/aireactionactions.h"
#include "ai/aisquad.h"
#include "ai/aisquadcommands.h"
#include "ai/aivoice.h"
#include "ai/humanai.h"
#include "core/levelid.h"
#include "humans/human.h"
#include "objects/levelobjects.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "weapons/stationarygun.h"

namespace {
constexpr double AISQUAD_UNITS_PER_METRE = 4096.0;
// This limit is wider than the 40 m that the throw action accepts. The action tests its own
// reference position again, so a member that gets the order may still drop it.
constexpr double AISQUAD_GRENADE_RANGE = 204800.0;  // 50 m
// The approximate look shortens this at random, to between 360 and 450 steps.
constexpr int32_t AISQUAD_LOOK_TIME = 450;          // steps
constexpr int32_t AISQUAD_LOOK_SECTORS = 6;
constexpr int32_t AISQUAD_DISTRESS_FLAGS = 0x522;
constexpr const char* AISQUAD_ALARM_VOICE = "gv_22_03";
// The default script may call AISquad_DefaultHandler itself; its depth is bounded.
constexpr int AISQUAD_DEFAULT_DEPTH = 4;
// One counter serves all squads, because it measures how deep the default script is nested and not
// which squad runs it.
int aisquad_defaultDepth = 0;

struct SquadConstant {
    const char* name;
    int32_t value;
};
// The same table drives both registration and removal, so a constant added here is also taken out
// again.
constexpr SquadConstant aisquad_constants[] = {
    {"AIType_Defensive", AITYPE_DEFENSIVE},
    {"AIType_Offensive", AITYPE_OFFENSIVE},
    {"AIType_OnVehicle", AITYPE_ONVEHICLE},
    {"AISquadState_Idle", AISQUAD_STATE_IDLE},
    {"AISquadState_HoldArea", AISQUAD_STATE_HOLDAREA},
    {"AISquadState_Inquire", AISQUAD_STATE_INQUIRE},
    {"AISquadState_SearchArea", AISQUAD_STATE_SEARCHAREA},
    {"AISquadState_Move", AISQUAD_STATE_MOVE},
    {"AISquadState_Leapfrog", AISQUAD_STATE_LEAPFROG},
    {"AISquadState_Patrol", AISQUAD_STATE_PATROL},
    {"AISquadState_MoveSearchInDirection", AISQUAD_STATE_MOVESEARCHINDIRECTION},
    {"AISquadState_LookSearchInDirection", AISQUAD_STATE_LOOKSEARCHINDIRECTION},
    {"AISquadState_Danger", AISQUAD_STATE_DANGER},
};
}  // namespace

// The current squad, with the result set to 0; NULL outside a squad script run.
static AISquad* AISquadNatives_Begin(ScriptValue* result) {
    // The result is set to 0 first, so a native that returns early hands the script 0 without
    // further work. The pointer may be null, so a native has to test the squad before it reads
    // from it.
    if (result != nullptr) Script_SetIntValue(result, 0);
    return AISquad_GetCurrent();
}

static ScriptValue* AISquadNatives_True(ScriptValue* result) { return Script_SetIntValue(result, 1); }

// Without a body the answer is the world origin, which would look like a real position. The
// callers therefore test the AI and its human before they ask for it.
static Vec3d AISquadNatives_BodyOf(HumanAI* ai) {
    return ai != nullptr && ai->human != nullptr ? AIActions_Position(ai->human) : Vec3d{};
}

// The receivers are held as references, so a member can be gone by the time the event is handled.
// The callers skip or refuse a null result, and the index must be below receiverCount.
static HumanAI* AISquadNatives_Receiver(const SquadEvent* event, int index) {
    return HumanAI_FromTask(QTaskRef_GetTask(event->receivers[index]));
}

static bool AISquadNatives_TopIs(HumanAI* ai, AIActionHandler start) {
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    return top != nullptr && top->start == start;
}

// --- Reading the squad and its event ---------------------------------------------------------------

static ScriptValue* AISquad_GetState(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    const SquadStateEntry* top = AISquad_TopState(squad);
    // An empty state stack gives 0, the same value a script sees when no squad is current.
    return Script_SetIntValue(result, top != nullptr ? top->stateId : 0);
}

static ScriptValue* AISquad_GetEvent(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    // The result tells two cases apart: 0 when no squad is current, and -1 when the squad has no
    // current event.
    return Script_SetIntValue(result, event != nullptr ? event->code : -1);
}

static ScriptValue* AISquad_GetSquadTypeNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    return squad != nullptr ? Script_SetIntValue(result, squad->SquadType) : result;
}

static ScriptValue* AISquad_HasTarget(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    return Script_SetIntValue(result, squad != nullptr && squad->targetCount > 0 ? 1 : 0);
}

static ScriptValue* AISquad_GetCurrentPatrolID(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    SquadStateEntry* top = AISquad_TopState(squad);
    int32_t id = -1;
    // A patrol state keeps its path id at the start of its data bytes. Other states store
    // something else there, so the id is read only after the state has been checked, and -1 is
    // returned for them.
    if (top != nullptr && top->stateId == AISQUAD_STATE_PATROL) std::memcpy(&id, top->data, sizeof(id));
    return Script_SetIntValue(result, id);
}

static ScriptValue* AISquad_GetEventSpecificInt32(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    int32_t value = -1;
    // Returns the first four bytes of the event's data as an integer. What they mean depends on
    // the event's code, so a script should check AISquad_GetEvent first.
    if (event != nullptr) std::memcpy(&value, event->data, sizeof(value));
    return Script_SetIntValue(result, value);
}

static ScriptValue* AISquad_GetDistanceToEvent(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    // A negative value means that no receiver has been measured yet. Real distances cannot be
    // negative, so -1 also serves as the answer when there is no event or no receiver with a body.
    double best = -1.0;
    if (event != nullptr) {
        for (int i = 0; i < event->receiverCount; i++) {
            HumanAI* ai = AISquadNatives_Receiver(event, i);
            if (ai == nullptr || ai->human == nullptr) continue;
            // The division turns world units into metres for the script: 32768 units become 8.
            const double d = Vec3d_Distance(AISquadNatives_BodyOf(ai), event->position) / AISQUAD_UNITS_PER_METRE;
            if (best < 0.0 || d < best) best = d;
        }
    }
    Script_SetRealValue(result, best);
    // The integer field is filled in next to the real value, so a script that reads the result as
    // an integer gets whole metres. A distance of 7.9 gives 7, and the -1 stays -1.
    result->i = int32_t(best);
    return result;
}

// --- States ----------------------------------------------------------------------------------------------

static ScriptValue* AISquad_SwitchStateNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    AISquad* squad = AISquadNatives_Begin(result);
    const int count = ctx != nullptr ? Script_GetArgCount(ctx) : 0;
    // The voice is optional, so one or two arguments are accepted. With another count the state is
    // left as it is and the result stays 0.
    if (squad == nullptr || (count != 1 && count != 2)) return result;
    const int32_t state = Script_GetIntArg(0, ctx);
    int32_t voice = count == 2 ? Script_GetIntArg(1, ctx) : AISQUAD_VOICE_NONE;
    // A voice outside the table is not said; the state is still entered.
    if (voice < 0 || voice >= AIVOICE_COUNT) voice = AISQUAD_VOICE_NONE;
    AISquad_SwitchState(squad, state, voice);
    return AISquadNatives_True(result);
}

static ScriptValue* AISquad_MoveToNodeNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr || ctx == nullptr || Script_GetArgCount(ctx) != 1) return result;
    // The answer of AISquad_MoveToNode is passed on to the script, so 0 can come from the squad as
    // well as from a wrong argument count.
    return Script_SetIntValue(result, AISquad_MoveToNode(squad, Script_GetIntArg(0, ctx)));
}

static ScriptValue* AISquad_PatrolNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr || ctx == nullptr || Script_GetArgCount(ctx) != 1) return result;
    return Script_SetIntValue(result, AISquad_Patrol(squad, Script_GetIntArg(0, ctx)));
}

static ScriptValue* AISquad_DefaultHandler(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    ScriptProgram* script = AISquad_GetDefaultScript();
    if (squad == nullptr) return result;
    // The script run here may call this native again. Calls that find the counter at 0, 1, 2 or 3
    // run the script, and a fifth nested one finds 4 and reports an error instead of recursing
    // without end.
    if (script != nullptr && aisquad_defaultDepth < AISQUAD_DEFAULT_DEPTH) {
        aisquad_defaultDepth++;
        Script_Run(script);
        // The counter has to come down after the run, otherwise four separate calls would use up
        // the whole depth.
        aisquad_defaultDepth--;
    } else if (script != nullptr) {
        Script_Error("AISquad_DefaultHandler: the default squad script calls itself too deep");
    }
    // The result is 1 even when there is no default script or the depth limit was reached. The
    // script learns only that a squad was current.
    return AISquadNatives_True(result);
}

// --- Orders to the receivers -----------------------------------------------------------------------------

static void AISquadNatives_LookOrders(AISquad* squad, int32_t type) {
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    if (event == nullptr) return;
    for (int i = 0; i < event->receiverCount; i++) {
        HumanAI* ai = AISquadNatives_Receiver(event, i);
        if (ai == nullptr) continue;
        SquadCommand command{};
        command.type = type;
        // The delay is asked for once per receiver and not once per event, so the members need not
        // all react at the same moment.
        command.delay = AISquad_ReactionDelay(squad);
        command.position = event->position;
        // A member whose running action has a smaller number than this rank refuses the order, so
        // a look does not interrupt something more important.
        command.priority = HumanAI_GetEventRank(ai, AIEVENT_REACTTOSUSPICION);
        // The time and the sectors matter to the approximate look alone. The look at the event
        // works out its own 12 to 15 seconds.
        command.lookTime = AISQUAD_LOOK_TIME;
        command.sectors = AISQUAD_LOOK_SECTORS;
        HumanAI_SquadCommand(&command, ai);
    }
}

static ScriptValue* AISquad_ReceiverLookAtEvent(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    AISquadNatives_LookOrders(squad, SQUADCOMMAND_LOOKATEVENT);
    return AISquadNatives_True(result);
}

static ScriptValue* AISquad_ReceiverLookInApproxEventDirection(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    AISquadNatives_LookOrders(squad, SQUADCOMMAND_LOOKAPPROX);
    return AISquadNatives_True(result);
}

static bool AISquadNatives_SeesSomeone(HumanAI* ai) {
    // The entries are read only after the detector is marked ready.
    if (!ai->isDetectorReady) return false;
    for (const AIDetectionEntry& entry : ai->detector.entries) {
        // An entry counts when it is in use, its target still exists and the target is in sight.
        // One such entry is enough.
        if (entry.inUse && QTaskRef_GetTask(entry.target) != nullptr && AIDetection_EntryHasSight(&entry)) return true;
    }
    return false;
}

static ScriptValue* AISquad_ReceiverHasTarget(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    if (event == nullptr || event->receiverCount <= 0) return result;
    // Squads on a vehicle pass false to the target search below, which drops the demand for sight
    // that other squads make with true.
    const bool anyTarget = squad->SquadType == AITYPE_ONVEHICLE;
    for (int i = 0; i < event->receiverCount; i++) {
        HumanAI* ai = AISquadNatives_Receiver(event, i);
        if (ai == nullptr) return result;
        // All receivers have to pass. The first one with neither a nearest target nor a sighted
        // detector entry ends the loop with the 0 set at the start, and so does a receiver that is
        // gone.
        if (HumanAI_GetNearestTarget(ai, !anyTarget) == nullptr && !AISquadNatives_SeesSomeone(ai)) return result;
    }
    return AISquadNatives_True(result);
}

static ScriptValue* AISquad_PlaySoundAtReceiversPos(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    AISquad* squad = AISquadNatives_Begin(result);
    // A wrong argument count answers 1 here, unlike the natives above that leave 0.
    if (ctx == nullptr || Script_GetArgCount(ctx) != 1) return Script_SetIntValue(result, 1);
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    if (event == nullptr) return result;
    int32_t voice = Script_GetIntArg(0, ctx);
    // The voice is clamped into the table: -3 becomes 0 and a number past the end becomes the last
    // voice. AISquad_SwitchState differs, as it drops a voice outside the table.
    voice = voice < 0 ? 0 : voice >= AIVOICE_COUNT ? AIVOICE_COUNT - 1 : voice;
    HumanAI* nearest = nullptr;
    double best = 0.0;
    for (int i = 0; i < event->receiverCount; i++) {
        HumanAI* ai = AISquadNatives_Receiver(event, i);
        if (ai == nullptr || ai->human == nullptr) continue;
        const double d = Vec3d_Distance(AISquadNatives_BodyOf(ai), event->position);
        // The receiver nearest to the event speaks. Testing the pointer first lets best start at 0
        // without shutting out the first candidate.
        if (nearest == nullptr || d < best) {
            nearest = ai;
            best = d;
        }
    }
    if (nearest != nullptr) AISquad_Say(voice, squad, nearest);
    return result;
}

static ScriptValue* AISquad_TriggerEvent(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (ctx == nullptr || Script_GetArgCount(ctx) != 2) return Script_SetIntValue(result, 1);
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    const int32_t code = Script_GetIntArg(0, ctx);
    const double range = Script_GetRealArg(1, ctx);
    // Distress calls are the one event type a script can send this way. Other codes leave the
    // result at 0 and send nothing.
    if (event == nullptr || code != AIEVENT_DISTRESSCALL || event->receiverCount <= 0) return result;
    HumanAI* first = AISquadNatives_Receiver(event, 0);
    Human* human = first != nullptr ? HumanAI_GetHuman(first) : nullptr;
    if (human == nullptr) return result;
    const Vec3d at = AIActions_Position(first->human);
    AIEvent sent{};
    // The event goes out in the name of the first receiver, with its team, position and body as
    // the source.
    sent.type = code;
    sent.team = human->Team;
    sent.flags = AISQUAD_DISTRESS_FLAGS;
    // The script gives the range in metres, so 30 becomes 122880 world units.
    sent.range = float(range * AISQUAD_UNITS_PER_METRE);
    // The event points at a local variable, which lives only until this function returns. A
    // receiver that needs the position later has to copy it.
    sent.position = &at;
    sent.source = first->human;
    HumanAI_SendEventToAll(&sent);
    return result;
}

// --- Alarm, gun and grenades -------------------------------------------------------------------------------

void AISquad_TriggerAlarm(AISquad* squad) {
    // A negative id means the squad has no such object. Both are needed: the trigger tells whether
    // the alarm is already on, and the control is the place the runner is sent to.
    if (squad->AlarmTriggerID < 0 || squad->AlarmControlID < 0) return;
    QTask* trigger = LevelQTaskID_GetTask(squad->AlarmTriggerID);
    QTask* control = LevelQTaskID_GetTask(squad->AlarmControlID);
    // The alarm type must be registered before the trigger can be tested against it. An alarm that
    // is already on needs no runner.
    if (trigger == nullptr || control == nullptr || AlarmControl_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(trigger->type, AlarmControl_Type) || AlarmControl_IsAlarmOn(trigger)) {
        return;
    }
    // The runner is chosen from the first team alone, as the member nearest to the control.
    AISquadTeam& team = squad->teams[0];
    const Vec3d at = AIActions_Position(control);
    int runner = -1;
    double best = 0.0;
    for (int slot = 0; slot < team.memberCount; slot++) {
        HumanAI* ai = AISquad_GetMember(squad, 0, slot);
        if (ai == nullptr || ai->human == nullptr) continue;
        const double d = Vec3d_Distance(AISquadNatives_BodyOf(ai), at);
        if (runner < 0 || d < best) {
            runner = slot;
            best = d;
        }
    }
    if (runner < 0) return;
    // The runner is fetched before the swap below. Afterwards the same slot holds a different
    // member, and the order would go to the wrong one.
    HumanAI* ai = AISquad_GetMember(squad, 0, runner);
    // Slot 0 is the lead, and a swap needs a second member. The two references only change places,
    // so their counts need no adjustment.
    if (runner == 0 && team.memberCount > 1) {
        // The runner leaves the lead: the next member takes its place.
        QTaskRef* leader = team.members[0];
        team.members[0] = team.members[1];
        team.members[1] = leader;
    }
    // The squad's run distance is given in metres: with 20 the limit is 81920 units, and a runner
    // exactly that far away is already refused. The second test keeps a member that is busy
    // activating something from getting the order again.
    if (best >= double(squad->maxRunDistance) * AISQUAD_UNITS_PER_METRE || HumanAI_IsActivating(ai)) return;
    // The command starts zeroed, so fields that this order does not use hold 0.
    SquadCommand command{};
    command.type = SQUADCOMMAND_ACTIVATE;
    command.taskId = squad->AlarmControlID;
    HumanAI_SquadCommand(&command, ai);
    // The alarm voice is played only when the team has someone besides the runner.
    if (team.memberCount > 1) {
        QTask* sound = HumanAI_PlayVoice(AISQUAD_ALARM_VOICE, ai, 0);
        // A sound that the squad does not take over would have no owner, so it is deleted here.
        if (sound != nullptr && !AISquad_AddVoice(ai, squad, sound)) Task_Delete(sound);
    }
}

/*
AISquad_ManStationaryGun: sends the member nearest the squad's gun, among
those that see a target in front of it, to man it. The gun is one a soldier
can take (a StationaryGun: the manned-gun action and the soldier's own
mounting work on that type); the automatic emplacements run themselves and
take no gunner. A gun someone already mans blocks the order; in front is
along the mount's forward axis, the one the gun offers itself by.
*/
void AISquad_ManStationaryGun(AISquad* squad) {
    if (squad->StationaryGunID < 0) return;
    QTask* gun = LevelQTaskID_GetTask(squad->StationaryGunID);
    StationaryGun* mount = StationaryGun_FromTask(gun);
    // A gun that is already manned, or an id that leads to no stationary gun, ends the order
    // before the members are looked at.
    if (mount == nullptr || mount->inUse) return;
    const Matrix33& frame = mount->mountOrientation;
    // The forward axis is the second column of the orientation matrix, which is stored row by row,
    // hence the indices 1, 4 and 7.
    const Vec3d forward{frame.m[1], frame.m[4], frame.m[7]};
    const Vec3d at = AIActions_Position(gun);
    HumanAI* chosen = nullptr;
    double best = 0.0;
    for (int slot = 0; slot < squad->teams[0].memberCount; slot++) {
        HumanAI* ai = AISquad_GetMember(squad, 0, slot);
        // Members whose top action is manning a gun are passed over, so they are not called away
        // from it.
        if (ai == nullptr || ai->human == nullptr || AISquadNatives_TopIs(ai, AIAction_MannedGunStart)) continue;
        QTask* target = HumanAI_GetNearestTarget(ai, true);
        if (target == nullptr) continue;
        const Vec3d t = AIActions_Position(target);
        // The dot product with the forward axis is negative for a target behind the gun. With
        // forward (0, 1, 0) a target at y + 4096 gives 4096 and counts, and one at y - 4096 is
        // skipped. A target exactly to the side gives 0 and still counts.
        const double ahead = (t.x - at.x) * forward.x + (t.y - at.y) * forward.y + (t.z - at.z) * forward.z;
        if (ahead < 0.0) continue;
        // The choice goes by the member's distance to the gun, not to its target, because that is
        // the way it has to run.
        const double d = Vec3d_Distance(AISquadNatives_BodyOf(ai), at);
        if (chosen == nullptr || d < best) {
            chosen = ai;
            best = d;
        }
    }
    // The run distance is tested once for the nearest member, since the others are no closer.
    if (chosen == nullptr || best >= double(squad->maxRunDistance) * AISQUAD_UNITS_PER_METRE ||
        HumanAI_IsActivating(chosen)) {
        return;
    }
    SquadCommand command{};
    command.type = SQUADCOMMAND_ACTIVATE;
    command.taskId = squad->StationaryGunID;
    HumanAI_SquadCommand(&command, chosen);
}

int AISquad_ThrowGrenade(AISquad* squad) {
    // A squad without a leader gives no grenade orders and answers 0.
    if (AISquad_GetLeaderAI(squad) == nullptr) return 0;
    int given = 0;
    // Both loops share one count, so at most two orders go out over all teams together. Earlier
    // teams and lower slots are served first.
    for (int team = 0; team < AISQUAD_TEAMS && given < 2; team++) {
        for (int slot = 0; slot < squad->teams[team].memberCount && given < 2; slot++) {
            HumanAI* ai = AISquad_GetMember(squad, team, slot);
            // HumanAI_SquadCommand refuses members without grenades too, but they are sorted out
            // here so that a refused order does not use up one of the two.
            if (ai == nullptr || ai->human == nullptr || !ai->isGrenadeCarrier || !ai->isTargetLive) continue;
            if (Vec3d_Distance(AISquadNatives_BodyOf(ai), ai->tTargetPosition) >= AISQUAD_GRENADE_RANGE) continue;
            SquadCommand command{};
            command.type = SQUADCOMMAND_GRENADE;
            HumanAI_SquadCommand(&command, ai);
            given++;
        }
    }
    // The answer is 1 whenever there is a leader, even if no member was in range or had a live
    // target.
    return 1;
}

static ScriptValue* AISquad_TriggerAlarmNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    AISquad_TriggerAlarm(squad);
    return AISquadNatives_True(result);
}

static ScriptValue* AISquad_ManStationaryGunNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    if (squad == nullptr) return result;
    AISquad_ManStationaryGun(squad);
    return AISquadNatives_True(result);
}

static ScriptValue* AISquad_ThrowGrenadeNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    AISquad* squad = AISquadNatives_Begin(result);
    // Unlike the alarm and gun natives, this one passes the function's own answer to the script,
    // so a squad without a leader gives 0.
    return squad != nullptr ? Script_SetIntValue(result, AISquad_ThrowGrenade(squad)) : result;
}

// --- Registration ----------------------------------------------------------------------------------------------

namespace {
// One row per script function. The argument count is the one handed over at registration, and
// natives that take arguments check the actual count again themselves.
struct SquadNative {
    const char* name;
    ScriptNative fn;
    int32_t argCount;
};
const SquadNative aisquad_natives[] = {
    {"AISquad_GetState", AISquad_GetState, 0},
    {"AISquad_GetEvent", AISquad_GetEvent, 0},
    {"AISquad_SwitchState", AISquad_SwitchStateNative, 1},
    {"AISquad_GetSquadType", AISquad_GetSquadTypeNative, 0},
    {"AISquad_HasTarget", AISquad_HasTarget, 0},
    {"AISquad_ReceiverLookAtEvent", AISquad_ReceiverLookAtEvent, 0},
    {"AISquad_ReceiverLookInApproxEventDirection", AISquad_ReceiverLookInApproxEventDirection, 0},
    {"AISquad_TriggerAlarm", AISquad_TriggerAlarmNative, 0},
    {"AISquad_ManStationaryGun", AISquad_ManStationaryGunNative, 0},
    {"AISquad_MoveToNode", AISquad_MoveToNodeNative, 1},
    {"AISquad_Patrol", AISquad_PatrolNative, 1},
    {"AISquad_ThrowGrenade", AISquad_ThrowGrenadeNative, 0},
    {"AISquad_GetCurrentPatrolID", AISquad_GetCurrentPatrolID, 0},
    {"AISquad_GetEventSpecificInt32", AISquad_GetEventSpecificInt32, 0},
    {"AISquad_GetDistanceToEvent", AISquad_GetDistanceToEvent, 0},
    {"AISquad_DefaultHandler", AISquad_DefaultHandler, 0},
    {"AISquad_ReceiverHasTarget", AISquad_ReceiverHasTarget, 0},
    {"AISquad_PlaySoundAtReceiversPos", AISquad_PlaySoundAtReceiversPos, 1},
    {"AISquad_TriggerEvent", AISquad_TriggerEvent, 2},
};
}  // namespace

void AISquadNatives_Register() {
    for (const SquadNative& n : aisquad_natives) Script_RegisterIntFunction(n.name, n.fn, n.argCount);
    for (const SquadConstant& c : aisquad_constants) Script_RegisterIntConstant(c.name, c.value);
    // The nesting counter goes back to 0, so scripts start with the full depth after a
    // registration.
    aisquad_defaultDepth = 0;
}

void AISquadNatives_Unregister() {
    ScriptSymbol* symbol = nullptr;
    for (const SquadConstant& c : aisquad_constants) {
        // Each name is looked up before it is removed, so the function also copes with names that
        // were never registered or are already gone. The symbol found is used for nothing else.
        if (Script_FindSymbol(c.name, &symbol)) Script_RemoveSymbol(c.name);
    }
    for (const SquadNative& n : aisquad_natives) {
        if (Script_FindSymbol(n.name, &symbol)) Script_RemoveSymbol(n.name);
    }
}
