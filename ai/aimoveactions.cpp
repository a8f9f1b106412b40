// The movement and patrol actions of the AI soldiers and their natives.
#include "ai/aimoveactions.h"

#include <cmath>
#include <cstring>

#include "ai/aievent.h"
#include "ai/aigraph.h"
#include "ai/aimove.h"
#include "ai/ainatives.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aisquad.h"
#include "ai/aicombatactions.h"
#include "ai/aireactionactions.h"
#include "ai/actionstack.h"
#include "core/levelid.h"
#include "ai/aidetection.h"
#include "game/levelflow.h"
#include "game/patrolpath.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "script/script_symbols.h"

namespace {

// The human's forward input channel (the control record's channel 4).
constexpr int AIMOVE_FORWARD_INPUT = 4;

// Gives the entry's raw argument bytes as the record type asked for, or null when the entry or its
// record is missing. Nothing checks the type, so an action's start and update must ask for the
// same struct that its native filled.
template <typename T>
T* AIMove_Args(AIActionEntry* entry) {
    return entry != nullptr && entry->record != nullptr ? reinterpret_cast<T*>(entry->record->args) : nullptr;
}

GraphNodeRecord* AIMove_Node(HumanAI* ai, int32_t node) {
    return Graph_GetNode(node, reinterpret_cast<Graph*>(ai->pGraph));
}

// A soldier asks for its walking or running gait.
void AIMove_Gait(HumanAI* ai, bool run) {
    // A human that is not a soldier gets no gait request, but its move still goes ahead, because
    // the caller does not depend on this one.
    if (HumanSoldier_FromTask(ai->human) == nullptr) return;
    if (run) {
        HumanAI_WantRun(ai);
    } else {
        HumanAI_WantWalk(ai);
    }
}

// One step toward the node at the actions' turn limits; true on arrival.
bool AIMove_Step(HumanAI* ai, int32_t node, bool run) {
    AIMove_Gait(ai, run);
    ai->nDestinationNode = node;
    // Both gaits turn at 18 degrees per step here, so a walking action turns faster than the 12
    // degrees of the walking form. The limits are set before the move so that they hold for this
    // very step.
    HumanAI_SetTurnLimits(ai, AIMOVE_ACTION_TURN_DEGREES);
    return HumanAI_MoveToNode(ai, node);
}

// The nearest node of the AI's graph to a point, -1 none.
int32_t AIMove_NearestNode(HumanAI* ai, const Vec3d& point) {
    // No graph, a failed search and an empty result all come out as -1, so callers need only test
    // for a negative id.
    if (ai->pGraph == nullptr) return -1;
    GraphNodeRecord* found = nullptr;
    if (!AIGraph_FindNearestNode(reinterpret_cast<Graph*>(ai->pGraph), &found, &point, 0) || found == nullptr) return -1;
    return found->id;
}

// --- Walk and run to a node ---------------------------------------------------------------------

void AIMove_WalkToNodeUpdate(HumanAI* ai, AIActionEntry* entry) {
    const AIMoveToNodeArgs* args = AIMove_Args<AIMoveToNodeArgs>(entry);
    // HumanAI_MoveToNode also answers true when the node cannot be reached this way, so the action
    // ends then too instead of trying for ever. Finishing therefore does not prove that the AI
    // arrived.
    if (args == nullptr || AIMove_Step(ai, args->node, false)) HumanAI_FinishAction(ai, entry);
}

void AIMove_RunToNodeUpdate(HumanAI* ai, AIActionEntry* entry) {
    const AIMoveToNodeArgs* args = AIMove_Args<AIMoveToNodeArgs>(entry);
    if (args == nullptr || AIMove_Step(ai, args->node, true)) HumanAI_FinishAction(ai, entry);
}

void AIMove_StartToNode(HumanAI* ai, AIActionEntry* entry, AIActionHandler update) {
    const AIMoveToNodeArgs* args = AIMove_Args<AIMoveToNodeArgs>(entry);
    // The node id comes straight from the script, so it is looked up before the update is
    // installed. An id that the AI's graph does not know finishes the action without a step.
    if (args == nullptr || AIMove_Node(ai, args->node) == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    entry->update = update;
}

// --- Move to an event ---------------------------------------------------------------------------

void AIMove_MoveToEventUpdate(HumanAI* ai, AIActionEntry* entry) {
    const AIMoveToEventArgs* args = AIMove_Args<AIMoveToEventArgs>(entry);
    // The node was chosen once by the start handler. The event's position is not looked at again,
    // so the goal stays put while the AI is under way.
    if (args == nullptr || AIMove_Step(ai, args->node, args->run != 0)) HumanAI_FinishAction(ai, entry);
}

// --- Panic ---------------------------------------------------------------------------------------

void AIMove_RunPanickingUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIRunPanickingArgs* args = AIMove_Args<AIRunPanickingArgs>(entry);
    if (args == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    args->steps++;
    // The order of the tests matters: the move is made only with a valid node and steps left. With
    // a limit of 150, updates 1 to 150 can move the AI, and update 151 finishes without moving it.
    if (args->fleeNode == -1 || args->steps > AIMOVE_PANIC_STEPS || AIMove_Step(ai, args->fleeNode, true)) {
        HumanAI_FinishAction(ai, entry);
    }
}

// --- Cover ---------------------------------------------------------------------------------------

void AIMove_RunToCoverUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIRunToCoverArgs* args = AIMove_Args<AIRunToCoverArgs>(entry);
    if (args == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // At the cover node the AI only turns to the threat, step after step, until it faces it.
    if (args->arrived) {
        // The count goes on from the search and the run and is not reset on arrival, so all three
        // share 90 steps. An AI that arrives on update 80 has updates 81 to 90 to turn in; update
        // 91 makes one last turn and finishes whether or not it faces the threat.
        args->steps++;
        if (HumanAI_LookToward(ai, args->threat, float(10.0 * MATH_PI / 180.0), true) ||
            args->steps > AIMOVE_COVER_STEPS) {
            HumanAI_FinishAction(ai, entry);
        }
        return;
    }
    // The return value is not needed: the answer is read below from ai->cover, where state 2 means
    // that cover.node holds the node found. Until arrival this is called on every update, with the
    // threat position kept in the arguments.
    HumanAI_FindCover(ai, &args->threat);
    args->steps++;
    // This limit also ends a search that finds nothing, so the AI does not wait for cover without
    // end.
    if (args->steps > AIMOVE_COVER_STEPS) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    if (ai->cover.state == 2) {
        if (AIMove_Step(ai, ai->cover.node, true)) {
            // The found node is used up once reached. From here on the arrived flag sends each
            // update into the turning branch above, so neither the search nor the run starts
            // again.
            ai->cover.state = 0;
            args->arrived = 1;
            // The first turn is made in the step of arrival, so an AI that already faces the
            // threat finishes without another update.
            if (HumanAI_LookToward(ai, args->threat, float(10.0 * MATH_PI / 180.0), true)) {
                HumanAI_FinishAction(ai, entry);
            }
        }
        return;
    }
    // Reached only while no cover node is known yet: the AI keeps low where it is. Any posture
    // other than 0 or 1 sets no channel, and the posture plays no part in the run or at the node.
    if (args->posture == 0) {
        HumanAI_SetChannel(ai, AICHANNEL_PRONE, 1.0f);
    } else if (args->posture == 1) {
        HumanAI_SetChannel(ai, AICHANNEL_CROUCH, 1.0f);
    }
}

// --- Patrol --------------------------------------------------------------------------------------

// The cursor's bookkeeping: byte0 the crouch flag, byte1 the walking flag, user[0] the command state.
constexpr int AIMOVE_PATROL_STATE = 0;

// The cast relies on the task standing at the very start of the command. The two finders below
// pass PatrolPathCommand_Type to the task search, so children of other types are not taken for
// commands.
PatrolPathCommand* AIMove_CommandOf(QTask* task) {
    return task != nullptr ? reinterpret_cast<PatrolPathCommand*>(task) : nullptr;
}
PatrolPathCommand* AIMove_FirstCommand(PatrolPath* path) {
    return AIMove_CommandOf(Task_FindChild(&path->base.obj.task, PatrolPathCommand_Type));
}
PatrolPathCommand* AIMove_CommandAfter(PatrolPathCommand* command) {
    return AIMove_CommandOf(Task_FindNextSibling(&command->task, PatrolPathCommand_Type));
}

// nPatrolPathStackPos counts the slots in use, so the active one lies just below it: position 1
// means patrol[0]. Zero or a position beyond the stack gives null, which callers must expect.
HumanAIPatrolSlot* AIMove_ActiveSlot(HumanAI* ai) {
    if (ai->nPatrolPathStackPos <= 0 || ai->nPatrolPathStackPos > HUMANAI_PATROL_STACK) return nullptr;
    return &ai->patrol[ai->nPatrolPathStackPos - 1];
}

void AIMove_ClearSlot(HumanAIPatrolSlot* slot) {
    // Zeroing the cursor also clears its path, and a slot without a path makes AIMove_PatrolUpdate
    // finish. The ids need -1 set separately, because 0 could be taken for a real id.
    std::memset(&slot->cursor, 0, sizeof(slot->cursor));
    slot->nPathID = -1;
    slot->nCurrentCommandID = -1;
    slot->nLastEndCommandID = -1;
}

// The command the cursor goes to next: the one after the current, at the
// end the last END passed, else the first.
PatrolPathCommand* AIMove_FollowingCommand(const PatrolPathCursor& cursor) {
    PatrolPathCommand* after = cursor.current != nullptr ? AIMove_CommandAfter(cursor.current) : nullptr;
    if (after != nullptr) return after;
    // The marker itself is returned, not the command after it. The first command is looked up
    // through cursor.path, which must not be null; AIMove_PatrolUpdate checks that before it
    // calls.
    return cursor.loopMarker != nullptr ? cursor.loopMarker : AIMove_FirstCommand(cursor.path);
}

// WAIT_FOR_PERSON: the person with that id is a living human behind the AI.
bool AIMove_PersonBehind(HumanAI* ai, int32_t id) {
    if (id < 0 || id >= LEVELQTASKID_COUNT) return false;
    QTask* task = LevelQTaskID_GetTask(id);
    Human* me = HumanAI_GetHuman(ai);
    // A missing, dead or non-human person counts as not behind, and so does an id out of range.
    // The waiting command then passes, so a patrol is not held up by someone who can no longer
    // come.
    if (task == nullptr || me == nullptr || !Human_IsHuman(task)) return false;
    Human* person = reinterpret_cast<Human*>(task);
    if (Human_IsDead(person)) return false;
    const Vec3d& p = *Human_GetPosition(person);
    const Vec3d& q = *Human_GetPosition(me);
    const Matrix33& m = ai->tEyeOrientation;
    // The sign of the horizontal dot product with the eye's forward direction decides; height is
    // left out. With m[1] = 0 and m[4] = 1, a person at y offset -5 gives -5 and is behind. One
    // exactly to the side gives 0 and is not.
    return (p.x - q.x) * m.m[1] + (p.y - q.y) * m.m[4] < 0.0;
}

void AIMove_SetUpperBody(HumanAI* ai, const PatrolPathCommand* command) {
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr) return;
    // A command without an animation name releases the upper body; one with a name fades that
    // animation in. The flag set here outlasts the command: the next named animation finds it,
    // clears it and releases once more before its own fade.
    if (command->text[0] == '\0') {
        HumanAnim_ReleaseUpperBody(h, AIMOVE_UPPERBODY_FADE);
        h->anim.isUpperBodyAnim = 1;
        HumanAnim_ReleaseUpperBody(h, 0.0f);
        return;
    }
    if (h->anim.isUpperBodyAnim) {
        h->anim.isUpperBodyAnim = 0;
        HumanAnim_ReleaseUpperBody(h, 0.0f);
    }
    HumanAnim_CrossFadeByName(h, command->text, 0.0f, AIMOVE_UPPERBODY_FADE);
}

int32_t AIMove_Tick() { return AIDetection_GetLevelTick(); }

// Moves the cursor on and tells the script; at the end of a path that ran
// its tail once the AI stays on its last command and nothing is told.
void AIMove_AdvancePatrol(HumanAI* ai, AIPatrolArgs* args, PatrolPathCursor* cursor, const PatrolPathCommand* following,
                          bool walkAhead) {
    // The return comes before anything is reset, so on the last command the state value survives.
    // An animation there is not asked for again, as it would be if the state went back to -1.
    if (PatrolPath_NextCommand(cursor) == nullptr) return;
    if (walkAhead && following != nullptr &&
        (following->command == PATROLPATHCOMMAND_WALKTO || following->command == PATROLPATHCOMMAND_RUNTO)) {
        // Full forward input carries the soldier over into a walk or run that follows, without a
        // halt between the two commands. The following command was worked out before the cursor
        // moved, so it must be passed in and not read from the cursor here.
        ai->avChannel[AIMOVE_FORWARD_INPUT] = 1.0f;
    }
    // -1 means that a command has not begun. ANIMATION and DELAY rely on it to do their first step
    // once, so it must be set whenever the cursor moves on.
    cursor->user[AIMOVE_PATROL_STATE] = -1;
    args->facing = 0;
    AIEvent event{};
    event.type = AIEVENT_PATROLCOMMANDPROCESSED;
    HumanAI_SendEvent(&ai->task, &event);
}

// Pops the slot that AIAction_PatrolStart pushed. A patrol that fails to start must not get here,
// or it would drop the slot of another one; that is why the start handler takes the end handler
// away on its failing paths.
void AIMove_PatrolEnd(HumanAI* ai, AIActionEntry*) {
    if (ai->nPatrolPathStackPos <= 0) return;
    if (HumanAIPatrolSlot* slot = AIMove_ActiveSlot(ai)) AIMove_ClearSlot(slot);
    ai->nPatrolPathStackPos--;
}

void AIMove_PatrolUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIPatrolArgs* args = AIMove_Args<AIPatrolArgs>(entry);
    HumanAIPatrolSlot* slot = AIMove_ActiveSlot(ai);
    if (args == nullptr || slot == nullptr || slot->cursor.path == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    PatrolPathCursor* cursor = &slot->cursor;
    PatrolPathCommand* following = AIMove_FollowingCommand(*cursor);
    // The crouch flag is applied before the command runs. A CROUCH command therefore shows from
    // the next update on, and the first update of a walk or run still crouches before it clears
    // the flag.
    if (cursor->byte0) HumanAI_SetChannel(ai, AICHANNEL_CROUCH, 1.0f);
    PatrolPathCommand* command = cursor->current;
    if (command == nullptr) return;
    const int32_t p = command->parameter;
    // A reference into the cursor, so what a command writes here is still there on the next
    // update. For ANIMATION it becomes 0 once the animation is asked for; for DELAY it holds the
    // tick to wait for.
    int32_t& state = cursor->user[AIMOVE_PATROL_STATE];
    bool advance = false;
    bool walkAhead = true;
    switch (command->command) {
        case PATROLPATHCOMMAND_ANIMATION:
            // The first update only asks for the animation and leaves. The AI may still be
            // standing at that moment, so testing for the standing or crouching state at once
            // could pass the command before the animation has begun.
            if (state == -1) {
                state = 0;
                HumanAI_SetChannel(ai, AICHANNEL_ANIMATION, float(p));
                return;
            }
            advance = HumanAI_IsInState(ai, cursor->byte0 ? AISTATE_CROUCH : AISTATE_STAND);
            break;
        case PATROLPATHCOMMAND_DELAY:
            // The end tick is fixed on the first update. With a parameter of 30 at tick 100 the
            // state becomes 130, and the command passes at tick 131, since the test is strictly
            // greater. A delay of 0 still lasts until the next tick.
            if (state == -1) state = AIMove_Tick() + p;
            advance = AIMove_Tick() > state;
            break;
        case PATROLPATHCOMMAND_WALKTO:
        case PATROLPATHCOMMAND_RUNTO: {
            const bool run = command->command == PATROLPATHCOMMAND_RUNTO;
            // Walking or running ends a crouch set by an earlier command, and byte1 keeps which of
            // the two gaits is in use.
            cursor->byte0 = 0;
            cursor->byte1 = run ? 0 : 1;
            const bool arrived = run ? HumanAI_RunToNode(ai, p) : HumanAI_WalkToNode(ai, p);
            // A node without a route is skipped instead of stopping the patrol. The forward input
            // is cleared first, but AIMove_AdvancePatrol runs afterwards and may set it again when
            // another walk or run follows.
            if (ai->route.status & PATHSEARCH_STATUS_NOROUTE) {
                ai->avChannel[AIMOVE_FORWARD_INPUT] = 0.0f;
                advance = true;
            } else {
                AIMove_Gait(ai, run);
                advance = arrived;
            }
            break;
        }
        case PATROLPATHCOMMAND_CROUCH:
            cursor->byte0 = 1;
            advance = true;
            break;
        case PATROLPATHCOMMAND_LOOKATNODE: {
            const GraphNodeRecord* node = AIMove_Node(ai, p);
            if (node == nullptr) {
                advance = true;
                break;
            }
            Vec3d at;
            Graph_GetNodeWorldPos(node, &at);
            // One step out of line puts the count back to 0, so the AI must face the node for 61
            // steps in a row. When a DELAY follows, the command passes after a single turn step,
            // whatever the count.
            args->facing = HumanAI_LookToward(ai, at, float(3.0 * MATH_PI / 180.0), true) ? args->facing + 1 : 0;
            if (following == nullptr) walkAhead = false;
            advance = (following != nullptr && following->command == PATROLPATHCOMMAND_DELAY) ||
                      args->facing > AIMOVE_LOOK_FACING_STEPS;
            break;
        }
        case PATROLPATHCOMMAND_QUIT:
            HumanAI_FinishAction(ai, entry);
            // Leaves at once, so that AIMove_AdvancePatrol does not move the cursor of a patrol
            // that has just been finished or send its event.
            return;
        case PATROLPATHCOMMAND_WAIT_FOR_PERSON:
            advance = !AIMove_PersonBehind(ai, p);
            break;
        case PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION:
            advance = PatrolPathCommand_TestCondition(command);
            break;
        case PATROLPATHCOMMAND_SET_UPPERBODY_ANIM:
            AIMove_SetUpperBody(ai, command);
            advance = true;
            break;
        case PATROLPATHCOMMAND_SETSPEED:
            // A travel speed is the vehicles' affair: the soldier passes it at once.
            advance = true;
            break;
        default:
            // A command kind without a case of its own leaves advance false, so this update does
            // not move the cursor past it.
            break;
    }
    if (advance) AIMove_AdvancePatrol(ai, args, cursor, following, walkAhead);
}

// --- The natives' common steps ------------------------------------------------------------------

// The natives read their arguments in order, the flags last; an action that
// answers an event needs the run's current event.

ScriptValue* AIMove_PushToNode(ScriptValue* result, ScriptCallContext* call, AIActionHandler start) {
    // The 2 counts the node and the flags and must agree with the count in aimove_natives. The
    // same holds for each native below.
    if (AINatives_Begin(result, call, 2) == nullptr) return result;
    const int32_t node = AINatives_IntArg(0, call);
    AINatives_PushFilled<AIMoveToNodeArgs>(start, AINatives_FlagsArg(call), [node](AIMoveToNodeArgs* a) {
        a->node = node;
        return true;
    });
    return result;
}

ScriptValue* AIAction_WalkToNode(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    return AIMove_PushToNode(result, call, AIAction_WalkToNodeStart);
}

ScriptValue* AIAction_RunToNode(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    return AIMove_PushToNode(result, call, AIAction_RunToNodeStart);
}

ScriptValue* AIAction_MoveToEvent(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    const HumanAIQueuedEvent* e = AINatives_Begin(result, call, 2) != nullptr ? AINatives_CurrentEvent() : nullptr;
    if (e == nullptr) return result;
    const uint8_t run = uint8_t(AINatives_IntArg(0, call));
    AINatives_PushFilled<AIMoveToEventArgs>(AIAction_MoveToEventStart, AINatives_FlagsArg(call),
                                            [e, run](AIMoveToEventArgs* a) {
                                                // The position is copied into the action's own
                                                // arguments, because the update runs in later steps,
                                                // when the script's current event may be another
                                                // one. The node stays -1 until the start handler
                                                // finds it.
                                                a->position = e->position;
                                                a->run = run;
                                                a->node = -1;
                                                return true;
                                            });
    return result;
}

// A grenade thrown: an AI it is not coming at keeps calm; one it is coming at warns everyone.
bool AIMove_GrenadeComingAt(HumanAI* ai, const HumanAIQueuedEvent* event) {
    // More than a test: every answer of true from below this point has also sent the shout, so
    // call it once per grenade event. An AI without a human answers true but warns nobody.
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr) return true;
    const Vec3& d = event->direction;
    const Vec3d& me = *Human_GetPosition(h);
    const double vx = me.x - event->position.x, vy = me.y - event->position.y, vz = me.z - event->position.z;
    const double dl = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    const double vl = std::sqrt(vx * vx + vy * vy + vz * vz);
    // Compares the cosine of the angle between the flight and the line to the AI with 0.5, which
    // is 60 degrees. For a flight along x, an AI at offset (3, 4, 0) gives 3/5 = 0.6 and is in
    // danger; at (1, 2, 0) it gives about 0.45 and is not. A zero length skips the division and
    // counts as coming at the AI.
    if (dl > 0.0 && vl > 0.0 && (d.x * vx + d.y * vy + d.z * vz) / (dl * vl) < 0.5) return false;
    AIEvent shout{};
    shout.type = AIEVENT_GRENADESHOUT;
    shout.flags = AIMOVE_GRENADESHOUT_FLAGS;
    shout.team = h->Team;
    shout.range = AIMOVE_GRENADESHOUT_RANGE;
    shout.position = &event->position;
    shout.source = ai->human;
    HumanAI_SendEventToAll(&shout);
    return true;
}

