// The squad states: when which order goes to whom, and when a state ends.
#include "ai/aisquadstates.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ai/aievent.h"
#include "ai/airoutines.h"
#include "ai/humanai.h"
#include "ai/aicombatactions.h"
#include "ai/aimove.h"
#include "ai/aimoveactions.h"
#include "ai/aireactionactions.h"
#include "ai/aisquadcommands.h"
#include "ai/aivoice.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "core/random.h"
#include "game/game.h"
#include "menus/config.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

namespace {

constexpr double kUnitsPerMetre = 4096.0;
constexpr int32_t kStepsPerSecond = 30;
constexpr double kSearchCorner = 61440.0;   // 15 m
constexpr double kFarPoint = 122880.0;       // 30 m
constexpr double kNearNode = 8192.0;         // 2 m
// 150 steps at 30 a second are 5 seconds; HoldAreaRun compares with "greater than", so the state
// ends on the 151st run without a target.
constexpr int32_t kHoldQuietSteps = 150;
constexpr int32_t kSearchMovesPerPass = 5;
constexpr int32_t kLeapfrogWait = 30;
constexpr int32_t kFlankTimerReady = 150;
// Counted in TryFlank calls that have a candidate, not in steps: LeapfrogRun gets as far as
// TryFlank only on a run where its own wait has run out.
constexpr int32_t kFlankCountdown = 150;
constexpr int kFlankSearchSteps = 50;
constexpr int32_t kDangerGatherSteps = 15;
constexpr int32_t kDangerSettleSteps = 30;
constexpr int32_t kLookSearchSteps = 90;

// Formations of 8 places (formation units); 0 and 2 keep everyone at the leader.
struct FormationTable {
    AISquadFormationPlace place[AISQUAD_FORMATIONS][AISQUAD_TEAM_SIZE];
};

// Fills places 1 to 7; the zeroed table leaves place 0 and the other formations at offset 0.
// Places pair up behind the leader, odd ones at negative x. In the wedge place 3 gives n = 2 and s
// = -1, so offset (-2, -2), and place 4 gives (2, -2). In the column the side alternates while the
// depth grows by one per place: place 3 is (-1, -3), place 4 is (1, -4).
FormationTable BuildFormations() {
    FormationTable table{};
    auto& g_formations = table.place;
    for (int k = 1; k < AISQUAD_TEAM_SIZE; ++k) {
        const float n = float((k + 1) / 2);
        const float s = (k % 2) ? -1.0f : 1.0f;
        AISquadFormationPlace& wedge = g_formations[AISQUAD_FORMATION_WEDGE][k];
        wedge.offset[0] = s * n;
        wedge.offset[1] = -n;
        wedge.facing[1] = 1.0f;
        AISquadFormationPlace& column = g_formations[AISQUAD_FORMATION_COLUMN][k];
        column.offset[0] = s;
        column.offset[1] = -float(k);
        column.facing[0] = s;
        column.facing[1] = 1.0f;
    }
    return table;
}

// Built on the first call and constant afterwards. AISquadStates_Register calls it once so that
// the table exists before a state gives its first formation order.
const FormationTable& Formations() {
    static const FormationTable table = BuildFormations();
    return table;
}

// Entry 0 is the centre itself, entries 1 to 4 run round a square whose corners lie 15 m from the
// centre on both axes. The sequence matters: one search team walks the indices upwards and the
// other downwards.
const Vec3d kCorners[AISQUAD_SEARCH_CORNERS] = {
    {0, 0, 0}, {-kSearchCorner, -kSearchCorner, 0}, {kSearchCorner, -kSearchCorner, 0},
    {kSearchCorner, kSearchCorner, 0}, {-kSearchCorner, kSearchCorner, 0}};
// Scales the corners per pass: 15 m, 30 m and then 45 m from the centre on each axis.
const int kPassMultiplier[AISQUAD_SEARCH_PASSES] = {1, 2, 3};

double Distance(const Vec3d& a, const Vec3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Views the raw bytes of a state entry as the state's own struct. Nothing in the bytes tells which
// struct they hold, so a state's start and run must use the same T, and the start must fill the
// fields that its run reads.
template <typename T>
T* Data(uint8_t* data) {
    static_assert(sizeof(T) <= AISQUAD_STATE_DATA_SIZE, "state data fits an entry");
    return reinterpret_cast<T*>(data);
}

// Slot 0 of a team is its leader, so swapping a member into slot 0 is how a state changes who
// leads. An empty team gives NULL.
HumanAI* Leader(const AISquadStateHost* h, QTask* squad, int team = 0) {
    return h->teamSize(squad, team) > 0 ? h->member(squad, team, 0) : nullptr;
}

// The extra values travel as raw 32-bit words; here they are floats, so the bits are copied and no
// number is converted. MoveSearchRun copies them back the same way when it queues its event.
void Direction(const uint32_t extra[3], float out[3]) { std::memcpy(out, extra, 3 * sizeof(float)); }

bool IsZero(const float d[3]) { return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f; }

// The leader; without one the state goes back to Idle and NULL is answered.
HumanAI* LeaderOrIdle(const AISquadStateHost* h, QTask* squad) {
    HumanAI* leader = Leader(h, squad);
    if (!leader) h->popToIdle(squad);
    return leader;
}

// A directed search's leader and direction; without either the state goes back to Idle and NULL is answered.
HumanAI* SearchLeader(const AISquadStateHost* h, QTask* squad, const AISquadStateArgs* args, float direction[3]) {
    h->mergeTeams(squad);
    Direction(args->extra, direction);
    HumanAI* leader = Leader(h, squad);
    if (leader && !IsZero(direction)) return leader;
    h->popToIdle(squad);
    return nullptr;
}

// Calls fn for every member of both teams.
template <typename Fn>
void ForEachMember(const AISquadStateHost* h, QTask* squad, Fn fn) {
    for (int team = 0; team < 2; ++team) {
        const int count = h->teamSize(squad, team);
        for (int slot = 0; slot < count; ++slot) {
            HumanAI* ai = h->member(squad, team, slot);
            if (ai) fn(ai);
        }
    }
}

// Must run before a state gives its new orders, since it ends the members' actions. The route
// reset also sets each member's destination to its current node, so no old destination is left for
// the run handlers to compare with.
void ResetAndEndAll(const AISquadStateHost* h, QTask* squad) {
    ForEachMember(h, squad, [h](HumanAI* ai) {
        h->resetRoute(ai);
        h->endAllActions(ai);
    });
}

void ResetAndClear(const AISquadStateHost* h, QTask* squad) {
    ForEachMember(h, squad, [h](HumanAI* ai) {
        h->resetRoute(ai);
        h->clearActions(ai);
    });
}

// Ignores a NULL member, which lets callers pass the leader of a team that may be empty, as
// SearchAreaRun does with team 1.
void Order(const AISquadStateHost* h, QTask* squad, HumanAI* ai, const AISquadOrder& order) {
    if (ai) h->order(squad, ai, &order);
}

AISquadOrder GoTo(int32_t node, int32_t delay, int32_t run) {
    AISquadOrder o{};
    o.type = AISQUADORDER_GOTONODE;
    o.delay = delay;
    o.node = node;
    o.run = run;
    return o;
}

AISquadOrder Look(const Vec3d& position, int32_t delay) {
    AISquadOrder o{};
    o.type = AISQUADORDER_LOOK;
    o.delay = delay;
    o.position = position;
    return o;
}

// The countdown belongs to the squad and is only read here. On the runs where it stands at 0 the
// states send their formation orders again, which picks up members that have dropped out of their
// place.
bool Refresh(const AISquadStateHost* h, QTask* squad) { return h->formationCountdown(squad) == 0; }

int32_t RunFlag(const AISquadStateHost* h, QTask* squad) { return h->difficulty(squad) != 0 ? 1 : 0; }

// The point `distance` units from `from` along the normalised direction.
Vec3d Along(const Vec3d& from, const float d[3], double distance) {
    const double length = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
    Vec3d p = from;
    if (length > 0.0 && std::isfinite(length)) {
        p.x += distance * d[0] / length;
        p.y += distance * d[1] / length;
        p.z += distance * d[2] / length;
    }
    return p;
}

// One step more on a counter; a counter read back from a damaged saved state stops at the top.
int32_t Grow(int32_t& counter) { return counter < INT32_MAX ? ++counter : counter; }

// Cuts off fractions of a step: 2.5 seconds give 75 steps, 0.05 seconds give 1.
int32_t StepsOf(float seconds) { return int32_t(seconds * float(kStepsPerSecond)); }

// --- Idle --------------------------------------------------------------------------------------------
int IdleStart(const AISquadStateHost* h, QTask* squad, uint8_t*, const AISquadStateArgs*) {
    h->mergeTeams(squad);
    h->forgetTargets(squad);
    h->setTeamActive(squad, 0, 1);
    *h->flags(squad) &= ~(AISQUAD_FLAG_DANGER_RAN | AISQUAD_FLAG_PLAYER_SPOTTED);
    ForEachMember(h, squad, [h](HumanAI* ai) { h->endAllActions(ai); });
    return 1;
}

// --- HoldArea ----------------------------------------------------------------------------------------
int HoldAreaStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs*) {
    h->setTeamActive(squad, 0, 1);
    h->mergeTeams(squad);
    Data<AISquadHoldAreaData>(data)->quiet = 0;
    return 1;
}

// Without targets this only counts towards the return to Idle. With targets, a member that stands
// in combat idle, has no target of its own and sees no living human is told to look at the last
// known position nearest to its body.
void HoldAreaRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadHoldAreaData* d = Data<AISquadHoldAreaData>(data);
    const int targets = h->targetCount(squad);
    if (targets == 0) {
        if (Grow(d->quiet) > kHoldQuietSteps) h->popToIdle(squad);
        return;
    }
    const int count = h->teamSize(squad, 0);
    for (int slot = 0; slot < count; ++slot) {
        HumanAI* ai = h->member(squad, 0, slot);
        if (!ai || h->topAction(ai) != AISQUAD_TOP_COMBATIDLE || h->hasTarget(ai) || h->seesLivingHuman(ai)) continue;
        const Vec3d body = h->bodyPosition(ai);
        Vec3d best{};
        // A negative distance stands for "none yet", so the first target is taken whatever its
        // distance.
        double bestDistance = -1.0;
        for (int i = 0; i < targets; ++i) {
            Vec3d last{};
            h->target(squad, i, &last);
            const double dist = Distance(body, last);
            if (bestDistance < 0.0 || dist < bestDistance) {
                bestDistance = dist;
                best = last;
            }
        }
        Order(h, squad, ai, Look(best, 0));
    }
}

