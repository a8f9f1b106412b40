// Camera-tiled particle fields: one cell of particles repeated over a grid
// of cells around the camera (dust, rain, snow), drawn cell by cell where a
// cell's sphere is in view; and the sprite-drawn field, whose particles are
// quad sprites that fade with their depth and with a level the owner sets.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct QSpriteEx;
struct ParticleSystemDynCubeObj;

// A cell's bounding radius per unit of cell size (the half diagonal of a cube, doubled).
constexpr float PARTICLESYSTEM_CELL_RADIUS = 1.732f;
// The largest grid radius: a field draws (2m - 1)^3 cells a frame, 29,791 at
// 16, far past any field the eye tells apart; larger radii are held there
// with a warning, before the cube of the radius or 2m - 1 can overflow.
constexpr int32_t PARTICLESYSTEM_MAX_GRID_RADIUS = 16;
// Sprite particles whose quad is this wide or wider are not drawn.
constexpr float PARTICLESYSTEM_MAX_QUAD = 1024.0f;

using ParticleSystemUpdateFn = void (*)(ParticleSystemDynCubeObj* system);
using ParticleSystemCellFn = void (*)(ParticleSystemDynCubeObj* system, const double corner[3]);
// The sprite field's level: 0..255 (255: full).
using SpriteParticleLevelFn = int32_t (*)(ParticleSystemDynCubeObj* system);

// The particle kinds' common head: the offset inside a cell.
struct ParticleSystemParticle {
    double offset[3];
};
struct SpriteParticle {
    ParticleSystemParticle base;
    int32_t orientation;  // 0..3: quarter turns of the image
};

// The owner of a set of fields: the newest, each linked to the one before.
struct ParticleSystemOwner {
    ParticleSystemDynCubeObj* newest;
};

struct ParticleSystemDynCubeObj {
    DynCubeObj base;
    int32_t stride;         // bytes per particle
    int32_t gridRadius;     // m: the grid spans 2m - 1 cells per axis
    int32_t cellMask;       // cell size - 1
    int32_t count;
    int32_t cellSize;       // a power of two
    uint8_t* particles;     // count x stride bytes, owned
    ParticleSystemOwner* owner;
    ParticleSystemDynCubeObj* prev;  // the owner's list
    ParticleSystemDynCubeObj* next;
    float cellRadius;
    Vec3d lastCamera;
    Vec3 movement;          // camera movement since the last frame
    ParticleSystemUpdateFn update;
    ParticleSystemCellFn drawCell;
    uint8_t reset;
    uint8_t created;
};

struct SpriteParticleSystemDynCubeObj {
    ParticleSystemDynCubeObj system;
    SpriteParticleLevelFn levelOf;  // NULL: full level
    QSpriteEx* sprite;              // not owned
    int32_t level;
    int32_t lastLevel;
    float particleSize;
    float fadeDistance;
    uint8_t firstFrame;
};

// The particle type, its generator's seeds; and the sprite-drawn type the
// render-object start-up defines under it.
void ParticleSystem_Register();
void ParticleSystem_Unregister();
uint16_t ParticleSystem_GetTypeID();
void SpriteParticleSystem_Register();
void SpriteParticleSystem_Unregister();
uint16_t SpriteParticleSystem_GetTypeID();

// The generator: its next number within the cell mask.
uint32_t ParticleSystem_Random(uint32_t mask);

ParticleSystemDynCubeObj* ParticleSystem_Create(uint16_t type, int32_t count, int32_t cellSize, int32_t stride,
                                                int32_t gridRadius, ParticleSystemUpdateFn update,
                                                ParticleSystemCellFn drawCell, ParticleSystemOwner* owner);
SpriteParticleSystemDynCubeObj* SpriteParticleSystem_Create(int32_t count, int32_t cellSize, int32_t gridRadius,
                                                            ParticleSystemOwner* owner, QSpriteEx* sprite,
                                                            SpriteParticleLevelFn levelOf, float particleSize);
inline uint8_t* ParticleSystem_GetParticle(ParticleSystemDynCubeObj* system, int32_t index) {
    return system->particles + static_cast<size_t>(index) * static_cast<size_t>(system->stride);
}

// The handlers: the frame's cells (Enter) and the unlinking (Delete).
void ParticleSystem_Enter(QTask* task, void* data);
// The sprite field's callbacks.
void SpriteParticleSystem_Update(ParticleSystemDynCubeObj* system);
void SpriteParticleSystem_DrawCell(ParticleSystemDynCubeObj* system, const double corner[3]);
