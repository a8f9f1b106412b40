// Glass panes, their shard bursts and the level's glass container.
#include "objects/glass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/aidetection.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "objects/levelobjects.h"
#include "render/d3dmesh.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/trianglequery.h"
#include "world/objmessages.h"
#include "world/physicsobj.h"
#include "world/worldquery.h"

// Breaks glass panes in two stages. A hit handler marks the pane broken and starts a burst; on the
// container's next Run the pane receives GlassRun and leaves the world. The burst is a task of its
// own that cuts the pane's mesh into shards, then moves, spins and fades them until its life runs
// out. Saved games hold one script line per pane, keyed by its place in the level; reading runs
// those lines into a table that is applied when loading is done. The container must be registered
// before the panes, because it creates the event they handle.
uint16_t GlassContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t GlassRun_Event = QTASK_EVENT_UNDEFINED;
uint16_t GlassShatter_Type = QTASK_TYPE_UNDEFINED;
uint16_t Glass_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Blasts send ExplosionHit to the members of this registry.
constexpr int GLASS_TARGET_REGISTRY = 0;
// Has to agree with the handlers that read and write the network item: both touch a single byte.
constexpr int32_t GLASS_ITEM_DATA_SIZE = 1;
constexpr float GLASS_THRESHOLD_BASE = 0.75f;
// Shards: 0.1 m beside the hit, growing to 1.2 m from 1.25 m away.
constexpr float GLASS_FINEST = 409.6f;
// Added to the finest length in proportion to the distance, so the longest edge allowed is 409.6 +
// 4505.6 = 4915.2 units.
constexpr float GLASS_COARSER = 4505.6f;
constexpr float GLASS_NEAR_RANGE = 5120.0f;
// The length, in units per step, of the push that drives a shard away from the hit.
constexpr float GLASS_SHOT_STRENGTH = 10.0f;
constexpr float GLASS_SHARD_GREY = 0.7f;
// The full width of the random speed per axis, in units per second. Centred on 0 it gives -2048 to
// 2048, or about 68 units either way per step.
constexpr float GLASS_SPREAD = 4096.0f;
constexpr float GLASS_STEPS_PER_SECOND = 30.0f;
// 9.8 m/s squared in units per step per step.
constexpr float GLASS_GRAVITY = 44.600887f;
constexpr float GLASS_FADE = 0.033333335f;
// A triangle is cut at most this deep (the halves of a cut may shrink slowly).
constexpr int GLASS_MAX_DEPTH = 200;
const char* const GLASS_SOUNDS[3] = {"glass_crush_1", "glass_crush_2", "glass_crush_3"};

// Drives the cuts, the shard speeds and the tumble table. It is separate from the level's
// generator, so the number of shards a pane yields does not shift the level's own random sequence.
RandomState shatter_random;
Matrix33 shatter_tumble[GLASS_TUMBLE_STEPS];
int32_t shatter_lastSound = -1;
int32_t shatter_soundCount = 0;

// The container's tables: one container at a time.
QTask* glass_container = nullptr;
std::vector<QTask*> glass_panes;
// Keys need not be unique: of two panes with the same key the later one holds the entry, while
// glass_panes lists both.
std::unordered_map<std::string, QTask*> glass_keys;
std::unordered_map<std::string, int32_t> glass_saved;  // key -> state + 1

Glass* Glass_Of(QTask* task) {
    return task != nullptr && Glass_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Glass_Type)
               ? reinterpret_cast<Glass*>(task)
               : nullptr;
}
ModelObj& Glass_Model(Glass* g) { return g->magic.rigid.model; }

// Turns a vector from the object's frame into the world's. Mat_MulT uses the transpose, which for
// a rotation is the inverse, and so goes from the world back to the object.
Vec3 Mat_Mul(const Matrix33& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}
Vec3 Mat_MulT(const Matrix33& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
            m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}
// The subtraction is done in doubles and only the difference is narrowed to float. Narrowing the
// world positions first would lose precision far from the origin.
Vec3 Delta(const Vec3d& a, const Vec3d& b) { return {float(a.x - b.x), float(a.y - b.y), float(a.z - b.z)}; }
float Length(const Vec3& v) { return std::sqrt(Vec3_Dot(v, v)); }
Vec3 Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

const Mesh* Glass_FirstMesh(const VirModel* model) {
    if (model == nullptr || model->levelCount <= 0 || model->levels[0] == nullptr) return nullptr;
    return model->levels[0]->mesh;
}

// --- Subdivision -------------------------------------------------------------------------------

// The distance from I to the edge P-Q: its ends, or the foot of the perpendicular strictly inside it.
float Glass_EdgeDistance(const Vec3& i, const Vec3& p, const Vec3& q) {
    float best = std::min(Length(Vec3_Sub(i, p)), Length(Vec3_Sub(i, q)));
    const Vec3 e = Vec3_Sub(q, p);
    const float ee = Vec3_Dot(e, e);
    // An edge of zero length has no direction to project on; the distance to its ends stands and
    // the division by zero is avoided.
    if (ee > 0.0f) {
        const float t = Vec3_Dot(Vec3_Sub(i, p), e) / ee;
        if (t > 0.0f && t < 1.0f) best = std::min(best, Length(Vec3_Sub(i, Add(p, Scale(e, t)))));
    }
    return best;
}

// Maps a distance to 0 at the refinement centre and 1 from 5120 units on; 2560 units give 0.5.
float Glass_Factor(float distance) { return std::clamp(distance / GLASS_NEAR_RANGE, 0.0f, 1.0f); }