// --- Inquire -----------------------------------------------------------------------------------------
int InquireStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadInquireData* d = Data<AISquadInquireData>(data);
    d->timer = 0;
    d->position = args->position;
    h->mergeTeams(squad);
    h->setTeamActive(squad, 0, 0);
    const int count = h->teamSize(squad, 0);
    // Slots are looked up after the merge because merging can change which team and slot a member
    // is in.
    int slot = -1;
    for (int i = 0; args->receiver && i < count; ++i)
        if (h->member(squad, 0, i) == args->receiver) slot = i;
    if (slot < 0) {
        h->popToIdle(squad);
        return 0;
    }
    if (slot != 0) h->swapMembers(squad, 0, 0, slot);
    const int32_t delay = h->reactionDelay(squad);
    for (int i = 0; i < count; ++i) Order(h, squad, h->member(squad, 0, i), Look(d->position, delay));
    AISquadOrder check{};
    check.type = AISQUADORDER_CHECKPOSITION;
    check.delay = h->reactionDelay(squad);
    check.position = d->position;
    Order(h, squad, args->receiver, check);
    return 1;
}

// The state doesn't end itself: it queues the timeout event and leaves the next step to whoever
// handles it. An inquire time of 10 seconds gives a limit of 300, so the 300th run queues the
// first event.
void InquireRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadInquireData* d = Data<AISquadInquireData>(data);
    const int32_t limit = StepsOf(h->inquireTime(squad));
    // Once the timer has reached the limit it no longer grows, and the event is queued again on
    // each further run until the state is left.
    if (d->timer < limit && Grow(d->timer) < limit) return;
    Vec3d at{};
    // The event's position is the best one known: the first target's last position, else the
    // leader's body, else the place that was to be checked.
    if (h->targetCount(squad) > 0) {
        h->target(squad, 0, &at);
    } else if (HumanAI* leader = Leader(h, squad)) {
        at = h->bodyPosition(leader);
    } else {
        at = d->position;
    }
    h->queueEvent(squad, AISQUADSTATE_EVENT_INQUIRETIMEOUT, &at, nullptr);
}

// --- SearchArea --------------------------------------------------------------------------------------
int SearchAreaStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadSearchAreaData* d = Data<AISquadSearchAreaData>(data);
    h->splitTeams(squad);
    h->forgetTargets(squad);
    ResetAndEndAll(h, squad);
    HumanAI* leader = Leader(h, squad);
    if (!leader) {
        h->popToIdle(squad);
        return 0;
    }
    d->centre = args->position;
    d->centreNode = h->nearestNode(squad, &d->centre);
    if (d->centreNode < 0) d->centreNode = h->currentNode(leader);
    HumanAI* second = Leader(h, squad, 1);
    // Starting from the current nodes makes both teams count as arrived on the first run, because
    // the route reset above has set their destinations to the same nodes. The first run can then
    // hand out the first corners.
    d->node[0] = h->currentNode(leader);
    d->node[1] = second ? h->currentNode(second) : -1;
    d->corner[0] = 0;
    d->corner[1] = AISQUAD_SEARCH_CORNERS - 1;
    d->moves = 0;
    d->pass = 0;
    const int32_t difficulty = h->difficulty(squad);
    // Difficulty 1 gives two passes, 2 gives three, any other value one.
    d->passesLeft = difficulty == 1 ? 2 : difficulty == 2 ? 3 : 1;
    h->setTeamActive(squad, 0, 0);
    h->setTeamActive(squad, 1, 0);
    AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
    AISquadStates_SetFormation(h, squad, 1, AISQUAD_FORMATION_COLUMN);
    return 1;
}

// One move sends each team to its next corner, and the next move waits until both leaders stand on
// their nodes. After five moves a pass is over. With two passes left at the start, the squad
// searches at 15 m, then at 30 m, and then goes back to Idle.
void SearchAreaRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadSearchAreaData* d = Data<AISquadSearchAreaData>(data);
    if (Refresh(h, squad)) {
        AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
        AISquadStates_SetFormation(h, squad, 1, AISQUAD_FORMATION_COLUMN);
    }
    HumanAI* leaders[2] = {Leader(h, squad, 0), Leader(h, squad, 1)};
    if (!leaders[0]) {
        h->popToIdle(squad);
        return;
    }
    const int32_t run = RunFlag(h, squad);
    for (int t = 0; t < 2; ++t) {
        // A destination that differs from the stored node means that something else redirected the
        // leader or that another member leads now. Both leaders are then sent again, and the run
        // ends so that arrival isn't tested on old data.
        if (leaders[t] && *h->destinationNode(leaders[t]) != d->node[t]) {
            for (int u = 0; u < 2; ++u) Order(h, squad, leaders[u], GoTo(d->node[u], 0, run));
            return;
        }
    }
    if (h->currentNode(leaders[0]) != d->node[0]) return;
    if (leaders[1] && h->currentNode(leaders[1]) != d->node[1]) return;
    if (d->moves >= kSearchMovesPerPass) {
        // passesLeft includes the pass just finished, so 1 means that no further pass follows.
        if (d->passesLeft < 2) {
            h->popToIdle(squad);
            return;
        }
        h->say(squad, leaders[0], AISQUADSTATE_VOICE_SEARCHAREA);
        --d->passesLeft;
        d->moves = 0;
        d->corner[0] = 0;
        d->corner[1] = AISQUAD_SEARCH_CORNERS - 1;
        ++d->pass;
        return;
    }
    for (int t = 0; t < 2; ++t) {
        if (!leaders[t]) continue;
        const Vec3d point = AISquadStates_SearchPoint(d->centre, d->corner[t], d->pass);
        const int32_t node = h->nearestNode(squad, &point);
        // Without a node near the corner the team keeps its old node and so still counts as
        // arrived. The corner index moves on all the same, so the search can't get stuck on an
        // unreachable corner.
        if (node >= 0) {
            d->node[t] = node;
            Order(h, squad, leaders[t], GoTo(node, 0, run));
        }
        // Team 0 visits 0, 1, 2, 3, 4 and team 1 visits 4, 3, 2, 1, 0. The two meet at corner 2 on
        // the third move.
        if (t == 0) {
            d->corner[0] = (d->corner[0] + 1) % AISQUAD_SEARCH_CORNERS;
        } else {
            d->corner[1] = d->corner[1] <= 0 ? AISQUAD_SEARCH_CORNERS - 1 : d->corner[1] - 1;
        }
    }
    ++d->moves;
}

