// World-positioned billboard sprites.
#include "render/sprite3d.h"

#include <cstring>

#include "core/list.h"
#include "render/draw2d.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"

static uint16_t sprite3d_type = QTASK_TYPE_UNDEFINED;
static BlockPool sprite3d_pool;
static bool sprite3d_poolUp;

void Sprite3D_Register() {
    sprite3d_type = TaskType_Create(0, sizeof(Sprite3D), "Sprite3D", DynCubeObj_GetTypeID());
    TaskType_SetHandler(sprite3d_type, QTASK_EVENT_ENTER, Sprite3D_Enter);
    Pool_Init(&sprite3d_pool, alignof(Sprite3D), sizeof(Sprite3D), 0, SPRITE3D_POOL_STEP);
    Pool_SetName(&sprite3d_pool, "Sprite3D");
    sprite3d_poolUp = true;
}

void Sprite3D_Unregister() {
    if (sprite3d_poolUp) {
        Pool_Release(&sprite3d_pool);
        sprite3d_poolUp = false;
    }
    TaskType_DeleteAndClear(&sprite3d_type);
}

uint16_t Sprite3D_GetTypeID() { return sprite3d_type; }

/*
Sprite3D_Create: an instance from the pool (not the task allocator, so it
is never a task of the tree) filed at its position with the larger of its
sizes as radius.
*/
Sprite3D* Sprite3D_Create(CubeWorld* owner, const Vec3d* position, float width, float height, const float colour[3],
                          const Sprite* sprite, int32_t frame) {
    Sprite3D* s = static_cast<Sprite3D*>(Pool_Alloc(&sprite3d_pool));
    std::memset(s, 0, sizeof(*s));
    s->base.obj.task.type = sprite3d_type;
    DynCubeObj_Init(&s->base);
    s->position = *position;
    s->base.obj.position = *position;
    s->width = width;
    s->height = height;
    std::memcpy(s->colour, colour, sizeof(s->colour));
    s->flags = 0;
    s->sprite = sprite;
    s->frame = frame;
    const float radius = width > height ? width : height;
    s->base.obj.radius = radius;
    if (owner != nullptr) {
        CubeWorld_Insert(&s->base, position, owner, radius);
    }
    return s;
}

void Sprite3D_Free(Sprite3D* sprite, CubeWorld* owner) {
    if (sprite == nullptr) {
        return;
    }
    if (owner != nullptr) {
        CubeWorld_Remove(owner, &sprite->base);
    }
    Pool_Free(&sprite3d_pool, sprite);
}

/*
Sprite3D_Enter: the position projected through the active context; the
frame on the screen-aligned quad of the world size at that depth, drawn
over-bright (colour 255 on the 0..128 scale) at its depth, so that the
sorted drawing places it among the scene by that depth.
*/
void Sprite3D_Enter(QTask* task, void*) {
    const Sprite3D* s = reinterpret_cast<const Sprite3D*>(task);
    const TransContext* context = TransContext_GetActive();
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    TransContext_Project(&s->position, context, &x, &y, &depth);
    if (!(depth > 0.0f)) {
        return;
    }
    const float hw = context->scaleX * s->width / depth;
    const float hh = context->scaleY * s->height / depth;
    const float points[8] = {x - hw, y - hh, x + hw, y - hh, x - hw, y + hh, x + hw, y + hh};
    Draw2D_SpriteQuadAlphaDepth(s->sprite, points, SPRITE3D_COLOUR, SPRITE3D_COLOUR, SPRITE3D_COLOUR, 1.0f, depth,
                                s->frame, s->flags, s->base.drawQueue);
}
