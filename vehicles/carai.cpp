// CarAI: car drivers on patrol paths and graph routes.
#include "vehicles/carai.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/aigraph.h"
#include "core/mathlib.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "humans/humansoldier.h"
#include "objects/wire.h"
#include "script/script_expr.h"
#include "vehicles/car.h"
#include "weapons/ammotype.h"
#include "weapons/gunshot.h"
#include "weapons/humanhit.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

// Drives a car along a patrol path, or after an enemy its detector has seen, and keeps the
// driver's figure in his seat. Each run settles the chase target, then turns the current patrol
// command or the chase into a route over the graph. The route's next points give a heading and a
// speed target, and these become steering, thrust and brake, sent to the car as animation
// channels. Patrol and chase share one route, so a change between them starts from whatever route
// is active. The car and the graph are looked up after loading, and without both the driver just
// sits.
uint16_t CarAI_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t CARAI_PARAM_FLAGS = 7;
constexpr float CARAI_PI = 3.14159265f;
constexpr float CARAI_HALF_PI = 1.5707963f;
constexpr float CARAI_TEN_DEGREES = 0.1745329f;
constexpr float CARAI_STEER_GAIN = 1.9098593f;  // full lock at 30 degrees
constexpr float CARAI_MIN_SPEED = 5.0f;         // km/h
constexpr float CARAI_CHASE_SPEED = 15.0f;      // km/h
constexpr float CARAI_BRAKE_MARGIN = 3.0f;      // km/h
constexpr float CARAI_THRUST_GAIN = 0.01f;
// Distances are in world units, 4096 to the metre, so 3 m is 3 * 4096 = 12288.
constexpr double CARAI_ARRIVE_AHEAD = 12288.0;  // 3 m
constexpr double CARAI_ARRIVE_SIDE = 32768.0;   // 8 m
constexpr double CARAI_NEAR_ROUTE = 40960.0;    // 10 m
constexpr double CARAI_NEAR_CHASE = 81920.0;    // 20 m

// The row count 1 is passed by hand in CarAI_OnDelete, CarAI_OnRegisterSymbols and
// CarAI_OnRemoveSymbols, so a new row needs all three changed.
constexpr LevelObjectByteVariable carai_variables[] = {{"isDead", offsetof(CarAI, isDead)}};

// Both lists are shared by the whole type: CarAI_BuildLists creates them at registration and
// CarAI_Unregister frees them.
ParamList* carai_params;
ParamList* carai_saved;

QTask* CarTask(Car* car) { return &car->vehicle.physics.rigid.model.base.obj.task; }
const Vec3d& CarPosition(Car* car) { return car->vehicle.physics.rigid.model.base.obj.position; }
const Matrix33& CarOrientation(Car* car) { return car->vehicle.physics.rigid.model.orientation; }
bool HasModel(CarAI* ai) { return ai->figure.bone.model.model != nullptr; }

// Does nothing for a driver without a model or for an empty animation name, so callers need no
// check of their own.
void Play(CarAI* ai, const char* name) {
    if (HasModel(ai) && name[0] != '\0') EditBoneObj_PlayAnimation(&ai->figure, name);
}

/*
Seat: the driver sits in his car. "Position" and "Orientation" are his seat
in the car's body frame (the car's origin, +y ahead), so every step the
figure is put where that seat now is and turned with the car; a driver
without a car stays where he was placed.
*/
void Seat(CarAI* ai) {
    if (ai->car == nullptr) return;
    EditBoneObj& f = ai->figure;
    ModelObj& m = f.bone.model;
    const Vec3d& p = CarPosition(ai->car);
    const Matrix33& r = CarOrientation(ai->car);
    // placedPosition is read as an offset and must not be overwritten with the world position, or
    // the next call would add the car's position a second time.
    const Vec3 seat{float(f.placedPosition.x), float(f.placedPosition.y), float(f.placedPosition.z)};
    const Vec3 offset = Matrix_Transform(r, seat);
    const Vec3d at{p.x + offset.x, p.y + offset.y, p.z + offset.z};
    Matrix_Multiply(r, f.placedOrientation, &m.orientation);
    m.orientation.counter = Math_NextCounter(r.counter, f.placedOrientation.counter);
    // A figure filed in the cube world is moved through CubeWorld_Move so that its filing follows
    // its position; one that is not filed just has the position written.
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        CubeWorld_Move(&at, &m.base, m.world, BoneObj_GetOuterRadius(&f.bone));
    } else {
        m.base.obj.position = at;
    }
    // Comes last because the attachments have to follow the position and orientation written
    // above.
    DynCubeObj_UpdateAttachments(&m.base.obj.task, m.magicContainer, UpdateAttachment_Event);
}

// A world point in the car's body frame.
Vec3 ToCarBody(Car* car, const Vec3d& point) {
    const Vec3d& p = CarPosition(car);
    const Matrix33& m = CarOrientation(car);
    // The subtraction is done in double before narrowing to float, which keeps small offsets exact
    // enough far from the world origin. The sums then run down the matrix columns: that is the
    // transpose, which for a rotation is the inverse, so world turns into body.
    const float x = float(point.x - p.x), y = float(point.y - p.y), z = float(point.z - p.z);
    return Vec3{m.m[0] * x + m.m[3] * y + m.m[6] * z, m.m[1] * x + m.m[4] * y + m.m[7] * z,
                m.m[2] * x + m.m[5] * y + m.m[8] * z};
}