// --- Move --------------------------------------------------------------------------------------------
int MoveStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadMoveData* d = Data<AISquadMoveData>(data);
    h->mergeTeams(squad);
    d->leader = nullptr;
    HumanAI* leader = Leader(h, squad);
    if (!leader) {
        h->popToIdle(squad);
        return 0;
    }
    d->node = h->nearestNode(squad, &args->position);
    if (d->node < 0) d->node = h->currentNode(leader);
    if (h->currentNode(leader) == d->node) return 1;
    d->leader = leader;
    Order(h, squad, leader, GoTo(d->node, h->reactionDelay(squad), 1));
    AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
    return 1;
}

// The stored leader is only compared, never followed, so it may point to a member that is gone.
// The order is repeated when someone else leads or when the leader's top action is neither the
// walk nor a reaction to something seen.
void MoveRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadMoveData* d = Data<AISquadMoveData>(data);
    HumanAI* leader = Leader(h, squad);
    if (!leader || h->currentNode(leader) == d->node) {
        h->popToIdle(squad);
        return;
    }
    if (Refresh(h, squad)) AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
    const int32_t top = h->topAction(leader);
    if (d->leader == leader && (top == AISQUAD_TOP_GOTONODE || top == AISQUAD_TOP_SEENSOMETHING)) return;
    d->leader = leader;
    Order(h, squad, leader, GoTo(d->node, h->reactionDelay(squad), 1));
}

// --- Leapfrog ----------------------------------------------------------------------------------------
constexpr int kHolding = 0;

QTask* LeapfrogTarget(const AISquadLeapfrogData* d) { return QTaskRef_GetTask(d->target); }

// Divides the squad anew into holding (team 0) and moving (team 1). x is the distance from the
// holding leader to the first target. The value -1 for "unknown" is below kFarPoint, so at the
// start having a target is enough to be engaged.
void SortTeams(const AISquadStateHost* h, QTask* squad, AISquadLeapfrogData* d, double x) {
    HumanAI* all[2 * AISQUAD_TEAM_SIZE];
    int count = 0;
    ForEachMember(h, squad, [&](HumanAI* ai) {
        if (count < 2 * AISQUAD_TEAM_SIZE) all[count++] = ai;
    });
    HumanAI* holding[2 * AISQUAD_TEAM_SIZE];
    HumanAI* moving[2 * AISQUAD_TEAM_SIZE];
    int holdingCount = 0, movingCount = 0;
    for (int i = 0; i < count; ++i) {
        HumanAI* ai = all[i];
        // Within 30 m anyone with a target is engaged. Farther away a member with a target also
        // needs to be one that may hold, or to have a flank timer below 150. At 40 m with a timer
        // of 150 and no such weapon or pose, it isn't engaged and its route decides.
        const bool engaged = h->hasTarget(ai) &&
                             (x < kFarPoint || h->mayHold(ai) || *h->flankTimer(ai) < kFlankTimerReady);
        bool hold;
        // Shotgun carriers don't hold merely because they are engaged. Like members that aren't
        // engaged, they hold only once their route is done and move otherwise.
        if (engaged && !h->hasShotgun(ai)) {
            hold = true;
        } else {
            hold = h->routeDone(ai);
        }
        if (hold) {
            holding[holdingCount++] = ai;
        } else {
            moving[movingCount++] = ai;
        }
    }
    h->setTeams(squad, holding, holdingCount, moving, movingCount);
    HumanAI* leader = Leader(h, squad, d->movingTeam);
    d->node = leader ? h->currentNode(leader) : -1;
}

// Tries to give one holding member a node to the side of the line to the target. The squad's
// round-robin slot names the candidate, so successive passes can look at different members. The
// many conditions come before the writes to the candidate, so a failed try leaves its destination
// and timer as they were.
void TryFlank(const AISquadStateHost* h, QTask* squad, AISquadLeapfrogData* d) {
    const int slot = h->roundRobin(squad);
    const int holdingCount = h->teamSize(squad, kHolding);
    HumanAI* candidate = (slot >= 0 && slot < holdingCount) ? h->member(squad, kHolding, slot) : nullptr;
    if (!candidate) return;
    if (d->flank.countdown > 0) {
        --d->flank.countdown;
        return;
    }
    if (*h->flankTimer(candidate) < kFlankTimerReady) return;
    if (h->randomFraction(squad) < 0.5) return;
    if (h->isAtCover(candidate)) return;
    const int32_t top = h->topAction(candidate);
    if (top == AISQUAD_TOP_ACTIVATE || top == AISQUAD_TOP_GOTONODE) return;
    if (h->hasShotgun(candidate) || !h->isClipLow(candidate)) return;
    // At least two holding members must have a target, so that one is left to keep the target
    // engaged if the other goes.
    int engaged = 0;
    for (int i = 0; i < holdingCount; ++i) {
        HumanAI* ai = h->member(squad, kHolding, i);
        if (ai && h->hasTarget(ai)) ++engaged;
    }
    if (engaged < 2) return;
    Vec3d targetPosition{};
    if (!h->taskPosition(LeapfrogTarget(d), &targetPosition)) return;
    AISquadStates_FlankPoints(&d->flank, targetPosition, h->formationDistance(squad));
    const int32_t start = h->currentNode(candidate);
    if (start < 0) return;
    const int32_t node = h->nodeNear(squad, kFlankSearchSteps, &d->flank.points[slot % AISQUAD_FLANK_POINTS], start);
    if (node < 0) return;
    // A node on which a holding member already stands is refused, the candidate's own node
    // included, since going there would change nothing or crowd two members together.
    for (int i = 0; i < holdingCount; ++i) {
        HumanAI* ai = h->member(squad, kHolding, i);
        if (ai && h->currentNode(ai) == node) return;
    }
    *h->destinationNode(candidate) = node;
    *h->flankTimer(candidate) = 0;
    d->flank.countdown = kFlankCountdown;
}

// The destinations are set to the current nodes so that old walks don't put members into the
// moving team. The data then owns a new reference to the target, which AISquadStates_ReleaseData
// gives back. Without a source task the first known target is taken; with neither, the first run
// returns to Idle.
int LeapfrogStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadLeapfrogData* d = Data<AISquadLeapfrogData>(data);
    h->mergeTeams(squad);
    ForEachMember(h, squad, [h](HumanAI* ai) { *h->destinationNode(ai) = h->currentNode(ai); });
    d->node = -1;
    d->movingTeam = 1;
    d->memberCount = h->teamSize(squad, 0);
    d->wait = 0;
    d->reserved[0] = d->reserved[1] = 0;
    QTask* target = args->source;
    if (!target && h->targetCount(squad) > 0) target = h->target(squad, 0, nullptr);
    d->target = target ? Task_NewRef(target) : nullptr;
    d->flank.countdown = 0;
    d->flank.centre = AISquadStates_FlankCentre(h, squad);
    h->setTeamActive(squad, 0, 1);
    h->setTeamActive(squad, 1, 1);
    // Comes last because it reads movingTeam and writes node, both of which are initialised above.
    SortTeams(h, squad, d, -1.0);
    return 1;
}