ScriptValue* AIAction_RunPanicking(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    const HumanAIQueuedEvent* e = AINatives_Begin(result, call, 2) != nullptr ? AINatives_CurrentEvent() : nullptr;
    if (e == nullptr) return result;
    const double time = AINatives_RealArg(0, call);
    AINatives_PushFilled<AIRunPanickingArgs>(AIAction_RunPanickingStart, AINatives_FlagsArg(call),
                                             [e, time](AIRunPanickingArgs* a) {
                                                 a->position = e->position;
                                                 a->time = time;
                                                 a->fleeNode = -1;
                                                 // Only a thrown grenade is tested; any other event
                                                 // makes the AI panic without a shout. The answer
                                                 // false tells AINatives_PushFilled that the action
                                                 // is not wanted.
                                                 return e->code != AIEVENT_GRENADETHROWN ||
                                                        AIMove_GrenadeComingAt(AINatives_CurrentAI(), e);
                                             });
    return result;
}

ScriptValue* AIAction_RunToCover(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    const HumanAIQueuedEvent* e = AINatives_Begin(result, call, 2) != nullptr ? AINatives_CurrentEvent() : nullptr;
    if (e == nullptr) return result;
    const int32_t posture = AINatives_IntArg(0, call);
    AINatives_PushFilled<AIRunToCoverArgs>(AIAction_RunToCoverStart, AINatives_FlagsArg(call),
                                           [e, posture](AIRunToCoverArgs* a) {
                                               a->posture = posture;
                                               a->threat = e->position;
                                               return true;
                                           });
    return result;
}