// Zero means straight ahead, since +y is the car's forward axis. The height difference is ignored.
float HeadingTo(Car* car, const Vec3d& point) {
    const Vec3 local = ToCarBody(car, point);
    return Vec2_AngleFromY(local.x, local.y);
}

double Distance(const Vec3d& a, const Vec3d& b) {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Forward speed (km/h): the velocity along the car's forward axis.
float ForwardKmh(Car* car) {
    // The dot product with the forward axis leaves out sideways sliding and is negative when the
    // car rolls backwards, which CarAI_SpeedControl then sees as a larger shortfall.
    const Matrix33& m = CarOrientation(car);
    const Vec3& v = car->vehicle.physics.body.velocity;
    return (v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7]) * CARAI_KMH_PER_UNIT;
}

PathSearch& Route(CarAI* ai) { return ai->searches[ai->activeSearch]; }

// The reference can still be held after its task is gone, so a chase counts only while the
// reference also yields a task.
bool Chasing(CarAI* ai) { return ai->chaseTarget != nullptr && QTaskRef_GetTask(ai->chaseTarget) != nullptr; }

// Whether the car has reached a point.
bool Arrived(CarAI* ai, const Vec3d& point) {
    // A chase needs the point within 3 m in a straight line, height included. A patrol accepts a
    // box 3 m ahead or behind and 8 m to either side, ignoring height. A node 2 m ahead and 6 m to
    // the side is thus reached on patrol, but not in a chase, where it is about 6.3 m away.
    if (Chasing(ai)) return Distance(point, CarPosition(ai->car)) < CARAI_ARRIVE_AHEAD;
    const Vec3 local = ToCarBody(ai->car, point);
    return std::fabs(local.y) < CARAI_ARRIVE_AHEAD && std::fabs(local.x) < CARAI_ARRIVE_SIDE;
}

// A node that cannot be found counts as reached, so a patrol command naming one is passed over
// instead of holding up the path.
bool NodeArrived(CarAI* ai, int32_t nodeId) {
    GraphNodeRecord* node = ai->graph != nullptr ? Graph_GetNode(nodeId, ai->graph) : nullptr;
    if (node == nullptr) return true;
    Vec3d at{};
    Graph_GetNodeWorldPos(node, &at);
    return Arrived(ai, at);
}

// The route's node at a position along it, -1 past the end.
int32_t RouteNode(CarAI* ai, int32_t index) {
    int32_t i = 0;
    // The list is walked from its head on each call, index 0 being the node the route starts at.
    // The cast relies on the list link standing at the start of PathSearchEntry.
    LIST_FOREACH(node, &Route(ai).result) {
        if (i++ == index) return reinterpret_cast<PathSearchEntry*>(node)->nodeId;
    }
    return -1;
}

// No route yet, or its goal reached.
bool RouteDone(CarAI* ai) { return ai->destNode < 0 || NodeArrived(ai, ai->destNode); }

// Plans a route to a goal node; a failed search keeps the old route.
void PlanRoute(CarAI* ai, int32_t goal) {
    const int32_t graphId = ai->graphId;
    // Drive asks for the route again on each step of a WALKTO or RUNTO, so an unchanged request
    // has to return here. Otherwise each step would search anew and set pathIndex back to 0.
    if (Route(ai).graph == graphId && Route(ai).goal == goal && Route(ai).start == ai->startNode &&
        (Route(ai).status & PATHSEARCH_STATUS_NOROUTE) == 0 && ai->destNode == goal) {
        return;
    }
    int32_t start = -1;
    // With no edge known yet, the search starts at the graph node nearest the car. Later it starts
    // at one end of the edge being driven, the one nearer the goal in a straight line: with ends
    // 30 m and 20 m from the goal, the second. A tie goes to edgeNode1.
    if (ai->edgeNode0 < 0) {
        GraphNodeRecord* nearest = nullptr;
        AIGraph_FindNearestNode(ai->graph, &nearest, &CarPosition(ai->car), 1);
        if (nearest == nullptr) return;
        start = nearest->id;
    } else {
        GraphNodeRecord* a = Graph_GetNode(ai->edgeNode0, ai->graph);
        GraphNodeRecord* b = Graph_GetNode(ai->edgeNode1, ai->graph);
        GraphNodeRecord* g = Graph_GetNode(goal, ai->graph);
        if (a == nullptr || b == nullptr || g == nullptr) return;
        Vec3d pa{}, pb{}, pg{};
        Graph_GetNodeWorldPos(a, &pa);
        Graph_GetNodeWorldPos(b, &pb);
        Graph_GetNodeWorldPos(g, &pg);
        start = Distance(pa, pg) < Distance(pb, pg) ? a->id : b->id;
    }
    // Searched in the spare record, so that a failed search keeps the route.
    PathSearch* trial = &ai->searches[1 - ai->activeSearch];
    if (!Graph_FindPath(start, trial, graphId, goal, -1)) {
        Graph_ResetPathSearch(trial);
        return;
    }
    // The old route is cleared before activeSearch flips, because Route follows activeSearch and
    // would afterwards name the new route.
    Graph_ResetPathSearch(&Route(ai));
    ai->activeSearch = 1 - ai->activeSearch;
    ai->startNode = start;
    // Index 0 is the start node itself, so the car heads there first. On a route of one node, both
    // edge ends become that node.
    ai->pathIndex = 0;
    ai->edgeNode0 = start;
    const int32_t next = RouteNode(ai, 1);
    ai->edgeNode1 = next >= 0 ? next : start;
    ai->destNode = goal;
}

