// Orders a squad gives its members, and the actions that exist only for them.
#include "ai/aisquadcommands.h"

#include <cmath>
#include <cstring>

#include "ai/aicombatactions.h"
#include "ai/aigraph.h"
#include "ai/aimove.h"
#include "ai/aimoveactions.h"
#include "ai/aireactionactions.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "core/list.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humansoldier.h"

namespace {

// The control values the end of a squad's approximate look clears (the second is AI channel 5's).
constexpr int32_t SQUADLOOK_CLEARED_CONTROL_A = 29;
constexpr int32_t SQUADLOOK_CLEARED_CONTROL_B = 30;
constexpr float SQUADLOOK_FACE_DEGREES = 5.0f;
constexpr float SQUADTHROW_FACE_DEGREES = 10.0f;
constexpr float SQUADDANGER_FACE_DEGREES = 10.0f;
// The order scales this by 0.8 to 1.0, so a look at an event lasts between 12 and 15 seconds.
constexpr double SQUADLOOKATEVENT_SECONDS = 15.0;

// r of the world random generator in single precision, 0 without a level.
float SquadCommand_Fraction() {
    RandomState* random = Game_GetLevelRandom();
    // The callers compute 0.8 + 0.2 * r, so the fallback 0 gives the shortest time, 80 percent of
    // the full one, and a look order still gets a usable length.
    return random != nullptr ? float(Random_Fraction(random)) : 0.0f;
}

// Recognises a look by its start handler, which is what identifies an action kind. A null entry
// counts as no look, so the top of an empty stack can be passed in directly.
bool SquadCommand_IsLook(const AIActionEntry* entry) {
    return entry != nullptr &&
           (entry->start == AIAction_LookAtNodeStart || entry->start == AIAction_LookAtEventStart ||
            entry->start == AIAction_LookInApproximateEventDirectionStart);
}

// The world position of a node of the AI's graph; false when the node does not exist.
bool SquadCommand_NodePosition(HumanAI* ai, int32_t node, Vec3d* out) {
    const Graph* graph = ai != nullptr && ai->pGraph != nullptr ? reinterpret_cast<Graph*>(ai->pGraph) : nullptr;
    // A missing AI, graph or node all end up as a null record, and out is then left untouched.
    // Callers must test the result before they use the position.
    const GraphNodeRecord* record = graph != nullptr ? Graph_GetNode(node, graph) : nullptr;
    if (record == nullptr) return false;
    Graph_GetNodeWorldPos(record, out);
    return true;
}

// Straight-line distance in world units, 4096 to the metre, which is the scale of the SQUAD limits
// it is compared with.
double SquadCommand_Distance(const Vec3d& a, const Vec3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// On false the output keeps whatever the caller put there, mostly a zero vector, so the result has
// to be tested before the position is used.
bool SquadCommand_HumanPosition(HumanAI* ai, Vec3d* out) {
    if (ai == nullptr || ai->human == nullptr) return false;
    *out = AIActions_Position(ai->human);
    return true;
}

// --- Go to node ---------------------------------------------------------------------------------

void SquadGoToNode_Update(HumanAI* ai, AIActionEntry* entry) {
    const SquadGoToNodeArgs* args = AIActions_Args<SquadGoToNodeArgs>(entry);
    // The pace is requested again on each update, ahead of the movement call. Running and walking
    // differ at the end: only a runner is turned to its look-at point before the action finishes.
    if (args->run) {
        HumanAI_WantRun(ai);
        if (HumanAI_RunToNode(ai, args->node)) {
            HumanAI_FaceLookAtPoint(ai);
            HumanAI_FinishAction(ai, entry);
        }
        return;
    }
    HumanAI_WantWalk(ai);
    if (HumanAI_WalkToNode(ai, args->node)) HumanAI_FinishAction(ai, entry);
}

// --- Formation place ----------------------------------------------------------------------------

void SquadFormation_End(HumanAI*, AIActionEntry* entry) {
    // This end handler is installed both when the order is built and when it starts, so it has to
    // work for an entry that never ran an update.
    if (entry->record == nullptr) return;
    SquadFormationPlaceArgs* args = AIActions_Args<SquadFormationPlaceArgs>(entry);
    if (args->leader != nullptr) Task_ReleaseRef(args->leader);
    // Clearing the pointer after the release keeps a second call from releasing the same reference
    // twice.
    args->leader = nullptr;
}

// Recomputes the member's place from the leader's present position and orientation on each update,
// but turns that place into a graph node only when the countdown has run out. The movement then
// always heads for the stored node.
void SquadFormation_Update(HumanAI* ai, AIActionEntry* entry) {
    SquadFormationPlaceArgs* args = AIActions_Args<SquadFormationPlaceArgs>(entry);
    QTask* leaderTask = QTaskRef_GetTask(args->leader);
    HumanAI* leader = leaderTask != nullptr ? HumanAI_FromTask(leaderTask) : nullptr;
    Human* leaderHuman = leader != nullptr ? HumanAI_GetHuman(leader) : nullptr;
    // The order depends on a living leader. Once the reference no longer leads to one, the action
    // ends, because there is no frame left to apply the offset to.
    if (leaderHuman == nullptr || leaderHuman->isDead) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // The place in the world: the leader's position plus its frame applied to the offset.
    const Matrix33& m = leaderHuman->bone.model.orientation;
    const Vec3d at = AIActions_Position(leader->human);
    // The matrix is stored row by row and each world axis takes one row. With an offset of (0,
    // -4096, 0) the place is the leader's position minus 4096 times (m[1], m[4], m[7]), one metre
    // back along the frame's second axis.
    const double o[3] = {args->offset[0], args->offset[1], args->offset[2]};
    const Vec3d place{at.x + m.m[0] * o[0] + m.m[1] * o[1] + m.m[2] * o[2],
                      at.y + m.m[3] * o[0] + m.m[4] * o[1] + m.m[5] * o[2],
                      at.z + m.m[6] * o[0] + m.m[7] * o[1] + m.m[8] * o[2]};
    // The start sets the countdown to 0, so the first update searches at once and stores 30. The
    // next 30 updates count down to 0 and the one after searches again, which keeps the graph
    // search to one update in 31.
    if (args->countdown <= 0) {
        Graph* graph = leader->pGraph != nullptr ? reinterpret_cast<Graph*>(leader->pGraph) : nullptr;
        // The search is seeded with the leader's current node, since the wanted place lies near
        // the leader rather than near the member.
        GraphNodeRecord* start = graph != nullptr ? Graph_GetNode(leader->nCurrentNodeIndex, graph) : nullptr;
        GraphNodeRecord* found =
            graph != nullptr ? AIGraph_FindNodeNear(SQUADFORMATION_NODE_STEPS, &place, start, graph) : nullptr;
        // A failed search is stored as -1, which the test below treats as a reason to stay where
        // the member is.
        args->formationNode = found != nullptr ? found->id : -1;
        args->countdown = SQUADFORMATION_REFRESH;
    } else {
        args->countdown--;
    }
    if (args->formationNode == leader->nCurrentNodeIndex || args->formationNode == leader->nDestinationNode ||
        args->formationNode < 0) {
        // The place maps onto the leader (or onto no node): stay.
        ai->nDestinationNode = ai->nCurrentNodeIndex;
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // The type is tested before the conversion because walk mode is a field of soldiers. A leader
    // that is no soldier leaves the pointer null, and the member then runs.
    HumanSoldier* leaderSoldier = HumanSoldier_IsSoldier(leader->human) ? HumanSoldier_FromTask(leader->human) : nullptr;
    if (leaderSoldier != nullptr && leaderSoldier->isWalkMode) {
        HumanAI_WantWalk(ai);
    } else {
        HumanAI_WantRun(ai);
    }
    Vec3d nodeAt{};
    Vec3d self{};
    // Both positions must be known before the distance is taken, and the && order guarantees that.
    // A member 3 m from its node (12288 units) is past the 8192 limit and hurries, while one at 1
    // m keeps the normal speed.
    if (SquadCommand_NodePosition(ai, args->formationNode, &nodeAt) && SquadCommand_HumanPosition(ai, &self) &&
        SquadCommand_Distance(nodeAt, self) > SQUADFORMATION_FAR) {
        // The animation speed and the soldier's movement factor get the same 1.3, so the two
        // agree. The second is set only for soldiers, which own that field.
        if (Human* human = AIActions_Human(ai)) HumanAnim_SetSpeed(human, SQUADFORMATION_HURRY);
        if (HumanSoldier_IsSoldier(ai->human)) HumanSoldier_FromTask(ai->human)->vMoveSpeedFactor = SQUADFORMATION_HURRY;
    }
    // The same call serves a walking and a running member. The pace comes from the WantWalk or
    // WantRun request made above, so that request has to come first.
    if (HumanAI_RunToNode(ai, args->formationNode)) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // While the route search reports no route the member has nowhere to move, so it is turned to
    // its look-at point instead.
    if (ai->route.status & PATHSEARCH_STATUS_NOROUTE) HumanAI_FaceLookAtPoint(ai);
}

// --- Check position -----------------------------------------------------------------------------

void SquadCheck_Update(HumanAI* ai, AIActionEntry* entry) {
    // Runs to the node until the member is close to the position, then keeps looking at the
    // position. Neither branch finishes the action, so it stays in place until something outside
    // this handler removes it.
    const SquadCheckPositionArgs* args = AIActions_Args<SquadCheckPositionArgs>(entry);
    Vec3d self{};
    if (!SquadCommand_HumanPosition(ai, &self)) return;
    // The distance is measured to the position and not to the node. The member therefore stops
    // running for it within 5 m (20480 units), even if the node has not been reached yet.
    if (SquadCommand_Distance(self, args->position) > SQUADCHECK_REACH) {
        HumanAI_WantRun(ai);
        HumanAI_RunToNode(ai, args->node);
        return;
    }
    HumanAI_LookToward(ai, args->position, SQUADLOOK_FACE_DEGREES, true);
}

// --- Grenade throw ------------------------------------------------------------------------------

// Whether a living, detectable soldier of the AI's team stands within reach of the point on each axis.
bool SquadGrenade_FriendNear(HumanAI* ai, const Vec3d& point) {
    Human* self = AIActions_Human(ai);
    QTaskList* humans = Human_GetList();
    // Without the member's own human there is no team to compare with, and the answer is that no
    // friend is near.
    if (self == nullptr || humans == nullptr) return false;
    for (int32_t i = 0; i < humans->count; i++) {
        QTask* task = humans->items[i];
        // The thrower itself is left out, otherwise a target close to it would always count as
        // having a friend beside it.
        if (task == nullptr || task == ai->human || !HumanSoldier_IsSoldier(task)) continue;
        const Human* other = reinterpret_cast<const Human*>(task);
        if (other->isDead || other->Team != self->Team || !AIDetection_HasTask(task)) continue;
        const Vec3d at = AIActions_Position(task);
        // The test is a box around the target, not a sphere. A friend 6 m away on x and 6 m away
        // on y blocks the throw although the straight distance is about 8.5 m, because each axis
        // is below 7 m.
        if (std::fabs(at.x - point.x) < SQUADGRENADE_FRIEND_REACH &&
            std::fabs(at.y - point.y) < SQUADGRENADE_FRIEND_REACH &&
            std::fabs(at.z - point.z) < SQUADGRENADE_FRIEND_REACH) {
            return true;
        }
    }
    return false;
}

// The -1 for a missing human equals none of the states compared here (0, 12 and 15), so neither
// the wait nor the throw test can pass without a human.
int32_t SquadGrenade_HumanState(HumanAI* ai) {
    const Human* human = AIActions_Human(ai);
    return human != nullptr ? human->State.nStateState : -1;
}

// Takes over once the throw has begun and ends the action when the human is back in a standing or
// crouching state. The target is not looked at any more in this phase.
void SquadGrenade_Wait(HumanAI* ai, AIActionEntry* entry) {
    const int32_t state = SquadGrenade_HumanState(ai);
    if (state == SQUADGRENADE_HUMAN_STANDING || state == SQUADGRENADE_HUMAN_CROUCHING) HumanAI_FinishAction(ai, entry);
}

// The start, and the update until the throw has begun.
void SquadGrenade_Try(HumanAI* ai, AIActionEntry* entry) {
    // The handler installs itself as the update, so the start and the following updates run the
    // same checks. It replaces itself with the wait only when the throw has begun.
    entry->update = SquadGrenade_Try;
    const Vec3d target = ai->tReferencePosition;
    Vec3d self{};
    if (!ai->isGrenadeCarrier || !SquadCommand_HumanPosition(ai, &self)) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    const double d = SquadCommand_Distance(self, target);
    // A reference position of exactly zero on all three axes means that no target is set.
    // SquadLookApproximate_End resets it to that value.
    const bool unset = target.x == 0.0 && target.y == 0.0 && target.z == 0.0;
    // These conditions are tested again on each update before the throw. A friend who walks up to
    // the target, or a target that comes closer than 7 m or goes beyond 40 m, still ends the
    // action.
    if (unset || d < SQUADGRENADE_NEAREST || d > SQUADGRENADE_FARTHEST || SquadGrenade_FriendNear(ai, target)) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // The channel is requested on each update until the throwing state shows up. Setting it once
    // would not be enough if the human could not react to it at that moment.
    HumanAI_SetChannel(ai, AICHANNEL_GRENADE, 1.0f);
    // The turn towards the target is made only in the throwing state, since && skips the second
    // call otherwise. Both must hold before the wait takes over.
    if (SquadGrenade_HumanState(ai) == SQUADGRENADE_HUMAN_THROWING &&
        HumanAI_LookToward(ai, target, SQUADTHROW_FACE_DEGREES, true)) {
        entry->update = SquadGrenade_Wait;
    }
}

// --- Danger reaction ----------------------------------------------------------------------------

void SquadDanger_Update(HumanAI* ai, AIActionEntry* entry) {
    const SquadDangerReactionArgs* args = AIActions_Args<SquadDangerReactionArgs>(entry);
    // Without a cover the member stays where it is, gives up its node reservations and turns to
    // the danger. The offsets are not added here: they only move the point that the cover was
    // chosen against.
    if (args->cover == nullptr) {
        HumanAI_ReleaseNodeReservations(ai);
        HumanAI_SetTurnLimits(ai, HUMANAI_WALK_TURN_DEGREES);
        HumanAI_TurnToward(args->position, ai, SQUADDANGER_FACE_DEGREES, true);
        return;
    }
    HumanAI_WantRun(ai);
    // The facing and crouching below wait for the arrival at the cover's node, so a running member
    // is not slowed by them.
    if (!HumanAI_RunToNode(ai, args->cover->nodeId)) return;
    HumanAI_ReleaseNodeReservations(ai);
    const bool facing = HumanAI_LookToward(ai, args->position, SQUADDANGER_FACE_DEGREES, true);
    // The mask wraps the direction into the table of cover masks and works because the number of
    // directions is a power of two. With 32 directions, 33 would become 1.
    const int32_t direction = args->direction & (AIGRAPH_COVER_DIRECTIONS - 1);
    // A clear bit means the line at 1.2 m is not blocked from this direction, so the cover is too
    // low to stand behind. A mask of 0x3 makes the member crouch, and 0x7 lets it stand.
    if (facing && (args->cover->masks[direction] & SQUADDANGER_BLOCKED_HIGH) == 0) {
        HumanAI_SetChannel(ai, AICHANNEL_CROUCH, 1.0f);
    }
}

void SquadDanger_End(HumanAI*, AIActionEntry*) {}

// --- Building the entries -----------------------------------------------------------------------

// An entry with a cleared record (when the kind has one), or NULL when the stack is full.
AIActionEntry* SquadCommand_Entry(HumanAI* ai, AIActionHandler start, bool withRecord) {
    AIActionRecord* record = nullptr;
    if (withRecord) {
        record = HumanAI_TakeActionRecord(ai);
        if (record == nullptr) return nullptr;
        // Records are taken from and returned to a store of the AI, so one may still hold an
        // earlier action's arguments. Clearing it gives 0 or null to those fields that an order
        // does not fill in.
        std::memset(record->args, 0, sizeof(record->args));
    }
    AIActionEntry* entry = HumanAI_AllocAction(ai);
    if (entry == nullptr) {
        // The record was taken before the entry, so it must be handed back when there is no entry
        // to own it.
        if (record != nullptr) HumanAI_ReturnActionRecord(ai, record);
        return nullptr;
    }
    entry->start = start;
    entry->record = record;
    // These are defaults that a case in HumanAI_SquadCommand may override. The start delay is not
    // set here, so each case has to set it.
    entry->flags = AIACTIONFLAG_NONE;
    entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_SQUADCOMMAND);
    return entry;
}

// Hands the targets to the running action.
void SquadCommand_Targets(HumanAI* ai) {
    // The flag is set even when there is no action to attach shooting to.
    ai->isTargetList = 1;
    AIActionEntry* top = HumanAI_GetTopAction(ai);
    // An action that already has a step keeps it, so this order does not displace what that step
    // does.
    if (top == nullptr || top->step != nullptr) return;
    LIST_FOREACH(n, &ai->detector.enemies) {
        // One sighted enemy is enough to attach the shooting step. Enemies that are known but not
        // in sight do not start it.
        if (AIDetection_EntryHasSight(AIDetection_EntryOf(n))) {
            top->step = HumanAI_ShootStep;
            return;
        }
    }
}

// The end of a squad's approximate look: without a sighted target the alert controls and the target point are reset.
void SquadLookApproximate_End(HumanAI* ai, AIActionEntry*) {
    // With a sighted target the controls and the target point are still in use, so the end of the
    // look must leave them alone.
    if (HumanAI_GetNearestTarget(ai, true) != nullptr) return;
    ai->avChannel[SQUADLOOK_CLEARED_CONTROL_A] = 0.0f;
    ai->avChannel[SQUADLOOK_CLEARED_CONTROL_B] = 0.0f;
    ai->tReferencePosition = Vec3d{0.0, 0.0, 0.0};
}

}  // namespace

// --- Start handlers -----------------------------------------------------------------------------

void AIAction_SquadGoToNodeStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    entry->update = SquadGoToNode_Update;
}