// 1 when the refinement centre, projected along the impact normal's largest axis, lies in the triangle.
bool Glass_CentreInside(const GlassBurstSettings& s, const Vec3& a, const Vec3& b, const Vec3& c) {
    const float n[3] = {std::fabs(s.impactNormal.x), std::fabs(s.impactNormal.y), std::fabs(s.impactNormal.z)};
    // On a tie the earlier axis is kept. A zero normal, as from a hit without a trace, therefore
    // drops x and tests in the y-z plane.
    int drop = 0;
    if (n[1] > n[drop]) drop = 1;
    if (n[2] > n[drop]) drop = 2;
    const int u = drop == 0 ? 1 : 0, v = drop == 2 ? 1 : 2;
    auto at = [](const Vec3& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); };
    const float x0 = at(b, u) - at(a, u), y0 = at(b, v) - at(a, v);
    const float x1 = at(c, u) - at(a, u), y1 = at(c, v) - at(a, v);
    const float x2 = at(s.refineCentre, u) - at(a, u), y2 = at(s.refineCentre, v) - at(a, v);
    // Twice the signed area of the projected triangle. It is 0 for a triangle without area or seen
    // edge-on, which then counts as not containing the centre.
    const float det = x0 * y1 - y0 * x1;
    if (det == 0.0f) return false;
    // The weights of B and C for the point. It lies inside when both are at least 0 and their sum
    // is at most 1, so a centre exactly on an edge counts as inside.
    const float bu = (x2 * y1 - y2 * x1) / det, bv = (x0 * y2 - y0 * x2) / det;
    return bu >= 0.0f && bv >= 0.0f && bu + bv <= 1.0f;
}

void Glass_MakeShard(GlassShardSet* set, const GlassBurstSettings& s, const Vec3& a, const Vec3& b, const Vec3& c,
                     float smallestFactor, RandomState* random) {
    // A full set drops further shards silently; the arrays have a fixed size.
    if (set->count >= GLASS_MAX_SHARDS) return;
    const int32_t i = set->count++;
    GlassShard& sh = set->shards[i];
    for (int k = 0; k < 3; k++) sh.colour[k] = sh.colourCopy[k] = GLASS_SHARD_GREY;
    sh.corners[0] = a;
    sh.corners[1] = b;
    sh.corners[2] = c;
    sh.centre = Scale(Add(Add(a, b), c), 1.0f / 3.0f);
    // Picks the spin: the nearer to the hit, the higher the index and the wider the turns in the
    // table. With a random fraction of 0.5, factor 0 gives 1.5 * 15 = 22 and factor 1 gives 0.5 *
    // 15 = 7, before the clamp.
    sh.tumble = std::clamp(int32_t(((1.0f - smallestFactor) + float(Random_Fraction(random))) * 15.0f), 0,
                           GLASS_TUMBLE_STEPS - 1);
    Vec3 push{0.0f, 0.0f, 0.0f};
    const Vec3 away = Vec3_Sub(sh.centre, s.velocityCentre);
    const float len = Length(away);
    // Scaling by strength / len gives the push the same length at any distance. A shard whose
    // centre lies exactly on the velocity centre has no direction and keeps just the random part
    // below.
    if (s.strength > 0.0f && len > 0.0f) push = Scale(away, s.strength / len);
    push.x += (float(Random_Fraction(random)) * GLASS_SPREAD - GLASS_SPREAD * 0.5f) / GLASS_STEPS_PER_SECOND;
    push.y += (float(Random_Fraction(random)) * GLASS_SPREAD - GLASS_SPREAD * 0.5f) / GLASS_STEPS_PER_SECOND;
    push.z += (float(Random_Fraction(random)) * GLASS_SPREAD - GLASS_SPREAD * 0.5f) / GLASS_STEPS_PER_SECOND;
    sh.velocity = push;
    sh.active = 1;
    // The cross product is taken in the opposite order to the facing test, so the normals point
    // against the blow, towards the side it came from.
    const Vec3 n = Vec3_Cross(Vec3_Sub(c, a), Vec3_Sub(b, a));
    const float nl = Length(n);
    // A sliver without area has no normal of its own and gets the third axis, which avoids a
    // division by zero.
    set->normals[i] = nl > 0.0f ? Scale(n, 1.0f / nl) : Vec3{0.0f, 0.0f, 1.0f};
    set->brightness[i] = 1.0f;
    PolyListPolygon& p = set->polygons[i];
    std::memset(&p, 0, sizeof(p));
    for (int k = 0; k < 3; k++) {
        // The polygon points into the shard it draws: moving the corners later moves what is drawn
        // with no copying. For that reason a filled set must not be copied or moved in memory.
        p.positions[k] = &sh.corners[k].x;
        p.colours[k] = sh.colour;
        p.alpha[k] = 1.0f;
    }
}

