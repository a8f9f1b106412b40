// MuzzleFlash: the flash at a weapon's muzzle (see muzzleflash.h).
#include "weapons/muzzleflash.h"

#include <cmath>
#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "humans/humanquery.h"
#include "render/transcontext.h"
#include "weapons/weaponmagicobj.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/qobj.h"

uint16_t MuzzleFlash_Type = QTASK_TYPE_UNDEFINED;

// Half-widths and reach of the quads, world units per metre of flash size.
constexpr float MUZZLEFLASH_HALF = 4096.0f;
constexpr float MUZZLEFLASH_HALF_VIEW = 5120.0f;   // the first-person arms' flash
constexpr float MUZZLEFLASH_BEHIND = 2048.0f;
constexpr float MUZZLEFLASH_AHEAD = 14336.0f;
// The second value's growth a step.
constexpr float MUZZLEFLASH_GROWTH = 0.02f;

uint16_t MuzzleFlash_GetTypeID() { return MuzzleFlash_Type; }

/*
MuzzleFlash_Weights: the end-on quad shows when the barrel points at the
camera, the side quad when it is seen across. c = 0 (from the side) gives
only the side quad; |c| = 1 only the end-on one.
*/
void MuzzleFlash_Weights(float c, int hasSide, float* endOn, float* side) {
    if (!hasSide) {
        *endOn = 1.0f;
        *side = 0.0f;
        return;
    }
    float e = 1.5f * c * c - 0.25f;
    if (e < 0.0f) {
        *endOn = 0.0f;
        *side = 1.0f;
        return;
    }
    e = e > 1.0f ? 1.0f : e;
    *endOn = e;
    *side = 1.0f - e;
}

int MuzzleFlash_AttachToWeapon(MuzzleFlash* flash) {
    if (GetWeaponObject_Event >= QTASK_MAX_EVENTS) {
        return 0;
    }
    HumanWeaponObjectQuery query{nullptr, flash->viewFlag, 0};
    Task_SendEventUp(&flash->list.base.obj.task, GetWeaponObject_Event, &query);
    if (query.answer == nullptr) {
        return 0;
    }
    const ModelObj* weapon = reinterpret_cast<const ModelObj*>(query.answer);
    flash->list.orientation = weapon->orientation;
    flash->viewWord = query.firstPerson;
    flash->list.drawWorld = query.firstPerson != 0 ? 0 : 1;
    RigidObj_GetMagicVertexWorld(MUZZLEFLASH_MUZZLE_VERTEX, weapon, &flash->list.base.obj.position);
    return 1;
}

// One quad as two triangles of the flash's polygon array.
static void MuzzleFlash_Quad(MuzzleFlash* flash, int quad, Texture* texture, const float* colour) {
    static constexpr int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    static constexpr float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int32_t first = flash->list.count;
    for (int k = 0; k < 2; k++) {
        PolyListPolygon& p = flash->polygons[first + k];
        std::memset(&p, 0, sizeof(p));
        for (int j = 0; j < 3; j++) {
            const int c = tri[k][j];
            p.positions[j] = &flash->corners[quad * 4 + c].x;
            p.colours[j] = colour;
            p.uv[j * 2] = uv[c][0];
            p.uv[j * 2 + 1] = uv[c][1];
            p.alpha[j] = 1.0f;
        }
        p.texture = texture;
    }
    flash->list.count = first + 2;
}

// The camera's view axis, world space (the active context's forward row).
static Vec3 MuzzleFlash_ViewAxis() {
    const TransContext* context = TransContext_GetActive();
    if (context == nullptr) {
        return {0, 1, 0};
    }
    return {context->rotation[6], context->rotation[7], context->rotation[8]};
}