// Ends when the target task is gone. Otherwise it works in passes: try a flank, sort the teams,
// stop the holding members, and send the moving team towards the target. Formation orders are
// refreshed outside the passes as well, because that test comes before the wait.
void LeapfrogRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadLeapfrogData* d = Data<AISquadLeapfrogData>(data);
    d->movingTeam = 1;  // team 1 always moves (a damaged saved state may say otherwise)
    QTask* target = LeapfrogTarget(d);
    if (!target) {
        h->popToIdle(squad);
        return;
    }
    double x = -1.0;
    HumanAI* holdLeader = Leader(h, squad, kHolding);
    if (holdLeader && h->targetCount(squad) > 0) {
        Vec3d last{};
        h->target(squad, 0, &last);
        x = Distance(h->bodyPosition(holdLeader), last);
    }
    if (Refresh(h, squad)) AISquadStates_SetFormation(h, squad, d->movingTeam, AISQUAD_FORMATION_WEDGE);
    if (d->wait > 0) {
        --d->wait;
        return;
    }
    // Flanking is only tried beyond 30 m and with at least two holding members. It must come
    // before SortTeams, which reads the destination and the flank timer that TryFlank may just
    // have written.
    if (x > kFarPoint && h->teamSize(squad, kHolding) > 1) {
        d->flank.centre = AISquadStates_FlankCentre(h, squad);
        TryFlank(h, squad, d);
    }
    // Set before the early returns below, so a pass that stops halfway also waits. A value of 30
    // means 30 runs that only count down, and the next pass on the 31st.
    d->wait = kLeapfrogWait;
    SortTeams(h, squad, d, x);
    const int holdingCount = h->teamSize(squad, kHolding);
    for (int i = 0; i < holdingCount; ++i) {
        HumanAI* ai = h->member(squad, kHolding, i);
        if (!ai) continue;
        const int32_t top = h->topAction(ai);
        // Members that now hold drop whatever else they were doing, such as a walk from their time
        // in the moving team. Combat idle and an activation are left to go on.
        if (top != AISQUAD_TOP_COMBATIDLE && top != AISQUAD_TOP_ACTIVATE) h->clearActions(ai);
    }
    bool enemySeen = false;
    ForEachMember(h, squad, [&](HumanAI* ai) {
        if (h->visibleEnemies(ai) > 0) enemySeen = true;
    });
    if (!enemySeen) return;
    HumanAI* leader = Leader(h, squad, d->movingTeam);
    // A moving leader is left on its way; a new order comes only after it has stopped.
    if (!leader || h->isMoving(leader)) return;
    Vec3d targetPosition{};
    if (!h->taskPosition(target, &targetPosition)) return;
    const int32_t node = h->nearestNode(squad, &targetPosition);
    if (node < 0 || h->currentNode(leader) == node) return;
    d->node = node;
    // The first moving member that sees no enemy takes the lead, so that members in contact aren't
    // the ones sent ahead. If all of them see one, the old leader stays. The leader is read again
    // below because of this swap.
    const int movingCount = h->teamSize(squad, d->movingTeam);
    for (int i = 0; i < movingCount; ++i) {
        HumanAI* ai = h->member(squad, d->movingTeam, i);
        if (ai && h->visibleEnemies(ai) == 0) {
            if (i != 0) h->swapMembers(squad, d->movingTeam, 0, i);
            break;
        }
    }
    leader = Leader(h, squad, d->movingTeam);
    h->say(squad, leader, AISQUADSTATE_VOICE_ENGAGING);
    Order(h, squad, leader, GoTo(d->node, h->reactionDelay(squad), 1));
    AISquadStates_SetFormation(h, squad, d->movingTeam, AISQUAD_FORMATION_WEDGE);
    for (int i = 0; i < movingCount; ++i)
        if (HumanAI* ai = h->member(squad, d->movingTeam, i)) *h->flankTimer(ai) = 0;
}

// --- Patrol ------------------------------------------------------------------------------------------
int PatrolStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    h->mergeTeams(squad);
    HumanAI* leader = Leader(h, squad);
    if (!leader) {
        h->popToIdle(squad);
        return 0;
    }
    Data<AISquadPatrolData>(data)->patrolId = args->patrolId;
    AISquadOrder o{};
    o.type = AISQUADORDER_PATROL;
    o.delay = h->reactionDelay(squad);
    o.patrolId = args->patrolId;
    Order(h, squad, leader, o);
    AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
    return 1;
}

// The patrol lasts as long as the leader's top action is the patrol or a reaction to something
// seen. The formation is renewed only during the patrol itself, and any other top action ends the
// state.
void PatrolRun(const AISquadStateHost* h, QTask* squad, uint8_t*) {
    HumanAI* leader = LeaderOrIdle(h, squad);
    if (!leader) return;
    const int32_t top = h->topAction(leader);
    if (Refresh(h, squad) && top == AISQUAD_TOP_PATROL) AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
    if (top != AISQUAD_TOP_PATROL && top != AISQUAD_TOP_SEENSOMETHING) h->popToIdle(squad);
}

// --- MoveSearchInDirection ---------------------------------------------------------------------------
int MoveSearchStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadMoveSearchData* d = Data<AISquadMoveSearchData>(data);
    HumanAI* leader = SearchLeader(h, squad, args, d->direction);
    if (!leader) return 0;
    d->node = h->nearestNode(squad, &args->position);
    if (d->node < 0) d->node = h->currentNode(leader);
    d->nodePosition = Vec3d{};
    if (!h->nodePosition(squad, d->node, &d->nodePosition)) d->nodePosition = h->bodyPosition(leader);
    d->stage = 0;
    ResetAndEndAll(h, squad);
    Order(h, squad, leader, GoTo(d->node, 0, RunFlag(h, squad)));
    AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_COLUMN);
    return 1;
}

// Stage 0 waits until the leader is within 2 m of the first node, then picks a node 30 m farther
// in the direction. Stage 1 waits for that node and queues the search-over event with the first
// node's position and the direction. If no farther node is found, the old one stays the goal of
// stage 1.
void MoveSearchRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadMoveSearchData* d = Data<AISquadMoveSearchData>(data);
    HumanAI* leader = LeaderOrIdle(h, squad);
    if (!leader) return;
    if (Refresh(h, squad)) AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_WEDGE);
    const int32_t run = RunFlag(h, squad);
    if (d->node != *h->destinationNode(leader)) Order(h, squad, leader, GoTo(d->node, 0, run));
    if (d->stage == 0) {
        if (Distance(h->bodyPosition(leader), d->nodePosition) > kNearNode) return;
        const Vec3d point = Along(d->nodePosition, d->direction, kFarPoint);
        const int32_t node = h->nearestNode(squad, &point);
        if (node >= 0) {
            d->node = node;
            Order(h, squad, leader, GoTo(node, h->reactionDelay(squad), run));
        }
        d->stage = 1;
    } else if (h->currentNode(leader) == d->node) {
        uint32_t extra[3];
        std::memcpy(extra, d->direction, sizeof extra);
        h->queueEvent(squad, AISQUADSTATE_EVENT_SEARCHOVER, &d->nodePosition, extra);
    }
}

// --- LookSearchInDirection ---------------------------------------------------------------------------
int LookSearchStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadLookSearchData* d = Data<AISquadLookSearchData>(data);
    HumanAI* leader = SearchLeader(h, squad, args, d->direction);
    if (!leader) return 0;
    d->stage = 0;
    d->counter = 0;
    d->node = -1;
    ForEachMember(h, squad, [h](HumanAI* ai) { h->resetRoute(ai); });
    Order(h, squad, leader, Look(args->position, h->reactionDelay(squad)));
    AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_WEDGE);
    return 1;
}