// The next point to drive to, with the progress moved on past reached nodes.
bool RoutePoint(CarAI* ai, Vec3d* out) {
    int32_t id = RouteNode(ai, ai->pathIndex);
    GraphNodeRecord* node = id >= 0 ? Graph_GetNode(id, ai->graph) : nullptr;
    if (node == nullptr) return false;
    Graph_GetNodeWorldPos(node, out);
    // At most one node is passed per call, and the last one is not passed, so a finished route
    // keeps giving its goal. With nodes 4, 7, 9 and pathIndex 0, reaching 4 sets pathIndex to 1,
    // makes 4 and 7 the current edge and returns 7. PlanRoute later picks its start from that
    // edge.
    if (Arrived(ai, *out) && RouteNode(ai, ai->pathIndex + 1) >= 0) {
        ai->pathIndex++;
        ai->edgeNode0 = id;
        ai->edgeNode1 = RouteNode(ai, ai->pathIndex);
        node = Graph_GetNode(ai->edgeNode1, ai->graph);
        if (node == nullptr) return false;
        Graph_GetNodeWorldPos(node, out);
    }
    return true;
}

// Looks one node beyond the current one without moving the progress. It fails on the last leg,
// which both callers treat as a corner of angle 0.
bool RoutePointAfter(CarAI* ai, Vec3d* out) {
    const int32_t id = RouteNode(ai, ai->pathIndex + 1);
    GraphNodeRecord* node = id >= 0 ? Graph_GetNode(id, ai->graph) : nullptr;
    if (node == nullptr) return false;
    Graph_GetNodeWorldPos(node, out);
    return true;
}

// The angle between the directions from the car to two points.
float LegAngle(Car* car, const Vec3d& a, const Vec3d& b) {
    const Vec3 la = ToCarBody(car, a), lb = ToCarBody(car, b);
    const float ha = Vec2_AngleFromY(la.x, la.y), hb = Vec2_AngleFromY(lb.x, lb.y);
    float d = std::fabs(ha - hb);
    // Folds the difference to the shorter way round: headings of 3.0 and -3.0 differ by 6.0, which
    // becomes about 0.28.
    if (d > CARAI_PI) d = 2.0f * CARAI_PI - d;
    return d;
}

// Falls in a straight line from the cruise speed at angle 0 to 5 km/h at 90 degrees. With a cruise
// of 25, an angle of 45 degrees gives 0.5 * 20 + 5 = 15. Callers cap the angle at 90 degrees,
// since a wider one would give less than 5.
float CornerSpeed(float a, float cruise) {
    return (CARAI_HALF_PI - a) * (2.0f / CARAI_PI) * (cruise - CARAI_MIN_SPEED) + CARAI_MIN_SPEED;
}

// The thrust has to be worked out first, because CarAI_Steer scales the lock by it.
void ApplyControls(CarAI* ai, float heading) {
    CarAI_SpeedControl(ai->speedTarget, ForwardKmh(ai->car), ai->car->vehicle.vRealThrust, ai->stopRequest,
                       &ai->thrust, &ai->brake);
    ai->steering = CarAI_Steer(heading, ai->thrust);
}

void RouteSteering(CarAI* ai) {
    Vec3d point{};
    // Without a route point the controls are left alone, so the values of the previous step are
    // sent again.
    if (!RoutePoint(ai, &point)) return;
    const float h = HeadingTo(ai->car, point);
    const float c = ai->cruiseSpeed;
    // More than 10 m from the node, the car's own heading error sets the speed; closer in, the
    // corner waiting at the node does.
    if (Distance(point, CarPosition(ai->car)) > CARAI_NEAR_ROUTE) {
        ai->speedTarget = CornerSpeed(std::fmin(std::fabs(h), CARAI_HALF_PI), c);
    } else if (c < CARAI_MIN_SPEED) {
        // A cruise below 5 km/h is used as it is, because CornerSpeed would raise it towards 5 as
        // the corner sharpens.
        ai->speedTarget = c;
    } else {
        Vec3d after{};
        const float a = RoutePointAfter(ai, &after) ? std::fmin(LegAngle(ai->car, point, after), CARAI_HALF_PI) : 0.0f;
        ai->speedTarget = CornerSpeed(a, c);
    }
    ApplyControls(ai, h);
}

// A cruise speed of 0 means Drive found no route left to follow: the car then turns to face the
// target itself. Otherwise it follows the route as on patrol, but slows for corners from 20 m
// away.
void ChaseSteering(CarAI* ai, QTask* target) {
    const float c = ai->cruiseSpeed;
    Vec3d point{};
    if (c == 0.0f) {
        // The target is read as a DynCubeObj, so whatever FindChaseTarget accepts must be laid out
        // as one.
        point = reinterpret_cast<DynCubeObj*>(target)->obj.position;
    } else if (!RoutePoint(ai, &point)) {
        return;
    }
    const float h = HeadingTo(ai->car, point);
    const bool wide = std::fabs(h) > CARAI_TEN_DEGREES;
    if (c == 0.0f) {
        // The factor is 5 km/h divided by ten degrees in radians, so the speed target fades evenly
        // as the car lines up: 5 at ten degrees, 2.5 at five, 0 straight ahead.
        ai->speedTarget = wide ? CARAI_MIN_SPEED : std::fabs(h) * 28.647888f;
    } else if (Distance(point, CarPosition(ai->car)) > CARAI_NEAR_CHASE) {
        ai->speedTarget = CornerSpeed(std::fmin(std::fabs(h), CARAI_HALF_PI), c);
    } else {
        Vec3d after{};
        const float a = RoutePointAfter(ai, &after) ? LegAngle(ai->car, point, after) : 0.0f;
        // The factors are 80 degrees in radians and its reciprocal. With a cruise of 15, a
        // straight run gives 15 and a corner just under ten degrees 0.875 * 10 + 5 = 13.75; from
        // ten degrees on it drops to 5.
        ai->speedTarget = a >= CARAI_TEN_DEGREES ? CARAI_MIN_SPEED
                                                 : (1.3962634f - a) * 0.7161972f * (c - CARAI_MIN_SPEED) + CARAI_MIN_SPEED;
    }
    ApplyControls(ai, h);
    // Drive sets stopRequest together with a cruise of 0, so CarAI_SpeedControl has just put the
    // brake on. It is released here to let the car creep round; within ten degrees it stays on.
    if (c == 0.0f && wide) ai->brake = 0.0f;
}