ScriptValue* AIAction_Patrol(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    if (AINatives_Begin(result, call, 3) == nullptr) return result;
    const int32_t path = AINatives_IntArg(0, call);
    const int32_t start = AINatives_IntArg(1, call);
    AINatives_PushFilled<AIPatrolArgs>(AIAction_PatrolStart, AINatives_FlagsArg(call), [path, start](AIPatrolArgs* a) {
        a->pathId = path;
        a->startIndex = start;
        return true;
    });
    return result;
}

// One row per native: the name scripts call it by, its function and its argument count with the
// flags included. Registering and removing both walk this table, so a new native needs only a row
// here.
struct AIMoveNative {
    const char* name;
    ScriptNative fn;
    int32_t argc;
};
constexpr AIMoveNative aimove_natives[] = {
    {"AIAction_WalkToNode", AIAction_WalkToNode, 2},   {"AIAction_RunToNode", AIAction_RunToNode, 2},
    {"AIAction_MoveToEvent", AIAction_MoveToEvent, 2}, {"AIAction_RunPanicking", AIAction_RunPanicking, 2},
    {"AIAction_RunToCover", AIAction_RunToCover, 2},   {"AIAction_Patrol", AIAction_Patrol, 3},
};

}  // namespace

// --- Start handlers ---------------------------------------------------------------------------------

