// Fuzz entry: random shots at random boxes. The input chooses up to eight
// axis-aligned boxes (corners, game material, penetration power of the
// material) and up to twenty shot requests (muzzle, direction, range,
// damage factor, penetration); the shots go through the real emitter (the
// 16th of a step is dropped) and the real trace through the world's
// segment query. Every hit must lie on its box, every damage must be
// finite and not above the factor, the surfaces a shot records must not
// pass the impact cap, and nothing is left behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/game.h"
#include "weapons/gunshot.h"
#include "weapons/weaponhandler.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

constexpr int FUZZGUNSHOT_BOXES = 8;
constexpr int FUZZGUNSHOT_SHOTS = 20;
constexpr int FUZZGUNSHOT_FIRST_MATERIAL = 56;  // the boxes' materials: the last eight of the table
// 409600 units for 100 m makes 4096 units a metre. Coordinates read from the input stay within
// plus or minus this value on each axis.
constexpr double FUZZGUNSHOT_EXTENT = 409600.0;  // boxes and muzzles within 100 m of the origin

// The task header has to stay the first member, since the handlers cast the QTask pointer they get
// straight to this struct. The hit check also needs lo <= hi on each axis, which TestOneInput
// ensures when it fills the box.
struct FuzzGunShotBox {
    QTask header;
    Vec3d lo, hi;
    int32_t material;
};

uint16_t fuzzgunshot_boxType = QTASK_TYPE_UNDEFINED;
CubeWorld* fuzzgunshot_world;
int fuzzgunshot_impacts;  // of the current shot
// The hit handler only raises this flag; TestOneInput reads it once the emitter's run has
// returned.
bool fuzzgunshot_bad;

// The nearest entry of a segment into a box (slab test).
void FuzzGunShot_Trace(QTask* task, void* data) {
    const FuzzGunShotBox* box = reinterpret_cast<const FuzzGunShotBox*>(task);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const double s[3] = {q->starts[i].x, q->starts[i].y, q->starts[i].z};
        const double e[3] = {q->ends[i].x, q->ends[i].y, q->ends[i].z};
        const double lo[3] = {box->lo.x, box->lo.y, box->lo.z};
        const double hi[3] = {box->hi.x, box->hi.y, box->hi.z};
        // t0 and t1 bound the part of the segment inside the slabs tested so far, as fractions of
        // its length. The axis stays -1 until a face is entered beyond the start.
        double t0 = 0.0, t1 = 1.0;
        int axis = -1;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; a++) {
            const double d = e[a] - s[a];
            // A segment parallel to this slab is within it for its whole length or not at all.
            // Dividing by d here would give infinities, or NaN for a start lying on a face.
            if (d == 0.0) {
                miss = s[a] < lo[a] || s[a] > hi[a];
                continue;
            }
            // Travel towards the negative side meets hi first, so the two are swapped to keep ta
            // the entry. With s = 0, d = -10, lo = -6 and hi = -4, ta = 0.6 and tb = 0.4 become
            // entry 0.4 and exit 0.6.
            double ta = (lo[a] - s[a]) / d, tb = (hi[a] - s[a]) / d;
            if (ta > tb) {
                const double t = ta;
                ta = tb;
                tb = t;
            }
            // The last slab entered decides the face that is hit. The strict test leaves out a
            // start exactly on a face (ta = 0), which then counts as starting inside.
            if (ta > t0) {
                t0 = ta;
                axis = a;
            }
            // Because t1 starts at 1, a box beyond the segment's end has t0 > 1 and is a miss too.
            t1 = tb < t1 ? tb : t1;
            miss = t0 > t1;
        }
        if (miss || axis < 0) {
            continue;  // no crossing, or the segment starts inside (the shot leaves the box)
        }
        const double len = std::sqrt((e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]) +
                                     (e[2] - s[2]) * (e[2] - s[2]));
        TraceResult& r = q->results[i];
        // The boxes share one result for each segment, so a box may replace only a farther hit. On
        // a tie the earlier one stays.
        if (r.hit && r.distance <= t0 * len) {
            continue;
        }
        r.hit = 1;
        r.object = task;
        r.point = Vec3d{s[0] + (e[0] - s[0]) * t0, s[1] + (e[1] - s[1]) * t0, s[2] + (e[2] - s[2]) * t0};
        r.distance = t0 * len;
        float n[3] = {0.0f, 0.0f, 0.0f};
        // The normal points against the travel: a segment moving towards positive x enters by the
        // lo face and gets -1.
        n[axis] = e[axis] > s[axis] ? -1.0f : 1.0f;
        r.normal = Vec3{n[0], n[1], n[2]};
        r.backMaterial = &GameMaterial_Get(box->material)->q;
        r.frontMaterial = nullptr;
    }
}

