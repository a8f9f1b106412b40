// Tracerbullet: the beam along a traced shot (see tracer.h).
#include "weapons/tracer.h"

#include <cmath>
#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "game/game.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"

uint16_t Tracerbullet_Type = QTASK_TYPE_UNDEFINED;

// The shared beam: two crossed quads (a flat one and an upright one), each
// two triangles, running 15 m forward (+y) from the head.
static float tracer_vertices[TRACER_VERTICES][3];
static const float tracer_white[3] = {1.0f, 1.0f, 1.0f};
static PolyListPolygon tracer_template[TRACER_POLYGONS];

uint16_t Tracerbullet_GetTypeID() { return Tracerbullet_Type; }

/*
Tracerbullet_InitTemplate: the beam's vertices and triangles, white and
half transparent, with u across the beam and v along it.
*/
void Tracerbullet_InitTemplate() {
    const float h = TRACER_WIDTH * 0.5f, l = TRACER_LENGTH;
    const float v[TRACER_VERTICES][3] = {{-h, 0, 0}, {h, 0, 0}, {h, l, 0}, {-h, l, 0},
                                         {0, 0, -h}, {0, 0, h}, {0, l, h}, {0, l, -h}};
    std::memcpy(tracer_vertices, v, sizeof(v));
    static constexpr int tri[TRACER_POLYGONS][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    static constexpr float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int p = 0; p < TRACER_POLYGONS; p++) {
        PolyListPolygon& poly = tracer_template[p];
        std::memset(&poly, 0, sizeof(poly));
        for (int j = 0; j < 3; j++) {
            const int k = tri[p][j];
            poly.positions[j] = tracer_vertices[k];
            poly.colours[j] = tracer_white;
            poly.uv[j * 2] = uv[k % 4][0];
            poly.uv[j * 2 + 1] = uv[k % 4][1];
            poly.alpha[j] = 0.5f;
        }
    }
}

/*
Tracerbullet_Spawn: a beam from start to end. Its frame has the shot as
column 1; the side axis comes from the world z axis, or the y axis for a
shot straight up or down, so that every direction gets a frame.
*/
Tracerbullet* Tracerbullet_Spawn(const Vec3d* end, const Vec3d* start, QTask* parent, Texture* texture, int32_t zero,
                                 float velocity) {
    const double d[3] = {end->x - start->x, end->y - start->y, end->z - start->z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0) || Tracerbullet_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    Tracerbullet* tracer = reinterpret_cast<Tracerbullet*>(Task_Create(Tracerbullet_Type, parent, nullptr));
    std::memset(reinterpret_cast<uint8_t*>(tracer) + sizeof(QTask), 0, sizeof(Tracerbullet) - sizeof(QTask));
    DynCubeObj_Init(&tracer->base);
    const Vec3 forward{static_cast<float>(d[0] / length), static_cast<float>(d[1] / length),
                       static_cast<float>(d[2] / length)};
    const bool vertical = std::fabs(forward.x) < 1e-6f && std::fabs(forward.y) < 1e-6f;
    const Vec3 up = vertical ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    const Vec3 side = Vec3_Normalised(Vec3_Cross(forward, up));
    const Vec3 third = Vec3_Normalised(Vec3_Cross(side, forward));
    Matrix33& o = tracer->orientation;
    o.m[0] = side.x, o.m[3] = side.y, o.m[6] = side.z;
    o.m[1] = forward.x, o.m[4] = forward.y, o.m[7] = forward.z;
    o.m[2] = third.x, o.m[5] = third.y, o.m[8] = third.z;
    o.counter = 0;
    tracer->head = *start;
    tracer->speed = velocity * TRACER_SPEED_FACTOR;
    tracer->step = {forward.x * tracer->speed, forward.y * tracer->speed, forward.z * tracer->speed};
    tracer->length = static_cast<float>(length);
    tracer->travelled = 0.0f;
    tracer->base.obj.position = *start;
    tracer->base.obj.radius = TRACER_RADIUS;
    for (int p = 0; p < TRACER_POLYGONS; p++) {
        tracer->polygons[p] = tracer_template[p];
        tracer->polygons[p].texture = texture;
        tracer->polygons[p].reserved2 = zero;
    }
    CubeWorld* world = Game_GetCurrentWorld();
    const PolyListCreateValues values{POLYLIST_ADDITIVE, {0, 0}};
    tracer->list = PolyListDynCubeObj_Create(nullptr, start, &o, tracer->polygons, TRACER_POLYGONS, 0, 0, 0, world,
                                             &values);
    tracer->list->drawWorld = 1;
    if (world != nullptr) {
        CubeWorld_AddAlwaysDrawn(world, &tracer->base);
        tracer->world = world;
    }
    return tracer;
}