// Cuts a triangle in two across its longest edge until its edges are short enough for their
// distance from the hit, then turns each piece into a shard.
void Glass_Subdivide(GlassShardSet* set, const GlassBurstSettings& s, const Vec3& a, const Vec3& b, const Vec3& c,
                     RandomState* random, int depth) {
    // Past the last shard every triangle is dropped: no need to cut it.
    if (set->count >= GLASS_MAX_SHARDS) return;
    const float ab = Length(Vec3_Sub(b, a)), bc = Length(Vec3_Sub(c, b)), ca = Length(Vec3_Sub(a, c));
    // A NaN or infinite corner would spoil the length comparisons below or drive the recursion to
    // its depth limit, so such a triangle is dropped.
    if (!std::isfinite(ab) || !std::isfinite(bc) || !std::isfinite(ca)) return;
    float fab = 0.0f, fbc = 0.0f, fca = 0.0f;
    // With the centre inside, the three factors stay 0 and every edge is held to the finest
    // length, even when the edges themselves are far from the hit.
    if (!Glass_CentreInside(s, a, b, c)) {
        fab = Glass_Factor(Glass_EdgeDistance(s.refineCentre, a, b));
        fbc = Glass_Factor(Glass_EdgeDistance(s.refineCentre, b, c));
        fca = Glass_Factor(Glass_EdgeDistance(s.refineCentre, c, a));
    }
    // The factors are paired one edge round: AB is limited by the distance of CA, BC by that of
    // AB, CA by that of BC. A factor of 0.5 allows 409.6 + 2252.8 = 2662.4 units.
    const float allowAB = GLASS_FINEST + GLASS_COARSER * fca;
    const float allowBC = GLASS_FINEST + GLASS_COARSER * fab;
    const float allowCA = GLASS_FINEST + GLASS_COARSER * fbc;
    // One edge over its limit is enough to cut. Each cut takes two draws from the generator, the
    // first thrown away, so removing it would change every later burst. At the depth limit a piece
    // becomes a shard whatever its size.
    if ((ab > allowAB || bc > allowBC || ca > allowCA) && depth < GLASS_MAX_DEPTH) {
        (void)Random_Next(random);
        // P-Q becomes the longest edge and R the corner opposite. The three are rotated and not
        // swapped, which keeps the winding; on equal lengths the earlier edge stays.
        const Vec3 *p = &a, *q = &b, *r = &c;
        float longest = ab;
        if (bc > longest) {
            p = &b, q = &c, r = &a;
            longest = bc;
        }
        if (ca > longest) {
            p = &c, q = &a, r = &b;
            longest = ca;
        }
        const float rp = Length(Vec3_Sub(*r, *p)), qr = Length(Vec3_Sub(*q, *r));
        // Places the cut on P-Q, nearer the end that R is close to. For a longest edge of 1000 and
        // R 400 from P, t lies from 0.4 to 0.5; with R 400 from Q instead, from 0.5 to 0.6. The
        // divisor exceeds 409.6 here, since some edge was over its limit.
        float t;
        if (rp < qr) {
            t = std::min(rp / longest, 0.5f) + 0.1f * float(Random_Fraction(random));
        } else {
            t = std::max(1.0f - qr / longest, 0.5f) - 0.1f * float(Random_Fraction(random));
        }
        const Vec3 m = Add(*p, Scale(Vec3_Sub(*q, *p), t));
        const Vec3 P = *p, Q = *q, R = *r;
        // Both halves keep the winding of the whole, so the normals of the shards agree. The order
        // counts as well: once the set is full, the pieces visited later are lost.
        Glass_Subdivide(set, s, Q, R, m, random, depth + 1);
        Glass_Subdivide(set, s, m, R, P, random, depth + 1);
        return;
    }
    // The smallest factor belongs to the edge nearest the hit, and decides how fast the shard may
    // spin.
    Glass_MakeShard(set, s, a, b, c, std::min({fab, fbc, fca}), random);
}

// --- The burst task ----------------------------------------------------------------------------

void GlassShatter_PlaySound(const Vec3d& position) {
    // This draw comes from the level's generator, so each burst moves the level's random sequence
    // on by one.
    const uint32_t pick = Random_Next(Game_GetLevelRandom()) % 3u;
    shatter_lastSound = int32_t(pick);
    // The pick and the count are recorded before the sound is created, and so advance even when no
    // instance comes back.
    shatter_soundCount++;
    QTask* sound = SoundDef_CreateInstance(GLASS_SOUNDS[pick], Dynamic_GetCurrent());
    if (sound != nullptr && SetSoundPosition_Event < QTASK_MAX_EVENTS) {
        Vec3d at = position;
        Task_SendEvent(sound, SetSoundPosition_Event, &at);
    }
}

// Creates the burst with an empty set. The caller then cuts triangles into it and has to end with
// GlassShatter_Finish, which makes the shards visible.
GlassShatter* GlassShatter_Begin(const Vec3d& position, const Matrix33& orientation, const Vec3& blow) {
    QTask* task = Task_Create(GlassShatter_Type, Dynamic_GetCurrent(), nullptr);
    if (task == nullptr) return nullptr;
    GlassShatter* g = reinterpret_cast<GlassShatter*>(task);
    g->model = nullptr;
    g->position = position;
    g->orientation = orientation;
    g->life = GLASS_BURST_STEPS;
    // The mesh corners are in the pane's frame, so the blow is turned into it once here instead of
    // turning each triangle into the world.
    g->blowDirection = Mat_MulT(orientation, blow);
    g->polygonList = nullptr;
    g->set.count = 0;
    return g;
}

// Called after the cutting, because the polygon list is given the shard count as it stands. A
// burst without shards passes through here as well and still plays its sound.
void GlassShatter_Finish(GlassShatter* g) {
    CubeWorld* world = Game_GetCurrentWorld();
    // Linked into the world's always-drawn objects: nothing else draws the shards.
    g->polygonList = PolyListDynCubeObj_Create(&g->task, &g->position, &g->orientation, g->set.polygons,
                                               g->set.count, 0, 1, 0, world, nullptr);
    GlassShatter_PlaySound(g->position);
}

