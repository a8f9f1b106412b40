// Camera-tiled particle fields and their sprite-drawn kind.
#include "render/particlesystem.h"

#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/qspriteex.h"
#include "render/transcontext.h"

static uint16_t particlesystem_type = QTASK_TYPE_UNDEFINED;
static uint16_t particlesystem_spriteType = QTASK_TYPE_UNDEFINED;
// The module's generator: three words, seeded when the type is registered.
static uint32_t particlesystem_seed[3];

constexpr uint32_t PARTICLESYSTEM_SEEDS[3] = {0xC8FB1A07u, 0x39EA7756u, 0x7FF13CCDu};

uint32_t ParticleSystem_Random(uint32_t mask) {
    uint32_t* s = particlesystem_seed;
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    return s[0] & mask;
}

/*
ParticleSystem_Delete: out of the owner's list (the one before becomes the
owner's newest when this one was), and the particles go.
*/
static void ParticleSystem_Delete(QTask* task, void*) {
    ParticleSystemDynCubeObj* system = reinterpret_cast<ParticleSystemDynCubeObj*>(task);
    if (system->owner != nullptr && system->owner->newest == system) {
        system->owner->newest = system->prev;
    }
    if (system->prev != nullptr) {
        system->prev->next = system->next;
    }
    if (system->next != nullptr) {
        system->next->prev = system->prev;
    }
    system->prev = system->next = nullptr;
    system->owner = nullptr;
    if (system->particles != nullptr) {
        Mem_Free(system->particles);
        system->particles = nullptr;
    }
}

void ParticleSystem_Register() {
    std::memcpy(particlesystem_seed, PARTICLESYSTEM_SEEDS, sizeof(particlesystem_seed));
    particlesystem_type =
        TaskType_Create(0, sizeof(ParticleSystemDynCubeObj), "ParticleSystemDynCubeObj", DynCubeObj_GetTypeID());
    TaskType_SetHandler(particlesystem_type, QTASK_EVENT_ENTER, ParticleSystem_Enter);
    TaskType_SetHandlerNoArg(particlesystem_type, QTASK_EVENT_DELETE, ParticleSystem_Delete);
    // A field follows the camera: the world never files it by its position.
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(particlesystem_type, DynCubeObjRegister_Event, nullptr);
    }
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(particlesystem_type, DynCubeObjRemove_Event, nullptr);
    }
}

void ParticleSystem_Unregister() { TaskType_DeleteAndClear(&particlesystem_type); }

uint16_t ParticleSystem_GetTypeID() { return particlesystem_type; }

void SpriteParticleSystem_Register() {
    particlesystem_spriteType = TaskType_Create(0, sizeof(SpriteParticleSystemDynCubeObj),
                                                "SpriteParticleSystemDynCubeObj", particlesystem_type);
}

void SpriteParticleSystem_Unregister() { TaskType_DeleteAndClear(&particlesystem_spriteType); }

uint16_t SpriteParticleSystem_GetTypeID() { return particlesystem_spriteType; }

/*
ParticleSystem_Create: the field with one cell of particles at random
offsets, linked in after the owner's newest and made the newest. The type
is the caller's (a kind derived from the particle type). A grid radius
outside 0..PARTICLESYSTEM_MAX_GRID_RADIUS is held inside it with a warning
(a radius below 1 draws nothing, as a negative one would).
*/
ParticleSystemDynCubeObj* ParticleSystem_Create(uint16_t type, int32_t count, int32_t cellSize, int32_t stride,
                                                int32_t gridRadius, ParticleSystemUpdateFn update,
                                                ParticleSystemCellFn drawCell, ParticleSystemOwner* owner) {
    // The cell mask and the repeat over the grid need a power of two; the
    // particle record needs room for its offset.
    if (cellSize <= 0 || (cellSize & (cellSize - 1)) != 0) {
        PC_FatalError("ParticleSystem: cell size %d is not a power of two", cellSize);
        return nullptr;
    }
    if (count < 0 || stride < static_cast<int32_t>(sizeof(ParticleSystemParticle))) {
        PC_FatalError("ParticleSystem: %d particles of %d bytes", count, stride);
        return nullptr;
    }
    if (gridRadius < 0 || gridRadius > PARTICLESYSTEM_MAX_GRID_RADIUS) {
        const int32_t held = gridRadius < 0 ? 0 : PARTICLESYSTEM_MAX_GRID_RADIUS;
        PC_Warning("ParticleSystem: grid radius %d is outside 0..%d; %d used", gridRadius,
                   PARTICLESYSTEM_MAX_GRID_RADIUS, held);
        gridRadius = held;
    }
    ParticleSystemDynCubeObj* system =
        reinterpret_cast<ParticleSystemDynCubeObj*>(Task_Create(type, nullptr, nullptr));
    DynCubeObj_Init(&system->base);
    system->stride = stride;
    system->gridRadius = gridRadius;
    system->cellMask = cellSize - 1;
    system->count = count;
    system->cellSize = cellSize;
    system->particles = static_cast<uint8_t*>(
        Mem_Alloc(alignof(double), static_cast<size_t>(count > 0 ? count : 1) * static_cast<size_t>(stride)));
    std::memset(system->particles, 0, static_cast<size_t>(count) * static_cast<size_t>(stride));
    system->owner = owner;
    system->prev = system->next = nullptr;
    system->cellRadius = static_cast<float>(cellSize) * PARTICLESYSTEM_CELL_RADIUS;
    system->lastCamera = Vec3d{0, 0, 0};
    system->movement = Vec3{0, 0, 0};
    system->update = update;
    system->drawCell = drawCell;
    system->reset = 1;
    system->created = 1;
    for (int32_t i = 0; i < count; i++) {
        ParticleSystemParticle* p = reinterpret_cast<ParticleSystemParticle*>(ParticleSystem_GetParticle(system, i));
        for (double& axis : p->offset) {
            axis = static_cast<double>(ParticleSystem_Random(static_cast<uint32_t>(system->cellMask)));
        }
    }
    if (owner != nullptr) {
        ParticleSystemDynCubeObj* newest = owner->newest;
        if (newest != nullptr) {
            system->next = newest->next;
            if (newest->next != nullptr) {
                newest->next->prev = system;
            }
            newest->next = system;
        }
        system->prev = newest;
        owner->newest = system;
    }
    return system;
}

