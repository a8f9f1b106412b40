// Spawn areas and spawn points: the two level object types, the choice of the
// point of a granted spawn, the lookup by number and the stage rule.
#include "net/spawnarea.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "core/list.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/computerhilight.h"
#include "game/computerobject.h"
#include "game/game.h"
#include "script/script_symbols.h"
#include "world/editorobj.h"
#include "world/tagitem.h"
#include "game/netmission.h"

// Keeps the spawn areas and spawn points of a level and answers which point of an area to use
// next, which point has a given number, and which areas count for a team at the current objective.
// Points are children of areas, areas of objectives and objectives of the mission, and the code
// walks these links up and down. The mission is reached through the current area, so without one
// the stage and objective lookups find nothing. Creation sets defaults; the update-internal-data
// handlers then derive headings, numbers and boxes from the parameters.
uint16_t SpawnArea_Type = QTASK_TYPE_UNDEFINED;
uint16_t SpawnPoint_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SPAWN_PARAM_FLAGS = 7;  // editable and saved
constexpr float SPAWNAREA_DEFAULT_DIMENSION = 4096.0f;
// The stage rule looks only at order numbers 1 to 3; an area under an objective numbered 4 never
// counts there, though SpawnArea_GetObjectiveAreas can still return it.
constexpr int32_t SPAWN_OBJECTIVE_COUNT = 3;
constexpr float SPAWN_HALF_PI = 1.57079632679489661923f;

// One node of the spawn-point list (creation order).
struct SpawnPointNode {
    // Must stay the first member: the list hands back ListNode pointers, which are cast to
    // SpawnPointNode and, on unregistering, freed as the whole block.
    ListNode node;
    SpawnPoint* point;
};

ListHeader spawn_points;
bool spawn_listReady;
int32_t spawn_pointCounter;
// Starts at 1 so that a lastUsed of 0, set on creation, ranks below every stamp given out from
// here.
uint32_t spawn_stampCounter = 1;
int32_t spawn_areaCounter[2] = {1, 1};  // team 0, every other team value
SpawnArea* spawn_current;
ParamList* spawn_pointParams;
ParamList* spawn_areaParams;

// Sets the list up on first use, so it can be walked or extended before SpawnPoint_Register has
// run.
ListHeader* Spawn_PointList() {
    if (!spawn_listReady) {
        List_Init(&spawn_points);
        spawn_listReady = true;
    }
    return &spawn_points;
}

SpawnPointNode* Spawn_NodeOf(SpawnPoint* point) {
    LIST_FOREACH(n, Spawn_PointList()) {
        SpawnPointNode* node = reinterpret_cast<SpawnPointNode*>(n);
        if (node->point == point) return node;
    }
    return nullptr;
}

// --- SpawnPoint ---------------------------------------------------------------------------

void SpawnPoint_Create(QTask* task, void* data) {
    TaskType_CallBaseHandler(SpawnPoint_Type, QTASK_EVENT_CREATE, task, data);
    SpawnPoint* point = reinterpret_cast<SpawnPoint*>(task);
    // Numbers follow creation order: the first three points get 0, 1 and 2. Deleting point 1 does
    // not free its number, so the next one gets 3.
    point->number = spawn_pointCounter++;
    point->Position = Vec3d{0.0, 0.0, 0.0};
    point->Gamma = 0.0f;
    point->lastUsed = 0;
    SpawnPointNode* node = static_cast<SpawnPointNode*>(Mem_Alloc(alignof(SpawnPointNode), sizeof(SpawnPointNode)));
    if (node == nullptr) {
        PC_Fatal("Unable to allocate memory for node");
    }
    node->point = point;
    List_AddTail(&node->node, Spawn_PointList());
}