// The leader looks for 90 runs; on the 91st a node 30 m along the direction, measured from where
// it stands by then, is chosen and walked to. Reaching that node ends the state directly, without
// an event.
void LookSearchRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadLookSearchData* d = Data<AISquadLookSearchData>(data);
    HumanAI* leader = LeaderOrIdle(h, squad);
    if (!leader) return;
    if (Refresh(h, squad)) AISquadStates_SetFormation(h, squad, 0, AISQUAD_FORMATION_WEDGE);
    if (d->stage == 0) {
        if (Grow(d->counter) <= kLookSearchSteps) return;
        const Vec3d point = Along(h->bodyPosition(leader), d->direction, kFarPoint);
        const int32_t node = h->nearestNode(squad, &point);
        if (node >= 0) {
            d->node = node;
            Order(h, squad, leader, GoTo(node, h->reactionDelay(squad), 0));
        }
        d->stage = 1;
        return;
    }
    // No node was found in that direction: nothing is left to walk to.
    if (d->node < 0) {
        h->popToIdle(squad);
        return;
    }
    if (d->node != *h->destinationNode(leader)) {
        Order(h, squad, leader, GoTo(d->node, h->reactionDelay(squad), 0));
    } else if (h->currentNode(leader) == d->node) {
        h->popToIdle(squad);
    }
}

// --- Danger ------------------------------------------------------------------------------------------
int DangerStart(const AISquadStateHost* h, QTask* squad, uint8_t* data, const AISquadStateArgs* args) {
    AISquadDangerData* d = Data<AISquadDangerData>(data);
    d->stage = 0;
    d->counter = 0;
    d->position = args->position;
    std::memcpy(d->values, args->extra, sizeof d->values);
    int32_t* flags = h->flags(squad);
    if (*flags & AISQUAD_FLAG_DANGER_RAN) {
        d->stage = 2;
        d->counter = StepsOf(h->dangerTime(squad)) - 1;
    } else {
        h->mergeTeams(squad);
        ResetAndClear(h, squad);
    }
    *flags |= AISQUAD_FLAG_DANGER_RAN;
    return 1;
}

void ClearAll(const AISquadStateHost* h, QTask* squad) {
    ForEachMember(h, squad, [h](HumanAI* ai) { h->clearActions(ai); });
}

// Three stages: 15 runs of gathering, then the danger order to everyone; waiting until team 0 has
// come to rest; looking around until the danger time is over.
void DangerRun(const AISquadStateHost* h, QTask* squad, uint8_t* data) {
    AISquadDangerData* d = Data<AISquadDangerData>(data);
    if (d->stage == 0) {
        if (Grow(d->counter) < kDangerGatherSteps) return;
        d->counter = 0;
        d->stage = 1;
        ResetAndClear(h, squad);
        AISquadOrder o{};
        o.type = AISQUADORDER_DANGER;
        o.delay = h->reactionDelay(squad);
        o.position = d->position;
        std::memcpy(o.extra, d->values, sizeof o.extra);
        ForEachMember(h, squad, [&](HumanAI* ai) { h->order(squad, ai, &o); });
        return;
    }
    if (d->stage == 1) {
        const int count = h->teamSize(squad, 0);
        for (int i = 0; i < count; ++i) {
            HumanAI* ai = h->member(squad, 0, i);
            // One member that is still moving or activating something holds up the whole stage;
            // the settle counter grows only on runs where no member does.
            if (ai && (h->isMoving(ai) || h->topAction(ai) == AISQUAD_TOP_ACTIVATE)) return;
        }
        if (Grow(d->counter) > kDangerSettleSteps) {
            d->stage = 2;
            d->counter = 0;
        }
        return;
    }
    // A counter of 0 marks the first run of stage 2, so the look-around orders go out once. It
    // grows right afterwards.
    if (d->counter == 0) {
        const int count = h->teamSize(squad, 0);
        for (int i = 0; i < count; ++i) {
            HumanAI* ai = h->member(squad, 0, i);
            if (!ai) continue;
            AISquadOrder o{};
            o.type = AISQUADORDER_LOOKAROUND;
            o.pattern = h->dangerSpotFlag(ai) ? 0 : (h->randomFraction(squad) < 0.5 ? 0 : 1);
            h->order(squad, ai, &o);
        }
    }
    const int32_t limit = StepsOf(h->dangerTime(squad));
    Grow(d->counter);
    // On the exact limit the timeout is queued and the handler of that event may choose the next
    // state. If the squad is still here one run later, the counter is past the limit and the state
    // goes back to Idle by itself.
    if (d->counter == limit) {
        ClearAll(h, squad);
        uint32_t extra[3];
        std::memcpy(extra, d->values, sizeof extra);
        h->queueEvent(squad, AISQUADSTATE_EVENT_DANGERSTATETIMEOUT, &d->position, extra);
    } else if (d->counter > limit) {
        ClearAll(h, squad);
        h->popToIdle(squad);
    }
}

// --- The member side of a host, over the real brain -----------------------------------------------------
const WeaponType* MemberWeapon(HumanAI* ai) {
    Human* human = HumanAI_GetHuman(ai);
    if (!human || !human->pWeaponHandler) return nullptr;
    return WeaponHandler_GetActiveWeaponType(human->pWeaponHandler);
}

int32_t MemberCurrentNode(HumanAI* ai) { return ai->nCurrentNodeIndex; }
int32_t* MemberDestination(HumanAI* ai) { return &ai->nDestinationNode; }
bool MemberMoving(HumanAI* ai) { return HumanAI_CountRouteEntries(ai) > 0; }
// Not the opposite of MemberMoving: a member with an empty route but another destination is
// neither moving nor done. That is the case after TryFlank has written a destination, and it lets
// SortTeams put such a member into the moving team.
bool MemberRouteDone(HumanAI* ai) {
    return HumanAI_CountRouteEntries(ai) == 0 && ai->nDestinationNode == ai->nCurrentNodeIndex;
}

// Most kinds are told by the start handler of the top entry, which is compared first. A reaction
// to something seen has no handler to compare with here and is recognised by the priority of its
// event instead.
int32_t MemberTopAction(HumanAI* ai) {
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    const int32_t seen = ai->anPriorityOrder[AIEVENT_SEENSOMETHING];
    if (!top) return seen == -1 ? AISQUAD_TOP_SEENSOMETHING : AISQUAD_TOP_NONE;
    if (top->start == AIAction_CombatIdleStart) return AISQUAD_TOP_COMBATIDLE;
    if (top->start == AIAction_ActivateStart) return AISQUAD_TOP_ACTIVATE;
    if (top->start == AIAction_SquadGoToNodeStart) return AISQUAD_TOP_GOTONODE;
    if (top->start == AIAction_SquadFormationPlaceStart) return AISQUAD_TOP_FORMATION;
    if (top->start == AIAction_PatrolStart) return AISQUAD_TOP_PATROL;
    if (top->eventPriority == seen) return AISQUAD_TOP_SEENSOMETHING;
    return AISQUAD_TOP_OTHER;
}

bool MemberHasTarget(HumanAI* ai) { return HumanAI_GetNearestTarget(ai, true) != nullptr; }

// The casts rely on the order of the tests: unused entries are skipped, the task must still exist,
// and only a task that is a human is read as one.
bool MemberSeesLivingHuman(HumanAI* ai) {
    for (const AIDetectionEntry& entry : ai->detector.entries) {
        if (!entry.inUse) continue;
        QTask* task = QTaskRef_GetTask(entry.target);
        if (task && Human_IsHuman(task) && !Human_IsDead(reinterpret_cast<Human*>(task))) return true;
    }
    return false;
}

int32_t MemberVisibleEnemies(HumanAI* ai) { return HumanAI_CountVisibleEnemies(ai); }

Vec3d MemberBody(HumanAI* ai) {
    Human* human = HumanAI_GetHuman(ai);
    const Vec3d* p = human ? Human_GetPosition(human) : nullptr;
    return p ? *p : Vec3d{};
}

int32_t* MemberFlankTimer(HumanAI* ai) { return &ai->nFlankTimer; }

