// Simple shadows under objects, on polygon lists.
#include "render/shadow.h"

#include <cstring>

#include "game/game.h"
#include "world/magicobj.h"

uint16_t Shadow_Type = QTASK_TYPE_UNDEFINED;

namespace {

/*
Shadow_MagicObjEnterHandler: the square's grey level from the height, its
corners in the frame of the direction source, then the list moved to the
position (and filed in the world the first time).
*/
void Shadow_MagicObjEnterHandler(QTask* task, void*) {
    Shadow* shadow = reinterpret_cast<Shadow*>(task);
    if (*shadow->enabled[0] == 0 || *shadow->enabled[1] == 0 || shadow->list == nullptr) {
        return;
    }
    const float a = Shadow_Alpha(*shadow->height, shadow->maximumHeight);
    const float grey = shadow->ownColour ? shadow->grey : SHADOW_DEFAULT_GREY;
    for (float& c : shadow->colour) {
        c = grey * a;
    }
    Matrix33 frame;
    Matrix_FromDirection3(Vec3{shadow->direction[0], shadow->direction[1], shadow->direction[2]}, &frame);
    const float s = shadow->size;
    const float pq[4][2] = {{s, -s}, {-s, -s}, {s, s}, {-s, s}};
    for (int k = 0; k < 4; k++) {
        const Vec3 corner = Matrix_Transform(frame, Vec3{pq[k][0], pq[k][1], SHADOW_LIFT});
        shadow->corners[k][0] = corner.x;
        shadow->corners[k][1] = corner.y;
        shadow->corners[k][2] = corner.z;
    }
    shadow->list->base.obj.position = *shadow->position;
    shadow->polygons[0].texture = shadow->texture;
    shadow->polygons[1].texture = shadow->texture;
    PolyListDynCubeObj_UpdatePosition(&shadow->list->base.obj.task, nullptr);
}

void Shadow_RunHandler(QTask* task, void*) {
    Shadow* shadow = reinterpret_cast<Shadow*>(task);
    if (shadow->size < shadow->targetSize) {
        shadow->size += shadow->growthStep;
    }
}

void Shadow_DeleteHandler(QTask* task, void*) {
    Shadow* shadow = reinterpret_cast<Shadow*>(task);
    if (shadow->list != nullptr) {
        Task_Delete(&shadow->list->base.obj.task);
        shadow->list = nullptr;
    }
}

// One triangle of the square: corners and texture coordinates, every vertex in the shadow's colour.
void Shadow_SetTriangle(Shadow* shadow, PolyListPolygon* polygon, const int corners[3], const float uv[6]) {
    std::memset(polygon, 0, sizeof(*polygon));
    for (int v = 0; v < 3; v++) {
        polygon->positions[v] = shadow->corners[corners[v]];
        polygon->colours[v] = shadow->colour;
        polygon->alpha[v] = 1.0f;
    }
    std::memcpy(polygon->uv, uv, sizeof(polygon->uv));
}

}  // namespace

float Shadow_Alpha(float height, float maximumHeight) {
    float a = (1.0f - height / maximumHeight) * SHADOW_ALPHA_SCALE;
    if (!(a >= SHADOW_ALPHA_MIN)) {
        a = SHADOW_ALPHA_MIN;  // also a height over a maximum of 0
    } else if (a > SHADOW_ALPHA_MAX) {
        a = SHADOW_ALPHA_MAX;
    }
    return a;
}

void Shadow_Register() {
    Shadow_Type = TaskType_Create(0, int32_t(sizeof(Shadow)), "Shadow", QTask_GetTypeID());
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(Shadow_Type, MagicObjEnter_Event, Shadow_MagicObjEnterHandler);
    }
    TaskType_SetHandlerNoArg(Shadow_Type, QTASK_EVENT_RUN, Shadow_RunHandler);
    TaskType_SetHandlerNoArg(Shadow_Type, QTASK_EVENT_DELETE, Shadow_DeleteHandler);
}

void Shadow_Unregister() { TaskType_DeleteAndClear(&Shadow_Type); }

/*
Shadow_Create: the shadow under the parent, in the game's world, with its
two-triangle polygon list (cull on, no flat colour, not linked, identity
orientation, colour twice texture times grey) made directly.
*/
Shadow* Shadow_Create(const Vec3d* position, QTask* parent, const int32_t* enabled1, const int32_t* enabled2,
                      const float* height, const float* direction, float maximumHeight, float size, Texture* texture) {
    Shadow* shadow = reinterpret_cast<Shadow*>(Task_Create(Shadow_Type, parent, nullptr));
    std::memset(reinterpret_cast<uint8_t*>(shadow) + sizeof(QTask), 0, sizeof(Shadow) - sizeof(QTask));
    shadow->world = Game_GetCurrentWorld();
    shadow->position = position;
    shadow->enabled[0] = enabled1;
    shadow->enabled[1] = enabled2;
    shadow->height = height;
    shadow->direction = direction;
    shadow->maximumHeight = maximumHeight;
    shadow->size = size;
    shadow->targetSize = size;
    shadow->grey = SHADOW_DEFAULT_GREY;
    shadow->texture = texture;
    const int first[3] = {0, 1, 2}, second[3] = {1, 3, 2};
    const float firstUv[6] = {0, 0, 0, 1, 1, 0}, secondUv[6] = {0, 1, 1, 1, 1, 0};
    Shadow_SetTriangle(shadow, &shadow->polygons[0], first, firstUv);
    Shadow_SetTriangle(shadow, &shadow->polygons[1], second, secondUv);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    const PolyListCreateValues values{SHADOW_LIST_VALUE, {0, 0}};
    // Outside the task tree: the shadow deletes it (children go before their parent's Delete).
    shadow->list = PolyListDynCubeObj_Create(nullptr, position, &identity, shadow->polygons, 2, 0, 0, 1,
                                             shadow->world, &values);
    return shadow;
}

void Shadow_SetTexture(Texture* texture, Shadow* shadow) { shadow->texture = texture; }

void Shadow_SetGrowth(Shadow* shadow, float targetSize, float step) {
    shadow->targetSize = targetSize;
    shadow->growthStep = step;
}

void Shadow_SetGrey(Shadow* shadow, float grey) {
    shadow->grey = grey;
    shadow->ownColour = 1;
}