void AIAction_SquadFormationPlaceStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    SquadFormationPlaceArgs* args = AIActions_Args<SquadFormationPlaceArgs>(entry);
    // The order has set the node to -1 already, but resetting both fields here makes the first
    // update search for a node whatever the record held.
    args->formationNode = -1;
    args->countdown = 0;
    entry->end = SquadFormation_End;
    entry->update = SquadFormation_Update;
    if (HumanSoldier_IsSoldier(ai->human)) HumanAI_WantWalk(ai);
}

// Maps the position onto the nearest graph node once, at the start. The update uses that node for
// the route and the position itself for the distance and the facing.
void AIAction_SquadCheckPositionStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    SquadCheckPositionArgs* args = AIActions_Args<SquadCheckPositionArgs>(entry);
    Graph* graph = ai->pGraph != nullptr ? reinterpret_cast<Graph*>(ai->pGraph) : nullptr;
    GraphNodeRecord* node = nullptr;
    if (graph == nullptr || !AIGraph_FindNearestNode(graph, &node, &args->position, 0) || node == nullptr) {
        // No usable node to go to: nothing to check.
        HumanAI_FinishAction(ai, entry);
        return;
    }
    args->node = node->id;
    entry->update = SquadCheck_Update;
}

// This action has no argument record, so there is no record check. The first attempt is made at
// once and may already finish the action, for instance when the target is out of range.
void AIAction_SquadGrenadeThrowStart(HumanAI* ai, AIActionEntry* entry) { SquadGrenade_Try(ai, entry); }