/*
GlassShatter_CutMesh: the triangles of the model's first mesh that face the
blow are cut into shards. The blow is turned into the pane's frame before
the facing test, so a turned pane faces the shot as it stands in the world.
*/
void GlassShatter_CutMesh(GlassShatter* g, const Mesh* mesh, const GlassBurstSettings& s) {
    const D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    if (data == nullptr || data->vertices == nullptr || data->faces == nullptr) return;
    // The stride depends on the kind of mesh. Any other kind leaves it at 0, and the burst then
    // has no shards.
    int32_t stride = 0;
    if (data->kind == MESH_KIND_RIGID) stride = D3DMESH_STRIDE_RIGID;
    if (data->kind == MESH_KIND_LIGHTMAPPED) stride = D3DMESH_STRIDE_LIGHTMAPPED;
    if (stride == 0) return;
    for (int32_t f = 0; f < data->triangleCount; f++) {
        Vec3 corner[3];
        bool inside = true;
        for (int k = 0; k < 3; k++) {
            uint16_t index = 0;
            // A face is three 16-bit indices, 6 bytes in all: corner 2 of face 5 starts at byte
            // 34. Copying the bytes avoids any demand on their alignment.
            std::memcpy(&index, data->faces + 6 * size_t(f) + 2 * size_t(k), 2);
            // One index beyond the vertices rejects the whole triangle, before anything is read
            // outside the vertex data.
            if (index >= data->vertexCount) {
                inside = false;
                break;
            }
            std::memcpy(&corner[k], data->vertices + size_t(index) * size_t(stride), sizeof(Vec3));
        }
        if (!inside) continue;
        const Vec3 n = Vec3_Cross(Vec3_Sub(corner[1], corner[0]), Vec3_Sub(corner[2], corner[0]));
        // Just one side of a pane with two faces passes, so the glass is not cut twice. Triangles
        // exactly edge-on to the blow are left out.
        if (Vec3_Dot(n, g->blowDirection) > 0.0f) {
            Glass_Subdivide(&g->set, s, corner[0], corner[1], corner[2], &shatter_random, 0);
        }
    }
}

QTask* GlassShatter_FromMesh(VirModel* model, const Vec3& blow, const GlassBurstSettings& s, const Vec3d& position,
                             const Matrix33& orientation) {
    const Mesh* mesh = Glass_FirstMesh(model);
    // Tested before the task is created, so a model without triangles gives NULL and leaves
    // neither a burst nor a sound.
    if (mesh == nullptr || mesh->header.triangleCount <= 0) return nullptr;
    GlassShatter* g = GlassShatter_Begin(position, orientation, blow);
    if (g == nullptr) return nullptr;
    g->model = model;
    GlassShatter_CutMesh(g, mesh, s);
    GlassShatter_Finish(g);
    return &g->task;
}

void GlassShatter_OnRun(QTask* task, void*) {
    GlassShatter* g = reinterpret_cast<GlassShatter*>(task);
    // Taken from the steps left before this one is counted off: 15 steps left give half
    // brightness.
    const float light = float(g->life) * GLASS_FADE;
    // The world's vertical axis seen from the burst's frame. The shards move in that frame, so
    // gravity has to be turned into it for a tilted pane's shards to fall straight down.
    const Vec3 up{g->orientation.m[6], g->orientation.m[7], g->orientation.m[8]};
    for (int32_t i = 0; i < g->set.count; i++) {
        GlassShard& sh = g->set.shards[i];
        g->set.brightness[i] = light;
        for (int k = 0; k < 3; k++) g->set.polygons[i].alpha[k] = light;
        // An inactive shard still fades with the others; just its movement is skipped.
        if (!sh.active) continue;
        const Matrix33& t = shatter_tumble[sh.tumble];
        // The corners are still placed around the old centre, so it has to be kept. Each corner's
        // offset from it is turned and then added to the new centre.
        const Vec3 old = sh.centre;
        sh.centre = Add(sh.centre, sh.velocity);
        for (Vec3& corner : sh.corners) corner = Add(sh.centre, Mat_Mul(t, Vec3_Sub(corner, old)));
        g->set.normals[i] = Mat_Mul(t, g->set.normals[i]);
        // Applied after the move, so gravity first shows in the next step. After 10 steps a shard
        // has gained about 446 units per step downwards.
        sh.velocity = Vec3_Sub(sh.velocity, Scale(up, GLASS_GRAVITY));
    }
    // Comes last, because the burst must not be touched once it has been handed to Task_Delete.
    if (--g->life <= 0) Task_Delete(task);
}

// The polygon list is a child of the burst and goes with it.
void GlassShatter_OnDelete(QTask* task, void*) { reinterpret_cast<GlassShatter*>(task)->polygonList = nullptr; }

// --- Container ---------------------------------------------------------------------------------

int32_t Glass_ChildIndex(QTask* task) {
    if (task == nullptr || task->parent == nullptr) return -1;
    int32_t i = 0;
    for (QTask* c = Task_GetFirstChild(task->parent); c != nullptr; c = Task_GetNextSibling(c), i++) {
        if (c == task) return i;
    }
    return -1;
}

// Formats the text when there is one and the number otherwise. The part is cut by its buffer and
// the key after each addition, so it never exceeds 255 characters.
void Glass_Append(std::string* key, const char* format, const char* text, int32_t number) {
    char part[GLASS_KEY_SIZE];
    if (text != nullptr) {
        std::snprintf(part, sizeof(part), format, text);
    } else {
        std::snprintf(part, sizeof(part), format, number);
    }
    key->append(part);
    if (key->size() > size_t(GLASS_KEY_SIZE - 1)) key->resize(size_t(GLASS_KEY_SIZE - 1));
}

// NULL and "" differ for the key: an object that is no model adds nothing, while a model object
// without a model adds a bare "-".
const char* Glass_ModelName(QTask* object) {
    if (object == nullptr || !TaskType_IsA(object->type, ModelObj_Type)) return nullptr;
    const ModelObj* m = reinterpret_cast<const ModelObj*>(object);
    return m->model != nullptr ? m->model->name : "";
}