// Such members keep holding even when the target is farther than 30 m away: those with a primary
// weapon that has a sniper sight, and those in pose 2.
bool MemberMayHold(HumanAI* ai) {
    const WeaponType* weapon = MemberWeapon(ai);
    if (weapon && weapon->category == WEAPONCATEGORY_PRIMARY && weapon->sightDisplayType == SIGHTDISPLAYTYPE_SNIPERRIFLE)
        return true;
    Human* human = HumanAI_GetHuman(ai);
    return human && human->ePose == 2;
}

bool MemberHasShotgun(HumanAI* ai) { return HumanAI_HasShotgun(ai); }
bool MemberAtCover(HumanAI* ai) { return HumanAI_IsAtCoverNode(ai) || HumanAI_IsCoverDestination(ai); }
bool MemberClipLow(HumanAI* ai) { return HumanAI_IsClipBelow(ai, 30.0f); }
bool MemberDangerSpot(HumanAI*) { return false; }

// Setting the destination to the current node is part of the reset: SearchAreaRun, MoveSearchRun
// and LookSearchRun compare the destination with their stored node, and MemberRouteDone needs the
// two to be equal.
void MemberResetRoute(HumanAI* ai) {
    Graph_ResetPathSearch(&ai->route);
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    HumanAI_ReleaseNodeReservations(ai);
}

// Indexed by state id, so the rows must stay in the order of the AISQUADSTATE_ constants. A start
// handler answers 0 when it has already sent the squad back to Idle and 1 otherwise; run is called
// while the state is on top. The handlers reach squad and members only through the host's
// callbacks.
const AISquadStateHandlers kHandlers[AISQUADSTATE_COUNT] = {
    {IdleStart, nullptr},
    {HoldAreaStart, HoldAreaRun},
    {InquireStart, InquireRun},
    {SearchAreaStart, SearchAreaRun},
    {MoveStart, MoveRun},
    {LeapfrogStart, LeapfrogRun},
    {PatrolStart, PatrolRun},
    {MoveSearchStart, MoveSearchRun},
    {LookSearchStart, LookSearchRun},
    {DangerStart, DangerRun},
};

}  // namespace

// Fills the member callbacks only and leaves the squad callbacks as they are, so it can complete a
// host whose squad side comes from elsewhere. BuildSquadHost calls it after setting its own half.
void AISquadStates_FillMemberHost(AISquadStateHost* h) {
    h->currentNode = MemberCurrentNode;
    h->destinationNode = MemberDestination;
    h->isMoving = MemberMoving;
    h->routeDone = MemberRouteDone;
    h->topAction = MemberTopAction;
    h->hasTarget = MemberHasTarget;
    h->seesLivingHuman = MemberSeesLivingHuman;
    h->visibleEnemies = MemberVisibleEnemies;
    h->bodyPosition = MemberBody;
    h->flankTimer = MemberFlankTimer;
    h->mayHold = MemberMayHold;
    h->hasShotgun = MemberHasShotgun;
    h->isAtCover = MemberAtCover;
    h->isClipLow = MemberClipLow;
    h->dangerSpotFlag = MemberDangerSpot;
    h->resetRoute = MemberResetRoute;
    h->clearActions = HumanAI_ClearActionStack;
    h->endAllActions = HumanAI_ClearAllActions;
}