// Delete: the node leaves the list. When the level's last point goes the
// numbering starts again at 0, so a reloaded level numbers its points as the
// other end of the game does.
void SpawnPoint_Delete(QTask* task, void* data) {
    if (SpawnPointNode* node = Spawn_NodeOf(reinterpret_cast<SpawnPoint*>(task))) {
        List_Remove(&node->node);
        Mem_Free(node);
    }
    if (List_IsEmpty(Spawn_PointList())) spawn_pointCounter = 0;
    TaskType_CallBaseHandler(SpawnPoint_Type, QTASK_EVENT_DELETE, task, data);
}

void SpawnPoint_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = spawn_pointParams; }

// The objective a spawn point's heading looks for: its area's parent's order number (0: none).
int32_t SpawnPoint_ObjectiveNumber(QTask* task) { return SpawnArea_GetObjective(SpawnArea_FromTask(task->parent)); }

/*
SpawnPoint_UpdateInternalData: the heading faces the map computer's
highlight of the objective: the only one, or with two or more the first or
the last of the others by one step of the game's random generator. A point
on its target, or without any highlight of its objective (or outside an
objective's area), faces -pi/2 (the heading of the zero direction).
*/
void SpawnPoint_UpdateInternalData(QTask* task, void*) {
    SpawnPoint* point = reinterpret_cast<SpawnPoint*>(task);
    const int32_t objective = SpawnPoint_ObjectiveNumber(task);
    Vec3d first = point->Position;
    Vec3d second = point->Position;
    const int32_t count = objective > 0 ? ComputerHilight_GetPositionsById(&first, &second, objective) : 0;
    // Drawn for every point, even when there is no highlight or just one to choose from. Moving
    // the draw into the branch would shift the random sequence for all later users of this
    // generator.
    const uint32_t bit = Random_Next(Game_GetLevelRandom()) & 1u;
    Vec3d target = point->Position;
    if (count == 1 || (count >= 2 && bit == 1u)) {
        target = first;
    } else if (count >= 2) {
        target = second;
    }
    Vec3 d{float(target.x - point->Position.x), float(target.y - point->Position.y),
           float(target.z - point->Position.z)};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Guards the division: a zero or non-finite length gives the zero direction instead of
    // infinities or NaN.
    if (length > 0.0f && std::isfinite(length)) {
        d = Vec3{d.x / length, d.y / length, d.z / length};
    } else {
        d = Vec3{0.0f, 0.0f, 0.0f};
    }
    float yaw = 0.0f;
    float pitch = 0.0f;
    Vec3_ToYawPitch(d, &yaw, &pitch);
    // A yaw of pi/2 is stored as 0. The pitch is computed along with it but has no use here.
    point->Gamma = yaw - SPAWN_HALF_PI;
}

// --- SpawnArea ----------------------------------------------------------------------------

void SpawnArea_Create(QTask* task, void* data) {
    TaskType_CallBaseHandler(SpawnArea_Type, QTASK_EVENT_CREATE, task, data);
    SpawnArea* area = reinterpret_cast<SpawnArea*>(task);
    area->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&area->orientation);
    for (float& d : area->dimensions) d = SPAWNAREA_DEFAULT_DIMENSION;
    for (float& h : area->half) h = SPAWNAREA_DEFAULT_DIMENSION * 0.5f;
    area->cameraPosition = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&area->cameraOrientation);
    area->team = -1;
    area->number = 0;
    area->boxMin = area->boxMax = Vec3d{0.0, 0.0, 0.0};
    // Only an area created while none is current takes the role, and it keeps it until it is
    // deleted or SpawnArea_SetCurrent names another.
    if (spawn_current == nullptr) spawn_current = area;
}

void SpawnArea_Delete(QTask* task, void* data) {
    if (spawn_current == reinterpret_cast<SpawnArea*>(task)) spawn_current = nullptr;
    TaskType_CallBaseHandler(SpawnArea_Type, QTASK_EVENT_DELETE, task, data);
}

void SpawnArea_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = spawn_areaParams; }