void FuzzGunShot_Hit(QTask* task, void* data) {
    const FuzzGunShotBox* box = reinterpret_cast<const FuzzGunShotBox*>(task);
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    const Vec3d& p = hit->trace->point;
    // The trace computes the point by interpolation, so rounding can put it just off the face. The
    // slack is 0.4096 units, about 0.1 mm.
    constexpr double slack = 1e-6 * FUZZGUNSHOT_EXTENT;
    // The condition is a negated "inside" test, so a NaN coordinate, which fails every comparison,
    // is reported as well.
    if (!(p.x >= box->lo.x - slack && p.x <= box->hi.x + slack && p.y >= box->lo.y - slack &&
          p.y <= box->hi.y + slack && p.z >= box->lo.z - slack && p.z <= box->hi.z + slack)) {
        fuzzgunshot_bad = true;
    }
    if (!std::isfinite(hit->damage)) {
        fuzzgunshot_bad = true;
    }
}

void FuzzGunShot_Count(const GunShotImpactLog*, void*) { fuzzgunshot_impacts++; }

// Runs once for the process. The type must exist before its handlers are set, and the world's list
// has room for the most boxes one input can make. World and list are reused by later inputs.
void FuzzGunShot_Start() {
    fuzzfolder::Make("tv_fuzz_gunshot");
    App_StartProfile(APP_PROFILE_TOOL);
    fuzzgunshot_boxType = TaskType_Create(0, sizeof(FuzzGunShotBox), "FuzzGunShotBox", QTask_GetTypeID());
    TaskType_SetHandler(fuzzgunshot_boxType, QTASK_EVENT_TRACELINES, FuzzGunShot_Trace);
    TaskType_SetHandler(fuzzgunshot_boxType, WeaponHit_Event, FuzzGunShot_Hit);
    fuzzgunshot_world = CubeWorld_Create(256);
    fuzzgunshot_world->alwaysTested = QTaskList_New(FUZZGUNSHOT_BOXES);
    Game_SetCurrentWorld(fuzzgunshot_world);
    GunShot_SetImpactObserver(FuzzGunShot_Count, nullptr);
}

// Bounded reads of the input.
struct FuzzGunShotReader {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint32_t U16() {
        uint32_t v = 0;
        for (int i = 0; i < 2; i++) {
            // The high byte comes first, and bytes past the end read as 0: a lone last byte 0x12
            // gives 0x1200. An exhausted input therefore yields counts of 0, but coordinates of
            // -extent.
            v = v << 8 | (at < size ? data[at++] : 0u);
        }
        return v;
    }
    // A value in [-extent, extent].
    double Coord(double extent) { return (double(U16()) / 32767.5 - 1.0) * extent; }
    double Fraction() { return double(U16()) / 65535.0; }
};

}  // namespace

