// LaserDot: the dot of a weapon's laser sight (see laserdot.h).
#include "weapons/laserdot.h"

#include <cmath>
#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "game/game.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

uint16_t LaserDot_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The newest dot first.
LaserDot* laserdot_head;
int32_t laserdot_count;

// The square's corners in the dot's own frame, in drawing order, and the
// texture coordinate of each (u across x, v down y).
constexpr float LASERDOT_CORNER_TABLE[LASERDOT_CORNERS][3] = {
    {-LASERDOT_HALF_SIZE, LASERDOT_HALF_SIZE, LASERDOT_LIFT},
    {-LASERDOT_HALF_SIZE, -LASERDOT_HALF_SIZE, LASERDOT_LIFT},
    {LASERDOT_HALF_SIZE, -LASERDOT_HALF_SIZE, LASERDOT_LIFT},
    {LASERDOT_HALF_SIZE, LASERDOT_HALF_SIZE, LASERDOT_LIFT},
};
constexpr float LASERDOT_UV[LASERDOT_CORNERS][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// The two triangles over the four corners.
constexpr int LASERDOT_TRIANGLES[LASERDOT_POLYGONS][3] = {{0, 1, 2}, {0, 2, 3}};

LaserDot* LaserDot_From(QTask* task) { return reinterpret_cast<LaserDot*>(task); }

// The radius the dot is filed with: the square's half diagonal.
float LaserDot_Radius() { return LASERDOT_HALF_SIZE * 1.4142136f + LASERDOT_LIFT; }

void LaserDot_Link(LaserDot* dot) {
    dot->prev = nullptr;
    dot->next = laserdot_head;
    if (laserdot_head != nullptr) {
        laserdot_head->prev = dot;
    }
    laserdot_head = dot;
    laserdot_count++;
}

void LaserDot_Unlink(LaserDot* dot) {
    if (dot->prev != nullptr) {
        dot->prev->next = dot->next;
    } else if (laserdot_head == dot) {
        laserdot_head = dot->next;
    } else {
        return;  // not in the list
    }
    if (dot->next != nullptr) {
        dot->next->prev = dot->prev;
    }
    dot->next = dot->prev = nullptr;
    laserdot_count--;
}

/*
LaserDot_CreateHandler: enabled, hidden, full colour, identity frame; the
two polygon records over the square and the render child drawing them.
*/
void LaserDot_CreateHandler(QTask* task, void*) {
    LaserDot* dot = LaserDot_From(task);
    std::memset(reinterpret_cast<uint8_t*>(dot) + sizeof(QTask), 0, sizeof(LaserDot) - sizeof(QTask));
    DynCubeObj_Init(&dot->base);
    LaserDot_Link(dot);
    dot->enabled = 1;
    dot->visible = 0;
    Matrix_SetIdentity(&dot->orientation);
    for (int i = 0; i < 3; i++) {
        dot->colour[i] = LASERDOT_FULL_COLOUR;
        dot->vertexColour[i] = dot->colour[i] / LASERDOT_FULL_COLOUR;
    }
    std::memcpy(dot->corners, LASERDOT_CORNER_TABLE, sizeof(dot->corners));
    for (int p = 0; p < LASERDOT_POLYGONS; p++) {
        PolyListPolygon& polygon = dot->polygons[p];
        dot->normals[p][2] = 1.0f;
        for (int j = 0; j < 3; j++) {
            const int c = LASERDOT_TRIANGLES[p][j];
            polygon.positions[j] = dot->corners[c];
            polygon.colours[j] = dot->vertexColour;
            polygon.uv[j * 2] = LASERDOT_UV[c][0];
            polygon.uv[j * 2 + 1] = LASERDOT_UV[c][1];
            polygon.alpha[j] = 1.0f;
        }
    }
    // Additive: the texture's black surround adds nothing to the surface.
    const PolyListCreateValues values{POLYLIST_ADDITIVE, {0, 0}};
    dot->list = PolyListDynCubeObj_Create(task, &dot->position, &dot->orientation, dot->polygons, LASERDOT_POLYGONS,
                                          0, 0, 0, Game_GetCurrentWorld(), &values);
    if (dot->list != nullptr) {
        dot->list->drawWorld = 1;
    }
}

// Delete: out of the list and out of the cube it is filed in (the render child goes with the task).
void LaserDot_DeleteHandler(QTask* task, void*) {
    LaserDot* dot = LaserDot_From(task);
    LaserDot_Unlink(dot);
    if (dot->world != nullptr && dot->base.cube != nullptr) {
        CubeWorld_Remove(dot->world, &dot->base);
    }
    dot->world = nullptr;
    dot->list = nullptr;
}

// DynCubeObjRemove: the world the dot is filed in lets its objects go.
void LaserDot_RemoveHandler(QTask* task, void* data) {
    LaserDot* dot = LaserDot_From(task);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    if (record != nullptr && record->world == dot->world && dot->base.cube != nullptr) {
        CubeWorld_Remove(dot->world, &dot->base);
    }
    if (record != nullptr && record->world == dot->world) {
        dot->world = nullptr;
    }
}

/*
LaserDot_Enter: only a visible, enabled dot in front of the camera is
drawn; its square is handed to the render child at the dot's frame.
*/
void LaserDot_Enter(QTask* task, void* data) {
    LaserDot* dot = LaserDot_From(task);
    if (!dot->visible || !dot->enabled || dot->list == nullptr) {
        return;
    }
    const TransContext* camera = TransContext_GetActive();
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    if (camera == nullptr) {
        return;
    }
    TransContext_Project(&dot->position, camera, &x, &y, &depth);
    if (!(depth > 0.0f)) {
        return;
    }
    Texture* texture = Precache_FindTexture(LASERDOT_TEXTURE);
    for (PolyListPolygon& polygon : dot->polygons) {
        polygon.texture = texture;
    }
    dot->list->base.obj.position = dot->position;
    dot->list->orientation = dot->orientation;
    dot->drawnFrames++;
    PolyListDynCubeObj_Enter(&dot->list->base.obj.task, data);
}

}  // namespace