/*
SpawnArea_UpdateInternalData: the number within the team, the half extents
and the world bounding box over the eight rotated corners.
*/
void SpawnArea_UpdateInternalData(QTask* task, void*) {
    SpawnArea* area = reinterpret_cast<SpawnArea*>(task);
    // A reference, so the increment stays in the table. From fresh counters, areas updated in the
    // order team 1, team 0, team 1 get the numbers 1, 1 and 2. Each run takes a new number, so
    // SpawnArea_ResetAreaCounters has to come before a level's areas are numbered from 1 again.
    int32_t& counter = spawn_areaCounter[area->team == 0 ? 0 : 1];
    area->number = counter++;
    for (int axis = 0; axis < 3; axis++) area->half[axis] = area->dimensions[axis] * 0.5f;
    Vec3d lo{DBL_MAX, DBL_MAX, DBL_MAX};
    Vec3d hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    const Matrix33& m = area->orientation;
    for (int k = 0; k < 8; k++) {
        // The three low bits of k choose the signs: k = 5 has bits 1 and 4 set and gives the
        // corner -x, +y, -z.
        const double cx = (k & 1) ? -double(area->half[0]) : double(area->half[0]);
        const double cy = (k & 2) ? -double(area->half[1]) : double(area->half[1]);
        const double cz = (k & 4) ? -double(area->half[2]) : double(area->half[2]);
        // The matrix is applied row by row, from the area's frame to the world; SpawnArea_Contains
        // uses the same elements by column to go back.
        const Vec3d w{area->position.x + double(m.m[0]) * cx + double(m.m[1]) * cy + double(m.m[2]) * cz,
                      area->position.y + double(m.m[3]) * cx + double(m.m[4]) * cy + double(m.m[5]) * cz,
                      area->position.z + double(m.m[6]) * cx + double(m.m[7]) * cy + double(m.m[8]) * cz};
        lo = Vec3d{std::fmin(lo.x, w.x), std::fmin(lo.y, w.y), std::fmin(lo.z, w.z)};
        hi = Vec3d{std::fmax(hi.x, w.x), std::fmax(hi.y, w.y), std::fmax(hi.z, w.z)};
    }
    // An unturned area at x = 100 with a half extent of 2048 reaches from -1948 to 2148 in x. A
    // turned area gets a box that encloses it, so being inside the box does not prove being inside
    // the area.
    area->boxMin = lo;
    area->boxMax = hi;
}

// The objective's order number; 0 for a task that is no objective.
int32_t Spawn_OrderNumber(QTask* objective) {
    // The type is tested before the cast, because an area's parent may be any task. The 0 stays
    // apart from the order numbers the stage rule uses, which start at 1.
    if (objective == nullptr || Network_Objective_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(objective->type, Network_Objective_Type)) {
        return 0;
    }
    return reinterpret_cast<Network_Objective*>(objective)->orderNumber;
}

// The multiplayer mission the spawn areas belong to: the current area's objective's parent.
QTask* Spawn_Mission() {
    if (spawn_current == nullptr) return nullptr;
    QTask* objective = spawn_current->task.parent;
    return objective != nullptr ? objective->parent : nullptr;
}

// The first objective child of the mission with that order number.
QTask* Spawn_FindObjective(QTask* mission, int32_t order) {
    if (mission == nullptr || Network_Objective_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    for (QTask* child = Task_GetFirstChild(mission); child != nullptr; child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, Network_Objective_Type) && Spawn_OrderNumber(child) == order) return child;
    }
    return nullptr;
}

// The team that defends the mission: the other of the attacking team; -1 while none attacks.
int32_t Spawn_DefendingTeam() {
    const int32_t attacking = NetworkMission_GetAttackingTeam();
    return attacking == 0 || attacking == 1 ? 1 - attacking : -1;
}