// Humans and car drivers can be dead; a target of another kind counts as alive.
bool TargetDead(QTask* target) {
    if (Human_IsHuman(target)) return Human_IsDead(reinterpret_cast<Human*>(target));
    CarAI* other = CarAI_FromTask(target);
    return other != nullptr && other->isDead;
}

// Also used when no chase runs, in which case Task_ReleaseRef is handed null.
void DropChase(CarAI* ai) {
    Task_ReleaseRef(ai->chaseTarget);
    ai->chaseTarget = nullptr;
    ai->chaseTimer = 0;
}

// Holds, starts or ends the chase, once per run. A chase needs the car's gun to be active, so it
// ends at once when "Can fire" turns false.
void FindChaseTarget(CarAI* ai) {
    Car* car = ai->car;
    if (car == nullptr || !car->gunActive) {
        DropChase(ai);
        return;
    }
    QTask* current = ai->chaseTarget != nullptr ? QTaskRef_GetTask(ai->chaseTarget) : nullptr;
    if (current != nullptr && TargetDead(current)) {
        DropChase(ai);
        current = nullptr;
    }
    QTask* found = nullptr;
    LIST_FOREACH(node, &car->detector.enemies) {
        AIDetectionEntry* e = AIDetection_EntryOf(node);
        QTask* task = e->inUse ? AIDetection_EntryTask(e) : nullptr;
        // Any one of the three sight flags is enough. The first match in list order is taken,
        // which need not be the nearest enemy.
        if (task != nullptr && (e->sight[0] || e->sight[1] || e->sight[2]) && !TargetDead(task)) {
            found = task;
            break;
        }
    }
    // A running chase does not change its target, but the sight of any living enemy refills the
    // timer. With none in sight the timer counts down, and the chase ends on the step that brings
    // it to 0.
    if (current != nullptr) {
        if (found != nullptr) ai->chaseTimer = CARAI_CHASE_STEPS;
        else if (--ai->chaseTimer <= 0) DropChase(ai);
        return;
    }
    if (found != nullptr) {
        ai->chaseTarget = Task_NewRef(found);
        ai->chaseTimer = CARAI_CHASE_STEPS;
    }
}

// Sets the held state outright, without CarAI_SpeedControl, so it also works when no route or
// command exists.
void Stop(CarAI* ai) {
    ai->cruiseSpeed = 0.0f;
    ai->stopRequest = 1;
    ai->brake = 1.0f;
    ai->speedTarget = 0.0f;
    ai->steering = 0.0f;
}

void SendControls(CarAI* ai) {
    float channels[ANIMTASK_CHANNELS];
    // Channels not set below keep the mark for no value, so the driver has no say over the pilot
    // and light channels. A released brake is sent as that mark too, not as 0.
    for (float& c : channels) c = CAR_CHANNEL_NONE;
    channels[CAR_CHANNEL_STEER] = ai->steering;
    channels[CAR_CHANNEL_THRUST] = ai->thrust;
    channels[CAR_CHANNEL_BRAKE] = ai->brake != 0.0f ? ai->brake : CAR_CHANNEL_NONE;
    // The event data points at the local array, so a receiver must not keep the pointer after the
    // call.
    AnimUpdateData data{ai->time, channels};
    Task_SendEvent(CarTask(ai->car), AnimTask_GetUpdateAnimDataEvent(), &data);
}