// The counterpart of Glass_Leave, used when a loaded game has a pane intact that was gone. It adds
// the pane to the blast targets and the world only where it is absent, so a repeated call changes
// nothing.
void Glass_Rejoin(Glass* g) {
    if (QTaskList* list = ObjMsg_GetRegistry(GLASS_TARGET_REGISTRY)) QTaskList_AddUnique(list, &g->magic.rigid.model.base.obj.task);
    ModelObj& m = Glass_Model(g);
    if (m.world != nullptr && !DynCubeObj_IsFiled(&m.base)) {
        // Filed by the model's reach from its origin: a pane off its origin stays inside its cube.
        const float radius = Glass_FirstMesh(m.model) != nullptr ? TriangleQuery_ModelReach(m.model) : 1.0f;
        Vec3d at = m.base.obj.position;
        CubeWorld_Insert(&m.base, &at, m.world, radius);
    }
}

// The pane's task lives on: it can no longer be found by blasts or in the world, but stays in
// glass_panes. That is what lets it be saved and brought back.
void Glass_Leave(Glass* g) {
    QTask* task = &g->magic.rigid.model.base.obj.task;
    if (QTaskList* list = ObjMsg_GetRegistry(GLASS_TARGET_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    ModelObj& m = Glass_Model(g);
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Remove(m.world, &m.base);
}

// A new container takes over the shared tables and empties them, so it has to exist before the
// first pane is entered.
void GlassContainer_OnCreate(QTask* task, void*) {
    glass_container = task;
    glass_panes.clear();
    glass_panes.reserve(64);
    glass_keys.clear();
    glass_keys.reserve(512);
    glass_saved.clear();
}

void GlassContainer_OnDelete(QTask* task, void*) {
    // A container that has been replaced must not empty the tables of the one that took over.
    if (glass_container != task) return;
    glass_container = nullptr;
    glass_panes.clear();
    glass_keys.clear();
    glass_saved.clear();
}

void GlassContainer_OnRun(QTask*, void*) {
    // A pane's GlassRun never adds or removes panes; iterate over a copy all the same.
    const std::vector<QTask*> panes = glass_panes;
    for (QTask* pane : panes) Task_SendEvent(pane, GlassRun_Event, nullptr);
}

void GlassContainer_OnSerialize(QTask*, void* data) {
    SerializeWriter* writer = static_cast<SerializeWriter*>(data);
    if (writer == nullptr) return;
    char line[GLASS_KEY_SIZE + 64];
    for (QTask* pane : glass_panes) {
        const Glass* g = reinterpret_cast<const Glass*>(pane);
        // Writes whether the pane has left the world, not whether it is marked broken. The 64
        // bytes beyond the key hold the fixed text and the number.
        GlassContainer_FormatLine(g->key, g->removed ? 1 : 0, line, sizeof(line));
        ObjText_Append(&writer->text, line);
    }
}

void GlassContainer_OnDeSerializeDone(QTask*, void*) {
    for (QTask* pane : glass_panes) {
        Glass* g = reinterpret_cast<Glass*>(pane);
        auto it = glass_saved.find(g->key);
        // Saved states are stored one higher, so 2 means the line said 1. The pane is just marked
        // broken; the next GlassRun removes it without a burst or a sound. Erasing the entry means
        // a second pane with the same key does not take it too.
        if (it != glass_saved.end() && it->second == 2) {
            glass_saved.erase(it);
            g->broken = 1;
            continue;
        }
        if (it != glass_saved.end()) glass_saved.erase(it);
        // Reached with a state other than 1 and with no line at all: the pane counts as intact and
        // returns to the world if it had left.
        if (g->removed) Glass_Rejoin(g);
        g->removed = 0;
        g->broken = 0;
    }
    glass_saved.clear();
}

// The script function behind the saved lines. It needs a container and exactly two arguments, and
// otherwise stores nothing. The states are collected here and applied later, when the panes of the
// loaded level exist.
ScriptValue* GlassContainer_Native(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (glass_container != nullptr && ctx != nullptr && Script_GetArgCount(ctx) == 2) {
        char key[GLASS_KEY_SIZE];
        key[0] = '\0';
        Script_GetStringArg(0, ctx, key, int(sizeof(key)));
        key[GLASS_KEY_SIZE - 1] = '\0';
        const int32_t state = Script_GetIntArg(1, ctx);
        // A state outside 0 and 1 stays apart from both (no overflow at the top).
        glass_saved[key] = state < INT32_MAX ? state + 1 : state;
    }
    return Script_SetIntValue(result, 0);
}

void GlassContainer_RegisterPane(Glass* g) {
    QTask* task = &g->magic.rigid.model.base.obj.task;
    // Built before the container is looked for, so a pane has its key even when there is no level
    // to hold a container.
    GlassContainer_BuildKey(task, g->magic.owner, g->key, sizeof(g->key));
    if (glass_container == nullptr) {
        QTask* level = Level_GetCurrent();
        if (level == nullptr) return;
        // The first pane brings the container into being. Its create handler sets glass_container
        // and clears the tables, so the pointer is tested again and the pane is entered only
        // afterwards.
        Task_Create(GlassContainer_Type, level, nullptr);
        if (glass_container == nullptr) return;
    }
    glass_keys[g->key] = task;
    glass_panes.push_back(task);
}

void GlassContainer_UnregisterPane(Glass* g) {
    QTask* task = &g->magic.rigid.model.base.obj.task;
    auto it = glass_keys.find(g->key);
    // The entry is erased only if it is this pane's: another pane with the same key may have taken
    // it over.
    if (it != glass_keys.end() && it->second == task) glass_keys.erase(it);
    glass_panes.erase(std::remove(glass_panes.begin(), glass_panes.end(), task), glass_panes.end());
}

// --- Pane handlers -----------------------------------------------------------------------------

void Glass_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Glass_Type, QTASK_EVENT_CREATE, task, data);
    Glass* g = reinterpret_cast<Glass*>(task);
    if (QTaskList* list = ObjMsg_GetRegistry(GLASS_TARGET_REGISTRY)) QTaskList_AddUnique(list, task);
    g->damage = 0.0f;
    // With a random fraction from 0 to 1 the threshold lies between 0.75 and 1.5, so equal panes
    // need not break at the same hit.
    g->breakThreshold = GLASS_THRESHOLD_BASE + float(Random_Fraction(Game_GetLevelRandom())) * GLASS_THRESHOLD_BASE;
    g->removed = 0;
    g->broken = 0;
    g->gameItemId = -1;
    if (Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER) {
        // Only a multiplayer game gives the pane a network item. Elsewhere the id stays -1, which
        // tells the delete handler that there is none to remove.
        g->gameItemId = NetworkGameItem_Add(task, GLASS_ITEM_DATA_SIZE, -1);
        if (g->gameItemId < 0) PC_FatalError("Too many game items!");
    }
    g->parameters = g->magic.parameters;
    g->key[0] = '\0';
    GlassContainer_RegisterPane(g);
}