/*
Spawn_ForEachCounting: calls `visit` for every area that counts for team t
at the current stage, until it answers true; true when one did.
*/
template <typename Visit>
bool Spawn_ForEachCounting(int32_t team, Visit visit) {
    QTask* mission = Spawn_Mission();
    if (mission == nullptr) return false;
    // The test for team >= 0 is needed because Spawn_DefendingTeam returns -1 while none attacks:
    // without it a query for every team (-1) would then pass as the defenders and skip the stage
    // limit.
    const bool defending = team >= 0 && team == Spawn_DefendingTeam();
    const int32_t current = NetMission_GetCurrentObjective();
    for (int32_t i = 1; i <= SPAWN_OBJECTIVE_COUNT; i++) {
        QTask* objective = Spawn_FindObjective(mission, i);
        // With objective 2 current, the defenders' areas count under objectives 1 to 3, any other
        // team's under 1 and 2 only. A missing order number is skipped, so a gap does not end the
        // search.
        if (objective == nullptr || (!defending && i > current)) continue;
        for (QTask* child = Task_GetFirstChild(objective); child != nullptr; child = Task_GetNextSibling(child)) {
            SpawnArea* area = SpawnArea_FromTask(child);
            if (area == nullptr || (team != -1 && area->team != team)) continue;
            if (visit(area)) return true;
        }
    }
    return false;
}

}  // namespace

// --- Operations ---------------------------------------------------------------------------

SpawnArea* SpawnArea_FromTask(QTask* task) {
    // Accepts null and tasks of other types, so callers can pass a child or parent without
    // checking it first.
    if (task == nullptr || SpawnArea_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SpawnArea_Type)) {
        return nullptr;
    }
    return reinterpret_cast<SpawnArea*>(task);
}

SpawnPoint* SpawnPoint_FromTask(QTask* task) {
    if (task == nullptr || SpawnPoint_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SpawnPoint_Type)) {
        return nullptr;
    }
    return reinterpret_cast<SpawnPoint*>(task);
}

// Picks the point whose last use lies furthest back but does not record the choice; the caller has
// to call SpawnPoint_MarkUsed, or the same point comes up again. The result is null for an area
// without points.
SpawnPoint* SpawnArea_ChooseSpawnPoint(SpawnArea* area) {
    if (area == nullptr) return nullptr;
    SpawnPoint* best = nullptr;
    for (QTask* child = Task_GetFirstChild(&area->task); child != nullptr; child = Task_GetNextSibling(child)) {
        SpawnPoint* point = SpawnPoint_FromTask(child);
        // The strict comparison keeps the earlier child on a tie. Three unused points A, B and C
        // all hold 0, so A is taken; once marked it holds a higher stamp and B is next, then C,
        // then A again.
        if (point != nullptr && (best == nullptr || point->lastUsed < best->lastUsed)) best = point;
    }
    return best;
}

void SpawnPoint_MarkUsed(SpawnPoint* point) {
    if (point == nullptr) return;
    point->lastUsed = spawn_stampCounter++;
}

int32_t SpawnArea_GetTeam(const SpawnArea* area) { return area != nullptr ? area->team : -1; }

int32_t SpawnArea_GetObjective(const SpawnArea* area) {
    return area != nullptr ? Spawn_OrderNumber(area->task.parent) : 0;
}

// Leaves the list alone. Called while points remain, it lets new ones repeat their numbers, and
// SpawnPoint_FindByNumber then returns the older.
void SpawnPoint_ResetCounter() { spawn_pointCounter = 0; }

void SpawnArea_ResetAreaCounters() {
    spawn_areaCounter[0] = 1;
    spawn_areaCounter[1] = 1;
}

SpawnPoint* SpawnPoint_FindByNumber(int32_t number) {
    LIST_FOREACH(n, Spawn_PointList()) {
        SpawnPoint* point = reinterpret_cast<SpawnPointNode*>(n)->point;
        if (point->number == number) return point;
    }
    return nullptr;
}

// Either output may be null when it is not wanted; a null point leaves both untouched.
void SpawnPoint_GetPosition(const SpawnPoint* point, Vec3d* position, float* heading) {
    if (point == nullptr) return;
    if (position != nullptr) *position = point->Position;
    if (heading != nullptr) *heading = point->Gamma;
}

SpawnArea* SpawnArea_GetCurrent() { return spawn_current; }
void SpawnArea_SetCurrent(SpawnArea* area) { spawn_current = area; }