// Needs a car and a graph, which CarAI_OnRun checks first. A chase takes precedence and leaves the
// patrol cursor where it is, so the patrol goes on from the same command afterwards.
void Drive(CarAI* ai) {
    if (Chasing(ai)) {
        QTask* target = QTaskRef_GetTask(ai->chaseTarget);
        // A new route is planned just when the old goal is reached, not whenever the target moves.
        // A chase begun in mid-patrol therefore first drives on to the patrol's goal node.
        if (RouteDone(ai)) {
            GraphNodeRecord* nearest = nullptr;
            AIGraph_FindNearestNode(ai->graph, &nearest, &reinterpret_cast<DynCubeObj*>(target)->obj.position, 1);
            if (nearest != nullptr) PlanRoute(ai, nearest->id);
        }
        // If the goal is still reached after planning, the graph leads no closer, and a cruise of
        // 0 makes ChaseSteering aim at the target itself.
        if (ai->destNode >= 0 && !NodeArrived(ai, ai->destNode)) {
            ai->cruiseSpeed = CARAI_CHASE_SPEED;
            ai->stopRequest = 0;
        } else {
            ai->cruiseSpeed = 0.0f;
            ai->stopRequest = 1;
        }
        ChaseSteering(ai, target);
        return;
    }
    PatrolPathCommand* command = ai->cursor.current;
    if (command == nullptr) {
        Stop(ai);
        return;
    }
    switch (command->command) {
        case PATROLPATHCOMMAND_WALKTO:
        case PATROLPATHCOMMAND_RUNTO:
            if (!NodeArrived(ai, command->nodeId)) {
                PlanRoute(ai, command->nodeId);
                ai->cruiseSpeed = ai->commandSetSpeed;
                ai->stopRequest = 0;
                RouteSteering(ai);
            } else {
                // Moving to the next command takes up this step; steering for that command begins
                // on the next one, and the last controls are sent meanwhile.
                PatrolPath_NextCommand(&ai->cursor);
            }
            break;
        case PATROLPATHCOMMAND_DELAY:
            ai->cruiseSpeed = 0.0f;
            ai->stopRequest = 1;
            // The step that finds the count past the parameter still holds, so
            // that a DELAY of n holds the car n + 2 steps and a DELAY of 0 two.
            if (ai->delayCount > command->parameter) {
                PatrolPath_NextCommand(&ai->cursor);
                ai->delayCount = 0;
            } else {
                ai->delayCount++;
            }
            // Held: the car brakes to a stop where it is.
            ai->speedTarget = 0.0f;
            ai->steering = 0.0f;
            CarAI_SpeedControl(0.0f, ForwardKmh(ai->car), ai->car->vehicle.vRealThrust, 1, &ai->thrust, &ai->brake);
            break;
        case PATROLPATHCOMMAND_SETSPEED:
            // The parameter is in km/h and holds for later WALKTO and RUNTO commands. Until a
            // first SETSPEED the value is 0 from creation.
            ai->commandSetSpeed = float(command->parameter);
            ai->stopRequest = 0;
            PatrolPath_NextCommand(&ai->cursor);
            break;
        case PATROLPATHCOMMAND_END:
        case PATROLPATHCOMMAND_QUIT:
            // The cursor is not moved on, so the next step meets the same command and the car
            // stays stopped.
            Stop(ai);
            break;
        case PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION:
            // Tested once per step: the car is held until the condition is true, and the step that
            // finds it true just moves the cursor.
            if (PatrolPathCommand_TestCondition(command)) PatrolPath_NextCommand(&ai->cursor);
            else Stop(ai);
            break;
        default:
            PatrolPath_NextCommand(&ai->cursor);
            break;
    }
}

void CarAI_OnRun(QTask* task, void*) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    Task_RunChildren(task);
    // The path is started on the first run unless CarAI_OnDeSerialize has done so; starting it
    // again here would lose the restored command.
    if (!ai->started && ai->routeId != -1) {
        PatrolPath_Start(&ai->cursor, ai->routeId, 0);
        ai->started = 1;
    }
    FindChaseTarget(ai);
    // Comes after FindChaseTarget because a chase can stand in for a missing patrol path. In this
    // branch no controls are sent and the time does not advance.
    if (ai->car == nullptr || ai->graph == nullptr || (!Chasing(ai) && ai->cursor.path == nullptr)) {
        Seat(ai);
        return;
    }
    bool stop = ai->isDead != 0;
    if (!stop) {
        // An empty or invalid expression does not hold the car; a valid one holds it while it
        // evaluates to 0.
        const bool hold = LevelExpression_IsValid(&ai->driving) && LevelExpression_Evaluate(&ai->driving, task) == 0.0;
        if (hold) {
            // drivingFlag remembers which animation was started, so each one is played on a change
            // and not restarted on each step.
            if (ai->drivingFlag) {
                Play(ai, ai->idleAnimation);
                ai->drivingFlag = 0;
            }
            stop = true;
        } else if (!ai->drivingFlag) {
            Play(ai, ai->drivingAnimation);
            ai->drivingFlag = 1;
        }
    }
    if (!stop) {
        Drive(ai);
    } else {
        Stop(ai);
    }
    SendControls(ai);
    // Counts the steps on which controls were sent and serves as the tick of the next ones. Seat
    // follows so that the figure takes the pose the car has after its controls.
    ai->time++;
    Seat(ai);
}

// Frees both search results and returns the progress to its state at creation, where -1 stands for
// no node.
void ResetRoute(CarAI* ai) {
    for (PathSearch& s : ai->searches) {
        Graph_ResetPathSearch(&s);
        PathSearch_Init(&s);
    }
    ai->pathIndex = 0;
    ai->startNode = ai->edgeNode0 = ai->edgeNode1 = ai->destNode = -1;
}

void CarAI_OnCreate(QTask* task, void* data) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    // Clears just the fields after the EditBoneObj part, which is left to the base handler called
    // at the end. This relies on that part coming first in CarAI.
    std::memset(reinterpret_cast<uint8_t*>(ai) + sizeof(EditBoneObj), 0, sizeof(CarAI) - sizeof(EditBoneObj));
    LevelExpression_Init(&ai->driving);
    // IDs start at -1 because 0 would pass the tests for a set ID.
    ai->graphId = ai->routeId = -1;
    ai->currentCommandId = ai->lastEndCommandId = -1;
    // Starts as driving, so the first run does not restart the animation that
    // CarAI_OnUpdateInternalData has played.
    ai->drivingFlag = 1;
    ai->cursor.user[0] = ai->cursor.user[1] = ai->cursor.user[2] = ai->cursor.user[3] = -1;
    for (PathSearch& s : ai->searches) PathSearch_Init(&s);
    ai->pathIndex = 0;
    ai->startNode = ai->edgeNode0 = ai->edgeNode1 = ai->destNode = -1;
    ai->damage.maxDamage = 1.0f;
    ai->damage.lastHitBodyPart = -1;
    TaskType_CallBaseHandler(CarAI_Type, QTASK_EVENT_CREATE, task, data);
}