// Everything that points at the pane is undone before the base handler runs. If the container went
// first, it has emptied its tables already and the pane has nothing to take out.
void Glass_OnDelete(QTask* task, void* data) {
    Glass* g = reinterpret_cast<Glass*>(task);
    if (glass_container != nullptr) GlassContainer_UnregisterPane(g);
    Glass_Leave(g);
    if (g->gameItemId >= 0) NetworkGameItem_Remove(g->gameItemId);
    g->gameItemId = -1;
    TaskType_CallBaseHandler(Glass_Type, QTASK_EVENT_DELETE, task, data);
}

// Leaving is put off to the container's Run, so a hit handler does not alter the registry or the
// world's lists while its sender may be walking them.
void Glass_OnGlassRun(QTask* task, void*) {
    Glass* g = reinterpret_cast<Glass*>(task);
    if (g->broken && !g->removed) {
        Glass_Leave(g);
        g->removed = 1;
    }
}

void Glass_OnEnter(QTask* task, void* data) {
    if (reinterpret_cast<Glass*>(task)->removed) return;
    TaskType_CallBaseHandler(Glass_Type, MagicObjEnter_Event, task, data);
}

void Glass_OnWeaponHit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    if (hit == nullptr) return;
    Glass* g = reinterpret_cast<Glass*>(task);
    g->damage += hit->damage;
    // Damage adds up over hits: with a threshold of 1.0, two hits of 0.6 leave the pane whole at
    // 0.6 and break it at 1.2. The broken flag keeps further hits in the same step from starting
    // another burst.
    if (g->damage >= g->breakThreshold && !g->broken) {
        g->broken = 1;
        ModelObj& m = Glass_Model(g);
        const Vec3d point = hit->trace != nullptr ? hit->trace->point : m.base.obj.position;
        const Vec3 normal = hit->trace != nullptr ? hit->trace->normal : Vec3{0.0f, 0.0f, 0.0f};
        GlassShatter_FromShot(m.model, hit->direction, m.base.obj.position, m.orientation, point, normal);
    }
}

void Glass_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    Glass* g = reinterpret_cast<Glass*>(task);
    ModelObj& m = Glass_Model(g);
    const Mesh* mesh = Glass_FirstMesh(m.model);
    if (info == nullptr || mesh == nullptr) return;
    // The bounding sphere's centre is given in the model's frame; it is turned and moved into the
    // world, where the blast is measured.
    const Vec3 offset = Mat_Mul(m.orientation, Vec3{mesh->header.sphereCentre[0], mesh->header.sphereCentre[1],
                                                      mesh->header.sphereCentre[2]});
    const Vec3d centre{m.base.obj.position.x + offset.x, m.base.obj.position.y + offset.y,
                       m.base.obj.position.z + offset.z};
    const float t = Explosion_DamageAtPoint(&info->record, &centre, task, mesh->header.sphereRadius);
    g->damage += t;
    // Any damage above 0 breaks the pane, whatever its threshold: the threshold counts for weapon
    // hits.
    if (t > 0.0f && !g->broken) {
        g->broken = 1;
        const Vec3d source = info->record.centre != nullptr ? *info->record.centre : centre;
        GlassShatter_FromImpact(m.model, m.base.obj.position, source, GLASS_BLAST_STRENGTH, m.orientation);
    }
}

void Glass_OnPhysicsObjHit(QTask* task, void* data) {
    PhysicsObjHitMessage* message = static_cast<PhysicsObjHitMessage*>(data);
    if (message == nullptr) return;
    // The answer is given before the broken test, so a pane that is already broken replies to the
    // body as well.
    message->answer = 1;
    Glass* g = reinterpret_cast<Glass*>(task);
    if (g->broken) return;
    g->broken = 1;
    // A body breaks the pane at once. The damage is set to the threshold, so that it agrees with
    // the broken state.
    g->damage = g->breakThreshold;
    ModelObj& m = Glass_Model(g);
    const Vec3d source = message->object != nullptr
                             ? reinterpret_cast<const QObj*>(message->object)->position
                             : m.base.obj.position;
    GlassShatter_FromImpact(m.model, m.base.obj.position, source, GLASS_BODY_STRENGTH, m.orientation);
}

// A pane never blocks an AI detector's sight.
void Glass_OnSightTest(QTask*, void* data) {
    if (AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data)) q->takesPart = 0;
}

// The network item's one data byte: the broken flag.
void Glass_OnGetItemData(QTask* task, void* data) {
    if (uint8_t* out = static_cast<uint8_t*>(data)) *out = reinterpret_cast<Glass*>(task)->broken;
}
void Glass_OnItemUpdate(QTask* task, void* data) {
    if (const uint8_t* in = static_cast<const uint8_t*>(data)) Glass_ApplyNetworkByte(task, *in);
}