/*
SpawnArea_Contains: the offset from the centre turned into the box's frame
(each component rounded to a 32-bit real) within the half extents; the faces
belong to the box.
*/
int SpawnArea_Contains(const SpawnArea* area, const Vec3d* point) {
    if (area == nullptr || point == nullptr) return 0;
    const Vec3d d{point->x - area->position.x, point->y - area->position.y, point->z - area->position.z};
    const Matrix33& m = area->orientation;
    for (int axis = 0; axis < 3; axis++) {
        // Multiplying by the columns applies the transpose, which undoes the turn only while the
        // orientation is a pure rotation.
        const float local =
            float(double(m.m[axis]) * d.x + double(m.m[3 + axis]) * d.y + double(m.m[6 + axis]) * d.z);
        // Written as a negated <= so that a NaN component counts as outside. With a half extent of
        // 2048, an offset of 2048 is inside and 2049 is not.
        if (!(std::fabs(local) <= area->half[axis])) return 0;
    }
    return 1;
}

int SpawnArea_IsInside(int32_t team, const Vec3d* point) {
    if (point == nullptr) return 0;
    return Spawn_ForEachCounting(team, [point](SpawnArea* area) { return SpawnArea_Contains(area, point) != 0; })
               ? 1
               : 0;
}

/*
SpawnArea_ForEachOfTeam: each counting area's mark on the map computer at
its centre, unturned, as large as (hx + hy) / 2: a yellow box; the caller's
record is left as it was.
*/
void SpawnArea_ForEachOfTeam(ComputerObjectDrawInfo* info, int32_t team) {
    if (info == nullptr) return;
    Matrix33 unturned;
    Matrix_SetIdentity(&unturned);
    Spawn_ForEachCounting(team, [info, &unturned](SpawnArea* area) {
        ComputerObject_DrawCameraCone(info, area->position, unturned, (area->half[0] + area->half[1]) * 0.5f,
                                      MARKER_BOX, MARKER_COLOR_YELLOW);
        // False keeps the walk going, so every counting area is drawn.
        return false;
    });
}

// Takes no account of the current stage, unlike SpawnArea_IsInside. At most max areas are written,
// in child order; further matches are dropped without a sign in the result.
int32_t SpawnArea_GetObjectiveAreas(int32_t objective, int32_t team, SpawnArea** out, int32_t max) {
    QTask* found = Spawn_FindObjective(Spawn_Mission(), objective);
    int32_t n = 0;
    if (found == nullptr || out == nullptr) return 0;
    for (QTask* child = Task_GetFirstChild(found); child != nullptr && n < max; child = Task_GetNextSibling(child)) {
        SpawnArea* area = SpawnArea_FromTask(child);
        if (area != nullptr && (team == -1 || area->team == team)) out[n++] = area;
    }
    return n;
}

int SpawnArea_GetObjectivePosition(int32_t objective, int32_t team, Vec3d* out) {
    QTask* found = Spawn_FindObjective(Spawn_Mission(), objective);
    if (found == nullptr) return 0;
    for (QTask* child = Task_GetFirstChild(found); child != nullptr; child = Task_GetNextSibling(child)) {
        SpawnArea* area = SpawnArea_FromTask(child);
        // Compared exactly: here -1 matches only areas whose team is -1, not every area as in
        // SpawnArea_GetObjectiveAreas.
        if (area == nullptr || area->team != team) continue;
        for (QTask* p = Task_GetFirstChild(child); p != nullptr; p = Task_GetNextSibling(p)) {
            if (SpawnPoint* point = SpawnPoint_FromTask(p)) {
                if (out != nullptr) *out = point->Position;
                return 1;
            }
        }
        // Only the team's first area is considered; when it has no point the answer is 0 without
        // trying the next area.
        return 0;
    }
    return 0;
}

// --- Registration -------------------------------------------------------------------------