void CarAI_OnDelete(QTask* task, void*) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    // The driver's own resources go before the base handler runs, while the task is still whole.
    for (PathSearch& s : ai->searches) Graph_ResetPathSearch(&s);
    DropChase(ai);
    HumanHit_Free(&ai->damage);
    LevelExpression_Free(&ai->driving);
    LevelObject_SetByteVariables(task, carai_variables, 1, 0, &ai->symbolsRegistered);
    TaskType_CallBaseHandler(CarAI_Type, QTASK_EVENT_DELETE, task, nullptr);
}

void CarAI_OnUpdateInternalData(QTask* task, void* data) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    // The last byte is forced to zero before the text is evaluated, so a name that fills the whole
    // field still ends.
    ai->aiType[sizeof(ai->aiType) - 1] = '\0';
    const int32_t type = ai->aiType[0] != '\0' ? Script_EvalIntText(ai->aiType) : -1;
    // The old damage record is freed before a new one is set up for the type, so running this
    // handler again does not leak it.
    HumanHit_Free(&ai->damage);
    HumanHit_Init(&ai->damage, 1.0f, HumanSoldier_GetHitTable(type));
    ai->damage.lastHitBodyPart = -1;
    TaskType_CallBaseHandler(CarAI_Type, Param_GetUpdateInternalDataEvent(), task, data);
    LevelExpression_Compile(&ai->driving, task);
    ai->drivingAnimation[sizeof(ai->drivingAnimation) - 1] = '\0';
    ai->idleAnimation[sizeof(ai->idleAnimation) - 1] = '\0';
    ai->deathAnimation[sizeof(ai->deathAnimation) - 1] = '\0';
    ModelObj& m = ai->figure.bone.model;
    if (HasModel(ai)) {
        Play(ai, ai->drivingAnimation);
        if (m.world != nullptr) {
            CubeWorld_Move(&m.base.obj.position, &m.base, m.world, BoneObj_GetOuterRadius(&ai->figure.bone));
        }
    } else if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        // A driver whose model has been taken away must not stay filed in the cube world.
        CubeWorld_Remove(m.world, &m.base);
    }
    Seat(ai);
}

// The car among the ancestors and the graph of "Graph ID", then the car reset.
void CarAI_OnAfterLoad(QTask* task, void*) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    ai->car = nullptr;
    // The walk goes upwards and stops at the first car, so the nearest ancestor wins.
    for (QTask* up = task->parent; up != nullptr && ai->car == nullptr; up = up->parent) ai->car = Car_FromTask(up);
    // The ID may name any task, so its type is checked before it is used as a graph.
    QTask* graph = ai->graphId != -1 ? LevelQTaskID_GetTask(ai->graphId) : nullptr;
    ai->graph = graph != nullptr && TaskType_IsA(graph->type, Graph_GetTypeID()) ? reinterpret_cast<Graph*>(graph)
                                                                                   : nullptr;
    if (ai->car != nullptr) {
        float channels[ANIMTASK_CHANNELS];
        for (float& c : channels) c = CAR_CHANNEL_NONE;
        // Steering and thrust are set to 0 and the other channels hold no value, so the car starts
        // from neutral controls at tick 0.
        channels[CAR_CHANNEL_STEER] = 0.0f;
        channels[CAR_CHANNEL_THRUST] = 0.0f;
        AnimUpdateData reset{0, channels};
        Task_SendEvent(CarTask(ai->car), AnimTask_GetUpdateAnimDataEvent(), &reset);
    }
    Seat(ai);
}

// The car moved (its step tells its children): the driver stays in his seat.
void CarAI_OnUpdateAttachment(QTask* task, void*) { Seat(reinterpret_cast<CarAI*>(task)); }

void CarAI_OnWeaponHit(QTask* task, void* data) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    // Hits on a dead driver are dropped here, so they add no damage, blood or message to the
    // shooter.
    if (ai->isDead || hit == nullptr) return;
    int32_t zone = HUMANBODYPART_UPPER_BODY;
    if (hit->trace != nullptr && HasModel(ai)) zone = Human_GetHitZone(task, &hit->direction, hit->trace);
    // The zone indexes the damage parts, so a result outside the range falls back to the upper
    // body, as does a hit without a trace or a model.
    if (zone < 0 || zone >= HUMANBODYPART_COUNT) zone = HUMANBODYPART_UPPER_BODY;
    ai->damage.lastHitBodyPart = zone;
    // The zone's multiplier weighs the hit: damage 0.4 at a multiplier of 2 adds 0.8, so a second
    // such hit passes the maximum of 1 and kills.
    const float amount = hit->damage * ai->damage.parts[zone].multiplier;
    ai->damage.parts[zone].damage += amount;
    ai->damage.damage += amount;
    if (hit->trace != nullptr) Human_SpawnBloodEffects(&ai->damage, &hit->direction, &hit->trace->point, task);
    if (ai->damage.damage >= ai->damage.maxDamage) {
        // From here on CarAI_OnRun stops the car on each step, and a chase by another driver is
        // dropped through TargetDead.
        ai->isDead = 1;
        Play(ai, ai->deathAnimation);
    }
    // The shooter is told of the hit, the killing one included, if the ammunition counts for
    // accuracy.
    if (hit->shooter != nullptr && hit->ammo != nullptr && hit->ammo->accuracyScore) {
        HumanVictimData victim{task};
        const uint16_t event = Human_GetHitByYouEvent();
        if (event < QTASK_MAX_EVENTS) Task_SendEvent(hit->shooter, event, &victim);
    }
}