void Glass_OnParameterSize(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(int32_t));
}

}  // namespace

// --- Public ------------------------------------------------------------------------------------

const char* Glass_GetKey(QTask* pane) {
    const Glass* g = Glass_Of(pane);
    return g != nullptr ? g->key : "";
}

// 0 is intact, 1 broken but still in the world until the next GlassRun, 2 gone from it.
int Glass_GetState(QTask* pane) {
    const Glass* g = Glass_Of(pane);
    if (g == nullptr || !g->broken) return 0;
    return g->removed ? 2 : 1;
}

// Works in one direction: a 0 does not mend a broken pane. The pane is removed by the next
// GlassRun, with no burst or sound started here.
void Glass_ApplyNetworkByte(QTask* pane, uint8_t broken) {
    if (Glass* g = Glass_Of(pane)) {
        if (broken != 0) g->broken = 1;
    }
}

void GlassShatter_Subdivide(GlassShardSet* set, const GlassBurstSettings* settings, const Vec3& a, const Vec3& b,
                            const Vec3& c, RandomState* random) {
    if (set == nullptr || settings == nullptr || random == nullptr) return;
    Glass_Subdivide(set, *settings, a, b, c, random, 0);
}

// Gives out the generator itself, so drawing from it or seeding it changes the bursts that follow.
RandomState* GlassShatter_GetRandom() { return &shatter_random; }

const Matrix33* GlassShatter_GetTumble(int32_t index) {
    return index >= 0 && index < GLASS_TUMBLE_STEPS ? &shatter_tumble[index] : nullptr;
}

int32_t GlassShatter_GetLastSound() { return shatter_lastSound; }
int32_t GlassShatter_GetSoundCount() { return shatter_soundCount; }

QTask* GlassShatter_FromShot(VirModel* model, const Vec3& direction, const Vec3d& position,
                             const Matrix33& orientation, const Vec3d& hitPoint, const Vec3& hitNormal) {
    GlassBurstSettings s{};
    s.strength = GLASS_SHOT_STRENGTH;
    // The hit point in the pane's frame serves as both centres: the shards are finest where the
    // shot went in and fly away from that point.
    s.refineCentre = s.velocityCentre = Mat_MulT(orientation, Delta(hitPoint, position));
    s.impactNormal = Mat_MulT(orientation, hitNormal);
    return GlassShatter_FromMesh(model, direction, s, position, orientation);
}

/*
GlassShatter_FromImpact: a blast or a body; the shards are finest about
the pane's centre, refined across the pane's face (its normal, the model's
third axis), and fly away from the source.
*/
QTask* GlassShatter_FromImpact(VirModel* model, const Vec3d& position, const Vec3d& source, float strength,
                               const Matrix33& orientation) {
    const Vec3 away = Delta(position, source);
    GlassBurstSettings s{};
    // The full strength holds from a distance of 1 unit on. With the source exactly on the pane's
    // position the blow is zero as well, no triangle passes the facing test, and the burst has no
    // shards.
    s.strength = strength * std::min(1.0f, Length(away));
    s.velocityCentre = Mat_MulT(orientation, Delta(source, position));
    const Mesh* mesh = Glass_FirstMesh(model);
    s.refineCentre = mesh != nullptr ? Vec3{mesh->header.sphereCentre[0], mesh->header.sphereCentre[1],
                                            mesh->header.sphereCentre[2]}
                                     : Vec3{0.0f, 0.0f, 0.0f};
    s.impactNormal = {0.0f, 0.0f, 1.0f};
    return GlassShatter_FromMesh(model, away, s, position, orientation);
}

QTask* GlassShatter_FromTriangles(const float* triangles, int32_t count, const Vec3& blow,
                                  const GlassBurstSettings& settings, const Vec3d& position,
                                  const Matrix33& orientation) {
    if (triangles == nullptr || count <= 0) return nullptr;
    GlassShatter* g = GlassShatter_Begin(position, orientation, blow);
    if (g == nullptr) return nullptr;
    for (int32_t f = 0; f < count; f++) {
        // Nine floats make a triangle, three corners of x, y and z in the burst's own frame.
        const float* t = triangles + 9 * size_t(f);
        const Vec3 a{t[0], t[1], t[2]}, b{t[3], t[4], t[5]}, c{t[6], t[7], t[8]};
        if (Vec3_Dot(Vec3_Cross(Vec3_Sub(b, a), Vec3_Sub(c, a)), g->blowDirection) > 0.0f) {
            Glass_Subdivide(&g->set, settings, a, b, c, &shatter_random, 0);
        }
    }
    GlassShatter_Finish(g);
    return &g->task;
}

QTask* GlassContainer_Get() { return glass_container; }