void AIAction_WalkToNodeStart(HumanAI* ai, AIActionEntry* entry) { AIMove_StartToNode(ai, entry, AIMove_WalkToNodeUpdate); }

void AIAction_RunToNodeStart(HumanAI* ai, AIActionEntry* entry) { AIMove_StartToNode(ai, entry, AIMove_RunToNodeUpdate); }

void AIAction_MoveToEventStart(HumanAI* ai, AIActionEntry* entry) {
    AIMoveToEventArgs* args = AIMove_Args<AIMoveToEventArgs>(entry);
    // The arguments are tested first, since the same condition also stores the node in them. A
    // negative node ends the action before any update is installed.
    if (args == nullptr || (args->node = AIMove_NearestNode(ai, args->position)) < 0) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    entry->update = AIMove_MoveToEventUpdate;
}

/*
AIAction_RunPanickingStart: flee 30 m from an event within 30 m of the
eye, to the node nearest the point straight away from it.
*/
void AIAction_RunPanickingStart(HumanAI* ai, AIActionEntry* entry) {
    AIRunPanickingArgs* args = AIMove_Args<AIRunPanickingArgs>(entry);
    Human* h = HumanAI_GetHuman(ai);
    if (args == nullptr || h == nullptr) {
        // The arguments are also null when the entry itself is, so the entry must be tested before
        // it is finished.
        if (entry != nullptr) HumanAI_FinishAction(ai, entry);
        return;
    }
    args->steps = 0;
    args->fleeNode = -1;
    const Vec3d& eye = ai->tEyePosition;
    const double ex = args->position.x - eye.x, ey = args->position.y - eye.y, ez = args->position.z - eye.z;
    QTask* squad = HumanAI_GetSquad(ai);
    // The reach is measured from the eye, while the flight below starts from the human's position.
    // An event exactly at the limit still causes panic, and members of a squad on a vehicle stay
    // where they are.
    if (std::sqrt(ex * ex + ey * ey + ez * ez) > AIMOVE_PANIC_REACH ||
        (squad != nullptr && AISquad_GetSquadType(squad) == AISQUAD_TYPE_ONVEHICLE)) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    const Vec3d& me = *Human_GetPosition(h);
    double dx = me.x - args->position.x, dy = me.y - args->position.y, dz = me.z - args->position.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // An AI standing exactly on the event has no direction away from it. It takes the x axis,
    // which avoids a division by zero.
    if (length > 0.0) {
        dx /= length;
        dy /= length;
        dz /= length;
    } else {
        dx = 1.0;
        dy = dz = 0.0;
    }
    // The 30 m are added to the AI's own position, not to the event's. An AI 4096 units (1 m) from
    // the event heads for a point 126976 units (31 m) away from it.
    const Vec3d flee{me.x + dx * AIMOVE_PANIC_REACH, me.y + dy * AIMOVE_PANIC_REACH, me.z + dz * AIMOVE_PANIC_REACH};
    args->fleeNode = AIMove_NearestNode(ai, flee);
    if (args->fleeNode < 0) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    entry->update = AIMove_RunPanickingUpdate;
}