void SpawnPoint_Register() {
    SpawnPoint_Type = TaskType_Create(0, int32_t(sizeof(SpawnPoint)), "SpawnPoint", QTask_GetTypeID());
    const uint16_t t = SpawnPoint_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SpawnPoint_Create);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SpawnPoint_Delete);
    TaskType_SetAllowSaveAll(t);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SpawnPoint_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SpawnPoint_UpdateInternalData);
    // A spawn point follows nothing it is attached to.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, UpdateAttachment_Event, QTask_Nothing);
    spawn_pointParams = ParamList_Create(2);
    ParamList_Add(spawn_pointParams, "Position", ParamType_GetObjectPos(), int(offsetof(SpawnPoint, Position)),
                  SPAWN_PARAM_FLAGS, nullptr);
    ParamList_Add(spawn_pointParams, "Gamma", ParamType_GetAngle(), int(offsetof(SpawnPoint, Gamma)),
                  SPAWN_PARAM_FLAGS, nullptr);
    Spawn_PointList();
    spawn_pointCounter = 0;
    Script_RegisterIntConstant("TASKTYPE_SPAWNPOINT", SpawnPoint_Type);
}

void SpawnArea_Register() {
    // The parent is settled at this moment: EditorRigidObj_Type has to be registered earlier for
    // an area to inherit from it, otherwise the plain task type is used.
    const uint16_t parent = EditorRigidObj_Type != QTASK_TYPE_UNDEFINED ? EditorRigidObj_Type : QTask_GetTypeID();
    SpawnArea_Type = TaskType_Create(0, int32_t(sizeof(SpawnArea)), "SpawnArea", parent);
    const uint16_t t = SpawnArea_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SpawnArea_Create);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SpawnArea_Delete);
    TaskType_SetAllowSaveAll(t);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SpawnArea_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SpawnArea_UpdateInternalData);
    struct Row {
        const char* name;
        int type;
        size_t offset;
    };
    // The derived fields (number, half extents, box) are not listed, as
    // SpawnArea_UpdateInternalData works them out from these.
    const Row rows[] = {
        {"Position", ParamType_GetObjectPos(), offsetof(SpawnArea, position)},
        {"Orientation", ParamType_GetReal32x9(), offsetof(SpawnArea, orientation)},
        {"Dimentions", ParamType_GetReal32x3(), offsetof(SpawnArea, dimensions)},
        {"Camera Position", ParamType_GetObjectPos(), offsetof(SpawnArea, cameraPosition)},
        {"Camera Orientation", ParamType_GetReal32x9(), offsetof(SpawnArea, cameraOrientation)},
        {"Team", ParamType_GetInt32(), offsetof(SpawnArea, team)},
    };
    spawn_areaParams = ParamList_Create(int(sizeof(rows) / sizeof(rows[0])));
    for (const Row& r : rows) ParamList_Add(spawn_areaParams, r.name, r.type, int(r.offset), SPAWN_PARAM_FLAGS, nullptr);
    spawn_current = nullptr;
    Script_RegisterIntConstant("TASKTYPE_SPAWNAREA", SpawnArea_Type);
}

void SpawnPoint_Unregister() {
    Script_RemoveSymbol("TASKTYPE_SPAWNPOINT");
    while (ListNode* n = List_IsEmpty(Spawn_PointList()) ? nullptr : List_RemHead(Spawn_PointList())) Mem_Free(n);
    // The pointer is set to null after freeing, so a second call does not free the parameter list
    // twice.
    if (spawn_pointParams != nullptr) {
        ParamList_Free(spawn_pointParams);
        spawn_pointParams = nullptr;
    }
    TaskType_DeleteAndClear(&SpawnPoint_Type);
}

void SpawnArea_Unregister() {
    Script_RemoveSymbol("TASKTYPE_SPAWNAREA");
    spawn_current = nullptr;
    if (spawn_areaParams != nullptr) {
        ParamList_Free(spawn_areaParams);
        spawn_areaParams = nullptr;
    }
    TaskType_DeleteAndClear(&SpawnArea_Type);
}