/*
GlassContainer_BuildKey: the pane's place among its siblings, then the walk
up from its owner: model names and places among siblings until an object
with a level id ends the key with that id; a magic-object container hands
the walk to its owner. The key is cut at 255 characters alike everywhere.
*/
void GlassContainer_BuildKey(QTask* pane, QTask* owner, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    std::string key;
    // For a third child of "window", itself fifth under "house" with level id 120, the key grows
    // as "2-", "window-", "4-", "house-", "120". Saved games look panes up by this text, so a
    // change of its form or of the order of siblings loses their states.
    Glass_Append(&key, "%d-", nullptr, Glass_ChildIndex(pane));
    QTask* o = owner;
    // Each object is visited once: a tree has no cycles, but a broken owner chain could.
    for (int guard = 0; o != nullptr && guard < 4096 && key.size() < size_t(GLASS_KEY_SIZE - 1); guard++) {
        const char* name = Glass_ModelName(o);
        const int id = LevelQTaskID_Find(o);
        if (id >= 0) {
            if (name != nullptr) Glass_Append(&key, "%s-", name, 0);
            Glass_Append(&key, "%d", nullptr, id);
            break;
        }
        if (name != nullptr) Glass_Append(&key, "%s-", name, 0);
        // A parent takes precedence. Only a container without one hands the walk to its owner,
        // marked by "M-" in place of a sibling number.
        if (o->parent != nullptr) {
            Glass_Append(&key, "%d-", nullptr, Glass_ChildIndex(o));
            o = o->parent;
        } else if (MagicObjContainer_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(o->type, MagicObjContainer_Type)) {
            Glass_Append(&key, "M-", nullptr, 0);
            o = reinterpret_cast<MagicObjContainer*>(o)->owner;
        } else {
            break;
        }
    }
    std::snprintf(out, size, "%s", key.c_str());
}

// The line is a script call that ends in a semicolon and a line break, such as
// GlassContainer("2-house-120", 1); and its name has to match the function that
// GlassContainer_Register registers.
void GlassContainer_FormatLine(const char* key, int32_t removed, char* out, size_t size) {
    std::snprintf(out, size, "%s(\"%s\", %d);\r\n", "GlassContainer", key != nullptr ? key : "", removed);
}

// --- Registration ------------------------------------------------------------------------------

void GlassContainer_Register() {
    GlassContainer_Type = TaskType_Create(0, int32_t(sizeof(QTask)), "GlassContainer", QTask_GetTypeID());
    const uint16_t t = GlassContainer_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, GlassContainer_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, GlassContainer_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, GlassContainer_OnRun);
    if (Serialize_GetSerializeEvent() < QTASK_MAX_EVENTS)
        TaskType_SetHandler(t, Serialize_GetSerializeEvent(), GlassContainer_OnSerialize);
    if (Serialize_GetDeSerializeDoneEvent() < QTASK_MAX_EVENTS)
        TaskType_SetHandler(t, Serialize_GetDeSerializeDoneEvent(), GlassContainer_OnDeSerializeDone);
    GlassRun_Event = TaskEvent_CreateNoArg(t, "GlassRun");
    Script_RegisterFunction("GlassContainer", GlassContainer_Native, -1);
    glass_container = nullptr;
}

void GlassShatter_Register() {
    GlassShatter_Type = TaskType_Create(0, int32_t(sizeof(GlassShatter)), "GlassShatter", QTask_GetTypeID());
    TaskType_SetHandler(GlassShatter_Type, QTASK_EVENT_RUN, GlassShatter_OnRun);
    TaskType_SetHandler(GlassShatter_Type, QTASK_EVENT_DELETE, GlassShatter_OnDelete);
    // Must come before the loop, which draws three angles per entry from this generator.
    Random_Seed(&shatter_random);
    for (int i = 0; i < GLASS_TUMBLE_STEPS; i++) {
        float a[3];
        // The range grows with the index: entry 0 does not turn at all, and entry 15 gets up to 20
        // * 15 / 900 = 0.33 either way on each axis. The turn is applied anew each step.
        for (float& angle : a) angle = (float(Random_Fraction(&shatter_random)) * 40.0f - 20.0f) * float(i) / 900.0f;
        Matrix_FromAngles(&shatter_tumble[i], a[0], a[1], a[2]);
    }
    shatter_lastSound = -1;
    shatter_soundCount = 0;
}

void Glass_Register() {
    Glass_Type = TaskType_Create(0, int32_t(sizeof(Glass)), "Glass", MagicObj_Type);
    const uint16_t t = Glass_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Glass_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Glass_OnDelete);
    // Takes the place of the base Run handler: what a pane does per step happens in GlassRun, sent
    // by the container.
    TaskType_SetHandler(t, QTASK_EVENT_RUN, QTask_Nothing);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {
        {GlassRun_Event, Glass_OnGlassRun},
        {MagicObjEnter_Event, Glass_OnEnter},
        {ObjMsg_GetWeaponHitEvent(), Glass_OnWeaponHit},
        {ObjMsg_GetExplosionHitEvent(), Glass_OnExplosionHit},
        {PhysicsObj_GetHitEvent(), Glass_OnPhysicsObjHit},
        {AIDetection_LineOfSight_Event, Glass_OnSightTest},
        {GetMagicObjParameterSize_Event, Glass_OnParameterSize},
        {GetParseMagicObjParameters_Event, QTask_Nothing},
        {NetworkGIGetItemData_Event, Glass_OnGetItemData},
        {NetworkGIUpdate_Event, Glass_OnItemUpdate},
    };
    for (const auto& h : handlers) {
        // An event that has no valid number yet is passed over without a message. The modules that
        // create these events therefore have to be registered before the panes.
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    // Scripts see the type's number under this name. The number means nothing once the type is
    // deleted, so Glass_DeleteType removes the name first.
    Script_RegisterIntConstant("TASKTYPE_GLASS", t);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_GLASS");
}

void Glass_DeleteType() {
    Script_RemoveSymbol("TASKTYPE_GLASS");
    TaskType_DeleteAndClear(&Glass_Type);
}
void GlassShatter_DeleteType() { TaskType_DeleteAndClear(&GlassShatter_Type); }

// The function goes first, so no script can reach the container while its event and type are being
// deleted.
void GlassContainer_DeleteSymbolEventAndType() {
    Script_RemoveSymbol("GlassContainer");
    TaskEvent_DeleteAndClear(&GlassRun_Event);
    TaskType_DeleteAndClear(&GlassContainer_Type);
}