LaserDot* LaserDot_Create() {
    if (LaserDot_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    return reinterpret_cast<LaserDot*>(Task_Create(LaserDot_Type, nullptr, nullptr));
}

/*
LaserDot_Place: a frame whose third axis is the surface normal, centred on
the hit point; the dot is filed (or moved) in the current world there so
that the world's drawing reaches it. A zero normal keeps the old frame.
*/
void LaserDot_Place(LaserDot* dot, const Vec3d* position, const Vec3* normal) {
    if (dot == nullptr || position == nullptr || normal == nullptr) {
        return;
    }
    const float length = std::sqrt(normal->x * normal->x + normal->y * normal->y + normal->z * normal->z);
    if (length > 0.0f) {
        const Vec3 unit{normal->x / length, normal->y / length, normal->z / length};
        Matrix_FromDirection3(unit, &dot->orientation);
        for (float* n : dot->normals) {
            n[0] = unit.x;
            n[1] = unit.y;
            n[2] = unit.z;
        }
    }
    dot->position = *position;
    CubeWorld* world = Game_GetCurrentWorld();
    if (dot->world != world && dot->world != nullptr && dot->base.cube != nullptr) {
        CubeWorld_Remove(dot->world, &dot->base);
    }
    dot->world = world;
    if (world == nullptr) {
        dot->base.obj.position = *position;
        return;
    }
    if (dot->base.cube == nullptr) {
        dot->base.obj.position = *position;
        dot->base.obj.radius = LaserDot_Radius();
        CubeWorld_Insert(&dot->base, position, world, LaserDot_Radius());
    } else {
        CubeWorld_Move(position, &dot->base, world, LaserDot_Radius());
    }
}

LaserDot* LaserDot_GetFirst() { return laserdot_head; }
int32_t LaserDot_GetCount() { return laserdot_count; }

void LaserDot_Register() {
    LaserDot_Type = TaskType_Create(0, int32_t(sizeof(LaserDot)), "LaserDot", DynCubeObj_GetTypeID());
    // Made again by its weapon handler: never saved.
    TaskType_SetAllowSaveNone(LaserDot_Type);
    TaskType_SetHandler(LaserDot_Type, QTASK_EVENT_CREATE, LaserDot_CreateHandler);
    TaskType_SetHandlerNoArg(LaserDot_Type, QTASK_EVENT_DELETE, LaserDot_DeleteHandler);
    TaskType_SetHandler(LaserDot_Type, QTASK_EVENT_ENTER, LaserDot_Enter);
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(LaserDot_Type, DynCubeObjRemove_Event, LaserDot_RemoveHandler);
    }
    Precache_AddTexture(LASERDOT_TEXTURE);
    laserdot_head = nullptr;
    laserdot_count = 0;
}

void LaserDot_DeleteType() { TaskType_DeleteAndClear(&LaserDot_Type); }