void AIAction_SquadDangerReactionStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    SquadDangerReactionArgs* args = AIActions_Args<SquadDangerReactionArgs>(entry);
    Vec3d self{};
    const bool placed = SquadCommand_HumanPosition(ai, &self);
    // The member's own position stands in for the danger when the order names none. A position of
    // zero on all axes counts as unnamed, and the offsets are then ignored.
    Vec3d danger = self;
    if (args->position.x != 0.0 || args->position.y != 0.0 || args->position.z != 0.0) {
        danger = Vec3d{args->position.x + args->offsets[0], args->position.y + args->offsets[1],
                       args->position.z + args->offsets[2]};
    }
    args->cover = nullptr;
    args->direction = 0;
    AIGraph* graph = AIMove_AIGraph(ai);
    // Without a graph or a position of its own the member gets no cover, and the update takes the
    // branch that turns it on the spot.
    if (graph != nullptr && placed) {
        double best = 0.0;
        Vec3d bestAt{};
        LIST_FOREACH(n, &graph->covers) {
            CoverRecord* record = reinterpret_cast<CoverRecord*>(n);
            Vec3d at{};
            if (!SquadCommand_NodePosition(ai, record->nodeId, &at)) break;
            const double d = SquadCommand_Distance(self, at);
            // The distance and the taken flag are tested first, so the cover test against the
            // danger runs only for free covers less than 10 m away.
            if (d >= SQUADDANGER_COVER_REACH || (record->flags & AIGRAPH_COVER_TAKEN) != 0) continue;
            if (!AIGraph_IsCoverFrom(record, &graph->graph, &danger)) continue;
            // The nearest suitable cover wins, and the first one in the list is kept when two are
            // equally far. Its position is saved with it because the sector is computed from it
            // after the loop.
            if (args->cover == nullptr || d < best) {
                args->cover = record;
                best = d;
                bestAt = at;
            }
        }
        if (args->cover != nullptr) {
            args->direction = AIGraph_CoverSector(&danger, &bestAt);
            // The mark makes later searches skip this cover, so two members that react to the same
            // danger one after the other choose different places.
            args->cover->flags |= AIGRAPH_COVER_TAKEN;
        }
    }
    entry->end = SquadDanger_End;
    entry->update = SquadDanger_Update;
}

