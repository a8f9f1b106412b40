// Fuzz entry: random insert, move, remove and query sequences on a cube
// world, each query checked against a brute-force scan of every object;
// frames drawn over the world and a tile terrain tree made of the input
// (broken child indices, any orientation codes and masks, shared subtrees).
// Input: a header byte (bit 7: a terrain of 2 + (low 3 bits) nodes of 17
// bytes follows: 8 child indices, 8 orientation codes, the child mask),
// then records of 10 bytes: operation, object, x, y, z, radius (2 bytes).
// The program starts once through its own start-up lists in a private folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

#include "core/qtask.h"
#include "fuzz_gamefolder.h"
#include "render/renderobjects.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/qobj.h"
#include "world/worldquery.h"
#include "environment/tileterrain.h"
#include "fuzz_live.h"

namespace {

constexpr int kObjects = 32;
DynCubeObj* g_objects[kObjects];
uint16_t g_event;
std::set<QTask*> g_asked;

void Asked(QTask* task, void*) { g_asked.insert(task); }
// A fatal error is a find: the guard's exception is left uncaught.
void Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_cubeworld");
    uint16_t type = TaskType_Create(0, sizeof(DynCubeObj), "FuzzObj", DynCubeObj_Type);
    g_event = TaskEvent_Create(QTask_GetTypeID(), "FuzzAsk");
    TaskType_SetHandler(type, g_event, Asked);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, Asked);
    for (DynCubeObj*& o : g_objects) {
        o = reinterpret_cast<DynCubeObj*>(Task_Create(type, nullptr, nullptr));
    }
}

// A coordinate from two bytes: the whole root range and a little beyond, in coarse steps.
double Coord(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<double>(v) * 40000.0;
}

bool Meets(const DynCubeObj* o, const Vec3d& lo, const Vec3d& hi) {
    const Vec3d& p = o->obj.position;
    double r = o->obj.radius;
    return p.x + r >= lo.x && p.x - r <= hi.x && p.y + r >= lo.y && p.y - r <= hi.y && p.z + r >= lo.z &&
           p.z - r <= hi.z;
}

// One frame from a point: the queues must all come back and the patch lists stay within their bounds.
void Frame(CubeWorld* world, const Vec3d& at, uint8_t zoom, uint8_t look) {
    static const Matrix33 looks[3] = {{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
                                      {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, 0},
                                      {{1, 0, 0, 0, 0, -1, 0, 1, 0}, 0}};
    RenderCameraState* camera = Render_GetCamera();
    camera->position = at;
    camera->matrix = looks[look % 3];
    camera->zoomX = 0.05f + static_cast<float>(zoom) / 64.0f;
    camera->zoomY = camera->zoomX * 0.75f;
    camera->worldDrawing = 1;
    Viewport_DrawWorld(world, 1, nullptr);
    int count = 0;
    const CameraCubePatch* patches = CameraCube_GetNewPatches(&count);
    if (EventQueue_FreeCount() != EVENTQUEUE_NODES || count > CAMERACUBE_MAX_PATCHES) {
        __builtin_trap();
    }
    for (int i = 0; i < count; i++) {
        if (patches[i].entry->data == nullptr || patches[i].depth <= 6 || patches[i].depth > 16) {
            __builtin_trap();
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    CubeWorld* world = CubeWorld_Create(8);
    for (DynCubeObj* o : g_objects) {
        o->cube = nullptr;
        o->prev = o->next = nullptr;
    }
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    TileTerrainNode nodes[9] = {};
    TileTerrain terrain{nodes, 0};
    if (end - p >= 1) {
        uint8_t header = *p++;
        int count = 2 + (header & 7);
        if ((header & 0x80) && end - p >= count * 17) {
            for (int i = 0; i < count; i++, p += 17) {
                for (int k = 0; k < 8; k++) {
                    nodes[i].children[k] = p[k] % 11;    // some past the array
                    nodes[i].orientation[k] = p[8 + k];
                }
                nodes[i].childMask = p[16];
                nodes[i].leaf = &nodes[i];
            }
            terrain.nodeCount = count;
            world->tileTerrain = &terrain;
        }
    }
    CameraCube_ResetPatchHash();
    while (end - p >= 10) {
        uint8_t op = p[0] % 6;
        DynCubeObj* o = g_objects[p[1] % kObjects];
        Vec3d v{Coord(p + 2), Coord(p + 4), Coord(p + 6)};
        float r = static_cast<float>(p[8]) * static_cast<float>(1u << (p[9] % 24));
        p += 10;
        if (op == 0) {
            CubeWorld_Insert(o, &v, world, r);
        } else if (op == 1) {
            CubeWorld_Move(&v, o, world, r);
        } else if (op == 2) {
            CubeWorld_Remove(world, o);
        } else if (op == 5) {
            Frame(world, v, p[-2], p[-1]);
        } else {
            // A box query (op 3) or a point query (op 4) against every filed object.
            Vec3d lo{v.x - r, v.y - r, v.z - r}, hi{v.x + r, v.y + r, v.z + r};
            g_asked.clear();
            if (op == 3) {
                CubeWorld_QueryBox(world, &lo, g_event, nullptr, &hi, 0xFFFFFFFF);
            } else {
                CubeWorld_EventAtPoint(world, g_event, nullptr, &v, 0xFFFFFFFF);
            }
            for (DynCubeObj* q : g_objects) {
                bool want;
                if (q->cube == nullptr) {
                    want = false;
                } else if (op == 3) {
                    want = Meets(q, lo, hi);
                } else {
                    double dx = v.x - q->obj.position.x, dy = v.y - q->obj.position.y, dz = v.z - q->obj.position.z;
                    want = dx * dx + dy * dy + dz * dz < double(q->obj.radius) * q->obj.radius;
                }
                // Objects held to the root's range are asked by their cube, not their raw position: only
                // a missed object inside the root is a fault.
                bool inside = q->obj.position.x > -1.0e9 && q->obj.position.x < 1.0e9 &&
                              q->obj.position.y > -1.0e9 && q->obj.position.y < 1.0e9 &&
                              q->obj.position.z > -1.0e9 && q->obj.position.z < 1.0e9 &&
                              q->obj.radius < 1.0e8f;
                if (want && inside && g_asked.count(&q->obj.task) == 0) {
                    __builtin_trap();
                }
                // Filing truncates to whole units, so an asked object may miss the box by less than one.
                Vec3d loose0{lo.x - 2.0, lo.y - 2.0, lo.z - 2.0}, loose1{hi.x + 2.0, hi.y + 2.0, hi.z + 2.0};
                bool near = q->cube != nullptr && (op == 4 ? want : Meets(q, loose0, loose1));
                if (!near && inside && g_asked.count(&q->obj.task) != 0) {
                    __builtin_trap();
                }
            }
        }
    }
    for (DynCubeObj* o : g_objects) {
        CubeWorld_Remove(world, o);
    }
    world->tileTerrain = nullptr;
    if (CubeWorld_NodesUsed(world) != 1) {
        __builtin_trap();
    }
    CubeWorld_Free(world);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