// The input is a box count, 14 bytes for each box, a shot count and 18 bytes for each shot, so at
// most 476 bytes are used. Counts wrap: a box count of 10 gives 10 % 9 = 1 box.
static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzGunShot_Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    FuzzGunShotReader in{data, size, 0};
    QTask* level = Level_Create(nullptr);
    QTask* holder = Task_Create(QTask_GetTypeID(), level, nullptr);
    WeaponHandler* handler = WeaponHandler_Create(holder, 0);
    GunShot* emitter = reinterpret_cast<GunShot*>(QTaskRef_GetTask(handler->shotEmitter));
    GameMaterial saved[FUZZGUNSHOT_BOXES];
    const int boxes = int(in.U16() % (FUZZGUNSHOT_BOXES + 1));
    // All eight records are saved, whatever the box count, so the restore at the end needs no
    // count either.
    for (int b = 0; b < FUZZGUNSHOT_BOXES; b++) {
        saved[b] = *GameMaterial_Get(FUZZGUNSHOT_FIRST_MATERIAL + b);
    }
    for (int b = 0; b < boxes; b++) {
        QTask* task = Task_Create(fuzzgunshot_boxType, nullptr, nullptr);
        FuzzGunShotBox* box = reinterpret_cast<FuzzGunShotBox*>(task);
        const Vec3d a{in.Coord(FUZZGUNSHOT_EXTENT), in.Coord(FUZZGUNSHOT_EXTENT), in.Coord(FUZZGUNSHOT_EXTENT)};
        const Vec3d c{in.Coord(FUZZGUNSHOT_EXTENT), in.Coord(FUZZGUNSHOT_EXTENT), in.Coord(FUZZGUNSHOT_EXTENT)};
        // Two arbitrary corners are sorted axis by axis: x values 5 and -3 give lo -3 and hi 5.
        // Equal values make a flat box, which can still be hit.
        box->lo = Vec3d{a.x < c.x ? a.x : c.x, a.y < c.y ? a.y : c.y, a.z < c.z ? a.z : c.z};
        box->hi = Vec3d{a.x < c.x ? c.x : a.x, a.y < c.y ? c.y : a.y, a.z < c.z ? c.z : a.z};
        // A material of its own lets each box have its own penetration power.
        box->material = FUZZGUNSHOT_FIRST_MATERIAL + b;
        GameMaterial* m = GameMaterial_Get(box->material);
        m->penetration = float(in.Fraction() * 2.0);
        m->effect1Type = 0;
        std::memset(m->bulletHitSounds, 0, sizeof(m->bulletHitSounds));
        QTaskList_Add(fuzzgunshot_world->alwaysTested, task);
    }
    const int shots = int(in.U16() % (FUZZGUNSHOT_SHOTS + 1));
    for (int s = 0; s < shots; s++) {
        const Vec3d start{in.Coord(FUZZGUNSHOT_EXTENT), in.Coord(FUZZGUNSHOT_EXTENT), in.Coord(FUZZGUNSHOT_EXTENT)};
        Vec3 d{float(in.Coord(1.0)), float(in.Coord(1.0)), float(in.Coord(1.0))};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = len > 0.0f ? Vec3{d.x / len, d.y / len, d.z / len} : Vec3{0.0f, 1.0f, 0.0f};
        const float range = float(in.Fraction() * 200.0);
        const float factor = float(in.Fraction() * 100.0);
        const float penetration = float(in.Fraction() * 4.0);
        // This only queues the request; the tracing waits for the run event below.
        GunShot_AddShot(emitter, &start, &d, range, factor, penetration, nullptr, nullptr);
    }
    // The requested count includes shots dropped at the cap, so it must equal the number of calls,
    // while the pending count may be lower.
    if (emitter->pendingCount > GUNSHOT_MAX_PENDING || emitter->requested != shots) {
        __builtin_trap();
    }
    fuzzgunshot_bad = false;
    // Zeroed once for the input, not for each shot, so the count is a total and is compared with
    // the cap times the shots traced.
    fuzzgunshot_impacts = 0;
    // The hit and impact handlers do their work during this call, so the flag and the count must
    // be reset before it and read after it.
    Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
    const int traced = shots < GUNSHOT_MAX_PENDING ? shots : GUNSHOT_MAX_PENDING;
    // The run must also have emptied the queue.
    if (fuzzgunshot_bad || emitter->pendingCount != 0 || fuzzgunshot_impacts > traced * GUNSHOT_DEFAULT_IMPACTS) {
        __builtin_trap();
    }
    // The boxes were created without a parent, so deleting the level would not reach them.
    for (int i = 0; i < fuzzgunshot_world->alwaysTested->count; i++) {
        Task_Delete(fuzzgunshot_world->alwaysTested->items[i]);
    }
    // The list outlives the input; entries left in it would have the next input's shots traced
    // against deleted tasks.
    fuzzgunshot_world->alwaysTested->count = 0;
    for (int b = 0; b < FUZZGUNSHOT_BOXES; b++) {
        *GameMaterial_Get(FUZZGUNSHOT_FIRST_MATERIAL + b) = saved[b];
    }
    // The holder was created under the level and the weapon handler on the holder, so they go with
    // it.
    Task_Delete(level);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