// Run: the head moves on; the tracer ends once it has covered the shot.
static void Tracerbullet_Run(QTask* task, void*) {
    Tracerbullet* tracer = reinterpret_cast<Tracerbullet*>(task);
    tracer->base.obj.position = tracer->head;
    tracer->head.x += tracer->step.x;
    tracer->head.y += tracer->step.y;
    tracer->head.z += tracer->step.z;
    tracer->base.obj.radius = TRACER_RADIUS;
    tracer->travelled += tracer->speed;
    if (tracer->travelled >= tracer->length) {
        Task_Delete(task);
    }
}

// A screen point strictly inside the viewport of the context.
static bool Tracerbullet_InView(const TransContext* context, float x, float y) {
    const float width = context->viewWidth > 0 ? static_cast<float>(context->viewWidth) : context->centreX * 2.0f;
    const float height = context->viewHeight > 0 ? static_cast<float>(context->viewHeight) : context->centreY * 2.0f;
    return x > 0.0f && x < width && y > 0.0f && y < height;
}

/*
Tracerbullet_Enter: hidden for the first 10 m (the beam would start in the
shooter's face), and in a frame where only one end lies in front of the
camera and on screen (a beam crossing the camera plane projects wildly).
*/
static void Tracerbullet_Enter(QTask* task, void* data) {
    Tracerbullet* tracer = reinterpret_cast<Tracerbullet*>(task);
    if (tracer->travelled < TRACER_HIDDEN_DISTANCE || tracer->list == nullptr) {
        return;
    }
    const TransContext* context = TransContext_GetActive();
    if (context != nullptr) {
        const Vec3d tail{tracer->head.x + tracer->orientation.m[1] * TRACER_LENGTH,
                         tracer->head.y + tracer->orientation.m[4] * TRACER_LENGTH,
                         tracer->head.z + tracer->orientation.m[7] * TRACER_LENGTH};
        float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
        const bool front0 = TransContext_Project(&tracer->head, context, &x0, &y0, &z0) != 0;
        const bool front1 = TransContext_Project(&tail, context, &x1, &y1, &z1) != 0;
        if (front0 != front1 && (front0 ? Tracerbullet_InView(context, x0, y0) : Tracerbullet_InView(context, x1, y1))) {
            return;
        }
    }
    tracer->list->base.obj.position = tracer->head;
    tracer->list->orientation = tracer->orientation;
    tracer->drawnFrames++;
    PolyListDynCubeObj_Enter(&tracer->list->base.obj.task, data);
}

// Delete: out of the world's draw list, the beam's list with it.
static void Tracerbullet_Delete(QTask* task, void*) {
    Tracerbullet* tracer = reinterpret_cast<Tracerbullet*>(task);
    if (tracer->world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(tracer->world, &tracer->base);
        tracer->world = nullptr;
    }
    if (tracer->list != nullptr) {
        Task_Delete(&tracer->list->base.obj.task);
        tracer->list = nullptr;
    }
}

void Tracerbullet_Register() {
    Tracerbullet_Type = TaskType_Create(0, sizeof(Tracerbullet), "Tracerbullet", DynCubeObj_GetTypeID());
    // Short-lived (or rebuilt by the hits of a loaded game): never saved.
    TaskType_SetAllowSaveNone(Tracerbullet_Type);
    TaskType_SetHandlerNoArg(Tracerbullet_Type, QTASK_EVENT_RUN, Tracerbullet_Run);
    TaskType_SetHandlerNoArg(Tracerbullet_Type, QTASK_EVENT_DELETE, Tracerbullet_Delete);
    TaskType_SetHandler(Tracerbullet_Type, QTASK_EVENT_ENTER, Tracerbullet_Enter);
    Tracerbullet_InitTemplate();
}

void Tracerbullet_DeleteType() { TaskType_DeleteAndClear(&Tracerbullet_Type); }