void AIAction_RunToCoverStart(HumanAI* ai, AIActionEntry* entry) {
    AIRunToCoverArgs* args = AIMove_Args<AIRunToCoverArgs>(entry);
    if (args == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    args->steps = 0;
    args->arrived = 0;
    // Drops what an earlier search left behind. A state still at 2 could send the AI to a node
    // chosen for another threat.
    ai->cover.state = 0;
    entry->update = AIMove_RunToCoverUpdate;
}

// Counts only the path's commands, from 0, in the order the cursor steps through them.
// AIAction_PatrolStart uses the index to carry a running patrol over to another path.
int32_t AIMove_PatrolCommandIndex(PatrolPath* path, const PatrolPathCommand* command) {
    if (path == nullptr || command == nullptr) return -1;
    int32_t index = 0;
    for (PatrolPathCommand* c = AIMove_FirstCommand(path); c != nullptr; c = AIMove_CommandAfter(c), index++) {
        if (c == command) return index;
    }
    return -1;
}

/*
AIAction_PatrolStart: a patrol that runs already goes on at its current
command on the path asked for; otherwise the next cursor starts on the
path at the start index. No such path: the patrol finishes.
*/
void AIAction_PatrolStart(HumanAI* ai, AIActionEntry* entry) {
    AIPatrolArgs* args = AIMove_Args<AIPatrolArgs>(entry);
    if (args == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    args->facing = 0;
    HumanAI_UseIdleView(ai);
    if (PatrolPath_Find(args->pathId) == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // Both handlers are set before a slot is taken. Each failing path below must therefore clear
    // the end handler before finishing, since this patrol has pushed nothing for it to pop.
    entry->update = AIMove_PatrolUpdate;
    entry->end = AIMove_PatrolEnd;
    if (HumanAIPatrolSlot* active = AIMove_ActiveSlot(ai)) {
        if (active->cursor.path != nullptr && active->cursor.current != nullptr) {
            const int32_t index = AIMove_PatrolCommandIndex(active->cursor.path, active->cursor.current);
            if (index >= 0) {
                // The running slot is used again and the stack does not grow; the start index
                // asked for is ignored. A patrol at index 3 of one path goes on at index 3 of the
                // path now asked for.
                PatrolPath_Start(&active->cursor, args->pathId, index);
                active->nPathID = args->pathId;
                return;
            }
            // A current command that is no longer in its path gives no index to go on from. The
            // slot is emptied and popped, so the code below takes the same one again: position 1
            // drops to 0, patrol[0] is filled, and the position returns to 1.
            AIMove_ClearSlot(active);
            ai->nPatrolPathStackPos--;
        }
    }
    // The position is also the index of the next free slot, so it must lie below
    // HUMANAI_PATROL_STACK. With a full stack the patrol finishes and the slots in use stay as
    // they are.
    if (ai->nPatrolPathStackPos < 0 || ai->nPatrolPathStackPos >= HUMANAI_PATROL_STACK) {
        entry->end = nullptr;
        HumanAI_FinishAction(ai, entry);
        return;
    }
    HumanAIPatrolSlot* slot = &ai->patrol[ai->nPatrolPathStackPos];
    PatrolPath_Start(&slot->cursor, args->pathId, args->startIndex);
    if (slot->cursor.path == nullptr) {
        entry->end = nullptr;
        HumanAI_FinishAction(ai, entry);
        return;
    }
    slot->nPathID = args->pathId;
    // The slot is counted only once its cursor has a path, so a failed start leaves the stack
    // position unchanged.
    ai->nPatrolPathStackPos++;
}

// --- Natives ----------------------------------------------------------------------------------------

void AIMoveActions_RegisterNatives() {
    for (const AIMoveNative& n : aimove_natives) Script_RegisterFunction(n.name, n.fn, n.argc);
    // Names are tied to the start handlers, because an action kind is known by its start handler
    // and not by its update.
    HumanAI_NameAction(AIAction_WalkToNodeStart, "walk-to-node");
    HumanAI_NameAction(AIAction_RunToNodeStart, "run-to-node");
    HumanAI_NameAction(AIAction_MoveToEventStart, "move-to-event");
    HumanAI_NameAction(AIAction_RunPanickingStart, "run-panicking");
    HumanAI_NameAction(AIAction_RunToCoverStart, "run-to-cover");
    HumanAI_NameAction(AIAction_PatrolStart, "patrol");
}

void AIMoveActions_RemoveNatives() {
    for (const AIMoveNative& n : aimove_natives) Script_RemoveSymbol(n.name);
}