// Without a model the registration is not passed on, so the base type does not file an empty
// figure.
void CarAI_OnDynCubeObjRegister(QTask* task, void* data) {
    if (HasModel(reinterpret_cast<CarAI*>(task))) TaskType_CallBaseHandler(CarAI_Type, DynCubeObjRegister_Event, task, data);
}

void CarAI_OnRegisterSymbols(QTask* task, void*) {
    LevelObject_SetByteVariables(task, carai_variables, 1, 1, &reinterpret_cast<CarAI*>(task)->symbolsRegistered);
}
void CarAI_OnRemoveSymbols(QTask* task, void*) {
    LevelObject_SetByteVariables(task, carai_variables, 1, 0, &reinterpret_cast<CarAI*>(task)->symbolsRegistered);
}

// Takes the task as void so that patrol commands can be passed; they must begin with their QTask
// part. Null gives -1.
int32_t IdOf(void* task) { return task != nullptr ? LevelQTaskID_Find(static_cast<QTask*>(task)) : -1; }

void CarAI_OnSerialize(QTask* task, void* data) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    // Pointers cannot be saved, so the two commands are turned into IDs first; the base handler
    // then writes the ID fields.
    ai->currentCommandId = IdOf(ai->cursor.current);
    ai->lastEndCommandId = IdOf(ai->cursor.loopMarker);
    TaskType_CallBaseHandler(CarAI_Type, Serialize_GetSerializeEvent(), task, data);
}

// Returns null for -1, for a missing task and for a task that is not a patrol command.
PatrolPathCommand* CommandOf(int32_t id) {
    QTask* t = id != -1 ? LevelQTaskID_GetTask(id) : nullptr;
    return t != nullptr && TaskType_IsA(t->type, PatrolPathCommand_Type) ? reinterpret_cast<PatrolPathCommand*>(t)
                                                                        : nullptr;
}

void CarAI_OnDeSerialize(QTask* task, void* data) {
    CarAI* ai = reinterpret_cast<CarAI*>(task);
    // Starting the path fills the cursor, whose commands are replaced below. Setting started keeps
    // CarAI_OnRun from going back to the beginning.
    if (ai->routeId != -1) {
        PatrolPath_Start(&ai->cursor, ai->routeId, 0);
        ai->started = 1;
    }
    // Has to come before the base handler, which loads pathIndex and the node fields; a later
    // reset would wipe them. The search results are not among the saved fields, so PlanRoute
    // builds the route again from the loaded edge.
    ResetRoute(ai);
    TaskType_CallBaseHandler(CarAI_Type, Serialize_GetDeSerializeEvent(), task, data);
    DropChase(ai);
    if (ai->cursor.path != nullptr) {
        ai->cursor.current = CommandOf(ai->currentCommandId);
        ai->cursor.loopMarker = CommandOf(ai->lastEndCommandId);
    }
}

void CarAI_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = carai_params; }
void CarAI_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = carai_saved; }

// An event without a valid number is skipped silently, so the modules that own these events must
// have created them before CarAI_Register runs.
void CarAI_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(CarAI_Type, event, handler);
}

void CarAI_BuildLists() {
    struct Row {
        const char* name;
        int type;
        size_t offset;
    };
    // A row holds just a type and a byte offset, with no check by the compiler, so the type must
    // match the size and kind of the field.
    const Row rows[] = {
        {"Position", ParamType_GetObjectPos(), offsetof(CarAI, figure.placedPosition)},
        {"Orientation", ParamType_GetReal32x9(), offsetof(CarAI, figure.placedOrientation)},
        {"Driver Model", ParamType_GetString16(), offsetof(CarAI, figure.modelName)},
        {"Driving animation", ParamType_GetString32(), offsetof(CarAI, drivingAnimation)},
        {"Idle animation", ParamType_GetString32(), offsetof(CarAI, idleAnimation)},
        {"Death animation", ParamType_GetString32(), offsetof(CarAI, deathAnimation)},
        {"Driving expression", ParamType_GetVarString(), offsetof(CarAI, driving.source)},
        {"AI Type", ParamType_GetString32(), offsetof(CarAI, aiType)},
        {"Graph ID", ParamType_GetInt32(), offsetof(CarAI, graphId)},
        {"Route ID", ParamType_GetInt32(), offsetof(CarAI, routeId)},
    };
    carai_params = ParamList_Create(int(sizeof(rows) / sizeof(rows[0])));
    for (const Row& r : rows) ParamList_Add(carai_params, r.name, r.type, int(r.offset), CARAI_PARAM_FLAGS, nullptr);
    // State written to and read from a saved game. The command pointers appear as the IDs that
    // CarAI_OnSerialize fills in.
    const Row state[] = {
        {"nCurrentCommandQTaskID", ParamType_GetInt32(), offsetof(CarAI, currentCommandId)},
        {"nLastEndCommandQTaskID", ParamType_GetInt32(), offsetof(CarAI, lastEndCommandId)},
        {"isDead", ParamType_GetBool8(), offsetof(CarAI, isDead)},
        {"Damage", ParamType_GetReal32(), offsetof(CarAI, damage.damage)},
        {"Time", ParamType_GetInt32(), offsetof(CarAI, time)},
        {"CurrentPathIndex", ParamType_GetInt32(), offsetof(CarAI, pathIndex)},
        {"nCurrentStartNode", ParamType_GetInt32(), offsetof(CarAI, startNode)},
        {"nCurrentEdgeNode0", ParamType_GetInt32(), offsetof(CarAI, edgeNode0)},
        {"nCurrentEdgeNode1", ParamType_GetInt32(), offsetof(CarAI, edgeNode1)},
        {"nCurrentDestNode", ParamType_GetInt32(), offsetof(CarAI, destNode)},
        {"vCommandSetSpeed", ParamType_GetReal32(), offsetof(CarAI, commandSetSpeed)},
    };
    carai_saved = ParamList_Create(int(sizeof(state) / sizeof(state[0])));
    for (const Row& r : state) ParamList_Add(carai_saved, r.name, r.type, int(r.offset), CARAI_PARAM_FLAGS, nullptr);
}

}  // namespace