/*
MuzzleFlash_Build: the quads of this frame in the flash's own axes (the
barrel is y). The end-on square lies across the barrel; the side quad runs
along it, turned about it to face the camera.
*/
static void MuzzleFlash_Build(MuzzleFlash* flash) {
    flash->list.count = 0;
    const Matrix33& o = flash->list.orientation;
    const Vec3 view = MuzzleFlash_ViewAxis();
    const Vec3 barrel{o.m[1], o.m[4], o.m[7]};
    const float c = Vec3_Dot(view, barrel);
    MuzzleFlash_Weights(c, flash->side != nullptr, &flash->endOnWeight, &flash->sideWeight);
    const float size = flash->size;
    if (flash->endOnWeight > 0.0f) {
        const float h = size * (flash->viewWord != 0 ? MUZZLEFLASH_HALF_VIEW : MUZZLEFLASH_HALF);
        flash->corners[0] = {-h, 0, -h};
        flash->corners[1] = {h, 0, -h};
        flash->corners[2] = {h, 0, h};
        flash->corners[3] = {-h, 0, h};
        const float e = flash->endOnWeight * flash->intensity;
        flash->colours[0][0] = flash->colours[0][1] = flash->colours[0][2] = e;
        MuzzleFlash_Quad(flash, 0, flash->endOn, flash->colours[0]);
    }
    if (flash->sideWeight > 0.0f) {
        // The view axis in the flash's frame; the quad's width is across it and the barrel.
        const Vec3 local{o.m[0] * view.x + o.m[3] * view.y + o.m[6] * view.z,
                         o.m[1] * view.x + o.m[4] * view.y + o.m[7] * view.z,
                         o.m[2] * view.x + o.m[5] * view.y + o.m[8] * view.z};
        Vec3 w{local.z, 0.0f, -local.x};
        const float length = std::sqrt(w.x * w.x + w.z * w.z);
        w = length > 0.0f ? Vec3{w.x / length, 0.0f, w.z / length} : Vec3{1.0f, 0.0f, 0.0f};
        const float half = size * MUZZLEFLASH_HALF, back = -size * MUZZLEFLASH_BEHIND,
                    ahead = size * MUZZLEFLASH_AHEAD;
        flash->corners[4] = {-w.x * half, back, -w.z * half};
        flash->corners[5] = {w.x * half, back, w.z * half};
        flash->corners[6] = {w.x * half, ahead, w.z * half};
        flash->corners[7] = {-w.x * half, ahead, -w.z * half};
        const float s = flash->sideWeight * flash->intensity;
        flash->colours[1][0] = flash->colours[1][1] = flash->colours[1][2] = s;
        MuzzleFlash_Quad(flash, 1, flash->side, flash->colours[1]);
    }
}

// Enter: follows the weapon and draws the quads of this view.
static void MuzzleFlash_Enter(QTask* task, void* data) {
    MuzzleFlash* flash = reinterpret_cast<MuzzleFlash*>(task);
    flash->drawn = 1;
    MuzzleFlash_AttachToWeapon(flash);
    if (flash->endOn == nullptr) {
        flash->list.count = 0;
        return;
    }
    MuzzleFlash_Build(flash);
    PolyListDynCubeObj_Enter(task, data);
}

/*
MuzzleFlash_Run: the flash fades from the step after it was made, whether
or not it was ever drawn: a flash that waited for its first draw would
live for ever when culled, off screen or with no view at all.
*/
static void MuzzleFlash_Run(QTask* task, void*) {
    MuzzleFlash* flash = reinterpret_cast<MuzzleFlash*>(task);
    if (Level_GetCurrent() != nullptr && Level_GetTicks() == flash->bornTick) {
        return;
    }
    flash->steps++;
    flash->intensity -= MUZZLEFLASH_FADE;
    flash->second += MUZZLEFLASH_GROWTH;
    if (flash->intensity <= 0.0f) {
        Task_Delete(task);
    }
}

// DynCubeObjRemove: the flash leaves with its world.
static void MuzzleFlash_Remove(QTask* task, void*) { Task_Delete(task); }

MuzzleFlash* MuzzleFlash_Spawn(Texture* endOn, Texture* side, QTask* parent, float size, int32_t viewFlag) {
    if ((endOn == nullptr && side == nullptr) || MuzzleFlash_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    MuzzleFlash* flash = reinterpret_cast<MuzzleFlash*>(Task_Create(MuzzleFlash_Type, parent, nullptr));
    std::memset(reinterpret_cast<uint8_t*>(flash) + sizeof(QTask), 0, sizeof(MuzzleFlash) - sizeof(QTask));
    DynCubeObj_Init(&flash->list.base);
    PolyListDynCubeObj& list = flash->list;
    list.polygons = flash->polygons;
    Matrix_SetIdentity(&list.orientation);
    list.drawFlags = POLYLIST_ADDITIVE;
    list.drawWorld = 1;
    list.owner = Game_GetCurrentWorld();
    flash->endOn = endOn;
    flash->side = side;
    flash->size = size;
    flash->viewFlag = viewFlag;
    flash->intensity = 1.0f;
    flash->bornTick = Level_GetCurrent() != nullptr ? Level_GetTicks() : 0;
    MuzzleFlash_AttachToWeapon(flash);
    if (list.owner != nullptr) {
        CubeWorld_AddAlwaysDrawn(list.owner, &list.base);
        list.linked = 1;
    }
    return flash;
}

void MuzzleFlash_Register() {
    MuzzleFlash_Type = TaskType_Create(0, sizeof(MuzzleFlash), "MuzzleFlash", PolyListDynCubeObj_GetTypeID());
    // Short-lived (or rebuilt by the hits of a loaded game): never saved.
    TaskType_SetAllowSaveNone(MuzzleFlash_Type);
    TaskType_SetHandler(MuzzleFlash_Type, QTASK_EVENT_ENTER, MuzzleFlash_Enter);
    TaskType_SetHandlerNoArg(MuzzleFlash_Type, QTASK_EVENT_RUN, MuzzleFlash_Run);
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MuzzleFlash_Type, DynCubeObjRegister_Event, QTask_Nothing);
    }
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MuzzleFlash_Type, DynCubeObjRemove_Event, MuzzleFlash_Remove);
    }
}

void MuzzleFlash_DeleteType() { TaskType_DeleteAndClear(&MuzzleFlash_Type); }