// --- Orders -------------------------------------------------------------------------------------

void HumanAI_SquadCommand(const SquadCommand* command, HumanAI* ai) {
    if (command == nullptr || ai == nullptr) return;
    // The action on top decides whether some orders are refused and which start delay a new look
    // gets, so it is read before the stack may be cleared.
    AIActionEntry* top = HumanAI_GetTopAction(ai);
    AIActionEntry* entry = nullptr;
    bool clear = false;
    switch (command->type) {
    case SQUADCOMMAND_LOOKAT: {
        entry = SquadCommand_Entry(ai, AIAction_LookAtNodeStart, true);
        if (entry == nullptr) return;
        AILookAtNodeArgs* args = AIActions_Args<AILookAtNodeArgs>(entry);
        args->point = command->position;
        // A member that is already looking keeps the delay of its present look. A stream of look
        // orders would otherwise put a fresh reaction delay in front of each one.
        entry->startDelay = SquadCommand_IsLook(top) ? top->startDelay : command->delay;
        entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_REACTTOSUSPICION);
        clear = true;
        break;
    }
    case SQUADCOMMAND_LOOKATEVENT: {
        // A smaller number is the more important one. With 3 on top an order of priority 5 is
        // refused, while with 5 on top it goes through. The test comes before the entry is taken,
        // because a refused order would have to give it back.
        if (top != nullptr && top->eventPriority < command->priority) return;
        entry = SquadCommand_Entry(ai, AIAction_LookAtEventStart, true);
        if (entry == nullptr) return;
        AILookAtEventArgs* args = AIActions_Args<AILookAtEventArgs>(entry);
        args->position = command->position;
        // With r = 0.5 the factor is 0.9 and the look lasts 13.5 seconds. The random part keeps
        // the members of a squad from ending their looks together.
        args->lookTime = float((0.8f + 0.2f * SquadCommand_Fraction()) * SQUADLOOKATEVENT_SECONDS);
        entry->startDelay = SquadCommand_IsLook(top) ? top->startDelay : command->delay;
        entry->eventPriority = command->priority;
        clear = true;
        break;
    }
    case SQUADCOMMAND_LOOKAPPROX: {
        // A running approximate look is not restarted, so repeated orders cannot keep setting its
        // countdown back to the full time.
        if (top != nullptr &&
            (top->start == AIAction_LookInApproximateEventDirectionStart || top->eventPriority < command->priority)) {
            return;
        }
        entry = SquadCommand_Entry(ai, AIAction_LookInApproximateEventDirectionStart, true);
        if (entry == nullptr) return;
        AILookApproximateArgs* args = AIActions_Args<AILookApproximateArgs>(entry);
        args->point = command->position;
        // For a look time of 450 steps the result lies between 360 and 450, and r = 0.5 gives 405.
        // The conversion drops any fraction.
        const int32_t steps = int32_t(float(command->lookTime) * (0.8f + 0.2f * SquadCommand_Fraction()));
        args->countdown = steps;
        args->total = steps;
        args->sectors = command->sectors;
        entry->startDelay = command->delay;
        entry->eventPriority = command->priority;
        entry->end = SquadLookApproximate_End;
        clear = true;
        break;
    }
    case SQUADCOMMAND_GOTONODE: {
        entry = SquadCommand_Entry(ai, AIAction_SquadGoToNodeStart, true);
        if (entry == nullptr) return;
        SquadGoToNodeArgs* args = AIActions_Args<SquadGoToNodeArgs>(entry);
        args->node = command->node;
        args->run = command->run;
        entry->startDelay = command->delay;
        break;
    }
    case SQUADCOMMAND_TARGETLIST:
        // This order changes the running action instead of adding one, so it returns before the
        // code that offers an entry.
        SquadCommand_Targets(ai);
        return;
    case SQUADCOMMAND_FORMATION: {
        entry = SquadCommand_Entry(ai, AIAction_SquadFormationPlaceStart, true);
        if (entry == nullptr) return;
        SquadFormationPlaceArgs* args = AIActions_Args<SquadFormationPlaceArgs>(entry);
        std::memcpy(args->offset, command->offset, sizeof(args->offset));
        std::memcpy(args->facing, command->facing, sizeof(args->facing));
        // The entry holds a reference of its own to the leader, and SquadFormation_End is what
        // releases it.
        args->leader = command->leader != nullptr ? Task_NewRef(command->leader) : nullptr;
        args->formationNode = -1;
        entry->startDelay = command->delay;
        entry->end = SquadFormation_End;  // the leader's reference goes even when the entry never starts
        break;
    }
    case SQUADCOMMAND_CHECKPOSITION: {
        entry = SquadCommand_Entry(ai, AIAction_SquadCheckPositionStart, true);
        if (entry == nullptr) return;
        AIActions_Args<SquadCheckPositionArgs>(entry)->position = command->position;
        AIActions_Args<SquadCheckPositionArgs>(entry)->node = -1;
        entry->startDelay = command->delay;
        break;
    }
    case SQUADCOMMAND_ACTIVATE: {
        entry = SquadCommand_Entry(ai, AIAction_ActivateStart, true);
        if (entry == nullptr) return;
        AIActivateArgs* args = AIActions_Args<AIActivateArgs>(entry);
        args->target = command->taskId;
        // The -1 values mark these fields as not set, since the 0 left by the cleared record could
        // be a real index.
        args->approachNode = -1;
        args->second = -1;
        args->run = 1;
        entry->flags = AIACTIONFLAG_PUSHABLE;
        // The delay in the command is ignored and the order starts at once. It also gets the rank
        // of an enemy detection in place of the general squad rank.
        entry->startDelay = 0;
        entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_ENEMYDETECTION);
        break;
    }
    case SQUADCOMMAND_PATROL: {
        entry = SquadCommand_Entry(ai, AIAction_PatrolStart, true);
        if (entry == nullptr) return;
        AIPatrolArgs* args = AIActions_Args<AIPatrolArgs>(entry);
        args->pathId = command->patrolId;
        args->startIndex = 0;
        entry->startDelay = command->delay;
        break;
    }
    case SQUADCOMMAND_GRENADE: {
        // Members without grenades are turned away before an entry is taken. The entry needs no
        // record, because the throw reads its target from the AI's reference position.
        if (!ai->isGrenadeCarrier) return;
        entry = SquadCommand_Entry(ai, AIAction_SquadGrenadeThrowStart, false);
        if (entry == nullptr) return;
        entry->flags = AIACTIONFLAG_PUSHABLE;
        entry->startDelay = 0;
        entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_ENEMYDETECTION);
        break;
    }
    case SQUADCOMMAND_DANGER: {
        entry = SquadCommand_Entry(ai, AIAction_SquadDangerReactionStart, true);
        if (entry == nullptr) return;
        SquadDangerReactionArgs* args = AIActions_Args<SquadDangerReactionArgs>(entry);
        args->position = command->position;
        std::memcpy(args->offsets, command->values, sizeof(args->offsets));
        args->cover = nullptr;
        entry->startDelay = command->delay;
        break;
    }
    case SQUADCOMMAND_LOOKAROUND: {
        entry = SquadCommand_Entry(ai, AIAction_LookAroundStart, true);
        if (entry == nullptr) return;
        // The command's pattern value is passed on in the crouch argument of the look-around
        // action.
        AIActions_Args<AILookAroundArgs>(entry)->crouch = command->pattern;
        entry->startDelay = command->delay;
        break;
    }
    default:
        return;
    }
    entry->squadCommandKind = command->type;
    // The stack is cleared only after the entry has been built, so an order that fails for lack of
    // space leaves the current actions running. It must come before the offer, or the new order
    // would be removed with the old ones.
    if (clear) HumanAI_ClearAllActions(ai);
    HumanAI_OfferAction(ai, entry);
}