void CarAI_SpeedControl(float speedTarget, float forwardKmh, float realThrust, uint8_t stopRequest, float* thrust,
                        float* brake) {
    // Thrust is corrected from its real value by 0.01 per km/h of error and kept within 0 to 1;
    // the brake is either full or off. For a target of 20 and a real thrust of 0.3, a speed of 10
    // gives thrust 0.4 and no brake, while 24 gives 0.26 and full brake. At 22 the overspeed is
    // within the margin of 3, so the car just eases off.
    const float e = speedTarget - forwardKmh;
    *thrust = std::fmin(1.0f, std::fmax(0.0f, realThrust + e * CARAI_THRUST_GAIN));
    *brake = stopRequest != 0 || e < -CARAI_BRAKE_MARGIN ? 1.0f : 0.0f;
}

float CarAI_Steer(float heading, float thrust) {
    // The lock opposes the heading's sign and grows evenly up to ten degrees, where it reaches a
    // third; beyond that it jumps to full.
    float value = -heading * CARAI_STEER_GAIN;
    if (heading > CARAI_TEN_DEGREES) value = -1.0f;
    else if (heading < -CARAI_TEN_DEGREES) value = 1.0f;
    // More thrust means less lock: all of it at thrust 0, a fifth at thrust 1. A heading of 0.1 at
    // thrust 0.5 gives -0.191 * 0.6, about -0.115.
    return ((1.0f - thrust) * 0.8f + 0.2f) * value;
}

CarAI* CarAI_FromTask(QTask* task) {
    // The test for an undefined type lets this be called before CarAI is registered.
    if (task == nullptr || CarAI_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, CarAI_Type)) return nullptr;
    return reinterpret_cast<CarAI*>(task);
}

void CarAI_Register() {
    // The base type must already exist, and the new type number must be set before the handler
    // calls below, which all use it.
    CarAI_Type = TaskType_Create(0, int32_t(sizeof(CarAI)), "CarAI", EditBoneObj_GetTypeID());
    TaskType_SetFlags(CarAI_Type, 1);
    TaskType_SetHandler(CarAI_Type, QTASK_EVENT_CREATE, CarAI_OnCreate);
    TaskType_SetHandler(CarAI_Type, QTASK_EVENT_RUN, CarAI_OnRun);
    TaskType_SetHandler(CarAI_Type, QTASK_EVENT_DELETE, CarAI_OnDelete);
    TaskType_SetHandler(CarAI_Type, Param_GetParameterListEvent(), CarAI_GetParameterList);
    TaskType_SetHandler(CarAI_Type, Param_GetUpdateInternalDataEvent(), CarAI_OnUpdateInternalData);
    CarAI_SetHandlerIf(QTask_GetUpdateInternalDataAfterLoadEvent(), CarAI_OnAfterLoad);
    CarAI_SetHandlerIf(ObjMsg_GetWeaponHitEvent(), CarAI_OnWeaponHit);
    CarAI_SetHandlerIf(ObjMsg_GetWeaponCollisionEvaluateEvent(), ObjMsg_CollideUnlessListed);
    CarAI_SetHandlerIf(DynCubeObjRegister_Event, CarAI_OnDynCubeObjRegister);
    CarAI_SetHandlerIf(UpdateAttachment_Event, CarAI_OnUpdateAttachment);
    CarAI_SetHandlerIf(QTask_GetRegisterLevelScriptSymbolsEvent(), CarAI_OnRegisterSymbols);
    CarAI_SetHandlerIf(QTask_GetRemoveLevelScriptSymbolsEvent(), CarAI_OnRemoveSymbols);
    CarAI_SetHandlerIf(Serialize_GetSerializeParameterListEvent(), CarAI_GetSavedList);
    CarAI_SetHandlerIf(Serialize_GetSerializeEvent(), CarAI_OnSerialize);
    CarAI_SetHandlerIf(Serialize_GetDeSerializeEvent(), CarAI_OnDeSerialize);
    TaskType_SetAllowSaveAll(CarAI_Type);
    CarAI_BuildLists();
}

void CarAI_Unregister() {
    ParamList_Free(carai_params);
    carai_params = nullptr;
    ParamList_Free(carai_saved);
    carai_saved = nullptr;
    TaskType_DeleteAndClear(&CarAI_Type);
}