// --- The squad side of the host, over real squads ------------------------------------------------------
namespace {

// The cast requires the task to be the first part of AISquad; SquadStart and SquadRun pass
// &squad->task and get the same squad back here.
AISquad* Sq(QTask* q) { return reinterpret_cast<AISquad*>(q); }

int SqTeamSize(QTask* q, int team) { return AISquad_TeamSize(Sq(q), team); }
HumanAI* SqMember(QTask* q, int team, int slot) { return AISquad_GetMember(Sq(q), team, slot); }

bool ValidSlot(AISquad* s, int team, int slot) {
    return team >= 0 && team < AISQUAD_TEAMS && slot >= 0 && slot < s->teams[team].memberCount &&
           slot < AISQUAD_MAX_MEMBERS;
}

// Swaps the references, not the members, so their ownership doesn't change. A slot out of range
// leaves the team untouched.
void SqSwap(QTask* q, int team, int a, int b) {
    AISquad* s = Sq(q);
    if (!ValidSlot(s, team, a) || !ValidSlot(s, team, b)) return;
    std::swap(s->teams[team].members[a], s->teams[team].members[b]);
}

void SqSetActive(QTask* q, int team, int active) {
    if (team >= 0 && team < AISQUAD_TEAMS) Sq(q)->teams[team].active = active;
}

void SqMerge(QTask* q) { AISquad_MergeTeams(Sq(q)); }

// The last count/2 members of team 0, the last one first, move to team 1.
void SqSplit(QTask* q) {
    // With members A to E, 5 / 2 = 2 move: E first and then D, so E leads team 1 and A still leads
    // team 0. The merge beforehand makes the half count for the whole squad.
    AISquad* s = Sq(q);
    AISquad_MergeTeams(s);
    AISquadTeam& t0 = s->teams[0];
    AISquadTeam& t1 = s->teams[1];
    const int move = t0.memberCount / 2;
    for (int i = 0; i < move && t1.memberCount < AISQUAD_MAX_MEMBERS; ++i) {
        t1.members[t1.memberCount++] = t0.members[--t0.memberCount];
        t0.members[t0.memberCount] = nullptr;
    }
    s->teamCount = t1.memberCount > 0 ? 2 : (t0.memberCount > 0 ? 1 : 0);
}

// The teams rebuilt from the two lists, each member keeping its reference.
void SqSetTeams(QTask* q, HumanAI* const* holding, int nh, HumanAI* const* moving, int nm) {
    // All references are first taken out of the teams and then dealt out again, so none has to be
    // created. The lists may be in any order; their first member becomes the team's leader.
    AISquad* s = Sq(q);
    QTaskRef* refs[AISQUAD_TEAMS * AISQUAD_MAX_MEMBERS];
    int count = 0;
    for (AISquadTeam& team : s->teams) {
        for (int i = 0; i < team.memberCount && i < AISQUAD_MAX_MEMBERS; ++i) refs[count++] = team.members[i];
        team.memberCount = 0;
        for (QTaskRef*& ref : team.members) ref = nullptr;
    }
    // Finds the reference that belongs to a member and takes it out of the array. A member named
    // twice is therefore placed only once, and what is left at the end is what no list has
    // claimed.
    auto take = [&](HumanAI* ai) -> QTaskRef* {
        for (int i = 0; i < count; ++i) {
            if (refs[i] && QTaskRef_GetTask(refs[i]) == &ai->task) {
                QTaskRef* ref = refs[i];
                refs[i] = nullptr;
                return ref;
            }
        }
        return nullptr;
    };
    auto place = [&](HumanAI* const* list, int n, AISquadTeam& team) {
        for (int i = 0; i < n && team.memberCount < AISQUAD_MAX_MEMBERS; ++i)
            if (QTaskRef* ref = take(list[i])) team.members[team.memberCount++] = ref;
    };
    place(holding, nh, s->teams[0]);
    place(moving, nm, s->teams[1]);
    // A reference no list named (a member lost meanwhile) stays in the first team with room.
    for (int i = 0; i < count; ++i) {
        if (!refs[i]) continue;
        AISquadTeam& team = s->teams[0].memberCount < AISQUAD_MAX_MEMBERS ? s->teams[0] : s->teams[1];
        if (team.memberCount < AISQUAD_MAX_MEMBERS) {
            team.members[team.memberCount++] = refs[i];
        } else {
            // Only when neither team has room is the reference given up; dropping it without the
            // release would leak it.
            Task_ReleaseRef(refs[i]);
        }
    }
    s->teamCount = 2;
}

int SqRoundRobin(QTask* q) { return Sq(q)->roundRobin; }
int SqTargetCount(QTask* q) { return AISquad_GetTargetCount(Sq(q)); }
// The position can be had without the task: the task may be NULL while lastPosition still holds
// where the target was last known. An index without a target gives a zero position, and last
// itself may be NULL.
QTask* SqTarget(QTask* q, int index, Vec3d* last) {
    SquadTarget* target = AISquad_GetTarget(Sq(q), index);
    if (!target) {
        if (last) *last = Vec3d{};
        return nullptr;
    }
    if (last) *last = target->lastPosition;
    return QTaskRef_GetTask(target->target);
}
void SqForget(QTask* q) { AISquad_ClearTargets(Sq(q)); }
int32_t* SqFlags(QTask* q) { return &Sq(q)->Flags; }
int32_t SqCountdown(QTask* q) { return Sq(q)->formationCountdown; }
float SqDistance(QTask* q) { return Sq(q)->formationDistance; }
float SqOverride(QTask* q) { return Sq(q)->formationDistanceOverride; }
float SqInquire(QTask* q) { return Sq(q)->inquireTime; }
float SqDanger(QTask* q) { return Sq(q)->dangerTime; }
int32_t SqDifficulty(QTask*) { return Config_GetActiveDifficulty(); }

// Only humans have a position here. For another kind of task false is answered and out is
// untouched, so a leapfrog against such a target gives no flank and no advance.
bool SqTaskPosition(QTask* task, Vec3d* out) {
    if (!task || !Human_IsHuman(task)) return false;
    const Vec3d* p = Human_GetPosition(reinterpret_cast<Human*>(task));
    if (!p) return false;
    *out = *p;
    return true;
}

int SqOtherSquads(QTask*) { return AISquad_GetListCount(); }

/*
SqOtherSquad: the squad at an index of AISquadList as the flank centre
weighs it: its leader's body position and its reach, the largest distance
from the leader to a member of either team. The squad itself, a dead
squad and a squad without a leader are passed over.
*/
bool SqOtherSquad(QTask* q, int index, Vec3d* centre, double* radius) {
    AISquad* other = AISquad_GetListed(index);
    if (other == nullptr || &other->task == q || other->Dead) return false;
    HumanAI* leader = AISquad_GetLeaderAI(other);
    if (leader == nullptr) return false;
    *centre = MemberBody(leader);
    double reach = 0.0;
    for (int team = 0; team < AISQUAD_TEAMS; ++team) {
        const int count = AISquad_TeamSize(other, team);
        for (int slot = 0; slot < count; ++slot) {
            HumanAI* ai = AISquad_GetMember(other, team, slot);
            if (ai == nullptr) continue;
            const double d = Distance(*centre, MemberBody(ai));
            if (d > reach) reach = d;
        }
    }
    *radius = reach;
    return true;
}

// Translates the states' order into the command the member understands. The type is passed on
// unchanged, so the AISQUADORDER_ values have to agree with the command types. The leader goes
// over as its task.
void SqOrder(QTask*, HumanAI* ai, const AISquadOrder* o) {
    SquadCommand c{};
    c.type = o->type;
    c.delay = o->delay;
    c.position = o->position;
    c.node = o->node;
    c.run = o->run;
    for (int i = 0; i < 3; ++i) {
        c.offset[i] = o->offset[i];
        c.facing[i] = o->facing[i];
    }
    c.leader = o->leader ? &o->leader->task : nullptr;
    std::memcpy(c.values, o->extra, sizeof c.values);
    c.patrolId = o->patrolId;
    c.pattern = o->pattern;
    HumanAI_SquadCommand(&c, ai);
}

int32_t SqDelay(QTask* q) { return AISquad_ReactionDelay(Sq(q)); }

void SqSay(QTask* q, HumanAI* ai, int32_t voice) { AISquad_Say(voice, Sq(q), ai); }

// The position must not be NULL, whereas extra may be; the event's values then stay zero, as with
// the inquire timeout.
void SqQueue(QTask* q, int32_t code, const Vec3d* position, const uint32_t* extra) {
    SquadEvent event{};
    event.code = code;
    event.priority = 0;
    event.position = *position;
    if (extra) std::memcpy(event.values, extra, sizeof event.values);
    AISquad_QueueEvent(q, &event);
}

void SqPopToIdle(QTask* q) {
    SquadTransition t{};
    t.newState = AISQUADSTATE_IDLE;
    t.reset = 1;
    t.silent = 0;
    AISquad_PopState(Sq(q), &t);
}

double SqRandom(QTask*) { return Random_Fraction(Game_GetLevelRandom()); }

// Node ids in the state data refer to the graph of the squad's leader, and the node lookups below
// go through it. Without a leader or a graph they answer -1 or false, which the states treat as
// "no node".
Graph* LeaderGraph(QTask* q) {
    HumanAI* leader = AISquad_GetLeaderAI(Sq(q));
    return leader ? reinterpret_cast<Graph*>(leader->pGraph) : nullptr;
}

int32_t SqNearest(QTask* q, const Vec3d* point) {
    Graph* graph = LeaderGraph(q);
    GraphNodeRecord* node = nullptr;
    if (!graph || !AIGraph_FindNearestNode(graph, &node, point, 0) || !node) return -1;
    return node->id;
}

// Leaves out untouched on failure, so the caller needs a value of its own to fall back on.
bool SqNodePosition(QTask* q, int32_t id, Vec3d* out) {
    Graph* graph = LeaderGraph(q);
    const GraphNodeRecord* node = graph && id >= 0 ? Graph_GetNode(id, graph) : nullptr;
    if (!node) return false;
    Graph_GetNodeWorldPos(node, out);
    return true;
}

int32_t SqNodeNear(QTask* q, int steps, const Vec3d* point, int32_t start) {
    Graph* graph = LeaderGraph(q);
    GraphNodeRecord* from = graph && start >= 0 ? Graph_GetNode(start, graph) : nullptr;
    if (!from) return -1;
    GraphNodeRecord* node = AIGraph_FindNodeNear(steps, point, from, graph);
    return node ? node->id : -1;
}

// The states call the callbacks without testing them for NULL, so a callback added to the host has
// to be set here or in AISquadStates_FillMemberHost.
AISquadStateHost BuildSquadHost() {
    AISquadStateHost h{};
    h.teamSize = SqTeamSize;
    h.member = SqMember;
    h.swapMembers = SqSwap;
    h.setTeamActive = SqSetActive;
    h.mergeTeams = SqMerge;
    h.splitTeams = SqSplit;
    h.setTeams = SqSetTeams;
    h.roundRobin = SqRoundRobin;
    h.targetCount = SqTargetCount;
    h.target = SqTarget;
    h.forgetTargets = SqForget;
    h.flags = SqFlags;
    h.formationCountdown = SqCountdown;
    h.formationDistance = SqDistance;
    h.formationOverride = SqOverride;
    h.inquireTime = SqInquire;
    h.dangerTime = SqDanger;
    h.difficulty = SqDifficulty;
    h.taskPosition = SqTaskPosition;
    h.otherSquads = SqOtherSquads;
    h.otherSquad = SqOtherSquad;
    h.order = SqOrder;
    h.reactionDelay = SqDelay;
    h.say = SqSay;
    h.queueEvent = SqQueue;
    h.popToIdle = SqPopToIdle;
    h.randomFraction = SqRandom;
    h.nearestNode = SqNearest;
    h.nodePosition = SqNodePosition;
    h.nodeNear = SqNodeNear;
    AISquadStates_FillMemberHost(&h);
    return h;
}

// Without a transition the arguments are all zero. The starts cope with that: Inquire finds no
// receiver and the directed searches find a zero direction, and so both go back to Idle.
AISquadStateArgs ArgsFrom(const SquadTransition* t) {
    AISquadStateArgs a{};
    if (!t) return a;
    a.newState = t->newState;
    a.oldState = t->oldState;
    a.patrolId = t->patrolId;
    a.position = t->position;
    a.receiver = HumanAI_FromTask(t->receiver);
    a.source = t->source;
    std::memcpy(a.extra, t->values, sizeof a.extra);
    return a;
}

// The squad's handlers of state `id`: the top entry's data with the real host.
template <int32_t id>
int SquadStart(AISquad* squad, SquadTransition* transition) {
    // The data comes from the top entry, so the new state's entry must already be on top of the
    // squad's stack when its start handler is called.
    SquadStateEntry* entry = AISquad_TopState(squad);
    if (!entry) return 0;
    const AISquadStateArgs args = ArgsFrom(transition);
    return kHandlers[id].start(AISquadStates_SquadHost(), &squad->task, entry->data, &args);
}

// The registered functions get no state id, so the id is a template argument and each state has
// its own pair of functions. Idle has no run handler, hence the test.
template <int32_t id>
void SquadRun(AISquad* squad) {
    SquadStateEntry* entry = AISquad_TopState(squad);
    if (entry && kHandlers[id].run) kHandlers[id].run(AISquadStates_SquadHost(), &squad->task, entry->data);
}

// The fold over the comma operator makes one registration call per id, from 0 to
// AISQUADSTATE_COUNT - 1, so a new state is registered as soon as the count and kHandlers include
// it.
template <int32_t... ids>
void RegisterAll(std::integer_sequence<int32_t, ids...>) {
    (AISquad_SetStateHandlers(ids, SquadStart<ids>, SquadRun<ids>), ...);
}

}  // namespace