// --- Predicates ---------------------------------------------------------------------------------

// The squad's own orders by the names the play tool prints.
void AISquadCommands_NameActions() {
    HumanAI_NameAction(AIAction_SquadGoToNodeStart, "squad-go-to-node");
    HumanAI_NameAction(AIAction_SquadFormationPlaceStart, "squad-formation-place");
    HumanAI_NameAction(AIAction_SquadCheckPositionStart, "squad-check-position");
    HumanAI_NameAction(AIAction_SquadGrenadeThrowStart, "squad-grenade-throw");
    HumanAI_NameAction(AIAction_SquadDangerReactionStart, "squad-danger-reaction");
}

// Looks at the top of the stack alone, so an activation that lies under another action is not
// reported.
int HumanAI_IsActivating(HumanAI* ai) {
    const AIActionEntry* top = ai != nullptr ? HumanAI_GetTopAction(ai) : nullptr;
    return top != nullptr && top->start == AIAction_ActivateStart ? 1 : 0;
}

int HumanAI_IsGoingToNode(HumanAI* ai) {
    const AIActionEntry* top = ai != nullptr ? HumanAI_GetTopAction(ai) : nullptr;
    return top != nullptr && top->start == AIAction_SquadGoToNodeStart ? 1 : 0;
}

const SquadDangerReactionArgs* HumanAI_GetDangerReaction(HumanAI* ai) {
    const AIActionEntry* top = ai != nullptr ? HumanAI_GetTopAction(ai) : nullptr;
    // A null update means the start has not run yet. The cover and the direction are not chosen
    // before that, so the arguments are withheld. The returned pointer leads into the action's
    // record and should not be kept beyond the action.
    if (top == nullptr || top->start != AIAction_SquadDangerReactionStart || top->update == nullptr ||
        top->record == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const SquadDangerReactionArgs*>(top->record->args);
}