// True when a sphere (camera-relative world offset) is at least partly in
// front of the camera and inside its four side planes.
static bool ParticleSystem_SphereVisible(const TransContext* context, const double relative[3], float radius) {
    const float* r = context->rotation;
    float v[3];
    for (int row = 0; row < 3; row++) {
        v[row] = static_cast<float>(r[row * 3] * relative[0] + r[row * 3 + 1] * relative[1] +
                                    r[row * 3 + 2] * relative[2]);
    }
    if (v[2] <= -radius) {
        return false;
    }
    const float tangents[2] = {context->horizontalTangent, context->verticalTangent};
    for (int axis = 0; axis < 2; axis++) {
        const float t = tangents[axis];
        const float reach = radius * std::sqrt(1.0f + t * t);
        if (v[axis] - t * v[2] > reach || -v[axis] - t * v[2] > reach) {
            return false;
        }
    }
    return true;
}

/*
ParticleSystem_Enter: the camera's movement since the last frame, the
update callback, then the cells of the grid around the camera's cell whose
spheres are in view, each handed to the cell-draw callback by its corner.
*/
void ParticleSystem_Enter(QTask* task, void*) {
    ParticleSystemDynCubeObj* system = reinterpret_cast<ParticleSystemDynCubeObj*>(task);
    const TransContext* context = TransContext_GetActive();
    const Vec3d p = context->position;
    if (system->reset != 0) {
        system->lastCamera = p;
        system->reset = 0;
    }
    system->movement = Vec3{static_cast<float>(p.x - system->lastCamera.x), static_cast<float>(p.y - system->lastCamera.y),
                            static_cast<float>(p.z - system->lastCamera.z)};
    system->lastCamera = p;
    if (system->update != nullptr) {
        system->update(system);
    }
    const int32_t n = 2 * system->gridRadius - 1;
    if (n <= 0 || system->drawCell == nullptr) {
        return;
    }
    const double s = system->cellSize;
    const double m = system->gridRadius;
    const int32_t keep = ~system->cellMask;
    const double cell[3] = {static_cast<double>(static_cast<int32_t>(p.x) & keep),
                            static_cast<double>(static_cast<int32_t>(p.y) & keep),
                            static_cast<double>(static_cast<int32_t>(p.z) & keep)};
    const double start[3] = {cell[0] + s * m, cell[1] + s * m, cell[2] + s * m + s / 2};
    const double camera[3] = {p.x, p.y, p.z};
    for (int32_t ix = 0; ix < n; ix++) {
        for (int32_t iy = 0; iy < n; iy++) {
            for (int32_t iz = 0; iz < n; iz++) {
                const double corner[3] = {start[0] - s * ix, start[1] - s * iy, start[2] - s * iz};
                const double relative[3] = {corner[0] - camera[0], corner[1] - camera[1], corner[2] - camera[2]};
                if (ParticleSystem_SphereVisible(context, relative, system->cellRadius)) {
                    system->drawCell(system, corner);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Sprite particles

SpriteParticleSystemDynCubeObj* SpriteParticleSystem_Create(int32_t count, int32_t cellSize, int32_t gridRadius,
                                                            ParticleSystemOwner* owner, QSpriteEx* sprite,
                                                            SpriteParticleLevelFn levelOf, float particleSize) {
    SpriteParticleSystemDynCubeObj* field = reinterpret_cast<SpriteParticleSystemDynCubeObj*>(
        ParticleSystem_Create(particlesystem_spriteType, count, cellSize, sizeof(SpriteParticle), gridRadius,
                              SpriteParticleSystem_Update, SpriteParticleSystem_DrawCell, owner));
    if (field == nullptr) {
        return nullptr;
    }
    field->levelOf = levelOf;
    field->sprite = sprite;
    field->level = field->lastLevel = 0;
    field->particleSize = particleSize;
    const float fade = static_cast<float>(field->system.gridRadius - 2) * static_cast<float>(cellSize);
    field->fadeDistance = fade > static_cast<float>(cellSize) ? fade : static_cast<float>(cellSize);
    field->firstFrame = 1;
    for (int32_t i = 0; i < count; i++) {
        reinterpret_cast<SpriteParticle*>(ParticleSystem_GetParticle(&field->system, i))->orientation = i % 4;
    }
    return field;
}

void SpriteParticleSystem_Update(ParticleSystemDynCubeObj* system) {
    SpriteParticleSystemDynCubeObj* field = reinterpret_cast<SpriteParticleSystemDynCubeObj*>(system);
    const int32_t answer = field->levelOf != nullptr ? field->levelOf(system) : 255;
    if (field->firstFrame != 0) {
        field->level = field->lastLevel = answer;
        field->firstFrame = 0;
        return;
    }
    field->lastLevel = field->level;
    field->level = answer;
}

/*
SpriteParticleSystem_DrawCell: every particle of the cell as a sprite quad
whose alpha falls from 128 at the camera to 0 at the fade distance, scaled
by the level; the quad's corners turn by the particle's orientation and its
draw queue is the depth bucket of its depth.
*/
void SpriteParticleSystem_DrawCell(ParticleSystemDynCubeObj* system, const double corner[3]) {
    SpriteParticleSystemDynCubeObj* field = reinterpret_cast<SpriteParticleSystemDynCubeObj*>(system);
    QSpriteEx* sprite = field->sprite;
    if (sprite == nullptr) {
        return;
    }
    const TransContext* context = TransContext_GetActive();
    const float* r = context->rotation;
    const double half = system->cellSize / 2.0;
    const int64_t fade = static_cast<int64_t>(field->fadeDistance);
    const int32_t level = field->level;
    const float size = field->particleSize;
    for (int32_t i = 0; i < system->count; i++) {
        const SpriteParticle* particle = reinterpret_cast<const SpriteParticle*>(ParticleSystem_GetParticle(system, i));
        double relative[3];
        relative[0] = corner[0] - half + particle->base.offset[0] - context->position.x;
        relative[1] = corner[1] - half + particle->base.offset[1] - context->position.y;
        relative[2] = corner[2] - half + particle->base.offset[2] - context->position.z;
        float v[3];
        for (int row = 0; row < 3; row++) {
            v[row] = static_cast<float>(r[row * 3] * relative[0] + r[row * 3 + 1] * relative[1] +
                                        r[row * 3 + 2] * relative[2]);
        }
        const float z = v[2];
        if (!(z > 0.0f) || fade <= 0 || !(z < field->fadeDistance)) {
            continue;
        }
        int64_t alpha = 128 - (128 * static_cast<int64_t>(z)) / fade;
        if (alpha == 0) {
            continue;
        }
        const float x0 = context->scaleX * v[0] / z + context->centreX;
        const float y0 = context->scaleY * v[1] / z + context->centreY;
        const float x1 = context->scaleX * (v[0] + size) / z + context->centreX;
        const float y1 = context->scaleY * (v[1] + size) / z + context->centreY;
        if (level < 255) {
            alpha = (alpha * level) >> 8;
        }
        if (alpha > 127) {
            alpha = 128;
        }
        if (x1 - x0 >= PARTICLESYSTEM_MAX_QUAD) {
            continue;
        }
        // The quad's positions around its edge (top-left, top-right,
        // bottom-right, bottom-left) and the strip slot of each.
        const float ring[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        constexpr int slotOf[4] = {0, 1, 3, 2};
        float points[8];
        for (int k = 0; k < 4; k++) {
            const int turned = (k + particle->orientation) & 3;
            points[2 * slotOf[k]] = ring[turned][0];
            points[2 * slotOf[k] + 1] = ring[turned][1];
        }
        QSpriteEx_SetCorners(sprite, points);
        float colours[12];
        for (float& c : colours) {
            c = static_cast<float>(alpha);
        }
        QSpriteEx_SetCornerColours(sprite, colours);
        QSpriteEx_SetSortKey(sprite, Math_Log2Eighths(z));
        QSpriteEx_Draw(sprite);
    }
}