const AISquadStateHost* AISquadStates_SquadHost() {
    static const AISquadStateHost host = BuildSquadHost();
    return &host;
}

void AISquadStates_Register() {
    (void)Formations();
    RegisterAll(std::make_integer_sequence<int32_t, AISQUADSTATE_COUNT>{});
}

// A formation or place out of range gives the first entry, whose offset is zero, so the member is
// simply sent to the leader.
const AISquadFormationPlace* AISquadStates_GetFormationPlace(int32_t formation, int place) {
    if (formation < 0 || formation >= AISQUAD_FORMATIONS || place < 0 || place >= AISQUAD_TEAM_SIZE)
        return &Formations().place[0][0];
    return &Formations().place[formation][place];
}

// Turns formation units into world units; only an override above 0 replaces the squad's distance.
// Place 3 of the wedge at a distance of 3 gives -2 * 3 * 4096 = -24576 in x and y, which is 6 m to
// the side and 6 m behind.
void AISquadStates_PlaceOffset(const AISquadFormationPlace* place, float formationDistance, float overrideDistance,
                               float out[3]) {
    const float distance = overrideDistance > 0.0f ? overrideDistance : formationDistance;
    for (int i = 0; i < 3; ++i) out[i] = place->offset[i] * distance * float(kUnitsPerMetre);
}

// Corner and pass are clamped, which keeps a bad saved value from reading past the tables. Corner
// 3 on pass 2 lies 3 * 61440 = 184320 units from the centre in both x and y.
Vec3d AISquadStates_SearchPoint(const Vec3d& centre, int corner, int pass) {
    if (corner < 0 || corner >= AISQUAD_SEARCH_CORNERS) corner = 0;
    if (pass < 0) pass = 0;
    if (pass >= AISQUAD_SEARCH_PASSES) pass = AISQUAD_SEARCH_PASSES - 1;
    const double m = kPassMultiplier[pass];
    return Vec3d{centre.x + kCorners[corner].x * m, centre.y + kCorners[corner].y * m, centre.z + kCorners[corner].z * m};
}

const AISquadStateHandlers* AISquadStates_Get(int32_t state) {
    if (state < 0 || state >= AISQUADSTATE_COUNT) return nullptr;
    return &kHandlers[state];
}

// Leapfrog is the only state whose data owns something, its reference to the target. The pointer
// is cleared so that the data doesn't go on naming a released reference.
void AISquadStates_ReleaseData(int32_t state, uint8_t* data) {
    if (state != AISQUADSTATE_LEAPFROG || !data) return;
    AISquadLeapfrogData* d = Data<AISquadLeapfrogData>(data);
    Task_ReleaseRef(d->target);
    d->target = nullptr;
}

// The slot decides the place, and the leader in slot 0 gets no order. Members already on their way
// to a place are left alone, so calling this repeatedly doesn't restart their action. A team of
// one needs no formation.
void AISquadStates_SetFormation(const AISquadStateHost* h, QTask* squad, int team, int32_t formation) {
    const int count = h->teamSize(squad, team);
    if (count <= 1) return;
    HumanAI* leader = h->member(squad, team, 0);
    const float distance = h->formationDistance(squad);
    const float override = h->formationOverride(squad);
    for (int slot = 1; slot < count && slot < AISQUAD_TEAM_SIZE; ++slot) {
        HumanAI* ai = h->member(squad, team, slot);
        if (!ai || h->topAction(ai) == AISQUAD_TOP_FORMATION) continue;
        const AISquadFormationPlace* place = AISquadStates_GetFormationPlace(formation, slot);
        AISquadOrder o{};
        o.type = AISQUADORDER_FORMATION;
        o.delay = h->reactionDelay(squad);
        AISquadStates_PlaceOffset(place, distance, override, o.offset);
        for (int i = 0; i < 3; ++i) o.facing[i] = place->facing[i];
        o.leader = leader;
        h->order(squad, ai, &o);
    }
}

// Shifts the leader's position away from other squads whose area overlaps this one's. An overlap
// exists when the distance is less than the sum of both radii. Each such squad adds a push of that
// sum's length, pointing away from it, and the pushes are averaged. With another squad 10 m away
// and radii adding up to 20 m, the centre moves 20 m.
Vec3d AISquadStates_FlankCentre(const AISquadStateHost* h, QTask* squad) {
    HumanAI* leader = Leader(h, squad);
    if (!leader) return Vec3d{};
    const Vec3d centre = h->bodyPosition(leader);
    double radius = 0.0;
    ForEachMember(h, squad, [&](HumanAI* ai) {
        const double d = Distance(centre, h->bodyPosition(ai));
        if (d > radius) radius = d;
    });
    Vec3d sum{};
    int added = 0;
    const int others = h->otherSquads(squad);
    for (int i = 0; i < others; ++i) {
        Vec3d c2{};
        double r2 = 0.0;
        if (!h->otherSquad(squad, i, &c2, &r2)) continue;
        const double d = Distance(centre, c2);
        const double reach = radius + r2;
        // Squads closer than 1 m are left out, because the direction between them means little and
        // a distance of 0 would divide by zero.
        if (d <= kUnitsPerMetre || d >= reach) continue;
        sum.x += (centre.x - c2.x) * reach / d;
        sum.y += (centre.y - c2.y) * reach / d;
        sum.z += (centre.z - c2.z) * reach / d;
        ++added;
    }
    if (added == 0) return centre;
    return Vec3d{centre.x + sum.x / added, centre.y + sum.y / added, centre.z + sum.z / added};
}

// Places the points at right angles to the line from the centre to the target, alternating between
// its two sides. With the centre at the origin, the target straight along +y and a distance of 3,
// the first lies at x = -12288 and the second at x = 12288. Height is ignored for the direction
// and taken from the centre.
bool AISquadStates_FlankPoints(AISquadFlank* flank, const Vec3d& target, float formationDistance) {
    const double dx = target.x - flank->centre.x;
    const double dy = target.y - flank->centre.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that NaN fails as well. The points then keep their former values.
    if (!(length > 0.0)) return false;
    const double reach = double(formationDistance) * kUnitsPerMetre;
    const double px = -dy / length * reach, py = dx / length * reach;
    for (int i = 0; i < AISQUAD_FLANK_POINTS; ++i) {
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        flank->points[i] = Vec3d{flank->centre.x + sign * px, flank->centre.y + sign * py, flank->centre.z};
    }
    return true;
}

QTask* AISquadStates_LeapfrogTarget(const uint8_t* data) {
    return data ? QTaskRef_GetTask(reinterpret_cast<const AISquadLeapfrogData*>(data)->target) : nullptr;
}

// Clears the handlers of the same ids that AISquadStates_Register sets; the host and the formation
// table stay built, so registering again is possible.
void AISquadStates_Unregister() {
    for (int32_t id = 0; id < AISQUADSTATE_COUNT; ++id) AISquad_SetStateHandlers(id, nullptr, nullptr);
}
